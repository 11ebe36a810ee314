// The download thread and its HTTP client against a local server: whole
// files with and without a length, the work events, failures and a stop.
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include "app/core/globals.h"
#include "notify/update_download.h"
#include "notify/update_install.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

// The client's callbacks lock mutex_ because the transfer does not run on the test's thread. Tests
// read begins_ and works_ directly only after Run has joined the thread. While a transfer is going
// they take a copy through Works().
class Download : public UpdateFixture {
  protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        payload_.resize(300000);
        // The i / 251 term shifts the pattern, so that it does not simply repeat every 256 bytes:
        // byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 as a char. A lost, doubled or
        // misplaced block therefore shows up in the comparison.
        for (size_t i = 0; i < payload_.size(); ++i)
            payload_[i] = static_cast<char>(i * 7 + i / 251);
        WriteFileBytes(SiteInstaller(), payload_);
        WriteFileBytes(SiteInstaller().string() + ".sig", std::string(64, 's'));
        local_ = dir_.path() / "setup.run";
        http_.OnWorkBegin = [this](int64_t n) {
            std::lock_guard lock(mutex_);
            begins_.push_back(n);
        };
        http_.OnWork = [this](int64_t n) {
            std::lock_guard lock(mutex_);
            works_.push_back(n);
        };
        http_.OnWorkEnd = [this] { ++ends_; };
    }

    // The assignment to site_ destroys the previous LocalSite, which kills its server before the
    // next one starts. Host is set anew each time because every server reports its own port. On
    // false the caller skips its test with skip_ as the reason.
    bool Serve(const std::string& mode) {
        std::string why;
        site_ = std::make_unique<LocalSite>();  // a fresh server each time
        if (!site_->Start(SiteRoot(), mode, &why)) {
            skip_ = why;
            return false;
        }
        http_.Host = site_->Base();
        return true;
    }

    // Starts the thread and waits for its end event on this thread.
    void Run(const std::function<void()>& whileRunning = {}) {
        thread_ = std::make_unique<THTTP_GetFileThread>(http_);
        thread_->FileName = local_.string();
        thread_->RemotePath = kInstallerPath;
        // This runs on the test's thread while WaitUntil turns the event loop. ended_ is set last,
        // so error_ already holds its final text when the wait below returns. A test that calls
        // Run again must first clear ended_, or the second wait would end at once.
        thread_->OnTerminate = [this](THTTP_GetFileThread* t) {
            t->Join();
            error_ = t->ErrorText;
            ended_ = true;
        };
        ASSERT_TRUE(thread_->Start(&context_));
        if (whileRunning) whileRunning();
        ASSERT_TRUE(WaitUntil([this] { return ended_.load(); }));
        thread_->Join();
    }
    std::vector<int64_t> Works() {
        std::lock_guard lock(mutex_);
        return works_;
    }

    std::unique_ptr<LocalSite> site_;
    std::string skip_;
    std::string payload_;
    fs::path local_;
    UpdateHttpClient http_;
    QObject context_;
    std::unique_ptr<THTTP_GetFileThread> thread_;
    std::atomic<bool> ended_{false};
    // An ASSERT inside Run leaves only Run, not the test. If the first run never ends, this text
    // remains and the later comparison of error_ fails.
    std::string error_ = "not ended";
    std::mutex mutex_;
    std::vector<int64_t> begins_, works_;
    std::atomic<int> ends_{0};
};

TEST_F(Download, WholeFileWithAndWithoutContentLength) {
    for (const char* mode : {"len", "chunked"}) {
        SCOPED_TRACE(mode);
        // All the records are cleared per mode, since the checks below count the events of a
        // single run.
        begins_.clear();
        works_.clear();
        ends_ = 0;
        ended_ = false;
        if (!Serve(mode)) GTEST_SKIP() << skip_;
        // A file left from before is replaced, not appended to.
        WriteFileBytes(local_, "old old old");
        Run();
        EXPECT_EQ(error_, "");
        EXPECT_EQ(ReadFileBytes(local_), payload_);
        EXPECT_EQ(ReadFileBytes(local_.string() + ".sig"), std::string(64, 's'));
        // Without a Content-Length the begin event reports -1; the work events must still add up
        // to 300000 in both modes.
        const int64_t expectLength = std::string(mode) == "len" ? 300000 : -1;
        EXPECT_EQ(begins_, std::vector<int64_t>{expectLength});
        ASSERT_FALSE(works_.empty());
        EXPECT_EQ(works_.back(), 300000);
        // The work events carry running totals rather than block sizes, so they may never go down.
        EXPECT_TRUE(std::is_sorted(works_.begin(), works_.end()));
        EXPECT_EQ(ends_, 1);  // the signature comes without events
    }
}

