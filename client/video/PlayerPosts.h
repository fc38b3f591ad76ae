// What a cell's player posts to its cell from a stream's or a worker's
// thread (IPVCell::GetPostTarget), each naming the player; the cell hands
// them back to that player (CPVPlay::OnCellPost) on the user-interface
// thread.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <string>

class CPVPlay;

// The stream failed (status -2 or -9): the cell stops and says why.
struct PlayerStreamFailed {
    CPVPlay* player = nullptr;
    int status = 0;
};
// A status text for the cell's video window.
struct PlayerStatusText {
    CPVPlay* player = nullptr;
    std::string text;
};
// A title and tip for the cell, from a polling worker.
struct PlayerTitle {
    CPVPlay* player = nullptr;
    std::string title, tip;
};
// A decoder made on a worker gets the cell's video window on the
// user-interface thread.
struct PlayerAttachWindow {
    CPVPlay* player = nullptr;
    void* decoder = nullptr;
};

using CPlayerPostTarget = CPostTarget<PlayerStreamFailed, PlayerStatusText, PlayerTitle, PlayerAttachWindow>;
