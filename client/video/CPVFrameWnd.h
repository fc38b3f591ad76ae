// One cell of a split-view page: the 18-pixel title bar with its close and
// listen buttons, and the view window keeping the video window at the
// chosen aspect. The cell owns its live player and its polling player and
// is idle (-1), live (0) or polling (1); it takes channels, channel groups
// and other cells dropped on it, reports a failed stream once and closes,
// and closes a live channel after the configured time.
//
// The title window (cell number, channel title, bit rate, last message),
// the view window (black frame, drop target) and the video window (the
// decoder's window, status text, drag source) are its children.
//
// Drag data: "V_DEV_CHN_DRAG" {int device id, int channel} (8 bytes);
// "V_VIDEO_DRAG" 20 bytes, int source cell index at 8, int embedded flag
// at 16; "V_CHN_GROUP_DRAG" a group name in its first 32 bytes (legacy
// code page). A block shorter than its fields is refused.
//
// User-interface thread; the players post to the cell from their threads.
#pragma once

#include "CPVLivrane.h"
#include "CPVPolling.h"
#include "IPVCell.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class CCxButton;
class COleDropInfo;
class COleDropTargetEx;
class CDlgPaneView;
class CPVFrameWnd;
class QMenu;
class QMimeData;

class CPVTitleWnd : public QWidget {
public:
    CPVTitleWnd(CPVFrameWnd* cell, QWidget* parent);
    void SetNumberText(const std::string& text);
    const std::string& GetNumberText() const { return m_number; }
    void SetTitleText(const std::string& text);
    const std::string& GetTitleText() const { return m_title; }
    void SetBitRateShown(int on);
    int IsBitRateShown() const { return m_bitRate; }
    void SetTipText(const std::string& text);
    std::string GetTipText() const { return m_title.empty() ? std::string() : m_tip; }
    // The text painted after the number ("" when none).
    std::string GetShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::string m_number, m_title;
    CPVFrameWnd* m_cell;
    int m_bitRate = 0;
    std::string m_tip;
    int m_timer = 0;
};

class CPVVideoWnd : public QWidget {
public:
    static constexpr int kDragDelayMs = 250;
    static constexpr int kVideoDragBytes = 20;

    CPVVideoWnd(CPVFrameWnd* cell, QWidget* parent);
    void SetText(const std::string& text);
    const QString& GetText() const { return m_text; }
    void SetDragAllowed(int allowed);
    int IsDragAllowed() const { return m_dragAllowed; }
    bool IsDragTimerArmed() const { return m_timer != 0; }
    // The 20-byte block of a drag of the cell.
    QByteArray MakeDragBlock() const;
    // Offers the cell in "V_VIDEO_DRAG" and runs the drag (copy).
    void StartDrag();
    // The lines the status text breaks into for a width.
    static std::vector<QString> BreakLines(const QString& text, const QFontMetrics& metrics, int width);
    // Arms the drag timer as a press does (tests).
    void ArmDragTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_viewIndex = -1;
    CPVFrameWnd* m_cell;
    QString m_text;
    int m_dragAllowed = 0;
    int m_timer = 0;
};

class CPVViewWnd : public QWidget {
public:
    static constexpr int kVideoId = 200;

    CPVViewWnd(CPVFrameWnd* cell, QWidget* parent);
    ~CPVViewWnd() override;
    CPVVideoWnd* GetVideoWnd() const { return m_video; }
    // Places the video window at the cell's aspect.
    void PlaceVideo();
    // The video window's rectangle in a view of that size.
    static QRect VideoRect(int width, int height, int aspect);
    void SetHighlight(int on) { m_highlight = on; }
    int IsHighlighted() const { return m_highlight; }
    // 1 (copy) or 0 (refuse) for data dragged over the cell; 1 when a drop
    // was taken.
    int OnDragOverDevice(const QMimeData* data);
    int OnDropDevice(const QMimeData* data);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CPVVideoWnd* m_video;
    COleDropTargetEx* m_dropTarget;
    int m_highlight = 0;
    CPVFrameWnd* m_cell;
    int m_timer = 0;
};

class CPVFrameWnd : public QWidget, public IPVCell {
public:
    static constexpr int kTitleHeight = 18;
    static constexpr int kButtonSize = 18;
    static constexpr int kMaxRecordings = 64;
    enum { kIdle = -1, kLive = 0, kPolling = 1 };

