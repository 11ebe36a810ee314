// The camera pages back into the camera's key and record, the public-flag
// rules, the publishing step and the set-up of the sender channels.
#include "app/core/globals.h"
#include "app/core/log.h"
#include "settings/camera_store_util.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

// The picture rate the rate controls give; with no item chosen the current one.
double RateOf(const WkRadioGroup* group, const WkSpinEdit* perSecond, const WkSpinEdit* secondsPer,
              double current) {
    if (group->ItemIndex() == 0) return perSecond->Value();
    if (group->ItemIndex() == 1) return 1.0 / secondsPer->Value();
    return current;
}

// A box switched on since the last save (a switch off clears nothing).
bool SwitchedOn(Registry& reg, const char* name, const WkCheckBox* box) {
    return box->Checked() && RegBoolDiffers(reg, name, true);
}

bool PortUsable(int port) {
    return port >= 1 && port <= 65535;
}

void RefusePort(int cam, const char* what, int port) {
    WriteLog(NowText() + " Kam" + std::to_string(cam + 1) + " Niepoprawny port " + what + ": " +
             std::to_string(port));
}

class CameraWriter {
  public:
    CameraWriter(int cam, TForm2& f, Registry& reg)
        : cam_(cam), f_(f), reg_(reg), r_(RecordOf(cam)) {}
    void Run();

  private:
    void Capture();
    void Sharing();
    void Notification();
    void Accounts();
    void Publishing();
    void Channels();

    int cam_;
    TForm2& f_;
    Registry& reg_;
    CameraRecord& r_;
    bool wwwCleared_ = false, wapCleared_ = false;
};

void CameraWriter::Run() {
    Capture();
    Sharing();
    Notification();
    Accounts();
    Cameras().SetCameraFolders(f_.EditKatWWW->Text(), f_.EditKatAVI->Text());
    Publishing();
    Channels();
}

void CameraWriter::Capture() {
    reg_.WriteBool("Active", f_.CheckBoxActive->Checked());
    r_.Active = f_.CheckBoxActive->Checked();
    reg_.WriteString("NazwaKam", f_.EditNazwaKam->Text());
    r_.CameraName = f_.EditNazwaKam->Text();
    reg_.WriteInteger("Device", f_.ComboBoxDev->ItemIndex());
    reg_.WriteInteger("Format", f_.ComboBoxFormat->ItemIndex());
    reg_.WriteInteger("System Fps", f_.SpinEditFps->Value());
    r_.SystemFps = f_.SpinEditFps->Value();
    Cameras().SetDetectionInterval(cam_, DetectionInterval(f_.SpinEditFps->Value()));
    reg_.WriteInteger("TVCardInput", f_.ComboBoxTVWej->ItemIndex());
    reg_.WriteInteger("TVCardFormat", f_.ComboBoxTVFormat->ItemIndex());
    reg_.WriteInteger("TVCardMode", f_.ComboBoxTVMode->ItemIndex());
    reg_.WriteInteger("TVCardCanel", f_.SpinEditTVKannal->Value());
    reg_.WriteInteger("CodecMPEG4", f_.RadioGroupKomprMPEG4->ItemIndex());
    reg_.WriteInteger("Zapis", f_.RadioGroupZapis->ItemIndex());
    if (f_.RadioGroupZapis->ItemIndex() >= 0)
        r_.RecordMode = static_cast<uint8_t>(f_.RadioGroupZapis->ItemIndex());
    reg_.WriteInteger("Fps", f_.SpinEditFPSwr->Value());
    r_.RecordFps = f_.SpinEditFPSwr->Value();
    r_.RecordInterval = 1000 / r_.RecordFps;
    const int dr = f_.RadioGroupDR->ItemIndex();
    reg_.WriteInteger("DR-czułość", dr);
    Cameras().SetSensitivity(cam_, std::max(dr, 0));
    r_.DREnabled = dr > 0;
}

