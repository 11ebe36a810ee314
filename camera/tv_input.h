#pragma once
// The input of a TV card: the camera apply routes the card's crossbar to the
// composite or S-video input chosen in the settings window, after the
// capture format is set and before the graph runs. GUI thread only.
namespace wk {

class TObrazKam;

// Routes the panel's card to `tvInput` (an item of the TV input list): 0
// routed, 1 not a TV device, -20 a failure on the way, -21 the chosen input
// could not be routed (also when none is chosen).
int ApplyTVSettings(TObrazKam& k, int tvInput);
// The device has a crossbar whose tuner input routes to the video decoder;
// the probe leaves the tuner routed.
bool IsTVDevice(TObrazKam& k);
// The connector type of an item of the TV input list (0 composite, 1
// S-video); 0 (none) for any other item.
int TVInputConnector(int item);

}  // namespace wk
