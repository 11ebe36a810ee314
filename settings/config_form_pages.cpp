// The general, information, camera and detection pages of the settings window.
#include <QPainter>

#include "settings/camera_values.h"
#include "settings/config_form.h"
#include "settings/form_layout.h"
#include "settings/gateways.h"
#include "settings/general_values.h"

namespace wk {
namespace {

// The product picture: a small camera drawn once.
QPixmap ProductPicture() {
    QPixmap pm(96, 96);
    // A new pixmap holds undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 90));
    p.drawRoundedRect(8, 28, 70, 46, 8, 8);
    // Starts at x = 78, where the body ends (8 + 70), so the two shapes join.
    p.drawPolygon(QPolygon({QPoint(78, 42), QPoint(92, 32), QPoint(92, 70), QPoint(78, 60)}));
    p.setBrush(QColor(200, 220, 240));
    // Later shapes cover earlier ones: the circle of radius 8 must follow this one of radius 15 on
    // the same centre, or it would vanish beneath it.
    p.drawEllipse(QPoint(40, 51), 15, 15);
    p.setBrush(QColor(20, 30, 50));
    p.drawEllipse(QPoint(40, 51), 8, 8);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPoint(66, 38), 4, 4);
    return pm;
}

}  // namespace

// The builders share one pattern: create the page, place its controls by coordinates relative to
// their parent, then add the tab. The tab title is left empty here; FormCreate has the window's
// texts set once the pages exist. The addTab call also fixes the page's index, here 0, which
// FirstPageOfMode relies on.
void TForm2::BuildGeneralPage() {
    QWidget* p = TabSheetDP = NewPage("TabSheetDP");
    RadioGroupConnectMode = Place(new WkRadioGroup(p, "RadioGroupConnectMode"), 16, 12, 360, 126);
    // Four items, as RadioGroupConnectModeClick enables the modem group on index 3, the last one.
    RadioGroupConnectMode->SetItems(Numbers(4));

    GroupBoxModemAwaryjne = NewGroup(p, "GroupBoxModemAwaryjne", 16, 148, 360, 112);
    LabelDialUp = Place(NewLabel(GroupBoxModemAwaryjne, "LabelDialUp"), 12, 24, 330, 18);
    ComboBoxDialUp =
        Place(new WkComboBox(GroupBoxModemAwaryjne, "ComboBoxDialUp", true), 12, 44, 330, 26);
    LabelModemDelay = Place(NewLabel(GroupBoxModemAwaryjne, "LabelModemDelay"), 12, 80, 150, 20);
    SpinEditModemDelay =
        Place(GeneralSpin(GroupBoxModemAwaryjne, "SpinEditModemDelay", "DisConnect delay"), 170, 76,
              80, 26);

    // Shares its corner (16, 300) with GroupBoxP2P below; FormCreate hides this group and moves
    // the other to (400, 16).
    RadioGroupMode = Place(new WkRadioGroup(p, "RadioGroupMode"), 16, 300, 360, 76);
    RadioGroupMode->SetItems(Numbers(2));

    GroupBoxP2P = NewGroup(p, "GroupBoxP2P", 16, 300, 320, 244);
    LabelHTTPPort = Place(NewLabel(GroupBoxP2P, "LabelHTTPPort"), 12, 30, 170, 20);
    SpinEditHTTPPort =
        Place(GeneralSpin(GroupBoxP2P, "SpinEditHTTPPort", "P2P_Lokal_Port"), 190, 26, 114, 26);
    CheckBoxP2PForward = Place(new WkCheckBox(GroupBoxP2P, "CheckBoxP2PForward"), 12, 64, 290, 22);
    // Nested so that disabling GroupBoxP2P also shuts the forwarding fields. It fits inside: 12 +
    // 296 = 308 of 320 wide, 94 + 138 = 232 of 244 high.
    GroupBoxP2PForward = NewGroup(GroupBoxP2P, "GroupBoxP2PForward", 12, 94, 296, 138);
    LabelIPForward = Place(NewLabel(GroupBoxP2PForward, "LabelIPForward"), 10, 22, 270, 18);
    EditIPForward = Place(new WkEdit(GroupBoxP2PForward, "EditIPForward"), 10, 42, 276, 26);
    LabelPortForward = Place(NewLabel(GroupBoxP2PForward, "LabelPortForward"), 10, 82, 150, 20);
    SpinEditPortForward = Place(
        GeneralSpin(GroupBoxP2PForward, "SpinEditPortForward", "P2P_Zewn_Port"), 172, 78, 114, 26);

    // Sits in the gap between the modem group, which ends at 148 + 112 = 260, and the groups at
    // 300: it ends at 276 + 22 = 298.
    CheckBoxAutoStart = Place(new WkCheckBox(p, "CheckBoxAutoStart"), 16, 276, 360, 22);
    PageControlConfig->addTab(p, {});
}

