#pragma once
// What the settings area needs of the areas that use it. The camera area, the
// shell and the connection code install their parts at start-up; until then
// (and in tests) the stand-ins below answer.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/camera_record.h"

namespace wk {

// One capture format of a device, as the format list shows it.
struct MediaTypeView {
    enum class Kind { VideoInfo, VideoInfo2, Other };
    Kind kind = Kind::Other;
    bool hasFormatBlock = false;  // a bitmap header is present
    uint32_t compression = 0;     // 0 RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS, else a FOURCC
    int32_t width = 0, height = 0;
    int32_t bitCount = 0;
};

struct SmtpAccount {
    std::string host;
    int32_t port = 25;
    std::string user, password;  // plain
    bool auth = false;           // login authentication, else none
};

struct FtpAccount {
    std::string host, user, password;  // plain
    int32_t port = 21;
};

// The camera panel set as the settings store and window see it.
class CameraLink {
  public:
    virtual ~CameraLink() = default;
    // The camera's record, or nullptr when the panel set has no camera there.
    virtual CameraRecord* Record(int cam) = 0;
    virtual void SetDetectionInterval(int cam, int ms) = 0;
    virtual void SetSensitivity(int cam, int level) = 0;  // the detector's global sensitivity 0..7
    // Remote folders of the camera ConfigCamera, from the texts as typed.
    virtual void SetCameraFolders(const std::string& wwwFolder, const std::string& clipFolder) = 0;
    virtual int PublishCameraWWW(int cam) = 0;
    virtual int PublishCameraWAP(int cam) = 0;
    virtual int StopCameraWWW(int cam) = 0;
    virtual int StopCameraWAP(int cam) = 0;
    virtual void ConfigureEmailChannel(int cam, const SmtpAccount& account) = 0;
    virtual void ConfigureClipChannels(int cam, const FtpAccount& account) = 0;
    // Refills the camera's media-type list from the first capture stream of
    // device `device` and hands each type to `add`, in the list's order. May
    // throw; the types handed so far stay.
    virtual void ListDeviceFormats(int cam, int device,
                                   const std::function<void(const MediaTypeView&)>& add) = 0;
    // Fills the device and compressor lists of the window, sets ConfigCamera
    // and reads the camera's settings (0, or -1 on a store failure).
    virtual int LoadCameraConfig(int cam) = 0;
    // Applies the window's camera values to the camera; 0 or a negative code
    // after the camera has shown its own message.
    virtual int ApplyCameraConfig(int cam) = 0;
};

// The installed link; a stand-in that keeps records for 16 cameras and does
// nothing else until the camera area installs its own. Passing nullptr puts
// the stand-in back.
CameraLink& Cameras();
void SetCameraLink(CameraLink* link);

// Services of other areas, one function each, so each can be replaced.
struct SettingsServices {
    // Stored credentials: 0 and the user name, otherwise a failure code.
    std::function<int(std::string& user)> readStoredUser;
    // The reversible password scramble (+1 scramble, -1 unscramble); 0 done.
    std::function<int(std::string& text, int direction)> scramble;
    // Adds (true) or removes the autostart entry that runs the program with
    // one argument (none when empty); 0 done, -1 failed.
    std::function<int(bool add, const std::string& name, const std::string& programPath,
                      const std::string& argument)>
        setAutoStart;
    // The program file's full path, for the autostart command.
    std::function<std::string()> programPath;
    // Every local IP address, each followed by the separator.
    std::function<std::string(const std::string& separator)> localIPList;
    // The dial-up entries of the phone book, in its order.
    std::function<std::vector<std::string>()> dialUpEntries;
    std::function<std::string()> checkNewVersion;  // "" when nothing newer
    std::function<void()> showNewVersion;
    std::function<void(const QString& target)> openLink;  // a web address or mailto:
    std::function<void(const QString& text)> showError;   // a plain message box

    // Main window and connection object.
    std::function<void(bool enabled)> setTrayEnabled;
    std::function<int()> panelSetCameraCount;  // cameras of the panel set; -1 when there is none
    std::function<void(int count)> clickLayoutButton;  // 1, 4, 9 or 16
    std::function<void()> detachNetworkHandler;
    std::function<void()> attachNetworkHandler;  // back to the panel set's network restart
    std::function<void()> checkOnlineNow;
    std::function<std::string()> localIP;  // the connection object's current address
    std::function<void()> restartNetwork;
};

SettingsServices& Services();
// Every service back to its stand-in.
void ResetServices();

}  // namespace wk
