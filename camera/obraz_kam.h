#pragma once
// One camera panel: its cell of the camera grid with the live video window,
// status bar and popup menu, and the camera's record (its settings, taken
// from CameraRecord, plus the run-time state that the frame handler, the
// recording, the detection and the senders share).
//
// Threads: everything runs on the GUI thread except SimpleGraberBuffer and
// what it calls, which run on the capture graph's streaming thread. Flags
// shared between the two are atomic; request names are copied under
// RequestLock; the frame copies are exchanged by try-lock only.
#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/fifo.h"
#include "notify/sender_channels.h"
#include "platform/capture/capture_graph.h"
#include "platform/capture/media_type.h"
#include "platform/codec/dib.h"
#include "platform/sync/busy_flag.h"
#include "settings/camera_record.h"
#include "settings/links.h"
#include "video/avi_writer.h"
#include "video/med.h"
#include "video/video_codec.h"

class QMenu;
class QAction;
class QTimer;

namespace wk {

class TObrazyKam;
class VideoWindow;
class CameraStatusBar;
class ArchivePlayer;

enum class TModeDisplay { MdNormal, MdDesktop, MdFullScreen };

// How long the shutdown waits for the frame handler: one frame time plus
// the picture-request time-out (15000 ms) plus 10000 ms.
uint32_t FrameHandlerWaitMs(double systemFps);

// Chooses the clip for the archive action: initial folder and filter in,
// the chosen file out ("" on cancel). Tests install their own; an empty
// function restores the file dialog.
using ArchiveFileChooser =
    std::function<std::string(const std::string& folder, const std::string& filter)>;
void SetArchiveFileChooser(ArchiveFileChooser chooser);

// A frame copy with the "canvas lock" the frame handler try-locks.
struct LockedBitmap {
    std::mutex Canvas;
    DibBitmap Bitmap;
};

class TObrazKam : public QWidget, public CameraRecord {
    Q_OBJECT
  public:
    TObrazKam(TObrazyKam* owner, int index);
    // A panel without a set (tests, tools): it fills parent as a one-camera
    // layout; the network parts of the live action are left out.
    TObrazKam(QWidget* parent, int index);
    TObrazKam(std::nullptr_t, int index) : TObrazKam(static_cast<QWidget*>(nullptr), index) {}
    ~TObrazKam() override;  // the camera shutdown

    int Tag() const { return tag_; }
    int CameraNumber() const { return tag_ + 1; }

    // --- panel (construction, status bar, popup menu, waits) ---
    void SetStatusText(int panel, const std::string& text);  // any thread
    std::string StatusText(int panel) const;
    void FitStatusPanels();
    void PopUpClick(int item);
    void WaitForWatki();
    void WaitForSimpleGraber_DR(uint32_t frameTimeoutMs, uint32_t detectionTimeoutMs);
    void SetModeDisplay(TModeDisplay mode);
    TModeDisplay ModeDisplay() const { return FModeDisplay; }
    // The live item (popup item 0) is checked; read on the streaming thread.
    bool LiveChecked() const { return liveChecked_.load(); }
    void SetLiveChecked(bool on) { liveChecked_.store(on); }

    // --- frame road, on the streaming thread ---
    void SimpleGraberBuffer(const VideoFrame& frame);
    int PrepareWWWImg(const std::string& name, int width, int height, int quality);
    int PrepareWAPImg(const std::string& name, const std::string& ext, int width, int height,
                      int quality);
    void PrepareWAPFtpImg(int format, const std::string& baseName);

    // --- recording ---
    int RecordFrame();
    void ResetRecording();
    int FlushFifoToAvi();
    void SendClipFtp(const std::string& motionClip, const std::string& preAlarmClip);

    // --- detection, alarms, compressor ---
    void TimerDRTimer();
    void DRMotion(TMED* sender);
    // The panel is about to go: no detection run and no alarm from here on.
    void StopAlarms();
    void DRNotMotion(TMED* sender);
    int InitCompressor(const BitmapInfoHeader& header, int fps, int quality, int keyRate,
                       std::string& text);

