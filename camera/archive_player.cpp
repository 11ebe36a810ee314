/*
 * Decodes a clip on a thread of its own and hands each picture to a sink when its timestamp falls
 * due. Control calls only set flags under the mutex and wake the thread, which does the seeking,
 * decoding and waiting. Opening a clip shows its first picture and rewinds before the thread
 * starts, paused. Closing joins the thread before the decoder and the sink are released, because
 * the thread uses both without a lock.
 */
#include "camera/archive_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>

#include "platform/image/jpeg_codec.h"

namespace wk {

// The open clip: demuxer, decoder and the conversion to 24-bit rows. Used by
// the player thread only while it runs, by the control calls otherwise.
struct ArchivePlayer::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double timeBase = 0;
    double frameRate = 0;
    bool drained = false;

    // Also cleans up after an Open that failed halfway: each of these calls accepts a null
    // pointer.
    ~Decoder() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // A failure returns at once and leaves what was already allocated to the destructor.
    int Open(const std::string& fileName) {
        if (avformat_open_input(&format, fileName.c_str(), nullptr, nullptr) < 0) return -1;
        if (avformat_find_stream_info(format, nullptr) < 0) return -1;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) return -2;
        AVStream* s = format->streams[stream];
        const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id);
        if (!c) return -3;
        codec = avcodec_alloc_context3(c);
        if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) return -3;
        // A clip claiming frames larger than the program ever records is
        // refused by the decoder before it allocates one.
        codec->max_pixels = int64_t{kMaxPictureSide} * kMaxPictureSide;
        if (avcodec_open2(codec, c, nullptr) < 0) return -3;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) return -3;
        timeBase = av_q2d(s->time_base);
        // The average rate is preferred, then the stream's base rate; with neither usable, 25 is
        // assumed. 30000/1001 gives about 29.97.
        const AVRational r = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
        frameRate = r.num && r.den ? av_q2d(r) : 25.0;
        return 0;
    }

    // 1 a frame in bitmap with its time in seconds, 0 the end, < 0 an error.
    int Next(DibBitmap& bitmap, double& seconds, int64_t& index) {
        // The decoder is asked for a picture first and fed a packet only when it wants more input,
        // since one packet may yield no picture or several.
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                const int64_t pts = frame->best_effort_timestamp;
                // A picture without a timestamp is placed by its number: index 50 at 25 frames per
                // second is 2.0 s.
                seconds = pts != AV_NOPTS_VALUE ? static_cast<double>(pts) * timeBase
                                                : static_cast<double>(index) / frameRate;
                // Raised before returning, so the caller sees the number of this picture counted
                // from 1.
                ++index;
                const int r = Convert(bitmap);
                // Released only after the conversion, which reads the picture's planes.
                av_frame_unref(frame);
                return r;
            }
            if (got == AVERROR_EOF) return 0;
            if (got != AVERROR(EAGAIN)) return -1;
            if (drained) return 0;
            const int read = av_read_frame(format, packet);
            // A read error is handled like the end of the file. The null packet makes the decoder
            // give out the pictures it still holds back, and then report the end.
            if (read < 0) {
                drained = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams, such as sound, are dropped; every packet read is released
            // either way.
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }

    int Convert(DibBitmap& bitmap) {
        if (frame->width <= 0 || frame->height <= 0) return -1;
        bitmap.SetSize(frame->width, frame->height);
        // The context is reused while size and pixel format stay the same, and replaced if they
        // change within the clip.
        scale = sws_getCachedContext(
            scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return -1;
        // Bottom-up: the first row out is the last row of the block.
        uint8_t* dst[4] = {bitmap.ScanLine(0), nullptr, nullptr, nullptr};
        // The negative stride walks up through memory: with rows of 1,920 bytes, each following
        // row is written 1,920 bytes before the last.
        int dstStride[4] = {-static_cast<int>(bitmap.Stride()), 0, 0, 0};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        return 1;
    }

    void Rewind() {
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        // Needed besides the seek: it discards pictures from the old position and lifts the end
        // state set by the null packet, without which no more pictures would come.
        avcodec_flush_buffers(codec);
        drained = false;
    }
};

ArchivePlayer::ArchivePlayer() = default;

ArchivePlayer::~ArchivePlayer() {
    Close();
}

