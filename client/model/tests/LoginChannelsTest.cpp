// The server channels of a login against the simulator on loopback: each
// opens and starts, the status poll and the alarm channel follow the device
// list, the server's messages reach their callback, and closing ends every
// channel (the handles are no longer live, the simulator loses its
// subscriber, no callback is registered).
#include "client/model/CLoginChannels.h"
#include "serverclient/include/VaderIdHandles.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string IdNoBlock(const std::vector<std::string>& ids)
{
    std::string block(ids.size() * 32, '\0');
    for (size_t i = 0; i < ids.size(); ++i)
        std::memcpy(&block[i * 32], ids[i].data(), ids[i].size());
    return block;
}

// What the callbacks heard (library threads).
struct Heard {
    std::mutex mutex;
    std::vector<std::string> statusIds;
    std::vector<std::string> alarmIds;
    std::vector<int> messageKinds;

    static void OnStatus(const _IDNVehicleRunning* records, const uint8_t*, int count, void* user)
    {
        auto* heard = static_cast<Heard*>(user);
        std::lock_guard lock(heard->mutex);
        for (int i = 0; i < count; ++i)
            heard->statusIds.emplace_back(records[i].idNo);
    }
    static void OnAlarm(const _IDNAlarmInfo* record, int, void* user)
    {
        auto* heard = static_cast<Heard*>(user);
        std::lock_guard lock(heard->mutex);
        heard->alarmIds.emplace_back(record->idNo);
    }
    static void OnMessage(_IDNMngCmdMsg* message, void* user)
    {
        auto* heard = static_cast<Heard*>(user);
        {
            std::lock_guard lock(heard->mutex);
            heard->messageKinds.push_back(static_cast<int>(message->kind));
        }
        VADERID_MCReleaseMsg(message);
    }
    template <typename T>
    size_t Size(const std::vector<T>& list)
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

class LoginChannelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CSimFleet fleet;
        SimCompany company;
        company.name = "zuq";
        company.users = {{"admin", "123456"}};
        company.groups = {{1, "Line 1", -1}};
        company.devices = {{1001, "Bus 1", "10001", 1, 4}, {1002, "Bus 2", "10002", 1, 4}};
        fleet.AddCompany(company);
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        static std::atomic<int> status{-1};
        VADERID_RegLoginMsg(nullptr, [](int value, void*) { status = value; });
        VADERID_LoginDirSvr("127.0.0.1", s_sim->LoginPort(), "zuq", "admin", "123456", 0, 0);
        ASSERT_TRUE(WaitFor([] { return status == 0; }));
        VADERID_RegLoginMsg(nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        VADERID_LogoutDirSvr();
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
    }

    static CLoginChannels::Callbacks CallbacksTo(Heard* heard)
    {
        CLoginChannels::Callbacks callbacks;
        callbacks.statusUser = heard;
        callbacks.status = &Heard::OnStatus;
        callbacks.alarmUser = heard;
        callbacks.alarm = &Heard::OnAlarm;
        callbacks.messageUser = heard;
        callbacks.message = &Heard::OnMessage;
        return callbacks;
    }

    static inline CSimServer* s_sim = nullptr;
};

