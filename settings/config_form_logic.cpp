// Which controls each choice of the settings window enables or shows, the SMS
// gateway page and the link labels.
#include <exception>

#include "app/core/globals.h"
#include "settings/config_form.h"
#include "settings/gateways.h"
#include "settings/links.h"

namespace wk {
namespace {

void EnableAll(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets) w->setEnabled(on);
}

void ShowAll(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets) w->setVisible(on);
}

void Open(const QString& target) {
    // With no openLink set, a click does nothing. Exceptions not derived from std::exception still
    // pass through.
    try {
        if (Services().openLink) Services().openLink(target);
    } catch (const std::exception&) {
        // A link that cannot be opened is not reported.
    }
}

}  // namespace

void TForm2::CheckBoxActiveClick() {
    ShowAll({GroupBoxKam, GroupBoxTV}, CheckBoxActive->Checked());
    // The device choice is dropped on ticking as well as on unticking, so code that loads a camera
    // has to select the device after calling this handler.
    ComboBoxDev->SetItemIndex(-1);
}

void TForm2::RadioGroupZapisClick() {
    EnableAll({SpinEditFPSwr, LabeledEditFps, RadioGroupKomprMPEG4},
              RadioGroupZapis->ItemIndex() != 0);
}

void TForm2::RadioGroupKomprClick() {
    const bool none = RadioGroupKompr->ItemIndex() == 0;
    // The choice in ComboBoxCompr is cleared, not remembered: going back to item 1 enables the box
    // with nothing selected.
    if (none) ComboBoxCompr->SetItemIndex(-1);
    EnableAll({ComboBoxCompr, LabelKodek}, !none);
}

void TForm2::ComboBoxTVWejChange() {
    EnableAll({Label4, Label5, Label26, ComboBoxTVFormat, ComboBoxTVMode, SpinEditTVKannal},
              ComboBoxTVWej->ItemIndex() == 2);
}

void TForm2::CheckBoxEmailClick() {
    EnableAll({EditEmail, LabelEmail}, CheckBoxEmail->Checked());
}

void TForm2::CheckBoxSMSClick() {
    const bool on = CheckBoxSMS->Checked();
    EnableAll({EditSMS, LabelSMS, RadioButtonSMSTyp0}, on);
    // Types 1 and 2 also need gateway 0: with the box ticked and gateway 3 chosen, only type 0 is
    // enabled. ComboBoxSMSBramkaChange applies the same rule, so change both together.
    EnableAll({RadioButtonSMSTyp1, RadioButtonSMSTyp2}, on && ComboBoxSMSBramka->ItemIndex() == 0);
}

void TForm2::CheckBoxMMSClick() {
    EnableAll({EditMMS, LabelMMS}, CheckBoxMMS->Checked());
}

void TForm2::CheckBoxWAP1Click() {
    // Each of the three WAP handlers sets the other two boxes from its own box alone, so where
    // they overlap the last one called decides.
    EnableAll({CheckBoxWAP121, RadioGroupWAP121, CheckBoxWAP2, RadioGroupWAP2},
              !CheckBoxWAP1->Checked());
}

void TForm2::CheckBoxWAP121Click() {
    EnableAll({CheckBoxWAP1, CheckBoxWAP2, RadioGroupWAP2}, !CheckBoxWAP121->Checked());
}

void TForm2::CheckBoxWAP2Click() {
    EnableAll({CheckBoxWAP1, CheckBoxWAP121, RadioGroupWAP121}, !CheckBoxWAP2->Checked());
}

void TForm2::CheckBoxSMTPAutentClick() {
    EnableAll({EditSMTPUser, EditSMTPPassword, LabelSMTPUser, LabelSMTPPassword},
              CheckBoxSMTPAutent->Checked());
}

// Each run resets the SMS type to 0, so a stored type has to be restored after this handler.
void TForm2::ComboBoxSMSBramkaChange() {
    // Hidden first, because the code below can show the memo but does not hide it.
    ShowAll({Label28, EditSMSAPI_id, MemoSMSGateway}, false);
    // A flash or WAP push choice falls back to plain SMS.
    RadioButtonSMSTyp0->setChecked(true);
    const int gateway = ComboBoxSMSBramka->ItemIndex();
    const bool sms = CheckBoxSMS->Checked();
    RadioButtonSMSTyp0->setEnabled(sms);
    EnableAll({RadioButtonSMSTyp1, RadioButtonSMSTyp2}, sms && gateway == 0);

    const GatewayPage page = GatewayPageOf(gateway, LangIndex);
    ShowAll({LabelSMSUser, EditSMSUser, LabelSMSPass, EditSMSPass}, page.account);
    ShowAll({Label28, EditSMSAPI_id}, page.apiId);
    // An empty link hides both the label and Label27. The text set next is also what
    // LabelSMSGatewayClick opens.
    ShowAll({LabelSMSGateway, Label27}, !page.link.empty());
    LabelSMSGateway->setText(QString::fromStdString(page.link));
    if (page.memo) MemoSMSGateway->show();
}

void TForm2::RadioGroupConnectModeClick() {
    EnableAll(
        {GroupBoxModemAwaryjne, ComboBoxDialUp, LabelDialUp, LabelModemDelay, SpinEditModemDelay},
        RadioGroupConnectMode->ItemIndex() == 3);
}

void TForm2::RadioGroupModeClick() {
    const bool direct = RadioGroupMode->ItemIndex() == 0;
    EnableAll(
        {GroupBoxP2P, SpinEditHTTPPort, LabelHTTPPort, CheckBoxP2PForward, GroupBoxP2PForward},
        direct);
    // The forwarding fields need both item 0 and the tick: item 0 without the tick leaves the port
    // usable but not the forwarding address.
    EnableAll({LabelIPForward, EditIPForward, LabelPortForward, SpinEditPortForward},
              direct && CheckBoxP2PForward->Checked());
}

void TForm2::CheckBoxP2PForwardClick() {
    // Tests the tick alone. With the other mode chosen the fields still stay off, as Qt keeps a
    // child disabled while its group, GroupBoxP2PForward, is disabled.
    EnableAll({LabelIPForward, EditIPForward, LabelPortForward, SpinEditPortForward},
              CheckBoxP2PForward->Checked());
}

void TForm2::LabelStronaWWWClick() {
    Open(LabelStronaWWW->text());
}
void TForm2::LabelAdresEmailClick() {
    Open("mailto:" + LabelAdresEmail->text());
}
void TForm2::LabelSMSGatewayClick() {
    Open(LabelSMSGateway->text());
}

}  // namespace wk
