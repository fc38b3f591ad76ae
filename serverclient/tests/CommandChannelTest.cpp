// The command channel against a UDP peer the test plays (resend, time-out,
// late replies) and against the simulator (replies and answers).
#include "base/TickClock.h"
#include "net/NetSocket.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/src/CIMngCmdMgr.h"
#include "serverclient/tests/ChannelTestSupport.h"
#include "serverclient/tests/UdpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Plays both ends of the command channel. One group of tests answers by hand through a UDP peer
// under a fake clock, so resends, time-outs and late replies happen on demand; the other lets the
// simulator answer. Commands carry an Outcomes as their user pointer, and OnMessage files the
// result code there while the test thread polls Count() until it arrives. The mutex is needed
// because messages are delivered while the test thread is reading. The library's state is global,
// so the tests end by uninitialising it.
struct Outcomes {
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<std::vector<uint8_t>> answers;
    // Read in the callback without the mutex, so it has to be set before the command is sent.
    bool releaseInside = false;
    VADERID_HANDLE handle = nullptr;
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

void OnMessage(_IDNMngCmdMsg* message, void* user)
{
    auto* out = static_cast<Outcomes*>(user);
    {
        std::lock_guard lock(out->mutex);
        // From here Count() already shows the message, although the releases below may not have
        // run yet.
        out->codes.push_back(message->errorCode);
        // Kind 5 carries an answer: 380 bytes starting at result[1], copied because the message
        // may be released before the test looks at them.
        if (message->kind == 5)
            out->answers.emplace_back(reinterpret_cast<const uint8_t*>(message->result[1]),
                                      reinterpret_cast<const uint8_t*>(message->result[1]) + 380);
    }
    // The releases run after the lock's scope has ended, so no library call is made with the mutex
    // held.
    if (out->releaseInside) {
        VADERID_MCReleaseMsg(message);
        VADERID_MCReleaseHandle(out->handle);
    }
}

class CommandChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three is the total number of sends, the first included, as the resend test counts them.
        VADERID_SetRecntCount(3);
        VADERID_SetRealServer("127.0.0.1", m_peer.Port(), VADERID_REAL_SERVER_ACCESS);
        ASSERT_EQ(VADERID_MCStartWork(), 0);
    }
    void TearDown() override { VADERID_UnInitialize(); }

    // Moves the fake clock in steps the manager's 2 s passes can follow.
    void Advance(uint64_t ms)
    {
        // One pass per step: each step is a whole pass period, and the real
        // pause outlasts the manager's receive wait.
        for (uint64_t done = 0; done < ms; done += CIMngCmdMgr::kPassPeriodMs) {
            m_clock.Advance(CIMngCmdMgr::kPassPeriodMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(CIMngCmdMgr::kReceiveWaitMs + 100));
        }
    }

    CFakeClock m_clock{1000};
    // Holds a pointer to m_clock and so is declared after it: members are destroyed in reverse
    // order, and the clock outlives its user.
    CScopedClock m_scoped{&m_clock};
    CUdpPeer m_peer;
    Outcomes m_out;
};

TEST_F(CommandChannel, ResendsThenTimesOutTwelveSecondsAfterTheLastSend)
{
    ASSERT_EQ(VADERID_MCSendText("10001", "hello", &m_out, OnMessage), 0);
    // The request is kept because the peer builds its reply from it, here long after the time-out.
    std::vector<uint8_t> first = m_peer.Receive(2000);
    ASSERT_FALSE(first.empty());
    int sends = 1;
    // Resends about 6 s apart (5 s after the last send, at the next 2 s pass).
    for (int i = 0; i < 2; ++i) {
        Advance(6000);
        EXPECT_FALSE(m_peer.Receive(2000).empty()) << "resend " << i;
        ++sends;
    }
    EXPECT_EQ(sends, 3);
    // Counted from the last resend: 10 s is still short of the 12 s limit, and the next 4 s make
    // 14 s and pass it.
    Advance(10000);
    EXPECT_EQ(m_out.Count(), 0u) << "not yet 12 s after the last send";
    Advance(4000);
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() == 1; }));
    EXPECT_EQ(m_out.codes[0], 23);
    EXPECT_TRUE(m_peer.Receive(50).empty()) << "no fourth send";
    // A reply after the time-out is ignored: delivery happens once.
    m_peer.Reply(first, 0);
    Advance(4000);
    EXPECT_EQ(m_out.Count(), 1u);
}

TEST_F(CommandChannel, PasswordChangeIsSentOnce)
{
    VADERID_HANDLE handle = nullptr;
    ASSERT_EQ(VADERID_MCChangeUsrPwd("old", "new", &m_out, OnMessage, &handle), 0);
    ASSERT_FALSE(m_peer.Receive(2000).empty());
    // A text command would have been resent after about 6 s, so silence after 8 s shows the single
    // send. With 6 s more the total is 14 s, past the 12 s limit, and code 23 arrives.
    Advance(8000);
    EXPECT_TRUE(m_peer.Receive(100).empty());
    Advance(6000);
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() == 1; }));
    EXPECT_EQ(m_out.codes[0], 23);
    VADERID_MCReleaseHandle(handle);
}

