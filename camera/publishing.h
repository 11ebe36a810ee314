#pragma once
// The camera's publishing control in WWW-server mode: switching its WWW or
// WAP publishing on and off, and its remote folders. Main thread.
//
// A publication (connection test, then the pages) runs on a thread of its
// own, one after another in the order asked for, and only once every panel
// of the layout has read its settings; its outcome (the flags, the status
// text, the stored "WWW-public" / "WAP-public") is set on the GUI thread
// when it ends.
#include <string>

namespace wk {

// Queues the camera's publication: 0, or -1 without a camera or channel.
// Picture sharing stays off until the outcome is known.
int PublishCameraWWW(int cam);
int PublishCameraWAP(int cam);
// Always 0; a queued or running publication of that kind ends; the
// published flag stays as it was.
int StopCameraWWW(int cam);
int StopCameraWAP(int cam);
// Ends every publication of the camera (-1: of every camera), queued or
// running, before its channels go.
void CancelPublishing(int cam);
// Starts what was queued while the panels were being made.
void StartQueuedPublishing();
// No publication queued or running.
bool PublishingIdle();
// The remote folders of camera ConfigCamera from the WWW folder and the clip
// folder as typed.
void SetCameraFolders(const std::string& wwwFolder, const std::string& clipFolder);

// Gives the sender channels the panel set's connection (dial-up on demand,
// the hang-up decision).
void InstallSenderLine();

}  // namespace wk
