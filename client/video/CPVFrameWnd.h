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

#include "client/video/CPVLivrane.h"
#include "client/video/CPVPolling.h"
#include "client/video/CPVTitleWnd.h"
#include "client/video/CPVViewWnd.h"
#include "client/video/ICellFrame.h"
#include "client/video/IPVCell.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class CCxButton;
class ICellPage;
class QMenu;

class CPVFrameWnd : public QWidget, public IPVCell, public ICellFrame {
public:
    static constexpr int kTitleHeight = 18;
    static constexpr int kButtonSize = 18;
    static constexpr int kMaxRecordings = 64;
    enum { kIdle = -1, kLive = 0, kPolling = 1 };

    // model: kept, not owned; it outlives the cell.
    CPVFrameWnd(const CClientModel& model, const CLiveMedia& media, ICellPage* page, int index, QWidget* parent);
    ~CPVFrameWnd() override;

    ICellPage* GetPage() const override { return m_page; }
    int GetIndex() const override { return m_index; }
    void SetIndex(int index) { m_index = index; }
    int GetMode() const { return m_mode; }
    CPVLivrane& LivePlayer() { return m_live; }
    CPVPolling& PollingPlayer() { return m_polling; }
    CPVTitleWnd* TitleWnd() const { return m_titleWnd; }
    CPVViewWnd* ViewWnd() const { return m_view; }
    CPVVideoWnd* VideoWnd() const { return m_view->GetVideoWnd(); }
    const std::string& GetGroupName() const { return m_groupName; }
    QWidget* CloseButton() const;
    QWidget* StartListenButton() const;

    void SetNumberText(const std::string& text);
    void SetIdleMode();
    void SetLiveMode();
    void SetPollingMode();
    void SetHighlight(int on);
    void RefreshTitle();
    int GetAspect() const override;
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
    bool HasPlayer() const override { return m_current != nullptr; }
    int IsPlayingLive(int deviceId, int channel, int mainStream);
    int IsLiveDevice(int deviceId);
    int IsPlaying(int deviceId, int channel, int mainStream);
    int GetShownChannel(int* deviceId, int* channel);
    void GetRememberedChannel(int* deviceId, int* channel);
    int HasRememberedDevice() { return m_live.HasDevice(); }
    void Forget() { m_live.Forget(); }
    void ForgetIfChannel(int deviceId, int channel) { m_live.ForgetIfChannel(deviceId, channel); }
    int IsSoundOn() const;
    void SoundOn();
    void SoundOff();
    void SetVolume(int volume);
    void ApplyDelay();
    void GetBitRate(int* kbps) override;
    int IsEmbedded() const override;
    bool IsHighlighted() const override;
    int GetVoiceButtonState(std::string* text);
    void SetMonitorMark(int deviceId, int channel, int flag);
    std::string GetTitleTip() const { return m_titleWnd->GetTipText(); }

    // Mouse and drops (from the title, view and video windows).
    void OnViewClicked() override;
    void OnViewDblClk() override;
    void OnChannelDropped(int deviceId, int channel) override;
    void OnGroupDropped(const std::string& groupName) override;

    // The menu of the cell's mode (built afresh) and its commands.
    QMenu* BuildMenu();
    void ShowMenu() override;
    // Runs a command of the menu or of the title's buttons; an id the table
    // does not hold does nothing.
    void OnCommand(int id);
    // The title's close, listen and stop-listening buttons.
    static constexpr int kCloseButton = 96, kListenButton = 95, kStopListenButton = 94;
    // The command table: each id the menu, the buttons or the page offer
    // the cell, and its handler (which is given the id).
    struct Command {
        int id;
        void (CPVFrameWnd::*run)(int id);
    };
    static const std::vector<Command>& Commands();
    static const Command* FindCommand(int id);

    // IPVCell
    QWidget* GetVideoWindow() override;
    void SetVideoText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    void SetTitleTip(const std::string& tip) override;
    CPlayerPostTarget GetPostTarget() override { return this; }
    int GetPageNumber() const override;
    int GetCellIndex() const override { return m_index; }
    bool IsEmbeddedPage() const override { return IsEmbedded() != 0; }
    bool IsTreePolling() const override;

protected:
    bool event(QEvent* event) override;

private:
    // The players' posts (PlayerPosts.h), each handed to the player that
    // posted it.
    friend class CPostedAccess;
    void OnPosted(PlayerStreamFailed post);
    template <class Post>
    void HandToPlayer(const Post& post)
    {
        if (!m_live.OnCellPost(post))
            m_polling.OnCellPost(post);
    }
    void OnPosted(PlayerStatusText post) { HandToPlayer(post); }
    void OnPosted(PlayerTitle post) { HandToPlayer(post); }
    void OnPosted(PlayerAttachWindow post) { HandToPlayer(post); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void StopCurrentPlayer();
    void OnStreamFailed(CPVPlay* player, int status);
    void TakeSnapshot();
    void OnCloseCommand(int id);
    void OnSoundCommand(int id);
    void OnSnapshotCommand(int id);
    void OnCaptureCommand(int id);
    void OnVoiceCommand(int id);
    void OnRecordCommand(int id);
    void OnPollingCommand(int id);
    void OnFullScreenCommand(int id);
    void OnPlayModeCommand(int id);
    void OnAspectCommand(int id);
    void OnPageCommand(int id);
    void OnSplitModeCommand(int id);
    void OnScrollCommand(int id);

    CClientModel m_model;
    CLiveMedia m_media;
    ICellPage* m_page;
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
