#pragma once
// Program-wide state that the start-up sequence sets and every area reads.
// Folder names end with "/"; ExeDir has no trailing separator.
#include <atomic>
#include <cstdint>
#include <string>

namespace wk {

extern int LangIndex;  // 0 Polish, 1 English, 2 Norwegian; never changes after entry

extern std::string RegKeyPath;    // "\Software\Wyrla Kamera\"
extern std::string UsersUrlPath;  // "dodadodizar_users/"
extern std::string ExeDir;
extern std::string ConverterDir;
extern std::string AudioDir;
extern std::string LogFileName;
extern int64_t LogMaxSize;
extern std::string FilmsDir;
extern std::string PicturesDir;
extern std::string WwwDir;
extern std::string WapDir;

extern std::atomic<int64_t> MinFreeDiskSpace;  // read by the streaming threads
extern int ClipMaxTime;
extern int PreAlarmTime;
extern int PostAlarmTime;

// Copies of the general settings, filled by the settings store.
extern uint8_t CfgConnectMode;
extern std::string CfgDialUpEntry;
extern std::atomic<int32_t> CfgDisconnectDelay;  // read by worker threads
extern std::atomic<uint8_t> CfgModeComm;         // read by the streaming threads
extern int32_t CfgHttpPort;
extern bool CfgPortForward;
extern std::string CfgExternalIP;
extern int32_t CfgExternalPort;
extern bool CfgAutoUpgrade;
extern bool CfgAutoStart;
extern std::string CfgFourCC;

extern int ScaleX, ScaleY;  // thousandths
extern int CameraMarginLeft, CameraMarginTop, CameraMarginRight, CameraMarginBottom;
extern int ActivateCount;
extern bool GuiUnlocked;
extern bool RunMarkerFound;
extern bool SoundOK;
extern std::string NewVersionText;

// Sets ExeDir and every folder derived from it for the current LangIndex.
void SetProgramFolders(const std::string& exeDir);
// The program defaults of every value here: set before main, and again by
// each test so it starts from a known state. The one writer of defaults.
void ResetGlobals();

}  // namespace wk
