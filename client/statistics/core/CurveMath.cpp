/*
 * Maps samples to pixels and back for the curve charts, applies the limits of the shown time
 * range, and reads chart values out of a raw status block. Values go through double arithmetic,
 * are snapped to zero when tiny, and become integers by truncation. A page first obtains a range
 * from ShiftCurveRange or ClampCurveLayout, then maps samples with MapSample and reads the pointer
 * back with TimeAtX and ValueAtY. The OBD part reads fixed byte offsets, keyed by the item ids of
 * one constant table.
 */
#include "client/statistics/core/CurveMath.h"

#include "client/core/format/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kTiny = 0.00001;
// Pixels beyond this are clamped before they become integers.
constexpr double kPixelLimit = 1e8;

// NaN and infinity become 0, because std::clamp passes NaN through and converting it to int is
// undefined.
int ClampPixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Copying with memcpy avoids alignment and aliasing trouble at odd offsets. The offset is not
// checked, so offset plus sizeof(T) must stay inside the block.
template <class T>
T At(const _IDNGpsStatus& status, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&status) + offset, sizeof(T));
    return value;
}

// Item id, field offset in the block, field width, name, unit, divisions,
// maximum. The battery voltage item has its own 8 divisions (0, 6 .. 48).
const CurveObdItem kObdItems[kCurveObdItems] = {
    {84751, 84800, 84801, 10, 100}, {84752, 84014, 84015, 13, 130}, {84753, 84802, 84803, 8, 8},
    {84754, 84816, 84817, 10, 200}, {84755, 84804, 84805, 10, 100}, {84756, 84806, 84807, 8, 48},
    {84757, 84808, 84809, 10, 100},
};

} // namespace

bool PointInRect(const CurveRect& rect, CurvePoint point)
{
    return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

bool MapSample(double value, int64_t time, int64_t ta, int64_t tb, double va, double vb, const CurveRect& plot,
               CurvePoint* out)
{
    if (plot.Width() <= 0 || plot.Height() <= 0)
        return false;
    // A flat value range would divide by zero, so it maps to the bottom edge. With va 0, vb 100,
    // top 10 and bottom 210, a value of 25 gives 0.25, 50 pixels, and y 160. Values outside the
    // range land outside the plot.
    double fv = std::fabs(vb - va) < kTiny ? 0.0 : (value - va) / (vb - va);
    if (std::fabs(fv) < kTiny)
        fv = 0.0;
    double ft = tb == ta ? 0.0 : static_cast<double>(time - ta) / static_cast<double>(tb - ta);
    if (std::fabs(ft) < kTiny)
        ft = 0.0;
    double r = fv * plot.Height();
    if (std::fabs(r) < kTiny)
        r = 0.0;
    out->x = ClampPixel(ft * plot.Width() + plot.left);
    out->y = ClampPixel(plot.bottom - r);
    return true;
}

int64_t TimeAtX(int64_t start, int64_t end, const CurveRect& plot, int x)
{
    if (plot.Width() <= 0)
        return start;
    // A full day over 800 pixels is 108 seconds a pixel, so 100 pixels from the left edge is
    // 10800, or 3:00:00.
    const double t = static_cast<double>(end - start) / plot.Width() * (x - plot.left) + static_cast<double>(start);
    return static_cast<int64_t>(t);
}

double ValueAtY(double range, const CurveRect& plot, int y)
{
    if (plot.Height() <= 0)
        return 0.0;
    return std::trunc(range / plot.Height() * (plot.bottom - y));
}

CurveRange ShiftCurveRange(CurveRange range, int64_t changeStart, int64_t changeEnd, int64_t dayStart, int64_t dayEnd,
                           int64_t minSpan)
{
    range.start += changeStart;
    range.end += changeEnd;
    if (range.start < dayStart)
        range.start = dayStart;
    else if (range.start > dayEnd)
        range.start = dayEnd - kCurveMinSpan;
    // The minimum span is applied before the day limit, so the end cannot be pushed past dayEnd. A
    // range of 82800 to 86400 shifted by 1800 becomes 84600 to 86400, shorter than before.
    if (range.end - range.start < minSpan)
        range.end = range.start + minSpan;
    if (range.end > dayEnd)
        range.end = dayEnd;
    return range;
}

bool ClampCurveLayout(int64_t* start, int64_t* end, int64_t dayStart, int64_t dayEnd)
{
    // The end is widened before the start is tested, so *end may have changed even when the result
    // is false.
    if (*end - *start < kCurveMinSpan)
        *end = *start + kCurveMinSpan;
    if (*start < dayStart || *start > dayEnd)
        return false;
    if (*end > dayEnd)
        *end = dayEnd;
    return true;
}

std::string CurveTimeLabel(int64_t t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(t / 3600), static_cast<int>(t % 3600 / 60),
                  static_cast<int>(t % 60));
    return text;
}

