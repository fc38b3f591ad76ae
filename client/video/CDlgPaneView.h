// One page of sixteen live video cells: the split view. Every page of the
// preview pane is one, and the alarm video window hosts one more (the
// embedded page). The page arranges its cells (split modes 1-6 with 1, 4,
// 9, 16, 6 and 8 cells, the maximised cell, the strip of four, the
// rotating first cell), keeps the selected cell, finds and starts channels
// in its cells, carries the toolbar with its commands, and runs two
// timers: the automatic close of live cells (timer 1, every 2 s) and the
// tree polling (timer 2, every POLLING seconds), which cycles the channels
// of a device-tree group through the shown cells.
//
// The page never touches a stream: it asks its cells.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/services/IAlarmVideoPage.h"
#include "client/services/IPreviewPane.h"
#include "client/video/CLiveMedia.h"
#include "client/video/CSplitViewCommands.h"
#include "client/video/ICellPage.h"
#include "client/video/IChannelGroupSource.h"
#include "client/video/ViewCommandIds.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPVFrameWnd;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

class CDlgPaneView : public QWidget, public IPreviewPage, public IAlarmVideoPage, public ICellPage {
public:
    static constexpr int kCellCount = ICellPage::kCellCount;
    static constexpr int kTimerAutoClose = 1;
    static constexpr int kTimerTreePolling = 2;
    static constexpr int kAutoCloseMs = 2000;

    // model: kept, not owned; it outlives the page.
    CDlgPaneView(const CClientModel& model, const CLiveMedia& media, int pageNumber, int embedded,
                 QWidget* parent = nullptr);
    ~CDlgPaneView() override;
    // Makes the toolbar and the sixteen cells and starts timer 1.
    void OnInitDialog();

    // ---- Cells, layout and selection -------------------------------------------
    CPVFrameWnd* GetCell(int index) const override;
    int GetPageNumber() const override { return m_pageNumber; }
    int IsEmbedded() const override { return m_embedded; }
    int GetVisibleCellCount() override;
    int VisibleCellCount() const;
    int IsCellVisible(int index) const;
    int CountBusyFirstCells() override;
    void LayoutCells();
    // The alarm video window's page (embedded) is driven through these.
    QWidget* Window() override { return this; }
    // The cell (0-based) playing the stream live; -1 when none.
    int FindCell(int deviceId, int channel, int mainStream) override
    {
        int number = 0;
        return FindCell(deviceId, channel, mainStream, &number) ? number - 1 : -1;
    }
    void SelectCell(int index) override;
    int GetSelectedCell() const { return m_selected; }
    CPVFrameWnd* GetSelectedCellWnd() const override;
    void SetSplitMode(int mode) override;
    int GetSplitMode() const override { return m_splitMode; }
    void ToggleMaximize() override;
    void Maximize() override;
    int IsMaximized() const override { return m_maximized; }
    void SetStripMode(int strip);
    int IsStripMode() const override { return m_strip; }
    void ScrollCells(int forward) override;
    void SwapCells(int from, int to) override;
    int GetFirstCell() const { return m_firstCell; }
    // Shows the cells from that one on (the layout keeps its mode).
    void SetFirstCell(int first)
    {
        m_firstCell = ((first % kCellCount) + kCellCount) % kCellCount;
        LayoutCells();
    }
    // The cells the last layout showed, in their order.
    std::vector<int> ShownCells() const;

    // ---- Finding and starting channels -----------------------------------------
    int FindCell(int deviceId, int channel, int mainStream, int* number) const override;
    void PlayInCell(int deviceId, int channel, int position);
    // Cell (0-based, from the first shown cell on) of the page.
    void PlayInCell(int cell, int deviceId, int channel, bool mainStream) override
    {
        (void)mainStream; // the group's channels open their sub-streams
        PlayInCell(deviceId, channel, cell);
    }
    void PlayInSelectedCell(int deviceId, int channel, int mainStream);
    int PlayInFreeCell(int deviceId, int channel, int mainStream);
    void PlayInNextCell(int deviceId, int channel, int mainStream) override;
    void ForgetChannelInOtherCells(int index, int deviceId, int channel) override;
    void StopChannel(int deviceId, int channel) override;
    int PlayRecordInSelectedCell(const void* record);
    void CloseTimedOutCells(int limitSeconds) override;
    int GetRoundRobinCell() const { return m_roundRobin; }

