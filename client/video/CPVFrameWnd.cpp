#include "CPVFrameWnd.h"

#include "CVoiceSessions.h"

#include "CCxButton.h"
#include "CDlgPaneView.h"
#include "COleDropTargetEx.h"
#include "CVMgrDevice.h"
#include "CVideoDataRecv.h"
#include "CVideoRecord.h"
#include "CZuqClientApp.h"
#include "CodePage.h"
#include "CtrlMessage.h"
#include "IPreviewHost.h"
#include "LangTexts.h"
#include "MessageBoxService.h"
#include "TickClock.h"
#include "WindowMessage.h"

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

constexpr const char* kDevChnFormat = "V_DEV_CHN_DRAG";
constexpr const char* kVideoFormat = "V_VIDEO_DRAG";
constexpr const char* kGroupFormat = "V_CHN_GROUP_DRAG";
constexpr int kGroupNameBytes = 32;

class CWaitCursor {
public:
    CWaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor), m_set = true;
    }
    ~CWaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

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

int32_t ReadInt(const QByteArray& bytes, int offset)
{
    int32_t value = 0;
    if (bytes.size() >= offset + 4)
        std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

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

// ---- CPVTitleWnd ------------------------------------------------------------------------

CPVTitleWnd::CPVTitleWnd(CPVFrameWnd* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVTitleWnd"));
    // Every paint fills the whole bar: what lies under it is never painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPVTitleWnd::SetNumberText(const std::string& text)
{
    m_number = text;
    update();
}

void CPVTitleWnd::SetTitleText(const std::string& text)
{
    m_title = text;
    update();
}

void CPVTitleWnd::SetTipText(const std::string& text)
{
    m_tip = text;
    update();
}

void CPVTitleWnd::SetBitRateShown(int on)
{
    m_bitRate = on;
    if (on && !m_timer)
        m_timer = startTimer(1000);
    else if (!on && m_timer)
        killTimer(m_timer), m_timer = 0;
    update();
}

std::string CPVTitleWnd::GetShownText() const
{
    std::string text = m_title;
    if (m_bitRate && !text.empty()) {
        int kbps = 0;
        m_cell->GetBitRate(&kbps);
        text += " - " + std::to_string(kbps) + " kbps";
    }
    return text;
}

void CPVTitleWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool highlighted = m_cell->ViewWnd() && m_cell->ViewWnd()->IsHighlighted();
    painter.fillRect(rect(), highlighted ? QColor(53, 114, 212) : QColor(241, 239, 228));
    painter.setPen(QColor(172, 168, 153));
    // Extended by a pixel above and below: only the side edges show.
    painter.drawRect(QRect(0, -1, width() - 1, height() + 1));
    painter.setPen(highlighted ? Qt::white : Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(6, baseline, QString::fromStdString(m_number));
    const QString text = QString::fromStdString(GetShownText());
    if (!text.isEmpty()) {
        painter.drawText(26, baseline, text);
        if (!m_tip.empty())
            painter.drawText(6 + metrics.horizontalAdvance(text) + 40, baseline, QString::fromStdString(m_tip));
    }
}

void CPVTitleWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
    } else if (event->button() == Qt::RightButton) {
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVTitleWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVTitleWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        update();
}

// ---- CPVVideoWnd ------------------------------------------------------------------------

CPVVideoWnd::CPVVideoWnd(CPVFrameWnd* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVVideoWnd"));
    setAttribute(Qt::WA_OpaquePaintEvent); // filled whole
}

void CPVVideoWnd::SetText(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (value == m_text)
        return;
    m_text = value;
    update();
}

void CPVVideoWnd::SetDragAllowed(int allowed)
{
    m_dragAllowed = allowed;
    if (!allowed && m_timer)
        killTimer(m_timer), m_timer = 0;
}

std::vector<QString> CPVVideoWnd::BreakLines(const QString& text, const QFontMetrics& metrics, int width)
{
    std::vector<QString> lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        int n = 0;
        while (n <= rest.size() && metrics.horizontalAdvance(rest.left(n)) < width)
            ++n;
        if (n > rest.size()) {
            lines.push_back(rest); // used up: the rest is the last line
            break;
        }
        // The longest prefix narrower than the width, at least one
        // character, never splitting a surrogate pair.
        int take = std::max(n - 1, 1);
        if (take < rest.size() && rest.at(take - 1).isHighSurrogate())
            take = take > 1 ? take - 1 : take + 1;
        lines.push_back(rest.left(take));
        rest = rest.mid(take);
    }
    return lines;
}