TEST_F(LoginChannelsTest, EachChannelOpensFollowsTheDevicesAndCloses)
{
    Heard heard;
    auto channels = std::make_unique<CLoginChannels>(CallbacksTo(&heard));
    EXPECT_TRUE(channels->IsStatusPollOpen());
    EXPECT_TRUE(channels->IsAlarmChannelOpen());
    EXPECT_TRUE(channels->IsTakingMessages());

    const std::string ids = IdNoBlock({"10001", "10002"});
    channels->SetDevices(ids.data(), 2);
    // The poll asks about both devices; the alarm channel subscribes them.
    ASSERT_TRUE(WaitFor([&] { return heard.Size(heard.statusIds) >= 2; }));
    {
        std::lock_guard lock(heard.mutex);
        EXPECT_EQ((std::vector<std::string>{"10001", "10002"}),
                  std::vector<std::string>(heard.statusIds.begin(), heard.statusIds.begin() + 2));
    }
    ASSERT_TRUE(s_sim->Data().WaitForSubscribedDevice("10002", 60000, CSimDataService::kAlarmSubscription));
    EXPECT_EQ("ok 1", s_sim->ExecuteControl("alarm 10002 2"));
    ASSERT_TRUE(WaitFor([&] { return heard.Size(heard.alarmIds) == 1; }));
    // A command without a callback of its own answers through the
    // registered one.
    VADERID_MCSetGpsInterval("10001", 1, 0, 30, 2);
    ASSERT_TRUE(WaitFor([&] { return heard.Size(heard.messageKinds) == 1; }));

    // Closed: the simulator loses the subscriber, an alarm reaches nobody,
    // and the next command's message finds no callback.
    channels.reset();
    ASSERT_TRUE(WaitFor([] { return s_sim->Data().SubscriberCount() == 0; }));
    EXPECT_EQ("ok 0", s_sim->ExecuteControl("alarm 10002 2"));
    EXPECT_EQ(1u, heard.Size(heard.alarmIds));
}

// Only the channels asked for open; a handle moves without a second close,
// and a closed handle is no longer live in the library.
TEST_F(LoginChannelsTest, HandlesMoveAndCloseOnce)
{
    Heard heard;
    CLoginChannels::Callbacks onlyAlarms;
    onlyAlarms.alarmUser = &heard;
    onlyAlarms.alarm = &Heard::OnAlarm;
    {
        CLoginChannels channels(onlyAlarms);
        EXPECT_FALSE(channels.IsStatusPollOpen());
        EXPECT_TRUE(channels.IsAlarmChannelOpen());
        EXPECT_FALSE(channels.IsTakingMessages());
        channels.SetDevices(nullptr, 0);
        channels.Close();
        channels.Close(); // once only
        EXPECT_FALSE(channels.IsAlarmChannelOpen());
    }

    CStatusPollChannel first = CStatusPollChannel::Open();
    VADERID_HANDLE handle = first.Get();
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(0, first.Start());
    CStatusPollChannel second = std::move(first);
    EXPECT_EQ(nullptr, first.Get()); // NOLINT(bugprone-use-after-move): a moved handle holds nothing
    EXPECT_EQ(1, first.Start());
    EXPECT_EQ(handle, second.Get());
    second = CStatusPollChannel();
    EXPECT_EQ(1, VADERID_VSStopVSChan(handle)); // freed: no longer a live handle
    EXPECT_EQ(1, VADERID_VSCloseVehiStatus(handle));

    CServerMessageRegistration registration(&heard, &Heard::OnMessage);
    CServerMessageRegistration moved = std::move(registration);
    EXPECT_FALSE(registration.IsRegistered()); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.IsRegistered());
    moved.Reset();
    VADERID_MCSetGpsInterval("10001", 1, 0, 30, 2);
    CServerMessageRegistration none(&heard, nullptr);
    EXPECT_FALSE(none.IsRegistered());
}

// The library keeps one callback of a kind: an owner given a newer
// registration by a move drops the one it held without taking the newer
// one back, and given an empty owner it ends its own.
TEST_F(LoginChannelsTest, ANewerRegistrationMovedInStaysRegistered)
{
    Heard first;
    Heard second;
    CServerMessageRegistration registration(&first, &Heard::OnMessage);
    registration = CServerMessageRegistration(&second, &Heard::OnMessage);
    EXPECT_TRUE(registration.IsRegistered());
    // The reply to an earlier test's request may still come in on a busy
    // machine, to whoever is registered then: wait for one reply or more,
    // not exactly one.
    VADERID_MCSetGpsInterval("10001", 1, 0, 30, 2);
    ASSERT_TRUE(WaitFor([&] { return second.Size(second.messageKinds) >= 1; }));
    EXPECT_EQ(0u, first.Size(first.messageKinds));

    registration = CServerMessageRegistration();
    EXPECT_FALSE(registration.IsRegistered());
    const size_t heardBySecond = second.Size(second.messageKinds);
    // Taken back: a message registered anew reaches only the new owner.
    CServerMessageRegistration third(&first, &Heard::OnMessage);
    registration = std::move(third);
    VADERID_MCSetGpsInterval("10001", 1, 0, 30, 2);
    ASSERT_TRUE(WaitFor([&] { return first.Size(first.messageKinds) >= 1; }));
    EXPECT_EQ(heardBySecond, second.Size(second.messageKinds));
}

