/*
 * Puts a title label over a video area and lets the embedded player write into both through the
 * cell interface. Play hands a channel to the player, whose posts come back through event() to the
 * OnPosted overloads. A right click gathers the player's menu items, and RunCommand carries out
 * the chosen id with the device and channel the player holds at that moment.
 */
#include "client/video/CLiveCellWindow.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVideoRecord.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/ViewCommandIds.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

CLiveCellWindow::CLiveCellWindow(const CClientModel& model, const CLiveMedia& media, int pageNumber, int cellIndex,
                                 QWidget* parent)
    : QWidget(parent), m_model(model), m_media(media), m_page(pageNumber), m_cell(cellIndex), m_player(model, media)
{
    setObjectName(QStringLiteral("LiveCellWindow"));
    setWindowTitle(QString::fromStdString(GetLangText(16046)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("CellTitle"));
    m_video = new CLiveVideoWnd(this);
    layout->addWidget(m_title);
    layout->addWidget(m_video, 1);
    // The player gets the cell only after both child widgets exist, because SetTitle and
    // SetVideoText use those pointers untested.
    m_player.SetCell(this);
    resize(480, 400);
}

CLiveCellWindow::~CLiveCellWindow()
{
    // The player leaves its stream before anything it posts to goes.
    m_player.Stop();
}

int CLiveCellWindow::Play(int deviceId, int channel, bool mainStream)
{
    const int opened = m_player.Start(deviceId, channel, mainStream ? 1 : 0);
    // Runs whatever Start returned, so the title is refreshed after a refused start too.
    m_player.RefreshTitle();
    return opened;
}

QWidget* CLiveCellWindow::GetVideoWindow()
{
    return m_video;
}

void CLiveCellWindow::SetVideoText(const std::string& text)
{
    m_video->SetText(QString::fromStdString(text));
}

void CLiveCellWindow::SetTitle(const std::string& title)
{
    m_title->setText(QString::fromStdString(title));
    // An empty title clears the label but leaves the window caption at its last text.
    if (!title.empty())
        setWindowTitle(QString::fromStdString(title));
}

void CLiveCellWindow::SetTitleTip(const std::string& tip)
{
    m_title->setToolTip(QString::fromStdString(tip));
}

bool CLiveCellWindow::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

void CLiveCellWindow::OnPosted(PlayerStreamFailed post)
{
    // Only the addresses are compared; the player named in the post is not touched.
    if (post.player != &m_player)
        return;
    // The stream failed: the cell stops and says why.
    m_player.StopLive();
    // Written after the stop, so the reason is the last text set here. Status -9 gives text 16003,
    // any other, such as -2, gives 16002.
    SetVideoText(GetLangText(post.status == -9 ? 16003 : 16002));
}

void CLiveCellWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_player.UpdateWindowSize();
}

void CLiveCellWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    int position = 0;
    m_player.AddMenuItems(&menu, &position);
    if (menu.actions().isEmpty())
        return;
    // exec returns null when the menu is dismissed, and then no command runs.
    if (QAction* chosen = menu.exec(event->globalPos()))
        RunCommand(chosen->data().toInt());
}

void CLiveCellWindow::RunCommand(int id)
{
    // The player's flag and the stream number run opposite ways: flag 1 (main) becomes stream 0,
    // flag 0 becomes stream 1.
    const int stream = m_player.IsMainStream() ? 0 : 1;
    switch (id) {
    case viewcmd::kCloseCell: // close the cell's video
        m_player.StopLive();
        // An empty text also wipes a failure reason left from before; the window itself stays
        // open.
        SetVideoText(std::string());
        break;
    case viewcmd::kSoundOn: // sound on: the device is asked for the stream's audio
        m_media.streams.EnableAudio(m_player.GetDeviceId(), m_player.GetChannelNo(), stream);
        m_player.SoundOn(100);
        break;
    case viewcmd::kSoundOff:
        m_player.SoundOff();
        break;
    case devcmd::kRecordStart:
        m_model.records.StartRecord(m_player.GetDeviceId(), m_player.GetChannelNo(), stream);
        break;
    case devcmd::kRecordStop:
        m_model.records.StopRecord(m_player.GetDeviceId(), m_player.GetChannelNo(), stream);
        break;
    case devcmd::kSnapshot:
        TakeSnapshot();
        break;
    default:
        break;
    }
}

std::string CLiveCellWindow::TakeSnapshot()
{
    const std::string folder = theApp.GetUserDataPath() + "Snapshot/";
    QDir().mkpath(QString::fromStdString(folder));
    // Device 7, channel 0 gives "7_1_" plus 17 digits of local time and ".bmp": the channel counts
    // from one in the name, and the milliseconds keep quick snapshots apart.
    const std::string name = folder + std::to_string(m_player.GetDeviceId()) + "_" +
                             std::to_string(m_player.GetChannelNo() + 1) + "_" +
                             QDateTime::currentDateTime().toString("yyyyMMddhhmmsszzz").toStdString() + ".bmp";
    return m_player.Capture(name) ? name : std::string();
}
