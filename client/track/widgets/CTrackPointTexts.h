// What the track replay pane shows of a point: the map marker's texts
// (HTML, or plain on a map of kind 1), the label texts of the label map,
// the alarm text and the marker icon, by the pane's alarm mode (1 no
// alarms, 2 the alarm points, 3 every point as an alarm) and its map.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/track/core/TrackRules.h"
#include "client/track/widgets/ITrackMapView.h"
#include "serverclient/include/VaderId.h"

#include <string>

class CVDvsDevice;

class CTrackPointTexts {
public:
    // The map viewer's marker icons.
    enum Icon { kIconNormal = 0, kIconAlarm = 3, kIconParking = 4, kIconFirst = 5, kIconLast = 6, kIconMoving = 100 };

    // A point made ready for the map and the list.
    struct Prepared {
        CVDvsDevice* device = nullptr;
        std::string longitude, latitude; // the map form
        int sector = 0;
        std::string speed, time, info, label;
        std::string alarm;
        int isAlarm = 0;
    };

    // model: kept, not owned; it outlives the texts.
    explicit CTrackPointTexts(const CClientModel& model) : m_model(model) {}

    // The pane's map (kept, not owned; null: none) and alarm mode.
    void SetMap(ITrackMapView* map) { m_map = map; }
    void SetAlarmMode(int mode) { m_alarmMode = mode; }
    int AlarmMode() const { return m_alarmMode; }
    // True when the points draw as labels (the label map of kind 1).
    bool LabelMode() const;
    // True when the alarm mode shows the point as an alarm.
    bool ShowsAsAlarm(const _IDNTrackPoint& point) const;

    std::string BuildPointInfoText(const std::string& company, const std::string& line, const std::string& time,
                                   const std::string& longitude, const std::string& latitude, const std::string& speed,
                                   const _IDNGpsStatus& status, const CVDvsDevice* device = nullptr) const;
    std::string BuildPointLabelTexts(const std::string& name, const std::string& sim, const std::string& longitude,
                                     const std::string& latitude, const _IDNGpsStatus& status, std::string* info) const;
    // The label texts of a prepared point's device.
    std::string LabelTextsOf(const Prepared& p, const _IDNTrackPoint& point, std::string* info) const;
    void GetPointAlarmText(std::string* text, const _IDNTrackPoint& point, int* isAlarm) const;
    TrackTextConfig TextConfig() const;
    // The alarm title and description of a point (look-ups in the model).
    void AlarmTexts(const _IDNTrackPoint& point, const CVDvsDevice* device, std::string* title,
                    std::string* description) const;

    // useDevice false: the point's own vehicle is looked up in the model.
    Prepared PreparePoint(const _IDNTrackPoint& point, CVDvsDevice* device, bool useDevice) const;
    // The icon of a point between the first and the last; a parking point
    // also gets its parking text.
    void MiddleIcon(const _IDNTrackPoint& point, Prepared* p, int* icon) const;

private:
    bool PlainMap() const { return m_map && m_map->MainMapKind() == 1; }

    const CClientModel& m_model;
    ITrackMapView* m_map = nullptr;
    int m_alarmMode = 2;
};
