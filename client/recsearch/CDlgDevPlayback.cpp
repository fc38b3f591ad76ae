/*
 * Plays back a stretch of one day's recordings of a device, with the video on the left and the
 * travelled track on a map on the right. The chosen device, date and times become one
 * PlaybackRequest for m_engine, which reports positions and states from other threads; these are
 * posted, so the map and the widgets are touched on the dialog's own thread. A one-second timer
 * carries the engine's play time to the label and the slider. Playback ends through ClosePlayback,
 * which has to run before the map is destroyed because it frees the map's track.
 */
#include "client/recsearch/CDlgDevPlayback.h"

#include "base/TickClock.h"
#include "client/controls/ReadOnlyLook.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/recsearch/CRealPlaybackBackend.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/TimePickers.h"
#include "serverclient/include/VaderId.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// For this long after a seek the timer leaves the slider alone, so that a play time from before
// the jump cannot pull it back.
constexpr DWORD kSeekQuietMs = 3000;

QString Text(int id)
{
    return QString::fromStdString(GetLangText(id));
}

std::string Hms(uint32_t ms)
{
    char text[32];
    // 3723000 ms gives 01:02:03. The hours are not wrapped at 24.
    snprintf(text, sizeof(text), "%02u:%02u:%02u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return text;
}

struct SpeedEntry {
    const char* text;
    int step;
};
// The step is the power of two of the speed, so -4 is 1/16 and 3 is 8x. The combo box is filled in
// this order and OnSpeed uses its index here, so the order of the entries matters.
constexpr SpeedEntry kSpeeds[] = {{"1/16x", -4}, {"1/8x", -3}, {"1/4x", -2}, {"1/2x", -1}, {"1x", 0},
                                  {"2x", 1},     {"4x", 2},    {"8x", 3},    {"16x", 4}};

} // namespace

