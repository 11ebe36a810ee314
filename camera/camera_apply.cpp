// The camera apply: the camera's graph rebuilt for the chosen device,
// format, rate, compressor and TV input, with the other cameras stopped
// meanwhile; then the settings saved and the camera's processing on.
#include "camera/camera_apply.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <cmath>
#include <mutex>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/system.h"
#include "app/core/texts.h"
#include "camera/archive_player.h"
#include "camera/main_window_port.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "camera/tv_input.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/video_window.h"
#include "remote/peer_api.h"
#include "settings/camera_page.h"
#include "settings/config_form.h"
#include "settings/settings_store.h"

namespace wk {
namespace {

CameraMessageSink g_messageSink;
TrayEnabledAccess g_tray;

// Clears the tray icon's mouse handling for a scope and puts it back as it
// was.
class TrayDisabled {
  public:
    TrayDisabled() {
        if (g_tray.get && g_tray.set) {
            was_ = g_tray.get();
            g_tray.set(false);
            armed_ = true;
        } else if (Form1) {
            was_ = Form1->TrayIconEnabled();
            Form1->SetTrayIconEnabled(false);
            armed_ = true;
        }
    }
    ~TrayDisabled() {
        if (!armed_) return;
        if (g_tray.set)
            g_tray.set(was_);
        else if (Form1)
            Form1->SetTrayIconEnabled(was_);
    }
    TrayDisabled(const TrayDisabled&) = delete;
    TrayDisabled& operator=(const TrayDisabled&) = delete;

  private:
    bool was_ = true;
    bool armed_ = false;
};

TObrazKam* CameraAt(int cam) {
    return ObrazyKam ? ObrazyKam->Camera(cam) : nullptr;
}

// "Remove all filters and deactivate": the capture graph and an archived
// clip alike.
void RemoveGraph(TObrazKam& k) {
    if (k.Archive) k.Archive->Close();
    k.FilterGraph->ClearGraph();
}

// Steps 8 to 15 of the apply, with the other cameras stopped. 0, or the code
// to fail with (the graph is then cleared by the caller).
int RebuildGraph(TObrazKam& k, const CameraPageValues& page, int cam) {
    RemoveGraph(k);
    k.WWWOn = k.WAPOn = false;

    const int device = page.device;
    const int format = page.format;
    if (!ObrazyKam || !ObrazyKam->DevEnum) return kCfgRebuildFailed;
    if (k.FilterGraph->SetDevice(*ObrazyKam->DevEnum, device) != 0) return kCfgRebuildFailed;
    k.FilterDevice = device;
    if (format < 0 || format >= static_cast<int>(k.VideoMediaTypes.size()))
        return kCfgRebuildFailed;
    const MediaType& chosen = k.VideoMediaTypes[static_cast<size_t>(format)];
    // Without a bitmap header the compressor has nothing to start from.
    if (chosen.formatType == FormatType::None) return kCfgNoStreamConfig;

    k.Compression = page.compressed;
    BitmapInfoHeader header = chosen.BitmapHeader();
    header.biCompression = static_cast<uint32_t>(StrBytesToInt(CfgFourCC));
    std::string text;
    // The compressor is started whether or not compression is chosen.
    if (k.InitCompressor(header, static_cast<int>(std::nearbyint(k.RecordFps)), k.CodecQuality, 1,
                         text) != 0) {
        WriteLog(NowText() + " Kam" + std::to_string(cam + 1) +
                 " Blad inicjalicji kompresora MPEG-4: " + text);
        return kCfgCompressorFailed;
    }

    k.SystemFps = page.systemFps;
    if (const int r = ApplyCaptureFormat(k, page.format); r != 0) return r;
    if (const int r = ApplyTVSettings(k, page.tvInput); r != 0 && r != 1) return r;

    try {
        TObrazKam* panel = &k;
        k.FilterGraph->SetFrameHandler(
            [panel](const VideoFrame& frame) { panel->SimpleGraberBuffer(frame); });
        k.FilterGraph->SetPreview(k.VideoWindow_->Sink());
    } catch (...) {
        return kCfgPinsFailed;
    }
    // A device that does not start streaming (busy, gone) is a failure of
    // its own, passed on like a refused format.
    return k.FilterGraph->Run();
}

}  // namespace

int CameraConfigMessageRow(int code) {
    switch (code) {
        case kCfgNoStreamConfig:
        case kCfgRebuildFailed:
            return 34;
        case kCfgPinsFailed:
            return 35;
        case kCfgDeviceInUse:
            return 36;
        case kCfgCompressorFailed:
            return 189;
        case kCfgTVException:
            return 219;
        case kCfgTVNotRouted:
            return 220;
        default:
            return 0;
    }
}

void SetCameraMessageSink(CameraMessageSink sink) {
    g_messageSink = std::move(sink);
}

void ShowCameraMessage(const QString& text) {
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(Txt(0)), text, QMessageBox::Ok);
    box.exec();
}

