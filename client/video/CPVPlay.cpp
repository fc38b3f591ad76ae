/*
 * Runs the decoder behind a video cell and feeds it from one live stream. Open creates the decoder
 * and then joins the stream; OnData passes arriving frames to the decoder, which calls back
 * through DrawCallback into OnDraw, where the status text is laid over the picture. DestroyDecoder
 * undoes this, decoder first and stream second. Calls come from several threads, so decoder calls
 * run under m_decoderLock, the status text is kept under m_textLock, and window work from other
 * threads travels as a post that returns through OnCellPost. SetStream has to precede Open,
 * because IsPlaying, GetBitRate and the device notice read its fields.
 */
#include "client/video/CPVPlay.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/IPVCell.h"
#include "client/video/ViewCommandIds.h"
#include "common/CAutoLock.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/livrane/LivraneMedia.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QThread>

#include <mutex>

namespace {

std::mutex g_treeLock;
// Guarded by g_treeLock; the pane's registry handle, so a pane that went
// without taking itself out gets no post.
CPVPlay::CDevTreeTarget g_treePane;

// Without an application object there is no user-interface thread, so the answer is false.
bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

CPVPlay::~CPVPlay()
{
    DestroyDecoder();
}

// A *position at or past the end appends: in a menu of 3 actions, 1 inserts before the second,
// while 3 adds at the end and leaves 4 in *position, so calls in a row keep their order. The menu
// is the action's parent and deletes it.
QAction* CPVPlay::InsertMenuItem(QMenu* menu, int* position, int id, int textId, bool checked)
{
    const QList<QAction*> actions = menu->actions();
    auto* action = new QAction(QString::fromStdString(GetLangText(textId)), menu);
    action->setObjectName(QString::number(id));
    action->setData(id);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    menu->insertAction(*position < actions.size() ? actions[*position] : nullptr, action);
    ++*position;
    return action;
}

void CPVPlay::InsertMenuSeparator(QMenu* menu, int* position)
{
    const QList<QAction*> actions = menu->actions();
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(*position < actions.size() ? actions[*position] : nullptr, separator);
    ++*position;
}

int CPVPlay::Capture(const std::string& fileName)
{
    // The decoder writes the file under this machine's name for it, whole.
    CAutoLock lock(&m_decoderLock);
    return m_decoder && DXL_CapturePicture(m_decoder, fileName.c_str()) == 0 ? 1 : 0;
}

void CPVPlay::SetDeviceTreeTarget(CDevTreeTarget pane)
{
    std::lock_guard lock(g_treeLock);
    g_treePane = pane;
}

void CPVPlay::PostDeviceVideoState()
{
    // Held through the post, so once SetDeviceTreeTarget has returned no player is still posting
    // to the previous pane.
    std::lock_guard lock(g_treeLock);
    g_treePane.Post(DeviceVideoState{m_deviceId});
}

void CPVPlay::SetStream(int deviceId, int channel, int mainStream)
{
    m_deviceId = deviceId;
    m_channel = channel;
    // Any non-zero flag becomes 1; IsPlaying normalises its argument the same way before
    // comparing.
    m_mainStream = mainStream ? 1 : 0;
}

bool CPVPlay::HasDecoder()
{
    CAutoLock lock(&m_decoderLock);
    return m_decoder != nullptr;
}

// ---- Decoder and stream ---------------------------------------------------------

int CPVPlay::Open(int deviceId, int channel, int stream)
{
    if (!m_model.devices.FindDevice(deviceId))
        return 0;
    // An existing decoder keeps its stream even when a different one is asked for; to switch,
    // DestroyDecoder has to come first.
    if (HasDecoder())
        return 1;
    // Reset before the new decoder can draw, so that ShowTextInCell gives the text to the empty
    // cell until the first picture.
    m_pictureDrawn = 0;
    CreateDecoder();
    // Set before joining: a status from the stream may clear the text, and setting it afterwards
    // could put it back over a running picture.
    SetStatusText(GetLangText(16001));
    // The key joined is the one left later, whatever the fields become.
    m_joinedDevice = deviceId;
    m_joinedChannel = channel;
    m_joinedStream = stream;
    m_media.streams.AddConsumer(deviceId, channel, stream, this);
    ApplyPlayMode();
    ApplyDelay();
    // m_soundOn outlives the decoder, so sound switched on while stopped, or during the previous
    // stream, is applied to the new decoder here.
    if (m_soundOn) {
        CAutoLock lock(&m_decoderLock);
        if (m_decoder)
            DXL_SoundOn(m_decoder);
    }
    return 1;
}

void CPVPlay::CreateDecoder()
{
    {
        CAutoLock lock(&m_decoderLock);
        if (m_decoder)
            return;
        void* decoder = nullptr;
        if (DXL_CreateDecoder(LVR_GetMediaContext(0), &decoder) != 0 || !decoder)
            return;
        DXL_OpenStream(decoder, 0, 0, kInputBufferBytes);
        // The picture's surface is a widget: made on the user-interface
        // thread only; a worker's decoder gets it there.
        const bool onUi = OnUiThread();
        if (onUi)
            DXL_SetWindow(decoder, m_cell ? m_cell->GetVideoWindow() : nullptr);
        DXL_SetDrawCB(decoder, this, &CPVPlay::DrawCallback);
        m_decoder = decoder;
        // A new decoder has no earlier picture to build on, so OnData drops frames until a key
        // frame arrives.
        m_waitKeyFrame = 1;
        // The handle goes along so that OnCellPost can tell whether this decoder is still the
        // current one when the post arrives.
        if (!onUi && m_cell)
            m_cell->GetPostTarget().Post(PlayerAttachWindow{this, decoder});
    }
    PostDeviceVideoState();
}

void CPVPlay::DestroyDecoder()
{
    {
        CAutoLock lock(&m_decoderLock);
        // A repeated call, such as the destructor's after a stop, ends here and sends no second
        // notice.
        if (!m_decoder)
            return;
        // The callback is taken off first, so the decoder is torn down without a way into OnDraw.
        DXL_SetDrawCB(m_decoder, nullptr, nullptr);
        DXL_DestroyDecoder(m_decoder);
        m_decoder = nullptr;
    }
    // Outside the decoder lock: leaving waits for a fan-out under way,
    // which takes the decoder lock after the stream's.
    m_media.streams.RemoveConsumer(m_joinedDevice, m_joinedChannel, m_joinedStream, this);
    // The notice carries m_deviceId, so a caller that clears the stream fields does it after this
    // call, as the polling worker does.
    PostDeviceVideoState();
}

void CPVPlay::ApplyPlayMode()
{
    CAutoLock lock(&m_decoderLock);
    if (m_decoder)
        DXL_SetPlayMode(m_decoder, theApp.GetViewMode() == 1 ? DXL_PLAY_FLUENT : DXL_PLAY_REALTIME);
}

void CPVPlay::ApplyDelay()
{
    CAutoLock lock(&m_decoderLock);
    if (m_decoder)
        DXL_SetDelayRange(m_decoder, theApp.GetDelayMinSec() * 1000, theApp.GetDelayMaxSec() * 1000);
}

void CPVPlay::UpdateWindowSize()
{
    CAutoLock lock(&m_decoderLock);
    if (m_decoder)
        DXL_UpdateWindowSize(m_decoder);
}

void CPVPlay::Refresh()
{
    CAutoLock lock(&m_decoderLock);
    if (m_decoder)
        DXL_Refresh(m_decoder);
}

void CPVPlay::GetBitRate(int* kbps)
{
    m_media.streams.GetBitRate(m_deviceId, m_channel, StreamOfFlag(), kbps);
}

int CPVPlay::IsPlaying(int deviceId, int channel, int mainStream)
{
    // Channel -1 matches any channel of the device. With device 5, channel 2, sub-stream playing,
    // (5, -1, 0) gives 1 and (5, -1, 1) gives 0.
    return HasDecoder() && m_deviceId == deviceId && (channel == -1 || m_channel == channel) &&
                   m_mainStream == (mainStream ? 1 : 0)
               ? 1
               : 0;
}

// ---- Frames and status ------------------------------------------------------------

void CPVPlay::OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_decoderLock);
    if (!m_decoder)
        return;
    if (m_waitKeyFrame) {
        if (tag != FRAME_TAG_VIDEO_I)
            return; // nothing decodes before a key frame
        m_waitKeyFrame = 0;
    }
    int type = 0;
    DXL_ConvertFrameType(LVR_GetMediaContext(0), tag, &type);
    if (DXL_InputFrame(m_decoder, data, length, type, timeLow, timeHigh) == -3) {
        // The input buffer is full: start again at the next key frame.
        DXL_ResetBuffer(m_decoder);
        m_waitKeyFrame = 1;
    }
}