// The picture's surface is a child widget: it is painted after this
// window in the same pass, so painting here never asks for it again.
void CPVVideoWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_text.isEmpty()) {
        painter.setPen(QColor(126, 190, 97));
        const QFontMetrics metrics = painter.fontMetrics();
        const std::vector<QString> lines = BreakLines(m_text, metrics, width());
        const int lineHeight = metrics.height();
        int y = (height() - lineHeight * static_cast<int>(lines.size())) / 2;
        for (const QString& line : lines) {
            painter.drawText((width() - metrics.horizontalAdvance(line)) / 2, y + metrics.ascent(), line);
            y += lineHeight;
        }
    }
}

void CPVVideoWnd::ArmDragTimer()
{
    // A drag is armed only while the cell may be dragged, so a click on an
    // idle cell never starts one.
    if (m_dragAllowed && !m_timer)
        m_timer = startTimer(kDragDelayMs);
}

void CPVVideoWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
        ArmDragTimer();
    } else if (event->button() == Qt::RightButton) {
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVVideoWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_timer)
        killTimer(m_timer), m_timer = 0;
}

void CPVVideoWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVVideoWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    StartDrag();
}

QByteArray CPVVideoWnd::MakeDragBlock() const
{
    QByteArray block(kVideoDragBytes, '\0');
    const int32_t index = m_cell->GetIndex();
    const int32_t embedded = m_cell->IsEmbedded();
    std::memcpy(block.data() + 8, &index, 4);
    std::memcpy(block.data() + 16, &embedded, 4);
    return block;
}

void CPVVideoWnd::StartDrag()
{
    auto* data = new QMimeData;
    data->setData(kVideoFormat, MakeDragBlock());
    auto* drag = new QDrag(this);
    drag->setMimeData(data); // the drag owns the block and frees it once
    drag->exec(Qt::CopyAction);
    drag->deleteLater();
}

// ---- CPVViewWnd -------------------------------------------------------------------------

CPVViewWnd::CPVViewWnd(CPVFrameWnd* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVViewWnd"));
    setAttribute(Qt::WA_OpaquePaintEvent); // filled whole
    m_video = new CPVVideoWnd(cell, this);
    m_video->show();
    m_dropTarget = new COleDropTargetEx(this);
    m_dropTarget->Register(this);
}

CPVViewWnd::~CPVViewWnd() = default;

QRect CPVViewWnd::VideoRect(int width, int height, int aspect)
{
    const int x0 = 1, y0 = 1;
    const int W = std::max(width - 2, 0), H = std::max(height - 2, 0);
    if (aspect == 0)
        return QRect(x0, y0, W, H);
    // Ratio num:den, in integers so the truncations are exact.
    const int num = aspect == 1 ? 4 : 16, den = aspect == 1 ? 3 : 9;
    int w = W;
    int h = W * den / num;
    if (h > H) {
        h = H;
        w = H * num / den;
        while (w > W && h > 0) {
            h -= 10;
            w = h * num / den;
        }
    }
    w = std::max(w, 0), h = std::max(h, 0);
    return QRect(x0 + W / 2 - w / 2, y0 + H / 2 - h / 2, w, h);
}

void CPVViewWnd::PlaceVideo()
{
    m_video->setGeometry(VideoRect(width(), height(), m_cell->GetAspect()));
}

void CPVViewWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceVideo();
}

