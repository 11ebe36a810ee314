// The notification, sharing and server pages of the settings window.
#include <array>
#include <utility>

#include "settings/camera_values.h"
#include "settings/config_form.h"
#include "settings/form_layout.h"

namespace wk {
namespace {

// Only the display is masked: text() still returns what was typed. The edit is built without a
// length limit, since maxTyped defaults to 0.
WkEdit* NewPasswordEdit(QWidget* parent, const char* name) {
    auto* e = new WkEdit(parent, name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// The enable box and the rate controls of the WWW or the WAP page.
void SharingRows(QWidget* page, const QString& kind, WkCheckBox*& allow, WkRadioGroup*& unit,
                 WkSpinEdit*& perSecond, WkSpinEdit*& secondsPer) {
    // Joins the parts of an object name, so "CheckBoxZezw" with kind "WWW" gives
    // "CheckBoxZezwWWW". The byte array is a temporary that lives only until the end of the
    // calling expression, which is enough because the control constructors copy the name with
    // setObjectName.
    const auto name = [&](const char* head, const char* tail = "") {
        return (head + kind + tail).toLatin1();
    };
    allow = Place(new WkCheckBox(page, name("CheckBoxZezw")), 16, 16, 400, 22);
    unit = Place(new WkRadioGroup(page, name("RadioGroupFpsFtp")), 16, 50, 300, 76);
    // The two items must exist before SetConfigFormTexts runs, because SetItemText silently
    // ignores an index past the last item.
    unit->SetItems(Numbers(2));
    // Both lower limits are 1, so Value() cannot return 0 for either control: text that is not a
    // number gives the lower limit.
    perSecond = Place(new WkSpinEdit(page, name("SpinEditFPSftp"), 1, 10), 330, 62, 80, 26);
    secondsPer = Place(new WkSpinEdit(page, name("SpinEditFPSftp_"), 1, 3600), 330, 94, 80, 26);
}

// The address of a form field paired with the object name of its widget. The double pointer lets
// ServerRows store the new widget in the field itself.
template <class W>
using Named = std::pair<W**, const char*>;

// The host, user, password, port and folder rows of an FTP server box.
void ServerRows(QGroupBox* g, const std::array<Named<QLabel>, 5>& labels,
                const std::array<Named<WkEdit>, 4>& edits, const Named<WkSpinEdit>& port,
                const char* portValue) {
    // Rows are 34 pixels apart: row 0 starts at 28 and row 4 at 164, so the last edit ends at 190
    // inside the 214 high boxes. Labels sit 4 pixels lower to line up with the taller inputs.
    for (size_t row = 0; row < 5; ++row) {
        const int top = 28 + 34 * static_cast<int>(row);
        *labels[row].first = Place(NewLabel(g, labels[row].second), 12, top + 4, 170, 20);
        // Row 3 takes the port's spin edit, which is why there are five labels but only four
        // edits.
        if (row == 3) {
            *port.first = Place(CameraSpin(g, port.second, portValue), 190, top, 100, 26);
            continue;
        }
        // Skips the port row when indexing the edits: rows 0 to 2 use entries 0 to 2, and row 4
        // uses entry 3. Entry 2 must be the password, as row 2 is the one that gets a masked edit.
        const Named<WkEdit>& e = edits[row < 3 ? row : row - 1];
        *e.first = Place(row == 2 ? NewPasswordEdit(g, e.second) : new WkEdit(g, e.second), 190,
                         top, 390, 26);
    }
}

}  // namespace

// Creates the controls mostly without captions and adds the tab with an empty title;
// SetConfigFormTexts fills both in later. It finds tab titles by position, so the order in which
// the Build methods add their tabs matters.
void TForm2::BuildNotifyPage() {
    QWidget* p = TabSheetPow = NewPage("TabSheetPow");
    LabelPowiadTekst = Place(NewLabel(p, "LabelPowiadTekst"), 16, 10, 500, 20);
    // The limit of 80 is also shown to the user: SetConfigFormTexts reads it back through
    // MaxTyped() for the caption above, so changing it here updates both.
    EditPowiadTekst = Place(new WkEdit(p, "EditPowiadTekst", 80), 16, 30, 700, 26);

    // Children of a group box are placed relative to the box. EditEmail at 12, 72 therefore
    // appears at 28, 138 on the page.
    GroupBox4 = NewGroup(p, "GroupBox4", 16, 66, 344, 112);
    CheckBoxEmail = Place(new WkCheckBox(GroupBox4, "CheckBoxEmail"), 12, 24, 300, 22);
    LabelEmail = Place(NewLabel(GroupBox4, "LabelEmail"), 12, 52, 300, 18);
    EditEmail = Place(new WkEdit(GroupBox4, "EditEmail"), 12, 72, 320, 26);

    GroupBox5 = NewGroup(p, "GroupBox5", 372, 66, 344, 246);
    CheckBoxSMS = Place(new WkCheckBox(GroupBox5, "CheckBoxSMS"), 12, 24, 300, 22);
    LabelSMS = Place(NewLabel(GroupBox5, "LabelSMS"), 12, 52, 300, 18);
    EditSMS = Place(new WkEdit(GroupBox5, "EditSMS"), 12, 72, 320, 26);
    GroupBoxSMSTyp = NewGroup(GroupBox5, "GroupBoxSMSTyp", 12, 110, 320, 120);
    // These are plain radio buttons, not a WkRadioGroup, so they rely on Qt's automatic exclusion
    // among siblings. They must keep sharing one parent, or more than one could be checked at
    // once.
    RadioButtonSMSTyp0 = Place(new QRadioButton(GroupBoxSMSTyp), 12, 26, 290, 24);
    RadioButtonSMSTyp1 = Place(new QRadioButton(GroupBoxSMSTyp), 12, 54, 290, 24);
    RadioButtonSMSTyp2 = Place(new QRadioButton(GroupBoxSMSTyp), 12, 82, 290, 24);
    RadioButtonSMSTyp0->setObjectName("RadioButtonSMSTyp0");
    RadioButtonSMSTyp1->setObjectName("RadioButtonSMSTyp1");
    RadioButtonSMSTyp2->setObjectName("RadioButtonSMSTyp2");

    CheckBoxFTP = Place(new WkCheckBox(p, "CheckBoxFTP"), 16, 192, 344, 22);
    CheckBoxGlos = Place(new WkCheckBox(p, "CheckBoxGlos"), 16, 220, 344, 22);
    CheckBoxBeep = Place(new WkCheckBox(p, "CheckBoxBeep"), 16, 248, 344, 22);

    GroupBox6 = NewGroup(p, "GroupBox6", 16, 320, 344, 112);
    CheckBoxMMS = Place(new WkCheckBox(GroupBox6, "CheckBoxMMS"), 12, 24, 300, 22);
    LabelMMS = Place(NewLabel(GroupBox6, "LabelMMS"), 12, 52, 300, 18);
    EditMMS = Place(new WkEdit(GroupBox6, "EditMMS"), 12, 72, 320, 26);
    PageControlConfig->addTab(p, {});
}

// Adds the WWW tab before the WAP tab. SharingRows gives both the same top rows, and the WAP page
// then puts its own boxes below them, from y 140 on.
void TForm2::BuildSharingPages() {
    QWidget* w = TabSheetWWW = NewPage("TabSheetWWW");
    SharingRows(w, "WWW", CheckBoxZezwWWW, RadioGroupFpsFtpWWW, SpinEditFPSftpWWW,
                SpinEditFPSftp_WWW);
    PageControlConfig->addTab(w, {});

    QWidget* a = TabSheetWAP = NewPage("TabSheetWAP");
    SharingRows(a, "WAP", CheckBoxZezwWAP, RadioGroupFpsFtpWAP, SpinEditFPSftpWAP,
                SpinEditFPSftp_WAP);
    GroupBoxDIM = NewGroup(a, "GroupBoxDIM", 16, 140, 300, 70);
    SpinEditWAP_x = Place(CameraSpin(GroupBoxDIM, "SpinEditWAP_x", "WAP-x"), 12, 30, 90, 26);
    SpinEditWAP_y = Place(CameraSpin(GroupBoxDIM, "SpinEditWAP_y", "WAP-y"), 120, 30, 90, 26);
    GroupBoxWAPver = NewGroup(a, "GroupBoxWAPver", 330, 140, 386, 280);
    CheckBoxWAP1 = Place(new WkCheckBox(GroupBoxWAPver, "CheckBoxWAP1"), 12, 24, 360, 22);
    CheckBoxWAP121 = Place(new WkCheckBox(GroupBoxWAPver, "CheckBoxWAP121"), 12, 52, 360, 22);
    // This caption and "WAP 2.0" are the same in each language, so they are set here and
    // SetConfigFormTexts leaves them alone.
    CheckBoxWAP121->setText("WAP 1.2.1");
    RadioGroupWAP121 = Place(new WkRadioGroup(GroupBoxWAPver, "RadioGroupWAP121"), 30, 76, 340, 84);
    // Three items here and in RadioGroupWAP2, because SetConfigFormTexts writes the same three
    // texts into both groups.
    RadioGroupWAP121->SetItems(Numbers(3));
    CheckBoxWAP2 = Place(new WkCheckBox(GroupBoxWAPver, "CheckBoxWAP2"), 12, 166, 360, 22);
    CheckBoxWAP2->setText("WAP 2.0");
    RadioGroupWAP2 = Place(new WkRadioGroup(GroupBoxWAPver, "RadioGroupWAP2"), 30, 190, 340, 84);
    RadioGroupWAP2->SetItems(Numbers(3));
    PageControlConfig->addTab(a, {});
}

// Adds four tabs in a fixed order: FTP, SMTP, SMS gateway and FTP for clips.
void TForm2::BuildServerPages() {
    QWidget* f = TabSheetFTP = NewPage("TabSheetFTP");
    GroupBoxFTP = NewGroup(f, "GroupBoxFTP", 16, 16, 600, 214);
    // The label numbers do not follow the rows. Entries go by position: host, user, password,
    // port, folder, so Label1 is the port caption and Label17 the folder caption.
    ServerRows(GroupBoxFTP,
               {{{&Label8, "Label8"},
                 {&Label15, "Label15"},
                 {&Label16, "Label16"},
                 {&Label1, "Label1"},
                 {&Label17, "Label17"}}},
               {{{&EditFTPHost, "EditFTPHost"},
                 {&EditFTPUser, "EditFTPUser"},
                 {&EditFTPPassword, "EditFTPPassword"},
                 {&EditKatWWW, "EditKatWWW"}}},
               {&SpinEditFTPPort, "SpinEditFTPPort"}, "FTP port");
    // The account caption has no field of its own on this page.
    LabelSerwerWWW = Place(NewLabel(GroupBoxFTP, "LabelSerwerWWW"), 12, 206, 570, 20);
    // Hidden, not left out, because SetConfigFormTexts still sets its text through this pointer.
    LabelSerwerWWW->hide();
    PageControlConfig->addTab(f, {});

    QWidget* s = TabSheetSMTP = NewPage("TabSheetSMTP");
    // Laid out by hand because ServerRows always makes five rows, while this box has just host and
    // port; user and password go in the box below.
    GroupBoxSMTP = NewGroup(s, "GroupBoxSMTP", 16, 16, 600, 104);
    Label11 = Place(NewLabel(GroupBoxSMTP, "Label11"), 12, 32, 170, 20);
    EditSMTPHost = Place(new WkEdit(GroupBoxSMTP, "EditSMTPHost"), 190, 28, 390, 26);
    Label13 = Place(NewLabel(GroupBoxSMTP, "Label13"), 12, 66, 170, 20);
    SpinEditSMTPPort =
        Place(CameraSpin(GroupBoxSMTP, "SpinEditSMTPPort", "SMTP port"), 190, 62, 100, 26);
    GroupBoxSMTPAutent = NewGroup(s, "GroupBoxSMTPAutent", 16, 130, 600, 130);
    // 177 is only a starting width; SetConfigFormTexts resizes the box once its caption is known.
    CheckBoxSMTPAutent =
        Place(new WkCheckBox(GroupBoxSMTPAutent, "CheckBoxSMTPAutent"), 12, 24, 177, 22);
    LabelSMTPUser = Place(NewLabel(GroupBoxSMTPAutent, "LabelSMTPUser"), 12, 60, 170, 20);
    EditSMTPUser = Place(new WkEdit(GroupBoxSMTPAutent, "EditSMTPUser"), 190, 56, 390, 26);
    LabelSMTPPassword = Place(NewLabel(GroupBoxSMTPAutent, "LabelSMTPPassword"), 12, 94, 170, 20);
    EditSMTPPassword =
        Place(NewPasswordEdit(GroupBoxSMTPAutent, "EditSMTPPassword"), 190, 90, 390, 26);
    PageControlConfig->addTab(s, {});

    // Must stay between the SMTP and the clip page, since tab titles are handed out by position
    // and moving the call would swap two of them.
    BuildGatewayPage();

    QWidget* v = TabSheetFTPAVI = NewPage("TabSheetFTPAVI");
    GroupBoxFTPAVI = NewGroup(v, "GroupBoxFTPAVI", 16, 16, 600, 214);
    // Same layout as the first FTP box, but with its own fields and its own port value. Label25 is
    // the port caption and Label24 the folder caption, so the numbers are not in row order.
    ServerRows(GroupBoxFTPAVI,
               {{{&Label18, "Label18"},
                 {&Label21, "Label21"},
                 {&Label23, "Label23"},
                 {&Label25, "Label25"},
                 {&Label24, "Label24"}}},
               {{{&EditFTPHostAVI, "EditFTPHostAVI"},
                 {&EditFTPUserAVI, "EditFTPUserAVI"},
                 {&EditFTPPasswordAVI, "EditFTPPasswordAVI"},
                 {&EditKatAVI, "EditKatAVI"}}},
               {&SpinEditFTPPortAVI, "SpinEditFTPPortAVI"}, "FTP port - AVI");
    PageControlConfig->addTab(v, {});
}

void TForm2::BuildGatewayPage() {
    QWidget* g = TabSheetBramkaSMS = NewPage("TabSheetBramkaSMS");
    GroupBoxBramkaSMS = NewGroup(g, "GroupBoxBramkaSMS", 16, 16, 700, 300);
    LabelBramkaSMS = Place(NewLabel(GroupBoxBramkaSMS, "LabelBramkaSMS"), 12, 32, 130, 20);
    // Starts empty; SetConfigFormTexts fills it from GatewayNames().
    ComboBoxSMSBramka =
        Place(new WkComboBox(GroupBoxBramkaSMS, "ComboBoxSMSBramka"), 150, 28, 420, 26);
    LabelSMSUser = Place(NewLabel(GroupBoxBramkaSMS, "LabelSMSUser"), 12, 70, 130, 20);
    EditSMSUser = Place(new WkEdit(GroupBoxBramkaSMS, "EditSMSUser"), 150, 66, 240, 26);
    LabelSMSPass = Place(NewLabel(GroupBoxBramkaSMS, "LabelSMSPass"), 12, 104, 130, 20);
    EditSMSPass = Place(NewPasswordEdit(GroupBoxBramkaSMS, "EditSMSPass"), 150, 100, 240, 26);
    // The caption is fixed here, as SetConfigFormTexts does not touch this label.
    Label28 = Place(NewLabel(GroupBoxBramkaSMS, "Label28", "API_id"), 410, 70, 70, 20);
    EditSMSAPI_id = Place(new WkEdit(GroupBoxBramkaSMS, "EditSMSAPI_id"), 480, 66, 200, 26);
    MemoSMSGateway = Place(new QPlainTextEdit(GroupBoxBramkaSMS), 12, 140, 668, 100);
    MemoSMSGateway->setObjectName("MemoSMSGateway");
    Label27 = Place(NewLabel(GroupBoxBramkaSMS, "Label27"), 12, 246, 300, 20);
    // No handler is attached here, and a click does nothing until OnClick is set.
    LabelSMSGateway =
        Place(new WkLinkLabel(GroupBoxBramkaSMS, "LabelSMSGateway"), 12, 268, 668, 20);
    PageControlConfig->addTab(g, {});
}

}  // namespace wk
