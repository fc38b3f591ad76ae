// The command ids of the split view's page toolbar, its drop-down menus and
// the video cells' menus, by name: the menu tables, the command dispatch and
// the tests read them from here. Commands the device tree's menu shares
// (snapshot, talk-back, broadcast, monitoring, recording) keep their names
// in client/model/DeviceMenuCommands.h.
#pragma once

#include "client/model/DeviceMenuCommands.h"

#include <iterator>

namespace viewcmd {

// The page toolbar's buttons: the split button (its click sets the current
// mode again), the menu-only ratio and display-mode buttons, the selected
// cell's snapshot, and start and close with their drop-down menus.
constexpr int kSplitButton = 32000, kPlayModeButton = 32001, kAspectButton = 32002;
constexpr int kSnapshotButton = 32003, kStartButton = 32004, kStopButton = 32005;
// The split modes, by the cells each shows (modes 1 to 6 in this order:
// 1, 4, 9, 16, 6 and 8 cells).
constexpr int kSplit1 = 32838, kSplit4 = 32839, kSplit9 = 32840, kSplit16 = 32835, kSplit6 = 32947, kSplit8 = 32948;
// The toolbar's previous and next cells; the cell menu has its own pair.
constexpr int kPagePrevious = 32894, kPageNext = 32895;
constexpr int kCellsPrevious = 32777, kCellsNext = 32775;
// Picture ratio: fill the cell, 16:9, 4:3.
constexpr int kAspectFill = 32910, kAspect16x9 = 32911, kAspect4x3 = 32912;
// Display mode: real time or smooth.
constexpr int kPlayRealTime = 32913, kPlaySmooth = 32914;
// The device's own snapshot, the page's sound and talk-back buttons, and
// the icons those two buttons change to (sound on, talk-back off).
constexpr int kDeviceSnapshot = 32798, kSound = 32900, kTalkButton = 32902;
constexpr int kSoundOnIcon = 32924, kTalkOffIcon = 32915;
// Start and close previews: the selected cell or every cell; clear forgets
// the remembered device of the selected cell or of every cell.
constexpr int kReopenSelected = 32936, kReopenAll = 32933, kCloseSelected = 32935, kCloseAll = 32934;
constexpr int kForgetSelected = 32842, kForgetAll = 32843;
// A cell's own commands: close its video, its sound on and off, start or
// stop its channel-group polling, full screen.
constexpr int kCloseCell = 32818, kSoundOn = 32819, kSoundOff = 32870, kPolling = 32823, kFullScreen = 32822;

// One command per id: the toolbar, the cell menus and their dispatch tables
// hold these side by side with the shared device commands, and the toolbar's
// image strip is keyed by the same ids.
constexpr int kAllIds[] = {kSplitButton,
                           kPlayModeButton,
                           kAspectButton,
                           kSnapshotButton,
                           kStartButton,
                           kStopButton,
                           kSplit1,
                           kSplit4,
                           kSplit9,
                           kSplit16,
                           kSplit6,
                           kSplit8,
                           kPagePrevious,
                           kPageNext,
                           kCellsPrevious,
                           kCellsNext,
                           kAspectFill,
                           kAspect16x9,
                           kAspect4x3,
                           kPlayRealTime,
                           kPlaySmooth,
                           kDeviceSnapshot,
                           kSound,
                           kTalkButton,
                           kSoundOnIcon,
                           kTalkOffIcon,
                           kReopenSelected,
                           kReopenAll,
                           kCloseSelected,
                           kCloseAll,
                           kForgetSelected,
                           kForgetAll,
                           kCloseCell,
                           kSoundOn,
                           kSoundOff,
                           kPolling,
                           kFullScreen,
                           devcmd::kSnapshot,
                           devcmd::kTalk,
                           devcmd::kStopTalk,
                           devcmd::kListen,
                           devcmd::kStopListen,
                           devcmd::kBroadcast,
                           devcmd::kStopBroadcast,
                           devcmd::kRecordStart,
                           devcmd::kRecordStop};

constexpr bool AllDistinct()
{
    for (int i = 0; i < static_cast<int>(std::size(kAllIds)); ++i)
        for (int j = i + 1; j < static_cast<int>(std::size(kAllIds)); ++j)
            if (kAllIds[i] == kAllIds[j])
                return false;
    return true;
}
static_assert(AllDistinct(), "two commands of the split view share an id");

} // namespace viewcmd
