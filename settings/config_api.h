#pragma once
// What the rest of the program calls in the settings area.
class QWidget;

namespace wk {

// Creates the settings window, hidden, as the program entry does right
// after the main window; DestroyConfigWindow frees it at the end.
void CreateConfigWindow(QWidget* parent);
void DestroyConfigWindow();

// Fills the settings window's controls and the Cfg* copies from the store.
// 0 done, -1 a store error.
int LoadGeneralConfig();
// Saves the general controls; 0 done, non-zero a store error.
int ApplyGeneralConfig();
// Writes the general settings dump to the log.
void LogGeneralConfig();
// Opens the settings window modally: mode 0 general (camera -1), 1 camera.
// 0 after OK, -1 after Cancel, or the failed load's code.
int ShowConfigWindow(int mode, int cameraIndex);
// The program's FileVersion text ("2.0.0.1").
const char* FileVersionText();

}  // namespace wk