void CPVViewWnd::paintEvent(QPaintEvent*)
{
    // The window system's backing store already buffers the painting.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(172, 168, 153));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CPVViewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
        if (m_video->IsDragAllowed() && m_cell->HasPlayer() && !m_timer)
            m_timer = startTimer(CPVVideoWnd::kDragDelayMs);
    } else if (event->button() == Qt::RightButton) {
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVViewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_timer)
        killTimer(m_timer), m_timer = 0;
}

void CPVViewWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVViewWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    m_video->StartDrag();
}

int CPVViewWnd::OnDragOverDevice(const QMimeData* data)
{
    if (!data)
        return 0;
    const bool embedded = m_cell->IsEmbedded() != 0;
    if (data->hasFormat(kDevChnFormat) && !embedded)
        return 1;
    if (data->hasFormat(kVideoFormat)) {
        // A block that cannot be read counts as cell 0 of a preview page.
        const QByteArray block = data->data(kVideoFormat);
        const bool whole = block.size() >= CPVVideoWnd::kVideoDragBytes;
        const int source = whole ? ReadInt(block, 8) : 0;
        const int flag = whole ? ReadInt(block, 16) : 0;
        if (source == m_cell->GetIndex() || (flag != 0) != embedded)
            return 0;
        return 1;
    }
    if (data->hasFormat(kGroupFormat) && !embedded)
        return 1;
    return 0;
}

int CPVViewWnd::OnDropDevice(const QMimeData* data)
{
    if (!data)
        return 0;
    if (data->hasFormat(kDevChnFormat)) {
        const QByteArray block = data->data(kDevChnFormat);
        if (block.size() < 8)
            return 0;
        m_cell->OnChannelDropped(ReadInt(block, 0), ReadInt(block, 4));
        return 1;
    }
    if (data->hasFormat(kVideoFormat)) {
        const QByteArray block = data->data(kVideoFormat);
        if (OnDragOverDevice(data) == 0 || block.size() < CPVVideoWnd::kVideoDragBytes)
            return 0;
        const int source = ReadInt(block, 8);
        if (source < 0 || source >= CDlgPaneView::kCellCount || !m_cell->GetPage())
            return 0;
        m_cell->GetPage()->SwapCells(source, m_cell->GetIndex());
        return 1;
    }
    if (data->hasFormat(kGroupFormat)) {
        // The name is at most 32 bytes, whatever the block holds.
        const QByteArray block = data->data(kGroupFormat).left(kGroupNameBytes);
        const int end = block.indexOf('\0');
        const QByteArray name = end < 0 ? block : block.left(end);
        m_cell->OnGroupDropped(AnsiToUtf8(std::string_view(name.constData(), name.size())));
        return 1;
    }
    return 0;
}