std::string CurveRangeLabel(const CurveRange& range, int divisions, int index)
{
    if (divisions <= 0)
        return CurveTimeLabel(range.start);
    // Whole seconds are used, so the last label can fall short of the end: 0 to 100 in 7 divisions
    // steps by 14 and ends at 98.
    const int64_t step = static_cast<int64_t>(static_cast<double>(range.end - range.start) / divisions);
    return CurveTimeLabel(range.start + step * index);
}

CurvePoint TransformPoint(CurvePoint origin, CurvePoint point, double angle, int offsetX, int offsetY, double factorX,
                          double factorY)
{
    if (std::fabs(factorX) <= kTiny)
        factorX = 0.0;
    if (std::fabs(factorY) <= kTiny)
        factorY = 0.0;
    CurvePoint scaled{ClampPixel(origin.x + factorX * (point.x - origin.x)),
                      ClampPixel(origin.y + factorY * (point.y - origin.y))};
    double a = std::fabs(angle) <= kTiny ? 0.0 : angle * 0.01745329253333333;
    if (std::fabs(a) <= kTiny)
        a = 0.0;
    if (scaled == origin || a == 0.0)
        return {scaled.x + offsetX, scaled.y + offsetY};
    const double dx = scaled.x - origin.x, dy = scaled.y - origin.y;
    double x = dx * std::cos(a) + dy * std::sin(a);
    double y = dy * std::cos(a) - dx * std::sin(a);
    // Rounding leftovers are dropped before truncation: with an origin x of 100, a leftover of
    // -0.00000001 would otherwise give 99.
    if (std::fabs(x) <= kTiny)
        x = 0.0;
    if (std::fabs(y) <= kTiny)
        y = 0.0;
    return {ClampPixel(origin.x + x + offsetX), ClampPixel(origin.y + y + offsetY)};
}

double CurveTemperatureValue(const _IDNGpsStatus& status)
{
    return status.vehicleValue / 100.0 + 40.0;
}

bool CurveObdPresent(const _IDNGpsStatus& status)
{
    return At<uint32_t>(status, 52) != 0;
}

const CurveObdItem& CurveObdItemAt(int index)
{
    // An index below 0 gives the first item and one past the end gives the last.
    return kObdItems[std::clamp(index, 0, kCurveObdItems - 1)];
}

const CurveObdItem* FindCurveObdItem(int itemId)
{
    for (const CurveObdItem& item : kObdItems)
        if (item.itemId == itemId)
            return &item;
    return nullptr;
}

int CurveObdUnitId(const CurveObdItem& item, int speedUnit)
{
    // Must switch under the same condition as the division in CurveObdValue, or the unit would not
    // fit the number.
    return item.itemId == 84754 && speedUnit == 1 ? 84818 : item.unitId;
}

bool CurveObdValue(const _IDNGpsStatus& s, int itemId, int speedUnit, double* value)
{
    switch (itemId) {
    case 84751:
        *value = At<uint16_t>(s, 56) / 100.0;
        return true;
    case 84752:
        *value = At<uint16_t>(s, 58) / 100.0;
        return true;
    // A raw 1250000 becomes 12.5.
    case 84753:
        *value = At<uint32_t>(s, 60) / 100.0 / 1000.0;
        return true;
    case 84754:
        *value = At<uint16_t>(s, 64) / 100.0;
        if (speedUnit == 1)
            *value /= 1.6093;
        return true;
    case 84755:
        *value = At<uint16_t>(s, 66) / 100.0;
        return true;
    case 84756:
        *value = At<uint16_t>(s, 68) / 100.0;
        return true;
    case 84757:
        *value = At<uint16_t>(s, 70) / 100.0;
        return true;
    default:
        return false;
    }
}

int CurveSecondsOfDay(const _IDNGpsStatus& status)
{
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return TimeToSeconds(time);
}

int CurveCaptionRight(const std::string& language, int plotLeft, int chartRight, double scaleX, int englishExtra)
{
    const int valueLabelWidth = static_cast<int>(20 * scaleX);
    if (language == "chinese")
        return plotLeft - 1 - valueLabelWidth + static_cast<int>(25 * scaleX);
    if (language == "english")
        return plotLeft - 1 - valueLabelWidth + static_cast<int>(englishExtra * scaleX);
    return chartRight;
}

int CurveCaptionLeft(int right, int textWidth, int chartLeft)
{
    // With right 64, a text 100 wide would start at -36, so it starts at chartLeft instead.
    return std::max(chartLeft, right - textWidth);
}