// A backend passed in is used without being owned; for null the dialog makes its own and keeps it
// in m_ownBackend. The engine is built from m_ownBackend.get(), so m_ownBackend has to be declared
// before m_engine in the class.
CDlgDevPlayback::CDlgDevPlayback(const CClientModel& model, IPlaybackHost* host, IPlaybackBackend* backend,
                                 QWidget* parent)
    : QDialog(parent), m_model(model), m_ownBackend(backend ? nullptr : new CRealPlaybackBackend),
      m_engine(backend ? backend : m_ownBackend.get()), m_host(host)
{
    setObjectName("CDlgDevPlayback");
    setWindowTitle(Text(80308));
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    columns->addLayout(left, 3);

    auto* conditions = new QGridLayout;
    left->addLayout(conditions);
    auto* deviceLabel = new QLabel(Text(27008), this);
    m_deviceText = new QLineEdit(this);
    m_deviceText->setObjectName("vehicle");
    ShowReadOnly(m_deviceText); // set by the vehicle button
    m_deviceButton = new QPushButton(Text(39602), this);
    const QDateTime now = QDateTime::currentDateTime();
    m_date = new CDatePicker(now.date(), this);
    m_date->setDisplayFormat("yyyy-MM-dd");
    // Both times start out as the present moment, so StartPlayback refuses the span until the user
    // or SetSpan changes it.
    m_start = new CTimePicker(now.time(), this);
    m_end = new CTimePicker(now.time(), this);
    m_start->setDisplayFormat("HH:mm:ss");
    m_end->setDisplayFormat("HH:mm:ss");
    auto* timeLabel = new QLabel(Text(80311), this);
    m_startButton = new QPushButton(Text(80312), this);
    m_stopButton = new QPushButton(Text(80313), this);
    conditions->addWidget(deviceLabel, 0, 0);
    conditions->addWidget(m_deviceText, 0, 1, 1, 3);
    conditions->addWidget(m_deviceButton, 0, 4);
    conditions->addWidget(m_date, 1, 1);
    conditions->addWidget(m_start, 1, 2);
    conditions->addWidget(m_end, 1, 3);
    conditions->addWidget(m_startButton, 1, 4);
    conditions->addWidget(m_stopButton, 1, 5);

    m_video = new QWidget(this);
    m_video->setObjectName("videoArea");
    m_video->setMinimumSize(492, 344);
    m_video->setAutoFillBackground(true);
    QPalette p = m_video->palette();
    p.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(p);
    left->addWidget(m_video, 1);

    m_slider = new QSlider(Qt::Horizontal, this);
    left->addWidget(m_slider);
    auto* controls = new QHBoxLayout;
    left->addLayout(controls);
    auto* play = new QPushButton(Text(80309), this);
    auto* pause = new QPushButton(Text(80310), this);
    auto* speedLabel = new QLabel(Text(39610), this);
    m_speed = new QComboBox(this);
    for (const SpeedEntry& s : kSpeeds)
        m_speed->addItem(s.text);
    // Index 4 is 1x. It is set before the signal is connected, so OnSpeed does not run during
    // construction.
    m_speed->setCurrentIndex(4);
    m_playTime = new QLabel("00:00:00", this);
    m_playTime->setObjectName("playTime");
    m_playTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls->addWidget(play);
    controls->addWidget(pause);
    controls->addWidget(speedLabel);
    controls->addWidget(m_speed);
    controls->addStretch(1);
    controls->addWidget(timeLabel);
    controls->addWidget(m_playTime);

    // The map area: a map of the map viewer, of the kind the map settings
    // name, with the settings' start view and tiles.
    m_mapHost = new QWidget(this);
    m_mapHost->setObjectName("mapHost");
    m_mapHost->setMinimumSize(340, 344);
    columns->addWidget(m_mapHost, 2);
    int mapKind = 0;
    theApp.ReadMapConfig(theUIConfig, &mapKind, nullptr, nullptr, nullptr, nullptr);
    // A result of 0 means the map was created. In the other case m_map is set to null, which the
    // resize filter and the destructor check before they use it.
    if (MAP_CreateMapWnd(mapKind, m_mapHost, &m_map) == 0)
        MAP_SetMapInfo(m_map, theApp.GetMapInfo().c_str(), "0", 0);
    else
        m_map = nullptr;
    // The map is fitted to its host by a call and not by a layout, so the dialog has to watch the
    // host's resize events.
    m_mapHost->installEventFilter(this);

    connect(m_deviceButton, &QPushButton::clicked, this, [this] { OnSelectDevice(); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { StartPlayback(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { StopPlayback(); });
    connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(pause, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int i) { OnSpeed(i); });
    // While the user drags, just a tip with the time of day follows the handle; the seek itself
    // waits for the release, so a drag causes one seek and not many.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int position) {
        QToolTip::showText(QCursor::pos(), QString::fromStdString(FormatHms(m_startSecond + position)), m_slider);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { OnSeek(m_slider->value()); });

    // Positions and session messages arrive on other threads: posted. The
    // engine is the dialog's; its Stop (ClosePlayback, first in the
    // destructor) joins the feeder, the session's and the decoder's threads.
    m_engine.SetPositionHandler([this](const PlaybackGps& gps) { PostTo(this, gps); });
    m_engine.SetStateHandler([this](int type, int value) { PostTo(this, PlaybackState{type, value}); });
    SetIdle();
}

CDlgDevPlayback::~CDlgDevPlayback()
{
    // The track freed in here belongs to the map, so this has to come before the map is destroyed.
    ClosePlayback();
    if (m_map)
        MAP_DestroyMapWnd(m_map);
    m_map = nullptr;
}

bool CDlgDevPlayback::eventFilter(QObject* watched, QEvent* event)
{
    // The event is still passed on below, so the host handles its own resize as usual.
    if (watched == m_mapHost && event->type() == QEvent::Resize && m_map)
        MAP_FitHostWnd(m_map);
    return QDialog::eventFilter(watched, event);
}

void CDlgDevPlayback::FreeTrack()
{
    if (m_track)
        MAP_TKFreeTrack(m_track);
    // The null pointer makes OnPlaybackData create a new track at the next position.
    m_track = nullptr;
}

void CDlgDevPlayback::SetDevice(int deviceId, int channel)
{
    // The id is kept even if the device is not found; the text is then empty, and StartPlayback
    // looks the device up again and gives up there.
    m_deviceId = deviceId;
    m_channel = channel;
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device) {
        m_deviceText->clear();
        return;
    }
    m_deviceText->setText(QString::fromStdString(
        channel < 0
            ? device->GetName()
            : device->GetName() + "(" + RecChannelName(CModelFormatLookup(m_model), device->GetIdno(), channel) + ")"));
}

void CDlgDevPlayback::SetSpan(int year, int month, int day, int beginSecond, int endSecond)
{
    m_date->setDate(QDate(year, month, day));
    // Seconds count from midnight, so 28800 becomes 08:00:00. QTime wraps at the end of the day,
    // so values have to stay within 0 to 86399.
    m_start->setTime(QTime(0, 0).addSecs(beginSecond));
    m_end->setTime(QTime(0, 0).addSecs(endSecond));
}

