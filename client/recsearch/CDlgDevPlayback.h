// The remote playback dialog: plays back a device channel's recording of
// one day and time span, streamed by the central server, decoded into the
// video area, with the positions the stream carries drawn as a track on a
// map of the map viewer beside it. The stream side (ring, feeder, hold and
// release of the server, seek) is CPlaybackEngine; this window holds the
// controls, the timer, the map and its track.
//
// The track's marker sits on the position of the picture being shown: the
// decoder hands each position over when it reaches that position's time.
// A seek or a stop frees the track; the next position begins a new one, and
// the map keeps the marker in its centre. User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/recsearch/CPlaybackEngine.h"
#include "client/services/IPlaybackHost.h"
#include "platform/miravel/map/MiravelMap.h"

#include <QDialog>

#include <memory>
#include <string>

struct RecPlaybackSpan;
class CSliCtrlEx;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

class CDlgDevPlayback : public QDialog {
public:
    // model: kept, not owned, it outlives the dialog; host: the device
    // picker (kept, not owned; null: the device stays); backend null: the
    // real calls.
    explicit CDlgDevPlayback(const CClientModel& model, IPlaybackHost* host = nullptr,
                             IPlaybackBackend* backend = nullptr, QWidget* parent = nullptr);
    ~CDlgDevPlayback() override;

    void SetDevice(int deviceId, int channel);
    void SetSpan(int year, int month, int day, int beginSecond, int endSecond);
    // The device, channel, day and span the record search panel opens the
    // dialog with (a channel below 0 plays the first channel).
    void SetPlaybackSpan(const RecPlaybackSpan& span);
    // The values of the three date and time boxes.
    QDate Date() const;
    int StartSecondOfDay() const;
    int EndSecondOfDay() const;

    void OnSelectDevice();
    void StartPlayback();
    void StopPlayback();
    void ClosePlayback();
    void OnPlay();
    void OnPause();
    void OnSpeed(int index);
    // The slider released at a position (seconds from the start second).
    void OnSeek(int position);
    void OnTimer();
    // A position of the stream (posted from the decoder's thread).
    void OnPlaybackData(const PlaybackGps& gps);
    void OnPlaybackState(int type, int value);

    CPlaybackEngine& Engine() { return m_engine; }
    // The map in the map area (null when the viewer made none) and the
    // current track on it (null until a position arrived, and after a seek
    // or a stop).
    HMAP Map() const { return m_map; }
    HMAPTRACK Track() const { return m_track; }
    QString PlayTimeText() const;
    int SliderPosition() const;
    bool IsPlaying() const { return m_engine.IsPlaying(); }
    // The marker text for a play time text and speed in tenths.
    static std::string MarkerText(const std::string& playTime, int tenths, bool miles);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The engine's posts from its threads (PostedEvent.h).
    struct PlaybackState {
        int type = 0;
        int value = 0;
    };
    friend class CPostedAccess;
    void OnPosted(PlaybackGps gps) { OnPlaybackData(gps); }
    void OnPosted(PlaybackState state) { OnPlaybackState(state.type, state.value); }

    void SetIdle();
    void FreeTrack();
    CClientModel m_model;
    std::unique_ptr<IPlaybackBackend> m_ownBackend;
    CPlaybackEngine m_engine;
    IPlaybackHost* m_host;
    int m_deviceId = 0;
    int m_channel = 0;
    int m_startSecond = 0;
    int m_endSecond = 0;
    int m_speedStep = 0;
    DWORD m_seekTick = 0;
    bool m_seeked = false;
    int m_timer = 0;
    QLineEdit* m_deviceText = nullptr;
    QPushButton* m_deviceButton = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QWidget* m_video = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_playTime = nullptr;
    QComboBox* m_speed = nullptr;
    QWidget* m_mapHost = nullptr;
    HMAP m_map = nullptr;
    HMAPTRACK m_track = nullptr;
};
