#pragma once
// The camera area's side of the port that remote viewing and the connection
// object read the cameras through. One object for the program's life; it
// follows the panel set in force (ObrazyKam).
#include "notify/camera_port.h"

namespace wk {

CameraPort& CamerasPort();

}  // namespace wk
