#include "client/statistics/widgets/ChartPainter.h"

#include "client/core/CZuqClientApp.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QPolygon ToPolygon(const std::vector<CurvePoint>& points)
{
    QPolygon polygon(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return polygon;
}

} // namespace

// Within a run of points on one pixel column the line only covers that
// column from the run's lowest to its highest point, so the run keeps its
// first, lowest, highest and last points in their order. A day of samples
// on a narrow chart becomes a few points a column.
QPolygon CurveScreenPolygon(const std::vector<CurvePoint>& points)
{
    QPolygon polygon;
    polygon.reserve(static_cast<int>(std::min<size_t>(points.size(), 1u << 20)));
    const size_t n = points.size();
    size_t i = 0;
    while (i < n) {
        size_t end = i + 1;
        size_t low = i, high = i;
        while (end < n && points[end].x == points[i].x) {
            if (points[end].y < points[low].y)
                low = end;
            if (points[end].y > points[high].y)
                high = end;
            ++end;
        }
        const size_t last = end - 1;
        size_t keep[4] = {i, std::min(low, high), std::max(low, high), last};
        size_t previous = n;
        for (size_t k : keep) {
            if (k != previous)
                polygon.append(QPoint(points[k].x, points[k].y));
            previous = k;
        }
        i = end;
    }
    return polygon;
}

