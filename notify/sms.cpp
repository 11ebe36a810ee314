/*
 * Sends text messages through several web gateways by posting a form and searching the reply for
 * that gateway's sign of success. SMS_Send picks the gateway function, which builds its fields and
 * hands them to Post; Post encodes them and applies the shared limits and the calling thread's
 * cancel flag. The service gateway takes one step more: its host is first read from a page on the
 * maker's site. In the senders 0 means the sign was found, -3 that it was not, and -1 that nothing
 * was posted.
 */
#include "notify/sms.h"

#include <cstdio>
#include <mutex>

#include "notify/http_post.h"
#include "notify/maker.h"
#include "platform/text/encoding.h"

namespace wk {
namespace {

SmsEndpoints Defaults() {
    SmsEndpoints e;
    e.makerSite = kMakerSite;
    e.era = "https://www.eraomnix.pl";
    e.eraPages = "http://www.eraomnix.pl";  // only where Era sends the browser back
    e.psWin = "https://secure.pswin.com";
    e.clickatell = "https://api.clickatell.com";
    e.plusGsm = "https://www.text.plusgsm.pl";
    return e;
}

std::mutex g_mutex;
SmsEndpoints g_endpoints = Defaults();
// One flag per thread, so workers sending at the same time are cancelled separately. The pointer
// is not owned and must stay valid while its thread sends.
thread_local const std::atomic<bool>* t_cancel = nullptr;

// Has to run on the sending thread, since it picks up that thread's t_cancel.
HttpLimits Limits(const SmsEndpoints& e) {
    HttpLimits l;
    l.connectMs = e.connectMs;
    l.totalMs = e.totalMs;
    l.cancel = t_cancel;
    return l;
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The post itself may fail: the test on whatever arrived decides.
HttpReply Post(const std::string& url, const FormFields& fields) {
    // Works on a copy, so g_mutex is not held during the network exchange.
    const SmsEndpoints e = GetSmsEndpoints();
    return HttpFormPost(url, EncodeForm(fields), Limits(e));
}

// The letter after \x82 is written \x61 because a hex escape takes in every hex digit that
// follows; a plain "a" would become part of it.
const std::string kServiceOk = "SMS zosta\xc5\x82 wys\xc5\x82\x61ny";  // "SMS został wysłany"

// The service gateway's reply, in UTF-8 or in the 8-bit code page.
bool ServiceAccepted(const HttpReply& r) {
    return Contains(r.body, kServiceOk) ||
           Contains(r.body, FromUtf8(kServiceOk, Encoding::Windows1250));
}

// The service gateway's address for a path, or "" when the maker's page
// cannot be read or does not name a bare host.
std::string ServiceUrl(const std::string& path) {
    const SmsEndpoints e = GetSmsEndpoints();
    const HttpReply page = HttpPlainGet(e.makerSite + "/serw_of_smsgateway.html", Limits(e));
    // Redirects are not followed, so a 302 from the maker's site also ends here with "".
    if (!page.transferred || page.status < 200 || page.status > 299) return "";
    const std::string host = ServiceGatewayHost(page.body);
    if (host.empty()) return "";
    std::string url = e.serviceScheme + "://" + host;
    if (e.servicePort > 0) url += ":" + std::to_string(e.servicePort);
    return url + path;
}

// Tests ASCII ranges only, independent of the locale, so accented 8-bit letters get
// percent-encoded.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

SmsEndpoints GetSmsEndpoints() {
    std::lock_guard lock(g_mutex);
    return g_endpoints;
}
void SetSmsEndpoints(const SmsEndpoints& endpoints) {
    std::lock_guard lock(g_mutex);
    g_endpoints = endpoints;
}
void ResetSmsEndpoints() {
    SetSmsEndpoints(Defaults());
}
void SetSmsCancelFlag(const std::atomic<bool>* cancel) {
    t_cancel = cancel;
}

// Values are converted to Windows-1250 before escaping, so "ł a&" goes out as %B3+a%26, not with
// the UTF-8 bytes %C5%82. Names are written as they are and must need no escaping.
std::string EncodeForm(const FormFields& fields) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name;
        out += '=';
        for (const char ch : FromUtf8(value, Encoding::Windows1250)) {
            // Without the unsigned copy, a byte above 127 could be negative and index outside
            // kHex.
            const auto c = static_cast<unsigned char>(ch);
            if (IsAlnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
                out += ch;
            } else if (ch == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    return out;
}

// Accepts a page that is nothing but a host name, apart from surrounding blanks. A slash, colon,
// markup or inner space gives "", so the page cannot add a port or path to the address.
std::string ServiceGatewayHost(const std::string& page) {
    const auto first = page.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = page.find_last_not_of(" \t\r\n");
    const std::string host = page.substr(first, last - first + 1);
    if (host.size() > 253) return "";
    size_t labelStart = 0;
    // Runs one step past the end so that the last label is checked like the others.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            const size_t len = i - labelStart;
            // In "a..b" the second dot finds length 0 and rejects the name. This test must come
            // before the next one, which would read before the string for a leading dot.
            if (len == 0 || len > 63) return "";
            if (host[labelStart] == '-' || host[i - 1] == '-') return "";
            labelStart = i + 1;
        } else if (!IsAlnum(host[i]) && host[i] != '-') {
            return "";
        }
    }
    return host;
}

// The gateway functions take their strings in differing orders, and as all are std::string the
// compiler will not notice a swap. Only the function for gateway 6 uses the send time.
int SMS_Send(int gateway, int smsType, const std::string& phone, const std::string& user,
             const std::string& password, const std::string& text, const std::string& sender,
             const std::string& apiId, const SmsSendTime& when) {
    switch (gateway) {
        case 0:
            return SMS_SendServiceGateway(smsType, user, password, phone, sender, text, when);
        case 1:
        case 2:
        case 3:
            // Gateways 1, 2 and 3 become variants 0, 1 and 2, the indexes of the path and token
            // tables.
            return SMS_SendEra(gateway - 1, user, password, phone, sender, text, when);
        case 4:
            return SMS_SendPSWin(phone, user, password, text, sender);
        case 5:
            return SMS_SendClickatell(smsType, phone, user, password, text, sender, apiId);
        case 6:
            return SMS_SendPlusGSM(phone, sender, text, when);
        default:
            return -1;
    }
}

int SMS_SendWapPush(int gateway, const std::string& phone, const std::string& user,
                    const std::string& password, const std::string& text, const std::string& url,
                    const std::string&) {
    if (gateway != 0) return -1;
    return SMS_SendServiceWapPush(phone, user, password, text, url);
}

int SMS_SendServiceGateway(int smsType, const std::string& user, const std::string& password,
                           const std::string& phone, const std::string& sender,
                           const std::string& text, const SmsSendTime&) {
    const std::string url = ServiceUrl("/smsgateway/sms_send.php");
    if (url.empty()) return -1;
    FormFields f{{"jez", "pol"},   {"user", user},      {"pass", password},
                 {"nrtel", phone}, {"nadawca", sender}, {"tekst", text}};
    // Any type other than 0 or 1 is sent without a mode field.
    if (smsType == 0) f.emplace_back("mode", "norm");
    if (smsType == 1) f.emplace_back("mode", "flash");
    // A failed exchange leaves an empty body, so it also ends as -3.
    return ServiceAccepted(Post(url, f)) ? 0 : -3;
}

int SMS_SendServiceWapPush(const std::string& phone, const std::string& user,
                           const std::string& password, const std::string& text,
                           const std::string& url) {
    const std::string target = ServiceUrl("/smsgateway/sms_send.php");
    if (target.empty()) return -1;
    const FormFields f{{"jez", "pol"},  {"user", user},    {"pass", password}, {"nrtel", phone},
                       {"tekst", text}, {"wap_push", "1"}, {"url", url}};
    return ServiceAccepted(Post(target, f)) ? 0 : -3;
}

int SMS_ServiceChangePassword(const std::string& user, const std::string& oldPassword,
                              const std::string& newPassword, const std::string& repeat) {
    const std::string url = ServiceUrl("/smsgateway/sms_user_chgpass.php");
    if (url.empty()) return -1;
    const FormFields f{{"jez", "pol"},
                       {"user", user},
                       {"pass1", oldPassword},
                       {"pass2", newPassword},
                       {"pass2_", repeat}};
    // The sign here is written with HTML entities and is pure ASCII, so no second code page is
    // tried.
    return Contains(Post(url, f).body, "Has&#322;o zosta&#322;o zmienione") ? 0 : -3;
}

// Success is read from the Location header of the redirect, not from the body, so this depends on
// redirects not being followed. Each variant has its own token, and a reply without a Location
// gives -3.
int SMS_SendEra(int variant, const std::string& user, const std::string& password,
                const std::string& phone, const std::string& sender, const std::string& text,
                const SmsSendTime&) {
    static const char* const kPath[] = {"/sms/do/extern/tinker/free/send",
                                        "/sms/do/extern/tinker/super/send",
                                        "/sms/do/extern/tinker/multi/send"};
    static const char* const kToken[] = {"X-ERA-counter", "X-ERA-tokens", "X-ERA-universalTokens"};
    // Must come before the tables are indexed below.
    if (variant < 0 || variant > 2) return -1;
    const SmsEndpoints e = GetSmsEndpoints();
    const FormFields f{{"login", user},
                       {"password", password},
                       {"message", text},
                       {"singnature", sender},
                       {"success", e.eraPages + "/service/gw/bsms_ok.html"},
                       {"failure", e.eraPages + "/service/gw/bsms_nok.html"},
                       {variant == 0 ? "number" : "numbers", phone}};
    return Contains(Post(e.era + kPath[variant], f).location, kToken[variant]) ? 0 : -3;
}

int SMS_SendPSWin(const std::string& phone, const std::string& user, const std::string& password,
                  const std::string& text, const std::string& sender) {
    const FormFields f{
        {"USER", user}, {"PW", password}, {"RCV", phone}, {"TXT", text}, {"SND", sender}};
    const HttpReply r = Post(GetSmsEndpoints().psWin + "/http4sms/send.asp", f);
    // Only the first character decides; the emptiness test lets a missing reply fail as -3.
    return !r.body.empty() && r.body[0] == '0' ? 0 : -3;
}

int SMS_SendClickatell(int smsType, const std::string& phone, const std::string& user,
                       const std::string& password, const std::string& text,
                       const std::string& sender, const std::string& apiId) {
    FormFields f{{"api_id", apiId}, {"user", user}, {"password", password},
                 {"to", phone},     {"text", text}, {"from", sender}};
    if (smsType == 0) f.emplace_back("msg_type", "SMS_TEXT");
    if (smsType == 1) f.emplace_back("msg_type", "SMS_FLASH");
    // The search is case-sensitive and takes "ID" anywhere in the body.
    return Contains(Post(GetSmsEndpoints().clickatell + "/http/sendmsg", f).body, "ID") ? 0 : -3;
}

// The number is split by position: 601234567 goes out as prefix 601 and number 234567, and
// characters past the ninth are not sent. A phone of three characters or fewer gives an empty
// number; the size test keeps substr from throwing on the shorter ones.
int SMS_SendPlusGSM(const std::string& phone, const std::string& sender, const std::string& text,
                    const SmsSendTime& when) {
    char date[32];
    // Month 3 is padded to 03, while the hour and minute fields below go out unpadded, so 9:05 is
    // sent as 9 and 5.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", when.year, when.month, when.day);
    const FormFields f{{"tprefix", phone.substr(0, 3)},
                       {"numer", phone.size() > 3 ? phone.substr(3, 6) : std::string()},
                       {"odkogo", sender},
                       {"dzien", date},
                       {"godz", std::to_string(when.hour)},
                       {"min", std::to_string(when.minute)},
                       {"tekst", text}};
    // "wiadomość została wysłana", compared in ISO-8859-2 bytes.
    static const std::string kSent = FromUtf8(
        "wiadomo\xc5\x9b\xc4\x87 zosta\xc5\x82\x61 wys\xc5\x82\x61na", Encoding::Iso8859_2);
    // The reply is searched as raw bytes, so the text sought has to be in the page's encoding
    // rather than in UTF-8.
    return Contains(Post(GetSmsEndpoints().plusGsm + "/sms/sendsms.php", f).body, kSent) ? 0 : -3;
}

}  // namespace wk
