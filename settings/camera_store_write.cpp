// The camera pages back into the camera's key and record, the public-flag
// rules, the publishing step and the set-up of the sender channels.
#include "app/core/globals.h"
#include "app/core/log.h"
#include "settings/camera_store_util.h"
#include "settings/camera_values.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

// The number a row's control holds now. A list or group with no choice gives -1, which is saved as
// such; a row with some other control, or none, gives 0.
int32_t ControlNumber(const TForm2& f, const CameraControl& control) {
    if (auto* spin = std::get_if<WkSpinEdit * TForm2::*>(&control)) return (f.**spin)->Value();
    if (auto* combo = std::get_if<WkComboBox * TForm2::*>(&control))
        return (f.**combo)->ItemIndex();
    if (auto* group = std::get_if<WkRadioGroup * TForm2::*>(&control))
        return (f.**group)->ItemIndex();
    return 0;
}

// Saves one value; true when the change sends its published pages out anew
// (a box switched on since the last save, any other value changed; a switch
// off clears nothing).
bool SaveValue(CameraValueContext& c, const CameraValue& v) {
    const TForm2& f = c.form;
    Registry& reg = c.reg;
    switch (v.kind) {
        case ValueKind::Shown:
            return false;
        case ValueKind::Bool: {
            // std::get throws when the row has no check box. The "WWW-public" and "WAP-public"
            // rows have none, so they carry saved = false and do not get here.
            const bool b = (f.*std::get<WkCheckBox * TForm2::*>(v.control))->Checked();
            // The comparison must come before the write: afterwards the registry holds the new
            // value and no change would be found. The branches below keep the same order.
            const bool changed = b && RegBoolDiffers(reg, v.name, true);
            reg.WriteBool(v.name, b);
            SetField(c.record, v.field, b);
            return changed;
        }
        case ValueKind::Integer: {
            // saveOwn takes the place of the control, as for "SMS typ", whose value is spread over
            // three radio buttons.
            const int32_t n =
                v.saveOwn ? static_cast<int32_t>(v.saveOwn(c, v)) : ControlNumber(f, v.control);
            const bool changed = RegIntegerDiffers(reg, v.name, n);
            reg.WriteInteger(v.name, n);
            SetField(c.record, v.field, n);
            return changed;
        }
        case ValueKind::Float: {
            // A Float row must have saveOwn, which is called here without a test. It also updates
            // the record, so no SetField follows.
            const double x = v.saveOwn(c, v);
            const bool changed = RegFloatDiffers(reg, v.name, x);
            reg.WriteFloat(v.name, x);
            return changed;
        }
        case ValueKind::String: {
            const std::string text = (f.*std::get<WkEdit * TForm2::*>(v.control))->Text();
            const bool changed = RegStringDiffers(reg, v.name, text);
            reg.WriteString(v.name, text);
            SetField(c.record, v.field, text);
            return changed;
        }
        case ValueKind::Bytes: {
            const std::string text = (f.*std::get<WkEdit * TForm2::*>(v.control))->Text();
            // The registry gets the scrambled form and is compared with it, while the record keeps
            // the plain text. If scrambling throws, this row's stored value stays as it was.
            const std::string stored = Scrambled(text);
            const bool changed = RegBytesDiffers(reg, v.name, stored);
            reg.WriteString(v.name, stored);
            SetField(c.record, v.field, text);
            return changed;
        }
    }
    return false;
}

// The port spin edits allow 0 to 99999, so values such as 0 or 70000 do reach this test.
bool PortUsable(int port) {
    return port >= 1 && port <= 65535;
}

void RefusePort(int cam, const char* what, int port) {
    WriteLog(NowText() + " Kam" + std::to_string(cam + 1) + " Niepoprawny port " + what + ": " +
             std::to_string(port));
}

// One save of one camera. It holds references to the form, the open key and the record, so it must
// not outlive them; WriteCameraSettings uses it as a temporary for a single Run.
class CameraWriter {
  public:
    CameraWriter(int cam, TForm2& f, Registry& reg)
        : cam_(cam), f_(f), reg_(reg), r_(RecordOf(cam)) {}
    void Run();

  private:
    void Values();
    void Publishing();
    void Channels();

    int cam_;
    TForm2& f_;
    Registry& reg_;
    CameraRecord& r_;
    // Set by Values when a changed row resets a public flag, and read by Publishing to decide
    // whether that reset must be stored.
    bool wwwCleared_ = false, wapCleared_ = false;
};

// The order matters. Publishing needs the flags Values may have cleared, and Channels takes the
// mail account from the record that Values has just refreshed.
void CameraWriter::Run() {
    Values();
    Publishing();
    Channels();
}

void CameraWriter::Values() {
    CameraValueContext c{cam_, f_, r_, reg_};
    for (const CameraValue& v : CameraValues()) {
        // The public flags are left out here; Publishing stores them once it knows the outcome.
        if (!v.saved) continue;
        // A change in "WAP 2.0" clears the WAP flag only, while one in "FTP host" clears both.
        if (SaveValue(c, v)) {
            const bool www = v.publishes == Publishes::Www || v.publishes == Publishes::Both;
            const bool wap = v.publishes == Publishes::Wap || v.publishes == Publishes::Both;
            if (www) wwwCleared_ = true, r_.WWWPublic = false;
            if (wap) wapCleared_ = true, r_.WAPPublic = false;
        }
        // Runs for unchanged values too, after the record has been updated, because the hooks work
        // from the current controls and record.
        if (v.written) v.written(c, v);
    }
}

void CameraWriter::Publishing() {
    CameraLink& link = Cameras();
    // In mode 0 the sharing flags are set directly in the record. In other modes the camera link
    // stops what runs now, before it is asked below to publish with the new settings.
    if (CfgModeComm == 0) {
        r_.WWWOn = r_.WAPOn = false;
    } else {
        link.StopCameraWWW(cam_);
        link.StopCameraWAP(cam_);
    }
    const bool active = f_.CheckBoxActive->Checked();
    // Note that a flag has been stored below, so that the clearing at the end does not overwrite
    // it with false.
    bool wwwWritten = false, wapWritten = false;
    if (active && f_.CheckBoxZezwWWW->Checked()) {
        if (CfgModeComm == 0)
            r_.WWWPublic = r_.WWWOn = true;
        else
            link.PublishCameraWWW(cam_);
        // Written after the branch above, so the registry gets the flag as publishing left it in
        // the record.
        reg_.WriteBool("WWW-public", r_.WWWPublic);
        wwwWritten = true;
    }
    // WAP pages need at least one version ticked; permission alone does not publish them.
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
        // The clip server's values have no field in the record, so they are taken from the
        // controls.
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
        // Registry errors and a refused password both end here. If a row fails, the rows before it
        // are already stored, and neither the publishing step nor the channel set-up has run.
        WriteLog(NowText() + " Blad zapisu ustawien kamery " + std::to_string(cam + 1));
        return -1;
    }
}

}  // namespace wk
