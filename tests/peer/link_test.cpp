// The program's side of the peer link against test peers on loopback: the
// connection object's login, format and frame request handling, the
// message layout on the wire, and the rules that keep players in check.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>

#include "app/core/failed_logins.h"
#include "notify/camera_port.h"
#include "notify/internet.h"
#include "platform/peer/peer_wire.h"
#include "remote/peer_link_api.h"
#include "tests/peer/peer_test_util.h"
#include "tests/support/simulated_net.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// Four cameras with fixed answers and a record of the frame requests. Indexes here start at 0
// while the wire counts from 1, so index 2 is camera 3.
class FakeCameras : public CameraPort {
  public:
    int CameraCount() const override { return 4; }
    bool Running(int i) const override { return i != 2; }  // camera 3 is stopped
    double SystemFps(int) const override { return 25; }
    bool SharesPictures(int i) const override { return i != 1; }  // camera 2 does not share
    bool Motion(int) const override { return false; }
    bool ClaimPictureRequest(int, PictureMode, const std::string&) override { return false; }
    bool PictureRequestPending(int, PictureMode) const override { return false; }
    bool WaitPictureServed(int, PictureMode, uint32_t, const std::atomic<bool>&) override {
        return false;
    }
    void WakePictureWaits() override {}
    void SetPeerFrameRequest(int index, bool on) override {
        // Tests read the record under this same mutex.
        std::lock_guard lock(mutex);
        requests.emplace_back(index, on);
    }
    bool OutputFormat(int index, std::vector<uint8_t>& header) const override {
        // Byte 4 tells the cameras apart: index 3 gives 103, which the format test expects for
        // camera 4.
        header.assign(40, 0);
        header[0] = 40;
        header[4] = static_cast<uint8_t>(100 + index);  // a width per camera
        return true;
    }
    std::mutex mutex;
    std::vector<std::pair<int, bool>> requests;
};

class PeerLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("WK_PEER_PORT", "0", 1);
        net_->Set(true, "127.0.0.1");
        SetConnectionBackendFactory(SimulatedFactory(net_));
        internet_ = std::make_unique<TInternet>();
        link_ = new TDX_Play(internet_.get());
        internet_->Cameras = &cams_;
        internet_->PeerReadUser = [this](std::string& u) {
            u = user_;
            return userRead_;
        };
        internet_->PeerReadPassword = [](std::string& p) {
            p = "Secret12";
            return 0;
        };
        internet_->PeerLogins.maxFailures = 100;
        internet_->Logins = &logins_;
        internet_->OnPlayersChange = [this](QObject* sender) {
            EXPECT_EQ(sender, internet_.get());
            ++playersChanges_;
        };
        ASSERT_EQ(link_->Open("", 0, true, "WK_jan", "WK_"), 0);
        port_ = link_->ListenPort();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        internet_.reset();
        SetConnectionBackendFactory({});
        ::unsetenv("WK_PEER_PORT");
    }
    static FailedLoginRules Lenient() {
        FailedLoginRules r;
        r.freeFailures = 1000;
        return r;
    }
    // A player in the session; logged in when asked.
    std::unique_ptr<TestPeer> Viewer(bool logIn, const std::string& name = "viewer") {
        auto p = std::make_unique<TestPeer>();
        const int before = link_->Players();
        EXPECT_EQ(p->Join(port_, name), 0);
        EXPECT_TRUE(PumpUntil([&] { return link_->Players() == before + 1; }));
        if (logIn) {
            p->Send(kPeerLoginRequest, 0, "janSecret12");
            auto a = p->Next();
            EXPECT_TRUE(a && a->type == kPeerLoginAccepted);
        }
        return p;
    }
    // A format request for camera 1, which is always answered: whatever
    // was sent before it has been handled once its answer comes.
    void ExpectOnlySentinel(TestPeer& p, const char* what) {
        SCOPED_TRACE(what);
        p.Send(kPeerFormatRequest, 1);
        auto a = p.Next();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type, kPeerVideoFormat);
        EXPECT_EQ(a->camera, 1);
    }

    std::shared_ptr<SimulatedConnection> net_ = std::make_shared<SimulatedConnection>();
    std::unique_ptr<TInternet> internet_;
    TDX_Play* link_ = nullptr;
    FakeCameras cams_;
    FailedLogins logins_{Lenient()};
    std::string user_ = "jan";
    int userRead_ = 0;
    int port_ = 0;
    int playersChanges_ = 0;
};

