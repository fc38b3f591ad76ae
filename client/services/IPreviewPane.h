// What the main window and the device tree pane use of the preview pane
// and its pages of video cells. The live-video subsystem implements it.
// User-interface thread only.
#pragma once

#include <string>

class CVDvsDevice;
class QWidget;

class IPreviewPage {
public:
    virtual ~IPreviewPage() = default;
    // Closes every busy cell (live or polling) of the page.
    virtual void CloseAllCells() = 0;
    virtual bool IsTreePolling() = 0;
    virtual void StopTreePolling() = 0;
    virtual void RefreshChannelTitle(int deviceId, int channel) = 0;

    // What the main window forwards to every cell or to the selected cell.
    virtual void MuteAll() {}
    virtual void SetVolumeAll(int volume) { (void)volume; }
    virtual void ApplyDisplayModeAll() {}
    virtual void ApplyDisplayRatioAll() {}
    virtual void ApplyDelayAll() {}
    // Restarts the idle count of the page's live cells (the close-after
    // time changed).
    virtual void ResetIdleTimers() {}
    virtual void SendPtzToSelected(int action, int value, int speed) { (void)action, (void)value, (void)speed; }
    virtual void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation)
    {
        (void)brightness, (void)contrast, (void)hue, (void)saturation;
    }

    // What the device tree and channel-group panes ask of a page.
    // Plays the channel in cell index (0-based) of the page.
    virtual void PlayInCell(int cell, int deviceId, int channel, bool mainStream)
    {
        (void)cell, (void)deviceId, (void)channel, (void)mainStream;
    }
    virtual int GetVisibleCellCount() { return 0; }
    // The page's cells poll the devices of the group (-1: every device).
    virtual void StartTreePolling(int groupId) { (void)groupId; }
    // Closes the cells of the page that play the channel.
    virtual void StopChannel(int deviceId, int channel) { (void)deviceId, (void)channel; }
};

class IPreviewPane {
public:
    virtual ~IPreviewPane() = default;
    // The pane's window, the work area's centre or right window (or the
    // pop-out window's content); null while the pane has none.
    virtual QWidget* Window() { return nullptr; }
    // Every page shows its cells as a strip (1) or in its split (0).
    virtual void SetStripModeAll(int strip) { (void)strip; }
    // The page shown now; null when none.
    virtual IPreviewPage* GetCurrentPage() { return nullptr; }
    // Every page takes the split mode of the saved window mode.
    virtual void SetSplitModeAll(int mode) { (void)mode; }
    // Every existing page lays its cells out again (after a pop-out or
    // dock-back).
    virtual void RelayoutPages() {}
    // The page of that index (0 to 15), or null.
    virtual IPreviewPage* GetPage(int index) = 0;
    // The title of the selected cell of the current page; empty when none.
    virtual std::string GetSelectedCellTitle() = 0;
    virtual void UpdateSplitButtonsAll() = 0;
    // Every live cell of the device shows the text.
    virtual void SetDeviceCellTitle(CVDvsDevice* device, const std::string& text) = 0;
    // Every live cell is retitled, or closed when its device left the model.
    virtual void RevalidateCells() = 0;
    // Plays the channel in the first free cell of the current page; false
    // when there is none.
    virtual bool PlayInFreeCell(int deviceId, int channel, bool mainStream) = 0;
    // Every page closes the cells that play that channel.
    virtual void StopChannelAll(int deviceId, int channel) = 0;
    // Whether a cell of any page decodes that stream (channel -1: any).
    virtual bool IsChannelPlaying(int deviceId, int channel, int stream) = 0;

    // ---- Opening channels from the device tree -------------------------------
    // The number of the cell of the current page that plays the channel and
    // stream, as the operator sees it in the cell's title (1 for the first
    // cell); false when none does.
    virtual bool FindCell(int deviceId, int channel, bool mainStream, int* number)
    {
        (void)deviceId, (void)channel, (void)mainStream, (void)number;
        return false;
    }
    // Plays the channel in the selected cell of the current page, replacing
    // what it showed.
    virtual void PlayInSelectedCell(int deviceId, int channel, bool mainStream)
    {
        (void)deviceId, (void)channel, (void)mainStream;
    }
    virtual void SelectCell(int cell) { (void)cell; }
    // The notice before a channel covers the selected cell: true on OK
    // (false without the notice window).
    virtual bool AskVideoCover() { return false; }

    // ---- Channel groups that cells poll (names in UTF-8) ---------------------
    // An entry was appended to the group.
    virtual void OnGroupChannelAdded(int deviceId, int channel, const std::string& group)
    {
        (void)deviceId, (void)channel, (void)group;
    }
    // Entry index of the group is about to be removed (told before it goes).
    virtual void OnGroupChannelRemoved(int index, const std::string& group) { (void)index, (void)group; }
    virtual bool IsGroupPolled(const std::string& group)
    {
        (void)group;
        return false;
    }
    virtual void StopGroupPolling(const std::string& group) { (void)group; }
    // Cells that poll a group without entries (or a group that is gone) stop.
    virtual void StopEmptyGroupPolling() {}
};
