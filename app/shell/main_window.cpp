/*
 * Builds the main window's components, wires their signals and handles the events that lead to
 * activation. The constructor creates everything at 800 x 600 coordinates before FormCreate adapts
 * it to the chosen design. Showing the window or making it active queues FormActivate on the event
 * loop rather than calling it directly. Tray state changes may come from any thread and are passed
 * on to the window's own thread before the icon is touched.
 */
#include "app/shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <mutex>

#include "app/core/locks.h"
#include "app/shell/change_password_form.h"
#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/pictures.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/session_end.h"
#include "platform/ui/shaped_skin.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_trace.h"

namespace wk {

namespace {

// The parent owns the label. The colour goes into the palette's WindowText role, which QLabel uses
// for its text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pointSize, bool bold,
                  const QColor& color, Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(align);
    // Labels lie above the skins, and letting mouse events through keeps the window draggable
    // where a label covers a dragging skin.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

ColorButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry, int pointSize,
                        bool bold) {
    auto* b = new ColorButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::NoFocus);  // the column is worked with the mouse
    QFont f = b->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    b->setFont(f);
    return b;
}

QIcon TrayPicture(const char* name) {
    return QIcon(IconPicture(QLatin1String(name)));
}

}  // namespace

TForm1::TForm1(const std::string& exeDir) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    // The global is set before the components are built, so code reached from CreateComponents or
    // FormCreate can already use Form1.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    CreateComponents();
    FormCreate(exeDir);
}

TForm1::~TForm1() {
    // Cleared only if it still names this window, so destroying an older instance does not wipe
    // out a newer one.
    if (Form1 == this) Form1 = nullptr;
}

