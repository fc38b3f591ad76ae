// The three voice sessions of the network voice window, numbered as its
// panes and toolbar buttons are ordered.
#pragma once

enum class VoiceKind { Broadcast = 1, Talkback = 2, Monitor = 3 };

// The pane's position among the window's three (0 broadcast, 1 talk-back,
// 2 monitoring).
constexpr int VoicePaneIndex(VoiceKind kind)
{
    return static_cast<int>(kind) - 1;
}
