// What the title, view and video windows of a split-view cell ask of the
// cell that holds them (CPVFrameWnd implements it), so those windows do not
// include the cell. User-interface thread only.
#pragma once

#include <string>

class ICellPage;

class ICellFrame {
public:
    virtual ~ICellFrame() = default;
    // The page of the cell; null for a cell without one.
    virtual ICellPage* GetPage() const = 0;
    virtual int GetIndex() const = 0;
    virtual int GetAspect() const = 0;
    // The stream's bit rate in kbit/s (0 without a player).
    virtual void GetBitRate(int* kbps) = 0;
    // 1 in the alarm video window's page.
    virtual int IsEmbedded() const = 0;
    virtual bool HasPlayer() const = 0;
    // The cell is the selected one (its frame is drawn highlighted).
    virtual bool IsHighlighted() const = 0;
    virtual void OnViewClicked() = 0;
    virtual void OnViewDblClk() = 0;
    virtual void OnChannelDropped(int deviceId, int channel) = 0;
    virtual void OnGroupDropped(const std::string& groupName) = 0;
    virtual void ShowMenu() = 0;
};
