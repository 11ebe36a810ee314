/*
 * Runs the mail tests' SMTP server as a child process and gives the e-mail workers a simulated
 * connection. Start returns the port the server prints, the test puts it into the camera's
 * settings, and WaitForMessage later reads what the server stored in the output folder. WaitFor is
 * the polling loop behind these waits. A SenderLine changes global state, so it has to outlive the
 * channels that use it.
 */
#include "tests/mail/mail_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <fstream>
#include <thread>

#include "app/core/globals.h"
#include "notify/alarm_line.h"

namespace wk::test {

SmtpServerProcess::~SmtpServerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

int SmtpServerProcess::Start(const std::filesystem::path& out,
                             const std::vector<std::string>& args) {
    QStringList list{WK_SMTP_SERVER_SCRIPT, QString::fromStdString(out.string())};
    for (const std::string& a : args) list << QString::fromStdString(a);
    // Errors go to a file in the output folder, which must exist by now; standard output is left
    // for the port line.
    process_.setStandardErrorFile(QString::fromStdString((out / "server.log").string()));
    process_.start("/usr/bin/python3", list);
    if (!process_.waitForStarted(5000)) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!process_.canReadLine() && std::chrono::steady_clock::now() < end)
        process_.waitForReadyRead(200);
    if (!process_.canReadLine()) return 0;
    // Text that is not a number gives 0, the same answer as a server that did not start.
    return process_.readLine().trimmed().toInt();
}

std::map<std::string, std::string> WaitForMessage(const std::filesystem::path& out, int n,
                                                  std::chrono::milliseconds deadline) {
    const auto file = out / (std::to_string(n) + ".info");
    std::map<std::string, std::string> info;
    if (!WaitFor([&] { return std::filesystem::exists(file); }, deadline)) return info;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    return info;
}

bool MakeCertificate(const std::filesystem::path& dir) {
    int rc = -1;
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' 2>/dev/null",
        &rc);
    return rc == 0;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the time, so even a deadline of zero gives it one try. It
    // runs about every 10 ms and may have side effects.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // The port in the zeroed address is 0, so the system picks a free one and getsockname tells
    // which. A failure returns 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

SenderLine::SenderLine(int mode, bool online)
    : connection_(std::make_shared<SimulatedConnection>()) {
    connection_->Set(online, online ? "127.0.0.1" : "");
    // The factory and the mode are set before TInternet is created, so that it starts with both in
    // place.
    SetConnectionBackendFactory(SimulatedFactory(connection_));
    CfgConnectMode = static_cast<uint8_t>(mode);
    internet_ = std::make_unique<TInternet>();
    internet_->INetDetectorChanged();  // takes the first check's state
    SetSenderConnection(internet_.get());
}

SenderLine::~SenderLine() {
    // The senders lose the pointer before the object behind it is destroyed.
    SetSenderConnection(nullptr);
    internet_.reset();
    SetConnectionBackendFactory({});
    CfgConnectMode = 0;
}

bool HaveAiosmtpd() {
    int rc = -1;
    RunCommand("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null", &rc);
    return rc == 0;
}

}  // namespace wk::test