void TForm2::BuildInfoPage() {
    QWidget* p = TabSheet3 = NewPage("TabSheet3");
    ImageProduct = Place(NewLabel(p, "ImageProduct"), 20, 16, 96, 96);
    ImageProduct->setPixmap(ProductPicture());
    Label12 = Place(NewLabel(p, "Label12"), 136, 18, 560, 34);
    QFont big = Label12->font();
    // Relative to the label's own font, so the heading grows with it: 9 points would become 17.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    Label12->setFont(big);
    Label22 = Place(NewLabel(p, "Label22"), 136, 54, 560, 22);
    LabelWersja = Place(NewLabel(p, "LabelWersja"), 136, 86, 560, 20);
    LabelKodU = Place(NewLabel(p, "LabelKodU"), 136, 108, 560, 20);
    LabelIP = Place(NewLabel(p, "LabelIP"), 136, 130, 560, 20);
    Label19 = Place(NewLabel(p, "Label19"), 136, 152, 560, 20);
    Label14 = Place(NewLabel(p, "Label14"), 136, 182, 60, 20);
    LabelStronaWWW = Place(new WkLinkLabel(p, "LabelStronaWWW"), 200, 182, 480, 20);
    Label9 = Place(NewLabel(p, "Label9"), 136, 206, 60, 20);
    LabelAdresEmail = Place(new WkLinkLabel(p, "LabelAdresEmail"), 200, 206, 480, 20);
    // The text doubles as the target: LabelAdresEmailClick puts "mailto:" before it, so it must
    // remain a bare address.
    LabelAdresEmail->setText(QString::fromStdString(MakerEmail()));

    GroupBoxWersjaNew = NewGroup(p, "GroupBoxWersjaNew", 16, 244, 690, 110);
    CheckBoxWersjaNew =
        Place(new WkCheckBox(GroupBoxWersjaNew, "CheckBoxWersjaNew"), 12, 26, 660, 22);
    ButtonWersjaNew = Place(new QPushButton(GroupBoxWersjaNew), 12, 60, 230, 30);
    ButtonWersjaNew->setObjectName("ButtonWersjaNew");
    LabelWersjaNew = Place(NewLabel(GroupBoxWersjaNew, "LabelWersjaNew"), 256, 64, 420, 22);
    PageControlConfig->addTab(p, {});
}

