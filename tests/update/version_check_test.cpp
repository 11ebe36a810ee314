// The version check: the page text against the program's own version, and
// when the check may run at all.
#include <gtest/gtest.h>

#include "app/core/globals.h"
#include "notify/update_api.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "platform/settings/registry.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

// Fixture that answers the online test, the program's own version and the page fetch from its
// members. The hooks capture this and read the members at call time, so a test changes a member
// and the next check sees it, without installing anything again.
class VersionCheck : public UpdateFixture {
  protected:
    // The base set-up runs first and these hooks are assigned after it, so they are the ones in
    // force when the test body starts.
    void SetUp() override {
        UpdateFixture::SetUp();
        UpdateEnv().online = [this] { return online; };
        UpdateEnv().fileVersion = [this] { return current; };
        UpdateEnv().httpGet = [this](const std::string& host, const std::string& path,
                                     std::string& text) {
            ++fetches;
            askedHost = host;
            askedPath = path;
            text = page;
            // The text is filled in even when the result reports a failure, so a test with -1
            // shows that the result decides and not the text that came along.
            return fetchResult;
        };
    }
    bool online = true;
    std::string current = "2.23.1.0";
    std::string page;
    int fetchResult = 0;
    int fetches = 0;
    std::string askedHost, askedPath;
};

TEST_F(VersionCheck, ComparesThePageTextAsAPlainString) {
    struct Case {
        const char* current;
        std::string page;
        int newer;            // IsNewerVersion
        std::string offered;  // CheckNewVersion
    } cases[] = {
        {"2.23.1.0", "2.24.0.0", 1, "2.24.0.0"},
        {"2.23.1.0", "3.0.0.0", 1, ""},  // newer, but the first characters differ
        {"2.23.1.0", "2.23.1.0", 0, ""},
        {"2.23.1.0", "2.3.0.0", 1, "2.3.0.0"},        // '3' > '2' at the third place
        {"2.9.0.0", "2.10.0.0", 0, ""},               // no numeric comparison
        {"2.23.1.0", "2.23.1.0.1", 1, "2.23.1.0.1"},  // longer wins over its prefix
        {"2.23.1.0", "2.23.1", 0, ""},
        {"2.23.1.0", "2.23.1.0\r\n", 1, "2.23.1.0\r\n"},  // kept exactly as received
        {"2.23.1.0", "", 0, ""},
        {"2.23.1.0", std::string("2.23.1.\xC3\xA9", 8), 1, std::string("2.23.1.\xC3\xA9", 8)},
        {"", "2.0.0.1", 1, ""},  // an empty own version never matches
    };
    // In the non-ASCII case the length 8 keeps seven ASCII characters and the byte 0xC3, half of a
    // UTF-8 character. It must sort above '0' as an unsigned byte and come back unaltered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current + std::string(" vs ") + c.page);
        current = c.current;
        page = c.page;
        std::string text;
        EXPECT_EQ(IsNewerVersion(current, text), c.newer);
        EXPECT_EQ(text, c.page);
        EXPECT_EQ(CheckNewVersion(), c.offered);
    }
    EXPECT_EQ(askedPath, "/last_version.html");
}

TEST_F(VersionCheck, OfflineOrAFailedFetchOffersNothing) {
    page = "2.24.0.0";
    online = false;
    EXPECT_EQ(CheckNewVersion(), "");
    EXPECT_EQ(fetches, 0);  // offline, the site is not asked

    online = true;
    fetchResult = -1;
    std::string text;
    // A failed fetch gives -1, distinct from the 0 of a page that is not newer; CheckNewVersion
    // turns both into an empty string.
    EXPECT_EQ(IsNewerVersion(current, text), -1);
    EXPECT_EQ(CheckNewVersion(), "");

    fetchResult = 0;
    // An exception from the client must end as the same -1 and not escape to the caller.
    UpdateEnv().httpGet = [](const std::string&, const std::string&, std::string&) -> int {
        throw std::runtime_error("client failed");
    };
    EXPECT_EQ(IsNewerVersion(current, text), -1);
    EXPECT_EQ(CheckNewVersion(), "");
}

TEST_F(VersionCheck, TheSiteAndKeyAreSettingsWithDefaults) {
    page = "2.24.0.0";
    EXPECT_EQ(CheckNewVersion(), "2.24.0.0");
    EXPECT_EQ(askedHost, "www.wyrlakamera.example");
    {
        // The defaults were written, as every read-with-default does.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
        EXPECT_EQ(reg.ReadString("Update Host"), "www.wyrlakamera.example");
    }
    EXPECT_EQ(UpdateKey(), kDefaultUpdateKey);

    // The new settings take effect on the very next check, so host and key are not kept from the
    // earlier calls.
    SetUpdateSettings("http://127.0.0.1:8080", "KEY");
    EXPECT_EQ(CheckNewVersion(), "2.24.0.0");
    EXPECT_EQ(askedHost, "http://127.0.0.1:8080");
    EXPECT_EQ(UpdateKey(), "KEY");
}

TEST(UpdateUrl, BareHostsGoByHttps) {
    EXPECT_EQ(UpdateUrl("www.wyrlakamera.example", "/last_version.html"),
              "https://www.wyrlakamera.example/last_version.html");
    // The slash ending the host and the one starting the path become a single slash, and a scheme
    // already present is kept.
    EXPECT_EQ(UpdateUrl("http://127.0.0.1:8080/", "/linux/a.run"),
              "http://127.0.0.1:8080/linux/a.run");
    // A port does not count as a scheme, and a path without a leading slash gets one.
    EXPECT_EQ(UpdateUrl("site.example:8443", "x"), "https://site.example:8443/x");
}

}  // namespace
}  // namespace wk::test
