// The update window through its three states: the offer, the download with
// its progress bar, and the result, with the installer started only when
// it is the maker's.
#include "app/shell/update_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "notify/update_install.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

QString T(int row) {
    return QString::fromUtf8(Txt(row));
}

// Answers the next question box with button, from the event loop it runs in.
void AnswerQuestion(QMessageBox::StandardButton button) {
    // Call this before the action that opens the question, since that action blocks until the box
    // is answered. The timer repeats every 10 ms because the box does not exist yet; while the
    // update window is the active modal widget the cast gives null and it tries again. If no box
    // opens, the timer stays and answers a later one.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The timer is stopped before the click so that it cannot press a button in a second
            // box.
            timer->stop();
            timer->deleteLater();
            box->button(button)->click();
        }
    });
    timer->start(10);
}

class UpdateWindow : public UpdateFixture {
  protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        UpdateEnv().online = [this] { return online_; };
        UpdateEnv().fileVersion = [] { return std::string("2.0.0.1"); };
        program_ = dir_.path() / "wyrlakamera";
        kept_ = dir_.path() / "wyrlakamera_2.0.0.1";
        marker_ = dir_.path() / "installer-ran";
        WriteFileBytes(program_, "the program");
        NewVersionText = "2.1.0.0";
    }
    void TearDown() override {
        // The window goes first, while the download state it works with has not yet been reset.
        form_.reset();
        UpdateFixture::TearDown();
    }

    // The form is made on first use, so a test can set the language before the constructor reads
    // its texts.
    TForm3& Form() {
        if (!form_) {
            form_ = std::make_unique<TForm3>();
            form_->ProgramFile = [this] { return program_.string(); };
        }
        return *form_;
    }

    // The site with a signed installer (then changed by tamper) in mode.
    bool Site(const std::string& mode, const std::string& installer,
              const std::function<void()>& tamper = {}) {
        if (!haveOpenssl_) {
            skip_ = "the openssl tool is not installed";
            return false;
        }
        // Large enough for a progress bar to move.
        WriteFileBytes(SiteInstaller(), installer + "\n#" + std::string(400000, 'p') + "\n");
        SigningKey key;
        if (!MakeSigningKey(dir_.path(), "maker", key) || !SignFile(key, SiteInstaller())) {
            skip_ = "no key";
            return false;
        }
        // The change comes after signing and before the server starts: the signature is genuine
        // but belongs to the earlier bytes.
        if (tamper) tamper();
        if (!site_.Start(SiteRoot(), mode, &skip_)) return false;
        SetUpdateSettings(site_.Base(), key.publicBase64);
        return true;
    }

    // Runs the offer modally; during() acts inside its event loop and must
    // end by closing the window.
    void Offer(const std::function<void()>& during) {
        // ran shows that an event loop really ran. If ShowNewVersion returned without opening a
        // window, the checks in during would be passed over in silence.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            during();
        });
        Form().ShowNewVersion();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(Form().isVisible());
    }

    void ExpectEndedWith(int row5, const QString& label6) {
        EXPECT_EQ(DownloadState, 3);
        EXPECT_EQ(Form().Label5->text(), T(row5));
        EXPECT_EQ(Form().Label6->text(), label6);
        EXPECT_EQ(Form().Label6->y(), 42);
        EXPECT_FALSE(Form().dxfProgressBar1->isVisibleTo(&Form()));
        EXPECT_EQ(Form().Button3->text(), "OK");
    }
    // A whole download that failed its check is kept; a stopped one is not.
    void ExpectNothingStarted(bool downloadKept = true) {
        EXPECT_EQ(ReadFileBytes(program_), "the program");
        EXPECT_FALSE(fs::exists(kept_));
        EXPECT_FALSE(fs::exists(marker_));
        EXPECT_EQ(fs::exists(InstallerFileName), downloadKept);
        if (!downloadKept) {
            EXPECT_FALSE(fs::exists(InstallerFileName + ".sig"));
        }
    }

    bool online_ = true;
    fs::path program_, kept_, marker_;
    // This name hides the folder site_ of the base class. SiteRoot() and SiteInstaller() still
    // reach that folder, as they are members of the base.
    LocalSite site_;
    std::string skip_;
    std::unique_ptr<TForm3> form_;
};