// Name and password are joined with no separator, "jan" + "Secret12", and compared by exact case.
// One connection sends the whole table, so a rejection must not spoil the next attempt.
TEST_F(PeerLinkTest, LoginIsTheUserNameJoinedToThePassword) {
    struct Case {
        const char* login;
        uint32_t answer;
    } cases[] = {
        {"janSecret12", kPeerLoginAccepted},
        {"jan Secret12", kPeerLoginRejected},
        {"JanSecret12", kPeerLoginRejected},
        {"janSecret1", kPeerLoginRejected},
        {"", kPeerLoginRejected},
        {"janSecret12", kPeerLoginAccepted},  // accepted again after a rejection
    };
    auto p = Viewer(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        p->Send(kPeerLoginRequest, 0, c.login);
        auto a = p->Next();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type, c.answer);
        EXPECT_EQ(a->camera, 0);
        EXPECT_EQ(a->flag, 0);
        EXPECT_TRUE(a->data.empty());
        // An answer without data is 24 bytes: a 20-byte head, no data and four zero bytes at the
        // end. The type fits in the first byte, so the other 23 are zero.
        EXPECT_EQ(a->raw, std::vector<uint8_t>({static_cast<uint8_t>(c.answer),
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0}));
    }
}

TEST_F(PeerLinkTest, ANonAsciiUserNameIsComparedInThePeersEightBitText) {
    user_ = "Łukasz";  // stored as UTF-8
    auto p = Viewer(false);
    // The stored bytes themselves are refused: the name must be converted before the comparison,
    // where its first letter shrinks from two bytes to one.
    p->Send(kPeerLoginRequest, 0,
            "Łukasz"
            "Secret12");  // the UTF-8 bytes
    auto a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginRejected);
    // The escape ends at "u", which is no hex digit, so the string starts with the single byte A3.
    p->Send(kPeerLoginRequest, 0, "\xa3ukaszSecret12");  // Windows-1250
    a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginAccepted);
}

TEST_F(PeerLinkTest, UnreadableOrEmptyStoredCredentialsGetNoAnswer) {
    auto p = Viewer(false);
    // The store fails, then holds an empty name, then works again.
    int reads = 0;
    internet_->PeerReadUser = [&](std::string& u) {
        ++reads;
        // The failing read still fills in "jan", so the link has to go by the return code and not
        // by the text. The second read succeeds with an empty name, and "Secret12" would then
        // match name plus password if empty names were let through.
        u = reads == 1 ? "jan" : reads == 2 ? "" : "jan";
        return reads == 1 ? -2 : 0;
    };
    p->Send(kPeerLoginRequest, 0, "janSecret12");
    p->Send(kPeerLoginRequest, 0, "Secret12");
    p->Send(kPeerLoginRequest, 0, "janSecret12");
    // The first answer to arrive is the acceptance, which shows that the two earlier logins got
    // none. Three reads mean the name is fetched anew for each login.
    auto a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginAccepted);
    EXPECT_EQ(reads, 3);
}

TEST_F(PeerLinkTest, RequestsThatMustBeIgnoredLeaveTheSessionWorking) {
    auto p = Viewer(true);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    // Builds a valid message, then stretches it to the wanted length and overwrites the data size
    // at offset 16, low byte first. Size 5 in a block of 24 claims 20 + 5 = 25 bytes, one more
    // than there are.
    auto header = [](uint32_t type, int32_t cam, int32_t size, size_t total) {
        auto b = BuildPeerMessage(type, cam, 0, nullptr, 0);
        b.resize(total, 0);
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<uint8_t>(size >> (8 * i));
        return b;
    };
    const Case cases[] = {
        {"camera 3 stopped", BuildPeerMessage(kPeerFormatRequest, 3, 0, nullptr, 0)},
        {"camera 9 in the four-camera layout",
         BuildPeerMessage(kPeerFormatRequest, 9, 0, nullptr, 0)},
        {"camera 0", BuildPeerMessage(kPeerFormatRequest, 0, 0, nullptr, 0)},
        {"camera 2 does not share", BuildPeerMessage(kPeerFormatRequest, 2, 0, nullptr, 0)},
        {"a block of 12 bytes", std::vector<uint8_t>(12, 3)},
        {"data size -1", header(kPeerFormatRequest, 1, -1, 24)},
        {"data size beyond the block", header(kPeerFormatRequest, 1, 5, 24)},
        {"type 4 from a peer", BuildPeerMessage(kPeerVideoFormat, 1, 0, nullptr, 0)},
        {"type 7 from a peer", BuildPeerMessage(kPeerVideoFrame, 1, 0, nullptr, 0)},
    };
    // The same connection goes through the table, so each sentinel also proves that the player is
    // still logged in after the bad block.
    for (const Case& c : cases) {
        p->SendRaw(c.block);
        ExpectOnlySentinel(*p, c.what);
    }
}

