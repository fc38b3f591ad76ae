// The device tree menu's video and voice commands: play and stop a device's
// or a channel's video, the preview's streams and the tree's polling, talk,
// listen and broadcast, local recording and its file, the snapshot. Each is
// a handler of the menu's command table (DevMenuHandler).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/treepane/DevMenuTarget.h"

#include <functional>
#include <string>

class CDevMenuVideoVoice {
public:
    // At most this many channels record locally at once.
    static constexpr int kMaxLocalRecordings = 64;

    CDevMenuVideoVoice() = delete;

    static void Play(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Stop(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void TreePolling(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Talk(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void StopTalk(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Listen(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void StopListen(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Broadcast(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void StopBroadcast(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void RecordStart(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void RecordStop(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void RecordFile(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void PreviewStream(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void DragStream(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void DblClkStream(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Snapshot(const DevMenuContext& menu, const DevMenuTarget& target, int command);

    // How a file is shown in the desktop's file manager (tests replace it).
    static void SetShowFileHook(std::function<void(const std::string& path)> hook);

private:
    static void ShowFileOf(const std::string& file);
};
