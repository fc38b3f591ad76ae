// What a cell player needs of the video cell that owns it: its video
// window, the texts it shows, where the player posts, and the cell's place
// (page, index) for the cell state file. The split view's cell window and
// the one-cell live window implement it.
//
// Threads: GetPostTarget from any thread (the cell outlives its players'
// streams: it stops them before it goes); the rest on the user-interface
// thread.
#pragma once

#include "client/video/PlayerPosts.h"

#include <string>

class QWidget;

class IPVCell {
public:
    virtual ~IPVCell() = default;
    // The widget the decoder shows the picture in.
    virtual QWidget* GetVideoWindow() = 0;
    // The text painted into the empty cell ("" clears it).
    virtual void SetVideoText(const std::string& text) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetTitleTip(const std::string& tip) = 0;
    // Where the players post (PlayerPosts.h); the cell hands each post
    // back to its player (CPVPlay::OnCellPost).
    virtual CPlayerPostTarget GetPostTarget() = 0;
    // The page number and the cell index (0-based) of the cell state file.
    virtual int GetPageNumber() const = 0;
    virtual int GetCellIndex() const = 0;
    // Cells of the alarm video window's page keep no cell state file.
    virtual bool IsEmbeddedPage() const { return false; }
    // Whether the page runs its device-tree polling.
    virtual bool IsTreePolling() const { return false; }
};