namespace {

// A rectangle from MFC-style edges (right and bottom outside).
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

int CurveSpeedUnit()
{
    return theApp.GetSpeedUnit();
}

QString SpeedCaption()
{
    return LangQ(CurveSpeedUnit() == 1 ? 39034 : 39033);
}

CDrawXY::CDrawXY() = default;
CDrawXY::~CDrawXY() = default;

QColor CDrawXY::AxisColour()
{
    return QColor(75, 118, 169);
}
QColor CDrawXY::LabelColour()
{
    return QColor(111, 0, 255);
}
QColor CDrawXY::ReadoutColour()
{
    return QColor(255, 0, 255);
}

QString CDrawXY::TitleSuffix() const
{
    return LangQ(65010);
}
QString CDrawXY::Caption() const
{
    return SpeedCaption();
}
QString CDrawTemperatureXY::TitleSuffix() const
{
    return LangQ(84001);
}
QString CDrawTemperatureXY::Caption() const
{
    return LangQ(84002);
}

void CDrawOBDXY::SetValueNames(int nameId, int unitId)
{
    m_name = LangQ(nameId);
    m_unit = LangQ(unitId);
}

QString CDrawOBDXY::Caption() const
{
    if (m_name.isEmpty() && m_unit.isEmpty())
        return " ";
    return LangQ(84701) + " " + m_unit;
}

void CDrawXY::SetScale(double x, double y)
{
    m_scaleX = x;
    m_scaleY = y;
    m_layerValid = false;
}

void CDrawXY::SetTimeDivisions(int n)
{
    m_timeDivisions = n;
    m_layerValid = false;
}

void CDrawXY::SetValueDivisions(int n)
{
    m_valueDivisions = n;
    m_layerValid = false;
}

void CDrawXY::SetBackground(bool on)
{
    m_background = on;
    m_layerValid = false;
}

void CDrawXY::SetChartRect(const QRect& rect, int left, int right, int top, int bottom)
{
    if (rect.isNull())
        return;
    m_chart = rect;
    m_layerValid = false;
    m_plot.left = rect.x() + static_cast<int>(left * m_scaleX);
    m_plot.top = rect.y() + static_cast<int>(top * m_scaleY);
    m_plot.right = rect.x() + rect.width() - static_cast<int>(right * m_scaleX);
    m_plot.bottom = rect.y() + rect.height() - static_cast<int>(bottom * m_scaleY);
}

void CDrawXY::SetTimeLabel(int index, const QString& text)
{
    if (text.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_timeLock);
    QString& label = m_timeLabels[index];
    if (label != text) {
        label = text;
        m_layerValid = false;
    }
}

void CDrawXY::SetValueLabel(int index, const QString& text)
{
    if (text.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_valueLock);
    QString& label = m_valueLabels[index];
    if (label != text) {
        label = text;
        m_layerValid = false;
    }
}

QString CDrawXY::GetTimeLabel(int index) const
{
    auto found = m_timeLabels.find(index);
    return found == m_timeLabels.end() ? QString() : found->second;
}

QString CDrawXY::GetValueLabel(int index) const
{
    auto found = m_valueLabels.find(index);
    return found == m_valueLabels.end() ? QString() : found->second;
}

void CDrawXY::SetReadout(const QString& text, int x, int y)
{
    m_readout = text;
    m_readoutAt = QPoint(x, y);
    if (m_owner)
        m_owner->update(m_readoutBox);
    // The new box is painted too (the paint covers it).
    if (m_owner && !text.isEmpty())
        m_owner->update(ReadoutTextRect(QFontMetrics(m_owner->font())).adjusted(-1, -1, 1, 2));
}

QRect CDrawXY::ReadoutTextRect(const QFontMetrics& metrics) const
{
    // Above and right of the point, 200 pixels wide or as wide as the text;
    // turned to the left of the point and below it where the chart ends,
    // so that the read-out is never cut at the chart's edges.
    const int x = m_readoutAt.x(), y = m_readoutAt.y();
    const int width = std::max(200, metrics.horizontalAdvance(m_readout) + 4);
    int left = x + 1, top = y - 21;
    const int chartRight = m_chart.x() + m_chart.width();
    if (left + width > chartRight && x - 1 - width >= m_chart.x())
        left = x - 1 - width;
    if (top < m_chart.y())
        top = y + 2;
    return Edges(left, top, left + width, top + 20);
}

QRect CDrawXY::TimeLabelRect(int index, const QFontMetrics& metrics) const
{
    // Left-aligned at its tick, moved left where it would run past the
    // chart's right edge ("24:00:00" at the end of the axis).
    const int labelW = static_cast<int>(100 * m_scaleX), labelH = static_cast<int>(20 * m_scaleY);
    const CurveRect& r = m_plot;
    const int dx = m_timeDivisions > 0 ? r.Width() / m_timeDivisions : 0;
    int left = r.left + index * dx;
    const int textW = metrics.horizontalAdvance(GetTimeLabel(index)) + 1;
    const int chartRight = m_chart.x() + m_chart.width();
    if (left + textW > chartRight)
        left = std::max(m_chart.x(), chartRight - textW);
    return Edges(left, r.bottom + 1, left + std::max(labelW, textW), r.bottom + 1 + labelH);
}

void CDrawXY::PaintLayer(const QFont& font)
{
    const QString caption = Caption();
    const std::string language = theApp.GetLanguageName();
    if (m_layerValid && m_layer.size() == m_chart.size() && m_layerFont == font && m_layerCaption == caption &&
        m_layerLanguage == language)
        return;
    const int w = m_chart.width(), h = m_chart.height();
    if (m_layer.size() != m_chart.size()) {
        const size_t needed = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (m_layerPixels.size() < needed)
            m_layerPixels.resize(needed);
        m_layer = QImage(reinterpret_cast<uchar*>(m_layerPixels.data()), w, h, w * 4, QImage::Format_RGB32);
    }
    // The vertical gradient: one colour a row, from the top colour to the
    // bottom colour; white without background.
    for (int y = 0; y < h; ++y) {
        QRgb colour = qRgb(255, 255, 255);
        if (m_background) {
            const double t = (y + 0.5) / h;
            auto mix = [t](int top, int bottom) { return static_cast<int>(std::lround(top + (bottom - top) * t)); };
            colour = qRgb(mix(0xDE, 0x02), mix(0xFC, 0xF0), mix(0xFE, 0xFD));
        }
        auto* row = reinterpret_cast<QRgb*>(m_layer.scanLine(y));
        std::fill(row, row + w, colour);
    }
    QPainter p(&m_layer);
    p.setFont(font);
    p.translate(-m_chart.x(), -m_chart.y());
    PaintAxes(p);
    m_layerFont = font;
    m_layerCaption = caption;
    m_layerLanguage = language;
    m_layerValid = true;
}

void CDrawXY::PaintChart(QPainter& p, const std::vector<CurvePoint>& points)
{
    if (m_chart.width() <= 0 || m_chart.height() <= 0)
        return;
    // The target of a window is its backing store, itself an off-screen
    // image shown in one transfer: the chart does not flicker while points
    // stream in or the read-out follows the mouse.
    PaintLayer(p.font());
    p.save();
    p.drawImage(m_chart.topLeft(), m_layer);
    p.setClipRect(m_chart);
    if (!points.empty()) {
        p.setPen(QPen(AxisColour(), 1));
        p.drawPolyline(CurveScreenPolygon(points));
        if (!m_title.isEmpty()) {
            p.setPen(LabelColour());
            const int w = m_chart.width();
            p.drawText(QRect(m_chart.x(), m_chart.y(), w, static_cast<int>(20 * m_scaleY)), Qt::AlignCenter,
                       LangQ(89006) + " " + m_title + TitleSuffix());
            p.drawText(QRect(m_chart.x(), m_chart.y(), w, static_cast<int>(55 * m_scaleY)), Qt::AlignCenter,
                       LangQ(65009));
        }
    }
    if (!m_readout.isEmpty()) {
        const QRect text = ReadoutTextRect(QFontMetrics(p.font()));
        p.setPen(ReadoutColour());
        p.drawLine(text.left(), text.bottom() + 1, text.right() + 1, text.bottom() + 1);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_readout);
        m_readoutBox = text.adjusted(-1, -1, 1, 2);
    }
    p.restore();
}