void CameraWriter::Sharing() {
    if (SwitchedOn(reg_, "WWW-zezw", f_.CheckBoxZezwWWW)) wwwCleared_ = true;
    reg_.WriteBool("WWW-zezw", f_.CheckBoxZezwWWW->Checked());
    const double www =
        RateOf(f_.RadioGroupFpsFtpWWW, f_.SpinEditFPSftpWWW, f_.SpinEditFPSftp_WWW, r_.WWWFps);
    if (RegFloatDiffers(reg_, "Fps-WWW", www)) wwwCleared_ = true;
    reg_.WriteFloat("Fps-WWW", www);
    r_.WWWFps = www;
    r_.WWWInterval = 1000 / www;

    if (SwitchedOn(reg_, "WAP-zezw", f_.CheckBoxZezwWAP)) wapCleared_ = true;
    reg_.WriteBool("WAP-zezw", f_.CheckBoxZezwWAP->Checked());
    const double wap =
        RateOf(f_.RadioGroupFpsFtpWAP, f_.SpinEditFPSftpWAP, f_.SpinEditFPSftp_WAP, r_.WAPFps);
    if (RegFloatDiffers(reg_, "Fps-WAP", wap)) wapCleared_ = true;
    reg_.WriteFloat("Fps-WAP", wap);
    r_.WAPFps = wap;
    r_.WAPInterval = 1000 / wap;

    const struct {
        const char* name;
        WkCheckBox* box;
        bool& field;
    } versions[] = {{"WAP 1.0", f_.CheckBoxWAP1, r_.WAP10},
                    {"WAP 1.2.1", f_.CheckBoxWAP121, r_.WAP121},
                    {"WAP 2.0", f_.CheckBoxWAP2, r_.WAP20}};
    for (const auto& v : versions) {
        if (SwitchedOn(reg_, v.name, v.box)) wapCleared_ = true;
        reg_.WriteBool(v.name, v.box->Checked());
        v.field = v.box->Checked();
    }
    if (RegIntegerDiffers(reg_, "WAP 1.2.1-obraz", f_.RadioGroupWAP121->ItemIndex()))
        wapCleared_ = true;
    reg_.WriteInteger("WAP 1.2.1-obraz", f_.RadioGroupWAP121->ItemIndex());
    r_.WAP121Format = f_.RadioGroupWAP121->ItemIndex();
    if (RegIntegerDiffers(reg_, "WAP 2.0-obraz", f_.RadioGroupWAP2->ItemIndex()))
        wapCleared_ = true;
    reg_.WriteInteger("WAP 2.0-obraz", f_.RadioGroupWAP2->ItemIndex());
    r_.WAP20Format = f_.RadioGroupWAP2->ItemIndex();
    reg_.WriteInteger("WAP-x", f_.SpinEditWAP_x->Value());
    r_.WAPWidth = f_.SpinEditWAP_x->Value();
    reg_.WriteInteger("WAP-y", f_.SpinEditWAP_y->Value());
    r_.WAPHeight = f_.SpinEditWAP_y->Value();
    if (wwwCleared_) r_.WWWPublic = false;
    if (wapCleared_) r_.WAPPublic = false;
}

void CameraWriter::Notification() {
    reg_.WriteString("Powiad text", f_.EditPowiadTekst->Text());
    r_.AlarmText = f_.EditPowiadTekst->Text();
    const struct {
        const char* name;
        WkCheckBox* box;
        bool& field;
    } boxes[] = {
        {"Zezw email", f_.CheckBoxEmail, r_.EmailOn}, {"Zezw SMS", f_.CheckBoxSMS, r_.SmsOn},
        {"Zezw MMS", f_.CheckBoxMMS, r_.MmsOn},       {"Zezw FTP", f_.CheckBoxFTP, r_.FtpOn},
        {"Zezw beep", f_.CheckBoxBeep, r_.BeepOn},    {"Zezw glos", f_.CheckBoxGlos, r_.VoiceOn}};
    for (const auto& b : boxes) {
        reg_.WriteBool(b.name, b.box->Checked());
        b.field = b.box->Checked();
    }
    reg_.WriteString("Email adres", f_.EditEmail->Text());
    r_.EmailAddress = f_.EditEmail->Text();
    reg_.WriteString("SMS tel", f_.EditSMS->Text());
    r_.SmsPhone = f_.EditSMS->Text();

    QRadioButton* const types[] = {f_.RadioButtonSMSTyp0, f_.RadioButtonSMSTyp1,
                                   f_.RadioButtonSMSTyp2};
    r_.SmsType = 0;
    for (int i = 2; i >= 0; --i)
        if (types[i]->isChecked()) r_.SmsType = i;
    reg_.WriteInteger("SMS typ", r_.SmsType);

    reg_.WriteInteger("SMS Bramka", f_.ComboBoxSMSBramka->ItemIndex());
    r_.SmsGateway = f_.ComboBoxSMSBramka->ItemIndex();
    f_.ComboBoxSMSBramkaChange();
    // The handler falls back to plain SMS; the window must keep showing the
    // type just saved, or the next OK would store plain SMS without a word.
    if (r_.SmsType >= 0 && r_.SmsType <= 2) types[r_.SmsType]->setChecked(true);
}