TEST_F(PeerLinkTest, FormatAnswerCarriesTheCompressedFormatOfTheCamera) {
    auto p = Viewer(true);
    // Only the low byte of the type counts.
    p->Send(256 + kPeerFormatRequest, 4);
    // The request's type was sent with 256 added, which leaves the low byte unchanged, so it must
    // be answered like a plain one.
    auto a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerVideoFormat);
    EXPECT_EQ(a->camera, 4);
    ASSERT_EQ(a->data.size(), 40u);
    EXPECT_EQ(a->data[4], 103);
    // 20 bytes of head, 40 of format and 4 closing zeros.
    ASSERT_EQ(a->raw.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(a->raw.end() - 4, a->raw.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(PeerLinkTest, FrameRequestsSetAndWithdrawTheCamerasRequest) {
    auto p = Viewer(true);
    auto stranger = Viewer(false);
    p->Send(kPeerFrameRequest, 1);
    p->Send(kPeerFrameWithdrawn, 1);
    p->Send(kPeerFrameRequest, 2);         // camera 2 does not share
    p->Send(kPeerFrameRequest, 5);         // no such camera
    stranger->Send(kPeerFrameRequest, 4);  // not logged in
    // Messages of two connections have no order between them. The answer to this later login shows
    // that the stranger's frame request was handled before the record is checked.
    stranger->Send(kPeerLoginRequest, 0, "x");
    ASSERT_TRUE(stranger->Next());
    ExpectOnlySentinel(*p, "requests");
    std::lock_guard lock(cams_.mutex);
    // Camera 1 on the wire arrives as index 0; the requests for cameras 2, 5 and 4 leave no entry.
    EXPECT_EQ(cams_.requests, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
}

TEST_F(PeerLinkTest, FramesGoToLoggedInPlayersOnlyInTheirExactLayout) {
    auto in = Viewer(true);
    auto out = Viewer(false);
    std::vector<uint8_t> frame(5000);
    // Neighbouring bytes differ, and values wrap at 256 (i = 37 gives 260, stored as 4), so
    // shifted or lost bytes would show in the comparison.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_EQ(link_->SendToAll(kPeerVideoFrame, 2, 1, frame.data(), 5000), 0);
    auto a = in->Next();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->raw.size(), 5024u);
    const std::vector<uint8_t> head(a->raw.begin(), a->raw.begin() + 20);
    // Type 7, camera 2, flag 1, a zero field, then the size: 5000 is 0x1388, sent low byte first
    // as 88 13.
    EXPECT_EQ(head, std::vector<uint8_t>(
                        {7, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x13, 0, 0}));
    EXPECT_EQ(a->data, frame);
    EXPECT_EQ(std::vector<uint8_t>(a->raw.end() - 4, a->raw.end()), std::vector<uint8_t>(4, 0));
    // The other player's first message is the answer to its own login.
    out->Send(kPeerLoginRequest, 0, "nobody");
    auto b = out->Next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, kPeerLoginRejected);
}

// The second player asks first. An answer looked up by name would go to the one who joined
// earlier, as SendTo does, so replies must follow the connection they came from.
TEST_F(PeerLinkTest, AnswersReachTheRequesterAmongPlayersOfOneName) {
    auto first = Viewer(false, "viewer");
    auto second = Viewer(false, "viewer");
    second->Send(kPeerLoginRequest, 0, "janSecret12");
    auto a = second->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginAccepted);
    ExpectOnlySentinel(*second, "format");
    first->Send(kPeerLoginRequest, 0, "wrong");
    auto b = first->Next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, kPeerLoginRejected);
}