    // --- components ---
    std::unique_ptr<CaptureGraph> FilterGraph;
    std::unique_ptr<ArchivePlayer> Archive;  // playback of a recorded clip, when chosen
    VideoWindow* VideoWindow_ = nullptr;     // owned by the panel (Qt parent)
    CameraStatusBar* StatusBar = nullptr;    // owned by the panel
    QMenu* PopupMenu = nullptr;
    std::array<QAction*, 8> PopupItems{};
    TMED* DR = nullptr;  // owned by the panel
    QTimer* TimerDR = nullptr;
    std::unique_ptr<TVideoCoDec> VideoCoDec;
    std::unique_ptr<TAviWriter> AviWriter;
    std::unique_ptr<TFifo> Fifo;
    int FilterDevice = -1;  // device index of the capture filter
    std::vector<MediaType> VideoMediaTypes;

    // --- frame copies ---
    LockedBitmap FrameBitmap;  // a copy of a frame whose rows the compressor cannot read
    LockedBitmap DRBitmap;     // the detector's copy
    LockedBitmap WWWBitmap;
    LockedBitmap WAPBitmap;
    const uint8_t* SampleBuffer = nullptr;  // the current frame's pixels (streaming thread)
    // The frame of the running pass: the handed frame itself when its rows
    // are laid out as the compressor reads them, else FrameBitmap. Empty
    // between passes.
    DibView PassFrame;
    // The live frame every picture and clip is made from: PassFrame in a
    // pass, FrameBitmap otherwise (both under FrameBitmap.Canvas).
    DibView CurrentFrame() const {
        return PassFrame.Empty() ? FrameBitmap.Bitmap.View() : PassFrame;
    }

    // --- compression ---
    const uint8_t* CompData = nullptr;
    int32_t CompSize = 0;
    bool CompKey = false;
    std::string FourCCText;
    bool Compression = false;
    int32_t CodecQuality = 10000;

    // --- run state shared with the streaming thread ---
    // Held by the GUI thread while it writes the settings record of a
    // running camera (the settings window reads a camera's stored values
    // into it); a frame pass that finds it held drops its frame, so the
    // streaming thread never reads a value half written. Taken before
    // every other lock of the camera.
    std::mutex SettingsWrite;
    std::atomic<bool> Running{false};
    bool AlarmsOff = false;  // StopAlarms was called; GUI thread
    BusyFlag InFrameHandler;
    BusyFlag InDetection;
    std::atomic<bool> SnapshotRequest{false};
    std::atomic<bool> Motion{false};
    std::atomic<bool> IgnoreNextMotion{false};
    std::atomic<bool> WWWRequest{false};
    std::atomic<bool> WAPRequest{false};
    std::atomic<bool> PeerFrameRequest{false};
    std::mutex RequestLock;  // guards the two request names
    std::string WWWRequestName, WAPRequestName;
    // Waiting web requests sleep here until their flag falls.
    std::mutex RequestWaitLock;
    std::condition_variable RequestServed;
    void NotifyPictureServed();

    // --- recording state ---
    uint8_t AlarmPhase = 0;
    bool NewClip = false;
    uint32_t LastFrameTick = 0, IdleStartTick = 0, LastMotionTick = 0, ClipStartTick = 0;
    uint32_t LastWWWFtpTick = 0, LastWAPFtpTick = 0;
    std::optional<uint32_t> LastSoundTick;  // empty until the first alarm sound
    int32_t ClipMaxTime = 600000, PreAlarmTime = 5000, PostAlarmTime = 5000;
    std::string AviFileName;  // clip being written, "" when none
    std::array<bool, 4> PictureStepFlags{};

    // --- publishing (remote folders) ---
    std::string AviFtpDir, WWWIndexDir, WAPIndexDir, WWWPictureDir, WAPPictureDir;

    // --- sender channels: FtpSenders[1..4], EmailSenders[1], SmsSenders[1] ---
    std::array<std::unique_ptr<FtpChannel>, 5> FtpSenders;
    std::array<std::unique_ptr<EmailChannel>, 2> EmailSenders;
    std::array<std::unique_ptr<SmsChannel>, 2> SmsSenders;

    TModeDisplay FModeDisplay = TModeDisplay::MdNormal;

    // --- further members of the panel, construction and apply ---
    // (panel side adds here)
    TObrazyKam* Owner() const { return owner_; }
    // The archive action for a chosen file (popup item 1 after its dialog).
    void OpenArchive(const std::string& fileName);
    bool ArchiveShown() const;
    // Routes the TV card's crossbar to the input of that connector type;
    // done is set only when the routing was made. Swallows every failure.
    void SetTVInput(int connectorType, bool& done);
    // Events of the graph and the video window.
    void FilterGraphGraphErrorAbort(int32_t code);
    void FilterGraphGraphErrorStillPlaying(int32_t code);
    void FilterGraphGraphStreamErrorStillPlaying(int32_t operation, uint32_t value);
    void VideoWindowClick();
    void VideoWindowDblClick();
    // The popup menu goes with the video window (the set's last start step).
    void AttachPopupToVideoWindow();
    // The accounts the settings gave the e-mail and clip channels.
    SmtpAccount EmailAccount;
    FtpAccount ClipAccount;
    QWidget* Czas = nullptr;        // hidden clock label on the video window
    QWidget* ZnacznikDR = nullptr;  // hidden motion marker on the video window

