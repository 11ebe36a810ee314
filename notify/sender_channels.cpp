#include "notify/sender_channels.h"

#include <mutex>
#include <utility>

#include "notify/email_channel.h"
#include "notify/ftp_channel.h"
#include "notify/sms_channel.h"

namespace wk {
namespace {

// The factory tests install; its empty members make the real channels.
std::mutex g_mutex;
SenderFactory g_factory;

}  // namespace

void SetSenderFactory(SenderFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<FtpChannel> MakeFtpChannel(int kind, int cameraIndex) {
    std::lock_guard lock(g_mutex);
    if (g_factory.ftp) return g_factory.ftp(kind, cameraIndex);
    return MakeRealFtpChannel(kind, cameraIndex);
}

std::unique_ptr<EmailChannel> MakeEmailChannel(int kind, int cameraIndex) {
    std::lock_guard lock(g_mutex);
    if (g_factory.email) return g_factory.email(kind, cameraIndex);
    return std::make_unique<TEmail_Send>(kind, cameraIndex);
}

std::unique_ptr<SmsChannel> MakeSmsChannel(int kind, int cameraIndex) {
    std::lock_guard lock(g_mutex);
    if (g_factory.sms) return g_factory.sms(kind, cameraIndex);
    return std::make_unique<TSMS_Send>(kind, cameraIndex);
}

}  // namespace wk
