/*
 * Publishes a camera's web and phone pages by FTP, switches that publishing off, and derives the
 * camera's remote folders from the settings. Both kinds of page share one publish and one stop
 * routine; a constant record tells them which channel, flags, status panel and upload function to
 * use. Cameras are looked up in the current panel set by index on each call, so no panel pointer
 * is kept between calls. The alarm senders reach the connection through a small adapter that works
 * in the same way.
 */
#include "camera/publishing.h"

#include <memory>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/ftp_channel.h"
#include "notify/internet.h"
#include "remote/publish.h"
#include "settings/config_form.h"
#include "settings/links.h"

namespace wk {
namespace {

TObrazKam* At(int cam) {
    return ObrazyKam ? ObrazyKam->Camera(cam) : nullptr;
}

// Copies just the values the page builder needs, so a request does not refer to the panel itself.
PublishedCamera Shown(const TObrazKam& k) {
    PublishedCamera c;
    c.exists = true;
    c.WWWInterval = k.WWWInterval;
    c.WAPInterval = k.WAPInterval;
    c.WAP10 = k.WAP10;
    c.WAP121 = k.WAP121;
    c.WAP121Format = k.WAP121Format;
    return c;
}

PublishRequest RequestFor(const TObrazKam& k) {
    PublishRequest r;
    r.WWWIndexDir = k.WWWIndexDir;
    r.WWWPictureDir = k.WWWPictureDir;
    r.WAPIndexDir = k.WAPIndexDir;
    r.WAPPictureDir = k.WAPPictureDir;
    r.own = Shown(k);
    const int count = ObrazyKam ? ObrazyKam->MaxObrazyKam() : 0;
    for (int n = 1; n <= 4; ++n)
        if (n <= count)
            if (const TObrazKam* c = At(n - 1)) r.cameras[static_cast<size_t>(n - 1)] = Shown(*c);
    return r;
}

// Describes one kind of publishing. The member pointers select the camera's flags, so Publish and
// Stop need no branch for web or phone; channel is the index in FtpSenders and panel the status
// bar field.
struct Kind {
    int channel;
    bool CameraRecord::*published;
    bool CameraRecord::*on;
    int panel;
    int (*publish)(FtpChannel&, const PublishRequest&);
};
constexpr Kind kWWW{1, &CameraRecord::WWWPublic, &CameraRecord::WWWOn, 3, &FTP_PublikujWWW};
constexpr Kind kWAP{2, &CameraRecord::WAPPublic, &CameraRecord::WAPOn, 4, &FTP_PublikujWAP};

// Returns -1 without a camera or channel, otherwise the result of the connection test or of the
// upload, where 0 means success.
int Publish(int cam, const Kind& kind) {
    TObrazKam* k = At(cam);
    if (!k) return -1;
    FtpChannel* channel = k->FtpSenders[static_cast<size_t>(kind.channel)].get();
    if (!channel) return -1;
    FtpServer server;
    server.host = k->FtpHost;
    server.user = k->FtpUser;
    server.password = k->FtpPassword;
    server.port = k->FtpPort;
    // The server data is handed over on every call, so changed settings take effect from the
    // connection test onwards.
    channel->SetServer(server);
    int r = channel->TestConnection();
    // Pages that were uploaded before are not uploaded again. The camera is switched on whatever
    // the test said, and the caller gets the test's result.
    if (k->*kind.published) {
        k->*kind.on = true;
        return r;
    }
    // The published flag stays false here, so the next call tries the full upload again.
    if (r != 0) {
        k->*kind.on = false;
        return r;
    }
    r = kind.publish(*channel, RequestFor(*k));
    // A result of 0 sets both flags and shows text 44; anything else clears both and shows text
    // 45.
    k->*kind.published = r == 0;
    k->*kind.on = r == 0;
    k->SetStatusText(kind.panel, Txt(r == 0 ? 44 : 45));
    return r;
}

int Stop(int cam, const Kind& kind) {
    if (TObrazKam* k = At(cam)) {
        if (auto& channel = k->FtpSenders[static_cast<size_t>(kind.channel)]) channel->Disconnect();
        // The published flag is left alone, so a later publish call just switches the camera on
        // again without uploading the pages.
        k->*kind.on = false;
    }
    return 0;
}

// The panel set's connection object, read anew at every call since the
// panel set replaces it when the network settings change.
class PanelSetLine final : public SenderLine {
  public:
    int ConnectMode() const override {
        TInternet* net = Net();
        return net ? net->ConnectMode : 0;
    }
    bool Online() const override {
        TInternet* net = Net();
        return net && net->Online();
    }
    void Connect() override {
        if (TInternet* net = Net()) net->Connect();
    }
    void Disconnect() override {
        if (TInternet* net = Net()) net->Disconnect();
    }
    void RestartDisconnectTimer() override {
        if (TInternet* net = Net()) net->RestartDisconnectTimer();
    }
    // The asking channel is left out, so a sender does not count its own job as a reason to keep
    // the line.
    bool OtherAlarmChannelBusy(int cam, int ftpKind) const override {
        TObrazyKam* set = ObrazyKam;
        return set && AlarmJobsRunning(*set, cam, ftpKind);
    }

  private:
    // Without a panel set this is null, and the methods above then answer mode 0 and offline, or
    // do nothing.
    static TInternet* Net() { return ObrazyKam ? ObrazyKam->Internet : nullptr; }
};

}  // namespace

int PublishCameraWWW(int cam) {
    return Publish(cam, kWWW);
}
int PublishCameraWAP(int cam) {
    return Publish(cam, kWAP);
}
int StopCameraWWW(int cam) {
    return Stop(cam, kWWW);
}
int StopCameraWAP(int cam) {
    return Stop(cam, kWAP);
}

void SetCameraFolders(const std::string& wwwFolder, const std::string& clipFolder) {
    TObrazKam* k = At(ConfigCamera);
    if (!k) return;
    std::string www = wwwFolder;
    NormalizeUrlPath(www);
    k->WWWPictureDir = www;
    // Built from the folder after it was normalised, and the phone folder below builds on this
    // one, so the order of these lines matters.
    k->WWWIndexDir = www + UsersUrlPath;
    k->WAPIndexDir = k->WWWIndexDir + "wap/";
    // The clip folder has nothing to do with the user name.
    std::string clip = clipFolder;
    NormalizeUrlPath(clip);
    k->AviFtpDir = clip;
    std::string user;
    const auto& read = Services().readStoredUser;
    // With a stored user name the pictures go to that user's own folder: "cam1" gives WWWIndexDir
    // followed by "cam1/". Without one, WWWPictureDir stays the plain folder set above.
    if (read && read(user) == 0 && !user.empty()) {
        k->WWWPictureDir = k->WWWIndexDir + user + "/";
        k->WAPPictureDir = k->WAPIndexDir + user + "/";
    }
}

void InstallSenderLine() {
    // The adapter holds no state of its own, so one installation keeps working when ShowCameras
    // replaces the panel set.
    SetSenderLine(std::make_shared<PanelSetLine>());
}

}  // namespace wk
