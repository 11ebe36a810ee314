// The general settings: program key values, their controls and Cfg* copies.
#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/system.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

void TakeConnectMode(int item) {
    if (item >= 0 && item <= 3) CfgConnectMode = static_cast<uint8_t>(item);
}

}  // namespace

int ReadGeneralSettings() {
    TForm2& f = CreateForm2();
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, true)) return 0;
    try {
        f.RadioGroupConnectMode->SetItemIndex(RegReadIntegerDef(reg, "Connect Mode", 0));
        TakeConnectMode(f.RadioGroupConnectMode->ItemIndex());
        CfgDialUpEntry = RegReadStringDef(reg, "DialUp", "");
        f.SpinEditModemDelay->SetValue(RegReadIntegerDef(reg, "DisConnect delay", 0));
        CfgDisconnectDelay = f.SpinEditModemDelay->Value();
        f.RadioGroupMode->SetItemIndex(RegReadIntegerDef(reg, "Mode Comm", 0));
        CfgModeComm = f.RadioGroupMode->ItemIndex() == 1 ? 1 : 0;
        f.SpinEditHTTPPort->SetValue(RegReadIntegerDef(reg, "P2P_Lokal_Port", 80));
        CfgHttpPort = f.SpinEditHTTPPort->Value();
        f.CheckBoxP2PForward->SetChecked(RegReadBoolDef(reg, "P2P_Forward", false));
        CfgPortForward = f.CheckBoxP2PForward->Checked();
        f.EditIPForward->SetText(RegReadStringDef(reg, "P2P_Zewn_IP", ""));
        CfgExternalIP = f.EditIPForward->Text();
        f.SpinEditPortForward->SetValue(RegReadIntegerDef(reg, "P2P_Zewn_Port", 0));
        CfgExternalPort = f.SpinEditPortForward->Value();
        f.CheckBoxWersjaNew->SetChecked(RegReadBoolDef(reg, "AutoUpgrade", false));
        CfgAutoUpgrade = f.CheckBoxWersjaNew->Checked();
        f.CheckBoxAutoStart->SetChecked(RegReadBoolDef(reg, "AutoStart", false));
        CfgAutoStart = f.CheckBoxAutoStart->Checked();
        CfgFourCC = RegReadStringDef(reg, "FourCC", "MP43");
        f.RadioGroupModeClick();
        reg.CloseKey();
        return 0;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        return -1;
    }
}

int WriteGeneralSettings() {
    TForm2& f = CreateForm2();
    int result = 0;
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, true)) return 0;
    try {
        const int connectMode = f.RadioGroupConnectMode->ItemIndex();
        if (RegIntegerDiffers(reg, "Connect Mode", connectMode)) result = 1;
        reg.WriteInteger("Connect Mode", connectMode);
        TakeConnectMode(connectMode);

        const std::string dialUp = f.ComboBoxDialUp->Text();
        if (RegStringDiffers(reg, "DialUp", dialUp)) result = 1;
        reg.WriteString("DialUp", dialUp);
        CfgDialUpEntry = dialUp;

        reg.WriteInteger("DisConnect delay", f.SpinEditModemDelay->Value());
        CfgDisconnectDelay = f.SpinEditModemDelay->Value();

        // The peer values are compared only while every earlier one was equal.
        const int mode = f.RadioGroupMode->ItemIndex();
        const bool peerChanged =
            RegIntegerDiffers(reg, "Mode Comm", mode) ||
            RegIntegerDiffers(reg, "P2P_Lokal_Port", f.SpinEditHTTPPort->Value()) ||
            RegBoolDiffers(reg, "P2P_Forward", f.CheckBoxP2PForward->Checked()) ||
            RegStringDiffers(reg, "P2P_Zewn_IP", f.EditIPForward->Text()) ||
            RegIntegerDiffers(reg, "P2P_Zewn_Port", f.SpinEditPortForward->Value());
        if (peerChanged) {
            result = 1;
            ClearPublicFlags();
        }

        reg.WriteInteger("Mode Comm", mode);
        CfgModeComm = mode == 1 ? 1 : 0;
        reg.WriteInteger("P2P_Lokal_Port", f.SpinEditHTTPPort->Value());
        CfgHttpPort = f.SpinEditHTTPPort->Value();
        reg.WriteBool("P2P_Forward", f.CheckBoxP2PForward->Checked());
        CfgPortForward = f.CheckBoxP2PForward->Checked();
        reg.WriteString("P2P_Zewn_IP", f.EditIPForward->Text());
        CfgExternalIP = f.EditIPForward->Text();
        reg.WriteInteger("P2P_Zewn_Port", f.SpinEditPortForward->Value());
        CfgExternalPort = f.SpinEditPortForward->Value();
        reg.WriteBool("AutoUpgrade", f.CheckBoxWersjaNew->Checked());
        CfgAutoUpgrade = f.CheckBoxWersjaNew->Checked();
        reg.WriteBool("AutoStart", f.CheckBoxAutoStart->Checked());
        CfgAutoStart = f.CheckBoxAutoStart->Checked();

        // The result is not looked at: SetAutoStart logs a failure itself.
        const SettingsServices& s = Services();
        if (s.setAutoStart && s.programPath)
            s.setAutoStart(CfgAutoStart, "DodadOdizar", s.programPath(),
                           AutoStartArgument(LangIndex));

        reg.CloseKey();
        return result;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad zapisu ustawien", e);
        return -1;
    }
}

}  // namespace wk
