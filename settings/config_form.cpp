/*
 * Builds the settings dialog, fits it to the screen when it is shown and keeps it open while work
 * runs. The constructor has the page builders create the controls at fixed positions, moves them
 * into a scroll area, and only then binds the handlers and sets the start state. The global Form2
 * holds the single instance, and the destructor clears it. The progress panel doubles as the lock:
 * while it is not hidden, reject and closeEvent refuse.
 */
#include "settings/config_form.h"

#include <QCloseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

#include "settings/form_layout.h"

namespace wk {

int ConfigMode = 0;
int ConfigCamera = -1;
TForm2* Form2 = nullptr;

// The numbers follow the order of the Build calls in the constructor: general is tab 0,
// information 1, camera 2. A page added before the camera page means changing the 2.
int FirstPageOfMode() {
    return ConfigMode == 1 ? 2 : 0;
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    setModal(true);
    setFixedSize(kDesignSize);
    PageControlConfig = Place(new QTabWidget(this), 8, 8, 854, 510);
    PageControlConfig->setObjectName("PageControlConfig");
    BuildGeneralPage();
    BuildInfoPage();
    BuildCameraPage();
    BuildDetectionPage();
    BuildNotifyPage();
    BuildSharingPages();
    BuildServerPages();

    ButtonOK = Place(new QPushButton("OK", this), 596, 528, 84, 30);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setDefault(true);
    ButtonAnuluj = Place(new QPushButton(this), 686, 528, 84, 30);
    ButtonAnuluj->setObjectName("ButtonAnuluj");
    ButtonApply = Place(new QPushButton(this), 776, 528, 84, 30);
    ButtonApply->setObjectName("ButtonApply");

    // Created after the tabs and buttons, so it stacks above them. It must be hidden from the
    // start, as Busy() takes a panel that is not hidden for running work.
    PanelProgres = Place(NewLabel(this, "PanelProgres"), 265, 200, 340, 70);
    PanelProgres->setAlignment(Qt::AlignCenter);
    PanelProgres->setWordWrap(true);
    PanelProgres->setAutoFillBackground(true);
    PanelProgres->setBackgroundRole(QPalette::ToolTipBase);
    PanelProgres->setForegroundRole(QPalette::ToolTipText);
    QFont bold = PanelProgres->font();
    bold.setBold(true);
    PanelProgres->setFont(bold);
    PanelProgres->hide();
    PanelProgres->installEventFilter(this);

    // The pages are laid out for 870x566; where the screen is smaller they
    // scroll inside a window that fits, so every control stays reachable.
    auto* content = new QWidget;
    content->setObjectName("Form2Content");
    content->setFixedSize(kDesignSize);
    // Runs before the scroll area exists, so that one stays a direct child of the dialog. Qt hides
    // a widget when its parent changes, so the flag is read first: the tabs and buttons come back,
    // the progress panel stays hidden.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool hidden = w->isHidden();
        w->setParent(content);
        w->setVisible(!hidden);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("Form2Scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(content);
    scroll_->setGeometry(rect());

    // These come last because BindHandlers dereferences controls of the pages, and FormCreate
    // places the panel by the size of its new parent, the 870x566 content.
    BindHandlers();
    FormCreate();
}

void TForm2::FitToScreen() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* s = owner ? owner->screen() : screen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    // The window manager's frame: measured once shown, guessed before.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(10, 40);
    // With 800x600 available and a 10x40 frame this gives 790x560. The content keeps 870x566, so
    // the scroll area makes up the difference.
    const QSize fit(std::min(kDesignSize.width(), room.width() - frame.width()),
                    std::min(kDesignSize.height(), room.height() - frame.height()));
    setFixedSize(fit);
    scroll_->setGeometry(rect());
    // Centred on the main window each time, and kept on the screen.
    const QPoint centre = owner ? owner->frameGeometry().center() : room.center();
    QPoint at =
        centre - QPoint((fit.width() + frame.width()) / 2, (fit.height() + frame.height()) / 2);
    // QRect::right() is left + width - 1, hence the + 1. On a screen 800 wide starting at 0, the
    // upper limit is 800 - 790 - 10 = 0. std::max keeps the limits in the order std::clamp
    // requires.
    at.setX(std::clamp(at.x(), room.left(),
                       std::max(room.left(), room.right() + 1 - fit.width() - frame.width())));
    at.setY(std::clamp(at.y(), room.top(),
                       std::max(room.top(), room.bottom() + 1 - fit.height() - frame.height())));
    move(at);
}

TForm2::~TForm2() {
    // Also covers deletion by the parent window, after which DestroyForm2 finds null and does
    // nothing.
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::FormCreate() {
    SetConfigFormTexts();
    GroupBoxP2P->move(400, 16);
    for (QWidget* w : std::initializer_list<QWidget*>{
             RadioGroupMode, RadioGroupFpsFtpWWW, SpinEditFPSftpWWW, SpinEditFPSftp_WWW,
             RadioGroupFpsFtpWAP, SpinEditFPSftpWAP, SpinEditFPSftp_WAP, GroupBoxDIM, SpinEditWAP_x,
             SpinEditWAP_y, GroupBoxWAPver, CheckBoxWAP1, CheckBoxWAP121, CheckBoxWAP2,
             RadioGroupWAP121, RadioGroupWAP2})
        w->hide();
    // Compression is an MPEG-4 on/off choice, not a list of compressors.
    GroupBoxComp->hide();
    // RadioGroupKomprMPEG4 ends at 180 + 166 = 346, beyond the built width of 300. At 350 the
    // group holds it and ends at 12 + 350 = 362, before LabeledEditFps at 374.
    GroupBox1->resize(350, GroupBox1->height());
    RadioGroupKomprMPEG4->move(180, 30);
    RadioGroupKomprMPEG4->show();
    GroupBox6->hide();
    GroupBox6->setEnabled(false);
    PanelProgresResize();
}

void TForm2::BindHandlers() {
    CheckBoxActive->OnClick = [this] { CheckBoxActiveClick(); };
    RadioGroupZapis->OnClick = [this] { RadioGroupZapisClick(); };
    RadioGroupKompr->OnClick = [this] { RadioGroupKomprClick(); };
    ComboBoxDev->OnChange = [this] { ComboBoxDevChange(); };
    ComboBoxTVWej->OnChange = [this] { ComboBoxTVWejChange(); };
    CheckBoxEmail->OnClick = [this] { CheckBoxEmailClick(); };
    CheckBoxSMS->OnClick = [this] { CheckBoxSMSClick(); };
    CheckBoxMMS->OnClick = [this] { CheckBoxMMSClick(); };
    CheckBoxWAP1->OnClick = [this] { CheckBoxWAP1Click(); };
    CheckBoxWAP121->OnClick = [this] { CheckBoxWAP121Click(); };
    CheckBoxWAP2->OnClick = [this] { CheckBoxWAP2Click(); };
    CheckBoxSMTPAutent->OnClick = [this] { CheckBoxSMTPAutentClick(); };
    ComboBoxSMSBramka->OnChange = [this] { ComboBoxSMSBramkaChange(); };
    RadioGroupConnectMode->OnClick = [this] { RadioGroupConnectModeClick(); };
    RadioGroupMode->OnClick = [this] { RadioGroupModeClick(); };
    CheckBoxP2PForward->OnClick = [this] { CheckBoxP2PForwardClick(); };
    LabelStronaWWW->OnClick = [this] { LabelStronaWWWClick(); };
    LabelAdresEmail->OnClick = [this] { LabelAdresEmailClick(); };
    LabelSMSGateway->OnClick = [this] { LabelSMSGatewayClick(); };
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonAnuluj, &QPushButton::clicked, this, [this] { reject(); });
    connect(ButtonWersjaNew, &QPushButton::clicked, this, [this] { ButtonWersjaNewClick(); });
}

// Centres the panel in its parent, 50 pixels above the middle: 340x70 in 870x566 gives (265, 198).
// FormCreate calls this directly, since Qt delays the resize event of a hidden widget until it is
// shown.
void TForm2::PanelProgresResize() {
    const QSize area = PanelProgres->parentWidget()->size();
    PanelProgres->move((area.width() - PanelProgres->width()) / 2,
                       (area.height() - PanelProgres->height()) / 2 - 50);
    QPainterPath path;
    path.addRoundedRect(QRectF(PanelProgres->rect()), 15, 15);
    PanelProgres->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool TForm2::eventFilter(QObject* watched, QEvent* e) {
    if (watched == PanelProgres && e->type() == QEvent::Resize) PanelProgresResize();
    return QDialog::eventFilter(watched, e);
}

// While OK or Apply runs the window cannot be closed, neither by its close
// button nor by Esc (which rejects without a close event).
void TForm2::reject() {
    if (Busy()) return;
    QDialog::reject();
}

void TForm2::closeEvent(QCloseEvent* e) {
    if (Busy()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TForm2::showEvent(QShowEvent* e) {
    FitToScreen();
    QDialog::showEvent(e);
    FormActivate();
}

TForm2& CreateForm2(QWidget* parent) {
    // Form2 is set only once the constructor has returned, so code run during construction still
    // finds it null. A parent passed when the window exists is ignored.
    if (!Form2) Form2 = new TForm2(parent);
    return *Form2;
}

void DestroyForm2() {
    delete Form2;
    Form2 = nullptr;
}

}  // namespace wk
