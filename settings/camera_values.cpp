/*
 * Keeps the camera settings in one table that both the read and the save walk from top to bottom,
 * so a single row decides how a value is stored, shown and recorded. Plain rows are copied by the
 * generic code in those two walks. The functions here handle what a copy cannot: rates shown in
 * one of two units, values passed on to the camera link, and controls that affect each other. The
 * read and written hooks expect their own row to be done already, whereas readOwn and saveOwn
 * replace the generic step. Moving a row can therefore change the result.
 */
#include "settings/camera_values.h"

#include <algorithm>
#include <cstdlib>

#include "app/core/log.h"
#include "settings/camera_store_util.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

using F = TForm2;
using R = CameraRecord;
using C = CameraValueContext;
using V = CameraValue;

// Pointers to members, so that ReadRate and SaveRate serve both the WWW and the WAP rate. Each
// rate has two spin edits, and the unit group tells which of them counts.
struct RateControls {
    WkRadioGroup* F::*unit;  // 0 pictures per second, 1 seconds per picture
    WkSpinEdit* F::*perSecond;
    WkSpinEdit* F::*secondsPer;
    double R::*fps;
    double R::*interval;
};

// The spin edit names differ by one underscore: SpinEditFPSftpWWW holds pictures per second,
// SpinEditFPSftp_WWW seconds per picture. The WAP pair below follows the same pattern, and
// swapping the two would invert the rate.
constexpr RateControls kWwwRate{&F::RadioGroupFpsFtpWWW, &F::SpinEditFPSftpWWW,
                                &F::SpinEditFPSftp_WWW, &R::WWWFps, &R::WWWInterval};
constexpr RateControls kWapRate{&F::RadioGroupFpsFtpWAP, &F::SpinEditFPSftpWAP,
                                &F::SpinEditFPSftp_WAP, &R::WAPFps, &R::WAPInterval};

// Below one picture per second the window shows seconds per picture.
void ReadRate(C& c, const V& v, const RateControls& rc) {
    // Both divisions below need a rate above 0. A stored 0 becomes 1 here, which gives an interval
    // of 1000 ms.
    const double fps = UsableRate(RegReadFloatDef(c.reg, v.name, v.def));
    c.record.*rc.fps = fps;
    c.record.*rc.interval = 1000 / fps;
    // A stored 0.1 gives an interval of 10000 ms, puts 10 in the seconds spin edit and selects
    // unit 1. The spin edits take whole numbers: 0.4 is 2.5 seconds and shows as 2, while the
    // record keeps 0.4. Only the spin edit of the chosen unit is set; the other keeps what it had.
    if (fps < 1) {
        (c.form.*rc.secondsPer)->SetValue(TruncToInt(1 / fps));
        (c.form.*rc.unit)->SetItemIndex(1);
    } else {
        (c.form.*rc.perSecond)->SetValue(TruncToInt(fps));
        (c.form.*rc.unit)->SetItemIndex(0);
    }
}

// The rate the controls give; with no unit chosen the current one.
double SaveRate(C& c, const RateControls& rc) {
    // Starting from the record's rate is what keeps it when the unit group has no choice (-1).
    // With unit 1 and 10 seconds the result is 0.1 and the interval 10000 ms. Both divisions rely
    // on the spin edits giving a value above 0.
    double fps = c.record.*rc.fps;
    if ((c.form.*rc.unit)->ItemIndex() == 0) fps = (c.form.*rc.perSecond)->Value();
    if ((c.form.*rc.unit)->ItemIndex() == 1) fps = 1.0 / (c.form.*rc.secondsPer)->Value();
    c.record.*rc.fps = fps;
    c.record.*rc.interval = 1000 / fps;
    return fps;
}

// Used on read for the WAP version boxes, so that a ticked box has the same effect on the form as
// a user's click. An unticked box runs nothing, and a box without a handler is passed over.
void RunClickIfChecked(C& c, const V& v) {
    WkCheckBox* box = c.form.*std::get<WkCheckBox * F::*>(v.control);
    if (box->Checked() && box->OnClick) box->OnClick();
}

