// The recording state machine: no recording, continuous clips, or clips on
// motion with a pre-alarm clip of their own. RecordFrame runs in the frame
// handler; ResetRecording on the GUI thread once the frame handler has
// stopped.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/core/globals.h"
#include "app/core/locks.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/record_decision.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

constexpr int kRowFifoMemory = 130, kRowFifo = 131, kRowNoDisk = 132, kRowWrite = 133,
              kRowActive = 39;
// How often the open clip is looked for on disk, and how often a clip that
// could not be created is tried again.
constexpr uint32_t kClipCheckMs = 1000;
constexpr uint32_t kClipRetryMs = 1000;

bool FileExists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

}  // namespace

void TObrazKam::ShowRecordStatus(int row) {
    if (row == FrameRoad.statusRow) return;
    FrameRoad.statusRow = row;
    SetStatusText(1, Txt(row == 0 ? kRowActive : row));
    LogRecordStatus(row);
}

// Closes the motion clip, writes the buffered pre-alarm frames to a clip of
// their own and hands both to the clip uploads.
void TObrazKam::EndMotionClip() {
    std::string motionClip;
    if (AviWriter) motionClip = CloseClipFile();
    std::string preAlarmClip;
    if (Fifo && Fifo->Count() > 0) {
        FlushFifoToAvi();
        preAlarmClip = FlushedClipName;
        Fifo->Clear();
    }
    if (FtpOn) SendClipFtp(motionClip, preAlarmClip);
    SetClipName("");
}

int TObrazKam::BufferFrame(bool key, int32_t size, const void* data, uint32_t now) {
    const int r = Fifo ? Fifo->AddToWindow(key, size, CurrentClock().Now(), data,
                                           static_cast<uint32_t>(std::max(0, PreAlarmTime)), now,
                                           RecordInterval)
                       : -3;
    if (r == -1 || r == -2) ShowRecordStatus(kRowFifoMemory);
    if (r == -3 || r == -4) ShowRecordStatus(kRowFifo);
    return r;
}

