// The null services of the main window: each slot starts with one, each
// does nothing visible, and what a call hands over is released as the real
// window would release it (pooled lines back to their pool, heap blocks
// freed: AddressSanitizer reports what is not).
#include "client/core/CObjPool.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/CMainServices.h"
#include "client/services/IAccountPicker.h"
#include "client/services/IReloginHost.h"
#include "client/session/CAlarmLinkage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(MainServicesNull, EverySlotStartsWithItsNullObject)
{
    CMainServices services;
    EXPECT_EQ(services.eventPane, NullServices::EventPane());
    EXPECT_EQ(services.alarmPane, NullServices::AlarmPane());
    EXPECT_EQ(services.preview, NullServices::Preview());
    EXPECT_EQ(services.map, NullServices::Map());
    EXPECT_EQ(services.alarmVideo, NullServices::AlarmVideo());
    EXPECT_EQ(services.sound, NullServices::Sound());
    EXPECT_EQ(services.armActions, NullServices::ArmActions());
    EXPECT_EQ(services.deviceDialogs, NullServices::DeviceDialogs());
    EXPECT_EQ(services.statistics, NullServices::Statistics());
    EXPECT_EQ(services.voice, NullServices::Voice());
    EXPECT_EQ(services.userLog, NullServices::UserLog());
    EXPECT_EQ(services.snapshots, NullServices::Snapshots());
    EXPECT_EQ(services.loginDialogs, NullServices::LoginDialogs());
    // Panes and command dialogs have a visible null form instead: an empty
    // frame, a disabled command.
    EXPECT_EQ(services.trackReplay, nullptr);
    EXPECT_EQ(services.viewManager, nullptr);
    EXPECT_TRUE(services.commandDialogs.empty());
    EXPECT_FALSE(services.HasEventPane());

    services.eventPane = nullptr;
    services.sound = nullptr;
    services.voice = nullptr;
    services.loginDialogs = nullptr;
    services.FillNullSlots();
    EXPECT_EQ(services.loginDialogs, NullServices::LoginDialogs());
    EXPECT_EQ(services.eventPane, NullServices::EventPane());
    EXPECT_EQ(services.sound, NullServices::Sound());
    EXPECT_EQ(services.voice, NullServices::Voice());
}

TEST(MainServicesNull, WhatIsHandedOverIsReleased)
{
    CMainServices services;
    const int freeLines = EventInfoPool().FreeCount();
    _tagEventInfo* line = EventInfoPool().GetObj();
    ASSERT_NE(line, nullptr);
    services.eventPane->AddSystemEvent(line);
    EXPECT_EQ(EventInfoPool().FreeCount(), freeLines);

    _IDNVehicleRunning* running = GetVehicleRunningObj();
    ASSERT_NE(running, nullptr);
    const int freeRunning = VehicleRunningPool().FreeCount();
    services.eventPane->OnVehicleRunning(running);
    EXPECT_EQ(VehicleRunningPool().FreeCount(), freeRunning + 1);

    // An alarm record stays the caller's; a superior-platform message is
    // taken over and freed.
    auto alarm = std::make_unique<_IDNAlarmInfo>();
    EXPECT_FALSE(services.eventPane->AddAlarm(alarm.get()));
    services.deviceDialogs->AddJT809Message(new _tagJT809Message{});

    // The re-login dialog's line goes back to its pool.
    _tagEventInfo* offline = EventInfoPool().GetObj();
    ASSERT_NE(offline, nullptr);
    NullServices::ReloginHost()->AddSystemEvent(offline);
    EXPECT_EQ(EventInfoPool().FreeCount(), freeLines);
}

TEST(MainServicesNull, NothingIsShownPlayedOrLinked)
{
    CMainServices services;
    EXPECT_FALSE(services.eventPane->HasPendingAlarms());
    EXPECT_EQ(services.eventPane->GetMonitorRowCount(), 0);
    EXPECT_EQ(services.preview->GetPage(0), nullptr);
    EXPECT_EQ(services.preview->GetSelectedCellTitle(), "");
    EXPECT_FALSE(services.preview->PlayInFreeCell(1, 0, true));
    EXPECT_FALSE(services.preview->IsChannelPlaying(1, -1, 0));
    std::string longitude, latitude, zoom;
    EXPECT_FALSE(services.map->GetMapCenter(&longitude, &latitude));
    EXPECT_FALSE(services.map->GetMapZoom(&zoom));
    EXPECT_EQ(services.map->GetMapType(), 0);
    EXPECT_EQ(services.statistics->Window(), nullptr);
    EXPECT_FALSE(services.deviceDialogs->IsUploadDialogOpen());
    EXPECT_EQ(services.eventPane->Window(), nullptr);
    EXPECT_EQ(services.alarmVideo->GetPage(), nullptr);
    // No voice session runs: nothing for the operator to keep.
    EXPECT_TRUE(services.voice->StopTalkAndMonitor());
    // Without login windows a lost link ends the session; the account list
    // picks nothing.
    EXPECT_EQ(services.loginDialogs->RunRelogin(), ReloginOutcome::Cancelled);
    EXPECT_FALSE(services.loginDialogs->RunLoginAgain());
    LoginAccount account{"kept", "", "", 0, 0};
    EXPECT_FALSE(NullServices::AccountPicker()->PickAccount(nullptr, &account));
    EXPECT_EQ(account.user, "kept");
    // The sound plays to nowhere: taken, and it never ends.
    int notified = 0;
    EXPECT_TRUE(services.sound->Play("/nowhere.wav", [&](int) { ++notified; }));
    services.sound->Stop();
    EXPECT_EQ(notified, 0);
    // The empty alarm-action store links nothing, whatever the alarm.
    auto action = std::make_unique<_tagArmAction>();
    std::memset(action.get(), 0xFF, sizeof(*action));
    services.armActions->GetAction(7, action.get());
    for (int type : {1, 2, 11, 67})
        EXPECT_FALSE(CAlarmLinkage::PlanFor(*action, type, 0, 3600, {}).has_value()) << type;
}

} // namespace