void CPVPlay::OnStreamStatus(int status)
{
    // Statuses -2 and -9 go to the cell as a failure and leave the text alone; the others from -11
    // to -1 change nothing. Anything else, such as 0, clears the status text.
    if (status == -2 || status == -9) {
        if (m_cell)
            m_cell->GetPostTarget().Post(PlayerStreamFailed{this, status});
        return;
    }
    if (status >= -11 && status <= -1)
        return;
    SetStatusText(std::string());
}

// ---- Texts -------------------------------------------------------------------------

void CPVPlay::SetStatusText(const std::string& text)
{
    {
        // Stored first, since OnDraw takes the text from here for each picture; the lock ends
        // before the cell is called or posted to.
        CAutoLock lock(&m_textLock);
        m_statusText = text;
    }
    if (OnUiThread()) {
        ShowTextInCell(text);
    } else if (m_cell) {
        m_cell->GetPostTarget().Post(PlayerStatusText{this, text});
    }
}

void CPVPlay::ShowTextInCell(const std::string& text)
{
    if (!m_cell)
        return;
    // Before the first picture the cell paints the text; afterwards it is
    // drawn over the picture and the cell's own text goes.
    m_cell->SetVideoText(m_pictureDrawn ? std::string() : text);
}

std::string CPVPlay::GetStatusText()
{
    CAutoLock lock(&m_textLock);
    return m_statusText;
}