void TForm2::BuildCameraPage() {
    QWidget* p = TabSheet1 = NewPage("TabSheet1");
    CheckBoxActive = Place(new WkCheckBox(p, "CheckBoxActive"), 16, 10, 200, 22);
    LabelNazwaKam = Place(NewLabel(p, "LabelNazwaKam"), 240, 12, 130, 20);
    EditNazwaKam = Place(new WkEdit(p, "EditNazwaKam", 20), 376, 8, 260, 26);

    GroupBoxKam = NewGroup(p, "GroupBoxKam", 16, 40, 700, 226);
    Label6 = Place(NewLabel(GroupBoxKam, "Label6"), 12, 28, 134, 20);
    ComboBoxDev = Place(new WkComboBox(GroupBoxKam, "ComboBoxDev"), 150, 24, 536, 26);
    Label7 = Place(NewLabel(GroupBoxKam, "Label7"), 12, 60, 134, 20);
    ComboBoxFormat = Place(new WkComboBox(GroupBoxKam, "ComboBoxFormat"), 150, 56, 536, 26);
    LabelFps = Place(NewLabel(GroupBoxKam, "LabelFps"), 12, 92, 134, 20);
    // The last argument names the camera value that supplies the limits, so it must match the
    // stored name in the table exactly.
    SpinEditFps = Place(CameraSpin(GroupBoxKam, "SpinEditFps", "System Fps"), 150, 88, 70, 26);

    GroupBox1 = NewGroup(GroupBoxKam, "GroupBox1", 12, 120, 300, 98);
    RadioGroupZapis = Place(new WkRadioGroup(GroupBox1, "RadioGroupZapis"), 8, 18, 166, 76);
    // Index 0 is the one on which RadioGroupZapisClick disables the rate and MPEG-4 controls; 1
    // and 2 enable them.
    RadioGroupZapis->SetItems(Numbers(3));
    RadioGroupKomprMPEG4 =
        Place(new WkRadioGroup(GroupBox1, "RadioGroupKomprMPEG4"), 180, 30, 166, 62);
    RadioGroupKomprMPEG4->SetItems(Numbers(2));
    // A line edit serving as a caption: read-only, frameless and without focus, so Tab skips it.
    // It ends at 374 + 40 = 414, just before SpinEditFPSwr at 416.
    LabeledEditFps = Place(new QLineEdit(GroupBoxKam), 374, 150, 40, 24);
    LabeledEditFps->setObjectName("LabeledEditFps");
    LabeledEditFps->setReadOnly(true);
    LabeledEditFps->setFrame(false);
    LabeledEditFps->setFocusPolicy(Qt::NoFocus);
    LabeledEditFps->setStyleSheet("background: transparent;");
    SpinEditFPSwr = Place(CameraSpin(GroupBoxKam, "SpinEditFPSwr", "Fps"), 416, 148, 70, 26);

    // FormCreate hides this group and with it the controls inside, yet RadioGroupKomprClick still
    // uses them, so they must be created.
    GroupBoxComp = NewGroup(GroupBoxKam, "GroupBoxComp", 500, 120, 190, 98);
    RadioGroupKompr = Place(new WkRadioGroup(GroupBoxComp, "RadioGroupKompr"), 8, 18, 170, 50);
    RadioGroupKompr->SetItems(Numbers(2));
    LabelKodek = Place(NewLabel(GroupBoxComp, "LabelKodek"), 8, 70, 50, 20);
    ComboBoxCompr = Place(new WkComboBox(GroupBoxComp, "ComboBoxCompr"), 60, 68, 120, 24);

    // A sibling of GroupBoxKam, not a child, so CheckBoxActiveClick has to show and hide both.
    GroupBoxTV = NewGroup(p, "GroupBoxTV", 16, 274, 700, 110);
    Label2 = Place(NewLabel(GroupBoxTV, "Label2"), 12, 30, 134, 20);
    ComboBoxTVWej = Place(new WkComboBox(GroupBoxTV, "ComboBoxTVWej"), 150, 26, 200, 26);
    Label4 = Place(NewLabel(GroupBoxTV, "Label4"), 380, 30, 90, 20);
    ComboBoxTVFormat = Place(new WkComboBox(GroupBoxTV, "ComboBoxTVFormat"), 476, 26, 150, 26);
    ComboBoxTVFormat->addItems({"NTSC M", "NTSC M_J", "NTSC 433", "PAL B", "PAL D", "PAL G",
                                "PAL H", "PAL I", "PAL M", "PAL N", "PAL 60", "SECAM B", "SECAM D",
                                "SECAM G", "SECAM H", "SECAM K", "SECAM K1", "SECAM L",
                                "SECAM L1"});
    // Only visibility is switched off: ComboBoxTVWejChange still enables the pair on index 2 of
    // ComboBoxTVWej and disables it otherwise.
    Label4->hide();
    ComboBoxTVFormat->hide();
    Label5 = Place(NewLabel(GroupBoxTV, "Label5"), 12, 70, 134, 20);
    SpinEditTVKannal =
        Place(CameraSpin(GroupBoxTV, "SpinEditTVKannal", "TVCardCanel"), 150, 66, 80, 26);
    Label26 = Place(NewLabel(GroupBoxTV, "Label26"), 380, 70, 90, 20);
    ComboBoxTVMode = Place(new WkComboBox(GroupBoxTV, "ComboBoxTVMode"), 476, 66, 150, 26);

    // Read-only, with no frame or background, so its text looks like part of the page but can
    // still scroll. It ends at 392 + 52 = 444, inside the tab widget's height of 510.
    MemoUwaga = Place(new QPlainTextEdit(p), 16, 392, 700, 52);
    MemoUwaga->setObjectName("MemoUwaga");
    MemoUwaga->setReadOnly(true);
    MemoUwaga->setFrameShape(QFrame::NoFrame);
    MemoUwaga->setStyleSheet("background: transparent;");
    PageControlConfig->addTab(p, {});
}

void TForm2::BuildDetectionPage() {
    QWidget* p = TabSheet2 = NewPage("TabSheet2");
    RadioGroupDR = Place(new WkRadioGroup(p, "RadioGroupDR"), 16, 16, 380, 250);
    RadioGroupDR->SetItems(Numbers(8));
    // Becomes tab 3, right after the camera page, because the constructor calls this builder next;
    // FirstPageOfMode still points at 2.
    PageControlConfig->addTab(p, {});
}

}  // namespace wk
