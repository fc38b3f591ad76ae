// The preview pane: the live video area of the work area, a tab control
// whose tabs are split-view pages ("1" to "N", N = UI_LiveViewDlgCount,
// 1..16, 4 by default). The rest of the client reaches the live cells
// through it: the current page for a channel the operator opens, every
// page for settings, sound and stopped channels.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IPreviewPane.h"
#include "client/video/CLiveMedia.h"
#include "client/video/IChannelGroupSource.h"

#include <QWidget>

#include <array>
#include <string>

class CDlgPaneView;
class QTabWidget;

class CDlgPanePreview : public QWidget, public IPreviewPane {
public:
    static constexpr int kMaxPages = 16;

    // model: kept, not owned; it outlives the pane.
    CDlgPanePreview(const CClientModel& model, const CLiveMedia& media, QWidget* parent = nullptr);
    ~CDlgPanePreview() override;
    // Makes the pages and the tabs (once).
    void OnInitDialog();
    int GetPageCount() const { return m_pageCount; }
    QTabWidget* TabControl() const { return m_tabs; }
    CDlgPaneView* GetViewPage(int index) const;
    CDlgPaneView* GetCurrentViewPage() const;

    // ---- Operations on the current page ----------------------------------------
    void SendPtzCommand(int action, int value, int speed);
    int SetSelectedCellColor(int brightness, int contrast, int hue, int saturation);
    // The cell (0-based) of the current page that plays the stream.
    bool FindCell(int deviceId, int channel, bool mainStream, int* number) override;
    void PlayInSelectedCell(int deviceId, int channel, bool mainStream) override;
    int PlayRecordInSelectedCell(const void* record);
    void SelectCell(int index) override;

    // ---- Operations on every page ------------------------------------------------
    void SoundOffAll();
    void ApplyDisplayModeAll();
    void ApplyDisplayRatioAll();
    void SetVolumeAll(int volume);
    void ApplyDelayAll();
    void SetMonitorMark(int deviceId, int channel, int flag);
    bool IsGroupPolled(const std::string& name) override;
    void StopGroupPolling(const std::string& name) override;
    void OnGroupChannelAdded(int deviceId, int channel, const std::string& name) override;
    void OnGroupChannelRemoved(int index, const std::string& name) override;
    void StopEmptyGroupPolling() override;

    // IPreviewPane
    QWidget* Window() override { return this; }
    void SetStripModeAll(int strip) override;
    IPreviewPage* GetCurrentPage() override;
    void SetSplitModeAll(int mode) override;
    void RelayoutPages() override;
    IPreviewPage* GetPage(int index) override;
    std::string GetSelectedCellTitle() override;
    void UpdateSplitButtonsAll() override;
    void SetDeviceCellTitle(CVDvsDevice* device, const std::string& text) override;
    void RevalidateCells() override;
    bool PlayInFreeCell(int deviceId, int channel, bool mainStream) override;
    void StopChannelAll(int deviceId, int channel) override;
    bool IsChannelPlaying(int deviceId, int channel, int stream) override;
    // The notice before a channel replaces the selected cell's video
    // (modal); true on OK.
    bool AskVideoCover() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A page out of sight keeps its updates off, so a change of tab walks
    // the page that goes and the page that comes, not every page.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CClientModel m_model;
    CLiveMedia m_media;
    QTabWidget* m_tabs = nullptr;
    std::array<CDlgPaneView*, kMaxPages> m_pages{};
    int m_pageCount = 0;
};
