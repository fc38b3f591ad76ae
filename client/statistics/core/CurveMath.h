// The arithmetic of the curve charts (speed, temperature and OBD values over
// the time of day): sample to pixel mapping, pixel to time and value, the
// shown time range's zoom and shift rules, the turned paper layout, and the
// values the curve pages read from a status block.
//
// Pure functions; any thread.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <string>

struct CurvePoint {
    int x = 0;
    int y = 0;
    bool operator==(const CurvePoint& o) const { return x == o.x && y == o.y; }
};

// Edges are inclusive coordinates (left/top/right/bottom as on screen).
struct CurveRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

constexpr int64_t kCurveDaySeconds = 86400;
// The shortest range the time axis shows.
constexpr int64_t kCurveMinSpan = 12;
// What a zoom or shift button moves an end of the range by.
constexpr int64_t kCurveShiftStep = 1800;

// True when left <= x <= right and top <= y <= bottom.
bool PointInRect(const CurveRect& rect, CurvePoint point);

// Maps a sample into the plot: time range ta .. tb on x, value range
// va .. vb upward from the bottom. False (and nothing mapped) when the plot
// has no width or height. Times are compared as signed 64-bit numbers and
// pixels clamped to a sane span before they become integers.
bool MapSample(double value, int64_t time, int64_t ta, int64_t tb, double va, double vb, const CurveRect& plot,
               CurvePoint* out);

// The time at pixel x of the range; the range start when the plot has no
// width.
int64_t TimeAtX(int64_t start, int64_t end, const CurveRect& plot, int x);
// The value at pixel y for a value range of the given size; 0 when the plot
// has no height.
double ValueAtY(double range, const CurveRect& plot, int y);

struct CurveRange {
    int64_t start = 0;
    int64_t end = kCurveDaySeconds;
    bool operator==(const CurveRange& o) const { return start == o.start && end == o.end; }
};

// A zoom or shift: moves both ends, keeps the start inside the day, at
// least minSpan seconds shown and the end at most dayEnd.
CurveRange ShiftCurveRange(CurveRange range, int64_t changeStart, int64_t changeEnd, int64_t dayStart = 0,
                           int64_t dayEnd = kCurveDaySeconds, int64_t minSpan = kCurveMinSpan);
// The range a layout to (start, end) shows: at least kCurveMinSpan long,
// end clamped to dayEnd. False when start lies outside dayStart .. dayEnd
// (the layout does nothing).
bool ClampCurveLayout(int64_t* start, int64_t* end, int64_t dayStart = 0, int64_t dayEnd = kCurveDaySeconds);

// "%d:%02d:%02d" of seconds of the day.
std::string CurveTimeLabel(int64_t seconds);
// Time label i of a range with the given divisions (step truncated).
std::string CurveRangeLabel(const CurveRange& range, int divisions, int index);

// The paper transformation of a chart point: scaled about origin by the
// factors, turned by angle degrees, then shifted.
// Where the value-axis caption's line ends on the left of the plot, by the
// language: Chinese and English captions end just left of the plot (the
// English one englishExtra pixels closer to the value labels); any other
// language ends at the chart's right edge. Lengths scale by scaleX.
int CurveCaptionRight(const std::string& language, int plotLeft, int chartRight, double scaleX, int englishExtra);

// Where the caption's turned line starts: it is laid out as one line
// ending at `right`, then turned upward about its start; a caption too
// long for the room on the left starts at the chart's left edge instead of
// outside the chart.
int CurveCaptionLeft(int right, int textWidth, int chartLeft);

CurvePoint TransformPoint(CurvePoint origin, CurvePoint point, double angle, int offsetX, int offsetY, double factorX,
                          double factorY);

// ---- Values of a status block -------------------------------------------------------

// The temperature as the chart keeps it: degrees + 40 (so -40 is 0).
double CurveTemperatureValue(const _IDNGpsStatus& status);
// True when the block carries OBD values (its presence word is not 0).
bool CurveObdPresent(const _IDNGpsStatus& status);

struct CurveObdItem {
    int itemId;
    int nameId;
    int unitId;
    int divisions;
    double maximum;
};
constexpr int kCurveObdItems = 7;
// The OBD value table in list order; unitId of the vehicle speed item is
// the kilometre unit (unitMiles below gives the other).
const CurveObdItem& CurveObdItemAt(int index);
// The item of an id; null when none.
const CurveObdItem* FindCurveObdItem(int itemId);
// The unit text id of an item under the speed unit setting (1: miles).
int CurveObdUnitId(const CurveObdItem& item, int speedUnit);
// The sample value of an item from a block; false for an unknown item.
bool CurveObdValue(const _IDNGpsStatus& status, int itemId, int speedUnit, double* value);

// Seconds of the day of a block's device time.
int CurveSecondsOfDay(const _IDNGpsStatus& status);
