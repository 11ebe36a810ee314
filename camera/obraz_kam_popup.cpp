// The camera panel's popup menu: live camera, archived clip, playback
// commands and the camera's settings.
#include <QAction>
#include <QFileDialog>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/texts.h"
#include "camera/archive_player.h"
#include "camera/camera_apply.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/internet.h"
#include "platform/capture/video_window.h"
#include "settings/config_api.h"

namespace wk {
namespace {

// Empty unless SetArchiveFileChooser installed a function; while it is empty, Qt's own file dialog
// is used.
ArchiveFileChooser g_chooser;

// "Filmy kamer|*.avi" in the file dialog's own form: "Filmy kamer (*.avi)".
QString DialogFilter(const char* text) {
    const QString t = QString::fromUtf8(text);
    const qsizetype bar = t.indexOf('|');
    if (bar < 0) return t;
    return t.left(bar) + " (" + t.mid(bar + 1) + ")";
}

std::string ChooseArchiveFile(QWidget* parent) {
    const QString folder = QString::fromStdString(FilmsDir);
    const QString filter = DialogFilter(Txt(121));
    if (g_chooser) return g_chooser(folder.toStdString(), filter.toStdString());
    // A cancelled dialog gives an empty name, which PopUpClick takes as nothing chosen.
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter).toStdString();
}

}  // namespace

void SetArchiveFileChooser(ArchiveFileChooser chooser) {
    g_chooser = std::move(chooser);
}

// The number is the entry's index in PopupItems. The code calls this too: SetMaxObrazyKam starts
// each new panel with 0, and OpenArchive ends with 5. Numbers without a case do nothing.
void TObrazKam::PopUpClick(int item) {
    switch (item) {
        case 0: {
            PopupItems[0]->setChecked(true);
            SetLiveChecked(true);
            TInternet* net = owner_ ? owner_->Internet : nullptr;
            std::string ip;
            if (net) {
                // The handler is taken off so that the check on the next line cannot start a
                // network restart in the middle of the camera's reconfiguration. Whether one is
                // needed is decided below by comparing addresses.
                net->OnStateChanged = nullptr;
                net->CheckNow();
                ip = net->GetLocalIP();
            }
            try {
                // The settings are applied only when loading returned 0. An exception from either
                // call is logged and swallowed, so the code below still runs and the network
                // handler comes back.
                if (LoadCameraConfig(tag_) == 0) ApplyCameraConfig(tag_);
            } catch (...) {
                WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) +
                         " Blad konfiguracji kamery");
            }
            if (net && owner_) {
                net->CheckNow();
                // Both branches put the handler back: RestartNetwork does it through its own guard
                // when it ends, and AttachNetworkHandler does it directly.
                if (net->GetLocalIP() != ip)
                    owner_->RestartNetwork(nullptr);
                else
                    AttachNetworkHandler();
            }
            break;
        }
        case 1: {
            const std::string file = ChooseArchiveFile(this);
            if (file.empty()) break;
            // The name the camera reports as its current clip is refused with a message, and the
            // live picture goes on undisturbed.
            if (file == CurrentClipName()) {
                ShowCameraMessage(QString::fromUtf8(Txt(129)));
                break;
            }
            OpenArchive(file);
            break;
        }
        case 3:
        case 4:
        case 5: {
            PopupItems[static_cast<size_t>(item)]->setChecked(true);
            // An open clip takes the commands before the live graph does. With neither present,
            // only the check mark changes.
            if (ArchiveShown()) {
                if (item == 3)
                    Archive->Run();
                else if (item == 4)
                    Archive->Pause();
                else
                    Archive->Stop();
            } else if (FilterGraph) {
                if (item == 3)
                    FilterGraph->Run();
                else if (item == 4)
                    FilterGraph->Pause();
                else
                    FilterGraph->Stop();
            }
            break;
        }
        case 7:
            ShowConfigWindow(1, tag_);
            break;
        default:
            break;
    }
}

bool TObrazKam::ArchiveShown() const {
    return Archive && Archive->IsOpen();
}

// The live camera stops completely (processing waited for first, then the
// graph), and the clip is loaded stopped; the user starts it with Start. An
// open clip of the camera stays open: the next live action resets the
// recording.
void TObrazKam::OpenArchive(const std::string& fileName) {
    PopupItems[1]->setChecked(true);
    SetLiveChecked(false);
    if (TimerDR) TimerDR->stop();
    Running = false;
    // The timer and the Running flag are dealt with first, then the wait lets a frame in progress
    // finish. Clearing the graph before that could pull the frame away from under its handler.
    WaitForWatki();
    FilterGraph->ClearGraph();
    for (int k = 1; k <= 4; ++k)
        if (auto& ch = FtpSenders[static_cast<size_t>(k)]) ch->Disconnect();
    // The player is made for the first clip and kept for later ones.
    if (!Archive) Archive = std::make_unique<ArchivePlayer>();
    // The clip is drawn through the same video window as the live camera, which is why the live
    // graph has to be cleared before this call.
    const int r = Archive->RenderFile(fileName, VideoWindow_->Sink());
    if (r != 0) {
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " Blad odtwarzania filmu " +
                 fileName + ": " + std::to_string(r));
        SetStatusText(1, Txt(37));
    }
    // Checks the Stop entry and stops whatever is current. This also runs after a failed load; if
    // no clip is open then, the command goes to the live graph, which is already cleared.
    PopUpClick(5);
}

}  // namespace wk