TEST_F(UpdateWindow, OfferShowsBothVersionsOnTwoLinesInEachLanguage) {
    for (int lang : {0, 1, 2}) {
        SCOPED_TRACE(lang);
        LangIndex = lang;
        // The old window keeps the texts of the language it was made in, so each language gets a
        // new one.
        form_.reset();
        EXPECT_EQ(Form().windowTitle(), T(167));
        Offer([&] {
            EXPECT_EQ(DownloadState, 1);
            QString detail = T(168) + "2.0.0.1. " + T(169) + "2.1.0.0";
            // The table texts may hold carriage returns, which the label leaves out; one line feed
            // remains and gives the two lines.
            detail.remove('\r');
            EXPECT_EQ(Form().Label6->text(), detail);
            EXPECT_EQ(Form().Label6->text().count('\n'), 1);
            EXPECT_EQ(Form().Label6->y(), 12);
            EXPECT_EQ(Form().Label5->text(), T(170));
            EXPECT_EQ(Form().Label5->y(), 50);
            EXPECT_TRUE(Form().Label5->alignment() & Qt::AlignHCenter);
            EXPECT_EQ(Form().Button1->text(), T(171));
            EXPECT_EQ(Form().Button2->text(), T(172));
            EXPECT_TRUE(Form().Button1->isVisible());
            EXPECT_FALSE(Form().Button3->isVisible());
            EXPECT_FALSE(Form().dxfProgressBar1->isVisible());
            Form().Button2->click();  // declined: closes without a question
        });
    }
}

TEST_F(UpdateWindow, NothingIsOfferedOfflineOrWithoutANewVersion) {
    online_ = false;
    // Nothing is queued to close a window here, so if one did open, the test would hang in its
    // event loop.
    Form().ShowNewVersion();  // returns at once: no window
    EXPECT_EQ(DownloadState, 0);
    online_ = true;
    NewVersionText.clear();
    Form().ShowNewVersion();
    // The state is already 1 although no window was shown: offline the call stops before setting
    // it, without a new version only after.
    EXPECT_EQ(DownloadState, 1);
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(UpdateWindow, AVerifiedDownloadRenamesTheProgramAndStartsTheInstaller) {
    if (!Site("step", InstallerScript(marker_))) GTEST_SKIP() << skip_;
    const int64_t size = static_cast<int64_t>(fs::file_size(SiteInstaller()));
    // The server's piece size is rounded up. For 400101 bytes it is 100026, so the bar should stop
    // at 100026, 200052 and 300078, and the last piece is the remaining 100023.
    const int64_t quarter = (size + 3) / 4;
    Offer([&] {
        Form().Button1->click();
        EXPECT_EQ(DownloadState, 2);
        EXPECT_EQ(Form().Label5->text(), T(174));
        EXPECT_EQ(Form().Label5->y(), 16);
        EXPECT_TRUE(Form().Label5->alignment() & Qt::AlignLeft);
        EXPECT_FALSE(Form().Label6->isVisible());
        EXPECT_FALSE(Form().Button1->isVisible());
        EXPECT_EQ(Form().Button3->text(), T(176));
        QProgressBar* bar = Form().dxfProgressBar1;
        EXPECT_TRUE(bar->isVisible());
        // The bar follows the transfer piece by piece.
        for (int piece = 0; piece < 3; ++piece) {
            EXPECT_TRUE(WaitUntil([&] {
                return bar->maximum() == size && bar->value() == quarter * (piece + 1);
            })) << piece
                << ": " << bar->value() << "/" << bar->maximum();
            site_.Release(piece);
        }
        EXPECT_TRUE(WaitUntil([] { return !DownloadRunning && DownloadState == 3; }));
        ExpectEndedWith(175, T(177));
        // The result is shown as soon as the installer has started, while its script writes the
        // marker in its own time.
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(marker_); }));
        Form().Button3->click();
    });
    EXPECT_EQ(ReadFileBytes(kept_), "the program");
    EXPECT_FALSE(fs::exists(program_));
    EXPECT_EQ(ReadFileBytes(marker_), dir_.str() + "\n0\n");
}

