/*
 * Passes creation and removal of the settings window to the form's functions.
 */
#include "settings/config_api.h"
#include "settings/config_form.h"

namespace wk {

void CreateConfigWindow(QWidget* parent) {
    CreateForm2(parent);
}
void DestroyConfigWindow() {
    DestroyForm2();
}

}  // namespace wk
