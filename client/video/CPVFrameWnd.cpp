/*
 * Runs one cell of a preview page in one of three modes: idle, live or polling. m_current points
 * at the player in use and is null while idle, so general calls such as sound, volume and resizing
 * go through it, while m_mode decides the rest. StartLivePlay, ReopenRemembered and StartPolling
 * accept only an idle cell and change the mode after the player has started. Buttons and the
 * context menu both end in OnCommand, which finds the handler in one table. A failure post from
 * the current player closes the cell.
 */
#include "client/video/CPVFrameWnd.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/controls/CCxButton.h"
#include "client/controls/COleDropTargetEx.h"
#include "client/controls/CWaitCursor.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/ICellPage.h"
#include "client/video/ViewCommandIds.h"
#include "client/voice/CVoiceSessions.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryFile>

#include <cstring>

namespace {

// Puts the command id on the entry twice: as data, which ShowMenu reads back to run the command,
// and as object name, by which the entry can be found. An entry that is not checked is not made
// checkable either.
QAction* AddItem(QMenu* menu, int id, int textId, bool checked = false)
{
    QAction* action = menu->addAction(QString::fromStdString(GetLangText(textId)));
    action->setObjectName(QString::number(id));
    action->setData(id);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

// Makes a button from two theme images. When SetImages returns 0 it shows the fallback character
// instead, so it can still be recognised. It takes no focus, so a click leaves the keyboard focus
// where it was.
CCxButton* MakeButton(QWidget* parent, const std::string& folder, const char* normal, const char* over, int tipId,
                      const char* fallback)
{
    auto* button = new CCxButton(parent);
    if (button->SetImages(QString::fromStdString(folder + normal), QString::fromStdString(folder + over)) == 0) {
        button->SetText(QString::fromUtf8(fallback));
        button->SetTextOffset(-1);
    }
    button->setToolTip(QString::fromStdString(GetLangText(tipId)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ---- CPVFrameWnd ------------------------------------------------------------------------

CPVFrameWnd::CPVFrameWnd(const CClientModel& model, const CLiveMedia& media, ICellPage* page, int index,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_media(media), m_page(page), m_index(index), m_live(model, media),
      m_polling(model, media)
{
    setObjectName(QStringLiteral("CPVFrameWnd"));
    const std::string theme = theApp.GetProgramFolder() + "Theme/Common/";
    m_close = MakeButton(this, theme, "close_nomal.bmp", "close_over.bmp", 80111, "\u00d7");
    m_startListen = MakeButton(this, theme, "stopmonitor_nomal.bmp", "stopmonitor_over.bmp", 16066, "\u266a");
    m_stopListen = MakeButton(this, theme, "startmonitor_nomal.bmp", "startmonitor_over.bmp", 16067, "\u266b");
    m_close->SetDlgCtrlID(96);
    m_startListen->SetDlgCtrlID(95);
    m_stopListen->SetDlgCtrlID(94);
    // Both listen buttons get the same place in Layout, so one of them is hidden at a time; a new
    // cell begins with the start button.
    m_stopListen->hide();
    connect(m_close, &QPushButton::clicked, this, [this] { OnCommand(kCloseButton); });
    connect(m_startListen, &QPushButton::clicked, this, [this] { OnCommand(kListenButton); });
    connect(m_stopListen, &QPushButton::clicked, this, [this] { OnCommand(kStopListenButton); });
    // The title and view windows are made before the players get the cell, because SetTitle and
    // SetVideoText write straight into them.
    m_titleWnd = new CPVTitleWnd(this, this);
    m_view = new CPVViewWnd(this, this);
    m_live.SetCell(this);
    m_live.LoadCellState();
    m_polling.SetCell(this);
    SetTitle(std::string());
    Layout();
}

CPVFrameWnd::~CPVFrameWnd()
{
    // The players leave their streams (and the polling worker ends) before
    // the windows they post to go.
    m_live.Stop();
    m_polling.Stop();
}

QWidget* CPVFrameWnd::CloseButton() const
{
    return m_close;
}
QWidget* CPVFrameWnd::StartListenButton() const
{
    return m_startListen;
}

void CPVFrameWnd::Layout()
{
    const int w = width(), h = height();
    // The width is held at 0 or more, since a cell narrower than two buttons would give a negative
    // one; the view's height below is held the same way.
    m_titleWnd->setGeometry(0, 0, std::max(w - 2 * kButtonSize, 0), kTitleHeight);
    m_close->setGeometry(w - kButtonSize, 0, kButtonSize, kButtonSize);
    m_startListen->setGeometry(w - 2 * kButtonSize, 0, kButtonSize, kButtonSize);
    m_stopListen->setGeometry(w - 2 * kButtonSize, 0, kButtonSize, kButtonSize);
    m_view->setGeometry(0, kTitleHeight, w, std::max(h - kTitleHeight, 0));
    m_view->show();
}

void CPVFrameWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
    if (m_current)
        m_current->UpdateWindowSize();
}

void CPVFrameWnd::SetNumberText(const std::string& text)
{
    m_titleWnd->SetNumberText(text);
}

// ---- Modes and display ------------------------------------------------------------------

void CPVFrameWnd::SetIdleMode()
{
    m_titleWnd->SetBitRateShown(0);
    // Pointer and mode change together, before the page updates its toolbar, so whatever the page
    // asks the cell then is answered from the new state. Nothing is stopped here: a running player
    // must be stopped beforehand.
    m_current = nullptr;
    m_mode = kIdle;
    if (m_page)
        m_page->UpdateToolbar();
}

void CPVFrameWnd::SetLiveMode()
{
    m_titleWnd->SetBitRateShown(1);
    m_current = &m_live;
    m_mode = kLive;
    if (m_page)
        m_page->UpdateToolbar();
}

void CPVFrameWnd::SetPollingMode()
{
    m_current = &m_polling;
    m_mode = kPolling;
    if (m_page)
        m_page->UpdateToolbar();
}

// Places the title by mode. An idle cell clears the title bar and shows the text in the video
// area; a polling cell puts text 16119 in front of it; a live cell does so only while the page's
// tree polling is on. The mode must therefore be set before a title is refreshed, as StartLivePlay
// does.
void CPVFrameWnd::SetTitle(const std::string& title)
{
    if (m_mode == kIdle) {
        m_titleWnd->SetTitleText(std::string());
        SetVideoText(title);
    } else if (m_mode == kPolling) {
        m_titleWnd->SetTitleText(GetLangText(16119) + title);
    } else {
        m_titleWnd->SetTitleText(IsTreePolling() ? GetLangText(16119) + title : title);
    }
}

void CPVFrameWnd::SetTitleTip(const std::string& tip)
{
    // An idle cell has an empty title bar, so it gets no tip either.
    m_titleWnd->SetTipText(m_mode == kIdle ? std::string() : tip);
}

void CPVFrameWnd::SetVideoText(const std::string& text)
{
    VideoWnd()->SetText(text);
}

QWidget* CPVFrameWnd::GetVideoWindow()
{
    return VideoWnd();
}

void CPVFrameWnd::SetHighlight(int on)
{
    m_view->SetHighlight(on);
    m_titleWnd->update();
}

void CPVFrameWnd::RefreshTitle()
{
    // The live player is asked in every mode, since it still holds the remembered channel when the
    // cell is idle.
    m_live.RefreshTitle();
}

int CPVFrameWnd::GetAspect() const
{
    // -1 means the cell has no aspect of its own and follows the client's setting; with m_aspect
    // at 2 the result is 2 whatever that setting says.
    return m_aspect == -1 ? theApp.GetViewSize() : m_aspect;
}

void CPVFrameWnd::SetAspect(int aspect)
{
    m_aspect = aspect;
    m_view->PlaceVideo();
}

int CPVFrameWnd::GetPageNumber() const
{
    return m_page ? m_page->GetPageNumber() : 0;
}

bool CPVFrameWnd::IsHighlighted() const
{
    return m_view && m_view->IsHighlighted();
}

int CPVFrameWnd::IsEmbedded() const
{
    return m_page ? m_page->IsEmbedded() : 0;
}

bool CPVFrameWnd::IsTreePolling() const
{
    return m_page && m_page->IsTreePollingOn();
}

// ---- Starting and stopping ------------------------------------------------------------------

int CPVFrameWnd::StartLivePlay(int deviceId, int channel, int mainStream)
{
    // A busy cell refuses. A caller that means to replace the video stops the player first, as
    // OnChannelDropped does.
    if (m_mode != kIdle)
        return 0;
    const int started = m_live.Start(deviceId, channel, mainStream);
    if (started) {
        VideoWnd()->SetDragAllowed(1);
        SetLiveMode();
        m_live.RefreshTitle();
    }
    // Done after a failed start too; the index tells the page which cell is not one of the others.
    if (m_page)
        m_page->ForgetChannelInOtherCells(m_index, deviceId, channel);
    return started;
}

int CPVFrameWnd::ReopenRemembered()
{
    if (m_mode != kIdle)
        return 0;
    // Takes no channel: the live player starts again with the one it holds. The other cells are
    // not told to forget it, as StartLivePlay has them do.
    const int started = m_live.Restart();
    if (started) {
        VideoWnd()->SetDragAllowed(1);
        SetLiveMode();
        m_live.RefreshTitle();
    }
    return started;
}

void CPVFrameWnd::Close()
{
    CWaitCursor wait;
    // The player is stopped while m_mode still tells which one runs; ResetCell then returns the
    // cell to idle. After StopPollingMode the cell is idle already, and the second change only
    // updates the toolbar once more.
    if (m_mode == kLive)
        m_live.StopLive();
    else if (m_mode == kPolling)
        StopPollingMode();
    ResetCell();
    m_startListen->show();
    m_stopListen->hide();
}

void CPVFrameWnd::ResetCell()
{
    VideoWnd()->SetDragAllowed(0);
    // Idle comes before RefreshTitle, so the title of the remembered channel goes into the empty
    // video area and not into the title bar.
    SetIdleMode();
    RefreshTitle();
    update();
}

void CPVFrameWnd::CloseLive()
{
    if (m_mode == kLive)
        m_live.StopLive();
    ResetCell();
}

int CPVFrameWnd::StartPolling()
{
    // The mode is tested first, so a busy cell does not touch the polling player, and the cell
    // enters polling mode only when the player agreed to start.
    if (m_mode != kIdle || !m_polling.StartPolling())
        return 0;
    SetPollingMode();
    return 1;
}

int CPVFrameWnd::StopPolling()
{
    // When the player answers 0 the cell stays in polling mode. StopPollingMode differs: it goes
    // idle whatever the answer and clears the title as well.
    if (m_mode != kPolling || !m_polling.StopPolling())
        return 0;
    SetIdleMode();
    return 1;
}

void CPVFrameWnd::StopPollingMode()
{
    if (m_mode != kPolling)
        return;
    m_polling.StopPolling();
    SetIdleMode();
    SetTitle(std::string());
    update();
}

void CPVFrameWnd::StopIfGroupEmpty()
{
    // A polled group that has lost its last channel has nothing left to show, so the cell goes
    // idle.
    if (m_mode == kPolling && m_polling.IsGroupEmpty())
        StopPollingMode();
}

void CPVFrameWnd::OnGroupChannelAdded(const _tagPollEntry& entry, const std::string& groupName)
{
    if (m_mode == kPolling)
        m_polling.AddEntry(entry, groupName);
}

void CPVFrameWnd::OnGroupChannelRemoved(int index, const std::string& groupName)
{
    if (m_mode == kPolling)
        m_polling.RemoveEntry(index, groupName);
}

void CPVFrameWnd::RevalidateChannel()
{
    if (m_mode == kLive) {
        // A device still in the model has its title information set again, since its names may
        // have changed; for a device that is gone the live video ends. The title is refreshed
        // afterwards in every mode.
        if (m_model.devices.FindDevice(m_live.GetDeviceId())) {
            m_live.SetTitleInfo(m_live.GetDeviceId(), m_live.GetChannelNo(), std::string());
        } else {
            m_live.StopLive();
            ResetCell();
        }
    }
    RefreshTitle();
}

void CPVFrameWnd::CheckAutoClose(DWORD ms)
{
    // An ms of 0 switches automatic closing off, and a polling cell is left alone. Nothing here
    // sets a timer, so the caller has to check repeatedly: with 60000, the first check that finds
    // the minute over closes the cell.
    if (m_mode != kLive || ms == 0)
        return;
    if (IsTickElapsed(m_live.GetStartTick(), ms))
        Close();
}

void CPVFrameWnd::StopCurrentPlayer()
{
    // Leaves the title and the drag permission as they are, unlike Close, because the drop
    // handlers that call this go on to start something else in the cell.
    if (m_current)
        m_current->Stop();
    SetIdleMode();
}

// ---- Queries ------------------------------------------------------------------------------

int CPVFrameWnd::IsPlayingLive(int deviceId, int channel, int mainStream)
{
    // The mode is tested because m_live keeps its channel after it has stopped. Any nonzero
    // mainStream counts as 1, so a caller may pass 2 and still match the main stream.
    return m_mode == kLive && m_live.GetDeviceId() == deviceId && m_live.GetChannelNo() == channel &&
                   m_live.IsMainStream() == (mainStream ? 1 : 0)
               ? 1
               : 0;
}

int CPVFrameWnd::IsLiveDevice(int deviceId)
{
    return m_mode == kLive && m_live.GetDeviceId() == deviceId ? 1 : 0;
}

int CPVFrameWnd::IsPlaying(int deviceId, int channel, int mainStream)
{
    // Asks whichever player is current, so a polling cell can answer too, unlike IsPlayingLive.
    return m_current ? m_current->IsPlaying(deviceId, channel, mainStream) : 0;
}

int CPVFrameWnd::GetShownChannel(int* deviceId, int* channel)
{
    if (m_mode == kPolling)
        return m_polling.GetChannel(deviceId, channel);
    *deviceId = m_live.GetDeviceId();
    *channel = m_live.GetChannelNo();
    // An idle cell fills in the remembered channel but returns 0, so a caller must look at the
    // result before it takes the ids for a video on show.
    return m_mode == kLive ? 1 : 0;
}

void CPVFrameWnd::GetRememberedChannel(int* deviceId, int* channel)
{
    *deviceId = m_live.GetDeviceId();
    *channel = m_live.GetChannelNo();
}

int CPVFrameWnd::IsSoundOn() const
{
    return m_current && m_current->IsSoundOn() ? 1 : 0;
}

void CPVFrameWnd::SoundOn()
{
    if (!m_current)
        return;
    // One cell sounds at a time, and the broadcast is silenced.
    GetPreviewHost()->MuteAllCells();
    CVoiceBroadcast& broadcast = m_media.voice.broadcast;
    if (broadcast.GetCount() > 0)
        broadcast.StopSound();
    // Only a live cell asks the registry for audio, by the live player's channel. The main-stream
    // flag is turned into a stream number: 1 becomes 0, 0 becomes 1.
    if (m_mode == kLive && !m_current->IsSoundOn())
        m_media.streams.EnableAudio(m_live.GetDeviceId(), m_live.GetChannelNo(), m_live.IsMainStream() ? 0 : 1);
    m_current->SoundOn(GetPreviewHost()->GetVolume());
}

void CPVFrameWnd::SoundOff()
{
    if (m_current)
        m_current->SoundOff();
}

void CPVFrameWnd::SetVolume(int volume)
{
    if (m_current)
        m_current->SetVolume(volume);
}

void CPVFrameWnd::ApplyDelay()
{
    m_live.ApplyDelay();
}

void CPVFrameWnd::GetBitRate(int* kbps)
{
    // Only live video has a rate to report; the other modes store 0, so the caller's variable is
    // set in every case.
    if (m_mode == kLive)
        m_live.GetBitRate(kbps);
    else
        *kbps = 0;
}

int CPVFrameWnd::GetVoiceButtonState(std::string* text)
{
    // Returns 1 only for a live cell whose device is not in the broadcast. The text then is 16015
    // for an empty broadcast and 16061 when other devices are in it. For a device already in it
    // the result is 0, with 16016 when it is alone there and 16063 when it is not.
    if (m_mode != kLive) {
        *text = GetLangText(16015);
        return 0;
    }
    const CVoiceBroadcast& broadcast = m_media.voice.broadcast;
    if (broadcast.Contains(m_live.GetDeviceId())) {
        *text = GetLangText(broadcast.HasOne() ? 16016 : 16063);
        return 0;
    }
    *text = GetLangText(broadcast.IsEmpty() ? 16015 : 16061);
    return 1;
}

void CPVFrameWnd::SetMonitorMark(int deviceId, int channel, int flag)
{
    if (!m_current || !m_current->HasDecoder() || !m_current->IsPlaying(deviceId, channel, 0))
        return;
    // The two buttons swap places: a nonzero flag shows the stop button and hides the start
    // button, 0 does the reverse.
    m_stopListen->setVisible(flag != 0);
    m_startListen->setVisible(flag == 0);
}

// ---- Mouse and drops ------------------------------------------------------------------------

void CPVFrameWnd::OnViewClicked()
{
    if (m_page)
        m_page->SelectCell(m_index);
}

void CPVFrameWnd::OnViewDblClk()
{
    if (!m_page)
        return;
    // ToggleMaximize is given no cell, so this one is selected first.
    m_page->SelectCell(m_index);
    m_page->ToggleMaximize();
}

void CPVFrameWnd::OnChannelDropped(int deviceId, int channel)
{
    CWaitCursor wait;
    if (!m_model.devices.FindDevice(deviceId))
        return;
    if (m_page)
        m_page->SelectCell(m_index);
    const int mainStream = theApp.GetDragMainStream() ? 1 : 0;
    // Each test that can refuse the drop comes before the running player is stopped, so dropping a
    // channel that already plays here or in another cell leaves the current video untouched.
    if (IsPlayingLive(deviceId, channel, mainStream))
        return;
    int number = 0;
    if (m_page && m_page->FindCell(deviceId, channel, mainStream, &number)) {
        UiMessageBox(this,
                     QString::fromStdString(FormatLangText(16047, "This channel already plays in cell %d.", number)),
                     MessageButtons::Ok);
        return;
    }
    if (IsBusy())
        StopCurrentPlayer();
    StartLivePlay(deviceId, channel, mainStream);
}

void CPVFrameWnd::OnGroupDropped(const std::string& groupName)
{
    CWaitCursor wait;
    IChannelGroupSource* source = GetChannelGroupSource();
    std::vector<_tagPollEntry> channels;
    int count = 0;
    // No source, an unknown group or a group without channels ends the drop before anything in the
    // cell changes.
    if (!source || !source->GetGroupChannels(groupName, &channels, &count) || count == 0)
        return;
    if (m_page && m_page->IsGroupPolled(groupName)) {
        UiMessageBox(this, QString::fromStdString(GetLangText(66016)), MessageButtons::Ok);
        return;
    }
    if (IsBusy())
        StopCurrentPlayer();
    // Polling needs at least two channels to change between. A group of one is played as if that
    // channel itself had been dropped, with the same checks.
    if (count >= 2) {
        m_polling.StartGroup(groupName);
        m_groupName = groupName;
        SetPollingMode();
    } else if (!channels.empty()) {
        OnChannelDropped(channels[0].deviceId, channels[0].channel);
    }
}

// ---- Messages -------------------------------------------------------------------------------

bool CPVFrameWnd::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

void CPVFrameWnd::OnPosted(PlayerStreamFailed post)
{
    // A post can arrive after the cell has gone idle or changed to its other player; it no longer
    // matches m_current and is dropped.
    if (post.player == m_current)
        OnStreamFailed(post.player, post.status);
}

void CPVFrameWnd::OnStreamFailed(CPVPlay* player, int status)
{
    const std::string reason = GetLangText(status == -9 ? 16033 : 16004);
    CVDvsDevice* device = m_model.devices.FindDevice(player->GetDeviceId());
    // The names come from the device model, so for a device that is gone there is no event line
    // and no popup, but the cell still closes.
    if (device) {
        const std::string text = FormatLangText(91193, "%s(%s): %s", device->GetName().c_str(),
                                                device->GetChannelName(player->GetChannelNo()).c_str(), reason.c_str());
        if (_tagEventInfo* line = NewEventLine(104, text, true)) {
            // The host takes the line over (and gives it back to the pool).
            GetPreviewHost()->AddSystemEvent(line);
            // The notice is the live video's, titled as its cell window is;
            // a local recording's own failure has a notice of its own.
            GetPreviewHost()->ShowPopupMessage(text, GetLangText(16046));
        }
    }
    // Comes last, because the text above is built from the device and channel the player still
    // holds.
    Close();
}

// ---- Menu and commands ----------------------------------------------------------------------

QMenu* CPVFrameWnd::BuildMenu()
{
    // The caller deletes the menu, as ShowMenu does after running it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("CellMenu"));
    int position = 0;
    auto separator = [&] {
        menu->addSeparator();
        // position is the index at which a player inserts its next items. After three entries and
        // a separator the menu has four actions, so position is 4 and the next item lands behind
        // the separator.
        position = menu->actions().size();
    };
    if (IsTreePolling()) {
        AddItem(menu, viewcmd::kPolling, 16010);
        separator();
    }
    position = menu->actions().size();
    // This part depends on the mode: the polling player's items, the live player's items or, for
    // an idle cell that has a group, the entry that starts polling it.
    if (m_mode == kPolling) {
        m_polling.AddPollingMenuItems(menu, &position);
    } else if (m_mode == kLive) {
        m_live.AddMenuItems(menu, &position);
    } else if (m_polling.HasGroup()) {
        AddItem(menu, viewcmd::kPolling, 16009);
        separator();
    }
    AddItem(menu, viewcmd::kCloseAll, 33107);
    separator();
    AddItem(menu, viewcmd::kForgetSelected, 33108);
    AddItem(menu, viewcmd::kForgetAll, 33109);
    separator();
    position = menu->actions().size();
    m_live.AddDisplayModeMenu(menu, &position);
    separator();
    QMenu* ratio = menu->addMenu(QString::fromStdString(GetLangText(39005)));
    const int aspect = GetAspect();
    // The mark follows GetAspect, so a cell's own aspect wins over the client's setting: 0 marks
    // fill, 1 marks 4:3 and 2 marks 16:9.
    AddItem(ratio, viewcmd::kAspectFill, 39503, aspect == 0);
    AddItem(ratio, viewcmd::kAspect16x9, 39505, aspect == 2);
    AddItem(ratio, viewcmd::kAspect4x3, 39504, aspect == 1);
    // An embedded cell gets no layout entries. A page in strip mode offers scrolling in place of
    // the splits and full screen.
    if (!IsEmbedded()) {
        menu->addSeparator();
        if (m_page && m_page->IsStripMode()) {
            AddItem(menu, viewcmd::kCellsPrevious, 16059);
            AddItem(menu, viewcmd::kCellsNext, 16060);
        } else {
            AddItem(menu, viewcmd::kSplit1, 16024);
            AddItem(menu, viewcmd::kSplit4, 16025);
            AddItem(menu, viewcmd::kSplit6, 16082);
            AddItem(menu, viewcmd::kSplit8, 16083);
            AddItem(menu, viewcmd::kSplit9, 16026);
            AddItem(menu, viewcmd::kSplit16, 16027);
            IPreviewHost* host = GetPreviewHost();
            if (!host->IsPreviewPoppedOut())
                AddItem(menu, viewcmd::kFullScreen, host->IsFullScreen() ? 80114 : 16014);
        }
    }
    return menu;
}

void CPVFrameWnd::ShowMenu()
{
    if (m_page)
        m_page->SelectCell(m_index);
    QMenu* menu = BuildMenu();
    QPointer<CPVFrameWnd> self(this);
    QAction* chosen = menu->exec(QCursor::pos());
    // A dismissed menu gives null and so id 0, which runs nothing. The id is read before the menu
    // is deleted, because the chosen action goes with it.
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (self && id)
        OnCommand(id);
}

void CPVFrameWnd::TakeSnapshot()
{
    if (!m_current)
        return;
    // The temporary file serves to claim a unique name. With automatic removal off and the file
    // closed, Capture can write the picture under that name and it outlives this method.
    QTemporaryFile file(QDir::tempPath() + "/zuqclientbmpXXXXXX.bmp");
    file.setAutoRemove(false);
    if (!file.open())
        return;
    const std::string name = file.fileName().toStdString();
    file.close();
    int deviceId = 0, channel = 0;
    if (!m_current->Capture(name) || !m_current->GetChannel(&deviceId, &channel)) {
        QFile::remove(QString::fromStdString(name)); // nothing was taken: no file is left
        return;
    }
    // The file stays on disk, since the host is given only its name.
    GetPreviewHost()->ShowSnapshot(name, deviceId, channel);
}

// ---- The command table ------------------------------------------------------------------------

const std::vector<CPVFrameWnd::Command>& CPVFrameWnd::Commands()
{
    // Built once, on the first call. Several ids can share a handler, which receives the id to
    // tell them apart, as kSoundOn and kSoundOff do. A new menu entry or button needs a row here,
    // or OnCommand passes over it in silence.
    static const std::vector<Command> table = {
        {viewcmd::kCloseCell, &CPVFrameWnd::OnCloseCommand},
        {kCloseButton, &CPVFrameWnd::OnCloseCommand},
        {viewcmd::kSoundOn, &CPVFrameWnd::OnSoundCommand},
        {viewcmd::kSoundOff, &CPVFrameWnd::OnSoundCommand},
        {devcmd::kSnapshot, &CPVFrameWnd::OnSnapshotCommand},
        {viewcmd::kDeviceSnapshot, &CPVFrameWnd::OnCaptureCommand},
        {devcmd::kTalk, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kStopTalk, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kBroadcast, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kStopBroadcast, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kListen, &CPVFrameWnd::OnVoiceCommand},
        {kListenButton, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kStopListen, &CPVFrameWnd::OnVoiceCommand},
        {kStopListenButton, &CPVFrameWnd::OnVoiceCommand},
        {devcmd::kRecordStart, &CPVFrameWnd::OnRecordCommand},
        {devcmd::kRecordStop, &CPVFrameWnd::OnRecordCommand},
        {viewcmd::kPolling, &CPVFrameWnd::OnPollingCommand},
        {viewcmd::kFullScreen, &CPVFrameWnd::OnFullScreenCommand},
        {viewcmd::kPlayRealTime, &CPVFrameWnd::OnPlayModeCommand},
        {viewcmd::kPlaySmooth, &CPVFrameWnd::OnPlayModeCommand},
        {viewcmd::kAspect16x9, &CPVFrameWnd::OnAspectCommand},
        {viewcmd::kAspect4x3, &CPVFrameWnd::OnAspectCommand},
        {viewcmd::kAspectFill, &CPVFrameWnd::OnPageCommand},
        {viewcmd::kCloseAll, &CPVFrameWnd::OnPageCommand},
        {viewcmd::kForgetSelected, &CPVFrameWnd::OnPageCommand},
        {viewcmd::kForgetAll, &CPVFrameWnd::OnPageCommand},
        {viewcmd::kSplit1, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kSplit4, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kSplit9, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kSplit16, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kSplit6, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kSplit8, &CPVFrameWnd::OnSplitModeCommand},
        {viewcmd::kCellsNext, &CPVFrameWnd::OnScrollCommand},
        {viewcmd::kCellsPrevious, &CPVFrameWnd::OnScrollCommand},
    };
    return table;
}

const CPVFrameWnd::Command* CPVFrameWnd::FindCommand(int id)
{
    for (const Command& command : Commands()) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

void CPVFrameWnd::OnCommand(int id)
{
    // An id without a row is ignored.
    if (const Command* command = FindCommand(id))
        (this->*command->run)(id);
}

void CPVFrameWnd::OnCloseCommand(int)
{
    Close();
}

// Sound on (after the talk-back and monitoring stop), or off.
void CPVFrameWnd::OnSoundCommand(int id)
{
    if (id == viewcmd::kSoundOn) {
        // Sound comes on only when the host reports that talk-back and monitoring have stopped. If
        // it does not, the toolbar button below is still set from the cell's real state.
        if (GetPreviewHost()->StopTalkAndMonitor())
            SoundOn();
    } else {
        SoundOff();
    }
    if (m_page)
        m_page->UpdateSoundButton(IsSoundOn());
}

void CPVFrameWnd::OnSnapshotCommand(int)
{
    TakeSnapshot();
}

void CPVFrameWnd::OnCaptureCommand(int)
{
    // Gives the host the current player's device and channel, where TakeSnapshot has the player
    // itself write the picture.
    if (m_current) {
        int deviceId = 0, channel = 0;
        m_current->GetChannel(&deviceId, &channel);
        GetPreviewHost()->CaptureSnapshot(deviceId, channel);
    }
}

// Talk-back, broadcast and monitoring of the live channel's device;
// monitoring listens to the channel itself.
void CPVFrameWnd::OnVoiceCommand(int id)
{
    struct Voice {
        int id;
        VoiceKind kind;
        bool start;
    };
    using enum VoiceKind;
    // Each id yields a kind and a direction. The cell's listen buttons have rows of their own with
    // the same values as the menu's listen entries, so both ways do the same.
    static const Voice voices[] = {{devcmd::kTalk, Talkback, true},       {devcmd::kStopTalk, Talkback, false},
                                   {devcmd::kBroadcast, Broadcast, true}, {devcmd::kStopBroadcast, Broadcast, false},
                                   {devcmd::kListen, Monitor, true},      {kListenButton, Monitor, true},
                                   {devcmd::kStopListen, Monitor, false}, {kStopListenButton, Monitor, false}};
    if (m_mode != kLive)
        return;
    for (const Voice& voice : voices) {
        if (voice.id != id)
            continue;
        // Talk-back and broadcast address the whole device and pass channel 0. With channel 3
        // live, monitoring passes 3 and a broadcast still passes 0.
        const int channel = voice.kind == VoiceKind::Monitor ? m_live.GetChannelNo() : 0;
        if (voice.start)
            GetPreviewHost()->StartVoice(voice.kind, m_live.GetDeviceId(), channel);
        else
            GetPreviewHost()->StopVoice(voice.kind, m_live.GetDeviceId(), channel);
        return;
    }
}

// Starts recording the live stream (within the limit), or stops it.
void CPVFrameWnd::OnRecordCommand(int id)
{
    if (m_mode != kLive)
        return;
    const int stream = m_live.IsMainStream() ? 0 : 1;
    // The limit applies to starting only: with kMaxRecordings already running, a stop still goes
    // through while another start brings up the message.
    if (id == devcmd::kRecordStop) {
        m_model.records.StopRecord(m_live.GetDeviceId(), m_live.GetChannelNo(), stream);
    } else if (m_model.records.GetCount() < kMaxRecordings) {
        m_model.records.StartRecord(m_live.GetDeviceId(), m_live.GetChannelNo(), stream);
    } else {
        UiMessageBox(this, QString::fromStdString(GetLangText(39704) + " " + std::to_string(kMaxRecordings)),
                     MessageButtons::Ok);
    }
}

// Starts or stops the cell's channel-group polling; the page's tree polling
// ends first.
void CPVFrameWnd::OnPollingCommand(int)
{
    if (m_page && m_page->IsTreePollingOn()) {
        // Tree polling ends before the cells are closed, so it cannot fill them again. The mode is
        // read only after that, so the choice below goes by the state the closing has left.
        m_page->StopTreePolling();
        m_page->CloseAllCells();
    }
    // An idle cell starts polling and a polling cell stops; a live cell does neither.
    if (m_mode == kIdle)
        StartPolling();
    else if (m_mode == kPolling)
        StopPollingMode();
}

void CPVFrameWnd::OnFullScreenCommand(int)
{
    GetPreviewHost()->ToggleFullScreen();
}

// Real time or smooth; every cell follows.
void CPVFrameWnd::OnPlayModeCommand(int id)
{
    // A polling cell leaves the setting alone. Otherwise 0 is stored for real time and 1 for
    // smooth, before the host is called, since that call carries no value.
    if (m_mode != kPolling) {
        theApp.SetViewMode(id == viewcmd::kPlayRealTime ? 0 : 1);
        GetPreviewHost()->ApplyPlayModeToAllCells();
    }
}

// 16:9 or 4:3; every cell follows.
void CPVFrameWnd::OnAspectCommand(int id)
{
    // The numbers are those BuildMenu marks its entries by. Fill is not handled here: its id goes
    // to the page through OnPageCommand.
    theApp.SetViewSize(id == viewcmd::kAspect16x9 ? 2 : 1);
    GetPreviewHost()->ApplyAspectToAllCells();
}

// The commands of the page's toolbar the menu offers.
void CPVFrameWnd::OnPageCommand(int id)
{
    if (m_page)
        m_page->OnCommand(id);
}

void CPVFrameWnd::OnSplitModeCommand(int id)
{
    // The page's mode numbers are not cell counts: kSplit9 gives 3 and kSplit6 gives 5. at()
    // throws for an id that is not listed, so each id the command table sends here needs an entry.
    static const std::map<int, int> modes = {{viewcmd::kSplit1, 1},  {viewcmd::kSplit4, 2}, {viewcmd::kSplit9, 3},
                                             {viewcmd::kSplit16, 4}, {viewcmd::kSplit6, 5}, {viewcmd::kSplit8, 6}};
    if (m_page)
        m_page->SetSplitMode(modes.at(id));
}

// Forward or back by a page of cells.
void CPVFrameWnd::OnScrollCommand(int id)
{
    // 1 moves forward, 0 back.
    if (m_page)
        m_page->ScrollCells(id == viewcmd::kCellsNext ? 1 : 0);
}
