// The directory login against the simulator on loopback, with the login
// periods on a fake clock.
#include "base/TickClock.h"
#include "platform/abonix/Abonix.h"
#include "platform/livrane/Livrane.h"
#include "protocol/LoginPackets.h"
#include "protocol/Md5.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirDev.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/tests/Recorder.h"
#include "serverclient/tests/SimFleetFixture.h"
#include "simserver/CSimServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class LoginTest : public ::testing::Test {
protected:
    // Each test gets a login object of its own instead of the shared one. The timings here pass in
    // real time and are kept short, while the 5, 30 and 60 s periods move with the fake clock. The
    // reconnect count is global and therefore set anew.
    void SetUp() override
    {
        SetReconnectCount(3);
        ASSERT_TRUE(m_sim.Start());
        m_login = std::make_unique<CIDirLogin>();
        LoginTimings timings;
        timings.pollMs = 10;
        timings.replyWaitMs = 300;
        timings.sendWaitMs = 300;
        m_login->SetTimings(timings);
        m_login->SetStatusCallback(&m_statuses, RecordStatus);
    }
    // Destroying the login first lets it log out while the simulator still runs.
    void TearDown() override { m_login.reset(); }

    // Port 0 stands for the fixture's own simulator. The return value 0 says just that the attempt
    // has begun; how it ends arrives later as a status.
    void LogIn(const char* user = "admin", const char* password = "123456", bool noRelogin = false, int port = 0)
    {
        ASSERT_EQ(
            0, m_login->Login("127.0.0.1", port ? port : m_sim.LoginPort(), "zuq", user, password, noRelogin, false));
    }
    // Waits until index + 1 statuses are there, so statuses are checked by their position and a
    // surplus one shifts the later checks. A failed assertion ends this helper, not the calling
    // test.
    void ExpectStatus(size_t index, int status)
    {
        ASSERT_TRUE(m_statuses.WaitFor(index + 1)) << "status " << index << " never came";
        EXPECT_EQ(status, m_statuses.At(index)) << "status " << index;
    }

    // The clock comes first and the login last, so the login is destroyed before the recorder, the
    // simulator and the clock it relies on.
    CFakeClock m_clock{1000000};
    CScopedClock m_scopedClock{&m_clock};
    CSimServer m_sim{TestFleet()};
    CStatusRecorder m_statuses;
    std::unique_ptr<CIDirLogin> m_login;
};

TEST_F(LoginTest, SuccessTellsTheOutsideLibrariesInOrder)
{
    CTextRecorder calls;
    // Both outside libraries write into the same recorder, which is what lets the test check the
    // order between them.
    IRP_SetCallTrace(RecordText, &calls);
    ABX_SetCallTrace(RecordText, &calls);
    m_login->SetLinkAddrType(2);
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    // The traces are removed before the recorder disappears, and before the logout in TearDown can
    // add to the list.
    IRP_SetCallTrace(nullptr, nullptr);
    ABX_SetCallTrace(nullptr, nullptr);

    const LoginServerInfo info = m_login->GetServerInfo();
    EXPECT_TRUE(info.loggedIn);
    EXPECT_EQ(m_sim.LoginPort(), info.port);
    EXPECT_EQ(1u, m_sim.Login().SessionCount());
    const std::string port = std::to_string(m_sim.LoginPort());
    const std::vector<std::string> expected = {
        "IRP_SetLinkAddrType 2",
        "IRP_SetServerAddr 127.0.0.1 " + port,
        "IRP_SetLinkAddrType 2",
        "IRP_SetServerAddr 127.0.0.1 " + port,
        "IRP_SetSessionID " + info.sessionId,
        "ABX_SetSessionID " + info.sessionId,
    };
    EXPECT_EQ(expected, calls.Values());

    const std::vector<SimDatagram> received = m_sim.Login().Received();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(kLoginRequest, received[0].command);
    EXPECT_EQ(2, received[0].extra);
    EXPECT_EQ("", received[0].sessionId);
    // The password field starts at offset 180 of the 472-byte request and holds 256 bytes. It
    // carries the MD5 of the password as hexadecimal text, not the password.
    EXPECT_EQ(Md5HexText("123456"), ReadTextField(received[0].bytes.data(), 472, 180, 256));
}

