#pragma once
// One e-mail through an SMTP server, over libcurl: connect (TLS on port
// 465, STARTTLS wherever the server offers it, certificates checked; a
// server that offers STARTTLS and then fails it gets nothing in clear), log in
// when asked, send one message with a plain text and one file attached,
// QUIT. A fresh connection per message.
#include <atomic>
#include <string>
#include <vector>

namespace wk {

struct SmtpServer {
    std::string host;
    int port = 25;
    bool auth = false;  // AUTH LOGIN with user and password
    std::string user, password;
    long connectMs = 30000;  // up to the server's greeting
    long idleMs = 30000;     // the longest silence of the server afterwards
};

struct MailMessage {
    std::string from;             // one address
    std::vector<std::string> to;  // addresses
    std::string subject, body;    // UTF-8
    std::string attachment;       // full path of the file attached, "" for none
};

// TlsRefused: the server offered STARTTLS and then refused or failed it.
enum class SmtpResult { Sent, ConnectFailed, SendFailed, TlsRefused };

// Blocks until done, failed, or cancel turned true. error gets libcurl's
// text for the failure (never a password).
SmtpResult SendMail(const SmtpServer& server, const MailMessage& message,
                    const std::atomic<bool>& cancel, std::string& error);

// The address setting as a list: split at "," and ";", blanks trimmed,
// empty items left out.
std::vector<std::string> SplitAddresses(const std::string& setting);

}  // namespace wk
