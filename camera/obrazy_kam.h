#pragma once
// TObrazyKam, the camera panel set: the grid of 1, 4, 9 or 16 camera panels
// on the main window and what all cameras share (the device list, the
// compressor list, the HTTP server object, the connection object with the
// peer link, and the timer that reopens a lost peer session). One instance
// at a time, in ObrazyKam; everything here runs on the GUI thread.
//
// The HTTP server never runs while panels are made or freed: it is stopped
// (its threads joined) before the first panel goes and started only once
// the new panels exist.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QTimer;

namespace wk {

class DeviceEnumerator;
class TInternet;
class TObrazKam;
class TSerwerHttp;
class TDX_Play;

using TArrayObrazyKam = std::vector<TObrazKam*>;

class TObrazyKam : public QWidget {
    Q_OBJECT
  public:
    explicit TObrazyKam(QWidget* owner);
    ~TObrazyKam() override;

    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    // Frees every panel (index 0 first) and makes n new ones, started live.
    void SetMaxObrazyKam(int n);
    int MaxObrazyKam() const { return maxObrazyKam_; }
    // Every panel of the layout exists and has read its settings.
    bool PanelsReady() const { return panelsReady_; }

    void RestartNetwork(QObject* sender = nullptr);
    void InternetDialUp_Connecting(QObject* sender);
    void InternetPlayersChange(QObject* sender);
    void TimerDXPlayTimer();

    std::unique_ptr<DeviceEnumerator> DevEnum;
    QComboBox* CodecList = nullptr;  // hidden; items are the compressors
    TArrayObrazyKam Cameras;
    TInternet* Internet = nullptr;  // owned (Qt child)
    QTimer* TimerDXPlay = nullptr;
    TSerwerHttp* SerwerHttp = nullptr;  // owned (Qt child)
    TDX_Play* DXPlay() const;

    // The camera at index i, or nullptr.
    TObrazKam* Camera(int i) const;

  private:
    void StartServer();
    void StopServer();
    // Before the panels go at the end: every camera's detection and alarms
    // stop, then every e-mail and SMS job is ended at the same time.
    void StopAlarmsAndSenders();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    int maxObrazyKam_ = 0;
    bool panelsReady_ = false;
    bool serverPending_ = false;
    std::string lastServerFailure_;  // the start failure logged last
    bool restarting_ = false;
};

// The set, or nullptr.
extern TObrazyKam* ObrazyKam;
// The part of the main window the set covers (ShowCameras sets it).
extern int CameraAreaLeft, CameraAreaTop, CameraAreaWidth, CameraAreaHeight;

// Rebuilds the set for count cameras in owner's client area less the margins.
void ShowCameras(QWidget* owner, int count, int left, int top, int right, int bottom);
// True while ShowCameras runs (the main window's buttons are locked then).
bool CamerasBeingShown();
// Frees the set (the complete camera shutdown); nothing when there is none.
void FreeCameras();

// Stops / runs the graphs of the other active cameras; 0, or -1 when
// something failed on the way.
int StopOtherCameras(int cam);
int PlayOtherCameras(int cam);

// The connection object's network-restart handler, detached while a caller
// must not be disturbed, and attached again.
void DetachNetworkHandler();
void AttachNetworkHandler();
// Whether any camera is sending an alarm (a clip, an e-mail or an SMS),
// leaving out one clip channel (camera index, FTP kind) when asked.
bool AlarmJobsRunning(const TObrazyKam& set, int skipCam = -1, int skipFtpKind = 0);

// For the shell: the set exists; the detector's immediate check; the
// detector's change event (Ctrl+I forces a network restart with it).
bool CamerasExist();
void CheckOnlineNow();
void InternetDetectorChanged();

// Installs the camera area's side of the settings links (the camera link
// and the panel set's services); done by the first set, and again after a
// test reset them.
void InstallCameraLinks();

}  // namespace wk
