// Clip files: opening a clip, the pre-alarm clip, the clip uploads, and the
// list of clips still written or uploaded that the cleanup must keep.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "camera/obraz_kam.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

constexpr int kRowNoDisk = 132, kRowWrite = 133;

// Every camera's run state, for ClipFilesInUse. The lock also guards the
// clip names kept in each state.
std::mutex& ClipListLock() {
    static std::mutex lock;
    return lock;
}
std::vector<TObrazKam::FrameRoadState*>& ClipList() {
    static std::vector<TObrazKam::FrameRoadState*> list;
    return list;
}

}  // namespace

TObrazKam::FrameRoadState::FrameRoadState(TObrazKam* owner) : camera(owner) {
    std::lock_guard lock(ClipListLock());
    ClipList().push_back(this);
}

TObrazKam::FrameRoadState::~FrameRoadState() {
    std::lock_guard lock(ClipListLock());
    auto& list = ClipList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::string TObrazKam::CurrentClipName() const {
    std::lock_guard lock(ClipListLock());
    return FrameRoad.clipName;
}

void TObrazKam::SetClipName(const std::string& fileName) {
    AviFileName = fileName;
    std::lock_guard lock(ClipListLock());
    FrameRoad.clipName = fileName;
}

std::vector<std::string> TObrazKam::ClipFilesInUse() {
    std::vector<std::string> files;
    std::lock_guard lock(ClipListLock());
    for (const FrameRoadState* s : ClipList()) {
        if (!s->clipName.empty()) files.push_back(s->clipName);
        for (size_t k = 0; k < s->uploads.size(); ++k) {
            // An upload name is set only once the camera's channels exist.
            const auto& channel = s->camera->FtpSenders[3 + k];
            if (!s->uploads[k].empty() && channel && channel->Busy())
                files.push_back(s->uploads[k]);
        }
    }
    return files;
}

std::unique_ptr<TAviWriter> TObrazKam::OpenClipFile(const std::string& fileName, uint32_t now) {
    FrameRoad.lastOpenTry = now;
    std::string why = "no file name";
    if (!fileName.empty()) {
        // A recordings folder removed while the camera runs is made again.
        std::error_code ec;
        std::filesystem::create_directories(FilmsDir, ec);
        auto writer = std::make_unique<TAviWriter>();
        // Between passes (a reset flushing the pre-alarm frames) the last
        // frame's format stands for the frame.
        const DibView current = CurrentFrame();
        const BitmapInfoHeader format = current.Empty() ? FrameRoad.frameFormat : current.Header();
        const int fps = std::max(1, static_cast<int>(RecordFps + 0.5));
        writer->Open(format, fileName, fps, Compression ? FourCCFromText(FourCCText) : 0);
        if (writer->Active()) {
            FrameRoad.openFailed = false;
            return writer;
        }
        why = writer->OpenReasonText();
    }
    // Told once per failure spell; the clip is tried again later.
    if (!FrameRoad.openFailed) ShowRecordFault("Blad tworzenia filmu " + fileName + ": " + why);
    FrameRoad.openFailed = true;
    return nullptr;
}

void TObrazKam::ShowRecordFault(const std::string& text) {
    // The status change logs it; when the status already shows a write
    // fault, this new one is logged here.
    if (FrameRoad.statusRow == kRowWrite)
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " " + text);
    FrameRoad.faultText = text;
    ShowRecordStatus(kRowWrite);
    FrameRoad.faultText.clear();
}

void TObrazKam::LogRecordStatus(int row) {
    std::string what;
    if (row == 0) {
        what = "Nagrywanie znowu dziala";
    } else if (row == kRowNoDisk) {
        what = "Brak miejsca na filmy w " + FilmsDir + ": " + std::strerror(ENOSPC) + " (wolne " +
               std::to_string(LastDiskFree) + " B, potrzeba " + std::to_string(MinFreeDiskSpace) +
               " B, nie ma czego usunac)";
    } else if (row == kRowWrite && !FrameRoad.faultText.empty()) {
        what = FrameRoad.faultText;
    } else if (row == kRowWrite && AviWriter && AviWriter->FailedWrites() != 0) {
        what = "Blad zapisu filmu " + AviWriter->FileName() + ": " + AviWriter->WriteErrorText();
    } else {
        return;  // the pre-alarm buffer and a vanished clip log their own lines
    }
    WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " " + what);
}

std::string TObrazKam::CloseClipFile() {
    if (!AviWriter) return {};
    const std::string name = AviWriter->FileName();
    const int64_t got = int64_t{AviWriter->FrameCount()} - AviWriter->FailedWrites();
    CloseAviWriter(AviWriter);
    if (got > 0) return name;
    std::error_code ec;
    std::filesystem::remove(name, ec);
    return {};
}

int TObrazKam::FlushFifoToAvi() {
    FlushedClipName.clear();
    // A buffer that failed an add still holds valid frames: they are written.
    if (!Fifo || Fifo->Count() == 0) return 0;
    try {
        const auto items = Fifo->Items();
        const std::string name =
            MakeUniqueFileName(MakeMediaFileName(Tag(), FilmsDir, "", ".avi", items.front().Time));
        SetClipName(name);
        std::unique_ptr<TAviWriter> writer = OpenClipFile(name, GetTickCount());
        if (!writer) return -1;
        for (const TFifoItem& item : items)
            writer->WriteFrame(static_cast<uint32_t>(item.Size), item.Data.get(), item.Key);
        const uint32_t failed = writer->FailedWrites();
        // The rate is measured over the ticks at which the frames came.
        writer->SetFirstWriteTime(items.front().Tick);
        writer->SetLastWriteTime(items.back().Tick);
        const bool closed = writer->Close();
        const std::string why = writer->WriteErrorText();
        writer.reset();
        if (failed >= items.size()) {
            // Not one frame got in (a full disk): no clip, nothing to upload.
            std::error_code ec;
            std::filesystem::remove(name, ec);
            ShowRecordFault("Blad zapisu filmu " + name + ": " + why + " (plik usuniety)");
            return -1;
        }
        // Closing wrote what it could, so the frames that got in decode.
        if (failed != 0 || !closed)
            ShowRecordFault("Blad zapisu filmu " + name + ": " + why + " (zapisano " +
                            std::to_string(items.size() - failed) + " z " +
                            std::to_string(items.size()) + " klatek)");
        FlushedClipName = name;
        return 0;
    } catch (...) {
        return -1;
    }
}

void TObrazKam::SendClipFtp(const std::string& motionClip, const std::string& preAlarmClip) {
    FtpChannel* preAlarm = FtpSenders[3].get();
    FtpChannel* motion = FtpSenders[4].get();
    if (!preAlarm || !motion) return;
    // Both clips of an alarm go together or not at all; a stalled channel is
    // looked at on the GUI thread, never here.
    const bool preBusy = preAlarm->Busy(), motionBusy = motion->Busy();
    if (preBusy) PostFtpTimeoutCheck(3);
    if (motionBusy) PostFtpTimeoutCheck(4);
    if (preBusy || motionBusy) return;
    const auto start = [this](FtpChannel* channel, const std::string& clip, size_t slot) {
        if (clip.empty()) return;  // no clip, no job
        const std::string file = std::filesystem::path(clip).filename().string();
        if (channel->SendFileAsync(file, FilmsDir, AviFtpDir) != 0) return;
        std::lock_guard lock(ClipListLock());
        FrameRoad.uploads[slot] = clip;
    };
    start(preAlarm, preAlarmClip, 0);
    start(motion, motionClip, 1);
}

}  // namespace wk
