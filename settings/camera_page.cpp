/*
 * Takes a fresh snapshot of the camera page's controls on each call, and can untick the page's
 * active box.
 */
#include "settings/camera_page.h"

#include "settings/config_form.h"

namespace wk {

CameraPageValues CameraPage() {
    const TForm2& f = CreateForm2();
    CameraPageValues v;
    v.active = f.CheckBoxActive->Checked();
    v.device = f.ComboBoxDev->ItemIndex();
    v.format = f.ComboBoxFormat->ItemIndex();
    // Item 0 and no choice (-1) both count as uncompressed.
    v.compressed = f.RadioGroupKomprMPEG4->ItemIndex() > 0;
    v.systemFps = f.SpinEditFps->Value();
    v.tvInput = f.ComboBoxTVWej->ItemIndex();
    return v;
}

void SwitchCameraPageOff() {
    CreateForm2().CheckBoxActive->SetChecked(false);
}

}  // namespace wk