TEST_F(UpdateWindow, WithoutALengthTheBarShowsItIsBusy) {
    if (!Site("stepchunked", InstallerScript(marker_))) GTEST_SKIP() << skip_;
    Offer([&] {
        Form().Button1->click();
        QProgressBar* bar = Form().dxfProgressBar1;
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
        // share. There are no values to follow, so all three pieces are released together
        // afterwards.
        EXPECT_TRUE(WaitUntil([&] { return bar->maximum() == 0 && bar->minimum() == 0; }));
        for (int piece = 0; piece < 3; ++piece) site_.Release(piece);
        EXPECT_TRUE(WaitUntil([] { return !DownloadRunning; }));
        ExpectEndedWith(175, T(177));
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(marker_); }));
        Form().Button3->click();
    });
    EXPECT_TRUE(fs::exists(kept_));
}

TEST_F(UpdateWindow, ATamperedInstallerChangesNothing) {
    if (!Site("len", InstallerScript(marker_), [this] {
            std::string b = ReadFileBytes(SiteInstaller());
            // The middle of the file lies in the padding, where 'p' becomes 'P'. The script itself
            // is unharmed and would write its marker if started, so only the signature check can
            // keep it from running.
            b[b.size() / 2] ^= 0x20;
            WriteFileBytes(SiteInstaller(), b);
        }))
        GTEST_SKIP() << skip_;
    Offer([&] {
        Form().Button1->click();
        EXPECT_TRUE(WaitUntil([] { return !DownloadRunning; }));
        ExpectEndedWith(178, T(179));
        Form().Button3->click();
    });
    ExpectNothingStarted();
}

TEST_F(UpdateWindow, AnInstallerThatDoesNotStartLeavesTheProgramFileInPlace) {
    // Signed, but no program the system can start.
    if (!Site("len", "not a program, no interpreter line")) GTEST_SKIP() << skip_;
    Offer([&] {
        Form().Button1->click();
        EXPECT_TRUE(WaitUntil([] { return !DownloadRunning; }));
        // The signature is valid here, so the refusal comes from the start itself. The window
        // shows the same two texts as for a changed installer.
        ExpectEndedWith(178, T(179));
        Form().Button3->click();
    });
    ExpectNothingStarted();
}

TEST_F(UpdateWindow, StoppingAsksFirstAndTheEndLaterStartsNothing) {
    if (!Site("stall", InstallerScript(marker_))) GTEST_SKIP() << skip_;
    const int64_t half = static_cast<int64_t>(fs::file_size(SiteInstaller())) / 2;
    Offer([&] {
        Form().Button1->click();
        EXPECT_TRUE(WaitUntil([&] { return Form().dxfProgressBar1->value() == half; }));
        // One download at a time.
        EXPECT_EQ(Form().StartDownload(site_.Base(), kInstallerPath, InstallerFileName), -1);
        // Esc asks as closing does; No keeps the download going.
        AnswerQuestion(QMessageBox::No);
        QTest::keyClick(&Form(), Qt::Key_Escape);
        EXPECT_TRUE(Form().isVisible());
        EXPECT_EQ(DownloadState, 2);
        AnswerQuestion(QMessageBox::No);
        Form().Button3->click();
        EXPECT_TRUE(Form().isVisible());
        AnswerQuestion(QMessageBox::Yes);
        Form().Button3->click();
    });
    // The window is closed; the end arrives on it later.
    EXPECT_TRUE(WaitUntil([] { return !DownloadRunning; }));
    ExpectEndedWith(178, T(179));
    ExpectNothingStarted(false);
}