void CameraWriter::Accounts() {
    reg_.WriteString("SMS User", f_.EditSMSUser->Text());
    r_.SmsUser = f_.EditSMSUser->Text();
    reg_.WriteString("SMS Pass", Scrambled(f_.EditSMSPass->Text()));
    r_.SmsPassword = f_.EditSMSPass->Text();
    reg_.WriteString("SMS API_id", f_.EditSMSAPI_id->Text());
    r_.SmsApiId = f_.EditSMSAPI_id->Text();
    reg_.WriteString("MMS tel", f_.EditMMS->Text());
    r_.MmsPhone = f_.EditMMS->Text();

    reg_.WriteString("SMTP host", f_.EditSMTPHost->Text());
    r_.SmtpHost = f_.EditSMTPHost->Text();
    reg_.WriteString("SMTP user", f_.EditSMTPUser->Text());
    r_.SmtpUser = f_.EditSMTPUser->Text();
    reg_.WriteString("SMTP password", Scrambled(f_.EditSMTPPassword->Text()));
    r_.SmtpPassword = f_.EditSMTPPassword->Text();
    reg_.WriteBool("SMTP Autent", f_.CheckBoxSMTPAutent->Checked());
    r_.SmtpAuth = f_.CheckBoxSMTPAutent->Checked();
    reg_.WriteInteger("SMTP port", f_.SpinEditSMTPPort->Value());
    r_.SmtpPort = f_.SpinEditSMTPPort->Value();

    reg_.WriteString("FTP host - AVI", f_.EditFTPHostAVI->Text());
    reg_.WriteString("FTP user - AVI", f_.EditFTPUserAVI->Text());
    reg_.WriteString("FTP password - AVI", Scrambled(f_.EditFTPPasswordAVI->Text()));
    reg_.WriteInteger("FTP port - AVI", f_.SpinEditFTPPortAVI->Value());
    reg_.WriteString("FTP kat - AVI", f_.EditKatAVI->Text());

    // The server of the published pages: any change publishes them anew.
    const std::string password = Scrambled(f_.EditFTPPassword->Text());
    const bool changed = RegStringDiffers(reg_, "FTP host", f_.EditFTPHost->Text()) |
                         RegStringDiffers(reg_, "FTP user", f_.EditFTPUser->Text()) |
                         RegBytesDiffers(reg_, "FTP password", password) |
                         RegIntegerDiffers(reg_, "FTP port", f_.SpinEditFTPPort->Value()) |
                         RegStringDiffers(reg_, "FTP kat", f_.EditKatWWW->Text());
    if (changed) {
        wwwCleared_ = wapCleared_ = true;
        r_.WWWPublic = r_.WAPPublic = false;
    }
    reg_.WriteString("FTP host", f_.EditFTPHost->Text());
    r_.FtpHost = f_.EditFTPHost->Text();
    reg_.WriteString("FTP user", f_.EditFTPUser->Text());
    r_.FtpUser = f_.EditFTPUser->Text();
    reg_.WriteString("FTP password", password);
    r_.FtpPassword = f_.EditFTPPassword->Text();
    reg_.WriteInteger("FTP port", f_.SpinEditFTPPort->Value());
    r_.FtpPort = f_.SpinEditFTPPort->Value();
    reg_.WriteString("FTP kat", f_.EditKatWWW->Text());
}

void CameraWriter::Publishing() {
    CameraLink& link = Cameras();
    if (CfgModeComm == 0) {
        r_.WWWOn = r_.WAPOn = false;
    } else {
        link.StopCameraWWW(cam_);
        link.StopCameraWAP(cam_);
    }
    const bool active = f_.CheckBoxActive->Checked();
    bool wwwWritten = false, wapWritten = false;
    if (active && f_.CheckBoxZezwWWW->Checked()) {
        if (CfgModeComm == 0)
            r_.WWWPublic = r_.WWWOn = true;
        else
            link.PublishCameraWWW(cam_);
        reg_.WriteBool("WWW-public", r_.WWWPublic);
        wwwWritten = true;
    }
    const bool anyVersion =
        f_.CheckBoxWAP1->Checked() || f_.CheckBoxWAP121->Checked() || f_.CheckBoxWAP2->Checked();
    if (active && f_.CheckBoxZezwWAP->Checked() && anyVersion) {
        if (CfgModeComm == 0)
            r_.WAPPublic = r_.WAPOn = true;
        else
            link.PublishCameraWAP(cam_);
        reg_.WriteBool("WAP-public", r_.WAPPublic);
        wapWritten = true;
    }
    // A flag cleared by a change is stored at once, also for a camera that is
    // not published now: otherwise the next read brings back the old flag
    // and the pages never reach the changed server, folder or rate.
    if (wwwCleared_ && !wwwWritten) reg_.WriteBool("WWW-public", false);
    if (wapCleared_ && !wapWritten) reg_.WriteBool("WAP-public", false);
}

// Ports outside 1-65535 are refused here, not narrowed: the channel keeps
// its previous account and a log line says why.
void CameraWriter::Channels() {
    CameraLink& link = Cameras();
    if (r_.EmailOn) {
        if (PortUsable(r_.SmtpPort))
            link.ConfigureEmailChannel(
                cam_, {r_.SmtpHost, r_.SmtpPort, r_.SmtpUser, r_.SmtpPassword, r_.SmtpAuth});
        else
            RefusePort(cam_, "SMTP", r_.SmtpPort);
    }
    if (r_.FtpOn) {
        const int port = f_.SpinEditFTPPortAVI->Value();
        if (PortUsable(port))
            link.ConfigureClipChannels(cam_, {f_.EditFTPHostAVI->Text(), f_.EditFTPUserAVI->Text(),
                                              f_.EditFTPPasswordAVI->Text(), port});
        else
            RefusePort(cam_, "FTP (AVI)", port);
    }
}

}  // namespace

int WriteCameraSettings(int cam) {
    TForm2& f = CreateForm2();
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), true)) return 0;
    try {
        CameraWriter(cam, f, reg).Run();
        reg.CloseKey();
        return 0;
    } catch (const std::exception&) {
        WriteLog(NowText() + " Blad zapisu ustawien kamery " + std::to_string(cam + 1));
        return -1;
    }
}

}  // namespace wk