// Hooked to both the read and the save of "System Fps". It takes the rate from the spin edit,
// which has already applied its limits: 25 frames per second gives 200 ms, 4 gives 250 ms.
void DetectionFollows(C& c, const V&) {
    Cameras().SetDetectionInterval(c.cam, DetectionInterval(c.form.SpinEditFps->Value()));
}

// No item chosen leaves the mode as it was.
void RecordModeFollows(C& c, const V&) {
    // Without this test, -1 would turn into 255 in the unsigned byte.
    if (c.form.RadioGroupZapis->ItemIndex() >= 0)
        c.record.RecordMode = static_cast<uint8_t>(c.form.RadioGroupZapis->ItemIndex());
}

// Must run after RecordFps has been set, as both the read and the save do. The row's lower limit
// of 1 keeps the divisor above 0; a rate of 5 gives 200 ms.
void IntervalFollows(C& c, const V&) {
    c.record.RecordInterval = 1000 / c.record.RecordFps;
}

// A sensitivity below 0 chooses no item: detection is then off.
void SensitivityFollows(C& c, const V&) {
    // Items 0 and -1 both send sensitivity 0 and switch detection off; item 2 sends 2 and switches
    // it on. The camera link and the record are updated together so that they agree.
    const int dr = c.form.RadioGroupDR->ItemIndex();
    Cameras().SetSensitivity(c.cam, std::max(dr, 0));
    c.record.DREnabled = dr > 0;
}

// Ticks the button of the record's type. A type outside 0 to 2 would index past the array, so it
// leaves the buttons alone and stays in the record until a save.
void SmsTypeShown(C& c, const V&) {
    QRadioButton* const types[] = {c.form.RadioButtonSMSTyp0, c.form.RadioButtonSMSTyp1,
                                   c.form.RadioButtonSMSTyp2};
    if (c.record.SmsType >= 0 && c.record.SmsType <= 2) types[c.record.SmsType]->setChecked(true);
}

// Returns a double because saveOwn has one signature for whole and fractional values; SaveValue
// casts it back to an integer.
double SmsTypeChosen(C& c, const V&) {
    QRadioButton* const types[] = {c.form.RadioButtonSMSTyp0, c.form.RadioButtonSMSTyp1,
                                   c.form.RadioButtonSMSTyp2};
    c.record.SmsType = 0;
    // Counts down so that the lowest ticked button wins. With none ticked the type stays 0.
    for (int i = 2; i >= 0; --i)
        if (types[i]->isChecked()) c.record.SmsType = i;
    return c.record.SmsType;
}

// The gateway's handler falls back to plain SMS; the window must keep
// showing the type just saved, or the next OK would store plain SMS.
void GatewaySaved(C& c, const V& v) {
    // The buttons are copied to the record before the handler resets them, and set again from it
    // afterwards. This also matters within the same save: the "SMS typ" row comes after the
    // gateway's and reads the buttons once more, so without the restore it would find the
    // fallback.
    SmsTypeChosen(c, v);
    c.form.ComboBoxSMSBramkaChange();
    SmsTypeShown(c, v);
}

// Passes both folders in one call, so both edits must be filled first. It hangs on "FTP kat",
// which comes after "FTP kat - AVI" in the table; on read, an earlier place would send the clip
// folder left from before.
void FoldersFollow(C& c, const V&) {
    Cameras().SetCameraFolders(c.form.EditKatWWW->Text(), c.form.EditKatAVI->Text());
}

using K = ValueKind;
using P = Publishes;
using D = Dumped;