bool CPVPlay::OnCellPost(const PlayerStatusText& post)
{
    // The pointer tells whose post it is; false leaves it for another player.
    if (post.player != this)
        return false;
    ShowTextInCell(post.text);
    return true;
}

bool CPVPlay::OnCellPost(const PlayerAttachWindow& post)
{
    if (post.player != this)
        return false;
    CAutoLock lock(&m_decoderLock);
    // A decoder destroyed or replaced while the post was waiting no longer matches and gets no
    // window; the post still counts as handled.
    if (m_cell && m_decoder && m_decoder == post.decoder)
        DXL_SetWindow(m_decoder, m_cell->GetVideoWindow());
    return true;
}

bool CPVPlay::OnCellPost(const PlayerTitle& post)
{
    if (post.player != this)
        return false;
    if (m_cell) {
        m_cell->SetTitle(post.title);
        m_cell->SetTitleTip(post.tip);
    }
    return true;
}

void CPVPlay::SetTitleText(const std::string& text)
{
    if (m_cell)
        m_cell->SetTitle(" " + text + " ");
}

void CPVPlay::SetTitleInfo(int deviceId, int channel, const std::string& groupName)
{
    if (!m_cell)
        return;
    std::string title, tip;
    MakeTitleInfo(deviceId, channel, groupName, &title, &tip);
    m_cell->SetTitle(title);
    m_cell->SetTitleTip(tip);
}

