#include "notify/ftp_channel.h"

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/core/globals.h"
#include "app/core/locks.h"
#include "app/core/log.h"
#include "app/core/waits.h"
#include "notify/alarm_line.h"
#include "notify/sender_worker.h"
#include "platform/sync/clock.h"
#include "platform/sync/thread_priority.h"
#include "platform/text/control_chars.h"

namespace wk {
namespace {

std::mutex g_lineMutex;
std::shared_ptr<SenderLine> g_line;

}  // namespace

void SetSenderLine(std::shared_ptr<SenderLine> line) {
    std::lock_guard lock(g_lineMutex);
    g_line = std::move(line);
}

std::shared_ptr<SenderLine> CurrentSenderLine() {
    std::lock_guard lock(g_lineMutex);
    return g_line;
}

struct TFTP_SendFile::State {
    State(int k, int c) : kind(k), cam(c) {}
    const int kind, cam;
    FtpClient client;
    BusyFlag busy;
    std::atomic<bool> workerRunning{false};
    std::atomic<bool> transferring{false};
    std::atomic<uint32_t> lastWorkTick{0};
    std::mutex jobMutex;
    Job job;             // under jobMutex
    RefusalLog refusal;  // one line per refused value, not one per picture

    void Log(const std::string& text) const {
        WriteLog(NowText() + text + " " + std::to_string(kind));
    }
};

namespace {

using State = TFTP_SendFile::State;
using Job = TFTP_SendFile::Job;

void HangUpStep(const State& s, SenderLine& line) {
    try {
        if (CfgDisconnectDelay.load() > 0)
            line.RestartDisconnectTimer();
        else if (!line.OtherAlarmChannelBusy(s.cam, s.kind))
            line.Disconnect();
    } catch (...) {
        s.Log(" FTP Watek (dodatek)");
    }
}

void UploadPicture(State& s, const Job& job) {
    if (!s.client.Connected() && s.client.Connect() != 0)
        throw std::runtime_error(s.client.LastError());
    const std::string remote = job.RemoteDir + job.FileName;
    if (s.client.Upload(job.LocalDir + job.FileName + "_", remote + "_", remote) != 0)
        throw std::runtime_error(s.client.LastError());
}

void UploadClip(State& s, const Job& job, SenderLine& line, int mode) {
    const std::string remote = job.RemoteDir + job.FileName;
    s.client.Quit();
    // The server's reason follows the line, so a refusal can be told from a cut.
    const auto log = [&s](const char* text, const std::string& why) {
        WriteLog(NowText() + text + " " + std::to_string(s.kind) + " - " + why);
    };
    if (s.client.Connect() != 0) {
        log(" FTP Watek Connect", s.client.LastError());
    } else {
        // The clip folder is made as publishing makes its folders; one that
        // exists is no error.
        if (job.RemoteDir.size() > 1) s.client.MakeDir(job.RemoteDir);
        if (s.client.Upload(job.LocalDir + job.FileName, remote) != 0) {
            const std::string why = s.client.LastError();
            // A cut upload leaves no partial clip on the server.
            log(s.client.Delete(remote) == 0 ? " FTP Watek" : " FTP Watek Connect", why);
        }
    }
    s.client.Quit();
    if (mode == 3) HangUpStep(s, line);
}

void RunJob(const std::shared_ptr<State>& s, const Job& job) {
    BusyFlag::Guard busy(s->busy, BusyFlag::kAdopt);
    LowerCurrentThreadPriority();
    struct Running {
        State& s;
        ~Running() { s.workerRunning = false; }
    } running{*s};
    // A clip upload uses the line like the e-mail and SMS jobs: their
    // hang-up waits for it.
    struct LineUse {
        const void* channel;
        explicit LineUse(const void* c) : channel(c) {
            if (channel) MarkLineUser(channel, true);
        }
        ~LineUse() {
            if (channel) MarkLineUser(channel, false);
        }
    } lineUse{s->kind == 3 || s->kind == 4 ? s.get() : nullptr};
    try {
        const std::shared_ptr<SenderLine> line = CurrentSenderLine();
        if (!line) return;
        const int mode = line->ConnectMode();
        const bool clip = s->kind == 3 || s->kind == 4;
        if (mode == 0) return;
        if (mode == 3) {
            if (!clip) return;
            line->Connect();
        }
        if (!line->Online()) return;
        if (s->kind == 1 || s->kind == 2)
            UploadPicture(*s, job);
        else if (clip)
            UploadClip(*s, job, *line, mode);
    } catch (const std::exception& e) {
        s->client.Quit();
        s->Log(std::string(" FTP Watek (") + e.what() + ")");
    } catch (...) {
        s->client.Quit();
        s->Log(" FTP Watek ()");
    }
}

}  // namespace

TFTP_SendFile::TFTP_SendFile(int kind, int cameraIndex, FtpChannelTimes times)
    : kind_(kind), cam_(cameraIndex), times_(times), state_(MakeState()) {}

TFTP_SendFile::~TFTP_SendFile() {
    StopThread(60000);
    Current()->transferring = false;
}

std::shared_ptr<TFTP_SendFile::State> TFTP_SendFile::MakeState() const {
    auto state = std::make_shared<State>(kind_, cam_);
    state->client.SetTimeouts(times_.connectMs, times_.stallMs);
    State* s = state.get();  // the client lives inside the state
    state->client.SetProgressHandler([s](FtpClient::Progress p) {
        if (p == FtpClient::Progress::Begin) s->transferring = true;
        if (p == FtpClient::Progress::End)
            s->transferring = false;
        else
            s->lastWorkTick = GetTickCount();
    });
    return state;
}

std::shared_ptr<TFTP_SendFile::State> TFTP_SendFile::Current() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

void TFTP_SendFile::SetServer(const FtpServer& server) {
    std::shared_ptr<State> state;
    {
        std::lock_guard lock(stateMutex_);
        server_ = server;
        state = state_;
    }
    // Outside the lock: the client waits for a call that runs on it.
    state->client.SetServer(server);
}

bool TFTP_SendFile::Busy() const {
    return Current()->busy.IsSet();
}

bool TFTP_SendFile::Connected() const {
    return Current()->client.Connected();
}

bool TFTP_SendFile::Transferring() const {
    return Current()->transferring.load();
}

bool TFTP_SendFile::Usable(State& s, const Job& job) const {
    FtpServer server;
    {
        std::lock_guard lock(stateMutex_);
        server = server_;
    }
    const std::string avi = kind_ >= 3 ? " - AVI" : "";
    std::string why;
    if (const std::string bad = FtpClient::UnusableAccountValue(server); !bad.empty()) {
        // Named as the settings window names it; a password's text never shows.
        const char* name = bad == "host" ? "FTP host" : bad == "user" ? "FTP user" : "FTP password";
        why = std::string("\"") + name + avi + "\"";
        if (bad == "host") why += " (" + EscapeControlChars(server.host) + ")";
        if (bad == "user") why += " (" + EscapeControlChars(server.user) + ")";
    } else if (HasControlChars(job.FileName) || job.FileName.find('/') != std::string::npos ||
               job.FileName == "..") {
        why = "plik (" + EscapeControlChars(job.FileName) + ")";
    } else if (!job.RemoteDir.empty() && !FtpClient::UsableRemotePath(job.RemoteDir)) {
        why = "\"FTP kat" + avi + "\" (" + EscapeControlChars(job.RemoteDir) + ")";
    }
    s.refusal.Note(why, NowText() + " Kam" + std::to_string(cam_ + 1) + " FTP " +
                            std::to_string(kind_) + ": niedozwolona wartosc " + why +
                            " - nic nie wyslano");
    return why.empty();
}

int TFTP_SendFile::SendFile(const std::string& name, const std::string& localDir,
                            const std::string& remoteDir, bool deleteLocal) {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    const std::shared_ptr<SenderLine> line = CurrentSenderLine();
    if (!line || line->ConnectMode() == 0 || line->ConnectMode() == 3 || !line->Online()) return -1;
    if (name.empty() || !Usable(s, {name, localDir, remoteDir})) return -1;
    // Holding the busy flag keeps a worker off the client meanwhile.
    if (!s.busy.TrySet()) return -1;
    BusyFlag::Guard busy(s.busy, BusyFlag::kAdopt);
    {
        std::lock_guard lock(s.jobMutex);
        s.job = {name, localDir, remoteDir};
    }
    s.client.ResetAbort();
    const std::string remote = remoteDir + name;
    // Success only once the file is on the server under its own name.
    if ((!s.client.Connected() && s.client.Connect() != 0) ||
        s.client.Upload(localDir + name, remote + "_", remote) != 0) {
        s.client.Quit();
        return -1;
    }
    if (deleteLocal) {
        std::error_code ec;
        std::filesystem::remove(localDir + name, ec);
    }
    return 0;
}

int TFTP_SendFile::SendFileAsync(const std::string& name, const std::string& localDir,
                                 const std::string& remoteDir) {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    if (name.empty()) return -1;  // nothing to send, and nothing to delete by mistake
    if (!Usable(s, {name, localDir, remoteDir})) return -1;
    if (!s.busy.TrySet()) return -1;
    try {
        std::lock_guard lock(threadMutex_);
        if (thread_.joinable()) thread_.join();  // the last worker has finished its job
        Job job{name, localDir, remoteDir};
        {
            std::lock_guard jl(s.jobMutex);
            s.job = job;
        }
        if (kind_ == 1 || kind_ == 2) {
            // The worker sends a copy, so the producer may rewrite the picture.
            std::filesystem::copy_file(localDir + name, localDir + name + "_",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        s.lastWorkTick = GetTickCount();
        s.client.ResetAbort();
        s.workerRunning = true;
        thread_ = std::thread([state, job] { RunJob(state, job); });
        return 0;
    } catch (...) {
        // A start that failed leaves the channel free for the next job.
        s.workerRunning = false;
        s.busy.Clear();
        return -1;
    }
}

int TFTP_SendFile::TestConnection() {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    const std::shared_ptr<SenderLine> line = CurrentSenderLine();
    if (!line || line->ConnectMode() == 0 || line->ConnectMode() == 3 || !line->Online()) return -2;
    if (!Usable(s, {"-", "", ""})) return -1;
    // The client is never shared with a running job.
    if (!s.busy.TrySet()) return -1;
    BusyFlag::Guard busy(s.busy, BusyFlag::kAdopt);
    s.client.ResetAbort();
    s.client.Quit();
    if (s.client.Connect() != 0) {
        WriteLog(NowText() + " FTP Test (" + s.client.LastError() + ") " + std::to_string(kind_));
        return -1;
    }
    return 0;
}

void TFTP_SendFile::Abort() {
    Current()->client.Abort();
}

int TFTP_SendFile::Disconnect() {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    const std::shared_ptr<SenderLine> line = CurrentSenderLine();
    if (!line || line->ConnectMode() == 0) return -2;
    // A running job gives up the client within about a second.
    if (s.busy || s.transferring) s.client.Abort();
    s.client.Quit();
    return 0;
}

void TFTP_SendFile::StopThread(uint32_t ms) {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    const auto join = [this] {
        std::lock_guard lock(threadMutex_);
        if (thread_.joinable()) thread_.join();
    };
    if (OczekujNaFalse(s.busy, ms) && !s.workerRunning) {
        join();
        return;
    }
    {
        std::lock_guard lock(SenderStopLock);
        s.client.Abort();
    }
    if (OczekujNaFalse(s.busy, times_.graceMs) && !s.workerRunning) {
        join();
    } else {
        // A worker that does not end in its grace time is left to end on
        // its own with its own state; the channel goes on with a fresh one,
        // so the late worker can neither clear a later job's busy flag nor
        // be joined by a later start.
        std::lock_guard lock(SenderStopLock);
        std::lock_guard tl(threadMutex_);
        if (thread_.joinable()) thread_.detach();
        std::lock_guard sl(stateMutex_);
        if (state_ == state) {
            state_ = MakeState();
            state_->client.SetServer(server_);
        }
        return;
    }
    s.transferring = false;
}

void TFTP_SendFile::CheckTimeout(double) {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    if (!s.busy || !s.workerRunning ||
        static_cast<uint32_t>(GetTickCount() - s.lastWorkTick.load()) <= times_.stallMs)
        return;
    // Off the GUI thread (a capture thread) the stop is only requested: the
    // worker gives up its transfer and ends by itself, and the channel stays
    // busy until then.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        s.client.Abort();
        return;
    }
    StopThread(0);
}

int TFTP_SendFile::MakeDir(const std::string& remoteDir) {
    const std::shared_ptr<State> state = Current();
    State& s = *state;
    if (s.busy || !Usable(s, {"-", "", remoteDir})) return -1;
    return s.client.MakeDir(remoteDir);
}

std::unique_ptr<FtpChannel> MakeRealFtpChannel(int kind, int cameraIndex) {
    return std::make_unique<TFTP_SendFile>(kind, cameraIndex);
}

}  // namespace wk