void CDrawXY::PaintAxes(QPainter& p)
{
    if (m_timeDivisions <= 0 || m_valueDivisions <= 0)
        return;
    const int labelH = static_cast<int>(20 * m_scaleY);
    const int tick = static_cast<int>(10 * m_scaleY), valueW = static_cast<int>(20 * m_scaleX);
    const CurveRect& r = m_plot;
    p.setPen(QPen(AxisColour(), 1));
    p.drawLine(r.left, r.top, r.left, r.bottom);
    p.drawLine(r.left, r.bottom, r.right, r.bottom);
    const int dx = r.Width() / m_timeDivisions;
    for (int i = 0; i <= m_timeDivisions; ++i) {
        const int x = r.left + i * dx;
        p.setPen(QPen(AxisColour(), 1));
        p.drawLine(x, r.bottom, x, r.bottom + 1 - tick);
        p.setPen(LabelColour());
        p.drawText(TimeLabelRect(i, p.fontMetrics()), Qt::AlignLeft | Qt::AlignVCenter, GetTimeLabel(i));
    }
    const int dy = r.Height() / m_valueDivisions;
    for (int j = 0; j <= m_valueDivisions; ++j) {
        const int m = r.bottom - 1 - j * dy;
        p.setPen(QPen(AxisColour(), 1));
        p.drawLine(r.right, m + 1, r.left - 1, m + 1);
        p.setPen(LabelColour());
        p.drawText(Edges(m_chart.x() - 1, m - labelH, r.left - 1, m), Qt::AlignRight | Qt::AlignVCenter,
                   GetValueLabel(j));
    }
    (void)valueW;
    PaintCaption(p, 10, Caption());
}

