#include "notify/smtp_mail.h"

#include <ctime>

#include "platform/net/curl.h"

namespace wk {
namespace {

// Which part of the conversation was reached: until the first AUTH or MAIL
// command goes out, a failure is a failure to connect.
struct Conversation {
    const std::atomic<bool>* cancel = nullptr;
    bool sending = false;
    bool starttls = false;  // the STARTTLS command went out
};

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* c = static_cast<Conversation*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const std::string_view line(data, size);
        if (line.starts_with("STARTTLS")) c->starttls = true;
        if (line.starts_with("AUTH") || line.starts_with("MAIL FROM")) c->sending = true;
    }
    return 0;
}

// A non-zero return makes libcurl abort the transfer, so a cancelled mail comes back as one of the
// two failure results, depending on how far it got.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Conversation*>(user)->cancel->load() ? 1 : 0;
}

// A header value on one line.
std::string OneLine(std::string s) {
    // A line break inside a value would end the header and let the rest pass as a new one. Each CR
    // and LF becomes its own blank, so a CR LF pair leaves two.
    for (char& ch : s)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return s;
}

std::string Base64(const std::string& in) {
    static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each three bytes form 24 bits, written as four 6-bit digits. Testing i + 2 against the size,
    // instead of subtracting from it, keeps inputs shorter than two bytes from wrapping round. The
    // casts stop bytes from 0x80 up being sign-extended.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += kTable[v >> 18];
        out += kTable[(v >> 12) & 63];
        out += kTable[(v >> 6) & 63];
        out += kTable[v & 63];
    }
    if (i < in.size()) {
        const bool two = i + 1 < in.size();
        // One or two bytes are left over; missing ones count as zero bits and "=" fills the group.
        // "M" gives "TQ==" and "Ma" gives "TWE=".
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (two ? static_cast<unsigned char>(in[i + 1]) << 8 : 0);
        out += kTable[v >> 18];
        out += kTable[(v >> 12) & 63];
        out += two ? kTable[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A subject outside ASCII goes as an encoded word.
std::string SubjectHeader(const std::string& subject) {
    // A single byte from 0x80 up encodes the whole subject: "ó" becomes "=?UTF-8?B?w7M=?=". Plain
    // ASCII passes unchanged.
    for (const char ch : subject)
        if (static_cast<unsigned char>(ch) >= 0x80) return "=?UTF-8?B?" + Base64(subject) + "?=";
    return subject;
}

std::string DateHeader() {
    static const char* const kDay[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // UTC is what makes the fixed "+0000" true. The day and month names come from the tables
    // because mail dates need the English ones whatever the locale.
    gmtime_r(&now, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDay[t.tm_wday],
                  t.tm_mday, kMonth[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string MediaTypeOf(const std::string& path) {
    const auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // "A.JPG" and "a.jpg" must give the same type. The inner cast is needed because tolower is
    // undefined for negative char values.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    return "application/octet-stream";
}

}  // namespace

std::vector<std::string> SplitAddresses(const std::string& setting) {
    std::vector<std::string> out;
    std::string item;
    // The loop runs one step past the end, so the last item is closed just like one before a
    // separator. "a;; b" gives "a" and "b".
    for (size_t i = 0; i <= setting.size(); ++i) {
        if (i == setting.size() || setting[i] == ',' || setting[i] == ';') {
            if (std::string a = Trim(item); !a.empty()) out.push_back(a);
            item.clear();
        } else {
            item += setting[i];
        }
    }
    return out;
}

namespace {

// One connection. useSsl is libcurl's STARTTLS demand: CURLUSESSL_ALL
// makes a refused STARTTLS end the exchange before anything else is said.
CURLcode SendOnce(const SmtpServer& server, const MailMessage& message, long useSsl,
                  Conversation& conversation) {
    CurlEasy curl = MakeCurlEasy();
    if (!curl) return CURLE_FAILED_INIT;
    CURL* h = curl.get();
    const bool implicitTls = server.port == 465;
    const std::string host =
        server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" +
                            std::to_string(server.port);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (!implicitTls) curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl);
    ApplyCertificateAuthority(h);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, server.connectMs);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, (server.idleMs + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (server.idleMs + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &conversation);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &conversation);
    if (server.auth) {
        curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const std::string from = "<" + OneLine(message.from) + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    CurlSlist recipients;
    std::string toHeader;
    for (const std::string& to : message.to) {
        recipients.Append("<" + OneLine(to) + ">");
        toHeader += (toHeader.empty() ? "" : ", ") + OneLine(to);
    }
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    CurlSlist headers;
    headers.Append("Date: " + DateHeader());
    headers.Append("From: " + OneLine(message.from));
    headers.Append("To: " + toHeader);
    headers.Append("Subject: " + SubjectHeader(OneLine(message.subject)));
    headers.Append("MIME-Version: 1.0");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    CurlMime mime(curl_mime_init(h));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, message.body.data(), message.body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    if (!message.attachment.empty()) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        curl_mime_filedata(file, message.attachment.c_str());
        curl_mime_type(file, MediaTypeOf(message.attachment).c_str());
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    return curl_easy_perform(h);
}

}  // namespace

SmtpResult SendMail(const SmtpServer& server, const MailMessage& message,
                    const std::atomic<bool>& cancel, std::string& error) {
    Conversation conversation{&cancel};
    CURLcode rc = SendOnce(server, message, static_cast<long>(CURLUSESSL_ALL), conversation);
    // A server that never offered STARTTLS (or knows no EHLO) is spoken to
    // in clear on a second connection; one that offered it and then failed
    // it gets nothing more.
    const bool noTlsOffered = !conversation.starttls && !conversation.sending &&
                              (rc == CURLE_USE_SSL_FAILED || rc == CURLE_REMOTE_ACCESS_DENIED);
    if (noTlsOffered && server.port != 465 && !cancel.load()) {
        conversation = Conversation{&cancel};
        rc = SendOnce(server, message, static_cast<long>(CURLUSESSL_NONE), conversation);
    }
    if (rc == CURLE_OK) return SmtpResult::Sent;
    error = curl_easy_strerror(rc);
    if (conversation.starttls && rc == CURLE_USE_SSL_FAILED) return SmtpResult::TlsRefused;
    return conversation.sending ? SmtpResult::SendFailed : SmtpResult::ConnectFailed;
}

}  // namespace wk