void SetTrayEnabledAccess(TrayEnabledAccess access) {
    g_tray = std::move(access);
}

int LoadCameraConfig(int cam) {
    ConfigCamera = cam;
    TForm2& f = CreateForm2();
    f.ComboBoxDev->clear();
    if (ObrazyKam && ObrazyKam->DevEnum)
        for (const std::string& name : ObrazyKam->DevEnum->FriendlyNames())
            f.ComboBoxDev->addItem(QString::fromStdString(name));
    f.ComboBoxCompr->clear();
    if (ObrazyKam && ObrazyKam->CodecList)
        for (int i = 0; i < ObrazyKam->CodecList->count(); ++i)
            f.ComboBoxCompr->addItem(ObrazyKam->CodecList->itemText(i),
                                     ObrazyKam->CodecList->itemData(i));
    f.ComboBoxCompr->SetItemIndex(-1);  // a filled list selects its first item by itself
    // The values land in the camera's record, which its streaming thread
    // reads: it skips frames meanwhile.
    std::unique_lock<std::mutex> settings;
    if (TObrazKam* k = CameraAt(cam)) settings = std::unique_lock(k->SettingsWrite);
    return ReadCameraSettings(cam);
}

bool DeviceUsedByOtherCamera(int device) {
    if (!ObrazyKam) return false;
    int count = 0;
    for (int i = 0; i < ObrazyKam->MaxObrazyKam(); ++i)
        if (i != ConfigCamera && ReadCameraDevice(i) == device) ++count;
    return count >= 1;
}

int ApplyCaptureFormat(TObrazKam& k, int format) {
    try {
        if (!k.FilterGraph->HasSource()) return kCfgNoStreamConfig;
        if (format < 0) return 0;
        std::vector<MediaType> caps = k.FilterGraph->MediaTypes();
        if (format >= static_cast<int>(caps.size())) return 0;
        MediaType type = caps[static_cast<size_t>(format)];
        if (type.formatType == FormatType::VideoInfo)
            type.avgTimePerFrame = FrameTimeFromFps(k.SystemFps);
        return k.FilterGraph->SetFormat(type);
    } catch (...) {
        return kCfgNoStreamConfig;
    }
}

int ReportCameraConfigError(int cam, int code) {
    if (const int row = CameraConfigMessageRow(code))
        ShowCameraMessage(QString::fromUtf8(Txt(row)));
    if (TObrazKam* k = CameraAt(cam)) {
        k->SetStatusText(1, Txt(37));
        k->SetStatusText(3, "");
        k->SetStatusText(4, "");
    }
    WriteLog(NowText() + " Blad konfiguracji kamery " + std::to_string(cam + 1) + ": " +
             std::to_string(code));
    return 0;
}

int ApplyCameraConfig(int cam) {
    TrayDisabled tray;
    ConfigCamera = cam;
    TObrazKam* k = CameraAt(cam);
    if (!k) return kCfgRebuildFailed;
    const CameraPageValues page = CameraPage();

    // Processing off and waited for before anything of the graph changes.
    k->TimerDR->stop();
    k->Running = false;
    k->WaitForWatki();
    k->ResetRecording();

    const bool active = page.active;
    // Only a camera that is to run can clash with another one's device; a
    // camera being switched off is saved whatever its device.
    if (active && page.device >= 0 && DeviceUsedByOtherCamera(page.device)) {
        ReportCameraConfigError(cam, kCfgDeviceInUse);
        return kCfgDeviceInUse;
    }
    k->SetStatusText(1, Txt(38));
    k->SetStatusText(3, "");
    k->SetStatusText(4, "");

    if (!active) {
        RemoveGraph(*k);
    } else if (page.device < 0 || page.format < 0) {
        SwitchCameraPageOff();
    } else {
        StopOtherCameras(cam);
        int code = 0;
        try {
            code = RebuildGraph(*k, page, cam);
        } catch (...) {
            code = kCfgRebuildFailed;
        }
        if (code != 0) RemoveGraph(*k);
        PlayOtherCameras(cam);
        // Reported once the others run again: the message waits for the user.
        if (code != 0) {
            ReportCameraConfigError(cam, code);
            return code;
        }
    }

    WriteCameraSettings(cam);
    LogCameraConfig(cam);

    if (k->WWWOn && k->Compression && k->VideoCoDec) {
        uint8_t format[sizeof(CodecFormat)] = {};
        k->VideoCoDec->GetOutputFormat(format);
        PeerSendToAll(4, static_cast<uint32_t>(cam + 1), 0, format, sizeof(BitmapInfoHeader));
    }
    if (k->Active) {
        k->Running = true;
        k->StartDetectionTimer();
        k->SetStatusText(1, Txt(39));
    } else {
        k->SetStatusText(1, Txt(37));
        k->SetStatusText(3, "");
        k->SetStatusText(4, "");
    }
    return 0;
}

}  // namespace wk