// The earlier clip is closed first, so a failed open leaves the player empty.
int ArchivePlayer::RenderFile(const std::string& fileName, std::shared_ptr<FrameSink> preview) {
    Close();
    auto decoder = std::make_unique<Decoder>();
    if (const int r = decoder->Open(fileName); r != 0) return r;
    preview_ = std::move(preview);
    // The first picture shows at once, so the loaded clip can be seen.
    DibBitmap first;
    double seconds = 0;
    int64_t index = 0;
    if (decoder->Next(first, seconds, index) == 1 && preview_) {
        preview_->PresentFrame(VideoFrame{first.View(), seconds, 1});
        shown_ = 1;
    }
    // The thread decodes the first picture again, so a clip of 100 frames played through brings
    // the shown count to 101 when there is a preview.
    decoder->Rewind();
    decoder_ = std::move(decoder);
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
        paused_ = true;
        rewind_ = false;
    }
    atEnd_ = false;
    state_ = GraphState::Stopped;
    thread_ = std::thread([this] { PlayLoop(); });
    return 0;
}

void ArchivePlayer::JoinThread() {
    if (!thread_.joinable()) return;
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ArchivePlayer::Close() {
    // Must come first: the thread may be decoding or presenting, and join waits until it has
    // finished with both objects.
    JoinThread();
    decoder_.reset();
    preview_.reset();
    state_ = GraphState::Empty;
    shown_ = 0;
    atEnd_ = false;
}

bool ArchivePlayer::IsOpen() const {
    return state_.load() != GraphState::Empty;
}

int ArchivePlayer::Command(GraphState state, bool paused, bool rewind) {
    if (!IsOpen()) return -1;
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        // A pending rewind is kept, so a Run right after Stop still starts from the beginning.
        rewind_ = rewind_ || rewind;
    }
    // Only a rewind clears the end mark. Run after the end without a Stop leaves the thread
    // waiting on the last picture.
    if (rewind) atEnd_ = false;
    state_ = state;
    wake_.notify_all();
    return 0;
}

int ArchivePlayer::Run() {
    return Command(GraphState::Running, false, false);
}
int ArchivePlayer::Pause() {
    return Command(GraphState::Paused, true, false);
}
int ArchivePlayer::Stop() {
    return Command(GraphState::Stopped, true, true);
}

double ArchivePlayer::FrameRate() const {
    return decoder_ ? decoder_->frameRate : 0;
}
int32_t ArchivePlayer::Width() const {
    return decoder_ && decoder_->codec ? decoder_->codec->width : 0;
}
int32_t ArchivePlayer::Height() const {
    return decoder_ && decoder_->codec ? decoder_->codec->height : 0;
}

void ArchivePlayer::PlayLoop() {
    using Clock = std::chrono::steady_clock;
    DibBitmap bitmap;
    int64_t index = 0;
    // The anchor ties a moment of clip time to wall time. Anchored at 2.0 s, the picture at 2.4 s
    // is due 400 ms after the anchor.
    bool anchored = false;
    Clock::time_point anchorWall;
    double anchorTime = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Dropped on a pause; otherwise the pictures after it would all be overdue and race
            // past.
            if (paused_ || atEnd_) anchored = false;
            // A rewind is served even while paused, so Stop moves to the start without showing a
            // picture.
            wake_.wait(lock, [&] { return quit_ || rewind_ || (!paused_ && !atEnd_); });
            if (quit_) return;
            if (rewind_) {
                rewind_ = false;
                decoder_->Rewind();
                index = 0;
                anchored = false;
                continue;
            }
        }
        double seconds = 0;
        const int r = decoder_->Next(bitmap, seconds, index);
        // A decoding error ends playback just as the end of the clip does.
        if (r != 1) {
            atEnd_ = true;  // the last picture stays
            continue;
        }
        if (!anchored) {
            anchored = true;
            anchorWall = Clock::now();
            anchorTime = seconds;
        }
        // A timestamp earlier than the anchor counts as due at once.
        const auto due =
            anchorWall + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(std::max(seconds - anchorTime, 0.0)));
        {
            std::unique_lock lock(mutex_);
            // A command meanwhile wakes the wait; the frame is still shown
            // unless the clip is being left.
            wake_.wait_until(lock, due, [&] { return quit_ || rewind_ || paused_; });
            if (quit_) return;
            // Stop discards the picture already decoded, while Pause lets it show early and holds
            // it.
            if (rewind_) continue;
        }
        // Called without the mutex, so a slow sink does not hold up Pause or Stop.
        if (preview_)
            preview_->PresentFrame(
                VideoFrame{bitmap.View(), seconds, static_cast<uint64_t>(index)});
        ++shown_;
    }
}

}  // namespace wk