    CPVFrameWnd(CDlgPaneView* page, int index, QWidget* parent);
    ~CPVFrameWnd() override;

    CDlgPaneView* GetPage() const { return m_page; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    int GetMode() const { return m_mode; }
    CPVLivrane& LivePlayer() { return m_live; }
    CPVPolling& PollingPlayer() { return m_polling; }
    CPVPlay* CurrentPlayer() const { return m_current; }
    CPVTitleWnd* TitleWnd() const { return m_titleWnd; }
    CPVViewWnd* ViewWnd() const { return m_view; }
    CPVVideoWnd* VideoWnd() const { return m_view->GetVideoWnd(); }
    const std::string& GetGroupName() const { return m_groupName; }
    QWidget* CloseButton() const;
    QWidget* StartListenButton() const;
    QWidget* StopListenButton() const;

    void SetNumberText(const std::string& text);
    void SetIdleMode();
    void SetLiveMode();
    void SetPollingMode();
    void SetHighlight(int on);
    void RefreshTitle();
    int GetAspect() const;
    void SetAspect(int aspect);

    int StartLivePlay(int deviceId, int channel, int mainStream);
    int ReopenRemembered();
    void Close();
    void ResetCell();
    void CloseLive();
    int StartPolling();
    int StopPolling();
    void StopPollingMode();
    void StopIfGroupEmpty();
    void OnGroupChannelAdded(const _tagPollEntry& entry, const std::string& groupName);
    void OnGroupChannelRemoved(int index, const std::string& groupName);
    void RevalidateChannel();
    void CheckAutoClose(DWORD ms);

    bool IsBusy() const { return m_mode != kIdle; }
    bool IsLive() const { return m_mode == kLive; }
    bool HasPlayer() const { return m_current != nullptr; }
    int IsPlayingLive(int deviceId, int channel, int mainStream);
    int IsLiveDevice(int deviceId);
    int IsPlaying(int deviceId, int channel, int mainStream);
    int GetShownChannel(int* deviceId, int* channel);
    void GetRememberedChannel(int* deviceId, int* channel);
    int HasRememberedDevice() { return m_live.HasDevice(); }
    void Forget() { m_live.Forget(); }
    void ForgetIfChannel(int deviceId, int channel) { m_live.ForgetIfChannel(deviceId, channel); }
    void SaveState() { m_live.SaveCellState(); }
    int IsSoundOn() const;
    void SoundOn();
    void SoundOff();
    void SetVolume(int volume);
    void ApplyDelay();
    void GetBitRate(int* kbps);
    int IsEmbedded() const;
    int GetVoiceButtonState(std::string* text);
    void SetMonitorMark(int deviceId, int channel, int flag);
    std::string GetTitleTip() const { return m_titleWnd->GetTipText(); }

    // Mouse and drops (from the title, view and video windows).
    void OnViewClicked();
    void OnViewDblClk();
    void OnChannelDropped(int deviceId, int channel);
    void OnGroupDropped(const std::string& groupName);

    // The menu of the cell's mode (built afresh) and its commands.
    QMenu* BuildMenu();
    void ShowMenu();
    void OnCommand(int id);

    // IPVCell
    QWidget* GetVideoWindow() override;
    void SetVideoText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    void SetTitleTip(const std::string& tip) override;
    QObject* GetPostTarget() override { return this; }
    int GetPageNumber() const override;
    int GetCellIndex() const override { return m_index; }
    bool IsEmbeddedPage() const override { return IsEmbedded() != 0; }
    bool IsTreePolling() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void StopCurrentPlayer();
    void OnStreamFailed(CPVPlay* player, int status);
    void TakeSnapshot();

    CDlgPaneView* m_page;
    int m_index;
    CPVPlay* m_current = nullptr;
    CPVLivrane m_live;
    CPVPolling m_polling;
    std::string m_groupName;
    int m_mode = kIdle;
    CCxButton* m_close = nullptr;
    CCxButton* m_startListen = nullptr;
    CCxButton* m_stopListen = nullptr;
    CPVTitleWnd* m_titleWnd = nullptr;
    CPVViewWnd* m_view = nullptr;
    int m_aspect = -1;
};