TEST_F(CommandChannel, ReplyIsDeliveredOnceWithTheMappedCode)
{
    ASSERT_EQ(VADERID_MCSendText("10001", "hello", &m_out, OnMessage), 0);
    const std::vector<uint8_t> request = m_peer.Receive(2000);
    ASSERT_FALSE(request.empty());
    m_peer.Reply(request, 52); // result byte 52 maps to 59
    m_peer.Reply(request, 0);  // a second reply is ignored
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() >= 1; }));
    // WaitUntil returns at the first message, so this pause gives a wrong second delivery time to
    // show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(m_out.Count(), 1u);
    EXPECT_EQ(m_out.codes[0], 59);
}

TEST_F(CommandChannel, ReleasingInsideTheCallbackFreesTheCommand)
{
    m_out.releaseInside = true;
    // The handle is stored in m_out itself, where the callback finds it. The peer replies only
    // after this call has returned, so the handle is set by then.
    ASSERT_EQ(VADERID_MCReadNetFlowStatistics("10001", &m_out, OnMessage, &m_out.handle), 0);
    const std::vector<uint8_t> request = m_peer.Receive(2000);
    ASSERT_FALSE(request.empty());
    m_peer.Reply(request, 0);
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() == 1; }));
    // The count rises before the callback releases anything, so the freeing has to be waited for
    // as well.
    EXPECT_TRUE(WaitUntil([] { return CIMngCmdMgr::GetInstance()->LiveCommandCount() == 0; }));
    EXPECT_EQ(CIMngCmdMgr::GetInstance()->LiveMessageCount(), 0u);
}

TEST_F(CommandChannel, WithoutAnyCallbackTheCommandIsFreedAfterItsReply)
{
    // With neither callback nor handle nobody can release this command, so the manager has to free
    // it itself.
    ASSERT_EQ(VADERID_MCSendPtz("10001", 1, 2, 3, 4), 0);
    const std::vector<uint8_t> request = m_peer.Receive(2000);
    ASSERT_FALSE(request.empty());
    m_peer.Reply(request, 0);
    EXPECT_TRUE(WaitUntil([] { return CIMngCmdMgr::GetInstance()->LiveCommandCount() == 0; }));
}

TEST_F(CommandChannel, StopWorkFreesPendingCommandsButNotHeldOnes)
{
    VADERID_HANDLE held = nullptr;
    ASSERT_EQ(VADERID_MCSendText("10001", "a", nullptr, nullptr), 0);
    ASSERT_EQ(VADERID_MCReadMotionParam("10001", 1, &m_out, OnMessage, &held), 0);
    // The peer never replies and the fake clock stands still, so both commands are still pending
    // here.
    EXPECT_EQ(CIMngCmdMgr::GetInstance()->LiveCommandCount(), 2u);
    VADERID_MCStopWork();
    EXPECT_EQ(CIMngCmdMgr::GetInstance()->LiveCommandCount(), 1u); // the handle still holds one
    VADERID_MCReleaseHandle(held);
    EXPECT_EQ(CIMngCmdMgr::GetInstance()->LiveCommandCount(), 0u);
}

TEST_F(CommandChannel, RefusesOversizedListsAndData)
{
    // 400 values are 1600 bytes, enough for the 352 entries and the 1025 bytes passed below.
    std::vector<uint32_t> ids(400, 1);
    EXPECT_EQ(VADERID_MCSetDevNomalInfo(ids.data(), 25, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(VADERID_MCSetUsrAlarmShield(ids.data(), 352, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(VADERID_MCSendTransparent("10001", 0, ids.data(), 1025), 1);
    // Checked before the accepted call below, whose packet would otherwise be taken for one from a
    // refused call.
    EXPECT_TRUE(m_peer.Receive(100).empty());
    EXPECT_EQ(VADERID_MCSetDevNomalInfo(ids.data(), 24, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(CommandChannelSim, AnswersComeBackFromTheSimulator)
{
    CSimFixture sim;
    ASSERT_TRUE(sim.Started());
    ASSERT_EQ(VADERID_MCStartWork(), 0);
    // Set before the text command goes out, so that its reply already carries the refusal.
    sim.Server().Data().SetCommandResult(2, 17); // text commands refused: 17 maps to 23
    Outcomes out;
    ASSERT_EQ(VADERID_MCReadDevStatus("10001", &out, OnMessage), 0);
    ASSERT_EQ(VADERID_MCSendText("10001", "x", &out, OnMessage), 0);
    ASSERT_TRUE(WaitUntil([&] { return out.Count() == 2; }));
    std::lock_guard lock(out.mutex);
    // The two replies may come in either order, so the codes are searched rather than indexed.
    EXPECT_NE(std::find(out.codes.begin(), out.codes.end(), 23), out.codes.end());
    EXPECT_NE(std::find(out.codes.begin(), out.codes.end(), 0), out.codes.end());
    // Two messages but one answer: the refused text command adds a code and nothing else.
    ASSERT_EQ(out.answers.size(), 1u);
    // The simulator's 380-byte status: the firmware version text first.
    ASSERT_EQ(out.answers[0].size(), 380u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.answers[0].data()), 5), "V2.3.");
}

TEST(CommandChannelSim, NotLoggedInGives23)
{
    VADERID_MCStartWork();
    // The code is the return value of the call itself, and no command may stay behind in the
    // manager.
    EXPECT_EQ(VADERID_MCSendText("10001", "x", nullptr, nullptr), 23);
    EXPECT_EQ(CIMngCmdMgr::GetInstance()->LiveCommandCount(), 0u);
    VADERID_UnInitialize();
}

} // namespace
