// A camera's values from its key into the camera pages and its record. Each
// value passes through its control, so the control's limits apply to the
// record; the handlers run where the dependent controls must follow.
#include "app/core/globals.h"
#include "settings/camera_store_util.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

struct RateControls {
    WkRadioGroup* unit;  // 0 pictures per second, 1 seconds per picture
    WkSpinEdit* perSecond;
    WkSpinEdit* secondsPer;
};

// "Fps-WWW" / "Fps-WAP": below one picture per second the window shows
// seconds per picture.
void ReadRate(Registry& reg, const char* name, const RateControls& c, double& fps,
              double& interval) {
    fps = UsableRate(RegReadFloatDef(reg, name, 1.0));
    interval = 1000 / fps;
    if (fps < 1) {
        c.secondsPer->SetValue(TruncToInt(1 / fps));
        c.unit->SetItemIndex(1);
    } else {
        c.perSecond->SetValue(TruncToInt(fps));
        c.unit->SetItemIndex(0);
    }
}

void ReadWapBox(Registry& reg, const char* name, bool def, WkCheckBox* box, bool& field) {
    box->SetChecked(RegReadBoolDef(reg, name, def));
    field = box->Checked();
    if (box->Checked() && box->OnClick) box->OnClick();
}

void ReadBox(Registry& reg, const char* name, WkCheckBox* box, bool& field) {
    box->SetChecked(RegReadBoolDef(reg, name, false));
    field = box->Checked();
}

void ReadText(Registry& reg, const char* name, WkEdit* edit, std::string& field) {
    edit->SetText(RegReadStringDef(reg, name, ""));
    field = edit->Text();
}

void ReadPassword(Registry& reg, const char* name, WkEdit* edit) {
    edit->SetText(Unscrambled(RegReadBytesDef(reg, name, "")));
}

void ReadPort(Registry& reg, const char* name, int32_t def, WkSpinEdit* spin) {
    spin->SetValue(RegReadIntegerDef(reg, name, def));
}

}  // namespace