// With group "G", device "D" and channel "C" the title is " G - D - C" and the tip stays empty.
// Without a group it is "D - C" with the device's last message as the tip. An unknown device, or
// an unnamed channel without a group, empties both outputs.
void CPVPlay::MakeTitleInfo(int deviceId, int channel, const std::string& groupName, std::string* titleOut,
                            std::string* tipOut) const
{
    CVDvsDevice* device = deviceId == -1 ? nullptr : m_model.devices.FindDevice(deviceId);
    std::string title, tip;
    if (device) {
        const std::string channelName = device->GetChannelName(channel);
        if (!groupName.empty()) {
            title = " " + groupName + " - " + device->GetName() + " - " + channelName;
        } else if (!channelName.empty()) {
            title = device->GetName() + " - " + channelName;
            tip = device->GetLastMsgText();
        }
    }
    *titleOut = title;
    *tipOut = tip;
}

// ---- Sound and menus ----------------------------------------------------------------

void CPVPlay::SoundOn(int)
{
    CAutoLock lock(&m_decoderLock);
    // Kept even without a decoder, for Open to apply later. The volume argument is not used;
    // SetVolume sets the level.
    m_soundOn = 1;
    if (m_decoder)
        DXL_SoundOn(m_decoder);
}

void CPVPlay::SoundOff()
{
    CAutoLock lock(&m_decoderLock);
    m_soundOn = 0;
    if (m_decoder)
        DXL_SoundOff(m_decoder);
}

void CPVPlay::SetVolume(int volume)
{
    CAutoLock lock(&m_decoderLock);
    if (m_decoder)
        DXL_SetVolume(m_decoder, volume);
}

void CPVPlay::AddSoundMenuItem(QMenu* menu, int* position)
{
    if (!menu || !position || theUIConfig.UI_OpenLiveViewSound == 0)
        return;
    if (m_soundOn)
        InsertMenuItem(menu, position, viewcmd::kSoundOff, 16012);
    else
        InsertMenuItem(menu, position, viewcmd::kSoundOn, 16011);
}

void CPVPlay::AddDisplayModeMenu(QMenu* menu, int* position)
{
    if (!menu || !position)
        return;
    auto* sub = new QMenu(QString::fromStdString(GetLangText(39006)), menu);
    // The submenu counts its own places; the outer *position moves by one for the submenu as a
    // whole.
    int inner = 0;
    // The same test as in ApplyPlayMode, so the checked item matches the decoder's mode: 1 is
    // smooth, any other value real time.
    const bool realTime = theApp.GetViewMode() != 1;
    InsertMenuItem(sub, &inner, viewcmd::kPlayRealTime, 39501, realTime);
    InsertMenuItem(sub, &inner, viewcmd::kPlaySmooth, 39502, !realTime);
    const QList<QAction*> actions = menu->actions();
    menu->insertMenu(*position < actions.size() ? actions[*position] : nullptr, sub);
    ++*position;
}

// ---- Drawing ----------------------------------------------------------------------

void CPVPlay::DrawCallback(void* hdc, int width, int height, uint32_t, uint32_t, uint32_t, uint32_t, void* user)
{
    if (user)
        static_cast<CPVPlay*>(user)->OnDraw(static_cast<QPainter*>(hdc), width, height);
}

void CPVPlay::OnDraw(QPainter* hdc, int width, int height)
{
    m_pictureWidth = width;
    m_pictureHeight = height;
    // Set even when there is no text or painter, because from now on ShowTextInCell blanks the
    // cell's own text.
    m_pictureDrawn = 1;
    CAutoLock lock(&m_textLock);
    if (m_statusText.empty() || !hdc)
        return;
    const QString text = QString::fromStdString(m_statusText);
    hdc->setPen(QColor(0x00, 0xFF, 0x00));
    const QFontMetrics metrics = hdc->fontMetrics();
    // Centres the text: a 100 pixel text on a 640 pixel picture starts at 270. drawText wants the
    // baseline, hence the ascent added to the top below.
    const int x = (width - metrics.horizontalAdvance(text)) / 2;
    const int y = (height - metrics.height()) / 2;
    hdc->drawText(x, y + metrics.ascent(), text);
}