int TObrazKam::RecordFrame() {
    try {
        const uint32_t now = GetTickCount();

        if (!SpaceCheckDue(FrameRoad.noSpace, now, FrameRoad.lastSpaceCheck, RecordInterval)) {
            return -3;  // still full: looked at again after a recording interval
        }
        FrameRoad.lastSpaceCheck = now;
        FrameRoad.noSpace = false;
        {
            // The cameras may share one recordings folder: one at a time
            // reads its free space and deletes the oldest clips.
            std::lock_guard folders(SysRWLock);
            LastDiskFree = DiskFreeSpace(FilmsDir);
            if (LastDiskFree < 0) {
                // Unknown free space deletes nothing and stops nothing.
                if (!FrameRoad.diskUnknownLogged)
                    WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) +
                             " Nieznane wolne miejsce: " + FilmsDir);
                FrameRoad.diskUnknownLogged = true;
            } else {
                FrameRoad.diskUnknownLogged = false;
                if (LastDiskFree < MinFreeDiskSpace &&
                    DeleteOldestFiles(FilmsDir, "avi", MinFreeDiskSpace, ClipFilesInUse()) != 0) {
                    FrameRoad.noSpace = true;
                    ShowRecordStatus(kRowNoDisk);
                    return -3;
                }
            }
        }

        // A clip whose file went away (its folder removed) records into
        // nothing: it is given up and the next one begins.
        if (AviWriter && TicksElapsed(now, FrameRoad.lastClipCheck, kClipCheckMs)) {
            FrameRoad.lastClipCheck = now;
            if (!FileExists(AviFileName)) {
                WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) +
                         " Brak pliku filmu " + AviFileName);
                CloseAviWriter(AviWriter);
                SetClipName("");
                ShowRecordStatus(kRowWrite);
            }
        }

        const ClipDecision clip = DecideClip(
            {AlarmPhase, ClipStartTick, LastMotionTick, IdleStartTick}, now, Motion,
            AviWriter != nullptr,
            {RecordMode, static_cast<uint32_t>(ClipMaxTime), static_cast<uint32_t>(PostAlarmTime)});
        if (clip.endMotionClip) EndMotionClip();
        AlarmPhase = clip.next.alarmPhase;
        ClipStartTick = clip.next.clipStartTick;
        LastMotionTick = clip.next.lastMotionTick;
        IdleStartTick = clip.next.idleStartTick;
        if (clip.resetFrameTick) LastFrameTick = 0;
        NewClip = clip.newClip;

        if (NewClip) {
            if (AviWriter) CloseAviWriter(AviWriter);
            SetClipName("");
            if (!FrameRoad.openFailed || TicksElapsed(now, FrameRoad.lastOpenTry, kClipRetryMs)) {
                const std::string name = MakeUniqueFileName(
                    MakeMediaFileName(Tag(), FilmsDir, "", ".avi", CurrentClock().Now()));
                AviWriter = OpenClipFile(name, now);
                if (AviWriter) {
                    SetClipName(name);
                    FrameRoad.lastClipCheck = now;
                }
            }
        }
        const int result = NewClip && !AviWriter ? -1 : 0;  // no clip to write into

        if (IntervalElapsed(now, LastFrameTick, RecordInterval)) {
            const bool buffering = RecordMode == 2 && AlarmPhase == 0;
            const uint32_t failedBefore = AviWriter ? AviWriter->FailedWrites() : 0;
            if (!Compression) {
                const DibView frame = CurrentFrame();
                if (buffering)
                    BufferFrame(false, static_cast<int32_t>(frame.ImageSize()), frame.bits, now);
                else if (AviWriter)
                    AviWriter->WriteBitmap(&frame, false);
            } else if (VideoCoDec && VideoCoDec->Begun()) {
                // A clip just begun, or a tick that moved on since the frame
                // handler decided, must not get an older compressed frame.
                if (!FrameRoad.compressedThisPass) CompressFrameNow();
                if (CompData && CompSize > 0) {
                    try {
                        if (buffering)
                            BufferFrame(CompKey, CompSize, CompData, now);
                        else if (AviWriter)
                            AviWriter->WriteFrame(static_cast<uint32_t>(CompSize), CompData,
                                                  CompKey);
                    } catch (...) {
                        ShowRecordStatus(kRowWrite);
                        return -2;
                    }
                }
            }
            // The recorded frames keep to the rate's grid: a frame that comes a
            // little late must not move the next one later too, or 5 frames a
            // second of a 25 fps camera slip to one every 240 ms.
            const double late = static_cast<uint32_t>(now - LastFrameTick) - RecordInterval;
            if (LastFrameTick != 0 && late < RecordInterval)
                LastFrameTick += static_cast<uint32_t>(std::lround(RecordInterval));
            else
                LastFrameTick = now;
            // The writer keeps going after a failed write (a full disk); the
            // clip keeps what it has, and the user is told.
            if (AviWriter && AviWriter->FailedWrites() != failedBefore) {
                ShowRecordStatus(kRowWrite);
                return result;
            }
        }
        // A fault stays shown while it lasts: a clip that lost frames shows
        // it until the clip is done.
        if (result == 0 && FrameRoad.statusRow != 0 && !FrameRoad.openFailed &&
            (!Fifo || Fifo->Ok()) && (!AviWriter || AviWriter->FailedWrites() == 0))
            ShowRecordStatus(0);
        return result;
    } catch (...) {
        ShowRecordStatus(kRowWrite);
        return -1;
    }
}

void TObrazKam::ResetRecording() {
    if (AviWriter) CloseAviWriter(AviWriter);
    if (RecordMode == 2 && AlarmPhase == 1 && Fifo && Fifo->Count() > 0) FlushFifoToAvi();
    if (Fifo) Fifo->Clear();
    const uint32_t now = GetTickCount();
    AlarmPhase = 0;
    IgnoreNextMotion = true;
    Motion = false;
    LastWWWFtpTick = LastWAPFtpTick = ClipStartTick = LastFrameTick = 0;
    SetClipName("");
    IdleStartTick = LastMotionTick = now;
    LastSoundTick.reset();
    // The camera apply sets the status itself.
    FrameRoad.openFailed = false;
    FrameRoad.noSpace = false;
    FrameRoad.statusRow = 0;
}

}  // namespace wk