    // --- further members of the frame road, recording and detection ---
    // (frame side adds here)
    // AviFileName belongs to the streaming thread; other threads ask here.
    std::string CurrentClipName() const;
    // Every camera's clip still written or uploaded (full paths): what the
    // oldest-clip cleanup must keep.
    static std::vector<std::string> ClipFilesInUse();
    int64_t LastDiskFree = 0;     // free bytes of FilmsDir at the last frame, -1 unreadable
    std::string FlushedClipName;  // the clip the last FlushFifoToAvi wrote, "" when none
    // Helpers of the frame road and the recording (streaming thread).
    void CompressFrameNow();              // SampleBuffer into CompData; logs a failure
    void StartDetectionTimer();           // (re)starts TimerDR and notes when it is due
    bool DetectionCopyDue(uint32_t now);  // whether this frame is copied for the detector
    void PostFtpTimeoutCheck(int kind);   // the channel's time-out check, on the GUI thread
    void ShowRecordStatus(int row);       // status panel 1; 0 returns it to " Aktywna"
    void LogRecordStatus(int row);        // the log line of a change of that status
    void ShowRecordFault(const std::string& text);  // row 133 with its own log line
    void SetClipName(const std::string& fileName);  // AviFileName and its copy for others
    void EndMotionClip();
    int BufferFrame(bool key, int32_t size, const void* data, uint32_t now);
    // A clip opened with the current frame as its picture; nullptr (status
    // row 133, retried later) when it cannot be created.
    std::unique_ptr<TAviWriter> OpenClipFile(const std::string& fileName, uint32_t now);
    // Closes AviWriter; the clip's name, or "" (and no file) when not one
    // frame got into it.
    std::string CloseClipFile();
    // The alarm texts of a motion (GUI thread).
    std::string MotionMailText() const;
    std::string MotionSmsText() const;
    // Run state of the frame road and the recording (streaming thread,
    // unless noted).
    struct FrameRoadState {
        explicit FrameRoadState(TObrazKam* camera);  // lists the camera's clips as in use
        ~FrameRoadState();
        FrameRoadState(const FrameRoadState&) = delete;
        FrameRoadState& operator=(const FrameRoadState&) = delete;
        TObrazKam* camera;
        bool compressedThisPass = false;
        // Tick the next detection run is due (set by the GUI thread when it
        // starts the timer); frames are copied for it only close to that.
        std::atomic<uint32_t> nextDetection{0};
        std::atomic<int> detectionInterval{0};  // ms, of that run
        // Copies made for the detector, and the one its last run looked at
        // (both under DRBitmap.Canvas).
        uint64_t detectionCopies = 0, detectedCopy = 0;
        uint32_t lastPassTick = 0;     // tick of the previous frame pass
        uint32_t frameGap = 0;         // ms between the last two frames
        BitmapInfoHeader frameFormat;  // of the last frame passed
        int statusRow = 0;             // text row the recording shows, 0 none
        bool openFailed = false;       // the last clip could not be created
        uint32_t lastOpenTry = 0;      // tick of that attempt
        uint32_t lastClipCheck = 0;    // tick the open clip was last seen on disk
        bool diskUnknownLogged = false;
        std::string faultText;        // the log line of the fault shown next, "" for the usual one
        bool noSpace = false;         // too little room and nothing left to delete
        uint32_t lastSpaceCheck = 0;  // tick the free space was last read
        std::atomic<uint32_t> checksPosted{0};  // sender time-out checks handed to the GUI thread
        std::string clipName;                   // AviFileName and the two uploads, under the
        std::array<std::string, 2> uploads;     // clip list's lock (channels 3 and 4)
    } FrameRoad{this};

  private:
    void Build();
    void Shutdown();

    TObrazyKam* owner_ = nullptr;
    int tag_;
    std::atomic<bool> liveChecked_{false};
};

}  // namespace wk