// Every owner of the library's family ends what it holds when it is reset
// (stopped where the library has a stop call, then closed): the handle is
// no longer a live one of the library's, so its close refuses it after.
template <class Owner>
void ExpectEndedOnReset(const char* what, int (*open)(VADERID_HANDLE*), int (*close)(VADERID_HANDLE))
{
    Owner owner;
    ASSERT_EQ(0, open(owner.Receive())) << what;
    const VADERID_HANDLE handle = owner.Get();
    ASSERT_NE(nullptr, handle) << what;
    owner.Reset();
    EXPECT_FALSE(owner) << what;
    EXPECT_EQ(1, close(handle)) << what << ": still live after its owner ended it";
}

TEST_F(LoginChannelsTest, EveryOwnerOfTheFamilyEndsItsHandle)
{
    ExpectEndedOnReset<CSearchFileHandle>(
        "search", [](VADERID_HANDLE* h) { return VADERID_DLOpenSrchFileEx(h, "10001", 1, 2); },
        &VADERID_DLCloseSearchFile);
    ExpectEndedOnReset<CDownFileHandle>(
        "download", [](VADERID_HANDLE* h) { return VADERID_DLOpenDownFileEx(h, 1); }, &VADERID_DLCloseDownFile);
    ExpectEndedOnReset<CGetDevCfgHandle>(
        "configuration download", [](VADERID_HANDLE* h) { return VADERID_DLOpenGetDevCfg(h, "10001"); },
        &VADERID_DLCloseGetDevCfg);
    ExpectEndedOnReset<CSetDevCfgHandle>(
        "configuration set", [](VADERID_HANDLE* h) { return VADERID_ULOpenSetDevCfg(h, "10001", 1, "cfg"); },
        &VADERID_ULCloseSetDevCfg);
    ExpectEndedOnReset<CUploadHandle>(
        "upload", [](VADERID_HANDLE* h) { return VADERID_ULOpenDevParamFile(h, "/nonexistent/param.cfg"); },
        &VADERID_ULCloseUpload);
    ExpectEndedOnReset<CDevUpgradeHandle>(
        "upgrade",
        [](VADERID_HANDLE* h) {
            _IDNUpgradeFileInfo info{};
            return VADERID_DUOpenDevUpgrade(h, "10001", &info, 1, "", "");
        },
        &VADERID_DUCloseDevUpgrade);
    ExpectEndedOnReset<CPlaybackHandle>("playback", &VADERID_PBOpenPlayback, &VADERID_PBClosePlayback);
    ExpectEndedOnReset<CMapTabDownHandle>("map marks", &VADERID_DEVOpenMapTabDown, &VADERID_DEVCloseMapTabDown);
    ExpectEndedOnReset<COtherNomalQueryHandle>(
        "other statistics", [](VADERID_HANDLE* h) { return VADERID_OpenOtherNomalQuery(h, 21, 0, 0, 10); },
        &VADERID_CloseOtherNomalQuery);
    ExpectEndedOnReset<CUsrLogQueryHandle>("user log", &VADERID_OpenUsrLogQuery, &VADERID_CloseUsrLogQuery);
    ExpectEndedOnReset<CAlarmChannel>("alarm channel", &VADERID_VAOpenVehiAlarm, &VADERID_VACloseVehiAlarm);
}

} // namespace