TEST_F(LoginTest, EmptyPasswordSendsAnEmptyField)
{
    LogIn("guest", "");
    ExpectStatus(0, kLoginStatusOk);
    const std::vector<uint8_t> request = m_sim.Login().Received().at(0).bytes;
    // The field runs from 180 to 180 + 256 = 436. It must be all zero, so an empty password is not
    // hashed like the others.
    EXPECT_EQ(std::vector<uint8_t>(256, 0), std::vector<uint8_t>(request.begin() + 180, request.begin() + 436));
}

TEST_F(LoginTest, RefusalsGiveTheirStatus)
{
    // A refusal of -1 leaves the verdict to the simulator, which judges user and password; other
    // values force that result byte. The byte 33 has no status of its own and gives the one for no
    // answer. Of these cases, only result 4 ends the login thread.
    const struct {
        const char* user;
        const char* password;
        int refusal;
        int status;
        bool keepsTrying;
    } cases[] = {
        {"admin", "wrong", -1, kLoginStatusResult2, true},   {"nobody", "123456", -1, kLoginStatusResult1, true},
        {"admin", "123456", 6, kLoginStatusResult6, true},   {"admin", "123456", 9, kLoginStatusResult9, true},
        {"admin", "123456", 33, kLoginStatusNoAnswer, true}, {"admin", "123456", 4, kLoginStatusResult4, false},
    };
    for (const auto& c : cases) {
        // Clearing the statuses lets each case look for its own at index 0.
        m_statuses.Clear();
        m_sim.Login().SetRefusal(c.refusal);
        LogIn(c.user, c.password);
        ExpectStatus(0, c.status);
        EXPECT_FALSE(m_login->GetServerInfo().loggedIn) << c.user << " " << c.refusal;
        if (!c.keepsTrying) {
            EXPECT_TRUE(WaitUntil([&] { return !m_login->IsThreadRunning(); }));
        } else {
            EXPECT_TRUE(m_login->IsThreadRunning());
        }
        // The logout ends an attempt that would otherwise go on retrying into the next case.
        m_login->Logout();
    }
}

TEST_F(LoginTest, RedirectGoesOnWithTheRedirectSessionId)
{
    CSimServer target{TestFleet()};
    ASSERT_TRUE(target.Start());
    // The first server answers with the address of the second, and the client must go on there by
    // itself within the same login.
    m_sim.Login().SetRedirect("127.0.0.1", target.LoginPort());
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    const LoginServerInfo info = m_login->GetServerInfo();
    EXPECT_EQ(target.LoginPort(), info.port);
    const std::vector<SimDatagram> atTarget = target.Login().Received();
    ASSERT_EQ(1u, atTarget.size());
    EXPECT_FALSE(atTarget[0].sessionId.empty()); // the id the redirect handed out
    // The id sent to the target belongs to the redirect. The login there issues a new one, and
    // that is the id the client keeps.
    EXPECT_NE(info.sessionId, atTarget[0].sessionId);
    EXPECT_EQ("", m_sim.Login().Received().at(0).sessionId);
    // The target is local to this test and would be gone before TearDown runs.
    m_login.reset(); // logs out before the target stops
}

TEST_F(LoginTest, RedirectLoopIsCapped)
{
    // The simulator redirects to itself, so without a cap the client would follow for ever.
    m_sim.Login().SetRedirect("127.0.0.1", m_sim.LoginPort());
    LogIn();
    ExpectStatus(0, kLoginStatusNoAnswer);
    EXPECT_EQ(5u, m_sim.Login().CountCommand(kLoginRequest)); // the first request and four hops
}

