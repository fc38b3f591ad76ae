// The remote playback dialog: plays back a device channel's recording of
// one day and time span, streamed by the central server, decoded into the
// video area, with the positions the stream carries drawn as a track in the
// map area beside it. The stream side (ring, feeder, hold and release of
// the server, seek) is CPlaybackEngine; this window holds the controls,
// the timer and the track.
//
// The map: until the map library's window exists here, CPlaybackTrackView
// stands in for it (the track as a line over the positions, the last
// point's marker text beside it). User-interface thread only.
#pragma once

#include "CPlaybackEngine.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RecPlaybackSpan;
class CSliCtrlEx;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

// The track of the positions a playback went through.
class CPlaybackTrackView : public QWidget {
public:
    explicit CPlaybackTrackView(QWidget* parent = nullptr);
    void AddPoint(double longitude, double latitude, int sector, const std::string& markerText);
    void FreeTrack();
    size_t PointCount() const { return m_points.size(); }
    const std::string& MarkerText() const { return m_marker; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QPointF> m_points; // longitude, latitude
    std::string m_marker;
    int m_sector = 0;
};

// The Brevant and Dexalon calls of a real playback.
class CRealPlaybackBackend : public IPlaybackBackend {
public:
    void* OpenSession(void* user, MsgCallback msg, DataCallback data) override;
    void StartSession(void* session, const char* idNo, int channel, int year, int month, int day, int beginSecond,
                      int endSecond) override;
    void ControlSession(void* session, int code, int value) override;
    void CloseSession(void* session) override;
    void* CreateDecoder(void* window, int speedStep, void* user, UserDataCallback callback) override;
    int ConvertFrameType(uint32_t tag) override;
    int InputFrame(void* decoder, const void* data, int length, int type, uint32_t timeLow, uint32_t timeHigh) override;
    void ResetBuffer(void* decoder) override;
    void SetPlayTime(void* decoder, uint32_t ms) override;
    void Pause(void* decoder, int pause) override;
    void SetSpeed(void* decoder, int step) override;
    uint32_t GetPlayTime(void* decoder) override;
    void DestroyDecoder(void* decoder) override;
};

class CDlgDevPlayback : public QDialog {
public:
    // backend null: the real calls.
    explicit CDlgDevPlayback(IPlaybackBackend* backend = nullptr, QWidget* parent = nullptr);
    ~CDlgDevPlayback() override;

    // The device picker (the panel's chooser); false when cancelled.
    void SetDeviceChooser(std::function<bool(QWidget*, int*, int*)> chooser) { m_chooser = std::move(chooser); }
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
    // A position of the stream (the WM_PLAYBACK_DATA handler).
    void OnPlaybackData(const PlaybackGps& gps);
    void OnPlaybackState(int type, int value);

    CPlaybackEngine& Engine() { return m_engine; }
    CPlaybackTrackView* Track() const { return m_track; }
    QWidget* VideoArea() const { return m_video; }
    QString PlayTimeText() const;
    int SliderPosition() const;
    bool IsPlaying() const { return m_engine.IsPlaying(); }
    // The marker text for a play time text and speed in tenths.
    static std::string MarkerText(const std::string& playTime, int tenths, bool miles);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetIdle();
    std::unique_ptr<IPlaybackBackend> m_ownBackend;
    CPlaybackEngine m_engine;
    std::function<bool(QWidget*, int*, int*)> m_chooser;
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
    CPlaybackTrackView* m_track = nullptr;
};