void CDrawXY::PaintCaption(QPainter& p, int englishExtra, const QString& caption)
{
    const int right =
        CurveCaptionRight(theApp.GetLanguageName(), m_plot.left, m_chart.x() + m_chart.width(), m_scaleX, englishExtra);
    // One line right-aligned at `right` and vertically centred in the chart,
    // then turned a quarter turn about its top-left corner: the caption
    // runs upward from there, its glyphs to the right of that corner.
    const QFontMetrics metrics(p.font());
    const int textWidth = metrics.horizontalAdvance(caption), lineHeight = metrics.height();
    const int x = CurveCaptionLeft(right, textWidth, m_chart.x());
    const int y = m_chart.y() + (m_chart.height() - lineHeight) / 2;
    p.save();
    p.setPen(LabelColour());
    p.translate(x, y);
    p.rotate(-90);
    p.drawText(QRect(0, 0, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignTop, caption);
    p.restore();
}

CurvePoint CDrawXY::Paper(CurvePoint point, double angle, int ox, int oy, double fx, double fy) const
{
    return TransformPoint({m_plot.left, m_plot.bottom}, point, angle, ox, oy, fx, fy);
}

void CDrawXY::PaintPaperCurve(QPainter& painter, const std::vector<CurvePoint>& points, double angle, int offsetX,
                              int offsetY, double factorX, double factorY)
{
    if (points.empty())
        return;
    std::vector<CurvePoint> turned;
    turned.reserve(points.size());
    for (const CurvePoint& point : points)
        turned.push_back(Paper(point, angle, offsetX, offsetY, factorX, factorY));
    painter.setPen(QPen(AxisColour(), 3));
    painter.drawPolyline(ToPolygon(turned));
}

void CDrawXY::PaintPaperAxes(QPainter& painter, double angle, int ox, int oy, double fx, double fy, bool portrait,
                             const QString& title, const QString& caption)
{
    if (m_timeDivisions <= 0 || m_valueDivisions <= 0)
        return;
    if (std::fabs(angle) <= 0.00001)
        angle = 0.0;
    const CurveRect& r = m_plot;
    auto line = [&](CurvePoint a, CurvePoint b) {
        const CurvePoint ta = Paper(a, angle, ox, oy, fx, fy), tb = Paper(b, angle, ox, oy, fx, fy);
        painter.drawLine(ta.x, ta.y, tb.x, tb.y);
    };
    // The direction the turned texts run along on the page.
    const double a = -angle * M_PI / 180.0;
    const double ux = std::cos(a), uy = std::sin(a);
    // Where a text with its top-left corner at the turned point starts on
    // the page. With `inside`, a text that would run past the chart's edge
    // along its line is moved back so that it ends at the edge ("24:00:00").
    auto place = [&](CurvePoint at, const QString& s, bool inside) {
        CurvePoint t = Paper(at, angle, ox, oy, fx, fy);
        if (inside) {
            const int w = painter.fontMetrics().horizontalAdvance(s) + 1;
            const double endX = t.x + ux * w, endY = t.y + uy * w;
            const int right = m_chart.x() + m_chart.width(), bottom = m_chart.y() + m_chart.height();
            if (ux > 0.5 && endX > right)
                t.x -= static_cast<int>(std::ceil(endX - right));
            if (uy > 0.5 && endY > bottom)
                t.y -= static_cast<int>(std::ceil(endY - bottom));
        }
        return t;
    };
    auto write = [&](CurvePoint t, const QString& s, double turn) {
        painter.save();
        painter.setPen(LabelColour());
        painter.translate(t.x, t.y);
        painter.rotate(turn);
        painter.drawText(QPoint(0, painter.fontMetrics().ascent()), s);
        painter.restore();
    };
    // Text with its top-left corner at the turned point, turned with it.
    auto text = [&](CurvePoint at, const QString& s, bool inside = false) { write(place(at, s, inside), s, -angle); };
    const QPen axisPen(AxisColour(), 3);
    painter.setPen(axisPen);
    line({r.left, r.top}, {r.left, r.bottom});
    line({r.left, r.bottom}, {r.right, r.bottom});
    const QFontMetrics metrics(painter.font());
    int w = 0;
    for (int j = 0; j <= m_valueDivisions; ++j)
        w = std::max(w, metrics.horizontalAdvance(GetValueLabel(j)));
    const int h = metrics.height();
    const int tick = static_cast<int>(10 * m_scaleY);
    const int dx = r.Width() / m_timeDivisions;
    // A time label is written a space apart from the one before it and from
    // the last one (moved back to end at the chart's edge); one that would
    // touch either is left out, so the end of the range stays readable.
    const auto along = [&](CurvePoint t) { return t.x * ux + t.y * uy; };
    const QString lastLabel = GetTimeLabel(m_timeDivisions);
    const double lastStart = along(place({r.left + m_timeDivisions * dx, r.bottom}, lastLabel, true));
    const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
    double written = -1e9; // where the last label written ends, along the axis
    for (int i = 0; i <= m_timeDivisions; ++i) {
        const int x = r.left + i * dx;
        const QString label = GetTimeLabel(i);
        const CurvePoint at = place({x, r.bottom}, label, true);
        const double start = along(at), end = start + metrics.horizontalAdvance(label);
        if (i == m_timeDivisions || (start >= written + gap && end + gap <= lastStart)) {
            write(at, label, -angle);
            written = end;
        }
        painter.setPen(axisPen);
        line({x, r.bottom}, {x, r.bottom - tick + 1});
    }
    const int dy = r.Height() / m_valueDivisions;
    for (int j = 0; j <= m_valueDivisions; ++j) {
        const int y = r.bottom - j * dy;
        painter.setPen(axisPen);
        line({r.right, y}, {r.left - 1, y});
        text({r.left - static_cast<int>(5 * m_scaleX + w), y - static_cast<int>(3 * m_scaleY + h) - 1},
             GetValueLabel(j));
    }
    const bool obd = CaptionOnTitleLine();
    if (!title.isEmpty() || obd) {
        // The line under the screen's title ("(time of day)") follows the
        // title on its line: the page has no room between title and plot.
        const QString line = LangQ(89006) + " " + title + TitleSuffix() + " " + LangQ(65009);
        const int tw = metrics.horizontalAdvance(line), th = metrics.height();
        const int y = r.top - th - static_cast<int>(13 * m_scaleY);
        text({(r.left + r.right) / 2 - tw / 2, y}, line);
        if (obd)
            text({static_cast<int>((r.left + r.right) * 0.1), y}, Caption());
    }
    if (obd)
        return;
    if (portrait) {
        PaintCaption(painter, 1, caption);
    } else {
        // Written level on the sheet, beside the value labels: turned with
        // the chart, a caption longer than the margin (the Chinese unit) would
        // run into them.
        write(place({m_chart.x(), (r.bottom + r.top) / 2 - h / 2}, caption, false), caption, 0);
    }
}