TEST_F(LoginTest, KeepAliveSilenceAndNewLogin)
{
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    m_sim.Login().SetSilent(true); // from here on the login reply was the last datagram
    EXPECT_EQ(0u, m_sim.Login().CountCommand(kLoginKeepAlive));
    m_clock.Advance(5000);
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginKeepAlive, 1, 60000));
    m_clock.Advance(5000);
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginKeepAlive, 2, 60000));
    // With the two steps of 5000 before it, this makes 59999 ms since the login reply, one short
    // of the 60 s limit. The next millisecond reports the lost link.
    m_clock.Advance(49999);
    EXPECT_FALSE(m_statuses.WaitFor(2, 100));
    m_clock.Advance(1);
    ExpectStatus(1, kLoginStatusLinkLost);
    ExpectStatus(2, kLoginStatusNoAnswer); // the new login at once finds no answer
    EXPECT_FALSE(m_login->GetServerInfo().loggedIn);
    m_sim.Login().SetSilent(false);
    // The retry is due 30 s after the failed attempt: at 29000 ms there are still just three
    // statuses, and another 1000 ms bring the fourth.
    m_clock.Advance(29000);
    EXPECT_FALSE(m_statuses.WaitFor(4, 100));
    m_clock.Advance(1000);
    ExpectStatus(3, kLoginStatusOk);
}

TEST_F(LoginTest, KeepAliveRepliesKeepTheLink)
{
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    // 14 steps of 5 s pass the 60 s limit, so the link survives only if the replies restart the
    // silence count.
    for (int i = 1; i <= 14; ++i) { // 70 s of keep-alives, each answered
        m_clock.Advance(5000);
        ASSERT_TRUE(m_sim.Login().WaitForCommand(kLoginKeepAlive, i, 60000));
        // The login request and i keep-alives make i + 1 datagrams received.
        ASSERT_TRUE(WaitUntil([&] { return m_sim.Login().Received().size() >= size_t(i + 1); }));
        // The simulator offers no sign that its reply has been read, so a short real pause lets
        // the client take it in before the clock jumps again.
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the reply comes back
    }
    EXPECT_EQ(1u, m_statuses.Values().size());
    EXPECT_TRUE(m_login->GetServerInfo().loggedIn);
}

TEST_F(LoginTest, SilenceWithoutReloginEndsTheThread)
{
    LogIn("admin", "123456", true);
    ExpectStatus(0, kLoginStatusOk);
    m_sim.Login().SetSilent(true);
    // One jump past the limit is enough. As a new login was ruled out, the lost link is the last
    // status and the thread ends.
    m_clock.Advance(60001);
    ExpectStatus(1, kLoginStatusLinkLost);
    EXPECT_TRUE(WaitUntil([&] { return !m_login->IsThreadRunning(); }));
    EXPECT_EQ(2u, m_statuses.Values().size());
}

TEST_F(LoginTest, ServerEndingTheLoginLeadsToANewLoginAfter30s)
{
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    // The simulator reports one session told. The client then treats the login as unanswered and
    // waits out the usual 30 s before it tries again.
    EXPECT_EQ(1, m_sim.Login().DropLink());
    ExpectStatus(1, kLoginStatusNoAnswer);
    EXPECT_FALSE(m_login->GetServerInfo().loggedIn);
    m_clock.Advance(30000);
    ExpectStatus(2, kLoginStatusOk);
}

TEST_F(LoginTest, DatagramsFromAnotherHostAreIgnored)
{
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    EXPECT_EQ(1, m_sim.Login().SendNoticeFromStranger(kLoginServerEnded));
    EXPECT_EQ(1, m_sim.Login().SendNoticeFromStranger(kLoginNotice7));
    // The server itself is still heard after the strangers.
    m_sim.Login().SendNotice(kLoginDevListChanged);
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginDevListChangedAnswer, 1, 60000));
    EXPECT_EQ(1u, m_statuses.Values().size());
    EXPECT_TRUE(m_login->GetServerInfo().loggedIn);
    EXPECT_EQ(0u, m_sim.Login().CountCommand(kLoginNotice7Answer));
}

