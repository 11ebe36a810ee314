#pragma once
// The camera's publishing control in WWW-server mode: switching its WWW or
// WAP publishing on and off, and its remote folders. Main thread.
#include <string>

namespace wk {

// 0, or the code of the failing step (connection test or publishing).
int PublishCameraWWW(int cam);
int PublishCameraWAP(int cam);
// Always 0; the published flag stays as it was.
int StopCameraWWW(int cam);
int StopCameraWAP(int cam);
// The remote folders of camera ConfigCamera from the WWW folder and the clip
// folder as typed.
void SetCameraFolders(const std::string& wwwFolder, const std::string& clipFolder);

// Gives the sender channels the panel set's connection (dial-up on demand,
// the hang-up decision).
void InstallSenderLine();

}  // namespace wk