// The window's layout: every component at its place in the small design;
// FormCreate scales and places them for the design in use.
void TForm1::CreateComponents() {
    // Closing must leave the object alive: Closed() can still be asked afterwards, and its creator
    // decides when it is destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(12, 15, 19));
    setPalette(pal);
    // The palette's Window colour is painted behind the children only with this switched on.
    setAutoFillBackground(true);
    setWindowIcon(QIcon(IconPicture(QStringLiteral("app"))));

    // Makes one skin: the mask is derived from the loaded picture, and the skin stays hidden until
    // a design is chosen. Dragging the window by the skin is on unless it is switched off
    // afterwards.
    const auto skin = [this](const char* name, const char* picture, QSize size) {
        auto* s = new ShapedSkin(this);
        s->setObjectName(QLatin1String(name));
        const QImage img = SkinPicture(QLatin1String(picture), size);
        s->SetPicture(img, SkinMask(QLatin1String(picture), img));
        s->SetDragsWindow(true);
        s->hide();
        return s;
    };
    // Skins are created before the labels and buttons because later siblings are stacked on top in
    // Qt. Creating them after the controls would cover the controls once a skin is shown. Each
    // design has three: the body, the title strip and the clock background.
    dxfShapedForm800x600 = skin("dxfShapedForm800x600", "skin800x600", {800, 600});
    dxfShapedForm1024x768 = skin("dxfShapedForm1024x768", "skin1024x768", {1024, 768});
    dxfShapedForm800x600_ = skin("dxfShapedForm800x600_", "title800x600", {794, 23});
    dxfShapedForm1024x768_ = skin("dxfShapedForm1024x768_", "title1024x768", {1013, 29});
    dxfShapedForm800x600Time = skin("dxfShapedForm800x600Time", "clock800x600", {50, 37});
    dxfShapedForm1024x768Time = skin("dxfShapedForm1024x768Time", "clock1024x768", {63, 46});
    // The clock backgrounds are the exception: pressing on them does not move the window.
    dxfShapedForm800x600Time->SetDragsWindow(false);
    dxfShapedForm1024x768Time->SetDragsWindow(false);

    dxfLabelTytul = MakeLabel(this, "dxfLabelTytul", QString(), 10, true, Qt::white,
                              Qt::AlignLeft | Qt::AlignVCenter);
    dxfLabelTytul->setGeometry(5, 8, 300, 16);

    dxfColorButtonx1 = MakeButton(this, "dxfColorButtonx1", {752, 320, 40, 40}, 13, true);
    dxfColorButtonx4 = MakeButton(this, "dxfColorButtonx4", {752, 370, 40, 40}, 13, true);
    dxfColorButtonx9 = MakeButton(this, "dxfColorButtonx9", {752, 420, 40, 40}, 13, true);
    dxfColorButtonx16 = MakeButton(this, "dxfColorButtonx16", {752, 470, 40, 40}, 13, true);
    // The digits are set here and stay, since SetMainFormTexts gives these four buttons only
    // tooltips.
    dxfColorButtonx1->SetCaptionLines({QStringLiteral("1")});
    dxfColorButtonx4->SetCaptionLines({QStringLiteral("4")});
    dxfColorButtonx9->SetCaptionLines({QStringLiteral("9")});
    dxfColorButtonx16->SetCaptionLines({QStringLiteral("16")});
    dxfColorButtonAdmin = MakeButton(this, "dxfColorButtonAdmin", {752, 530, 40, 50}, 7, false);
    dxfColorButtonAdmin->SetCaptionLines({QStringLiteral("Opcje")});
    dxfColorButtonAdmin->SetGlyph(IconPicture(QStringLiteral("admin")));
    dxfColorButtonAdmin->SetColor(QColor(150, 166, 184));
    dxfColorButtonMin = MakeButton(this, "dxfColorButtonMin", {734, 8, 28, 17}, 8, false);
    dxfColorButtonMin->SetGlyph(IconPicture(QStringLiteral("minimise")));
    dxfColorButtonMin->SetColor(QColor(92, 108, 126));
    dxfColorButtonClose = MakeButton(this, "dxfColorButtonClose", {766, 8, 28, 17}, 8, false);
    dxfColorButtonClose->SetGlyph(IconPicture(QStringLiteral("close")));
    dxfColorButtonClose->SetColor(QColor(196, 64, 56));

    const QColor lcd(170, 246, 186);
    LabelTime = MakeLabel(this, "LabelTime", QString(), 10, true, lcd, Qt::AlignCenter);
    LabelTime->setGeometry(748, 114, 50, 16);
    LabelTimeS = MakeLabel(this, "LabelTimeS", QString(), 8, false, lcd, Qt::AlignCenter);
    LabelTimeS->setGeometry(748, 129, 50, 14);
    TimerClock = new QTimer(this);
    TimerClock->setInterval(1000);

    const QColor steel(196, 206, 218);
    dxfLabelInt1 = MakeLabel(this, "dxfLabelInt1", QStringLiteral("Internet"), 7, true, steel,
                             Qt::AlignLeft | Qt::AlignVCenter);
    dxfLabelInt1->setGeometry(755, 167, 42, 14);
    labelInt2_ = MakeLabel(this, "dxfLabelInt2", QString(), 7, false, QColor(240, 150, 130),
                           Qt::AlignLeft | Qt::AlignVCenter);
    labelInt2_->setGeometry(755, 190, 42, 14);
    // The picture, labelInt2_ and labelDXPlay_ overlap in the same corner of the column. The
    // picture and labelDXPlay_ therefore start hidden, leaving only the text label in view.
    imageInternet_ = new QLabel(this);
    imageInternet_->setObjectName(QStringLiteral("ImageInternet"));
    imageInternet_->setGeometry(757, 183, 28, 24);
    imageInternet_->setPixmap(IconPicture(QStringLiteral("internet"))
                                  .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imageInternet_->setAlignment(Qt::AlignCenter);
    imageInternet_->hide();
    // Left stopped here; whoever runs it gets a blinking picture. Each tick flips the visibility,
    // so a full on and off cycle takes 1000 ms.
    timerInternet_ = new QTimer(this);
    timerInternet_->setInterval(500);
    labelDXPlay_ = new QLabel(this);
    labelDXPlay_->setObjectName(QStringLiteral("dxfLabelDXPlay"));
    {
        QFont f = labelDXPlay_->font();
        f.setPixelSize(24);
        f.setBold(true);
        labelDXPlay_->setFont(f);
        QPalette p = labelDXPlay_->palette();
        p.setColor(QPalette::WindowText, QColor(120, 200, 255));
        labelDXPlay_->setPalette(p);
    }
    labelDXPlay_->setGeometry(757, 186, 36, 28);
    labelDXPlay_->hide();

    PanelInfo = new RoundPanel(20, this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    {
        // Font height 19 is the height of a line (ascent plus descent), as
        // the panel's width of 10 pixels a character expects.
        QFont f = PanelInfo->font();
        // Tries pixel sizes from 19 downwards and keeps the first whose line height is at most 19.
        // If a font measures 22 at 19 px and 19 at 16 px, it stops at 16 provided 18 and 17 are
        // still too tall. If nothing fits, the last size tried, 9, remains.
        for (int px = 19; px > 8; --px) {
            f.setPixelSize(px);
            if (QFontMetrics(f).height() <= 19) break;
        }
        PanelInfo->setFont(f);
        const QPalette tip = QPalette();
        // The default palette is used because the window's own was changed above; the panel takes
        // the tooltip colours from it.
        PanelInfo->SetColors(tip.color(QPalette::ToolTipBase), tip.color(QPalette::ToolTipText));
    }
    PanelInfo->hide();

    ActionInternetChanged = new QAction(this);
    ActionInternetChanged->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    ActionInternetChanged->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionInternetChanged);

    ImageListGray = TrayPicture("tray_gray");
    ImageListRed = TrayPicture("tray_red");
    ImageListGreen = TrayPicture("tray_green");
    CoolTrayIcon1 = new TrayIcon(this);
    CoolTrayIcon1->SetIcon(ImageListGray);
    // The icon appears grey at once, but trayState_ stays -1 until the first TrayIconState call.
    // TrayState() can thus tell "not reported yet" from state 0.
    CoolTrayIcon1->Show();

    connect(dxfColorButtonx1, &QAbstractButton::clicked, this, [this] { dxfColorButtonx1Click(); });
    connect(dxfColorButtonx4, &QAbstractButton::clicked, this, [this] { dxfColorButtonx4Click(); });
    connect(dxfColorButtonx9, &QAbstractButton::clicked, this, [this] { dxfColorButtonx9Click(); });
    connect(dxfColorButtonx16, &QAbstractButton::clicked, this,
            [this] { dxfColorButtonx16Click(); });
    connect(dxfColorButtonAdmin, &QAbstractButton::clicked, this,
            &TForm1::dxfColorButtonAdminClick);
    connect(dxfColorButtonMin, &QAbstractButton::clicked, this, &TForm1::dxfColorButtonMinClick);
    connect(dxfColorButtonClose, &QAbstractButton::clicked, this,
            &TForm1::dxfColorButtonCloseClick);
    connect(TimerClock, &QTimer::timeout, this, &TForm1::TimerClockTimer);
    connect(timerInternet_, &QTimer::timeout, this, &TForm1::TimerInternetTimer);
    connect(ActionInternetChanged, &QAction::triggered, this,
            &TForm1::ActionInternetChangedExecute);
    connect(CoolTrayIcon1, &TrayIcon::DoubleClicked, this, &TForm1::CoolTrayIcon1DblClick);
    // Connected after the panel was set up, so the handler runs only for later size changes.
    connect(PanelInfo, &RoundPanel::Resized, this, &TForm1::PanelInfoResize);

    // Called once directly, otherwise the clock would stay blank for the first second.
    TimerClockTimer();
    TimerClock->start();

    sessionEnd_ = new SessionEndWatcher(this);
    connect(sessionEnd_, &SessionEndWatcher::SessionEnding, this, &TForm1::EndSession);
    // A quit that does not go through closing the window still reaches the window's own handler.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TForm1::OnAboutToQuit);
}

// Callable from any thread. Widgets may be touched only in the GUI thread, so a call from
// elsewhere queues itself there and returns before the icon has changed.
void TForm1::TrayIconState(int state) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, state] { TrayIconState(state); }, Qt::QueuedConnection);
        return;
    }
    // State 2 picks the green icon, for example, while 3 or -1 gives nullptr and leaves both icon
    // and trayState_ as they were.
    const QIcon* icon = state == 0   ? &ImageListGray
                        : state == 1 ? &ImageListRed
                        : state == 2 ? &ImageListGreen
                                     : nullptr;
    if (!icon) return;
    // Held over both assignments, so code that takes the same lock sees the state and the icon
    // agree. The mutex is recursive, so a caller in this thread may already hold it.
    std::lock_guard<std::recursive_mutex> lock(TrayIconLock);
    trayState_ = state;
    CoolTrayIcon1->SetIcon(*icon);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UiTraceShown(this);
    QueueActivate();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange is sent on losing activation as well as on gaining it; isActiveWindow lets
    // only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) QueueActivate();
}

// Activation handlers must not open modal windows inside the event that
// reported the activation, so the handler runs from the event loop.
void TForm1::QueueActivate() {
    // Showing and activating the window can each queue a call, so FormActivate has to tolerate
    // being called repeatedly. With this as the context object, a pending call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(0, this, &TForm1::FormActivate);
}

}  // namespace wk