bool CPVViewWnd::event(QEvent* event)
{
    if (event->type() == CCtrlMessageEvent::Type()) {
        auto* message = static_cast<CCtrlMessageEvent*>(event);
        const auto* info = reinterpret_cast<const COleDropInfo*>(message->WParam());
        switch (message->Message()) {
        case WM_OLE_DRAGENTER:
        case WM_OLE_DRAGOVER:
            message->SetResult(info && OnDragOverDevice(info->m_pDataObject) ? DROPEFFECT_COPY : DROPEFFECT_NONE);
            return true;
        case WM_OLE_DROP:
            message->SetResult(info ? OnDropDevice(info->m_pDataObject) : 0);
            return true;
        case WM_OLE_DROPEX:
            message->SetResult(-1);
            return true;
        default:
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- CPVFrameWnd ------------------------------------------------------------------------

CPVFrameWnd::CPVFrameWnd(CDlgPaneView* page, int index, QWidget* parent) : QWidget(parent), m_page(page), m_index(index)
{
    setObjectName(QStringLiteral("CPVFrameWnd"));
    const std::string theme = theApp.GetProgramFolder() + "Theme/Common/";
    m_close = MakeButton(this, theme, "close_nomal.bmp", "close_over.bmp", 80111, "\u00d7");
    m_startListen = MakeButton(this, theme, "stopmonitor_nomal.bmp", "stopmonitor_over.bmp", 16066, "\u266a");
    m_stopListen = MakeButton(this, theme, "startmonitor_nomal.bmp", "startmonitor_over.bmp", 16067, "\u266b");
    m_close->SetDlgCtrlID(96);
    m_startListen->SetDlgCtrlID(95);
    m_stopListen->SetDlgCtrlID(94);
    m_stopListen->hide();
    connect(m_close, &QPushButton::clicked, this, [this] { OnCommand(96); });
    connect(m_startListen, &QPushButton::clicked, this, [this] { OnCommand(95); });
    connect(m_stopListen, &QPushButton::clicked, this, [this] { OnCommand(94); });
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
QWidget* CPVFrameWnd::StopListenButton() const
{
    return m_stopListen;
}

void CPVFrameWnd::Layout()
{
    const int w = width(), h = height();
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
    m_live.RefreshTitle();
}

int CPVFrameWnd::GetAspect() const
{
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
    if (m_mode != kIdle)
        return 0;
    const int started = m_live.Start(deviceId, channel, mainStream);
    if (started) {
        VideoWnd()->SetDragAllowed(1);
        SetLiveMode();
        m_live.RefreshTitle();
    }
    if (m_page)
        m_page->ForgetChannelInOtherCells(m_index, deviceId, channel);
    return started;
}

int CPVFrameWnd::ReopenRemembered()
{
    if (m_mode != kIdle)
        return 0;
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
    if (m_mode != kIdle || !m_polling.StartPolling())
        return 0;
    SetPollingMode();
    return 1;
}

int CPVFrameWnd::StopPolling()
{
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
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        if (model && model->FindDevice(m_live.GetDeviceId())) {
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
    if (m_mode != kLive || ms == 0)
        return;
    if (IsTickElapsed(m_live.GetStartTick(), ms))
        Close();
}

void CPVFrameWnd::StopCurrentPlayer()
{
    if (m_current)
        m_current->Stop();
    SetIdleMode();
}

// ---- Queries ------------------------------------------------------------------------------

int CPVFrameWnd::IsPlayingLive(int deviceId, int channel, int mainStream)
{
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
    return m_current ? m_current->IsPlaying(deviceId, channel, mainStream) : 0;
}

int CPVFrameWnd::GetShownChannel(int* deviceId, int* channel)
{
    if (m_mode == kPolling)
        return m_polling.GetChannel(deviceId, channel);
    *deviceId = m_live.GetDeviceId();
    *channel = m_live.GetChannelNo();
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
    CVoiceBroadcast* broadcast = CVoiceBroadcast::GetInstance();
    if (broadcast->GetCount() > 0)
        broadcast->StopSound();
    if (m_mode == kLive && !m_current->IsSoundOn())
        CVideoDataRecv::GetInstance()->EnableAudio(m_live.GetDeviceId(), m_live.GetChannelNo(),
                                                   m_live.IsMainStream() ? 0 : 1);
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
    if (m_mode == kLive)
        m_live.GetBitRate(kbps);
    else
        *kbps = 0;
}

int CPVFrameWnd::GetVoiceButtonState(std::string* text)
{
    if (m_mode != kLive) {
        *text = GetLangText(16015);
        return 0;
    }
    CVoiceBroadcast* broadcast = CVoiceBroadcast::GetInstance();
    if (broadcast->Contains(m_live.GetDeviceId())) {
        *text = GetLangText(broadcast->HasOne() ? 16016 : 16063);
        return 0;
    }
    *text = GetLangText(broadcast->IsEmpty() ? 16015 : 16061);
    return 1;
}

void CPVFrameWnd::SetMonitorMark(int deviceId, int channel, int flag)
{
    if (!m_current || !m_current->HasDecoder() || !m_current->IsPlaying(deviceId, channel, 0))
        return;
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
    m_page->SelectCell(m_index);
    m_page->ToggleMaximize();
}

void CPVFrameWnd::OnChannelDropped(int deviceId, int channel)
{
    CWaitCursor wait;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model || !model->FindDevice(deviceId))
        return;
    if (m_page)
        m_page->SelectCell(m_index);
    const int mainStream = theApp.GetDragMainStream() ? 1 : 0;
    if (IsPlayingLive(deviceId, channel, mainStream))
        return;
    int number = 0;
    if (m_page && m_page->FindCell(deviceId, channel, mainStream, &number)) {
        UiMessageBox(this, QString::fromStdString(GetLangText(16047) + std::to_string(number)), MessageButtons::Ok);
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
    if (!source || !source->GetGroupChannels(groupName, &channels, &count) || count == 0)
        return;
    if (m_page && m_page->IsGroupPolled(groupName)) {
        UiMessageBox(this, QString::fromStdString(GetLangText(66016)), MessageButtons::Ok);
        return;
    }
    if (IsBusy())
        StopCurrentPlayer();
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
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        auto* player = reinterpret_cast<CPVPlay*>(message->WParam());
        if (message->Message() == CPVPlay::WM_PLAYER_STREAM_FAILED) {
            if (player == m_current)
                OnStreamFailed(player, static_cast<int>(message->LParam()));
            return true;
        }
        if (player == &m_live)
            m_live.OnCellMessage(message);
        else if (player == &m_polling)
            m_polling.OnCellMessage(message);
        return true;
    }
    return QWidget::event(event);
}

void CPVFrameWnd::OnStreamFailed(CPVPlay* player, int status)
{
    const std::string reason = GetLangText(status == -9 ? 16033 : 16004);
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVDvsDevice* device = model ? model->FindDevice(player->GetDeviceId()) : nullptr;
    if (device) {
        if (_tagEventInfo* line = EventInfoPool().GetObj()) {
            const std::string text =
                device->GetName() + "(" + device->GetChannelName(player->GetChannelNo()) + "):" + reason;
            GetLocalTime(&line->time);
            line->kind = 104;
            line->text = text;
            line->warning = 1;
            // The host takes the line over (and gives it back to the pool).
            GetPreviewHost()->AddSystemEvent(line);
            GetPreviewHost()->ShowPopupMessage(text, GetLangText(31046));
        }
    }
    Close();
}

// ---- Menu and commands ----------------------------------------------------------------------

QMenu* CPVFrameWnd::BuildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("CellMenu"));
    int position = 0;
    auto separator = [&] {
        menu->addSeparator();
        position = menu->actions().size();
    };
    if (IsTreePolling()) {
        AddItem(menu, 32823, 16010);
        separator();
    }
    position = menu->actions().size();
    if (m_mode == kPolling) {
        m_polling.AddPollingMenuItems(menu, &position);
    } else if (m_mode == kLive) {
        m_live.AddMenuItems(menu, &position);
    } else if (m_polling.HasGroup()) {
        AddItem(menu, 32823, 16009);
        separator();
    }
    AddItem(menu, 32934, 33107);
    separator();
    AddItem(menu, 32842, 33108);
    AddItem(menu, 32843, 33109);
    separator();
    position = menu->actions().size();
    m_live.AddDisplayModeMenu(menu, &position);
    separator();
    QMenu* ratio = menu->addMenu(QString::fromStdString(GetLangText(39005)));
    const int aspect = GetAspect();
    AddItem(ratio, 32910, 39503, aspect == 0);
    AddItem(ratio, 32911, 39505, aspect == 2);
    AddItem(ratio, 32912, 39504, aspect == 1);
    if (!IsEmbedded()) {
        menu->addSeparator();
        if (m_page && m_page->IsStripMode()) {
            AddItem(menu, 32777, 16059);
            AddItem(menu, 32775, 16060);
        } else {
            AddItem(menu, 32838, 16024);
            AddItem(menu, 32839, 16025);
            AddItem(menu, 32947, 16082);
            AddItem(menu, 32948, 16083);
            AddItem(menu, 32840, 16026);
            AddItem(menu, 32835, 16027);
            IPreviewHost* host = GetPreviewHost();
            if (!host->IsPreviewPoppedOut())
                AddItem(menu, 32822, host->IsFullScreen() ? 80114 : 16014);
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
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (self && id)
        OnCommand(id);
}

void CPVFrameWnd::TakeSnapshot()
{
    if (!m_current)
        return;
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
    GetPreviewHost()->ShowSnapshot(name, deviceId, channel);
}

void CPVFrameWnd::OnCommand(int id)
{
    IPreviewHost* host = GetPreviewHost();
    const int stream = m_live.IsMainStream() ? 0 : 1;
    switch (id) {
    case 32818:
    case 96:
        Close();
        break;
    case 32819:
        if (host->StopTalkAndMonitor())
            SoundOn();
        if (m_page)
            m_page->UpdateSoundButton(IsSoundOn());
        break;
    case 32870:
        SoundOff();
        if (m_page)
            m_page->UpdateSoundButton(IsSoundOn());
        break;
    case 32820:
        TakeSnapshot();
        break;
    case 32798:
        if (m_current) {
            int deviceId = 0, channel = 0;
            m_current->GetChannel(&deviceId, &channel);
            host->CaptureSnapshot(deviceId, channel);
        }
        break;
    case 32821:
        if (m_mode == kLive)
            host->StartVoice(2, m_live.GetDeviceId(), 0);
        break;
    case 32851:
        if (m_mode == kLive)
            host->StopVoice(2, m_live.GetDeviceId(), 0);
        break;
    case 32871:
        if (m_mode == kLive)
            host->StartVoice(1, m_live.GetDeviceId(), 0);
        break;
    case 32854:
        if (m_mode == kLive)
            host->StopVoice(1, m_live.GetDeviceId(), 0);
        break;
    case 32869:
    case 95:
        if (m_mode == kLive)
            host->StartVoice(3, m_live.GetDeviceId(), m_live.GetChannelNo());
        break;
    case 32868:
    case 94:
        if (m_mode == kLive)
            host->StopVoice(3, m_live.GetDeviceId(), m_live.GetChannelNo());
        break;
    case 32880:
        if (m_mode == kLive) {
            CVideoRecord* records = CVideoRecord::GetInstance();
            if (records && records->GetCount() < kMaxRecordings)
                records->StartRecord(m_live.GetDeviceId(), m_live.GetChannelNo(), stream);
            else
                UiMessageBox(this, QString::fromStdString(GetLangText(39704) + " " + std::to_string(kMaxRecordings)),
                             MessageButtons::Ok);
        }
        break;
    case 32882:
        if (m_mode == kLive)
            if (CVideoRecord* records = CVideoRecord::GetInstance())
                records->StopRecord(m_live.GetDeviceId(), m_live.GetChannelNo(), stream);
        break;
    case 32823:
        if (m_page && m_page->IsTreePollingOn()) {
            m_page->StopTreePolling();
            m_page->CloseAllCells();
        }
        if (m_mode == kIdle)
            StartPolling();
        else if (m_mode == kPolling)
            StopPollingMode();
        break;
    case 32822:
        host->ToggleFullScreen();
        break;
    case 32913:
    case 32914:
        if (m_mode != kPolling) {
            theApp.SetViewMode(id == 32913 ? 0 : 1);
            host->ApplyPlayModeToAllCells();
        }
        break;
    case 32911:
    case 32912:
        theApp.SetViewSize(id == 32911 ? 2 : 1);
        host->ApplyAspectToAllCells();
        break;
    case 32910:
    case 32934:
    case 32842:
    case 32843:
        if (m_page)
            m_page->OnCommand(id);
        break;
    case 32838:
    case 32839:
    case 32840:
    case 32835:
    case 32947:
    case 32948:
        if (m_page) {
            static const std::map<int, int> modes = {{32838, 1}, {32839, 2}, {32840, 3},
                                                     {32835, 4}, {32947, 5}, {32948, 6}};
            m_page->SetSplitMode(modes.at(id));
        }
        break;
    case 32775:
        if (m_page)
            m_page->ScrollCells(1);
        break;
    case 32777:
        if (m_page)
            m_page->ScrollCells(0);
        break;
    default:
        break;
    }
}