TEST_F(LoginTest, NoticesThatEndTheLoginAreAnswered)
{
    const struct {
        uint16_t notice;
        uint16_t answer;
        int status;
    } cases[] = {
        {kLoginNotice7, kLoginNotice7Answer, kLoginStatusNotice7},
        {kLoginNotice11, kLoginNotice11Answer, kLoginStatusNotice11},
    };
    for (const auto& c : cases) {
        m_statuses.Clear();
        // Old datagrams are cleared as well, or the answer and logout counts of the first case
        // would satisfy the waits of the second.
        m_sim.Login().ClearReceived();
        LogIn();
        ExpectStatus(0, kLoginStatusOk);
        EXPECT_EQ(1, m_sim.Login().SendNotice(c.notice));
        ExpectStatus(1, c.status);
        EXPECT_TRUE(m_sim.Login().WaitForCommand(c.answer, 1, 60000)) << c.notice;
        EXPECT_TRUE(WaitUntil([&] { return !m_login->IsThreadRunning(); })) << c.notice;
        // The client still sends its two logout datagrams, although the server was the one to end
        // the login.
        EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginLogout, 2, 60000)) << c.notice;
        m_login->Logout();
    }
}

void RecordCode(int code, void* user)
{
    static_cast<CStatusRecorder*>(user)->Add(code);
}

void RecordData(int command, const void* body, int length, void* user)
{
    // The body comes with a length and need not end in a zero byte, so the text is built from
    // both.
    static_cast<CTextRecorder*>(user)->Add(std::to_string(command) + ":" +
                                           std::string(static_cast<const char*>(body), length));
}

TEST_F(LoginTest, DeviceListNoticeAndPushedData)
{
    CStatusRecorder changes;
    CTextRecorder data;
    // The device object is shared by the whole process, and its callback points at a local
    // recorder. It must be cleared again at the end of the test.
    CIDirDev::Get()->SetDeviceChangeCallback(&changes, RecordCode);
    m_login->SetDataCallback(&data, RecordData);
    LogIn();
    ExpectStatus(0, kLoginStatusOk);

    m_sim.Login().SendNotice(kLoginDevListChanged);
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(0, changes.At(0));
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginDevListChangedAnswer, 1, 60000));

    const std::string body = "pushed";
    m_sim.Login().SendNotice(kLoginClientData, std::vector<uint8_t>(body.begin(), body.end()));
    ASSERT_TRUE(data.WaitFor(1));
    // The number in front is the command of the pushed datagram, passed on to the callback with
    // the untouched body.
    EXPECT_EQ("4097:pushed", data.At(0));
    EXPECT_TRUE(m_login->GetServerInfo().loggedIn);
    CIDirDev::Get()->SetDeviceChangeCallback(nullptr, nullptr);
}

TEST_F(LoginTest, LogoutIsSentTwiceAndKeepsTheSessionId)
{
    LogIn();
    ExpectStatus(0, kLoginStatusOk);
    const std::string sessionId = m_login->GetServerInfo().sessionId;
    EXPECT_EQ(0, m_login->Logout());
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginLogout, 2, 60000));
    // The wait above ensures at least two logouts, this line that there are no more.
    EXPECT_EQ(2u, m_sim.Login().CountCommand(kLoginLogout));
    for (const SimDatagram& d : m_sim.Login().Received()) {
        if (d.command == kLoginLogout) {
            EXPECT_EQ(sessionId, d.sessionId);
        }
    }
    const LoginServerInfo info = m_login->GetServerInfo();
    EXPECT_FALSE(info.loggedIn);
    // The id outlives the login, so an id that is set does not mean that the client is logged in;
    // loggedIn tells that.
    EXPECT_EQ(sessionId, info.sessionId);
    EXPECT_EQ(0u, m_sim.Login().SessionCount());
}

