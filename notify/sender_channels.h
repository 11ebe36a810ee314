#pragma once
// The camera's sender channels as the camera area sees them: four FTP
// channels (kind 1 WWW pictures, 2 WAP pictures, 3 and 4 the clip pair), one
// e-mail and one SMS channel. A send to a busy channel is refused (-1);
// nothing is queued. The channels are made through a factory so tests can
// put recording fakes in place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace wk {

struct FtpServer;

class FtpChannel {
  public:
    virtual ~FtpChannel() = default;
    // Synchronous upload on the caller's thread (page publishing).
    virtual int SendFile(const std::string& name, const std::string& localDir,
                         const std::string& remoteDir, bool deleteLocal) = 0;
    // Starts the worker for one job; -1 when busy or the worker can't start.
    virtual int SendFileAsync(const std::string& name, const std::string& localDir,
                              const std::string& remoteDir) = 0;
    virtual int TestConnection() = 0;
    virtual int Disconnect() = 0;
    virtual void StopThread(uint32_t ms) = 0;
    // Asks a running job to end now, without waiting (see EmailChannel).
    virtual void CancelJob() {}
    // Stops a worker whose transfer made no progress for too long.
    virtual void CheckTimeout(double ms) = 0;
    virtual bool Busy() const = 0;
    // The server account the channel's client logs in to.
    virtual void SetServer(const FtpServer&) {}
    // The client has a session open (page publishing goes on only then).
    virtual bool Connected() const { return false; }
    // Makes a remote folder with its parents; an existing one is no error.
    virtual int MakeDir(const std::string&) { return -1; }
};

class EmailChannel {
  public:
    virtual ~EmailChannel() = default;
    // Alarm text and the full path of the picture attached.
    virtual int Send(const std::string& text, const std::string& pictureFile) = 0;
    virtual void StopThread(uint32_t ms) = 0;
    // Asks a running job to end now, without waiting (the program's end
    // cuts every channel's job at once, then joins them one by one).
    virtual void CancelJob() {}
    virtual void CheckTimeout(double ms) = 0;
    virtual bool Busy() const = 0;
};

class SmsChannel {
  public:
    virtual ~SmsChannel() = default;
    virtual int Send(const std::string& text) = 0;
    virtual void StopThread(uint32_t ms) = 0;
    virtual void CancelJob() {}
    virtual void CheckTimeout(double ms) = 0;
    virtual bool Busy() const = 0;
};

struct SenderFactory {
    std::function<std::unique_ptr<FtpChannel>(int kind, int cameraIndex)> ftp;
    std::function<std::unique_ptr<EmailChannel>(int kind, int cameraIndex)> email;
    std::function<std::unique_ptr<SmsChannel>(int kind, int cameraIndex)> sms;
};

// The factory in force (tests install doubles); an empty member falls back
// to the real channels.
void SetSenderFactory(SenderFactory factory);
std::unique_ptr<FtpChannel> MakeFtpChannel(int kind, int cameraIndex);
std::unique_ptr<EmailChannel> MakeEmailChannel(int kind, int cameraIndex);
std::unique_ptr<SmsChannel> MakeSmsChannel(int kind, int cameraIndex);

}  // namespace wk