// Counts the question boxes that come up. One left up is answered No after
// 10 s, so a question that stays where it may not fails the test instead of
// hanging it.
class QuestionWatch {
  public:
    QuestionWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box != seen_) {
                    ++count_;
                    since_.start();
                }
                seen_ = box;
                if (since_.hasExpired(10000)) box->button(QMessageBox::No)->click();
            }
        });
        timer_.start(5);
    }
    int Count() const { return count_; }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    QMessageBox* seen_ = nullptr;
    int count_ = 0;
};

// Inside the offer: the download started and half of it in (stall mode).
void DownloadHalf(TForm3& form, const fs::path& installer) {
    form.Button1->click();
    const int64_t half = static_cast<int64_t>(fs::file_size(installer)) / 2;
    EXPECT_TRUE(WaitUntil([&] { return form.dxfProgressBar1->value() == half; }));
}

// While the question is up (asked by the next close), then() runs in its loop.
void WhileTheQuestionIsUp(TForm3& form, const QuestionWatch& questions,
                          const std::function<void()>& then) {
    QTimer::singleShot(0, [&questions, then] {
        EXPECT_TRUE(WaitUntil([&] { return questions.Count() == 1; }));
        then();
    });
    form.Button3->click();
}

// The program's end (a signal, the session's end) stops a download without
// the question, and also while the question is up; the partial file goes.
TEST_F(UpdateWindow, TheProgramsEndStopsTheDownloadWithoutAQuestion) {
    for (const bool questionUp : {false, true}) {
        SCOPED_TRACE(questionUp ? "with the question up" : "while downloading");
        form_.reset();
        if (!Site("stall", InstallerScript(marker_))) GTEST_SKIP() << skip_;
        QuestionWatch questions;
        // As the main window ends: then it cancels the modal windows.
        const auto end = [this] {
            Form().EndWithoutQuestion();
            static_cast<QDialog&>(Form()).reject();
        };
        Offer([&] {
            DownloadHalf(Form(), SiteInstaller());
            if (questionUp)
                WhileTheQuestionIsUp(Form(), questions, end);
            else
                end();
        });
        EXPECT_EQ(questions.Count(), questionUp ? 1 : 0);
        EXPECT_TRUE(WaitUntil([] { return !DownloadRunning; }));
        EXPECT_EQ(DownloadState, 3);
        ExpectNothingStarted(false);
        site_.Stop();
    }
}

// A download that fails behind the question takes the question away; the
// window stays and shows the failure.
TEST_F(UpdateWindow, AQuestionOutlivedByItsDownloadGoesAway) {
    if (!Site("stall", InstallerScript(marker_))) GTEST_SKIP() << skip_;
    QuestionWatch questions;
    Offer([&] {
        DownloadHalf(Form(), SiteInstaller());
        // While the question is up the transfer fails (here: it is cut).
        WhileTheQuestionIsUp(Form(), questions, [this] { Form().IdHTTP1.Disconnect(); });
        EXPECT_EQ(QApplication::activeModalWidget(), &Form());
        EXPECT_TRUE(Form().isVisible());
        ExpectEndedWith(178, T(179));
        Form().Button3->click();  // OK: no question after the end
    });
    EXPECT_EQ(questions.Count(), 1);
    ExpectNothingStarted(false);
}

TEST_F(UpdateWindow, AFailedPreparationEndsAtOnce) {
    // The download folder is a link to elsewhere: refused.
    fs::create_directories(dir_.path() / "elsewhere");
    // The refusal comes before any request, so this test needs neither a server nor openssl.
    fs::create_directory_symlink(dir_.path() / "elsewhere", dir_.path() / "Update");
    Offer([&] {
        Form().Button1->click();
        // There is no wait before this check: the window must have reached its end state by the
        // time the click returns.
        ExpectEndedWith(178, T(179));
        EXPECT_FALSE(DownloadRunning);
        Form().Button3->click();  // no question after the end
    });
    EXPECT_TRUE(fs::exists(program_));
}

}  // namespace
}  // namespace wk::test
