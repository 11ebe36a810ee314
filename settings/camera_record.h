#pragma once
// The settings part of a camera's record: the values of its "Kamera n" key as
// the camera uses them, plus the publishing state the store sets. The camera
// panel holds one; the settings store fills it on every read and save.
// The initialisers are a panel's values before its settings are read (a
// slow capture rate, one phone picture per ten seconds); the values a
// missing setting takes are the settings table's (settings/camera_values.cpp).
#include <cstdint>
#include <string>

namespace wk {

struct CameraRecord {
    bool Active = false;
    std::string CameraName;
    double SystemFps = 5.0;  // capture frames per second
    uint8_t RecordMode = 0;  // 0 none, 1 continuous, 2 on motion
    double RecordFps = 5.0;
    double RecordInterval = 200.0;  // ms, 1000 / RecordFps
    bool DREnabled = false;         // motion detection on (sensitivity not 0)

    double WWWFps = 1.0, WWWInterval = 1000.0;  // pictures per second, ms
    double WAPFps = 0.1, WAPInterval = 10000.0;
    bool WAP10 = false, WAP121 = true, WAP20 = false;
    int32_t WAP121Format = 2, WAP20Format = 2;  // 0 wbmp, 1 gif, 2 jpg
    int32_t WAPWidth = 100, WAPHeight = 75;
    bool WWWPublic = false, WAPPublic = false;  // pages published with these settings
    bool WWWOn = false, WAPOn = false;          // pictures are shared now

    std::string AlarmText;
    bool EmailOn = false, SmsOn = false, MmsOn = false, FtpOn = false, BeepOn = false,
         VoiceOn = false;
    std::string EmailAddress, SmsPhone, MmsPhone;
    int32_t SmsGateway = 0;                      // 0..6, -1 none
    int32_t SmsType = 0;                         // 0 SMS, 1 flash, 2 WAP push; kept as stored
    std::string SmsUser, SmsPassword, SmsApiId;  // passwords in plain text here

    std::string FtpHost, FtpUser, FtpPassword;  // server of the published pages
    int32_t FtpPort = 21;
    std::string SmtpHost, SmtpUser, SmtpPassword;
    bool SmtpAuth = false;
    int32_t SmtpPort = 25;
};

}  // namespace wk