void CDlgDevPlayback::SetPlaybackSpan(const RecPlaybackSpan& span)
{
    // A device id of 0 keeps the present device. A negative channel in the span becomes channel 0
    // here, whereas SetDevice itself accepts a negative one and then shows the device name alone.
    if (span.deviceId)
        SetDevice(span.deviceId, span.channel < 0 ? 0 : span.channel);
    // With an invalid date the times are left alone too, so the old span stays whole.
    if (QDate(span.year, span.month, span.day).isValid())
        SetSpan(span.year, span.month, span.day, span.beginSecond, span.endSecond);
}

QDate CDlgDevPlayback::Date() const
{
    return m_date->date();
}

int CDlgDevPlayback::StartSecondOfDay() const
{
    return m_start->time().msecsSinceStartOfDay() / 1000;
}

int CDlgDevPlayback::EndSecondOfDay() const
{
    return m_end->time().msecsSinceStartOfDay() / 1000;
}

void CDlgDevPlayback::OnSelectDevice()
{
    // The chooser works on copies, so the present choice survives if it returns false.
    int deviceId = m_deviceId, channel = m_channel;
    if (m_host && m_host->ChooseDevice(this, &deviceId, &channel))
        SetDevice(deviceId, channel);
}

void CDlgDevPlayback::SetIdle()
{
    // The casts give the list one common element type, which the compiler could not deduce from
    // the different widget classes.
    for (QWidget* w :
         {static_cast<QWidget*>(m_deviceButton), static_cast<QWidget*>(m_date), static_cast<QWidget*>(m_start),
          static_cast<QWidget*>(m_end), static_cast<QWidget*>(m_startButton)})
        w->setEnabled(true);
    m_stopButton->setEnabled(false);
    m_playTime->setText("00:00:00");
    // An empty range leaves the handle nothing to move over while no recording plays.
    m_slider->setRange(0, 0);
    m_slider->setValue(0);
}

void CDlgDevPlayback::StartPlayback()
{
    // Without a device this just opens the chooser; the user then has to press start again.
    if (!m_deviceId) {
        OnSelectDevice();
        return;
    }
    // Ends a running playback first, so that its timer and track are not left behind. This comes
    // before the checks below, so the old playback is gone even if the new span is refused.
    StopPlayback();
    const int begin = m_start->time().msecsSinceStartOfDay();
    const int end = m_end->time().msecsSinceStartOfDay();
    // An end before the start gives a negative difference and is refused as well, so a span cannot
    // run past midnight.
    if (end - begin < 500) {
        ShowLangMessage(27029, this);
        m_start->setFocus();
        return;
    }
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device)
        return;
    PlaybackRequest r;
    r.idNo = device->GetIdno();
    // The tree counts channels from 0, the server from 1.
    r.channel = m_channel < 0 ? -1 : m_channel + 1;
    r.year = m_date->date().year();
    r.month = m_date->date().month();
    r.day = m_date->date().day();
    r.beginSecond = begin / 1000;
    r.endSecond = end / 1000;
    r.window = m_video;
    // The speed chosen before the start goes along with the request, because OnSpeed may have run
    // long before.
    r.speedStep = m_speedStep;
    m_engine.Start(r);
    m_startSecond = r.beginSecond;
    m_endSecond = r.endSecond;
    // Clears the mark of a seek in an earlier playback, so the slider follows the play time from
    // the first tick.
    m_seeked = false;
    // The slider counts seconds from the start of the span, not from midnight: 08:00:00 to
    // 09:30:00 gives 0 to 5400.
    m_slider->setRange(0, m_endSecond - m_startSecond);
    m_slider->setValue(0);
    for (QWidget* w :
         {static_cast<QWidget*>(m_deviceButton), static_cast<QWidget*>(m_date), static_cast<QWidget*>(m_start),
          static_cast<QWidget*>(m_end), static_cast<QWidget*>(m_startButton)})
        w->setEnabled(false);
    m_stopButton->setEnabled(true);
    m_timer = startTimer(1000);
}

void CDlgDevPlayback::StopPlayback()
{
    ClosePlayback();
}

void CDlgDevPlayback::ClosePlayback()
{
    // The engine stops before the track goes. Positions posted earlier can still arrive after
    // this, and OnPlaybackData drops them because IsPlaying is then false.
    m_engine.Stop();
    FreeTrack();
    // 0 stands for no timer, which lets this method run when nothing is playing, as it does before
    // a first start and again in the destructor.
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    SetIdle();
    m_video->update();
}

void CDlgDevPlayback::OnPlay()
{
    m_engine.Pause(false);
}

void CDlgDevPlayback::OnPause()
{
    m_engine.Pause(true);
}

