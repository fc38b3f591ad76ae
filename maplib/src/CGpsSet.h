// Vehicle markers of the MapX view: one CGpsSet per car, taken from a
// process-wide pool that is filled at load (128) and grows 1024 at a time,
// so that placing a vehicle never allocates one object. The pool's lists
// change under its lock; marker objects are used on the host's window
// thread.
#pragma once

#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CMapCanvas;

class CGpsSet {
public:
    // The state folder (0-4; a state outside takes its non-negative
    // remainder by 5) and picture (1-8: the direction's non-negative
    // remainder by 8, plus 1).
    static int StateIndex(int state);
    static int PictureNumber(int direction);
    // "image/<folder>/<n>.BMP"
    static QString BitmapName(int stateIndex, int picture);

    void Reset();
    void SetTexts(const QString& name, const QString& speed, const QString& text);
    // The label: "%s\n%.1f km/h\n%s" when the feature is made, "%.2f"
    // on every later update.
    QString Label(bool first) const;

    int stateIndex = 0;
    int picture = 0;
    double startLng = 0, startLat = 0;
    double speed = 50.0;
    double heading = 90.0;
    double lng = 0, lat = 0;
    QString name;
    QString text;
    bool hasFeature = false;
    int trackHandle = 0;                                // the canvas track of its line; 0: none
    std::vector<std::pair<double, double>> trackPoints; // the first two points
    bool track = false;
};

class CGpsSetPool {
public:
    static constexpr int kInitial = 128;
    static constexpr int kGrowth = 1024;
    static CGpsSetPool& Instance();

    CGpsSet* Take();
    void GiveBack(CGpsSet* marker);
    size_t FreeCount();

private:
    CGpsSetPool();
    void Grow(int count);

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CGpsSet>> m_all;
    std::deque<CGpsSet*> m_free;
};
