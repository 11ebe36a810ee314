// The settings window's texts in the language the program runs in.
#include <algorithm>
#include <exception>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "settings/config_form.h"
#include "settings/gateways.h"

namespace wk {
namespace {

QString T(int row) {
    return QString::fromUtf8(Txt(row));
}

// Clearing first means a second call replaces the items instead of doubling them. OnChange does
// not run, as it is tied to a pick by the user.
void SetItems(WkComboBox* c, std::initializer_list<QString> items) {
    c->clear();
    for (const auto& s : items) c->addItem(s);
}

}  // namespace

// Needs all pages built and added, since it writes through their control pointers without checking
// them. It returns 0 when done and -1 on a standard exception; texts set before the exception stay
// in place.
int TForm2::SetConfigFormTexts() {
    try {
        // Buttons and pages.
        ButtonAnuluj->setText(T(14));
        ButtonApply->setText(T(136));
        // The width of the busy panel depends on the language: 400 for index 0 and 280 for index
        // 1. Other languages keep the width the panel already has.
        if (LangIndex == 0) PanelProgres->resize(400, PanelProgres->height());
        if (LangIndex == 1) PanelProgres->resize(280, PanelProgres->height());
        // One text row for each tab, in the order the tabs were added. The loop runs to the tab
        // count, so there must be no more tabs than the eleven entries here; a new page needs its
        // row at the matching position. The gateway page, for example, belongs at index 9, whose
        // row 139 is also the title of its group box.
        const int pageRows[] = {46, 47, 49, 50, 51, 52, 53, 54, 55, 139, 154};
        for (int i = 0; i < PageControlConfig->count(); ++i)
            PageControlConfig->setTabText(i, T(pageRows[i]));

        // Connection, working mode, direct connection.
        RadioGroupConnectMode->setTitle(T(56));
        // The four captions are consecutive text rows: item 0 takes 57 and item 3 takes 60.
        for (int i = 0; i < 4; ++i) RadioGroupConnectMode->SetItemText(i, T(57 + i));
        GroupBoxModemAwaryjne->setTitle(T(161));
        LabelDialUp->setText(T(61));
        LabelModemDelay->setText(T(162));
        RadioGroupMode->setTitle(T(144));
        // The rows run against the item order here: item 0 takes 146 and item 1 takes 145.
        RadioGroupMode->SetItemText(0, T(146));
        RadioGroupMode->SetItemText(1, T(145));
        GroupBoxP2P->setTitle(T(147));
        LabelHTTPPort->setText(T(148));
        LabelIPForward->setText(T(149));
        LabelPortForward->setText(T(150));
        CheckBoxP2PForward->setText(T(151));

        // Update and autostart.
        GroupBoxWersjaNew->setTitle(T(181));
        CheckBoxWersjaNew->setText(T(182));
        ButtonWersjaNew->setText(T(184));
        CheckBoxAutoStart->setText(T(188));

        // Information page.
        Label12->setText(T(62));
        Label22->setText(T(0));
        // Provisional: FormActivate writes this label again with the file version added.
        LabelWersja->setText(T(33));
        Label19->setText(T(63));
        Label14->setText(T(64));
        static const char* const kLangPath[] = {"", "/ang", "/nor"};
        // Adds the language's path to the site address. An index outside 0 to 2 falls back to
        // entry 0, which adds nothing, and so never reads past the array; index 1 adds "/ang".
        LabelStronaWWW->setText(QString::fromStdString(MakerSite()) +
                                kLangPath[LangIndex >= 0 && LangIndex <= 2 ? LangIndex : 0]);
        Label9->setText(T(65));

        // Camera page.
        CheckBoxActive->setText(T(68));
        LabelNazwaKam->setText(T(137));
        GroupBoxKam->setTitle(T(69));
        Label6->setText(T(98));
        Label7->setText(T(70));
        LabelFps->setText(T(158));
        GroupBox1->setTitle(T(71));
        RadioGroupZapis->setTitle(T(72));
        // Row 57 is also the first item of RadioGroupConnectMode, so editing that text changes
        // both places.
        RadioGroupZapis->SetItemText(0, T(57));
        RadioGroupZapis->SetItemText(1, T(73));
        RadioGroupZapis->SetItemText(2, T(74));
        LabeledEditFps->setText(T(75));
        GroupBoxComp->setTitle(T(76));
        RadioGroupKompr->SetItemText(0, T(77));
        RadioGroupKompr->SetItemText(1, T(78));
        RadioGroupKomprMPEG4->setTitle(T(76));
        RadioGroupKomprMPEG4->SetItemText(0, T(77));
        // Both compression groups share rows 76 to 78; the suffix is what tells this item from its
        // counterpart above.
        RadioGroupKomprMPEG4->SetItemText(1, T(78) + " MPEG-4");
        LabelKodek->setText(T(79));

        // TV device: only the composite and S-Video inputs are offered.
        GroupBoxTV->setTitle(T(80));
        MemoUwaga->clear();
        MemoUwaga->setPlainText(T(223));
        Label2->setText(T(81));
        Label4->setText(T(70));
        Label5->setText(T(82));
        Label26->setText(T(224));
        SetItems(ComboBoxTVWej, {T(226), T(227)});
        SetItems(ComboBoxTVMode, {T(228), T(229)});
        // These are hidden rather than deleted, so the form's pointers to them stay valid for
        // other code.
        for (QWidget* w :
             std::initializer_list<QWidget*>{Label5, Label26, ComboBoxTVMode, SpinEditTVKannal})
            w->hide();
        // Closes the gap left by the hidden controls: the box loses 40 pixels of height and the
        // memo moves up by as much. Both steps start from the current geometry, so each run of
        // this method on the same form takes off another 40.
        GroupBoxTV->resize(GroupBoxTV->width(), GroupBoxTV->height() - 40);
        MemoUwaga->move(MemoUwaga->x(), MemoUwaga->y() - 40);

        // Motion detection.
        RadioGroupDR->setTitle(T(83));
        RadioGroupDR->SetItemText(0, T(84));
        RadioGroupDR->SetItemText(1, T(85));
        // Only items 0, 1, 4 and 7 get a text here. The others keep the captions they were created
        // with.
        RadioGroupDR->SetItemText(4, T(86));
        RadioGroupDR->SetItemText(7, T(87));

        // Notification page.
        GroupBox4->setTitle(T(88));
        // Row 89 is shared by the enable boxes for e-mail, SMS, MMS, WWW and WAP, so its wording
        // has to suit all five.
        CheckBoxEmail->setText(T(89));
        LabelEmail->setText(T(90));
        GroupBox5->setTitle(T(91));
        CheckBoxSMS->setText(T(89));
        LabelSMS->setText(T(92));
        GroupBoxSMSTyp->setTitle(T(261));
        RadioButtonSMSTyp0->setText(T(262));
        RadioButtonSMSTyp1->setText(T(263));
        RadioButtonSMSTyp2->setText(T(264));
        // Makes the first type the choice; Qt's exclusion among siblings clears the other two.
        RadioButtonSMSTyp0->setChecked(true);
        // The number between the two text parts is the edit's own typing limit, at present 80.
        LabelPowiadTekst->setText(T(141) + QString::number(EditPowiadTekst->MaxTyped()) + T(142));

        // SMS gateway page; the item index is the gateway number.
        GroupBoxBramkaSMS->setTitle(T(139));
        LabelBramkaSMS->setText(T(140));
        Label27->setText(T(233));
        LabelSMSUser->setText(T(18));
        LabelSMSPass->setText(T(19));
        // Emptied first because the item index serves as the gateway number: leftover items would
        // shift each new one. The order of GatewayNames() must be kept for the same reason.
        ComboBoxSMSBramka->clear();
        for (const std::string& name : GatewayNames())
            ComboBoxSMSBramka->addItem(QString::fromStdString(name));
        MemoSMSGateway->setGeometry(MemoSMSGateway->x(), 104, MemoSMSGateway->width(), 100);
        MemoSMSGateway->clear();

        // Further notification settings.
        GroupBox6->setTitle(T(93));
        CheckBoxMMS->setText(T(89));
        LabelMMS->setText(T(92));
        CheckBoxFTP->setText(T(94));
        CheckBoxBeep->setText(T(96));
        CheckBoxGlos->setText(T(97));

        // WWW and WAP publishing.
        CheckBoxZezwWWW->setText(T(89));
        RadioGroupFpsFtpWWW->setTitle(T(75));
        RadioGroupFpsFtpWWW->SetItemText(0, T(99));
        RadioGroupFpsFtpWWW->SetItemText(1, T(100));
        CheckBoxZezwWAP->setText(T(89));
        RadioGroupFpsFtpWAP->setTitle(T(75));
        RadioGroupFpsFtpWAP->SetItemText(0, T(99));
        RadioGroupFpsFtpWAP->SetItemText(1, T(100));
        GroupBoxDIM->setTitle(T(101));
        GroupBoxWAPver->setTitle(T(102));
        CheckBoxWAP1->setText(T(103));
        // Items 0 to 2 take rows 104 to 106 in both groups.
        for (WkRadioGroup* g : {RadioGroupWAP121, RadioGroupWAP2})
            for (int i = 0; i < 3; ++i) g->SetItemText(i, T(104 + i));

        // FTP server.
        GroupBoxFTP->setTitle(T(107));
        Label8->setText(T(108));
        Label15->setText(T(109));
        Label16->setText(T(19));
        Label1->setText(T(110));
        Label17->setText(T(111));
        LabelSerwerWWW->setText(T(143));

        // SMTP server.
        GroupBoxSMTP->setTitle(T(112));
        // The layout's width per language, widened where the font needs
        // more room for the whole caption.
        CheckBoxSMTPAutent->setText(T(113));
        // The caption must be set before this, as sizeHint() measures it. With a hint of 120,
        // language 2 gets 120 instead of its 70, while the other languages keep 177.
        CheckBoxSMTPAutent->resize(
            std::max(LangIndex == 2 ? 70 : 177, CheckBoxSMTPAutent->sizeHint().width()),
            CheckBoxSMTPAutent->height());
        Label11->setText(T(108));
        LabelSMTPUser->setText(T(109));
        LabelSMTPPassword->setText(T(19));
        Label13->setText(T(110));

        // FTP server for clips.
        GroupBoxFTPAVI->setTitle(T(107));
        Label18->setText(T(108));
        Label21->setText(T(109));
        Label23->setText(T(19));
        Label25->setText(T(110));
        Label24->setText(T(155));
        return 0;
    } catch (const std::exception&) {
        // Nothing is logged here; the caller learns of the failure only from the result.
        return -1;
    }
}

}  // namespace wk
