// What a split-view cell (CPVFrameWnd) asks of the page that holds it: the
// selection, the layout, the toolbar's state, the page's commands and its
// other cells. CDlgPaneView implements it, so the cell does not include the
// page. User-interface thread only.
#pragma once

#include <string>

class CPVFrameWnd;

class ICellPage {
public:
    // The cells of a page.
    static constexpr int kCellCount = 16;

    virtual ~ICellPage() = default;
    virtual int GetPageNumber() const = 0;
    // 1 for the alarm video window's page.
    virtual int IsEmbedded() const = 0;
    virtual void SelectCell(int index) = 0;
    // Null outside 0-15; the selected cell, null while none is.
    virtual CPVFrameWnd* GetCell(int index) const = 0;
    virtual CPVFrameWnd* GetSelectedCellWnd() const = 0;
    virtual int GetSplitMode() const = 0;
    virtual int IsMaximized() const = 0;
    virtual void ToggleMaximize() = 0;
    virtual void SetSplitMode(int mode) = 0;
    virtual int IsStripMode() const = 0;
    virtual void ScrollCells(int forward) = 0;
    virtual void SwapCells(int from, int to) = 0;
    virtual void CloseAllCells() = 0;
    // The cell showing the stream live: true with its 1-based number.
    virtual int FindCell(int deviceId, int channel, int mainStream, int* number) const = 0;
    // Other cells that remember the channel forget it.
    virtual void ForgetChannelInOtherCells(int index, int deviceId, int channel) = 0;
    virtual bool IsGroupPolled(const std::string& name) const = 0;
    virtual int IsTreePollingOn() const = 0;
    virtual void StopTreePolling() = 0;
    // A command of the page's toolbar the cell's menu offers too.
    virtual void OnCommand(int command) = 0;
    virtual void UpdateToolbar() = 0;
    virtual void UpdateSoundButton(int on) = 0;
    // 1 while the sound button shows the sound on.
    virtual int IsSoundButtonOn() const = 0;
};