int ReadCameraSettings(int cam) {
    TForm2& f = CreateForm2();
    CameraRecord& r = RecordOf(cam);
    CameraLink& link = Cameras();
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), true)) return 0;
    try {
        ReadBox(reg, "Active", f.CheckBoxActive, r.Active);
        f.CheckBoxActiveClick();  // clears the device choice, so "Device" comes after it
        f.EditNazwaKam->SetText(RegReadStringDef(reg, "NazwaKam", ""));
        r.CameraName = f.EditNazwaKam->Text();
        f.ComboBoxDev->SetItemIndex(RegReadIntegerDef(reg, "Device", -1));
        f.ComboBoxDevChange();  // the device's formats, before "Format" chooses one
        f.ComboBoxFormat->SetItemIndex(RegReadIntegerDef(reg, "Format", -1));
        f.SpinEditFps->SetValue(RegReadIntegerDef(reg, "System Fps", 25));
        r.SystemFps = f.SpinEditFps->Value();
        link.SetDetectionInterval(cam, DetectionInterval(f.SpinEditFps->Value()));

        f.ComboBoxTVWej->SetItemIndex(RegReadIntegerDef(reg, "TVCardInput", 0));
        f.ComboBoxTVFormat->SetItemIndex(RegReadIntegerDef(reg, "TVCardFormat", -1));
        f.ComboBoxTVMode->SetItemIndex(RegReadIntegerDef(reg, "TVCardMode", 0));
        f.SpinEditTVKannal->SetValue(RegReadIntegerDef(reg, "TVCardCanel", 12));
        f.ComboBoxTVWejChange();
        f.RadioGroupKomprMPEG4->SetItemIndex(RegReadIntegerDef(reg, "CodecMPEG4", 0));
        f.RadioGroupZapis->SetItemIndex(RegReadIntegerDef(reg, "Zapis", 0));
        if (f.RadioGroupZapis->ItemIndex() >= 0)
            r.RecordMode = static_cast<uint8_t>(f.RadioGroupZapis->ItemIndex());
        f.RadioGroupZapisClick();
        f.SpinEditFPSwr->SetValue(RegReadIntegerDef(reg, "Fps", 5));
        r.RecordFps = f.SpinEditFPSwr->Value();
        r.RecordInterval = 1000 / r.RecordFps;
        // A sensitivity below 0 chooses no item: detection is then off.
        f.RadioGroupDR->SetItemIndex(RegReadIntegerDef(reg, "DR-czułość", 0));
        link.SetSensitivity(cam, std::max(f.RadioGroupDR->ItemIndex(), 0));
        r.DREnabled = f.RadioGroupDR->ItemIndex() > 0;

        f.CheckBoxZezwWWW->SetChecked(RegReadBoolDef(reg, "WWW-zezw", false));
        f.CheckBoxZezwWWWClick();
        f.RadioGroupFpsFtpWWWClick();
        ReadRate(reg, "Fps-WWW", {f.RadioGroupFpsFtpWWW, f.SpinEditFPSftpWWW, f.SpinEditFPSftp_WWW},
                 r.WWWFps, r.WWWInterval);
        f.CheckBoxZezwWAP->SetChecked(RegReadBoolDef(reg, "WAP-zezw", false));
        f.CheckBoxZezwWAPClick();
        f.RadioGroupFpsFtpWAPClick();
        ReadRate(reg, "Fps-WAP", {f.RadioGroupFpsFtpWAP, f.SpinEditFPSftpWAP, f.SpinEditFPSftp_WAP},
                 r.WAPFps, r.WAPInterval);
        ReadWapBox(reg, "WAP 1.0", false, f.CheckBoxWAP1, r.WAP10);
        ReadWapBox(reg, "WAP 1.2.1", true, f.CheckBoxWAP121, r.WAP121);
        ReadWapBox(reg, "WAP 2.0", false, f.CheckBoxWAP2, r.WAP20);
        f.RadioGroupWAP121->SetItemIndex(RegReadIntegerDef(reg, "WAP 1.2.1-obraz", 2));
        r.WAP121Format = f.RadioGroupWAP121->ItemIndex();
        f.RadioGroupWAP2->SetItemIndex(RegReadIntegerDef(reg, "WAP 2.0-obraz", 2));
        r.WAP20Format = f.RadioGroupWAP2->ItemIndex();
        f.SpinEditWAP_x->SetValue(RegReadIntegerDef(reg, "WAP-x", 100));
        r.WAPWidth = f.SpinEditWAP_x->Value();
        f.SpinEditWAP_y->SetValue(RegReadIntegerDef(reg, "WAP-y", 75));
        r.WAPHeight = f.SpinEditWAP_y->Value();
        r.WWWPublic = RegReadBoolDef(reg, "WWW-public", false);
        r.WAPPublic = RegReadBoolDef(reg, "WAP-public", false);

        ReadText(reg, "Powiad text", f.EditPowiadTekst, r.AlarmText);
        ReadBox(reg, "Zezw email", f.CheckBoxEmail, r.EmailOn);
        f.CheckBoxEmailClick();
        ReadBox(reg, "Zezw SMS", f.CheckBoxSMS, r.SmsOn);
        f.CheckBoxSMSClick();
        ReadBox(reg, "Zezw MMS", f.CheckBoxMMS, r.MmsOn);
        f.CheckBoxMMSClick();
        ReadBox(reg, "Zezw FTP", f.CheckBoxFTP, r.FtpOn);
        ReadBox(reg, "Zezw beep", f.CheckBoxBeep, r.BeepOn);
        ReadBox(reg, "Zezw glos", f.CheckBoxGlos, r.VoiceOn);
        ReadText(reg, "Email adres", f.EditEmail, r.EmailAddress);
        ReadText(reg, "SMS tel", f.EditSMS, r.SmsPhone);

        f.ComboBoxSMSBramka->SetItemIndex(RegReadIntegerDef(reg, "SMS Bramka", 0));
        r.SmsGateway = f.ComboBoxSMSBramka->ItemIndex();
        f.ComboBoxSMSBramkaChange();
        ReadText(reg, "SMS User", f.EditSMSUser, r.SmsUser);
        ReadPassword(reg, "SMS Pass", f.EditSMSPass);
        r.SmsPassword = f.EditSMSPass->Text();
        ReadText(reg, "SMS API_id", f.EditSMSAPI_id, r.SmsApiId);
        r.SmsType = RegReadIntegerDef(reg, "SMS typ", 0);
        QRadioButton* const types[] = {f.RadioButtonSMSTyp0, f.RadioButtonSMSTyp1,
                                       f.RadioButtonSMSTyp2};
        if (r.SmsType >= 0 && r.SmsType <= 2) types[r.SmsType]->setChecked(true);
        ReadText(reg, "MMS tel", f.EditMMS, r.MmsPhone);

        ReadText(reg, "SMTP host", f.EditSMTPHost, r.SmtpHost);
        ReadText(reg, "SMTP user", f.EditSMTPUser, r.SmtpUser);
        ReadPassword(reg, "SMTP password", f.EditSMTPPassword);
        r.SmtpPassword = f.EditSMTPPassword->Text();
        ReadBox(reg, "SMTP Autent", f.CheckBoxSMTPAutent, r.SmtpAuth);
        ReadPort(reg, "SMTP port", 25, f.SpinEditSMTPPort);
        r.SmtpPort = f.SpinEditSMTPPort->Value();
        f.CheckBoxSMTPAutentClick();

        f.EditFTPHostAVI->SetText(RegReadStringDef(reg, "FTP host - AVI", ""));
        f.EditFTPUserAVI->SetText(RegReadStringDef(reg, "FTP user - AVI", ""));
        ReadPassword(reg, "FTP password - AVI", f.EditFTPPasswordAVI);
        ReadPort(reg, "FTP port - AVI", 21, f.SpinEditFTPPortAVI);
        f.EditKatAVI->SetText(RegReadStringDef(reg, "FTP kat - AVI", ""));

        ReadText(reg, "FTP host", f.EditFTPHost, r.FtpHost);
        ReadText(reg, "FTP user", f.EditFTPUser, r.FtpUser);
        ReadPassword(reg, "FTP password", f.EditFTPPassword);
        r.FtpPassword = f.EditFTPPassword->Text();
        ReadPort(reg, "FTP port", 21, f.SpinEditFTPPort);
        r.FtpPort = f.SpinEditFTPPort->Value();
        f.EditKatWWW->SetText(RegReadStringDef(reg, "FTP kat", ""));

        link.SetCameraFolders(f.EditKatWWW->Text(), f.EditKatAVI->Text());
        reg.CloseKey();
        return 0;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        return -1;
    } catch (const ScrambleFailure&) {
        return -1;
    }
}

int ReadCameraDevice(int cam) {
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), true)) return -1;
    try {
        const int device =
            RegReadBoolDef(reg, "Active", false) ? RegReadIntegerDef(reg, "Device", -1) : -1;
        reg.CloseKey();
        return device;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        return -1;
    }
}

std::string CameraKeyPath(int cam) {
    return RegKeyPath + "Kamera " + std::to_string(cam + 1) + "\\";
}

int DetectionInterval(int systemFps) {
    return systemFps > 5 ? 200 : 1000 / std::max(systemFps, 1);
}

}  // namespace wk
