#pragma once
// The SMS gateways: each message is one form POST to the gateway, judged by
// the gateway's reply. Plain routines without shared state, safe on any
// thread; they block the caller for the exchange (bounded in time).
//
// Results: 0 accepted; -3 the reply failed the gateway's success test (also
// when the post itself failed); -1 anything else (no service gateway
// address, a gateway number outside 0..6, WAP push to a gateway but 0).
//
// Texts are UTF-8; the forms carry them in Windows-1250.
#include <atomic>
#include <string>
#include <vector>

namespace wk {

// The send time of the forms that have one; none is the zero date-time,
// 30 December 1899 0:00.
struct SmsSendTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
};

// Where the requests go. The defaults are the services' real addresses
// (https where they offer it); tests point them at a local server.
struct SmsEndpoints {
    std::string makerSite;  // serves "/serw_of_smsgateway.html"
    std::string serviceScheme = "https";
    int servicePort = 0;        // 0: the scheme's own port
    std::string era, eraPages;  // the Era web gateway; its own result pages
    std::string psWin, clickatell, plusGsm;
    long connectMs = 8000;  // each exchange: connect, then the whole
    long totalMs = 10000;
};
SmsEndpoints GetSmsEndpoints();
void SetSmsEndpoints(const SmsEndpoints& endpoints);
void ResetSmsEndpoints();

// Cuts the calling thread's gateway exchanges when it turns true (the SMS
// channel's forced stop); nullptr for none.
void SetSmsCancelFlag(const std::atomic<bool>* cancel);

int SMS_Send(int gateway, int smsType, const std::string& phone, const std::string& user,
             const std::string& password, const std::string& text, const std::string& sender,
             const std::string& apiId, const SmsSendTime& when = {});
int SMS_SendWapPush(int gateway, const std::string& phone, const std::string& user,
                    const std::string& password, const std::string& text, const std::string& url,
                    const std::string& apiId);

int SMS_SendServiceGateway(int smsType, const std::string& user, const std::string& password,
                           const std::string& phone, const std::string& sender,
                           const std::string& text, const SmsSendTime& when = {});
int SMS_SendServiceWapPush(const std::string& phone, const std::string& user,
                           const std::string& password, const std::string& text,
                           const std::string& url);
int SMS_ServiceChangePassword(const std::string& user, const std::string& oldPassword,
                              const std::string& newPassword, const std::string& repeat);
int SMS_SendEra(int variant, const std::string& user, const std::string& password,
                const std::string& phone, const std::string& sender, const std::string& text,
                const SmsSendTime& when = {});
int SMS_SendPSWin(const std::string& phone, const std::string& user, const std::string& password,
                  const std::string& text, const std::string& sender);
int SMS_SendClickatell(int smsType, const std::string& phone, const std::string& user,
                       const std::string& password, const std::string& text,
                       const std::string& sender, const std::string& apiId);
int SMS_SendPlusGSM(const std::string& phone, const std::string& sender, const std::string& text,
                    const SmsSendTime& when = {});

// The service gateway's host as the maker's page gives it: trimmed, and only
// a bare host name (letters, digits, hyphens and dots); "" when the page
// holds anything else.
std::string ServiceGatewayHost(const std::string& page);

// Form fields in order, each value encoded from UTF-8 into Windows-1250 and
// percent-encoded (a blank becomes "+").
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const FormFields& fields);

}  // namespace wk
