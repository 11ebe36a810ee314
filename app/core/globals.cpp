/*
 * Holds the program-wide settings and state, which get their values in two steps. ResetGlobals
 * runs as this file's static data is initialised and leaves the folder names empty;
 * SetProgramFolders then derives them from the program's folder. LangIndex must be set before that
 * second step, because it picks the folder names. A later ResetGlobals empties the folders again
 * until SetProgramFolders is repeated.
 */
#include "app/core/globals.h"

namespace wk {

// Every value gets its program default from ResetGlobals, the one place
// that holds them (run once below, before main).
int LangIndex;
std::string RegKeyPath;
std::string UsersUrlPath;
std::string ExeDir;
std::string ConverterDir;
std::string AudioDir;
std::string LogFileName;
int64_t LogMaxSize;
std::string FilmsDir;
std::string PicturesDir;
std::string WwwDir;
std::string WapDir;
std::atomic<int64_t> MinFreeDiskSpace;
int ClipMaxTime;
int PreAlarmTime;
int PostAlarmTime;
uint8_t CfgConnectMode;
std::string CfgDialUpEntry;
std::atomic<int32_t> CfgDisconnectDelay;
std::atomic<uint8_t> CfgModeComm;
int32_t CfgHttpPort;
bool CfgPortForward;
std::string CfgExternalIP;
int32_t CfgExternalPort;
bool CfgAutoUpgrade;
bool CfgAutoStart;
std::string CfgFourCC;
int ScaleX, ScaleY;
int CameraMarginLeft, CameraMarginTop, CameraMarginRight, CameraMarginBottom;
int ActivateCount;
bool GuiUnlocked;
bool RunMarkerFound;
bool SoundOK;
std::string NewVersionText;

void SetProgramFolders(const std::string& exeDir) {
    static const char* const kAudio[] = {"/Audio/", "/Audio_ang/", "/Audio_nor/"};
    static const char* const kFilms[] = {"/Filmy/", "/Films/", "/Filmklipp/"};
    static const char* const kPictures[] = {"/Zdjecia/", "/Pictures/", "/Bilder/"};
    // An index outside 0 to 2 uses the first name of each table, so the lookups stay in range.
    const int lang = (LangIndex >= 0 && LangIndex <= 2) ? LangIndex : 0;
    // Trailing slashes go, because the names added below bring their own: "/opt/wk//" becomes
    // "/opt/wk", and with index 0 AudioDir is "/opt/wk/Audio/".
    ExeDir = exeDir;
    while (ExeDir.size() > 1 && ExeDir.back() == '/') ExeDir.pop_back();
    ConverterDir = ExeDir + "/Konwerter/";
    AudioDir = ExeDir + kAudio[lang];
    LogFileName = ExeDir + "/DodadOdizar.log";
    FilmsDir = ExeDir + kFilms[lang];
    PicturesDir = ExeDir + kPictures[lang];
    WwwDir = ExeDir + "/WWW/";
    WapDir = ExeDir + "/WAP/";
}

void ResetGlobals() {
    LangIndex = 0;
    RegKeyPath = "\\Software\\Wyrla Kamera\\";
    UsersUrlPath = "dodadodizar_users/";
    ExeDir.clear();
    ConverterDir.clear();
    AudioDir.clear();
    LogFileName.clear();
    // In bytes: WriteLog removes a log found larger than this before it appends the next line.
    LogMaxSize = 1000000;
    FilmsDir.clear();
    PicturesDir.clear();
    WwwDir.clear();
    WapDir.clear();
    MinFreeDiskSpace = 1000000000;
    ClipMaxTime = 600000;
    PreAlarmTime = 5000;
    PostAlarmTime = 5000;
    CfgConnectMode = 0;
    CfgDialUpEntry.clear();
    CfgDisconnectDelay = 0;
    CfgModeComm = 1;
    CfgHttpPort = 80;
    CfgPortForward = false;
    CfgExternalIP.clear();
    CfgExternalPort = 0;
    CfgAutoUpgrade = false;
    CfgAutoStart = false;
    CfgFourCC = "MP43";
    ScaleX = ScaleY = 1000;
    CameraMarginLeft = 7;
    CameraMarginTop = 30;
    CameraMarginRight = 56;
    CameraMarginBottom = 8;
    ActivateCount = 0;
    GuiUnlocked = false;
    RunMarkerFound = false;
    SoundOK = false;
    NewVersionText.clear();
}

namespace {
// Must stay below the definitions: initialisers within one file run in order, so the strings exist
// before ResetGlobals assigns them.
[[maybe_unused]] const bool kDefaultsSet = (ResetGlobals(), true);
}  // namespace

}  // namespace wk