TEST_F(Download, SendsTheRequestHeadersOfTheUpdateClient) {
    if (!Serve("len")) GTEST_SKIP() << skip_;
    Run();
    const std::string log = site_->Requests();
    // The newline belongs to the search: without it the text would also match the request for the
    // .sig file, whose path begins the same way.
    EXPECT_NE(log.find("GET /linux/wyrlakamera-setup.run\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /linux/wyrlakamera-setup.run.sig\n"), std::string::npos);
    for (const char* h : {"User-Agent: Mozilla/3.0 (compatible; Wyrl Camera)", "Pragma: no-cache",
                          "Cache-Control: no-cache, max-age=0", "Accept: text/html, */*"})
        EXPECT_NE(log.find(h), std::string::npos) << h << "\n" << log;
    // Expires: two days before now.
    const size_t at = log.find("Expires: ");
    ASSERT_NE(at, std::string::npos);
    std::tm tm{};
    // The 9 skips the characters of "Expires: ". timegm below reads the broken-down time as UTC,
    // where mktime would shift it by the local zone. The result should be 172800 seconds, give or
    // take two minutes.
    ASSERT_NE(strptime(log.c_str() + at + 9, "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr);
    const double ago = std::difftime(std::time(nullptr), timegm(&tm));
    EXPECT_NEAR(ago, 2 * 24 * 3600, 120);
}

TEST_F(Download, FailuresEndWithTheDownloadErrorAndLeaveNoFile) {
    struct Case {
        const char* name;
        const char* mode;
        std::function<void()> setup;
    } cases[] = {
        {"no installer on the site", "len", [this] { fs::remove(SiteInstaller()); }},
        {"no signature on the site", "len",
         [this] { fs::remove(SiteInstaller().string() + ".sig"); }},
        {"connection cut half way", "cut", [] {}},
        {"installer over its limit", "len", [this] { http_.MaxInstallerBytes = 299999; }},
        {"signature over its limit", "len", [this] { http_.MaxSignatureBytes = 63; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended_ = false;
        WriteFileBytes(SiteInstaller(), payload_);
        WriteFileBytes(SiteInstaller().string() + ".sig", std::string(64, 's'));
        http_.MaxInstallerBytes = UpdateHttpClient{}.MaxInstallerBytes;
        http_.MaxSignatureBytes = UpdateHttpClient{}.MaxSignatureBytes;
        c.setup();
        if (!Serve(c.mode)) GTEST_SKIP() << skip_;
        Run();
        EXPECT_EQ(error_, "Błąd pobierania !");
        EXPECT_FALSE(fs::exists(local_));
        EXPECT_FALSE(fs::exists(local_.string() + ".sig"));
    }
    // Nothing listening at all.
    ended_ = false;
    http_.Host = "http://127.0.0.1:1";
    Run();
    EXPECT_EQ(error_, "Błąd pobierania !");
}

TEST_F(Download, DisconnectStopsAStalledTransfer) {
    if (!Serve("stall")) GTEST_SKIP() << skip_;
    Run([this] {
        // Half the file is in; the server sends no more.
        ASSERT_TRUE(WaitUntil([this] {
            const auto w = Works();
            return !w.empty() && w.back() == 150000;
        }));
        http_.Disconnect();
    });
    EXPECT_EQ(error_, "Błąd pobierania !");
    EXPECT_FALSE(fs::exists(local_));
}

// A site that announces 10^15 bytes is refused on its headers; one whose
// body never ends is cut at the limit. Neither leaves a file, and the file
// never grows beyond the limit meanwhile.
TEST_F(Download, AnInstallerBeyondTheLimitIsRefusedAndLeavesNoFile) {
    for (const char* mode : {"huge", "endless"}) {
        SCOPED_TRACE(mode);
        ended_ = false;
        begins_.clear();
        works_.clear();
        if (!Serve(mode)) GTEST_SKIP() << skip_;
        const bool huge = std::string(mode) == "huge";
        // The default limit for the announced length, a small one for the stream.
        http_.MaxInstallerBytes = huge ? UpdateHttpClient{}.MaxInstallerBytes : 1 << 20;
        uintmax_t largest = 0;
        Run([&] {
            WaitUntil([&] {
                std::error_code ec;
                const uintmax_t size = fs::file_size(local_, ec);
                if (!ec) largest = std::max(largest, size);
                return ended_.load();
            });
        });
        EXPECT_EQ(error_, "Błąd pobierania !");
        EXPECT_FALSE(fs::exists(local_));
        EXPECT_LE(largest, uintmax_t{1} << 20);
        const auto works = Works();
        if (huge) {
            // Refused before any of the body was taken.
            EXPECT_TRUE(works.empty()) << works.back();
        } else {
            ASSERT_FALSE(works.empty());
            EXPECT_LE(works.back(), int64_t{1} << 20);
        }
    }
}

TEST_F(Download, ADisconnectBeforeTheStartStillCounts) {
    if (!Serve("len")) GTEST_SKIP() << skip_;
    // A disconnect is remembered by the client, not by a thread: the Run that follows fails
    // although the server is ready, and the same client works again only after Reconnect.
    http_.Disconnect();
    Run();
    EXPECT_EQ(error_, "Błąd pobierania !");
    http_.Reconnect();
    ended_ = false;
    Run();
    EXPECT_EQ(error_, "");
}

}  // namespace
}  // namespace wk::test