TEST_F(LoginTest, LogoutFromTheStatusCallbackDoesNotHang)
{
    struct Context {
        CIDirLogin* login;
        CStatusRecorder done;
    } context{m_login.get(), {}};
    // Logout is called while the login is still reporting its status, so waiting there for that
    // report to finish would never end. The status is recorded after Logout returns, which makes
    // it the proof that it did.
    m_login->SetStatusCallback(&context, [](int status, void* user) {
        auto* c = static_cast<Context*>(user);
        c->login->Logout();
        c->done.Add(status);
    });
    LogIn();
    ASSERT_TRUE(context.done.WaitFor(1));
    // The thread must be finished before the context on this stack frame goes away.
    EXPECT_TRUE(WaitUntil([&] { return !m_login->IsThreadRunning(); }));
    EXPECT_TRUE(m_sim.Login().WaitForCommand(kLoginLogout, 2, 60000));
}

TEST_F(LoginTest, UnansweredLoginIsRetriedEvery30s)
{
    m_sim.Login().SetSilent(true);
    LogIn();
    ExpectStatus(0, kLoginStatusNoAnswer);
    // A silent server gets one request per attempt; the next one needs another 30 s on the fake
    // clock.
    EXPECT_EQ(1u, m_sim.Login().CountCommand(kLoginRequest));
    m_clock.Advance(30000);
    ExpectStatus(1, kLoginStatusNoAnswer);
    EXPECT_EQ(2u, m_sim.Login().CountCommand(kLoginRequest));
    // The sequence counter goes up with every request.
    const auto received = m_sim.Login().Received();
    EXPECT_EQ(received[0].sequence + 1, received[1].sequence);
}

TEST(LoginValues, SetRealServerNeedsTheAccessText)
{
    CIDirLogin login;
    EXPECT_EQ(1, login.SetRealServer("10.0.0.9", 7000, "wrongaccess!"));
    EXPECT_FALSE(login.GetServerInfo().loggedIn);
    // Accepting a real server marks the object as logged in without a single datagram, and with an
    // empty session id. Code that looks at loggedIn must therefore not assume that an id exists.
    EXPECT_EQ(0, login.SetRealServer("10.0.0.9", 7000, VADERID_REAL_SERVER_ACCESS));
    const LoginServerInfo info = login.GetServerInfo();
    EXPECT_TRUE(info.loggedIn);
    EXPECT_EQ("10.0.0.9", info.address);
    EXPECT_EQ(7000, info.port);
    EXPECT_EQ("", info.sessionId);
}

TEST(LoginValues, ReconnectCountIsKeptWithin1To10)
{
    // The setter returns what it was given, while the getter shows the value kept: -4 returns -4
    // and is kept as 1, 50 returns 50 and is kept as 10.
    const struct {
        int given;
        int kept;
    } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {5, 5}, {10, 10}, {50, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.given, SetReconnectCount(c.given));
        EXPECT_EQ(c.kept, GetReconnectCount()) << c.given;
    }
    // The count is shared by the process, so later tests would otherwise run with the 10 of the
    // last case.
    SetReconnectCount(3);
}

TEST(LoginValues, StatusOfEveryResultByte)
{
    for (int b = 0; b < 256; ++b) {
        // Five bytes have a status of their own: 1 gives 3, 2 gives 4, 4 gives 6, 6 gives 9 and 9
        // gives 10. The remaining 251, 0 among them, fall back to 1.
        const int expected = b == 1 ? 3 : b == 2 ? 4 : b == 4 ? 6 : b == 6 ? 9 : b == 9 ? 10 : 1;
        EXPECT_EQ(expected, LoginStatusOfResult(static_cast<uint8_t>(b))) << b;
    }
}

} // namespace