void CDlgDevPlayback::OnSpeed(int index)
{
    // The combo box reports -1 when no entry is current.
    if (index < 0 || index >= static_cast<int>(std::size(kSpeeds)))
        return;
    m_speedStep = kSpeeds[index].step;
    m_engine.SetSpeed(m_speedStep);
}

void CDlgDevPlayback::OnSeek(int position)
{
    // Without a decoder the seek is dropped, and the timer leaves the slider where it was let go.
    if (!m_engine.HasDecoder())
        return;
    // The engine wants the second of the day: with a start at 28800, position 600 asks for 29400.
    m_engine.RequestSeek(m_startSecond + position);
    m_seekTick = GetTickCount();
    m_seeked = true;
    QToolTip::hideText();
    // The track begins anew at the first position after the seek.
    FreeTrack();
}

void CDlgDevPlayback::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CDlgDevPlayback::OnTimer()
{
    if (!m_engine.HasDecoder())
        return;
    const uint32_t ms = m_engine.PlayTimeMs();
    // The label is updated before the check below, so the time runs on even while the slider is
    // held or a seek is settling.
    m_playTime->setText(QString::fromStdString(Hms(ms)));
    if (m_slider->isSliderDown() || (m_seeked && !IsTickElapsed(m_seekTick, kSeekQuietMs)))
        return;
    // The play time counts from midnight, so the start is taken off again: 29400000 ms with a
    // start at 28800 puts the slider at 600.
    m_slider->setValue(static_cast<int>(ms / 1000) - m_startSecond);
}

QString CDlgDevPlayback::PlayTimeText() const
{
    return m_playTime->text();
}

int CDlgDevPlayback::SliderPosition() const
{
    return m_slider->value();
}

std::string CDlgDevPlayback::MarkerText(const std::string& playTime, int tenths, bool miles)
{
    char speed[48];
    // The speed is in tenths, so 659 prints as 65.9. A negative remainder would print a second
    // minus sign, which abs prevents: -15 gives -1.5.
    snprintf(speed, sizeof(speed), "%d.%d", tenths / 10, std::abs(tenths % 10));
    return "<font style=font-weight:bold;color:black>" + GetLangText(20001) + ":" + "</font>" + playTime + "<br/>" +
           "<font style=font-weight:bold;color:black>" + GetLangText(20007) + ":" + "</font>" + speed +
           (miles ? " mp/h" : " km/h");
}

void CDlgDevPlayback::OnPlaybackData(const PlaybackGps& gps)
{
    // Positions that come while the map is loading are dropped, and so are
    // those still on their way when the playback stopped.
    if (!MAP_IsMapReady(m_map) || !m_engine.IsPlaying())
        return;
    // The track is created at the first position after a start or a seek, since both leave m_track
    // null. Creation has to return 0 and also yield a track before its point is set up.
    if (!m_track && MAP_TKCreateTrack(m_map, &m_track) == 0 && m_track) {
        MAP_TKSetPointIndex(m_track, 0, 0);
        MAP_TKSelectPoint(m_track, 0);
    }
    std::string longitude, latitude;
    theApp.FixLngLatText(PlaybackLongitudeText(gps), PlaybackLatitudeText(gps), &longitude, &latitude);
    MAP_TKAddPoint(m_track, longitude.c_str(), latitude.c_str());
    MAP_TKDrawLine(m_track);
    // The time is read from the label, which the timer refreshes once a second, so the marker can
    // lag a little behind the position.
    const std::string marker =
        MarkerText(m_playTime->text().toStdString(), m_engine.LastSpeedTenths(), m_engine.LastSpeedMiles());
    // One marker (slot 0) moves along the track; selecting it keeps the map
    // on the vehicle.
    MAP_TKAddPointMarker(m_track, 0, "", longitude.c_str(), latitude.c_str(), HeadingToSector(gps.heading / 100), 0, "",
                         marker.c_str(), 1);
    MAP_TKSelectPoint(m_track, 0);
}

void CDlgDevPlayback::OnPlaybackState(int type, int value)
{
    // Of the messages that arrive during playback, those of type 1 are shown, apart from value 37,
    // which is passed over in silence. Messages that arrive after the stop are dropped, so no box
    // appears for a playback already closed.
    if (!m_engine.IsPlaying() || type != 1 || value == 37)
        return;
    if (value == 47)
        ShowLangMessage(80314, this);
    else
        ShowMessage(QString::fromStdString(GetErrorCodeText(value)), this);
}

bool CDlgDevPlayback::event(QEvent* e)
{
    // Posted positions and states are tried first; an event that DeliverPosted does not take goes
    // to QDialog as usual.
    return DeliverPosted(e) || QDialog::event(e);
}