TEST_F(PeerLinkTest, RepeatedFailedLoginsAreSlowedThenPutOut) {
    FailedLoginRules rules;
    rules.freeFailures = 0;
    rules.firstDelay = 300ms;
    FailedLogins slowed(rules);
    internet_->Logins = &slowed;
    internet_->PeerLogins.maxFailures = 3;
    auto p = Viewer(false);
    // The right login while a rejection is still delayed counts for nothing
    // (both in one write, so they are handled one right after the other).
    std::vector<uint8_t> both;
    for (const std::string login : {"wrong", "janSecret12"}) {
        const auto m = BuildPeerMessage(kPeerLoginRequest, 0, 0, login.data(),
                                        static_cast<uint32_t>(login.size()));
        const auto f = peerwire::EncodeData(p->client.HostId(), m.data(), m.size());
        both.insert(both.end(), f.begin(), f.end());
    }
    ASSERT_EQ(::send(p->client.Fd(), both.data(), both.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(both.size()));
    auto a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginRejected);
    for (int i = 0; i < 2; ++i) {
        p->Send(kPeerLoginRequest, 0, "wrong");
        auto r = p->Next();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, kPeerLoginRejected);
    }
    EXPECT_TRUE(p->WaitClosed());
    EXPECT_TRUE(PumpUntil([&] { return link_->Players() == 1; }));
}

TEST_F(PeerLinkTest, PlayersThatNeverLogInArePutOut) {
    // Shortened before the players join, so the wait for the idle one takes about a second.
    link_->LoginTimeoutMs = 1000;
    auto idle = Viewer(false);
    auto in = Viewer(true);
    EXPECT_TRUE(idle->WaitClosed());
    // The two left are the program's own player and the one that logged in.
    EXPECT_TRUE(PumpUntil([&] { return link_->Players() == 2; }));
    ExpectOnlySentinel(*in, "still served");
}

TEST_F(PeerLinkTest, PlayersAreCountedAndARemoteNamedLikeTheProgramCannotCloseIt) {
    EXPECT_EQ(link_->Players(), 1);
    const int changes = playersChanges_;
    {
        auto impostor = Viewer(false, "WK_");
        auto second = Viewer(false);
        EXPECT_EQ(link_->Players(), 3);
        // One change for each join; the two departures at the end of the block bring it to four.
        EXPECT_TRUE(PumpUntil([&] { return playersChanges_ == changes + 2; }));
        // The session is full with the program's own player and two more.
        TestPeer third;
        // Three players fill the session, so this join is refused with -3 and adds no change.
        EXPECT_EQ(third.Join(port_), -3);
    }
    EXPECT_TRUE(PumpUntil([&] { return link_->Players() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return playersChanges_ == changes + 4; }));
    // The departed impostor bore the name of the program's own player, yet the session must stay
    // open.
    EXPECT_TRUE(link_->IsOpen());
    // Opening an open session only stores what it was given.
    EXPECT_EQ(link_->Open("host", 1, true, "WK_other", "me"), 0);
    EXPECT_EQ(link_->SessionName, "WK_other");
    EXPECT_EQ(link_->Host, "host");
    EXPECT_EQ(link_->ListenPort(), port_);
    // The fields hold the new values, but the running session keeps its port and still announces
    // the name it was opened with.
    EXPECT_EQ(PeerClient::Enumerate("127.0.0.1", port_, 5000),
              std::optional<std::string>("WK_jan"));
    EXPECT_EQ(link_->Close(), 0);
    EXPECT_FALSE(link_->IsOpen());
    EXPECT_EQ(link_->Players(), 0);
    // With the session closed, sending reports -1.
    EXPECT_EQ(link_->SendToAll(kPeerVideoFrame, 1, 0, nullptr, 0), -1);
}

TEST_F(PeerLinkTest, SendToNamedPlayerGoesToTheFirstOfThatName) {
    auto p = Viewer(false, "alpha");
    // This player has not logged in: a send by name reaches it all the same, unlike SendToAll. An
    // unknown name gives -1.
    EXPECT_EQ(link_->SendTo("alpha", kPeerLoginAccepted, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(link_->SendTo("nobody", kPeerLoginAccepted, 0, 0, nullptr, 0), -1);
    auto a = p->Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, kPeerLoginAccepted);
}

}  // namespace
}  // namespace wk::test