    // ---- Titles and marks ---------------------------------------------------------
    void RefreshChannelTitle(int deviceId, int channel) override;
    void SetDeviceCellTitle(int deviceId, const std::string& text);
    std::string GetSelectedCellTitle() const;
    int IsChannelPlaying(int deviceId, int channel, int mainStream) const;
    void SetMonitorMark(int deviceId, int channel, int flag);
    void RevalidateCells();

    // ---- Channel group polling relays ---------------------------------------------
    bool IsGroupPolled(const std::string& name) const override;
    void StopGroupPolling(const std::string& name);
    void OnGroupChannelAdded(const _tagPollEntry& entry, const std::string& name);
    void OnGroupChannelRemoved(int index, const std::string& name);
    void StopEmptyGroupPolling();

    // ---- Toolbar, commands and timers ---------------------------------------------
    QToolBar* ToolBar() const { return m_toolbar; }
    // The toolbar's action of a command; null when it has none.
    QAction* ToolAction(int command) const;
    // Runs a command of the page's table (CSplitViewCommands).
    void OnCommand(int command) override;
    // Whether a command of the toolbar is enabled now.
    bool IsCommandEnabled(int command) const;
    void UpdateToolbar() override;
    void UpdateSoundButton(int on) override;
    int IsSoundButtonOn() const override { return m_soundIcon == viewcmd::kSoundOnIcon ? 1 : 0; }
    void UpdateSplitButtons();
    void UpdateScrollButtons() { UpdateSplitButtons(); }
    void SetVolumeAll(int volume) override;
    void SoundOffAll();
    void ApplyDisplayModeAll() override;
    void ApplyDisplayRatioAll() override;
    void ApplyDelayAll() override;
    void CloseAllCells() override;
    void ResetIdleTimers();
    void StartTreePolling(int groupId) override;
    void StopTreePolling() override;
    bool IsTreePolling() override { return m_treePolling != 0; }
    int IsTreePollingOn() const override { return m_treePolling; }
    const std::vector<_tagPollEntry>& TreePollingList() const { return m_treeList; }
    void SendPtzCommand(int action, int value, int speed);
    int SetSelectedCellColorValue(int brightness, int contrast, int hue, int saturation);
    // The timers' work (tests call it with the timer's id).
    void OnTimer(int id);
    // The period timer 2 runs with now; 0 while stopped.
    int TreePollingPeriodMs() const { return m_treeTimerMs; }

    // IPreviewPage
    void MuteAll() override { SoundOffAll(); }
    void SendPtzToSelected(int action, int value, int speed) override { SendPtzCommand(action, value, speed); }
    void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation) override
    {
        SetSelectedCellColorValue(brightness, contrast, hue, saturation);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void MakeToolbar();
    void HideCellsOutside(int count);
    void PlaceCell(int index, int left, int top, int right, int bottom);
    void PlaceBigCells(int k, int left, int top, int right, int bottom);
    void FillTreePollingCells();
    void StartTreeTimer();
    void SetToolIcon(int command, int icon);
    // The toolbar image of an icon id; null when the images are missing.
    QIcon ToolImage(int icon) const;
    static int CellCountOfMode(int mode);

    CClientModel m_model;
    CLiveMedia m_media;
    std::vector<_tagPollEntry> m_treeList;
    size_t m_treePosition = 0;
    int m_visibleCount = 0;
    int m_treePolling = 0;
    QToolBar* m_toolbar = nullptr;
    std::map<int, QAction*> m_actions;
    std::array<CPVFrameWnd*, kCellCount> m_cells{};
    std::array<int64_t, kCellCount> m_startTimes{};
    int m_splitMode = 3;
    int m_selected = -1;
    int m_firstCell = 0;
    int m_maximized = 0;
    int m_strip = 0;
    int m_embedded = 0;
    int m_roundRobin = 0;
    int m_pageNumber = 0;
    int m_soundIcon = viewcmd::kSound;
    // The toolbar's images: 16x15 each, side by side (null without the file).
    QPixmap m_toolImages;
    int m_autoCloseTimer = 0;
    int m_treeTimer = 0;
    int m_treeTimerMs = 0;
    CSplitViewCommands m_commands{*this};
};
