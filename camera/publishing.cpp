#include "camera/publishing.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/ftp_channel.h"
#include "notify/internet.h"
#include "platform/settings/registry.h"
#include "platform/sync/busy_flag.h"
#include "remote/publish.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"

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

struct Kind {
    int channel;
    bool CameraRecord::*published;
    bool CameraRecord::*on;
    int panel;
    const char* flagName;
    int (*publish)(FtpChannel&, const PublishRequest&);
};
constexpr Kind kWWW{
    1, &CameraRecord::WWWPublic, &CameraRecord::WWWOn, 3, "WWW-public", &FTP_PublikujWWW};
constexpr Kind kWAP{
    2, &CameraRecord::WAPPublic, &CameraRecord::WAPOn, 4, "WAP-public", &FTP_PublikujWAP};

// One publication as the GUI thread set it up: the camera's values copied,
// so the worker reads no camera record.
struct Job {
    int cam = 0;
    const Kind* kind = nullptr;
    FtpChannel* channel = nullptr;
    FtpServer server;
    bool published = false;  // the flag when the job started
    PublishRequest request;
};

struct Outcome {
    int tested = 0, result = 0;
};

Outcome RunJob(const Job& job) {
    Outcome o;
    job.channel->SetServer(job.server);
    o.tested = job.channel->TestConnection();
    o.result = o.tested;
    if (!job.published && o.tested == 0) o.result = job.kind->publish(*job.channel, job.request);
    return o;
}

// The camera may be running: its frame pass reads the flags under the
// settings lock.
void SetFlags(TObrazKam& k, const Kind& kind, std::optional<bool> published, bool on) {
    std::lock_guard lock(k.SettingsWrite);
    if (published) k.*kind.published = *published;
    k.*kind.on = on;
}

void SaveFlag(int cam, const char* name, bool value) {
    try {
        Registry reg;
        if (reg.OpenKey(CameraKeyPath(cam), true)) {
            reg.WriteBool(name, value);
            reg.CloseKey();
        }
    } catch (...) {
        WriteLog(NowText() + " Blad zapisu ustawien kamery " + std::to_string(cam + 1));
    }
}

// The publications in the order they were asked for, one at a time on a
// thread of their own, so a slow or silent server never holds up the
// window. A publication starts only once every panel of the layout has read
// its settings, since the pages show the values of all four cameras.
class Publisher {
  public:
    ~Publisher() { Cancel(-1, nullptr); }

    void Queue(int cam, const Kind& kind) {
        Drop(cam, &kind);
        queue_.push_back({cam, &kind});
        Dispatch();
    }

    // Drops the queued publications of the camera (-1 every camera) of that
    // kind (nullptr every kind) and ends a running one.
    void Cancel(int cam, const Kind* kind) {
        Drop(cam, kind);
        if (!running_ || !Matches(running_->job, cam, kind)) return;
        // The running step gives up within about a second; a step that
        // starts meanwhile is stopped the same way.
        FtpChannel* channel = running_->job.channel;
        auto* real = dynamic_cast<TFTP_SendFile*>(channel);
        while (running_->active.IsSet()) {
            if (real)
                real->Abort();
            else
                channel->Disconnect();
            running_->active.WaitClearFor(std::chrono::milliseconds(50));
        }
        running_->thread.join();
        running_.reset();
        if (qApp) QTimer::singleShot(0, qApp, [this] { Dispatch(); });
    }

    void Dispatch() {
        if (running_ || queue_.empty() || !ObrazyKam || !ObrazyKam->PanelsReady()) return;
        const auto [cam, kind] = queue_.front();
        queue_.pop_front();
        TObrazKam* k = At(cam);
        FtpChannel* channel = k ? k->FtpSenders[static_cast<size_t>(kind->channel)].get() : nullptr;
        if (!channel) return Dispatch();
        auto run = std::make_unique<Running>();
        run->id = ++lastId_;
        Job& job = run->job;
        job.cam = cam;
        job.kind = kind;
        job.channel = channel;
        job.server = {k->FtpHost, k->FtpUser, k->FtpPassword, k->FtpPort};
        job.published = k->*kind->published;
        job.request = RequestFor(*k);
        running_ = std::move(run);
        Running* r = running_.get();
        r->active.Set();
        r->thread = std::thread([this, r] {
            const Outcome o = RunJob(r->job);
            const uint64_t id = r->id;
            r->active.Clear();
            QMetaObject::invokeMethod(
                qApp, [this, id, o] { Finish(id, o); }, Qt::QueuedConnection);
        });
    }

    bool Idle() const { return !running_ && queue_.empty(); }

  private:
    struct Running {
        uint64_t id = 0;
        Job job;
        BusyFlag active;
        std::thread thread;
    };

    static bool Matches(const Job& job, int cam, const Kind* kind) {
        return (cam < 0 || job.cam == cam) && (!kind || job.kind == kind);
    }
    void Drop(int cam, const Kind* kind) {
        std::erase_if(queue_, [&](const auto& q) {
            return (cam < 0 || q.first == cam) && (!kind || q.second == kind);
        });
    }

    // Back on the GUI thread: the outcome as the publishing control sets it.
    void Finish(uint64_t id, Outcome o) {
        if (!running_ || running_->id != id) return;  // cancelled meanwhile
        running_->thread.join();
        const Job job = std::move(running_->job);
        running_.reset();
        if (TObrazKam* k = At(job.cam)) {
            const Kind& kind = *job.kind;
            const bool ran = !job.published && o.tested == 0;
            const bool on = job.published || (ran && o.result == 0);
            SetFlags(*k, kind, ran ? std::optional<bool>(o.result == 0) : std::nullopt, on);
            if (ran) {
                k->SetStatusText(kind.panel, Txt(o.result == 0 ? 44 : 45));
                SaveFlag(job.cam, kind.flagName, o.result == 0);
            }
        }
        Dispatch();
    }

    std::deque<std::pair<int, const Kind*>> queue_;
    std::unique_ptr<Running> running_;
    uint64_t lastId_ = 0;
};

Publisher& ThePublisher() {
    static Publisher publisher;
    return publisher;
}

int Publish(int cam, const Kind& kind) {
    TObrazKam* k = At(cam);
    if (!k || !k->FtpSenders[static_cast<size_t>(kind.channel)]) return -1;
    // Off until the pages are known to be public.
    SetFlags(*k, kind, std::nullopt, false);
    ThePublisher().Queue(cam, kind);
    return 0;
}

int Stop(int cam, const Kind& kind) {
    ThePublisher().Cancel(cam, &kind);
    if (TObrazKam* k = At(cam)) {
        if (auto& channel = k->FtpSenders[static_cast<size_t>(kind.channel)]) channel->Disconnect();
        SetFlags(*k, kind, std::nullopt, false);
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

void CancelPublishing(int cam) {
    ThePublisher().Cancel(cam, nullptr);
}

void StartQueuedPublishing() {
    ThePublisher().Dispatch();
}

bool PublishingIdle() {
    return ThePublisher().Idle();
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
