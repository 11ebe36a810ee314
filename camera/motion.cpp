// The detection timer and the motion alarms, on the GUI thread: the detector
// runs on the newest frame copy; motion sets the flag the recording reads and
// raises the camera's alarms (status mark, tray icon, beep, sound, e-mail
// with a picture, SMS).

#include <QTimer>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "camera/main_window_port.h"
#include "camera/obraz_kam.h"
#include "camera/sound.h"
#include "platform/sync/clock.h"
#include "platform/system/file_ops.h"

namespace wk {
namespace {

constexpr int kAlarmJpegQuality = 90;
constexpr int kRowMotionMail = 134, kRowMotionSms = 213, kRowProgram = 119, kRowCamera = 200;
constexpr int kTrayGrey = 0, kTrayGreen = 2;

// The alarm pictures wait here for their e-mail. Not below WwwDir: the web
// server must not hand them to anyone who guesses a name.
std::string AlarmPicturesDir() {
    const std::string dir = ExeDir + "/Alarm/";
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

const char* AlarmPictureSuffix() {
    switch (LangIndex) {
        case 1:
            return "_m.jpg";
        case 2:
            return "_b.jpg";
        default:
            return "_r.jpg";
    }
}

}  // namespace

void TObrazKam::StartDetectionTimer() {
    if (!TimerDR) return;
    TimerDR->start();
    // The streaming thread reads these, never the timer.
    const int interval = TimerDR->interval();
    FrameRoad.detectionInterval = interval;
    FrameRoad.nextDetection = GetTickCount() + static_cast<uint32_t>(interval);
}

void TObrazKam::TimerDRTimer() {
    // The timer is held for the run, so runs never overlap; a timer that was
    // not running (the camera being stopped) stays off.
    const bool timerWasOn = TimerDR && TimerDR->isActive();
    if (TimerDR) TimerDR->stop();
    InDetection.Set();
    try {
        if (DREnabled && DR) {
            // The frame handler may be writing the copy, or not have made a
            // new one since the last run: then this tick skips.
            std::unique_lock canvas(DRBitmap.Canvas, std::try_to_lock);
            if (canvas.owns_lock() && FrameRoad.detectionCopies != FrameRoad.detectedCopy) {
                FrameRoad.detectedCopy = FrameRoad.detectionCopies;
                // The whole frame, stretched into the detector's area.
                DR->SetWindowScale(TWindowScale::wscStretched);
                const DibView frame = DRBitmap.Bitmap.View();
                const bool ran = DR->Detect(&frame);
                canvas.unlock();
                // Only a run that looked at a frame uses up the ignored one.
                if (ran) IgnoreNextMotion = false;
            }
        }
    } catch (...) {
        // A failed run is the same as a skipped one.
    }
    if (timerWasOn && !AlarmsOff) StartDetectionTimer();
    InDetection.Clear();
}

std::string TObrazKam::MotionMailText() const {
    return NowText() + Txt(kRowMotionMail) + std::to_string(CameraNumber()) + " (" + CameraName +
           ") " + AlarmText;
}

std::string TObrazKam::MotionSmsText() const {
    if (SmsType == 2)
        return std::string(Txt(kRowProgram)) + "-" + Txt(kRowCamera) +
               std::to_string(CameraNumber());
    return NowText() + Txt(kRowMotionSms) + std::to_string(CameraNumber()) + "(" + CameraName +
           ")" + AlarmText;
}

void TObrazKam::StopAlarms() {
    AlarmsOff = true;
    Running = false;
    if (TimerDR) TimerDR->stop();
}

void TObrazKam::DRMotion(TMED*) {
    if (IgnoreNextMotion || AlarmsOff) return;
    Motion = true;
    SetTrayIconState(kTrayGreen);
    SetStatusText(2, "R");
    if (BeepOn) AlarmBeep();
    if (VoiceOn) PlayMotionSound(Tag(), VoiceOn, LastSoundTick);

    if (EmailOn && EmailSenders[1]) {
        EmailChannel& mail = *EmailSenders[1];
        const std::string text = MotionMailText();
        mail.CheckTimeout(0);
        if (!mail.Busy()) {
            const std::string picture = MakeMediaFileName(
                Tag(), AlarmPicturesDir(), CameraName, AlarmPictureSuffix(), CurrentClock().Now());
            // The copy is stable: the detection run holds its canvas lock.
            if (SaveJpegFile(DRBitmap.Bitmap.View(), picture, kAlarmJpegQuality) == 0 &&
                mail.Send(text, picture) != 0)
                RemoveFile(picture);  // refused: no worker will remove it
        }
    }

    if (SmsOn && SmsSenders[1]) {
        SmsChannel& sms = *SmsSenders[1];
        const std::string text = MotionSmsText();
        sms.CheckTimeout(0);
        if (!sms.Busy() && SmsGateway >= 0) sms.Send(text);
    }
}

void TObrazKam::DRNotMotion(TMED*) {
    if (IgnoreNextMotion) return;
    Motion = false;
    SetTrayIconState(kTrayGrey);
    SetStatusText(2, "");
}

}  // namespace wk
