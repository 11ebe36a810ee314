#pragma once
// The camera page's values the camera apply works from, as the controls
// (the working copy of the settings) hold them now. GUI thread only.
namespace wk {

struct CameraPageValues {
    bool active = false;
    int device = -1;  // item of the device list, -1 none
    int format = -1;  // item of the format list, -1 none
    bool compressed = false;
    int systemFps = 0;
    int tvInput = -1;  // item of the TV input list
};

CameraPageValues CameraPage();
// The apply found no device or format to run with: the page shows the
// camera switched off, so the save that follows stores it so.
void SwitchCameraPageOff();

}  // namespace wk