// In read order: a handler may clear or fill the controls of later rows (the
// gateway's resets the SMS type, so the type comes after it).
const CameraValue kValues[] = {
    // clang-format off
    {.name = "Active", .kind = K::Bool, .def = 0, .control = &F::CheckBoxActive,
     .field = &R::Active, .dumped = D::Stored, .after = &F::CheckBoxActiveClick},
    {.name = "NazwaKam", .kind = K::String, .def = 0, .control = &F::EditNazwaKam,
     .field = &R::CameraName, .dumped = D::Stored},
    {.name = "Device", .kind = K::Integer, .def = -1, .control = &F::ComboBoxDev,
     .dumped = D::ControlText, .after = &F::ComboBoxDevChange},
    {.name = "Format", .kind = K::Integer, .def = -1, .control = &F::ComboBoxFormat,
     .dumped = D::ControlText},
    {.name = "System Fps", .kind = K::Integer, .def = 25, .min = 1, .max = 25,
     .control = &F::SpinEditFps, .field = &R::SystemFps, .dumped = D::Stored,
     .read = DetectionFollows, .written = DetectionFollows},
    {.name = "Codec", .kind = K::Shown, .def = 0, .control = &F::ComboBoxCompr,
     .dumped = D::ControlText},
    {.name = "TVCardInput", .kind = K::Integer, .def = 0, .control = &F::ComboBoxTVWej},
    {.name = "TVCardFormat", .kind = K::Integer, .def = -1, .control = &F::ComboBoxTVFormat},
    {.name = "TVCardMode", .kind = K::Integer, .def = 0, .control = &F::ComboBoxTVMode},
    {.name = "TVCardCanel", .kind = K::Integer, .def = 12, .min = 1, .max = 999,
     .control = &F::SpinEditTVKannal, .after = &F::ComboBoxTVWejChange},
    {.name = "CodecMPEG4", .kind = K::Integer, .def = 0, .control = &F::RadioGroupKomprMPEG4},
    {.name = "Zapis", .kind = K::Integer, .def = 0, .control = &F::RadioGroupZapis,
     .dumped = D::Stored, .after = &F::RadioGroupZapisClick, .read = RecordModeFollows,
     .written = RecordModeFollows},
    {.name = "Fps", .kind = K::Integer, .def = 5, .min = 1, .max = 25, .control = &F::SpinEditFPSwr,
     .field = &R::RecordFps, .dumped = D::Stored, .read = IntervalFollows,
     .written = IntervalFollows},
    {.name = "DR-czułość", .kind = K::Integer, .def = 0, .control = &F::RadioGroupDR,
     .dumped = D::Stored, .read = SensitivityFollows, .written = SensitivityFollows},

    {.name = "WWW-zezw", .kind = K::Bool, .def = 0, .control = &F::CheckBoxZezwWWW,
     .publishes = P::Www, .dumped = D::Stored, .after = &F::CheckBoxZezwWWWClick},
    {.name = "Fps-WWW", .kind = K::Float, .def = 1.0, .publishes = P::Www,
     .readOwn = [](C& c, const V& v) { ReadRate(c, v, kWwwRate); },
     .saveOwn = [](C& c, const V&) { return SaveRate(c, kWwwRate); }},
    {.name = "WAP-zezw", .kind = K::Bool, .def = 0, .control = &F::CheckBoxZezwWAP,
     .publishes = P::Wap, .dumped = D::Stored, .after = &F::CheckBoxZezwWAPClick},
    {.name = "Fps-WAP", .kind = K::Float, .def = 1.0, .publishes = P::Wap,
     .readOwn = [](C& c, const V& v) { ReadRate(c, v, kWapRate); },
     .saveOwn = [](C& c, const V&) { return SaveRate(c, kWapRate); }},
    {.name = "WAP 1.0", .kind = K::Bool, .def = 0, .control = &F::CheckBoxWAP1, .field = &R::WAP10,
     .publishes = P::Wap, .read = RunClickIfChecked},
    {.name = "WAP 1.2.1", .kind = K::Bool, .def = 1, .control = &F::CheckBoxWAP121,
     .field = &R::WAP121, .publishes = P::Wap, .read = RunClickIfChecked},
    {.name = "WAP 2.0", .kind = K::Bool, .def = 0, .control = &F::CheckBoxWAP2, .field = &R::WAP20,
     .publishes = P::Wap, .read = RunClickIfChecked},
    {.name = "WAP 1.2.1-obraz", .kind = K::Integer, .def = 2, .control = &F::RadioGroupWAP121,
     .field = &R::WAP121Format, .publishes = P::Wap},
    {.name = "WAP 2.0-obraz", .kind = K::Integer, .def = 2, .control = &F::RadioGroupWAP2,
     .field = &R::WAP20Format, .publishes = P::Wap},
    {.name = "WAP-x", .kind = K::Integer, .def = 100, .min = 10, .max = 1024,
     .control = &F::SpinEditWAP_x, .field = &R::WAPWidth},
    {.name = "WAP-y", .kind = K::Integer, .def = 75, .min = 10, .max = 768,
     .control = &F::SpinEditWAP_y, .field = &R::WAPHeight},
    {.name = "WWW-public", .kind = K::Bool, .def = 0, .field = &R::WWWPublic, .saved = false},
    {.name = "WAP-public", .kind = K::Bool, .def = 0, .field = &R::WAPPublic, .saved = false},

    {.name = "Powiad text", .kind = K::String, .def = 0, .control = &F::EditPowiadTekst,
     .field = &R::AlarmText, .dumped = D::Stored},
    {.name = "Zezw email", .kind = K::Bool, .def = 0, .control = &F::CheckBoxEmail,
     .field = &R::EmailOn, .dumped = D::Stored, .after = &F::CheckBoxEmailClick},
    {.name = "Zezw SMS", .kind = K::Bool, .def = 0, .control = &F::CheckBoxSMS, .field = &R::SmsOn,
     .dumped = D::Stored, .after = &F::CheckBoxSMSClick},
    {.name = "Zezw MMS", .kind = K::Bool, .def = 0, .control = &F::CheckBoxMMS, .field = &R::MmsOn,
     .dumped = D::Stored, .after = &F::CheckBoxMMSClick},
    {.name = "Zezw FTP", .kind = K::Bool, .def = 0, .control = &F::CheckBoxFTP, .field = &R::FtpOn,
     .dumped = D::Stored},
    {.name = "Zezw beep", .kind = K::Bool, .def = 0, .control = &F::CheckBoxBeep,
     .field = &R::BeepOn, .dumped = D::Stored},
    {.name = "Zezw glos", .kind = K::Bool, .def = 0, .control = &F::CheckBoxGlos,
     .field = &R::VoiceOn, .dumped = D::Stored},
    {.name = "Email adres", .kind = K::String, .def = 0, .control = &F::EditEmail,
     .field = &R::EmailAddress, .dumped = D::Stored},
    {.name = "SMS tel", .kind = K::String, .def = 0, .control = &F::EditSMS, .field = &R::SmsPhone,
     .dumped = D::Stored},
    {.name = "SMS Bramka", .kind = K::Integer, .def = 0, .control = &F::ComboBoxSMSBramka,
     .field = &R::SmsGateway, .dumped = D::ControlText, .after = &F::ComboBoxSMSBramkaChange,
     .written = GatewaySaved},
    {.name = "SMS User", .kind = K::String, .def = 0, .control = &F::EditSMSUser,
     .field = &R::SmsUser},
    {.name = "SMS Pass", .kind = K::Bytes, .def = 0, .control = &F::EditSMSPass,
     .field = &R::SmsPassword},
    {.name = "SMS API_id", .kind = K::String, .def = 0, .control = &F::EditSMSAPI_id,
     .field = &R::SmsApiId},
    {.name = "SMS typ", .kind = K::Integer, .def = 0, .field = &R::SmsType, .read = SmsTypeShown,
     .saveOwn = SmsTypeChosen},
    {.name = "MMS tel", .kind = K::String, .def = 0, .control = &F::EditMMS, .field = &R::MmsPhone},

    {.name = "SMTP host", .kind = K::String, .def = 0, .control = &F::EditSMTPHost,
     .field = &R::SmtpHost, .dumped = D::Stored},
    {.name = "SMTP user", .kind = K::String, .def = 0, .control = &F::EditSMTPUser,
     .field = &R::SmtpUser, .dumped = D::Stored},
    {.name = "SMTP password", .kind = K::Bytes, .def = 0, .control = &F::EditSMTPPassword,
     .field = &R::SmtpPassword},
    {.name = "SMTP Autent", .kind = K::Bool, .def = 0, .control = &F::CheckBoxSMTPAutent,
     .field = &R::SmtpAuth, .dumped = D::Stored},
    {.name = "SMTP port", .kind = K::Integer, .def = 25, .min = 0, .max = 99999,
     .control = &F::SpinEditSMTPPort, .field = &R::SmtpPort, .dumped = D::Stored,
     .after = &F::CheckBoxSMTPAutentClick},

    {.name = "FTP host - AVI", .kind = K::String, .def = 0, .control = &F::EditFTPHostAVI,
     .dumped = D::Stored},
    {.name = "FTP user - AVI", .kind = K::String, .def = 0, .control = &F::EditFTPUserAVI,
     .dumped = D::Stored},
    {.name = "FTP password - AVI", .kind = K::Bytes, .def = 0, .control = &F::EditFTPPasswordAVI},
    {.name = "FTP port - AVI", .kind = K::Integer, .def = 21, .min = 0, .max = 99999,
     .control = &F::SpinEditFTPPortAVI, .dumped = D::Stored},
    {.name = "FTP kat - AVI", .kind = K::String, .def = 0, .control = &F::EditKatAVI,
     .dumped = D::Stored},

    // The server of the published pages: any change publishes them anew.
    {.name = "FTP host", .kind = K::String, .def = 0, .control = &F::EditFTPHost,
     .field = &R::FtpHost, .publishes = P::Both},
    {.name = "FTP user", .kind = K::String, .def = 0, .control = &F::EditFTPUser,
     .field = &R::FtpUser, .publishes = P::Both},
    {.name = "FTP password", .kind = K::Bytes, .def = 0, .control = &F::EditFTPPassword,
     .field = &R::FtpPassword, .publishes = P::Both},
    {.name = "FTP port", .kind = K::Integer, .def = 21, .min = 0, .max = 99999,
     .control = &F::SpinEditFTPPort, .field = &R::FtpPort, .publishes = P::Both},
    {.name = "FTP kat", .kind = K::String, .def = 0, .control = &F::EditKatWWW,
     .publishes = P::Both, .read = FoldersFollow, .written = FoldersFollow},
    // clang-format on
};

}  // namespace

// The table is static and constant, so the span and references to its rows stay valid for the
// whole run.
std::span<const CameraValue> CameraValues() {
    return kValues;
}

// The name must match exactly, spaces and accents included. An unknown one is logged and ends the
// program, so callers can use the reference without a test.
const CameraValue& CameraValueNamed(const std::string& name) {
    for (const CameraValue& v : kValues)
        if (name == v.name) return v;
    WriteLog("Brak wartosci ustawien kamery: " + name);
    std::abort();
}

// Takes the limits from the value's row, so the range the user can enter and the range applied on
// read are the same one. For example, "System Fps" gives 1 to 25 and "WAP-x" 10 to 1024. The row
// should be one that sets min and max, and a misspelt value name ends the program while the form
// is being built.
WkSpinEdit* CameraSpin(QWidget* parent, const char* control, const char* value) {
    const CameraValue& v = CameraValueNamed(value);
    return new WkSpinEdit(parent, control, v.min, v.max);
}

}  // namespace wk
