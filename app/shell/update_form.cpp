// The update window's look and its offer and close handling.
#include "app/shell/update_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "app/shell/links.h"
#include "camera/obrazy_kam.h"
#include "notify/internet.h"
#include "notify/update_check.h"
#include "platform/ui/ui_trace.h"

namespace wk {

// Builds the update window and controls how it is offered and closed. ShowNewVersion puts the
// shared controls back into the offer layout, fills in the texts and blocks in exec until the
// window closes. DownloadState steers the rest: 1 is the offer, 2 a running transfer and 3 the
// result, and closeEvent asks for confirmation only in state 2. CreateUpdateForm supplies the
// online and version callbacks before the window exists, and Form3 merely points to the instance
// that g_form owns.
TForm3* Form3 = nullptr;

namespace {

QString T(int row) {
    return QString::fromUtf8(Txt(row));
}

// The labels are 440 pixels wide so that each line of the two-line texts
// fits in the desktop's font.
constexpr int kClientWidth = 464;
constexpr int kClientHeight = 128;
constexpr int kLabelLeft = 12;
// Leaves the same margin on both sides: 464 - 12 - 440 = 12.
constexpr int kLabelWidth = 440;
constexpr int kButtonTop = 92;

std::unique_ptr<TForm3> g_form;

}  // namespace

// The hints leave out a close button, so the window is left through its own buttons or Esc.
TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Form3");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    Label5 = new QLabel(this);
    Label5->setObjectName("Label5");
    Label5->setGeometry(kLabelLeft, 50, kLabelWidth, 18);
    Label6 = new QLabel(this);
    Label6->setObjectName("Label6");
    Label6->setGeometry(kLabelLeft, 12, kLabelWidth, 36);
    for (QLabel* l : {Label5, Label6}) {
        // Version texts come from the site: never read as rich text or links.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    dxfProgressBar1 = new QProgressBar(this);
    dxfProgressBar1->setObjectName("dxfProgressBar1");
    // Takes the same place as Label5, which therefore has to move up before the bar is shown.
    dxfProgressBar1->setGeometry(kLabelLeft, 50, kLabelWidth, 20);
    dxfProgressBar1->setRange(0, 100);
    dxfProgressBar1->setTextVisible(true);
    dxfProgressBar1->setFormat("%p%");
    dxfProgressBar1->setAlignment(Qt::AlignCenter);
    dxfProgressBar1->setStyleSheet(
        "QProgressBar { border: 1px solid #000080; background: white; color: black; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #000080, stop:1 white); }");

    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    // The pair is centred: Button1 covers 148 to 223 and Button2 241 to 316, with 148 pixels free
    // on either side.
    Button1->setGeometry(kClientWidth / 2 - 84, kButtonTop, 75, 25);
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(kClientWidth / 2 + 9, kButtonTop, 75, 25);
    Button3 = new QPushButton(this);
    Button3->setObjectName("Button3");
    Button3->setGeometry((kClientWidth - 75) / 2, kButtonTop, 75, 25);
    // Keeps Enter from pressing whichever button has the focus as the dialog's default.
    for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);
    Button3->hide();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    ProgramFile = [] { return QCoreApplication::applicationFilePath().toStdString(); };
    FormCreate();
}

TForm3::~TForm3() {
    // No thread may outlive the window its events go to.
    IdHTTP1.Disconnect();
    // Waits for the thread, which is why the connection is cut first: a transfer in progress fails
    // instead of running to its end.
    DownloadThread.reset();
    DownloadRunning = false;
}

void TForm3::FormCreate() {
    SetDownloadFormTexts(*this);
}

int SetDownloadFormTexts(TForm3& f) {
    f.setWindowTitle(T(167));
    return 0;
}

void TForm3::ShowNewVersion() {
    // A callback that is not set counts as offline, and the offer is skipped without a message.
    if (!UpdateEnv().online || !UpdateEnv().online()) return;
    DownloadState = 1;
    // Undoes the moves made by Button1Click and DownloadFinished, since the window is reused.
    Label5->move(kLabelLeft, 50);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label5->show();
    Label6->move(kLabelLeft, 12);
    Label6->show();
    Button1->show();
    Button2->show();
    Button3->hide();
    dxfProgressBar1->hide();
    // ShowProgress may have left the range at 0 to 0, the busy display.
    dxfProgressBar1->setRange(0, 100);
    dxfProgressBar1->setValue(0);
    if (NewVersionText.empty()) return;

    const std::string version = UpdateEnv().fileVersion ? UpdateEnv().fileVersion() : "";
    Label5->setText(T(170));
    // The line break of the middle text is a line feed and a carriage
    // return; the label breaks on the line feed alone.
    QString detail = T(168) + QString::fromStdString(version) + ". " + T(169) +
                     QString::fromStdString(NewVersionText);
    detail.remove(QChar('\r'));
    Label6->setText(detail);
    Button1->setText(T(171));
    Button2->setText(T(172));

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Centres within the area free of task bars: on 1920 x 1040 the window goes to (728, 456).
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
    exec();
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UiTraceShown(this);
}

void TForm3::EndWithoutQuestion() {
    ending_ = true;
    // The thread sees the stop within its next progress call and removes
    // the partial file; the window waits for it when it goes.
    if (DownloadState == 2) IdHTTP1.Disconnect();
    if (QMessageBox* box = question_.data()) box->reject();
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (DownloadState == 2 && !ending_) {
        QMessageBox box(QMessageBox::Question, T(0), T(173), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setTextFormat(Qt::PlainText);
        question_ = &box;
        const int answer = box.exec();
        question_ = nullptr;
        // The download may have ended behind the question (then the window
        // shows its result), or the program may be ending.
        if (!ending_ && (answer != QMessageBox::Yes || DownloadState != 2)) {
            event->ignore();
            return;
        }
        // The running transfer fails and its end comes later, to the hidden window.
        IdHTTP1.Disconnect();
    }
    event->accept();
    QDialog::done(QDialog::Rejected);
}

// QDialog turns Esc into reject, so passing it to close brings in the question asked during a
// transfer.
void TForm3::reject() {
    close();
}

void CreateUpdateForm(QWidget* parent) {
    UpdateEnv().online = [] {
        // Each pointer is tested before it is followed, so the answer is offline while the camera
        // window or its Internet object does not exist.
        return ObrazyKam && ObrazyKam->Internet && ObrazyKam->Internet->Online();
    };
    UpdateEnv().fileVersion = [] { return Links().FileVersionText(); };
    g_form = std::make_unique<TForm3>(parent);
    Form3 = g_form.get();
}

void DestroyUpdateForm() {
    // Cleared before the destructor waits for the download, so Form3 does not point to a window
    // being destroyed.
    Form3 = nullptr;
    g_form.reset();
}

}  // namespace wk
