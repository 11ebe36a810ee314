#pragma once
// TFTP_SendFile, one FTP channel of one camera: its own FTP client and at
// most one worker thread doing one upload in the background.
//
// Kinds 1 and 2 (WWW and WAP pictures) upload a copy "name_" to "name_" and
// rename it on the server, on a connection kept open between jobs; kinds 3
// and 4 (the two clips of a motion recording) connect, upload under the
// final name and quit, removing a partly written file when the upload
// fails, and in dial-up-on-demand mode dial first and decide on the hang-up.
//
// The worker owns its state jointly with the channel, so a forced stop never
// leaves it pointing at a freed channel; the busy flag is cleared by the
// worker itself when its job ends. A worker that outlives its forced stop
// keeps that state (client, busy flag) to itself: the channel goes on with
// a fresh one, so the late worker touches no later job.
//
// A job whose account, folder or file name holds a control character, or
// whose remote path has a ".." segment, is refused before anything is sent,
// with one log line naming the value (never a password's text).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "notify/sender_channels.h"
#include "platform/net/ftp_client.h"
#include "platform/sync/busy_flag.h"

namespace wk {

// The panel set's connection as the senders see it. The camera area installs
// one; without it every channel behaves as in connection mode 0.
class SenderLine {
  public:
    virtual ~SenderLine() = default;
    virtual int ConnectMode() const = 0;
    virtual bool Online() const = 0;
    virtual void Connect() = 0;     // dial (mode 3); any thread
    virtual void Disconnect() = 0;  // hang up; any thread
    virtual void RestartDisconnectTimer() = 0;
    // Any alarm channel (FTP kinds 3 and 4, e-mail, SMS) of any camera is
    // busy, the channel (cam, kind) itself left out.
    virtual bool OtherAlarmChannelBusy(int cam, int ftpKind) const = 0;
};
void SetSenderLine(std::shared_ptr<SenderLine> line);
std::shared_ptr<SenderLine> CurrentSenderLine();

struct FtpChannelTimes {
    uint32_t connectMs = 30000;  // connect with login; each server reply
    uint32_t stallMs = 30000;    // no progress for longer: the job is stopped
    uint32_t graceMs = 10000;    // a stopped worker's time to end
};

class TFTP_SendFile final : public FtpChannel {
  public:
    TFTP_SendFile(int kind, int cameraIndex, FtpChannelTimes times = {});
    ~TFTP_SendFile() override;

    void SetServer(const FtpServer& server) override;
    int SendFile(const std::string& name, const std::string& localDir, const std::string& remoteDir,
                 bool deleteLocal) override;
    int SendFileAsync(const std::string& name, const std::string& localDir,
                      const std::string& remoteDir) override;
    int TestConnection() override;
    int Disconnect() override;
    void StopThread(uint32_t ms) override;
    void CancelJob() override { Abort(); }
    void CheckTimeout(double ms) override;
    bool Busy() const override;
    bool Connected() const override;
    int MakeDir(const std::string& remoteDir) override;

    // Makes the running call fail within about a second without waiting for
    // it, whatever the connection mode; the next call clears it.
    void Abort();

    int FtpKind() const { return kind_; }
    int CamIndex() const { return cam_; }
    bool Transferring() const;

    struct Job {
        std::string FileName, LocalDir, RemoteDir;
    };
    struct State;

  private:
    std::shared_ptr<State> Current() const;
    std::shared_ptr<State> MakeState() const;
    // false (with its log line) when the job may not go to the server.
    bool Usable(State& s, const Job& job) const;

    const int kind_, cam_;
    const FtpChannelTimes times_;
    mutable std::mutex stateMutex_;  // state_ and server_
    std::shared_ptr<State> state_;
    FtpServer server_;
    std::mutex threadMutex_;  // the worker handle
    std::thread thread_;
};

// The factory the program installs: real channels for every camera.
std::unique_ptr<FtpChannel> MakeRealFtpChannel(int kind, int cameraIndex);

}  // namespace wk
