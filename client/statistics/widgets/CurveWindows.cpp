/*
 * Turns one day's samples into pixel points and lets the mouse and the page's buttons change the
 * part of the day shown. New samples pass through AppendSample, which maps each into the current
 * m_range, while a resize, a shift or a drag zoom empties m_pixels and maps the stored samples
 * again. paintEvent only hands the finished points to the painter that the variant chose in its
 * constructor. Code that needs both locks takes m_sampleLock first, because the opposite order in
 * one place could deadlock with the others.
 */
#include "client/statistics/widgets/CurveWindows.h"

#include "client/statistics/widgets/StatisticWidgets.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kMarginLeft = 60, kMarginRight = 30, kMarginTop = 65, kMarginBottom = 65;

// Labels stand two hours apart: index 3 gives "6:00:00" and index 12 gives "24:00:00".
QString HourLabel(int index)
{
    return QString::asprintf("%d:00:00", 2 * index);
}

} // namespace

CWndDrawCurve::CWndDrawCurve(std::unique_ptr<CDrawXY> painter, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter))
{
    setObjectName("wnd300");
    // Without tracking Qt sends move events only while a button is held, and the read-out would
    // not follow a plain hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before paintEvent, so the painter has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_painter->SetOwner(this);
}

CWndDrawCurve::~CWndDrawCurve() = default;

// Called from the variants' constructors, not from the base one: TimeDivisions, ValueDivisions and
// ValueLabel are virtual, and a variant's overrides are not reachable until the base part is
// built.
void CWndDrawCurve::LayOutChart()
{
    m_painter->SetChartRect(rect(), kMarginLeft, kMarginRight, kMarginTop, kMarginBottom);
    m_painter->SetTimeDivisions(TimeDivisions());
    m_painter->SetValueDivisions(ValueDivisions());
    SetDayLabels();
    SetValueLabels();
}

void CWndDrawCurve::SetDayLabels()
{
    for (int i = 0; i <= 12; ++i)
        m_painter->SetTimeLabel(i, HourLabel(i));
}

QString CWndDrawCurve::ValueLabel(int index) const
{
    // For the speed curve this is (160 - 0) / 8 = 20, so index 3 is labelled "60". The cast drops
    // any fraction of a step, and std::max keeps a division count of zero from dividing by zero.
    const int step = static_cast<int>((ValueMax() - ValueMin()) / std::max(1, ValueDivisions()));
    return QString::number(index * step);
}

QString CWndDrawTemperatureCurve::ValueLabel(int index) const
{
    // Index 0 gives -40 and index 10 gives 60. This is the same offset of 40 that ReadoutValue
    // takes off, so the axis and the read-out agree.
    return QString::number(-40 + 10 * index);
}

QString CWndDrawOBDCurve::ValueLabel(int index) const
{
    const CurveObdSettings& s = Settings();
    const int step = static_cast<int>((s.maximum - s.minimum) / std::max(1, s.valueDivisions));
    return QString::number(index * step);
}

void CWndDrawCurve::SetValueLabels()
{
    for (int j = 0; j <= ValueDivisions(); ++j)
        m_painter->SetValueLabel(j, ValueLabel(j));
}

// Empties the window and goes back to the whole day, which also undoes a zoom. The two locks are
// taken one after the other and not together. With redraw false the old picture stays until the
// next paint.
void CWndDrawCurve::Reset(bool redraw)
{
    {
        std::lock_guard<std::mutex> lock(m_sampleLock);
        m_samples.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_pixelLock);
        m_pixels.clear();
        m_range = {DayStart(), DayEnd()};
        SetDayLabels();
    }
    if (redraw)
        update();
}

std::vector<CurvePoint> CWndDrawCurve::PixelPoints() const
{
    // The points are copied under the lock, so the caller can go through them while new samples
    // arrive.
    std::lock_guard<std::mutex> lock(m_pixelLock);
    return m_pixels;
}

std::vector<CurveSample> CWndDrawCurve::Samples() const
{
    std::lock_guard<std::mutex> lock(m_sampleLock);
    return m_samples;
}

size_t CWndDrawCurve::SampleCount() const
{
    std::lock_guard<std::mutex> lock(m_sampleLock);
    return m_samples.size();
}

void CWndDrawCurve::AppendSample(const CurveSample& sample)
{
    // The sample is stored even when it lies outside the range shown, so a later shift or zoom out
    // can still bring it into view.
    m_samples.push_back(sample);
    // Mapped with the range shown: while zoomed a new sample lands where the
    // time axis says, and one outside the range is not drawn.
    if (sample.time >= m_range.start && sample.time <= m_range.end) {
        CurvePoint point;
        if (MapSample(sample.value, sample.time, m_range.start, m_range.end, ValueMin(), ValueMax(),
                      m_painter->GetPlotRect(), &point) &&
            KeepNewPoint(point))
            m_pixels.push_back(point);
    }
}

void CWndDrawCurve::AddSample(uint32_t timeOfDay, double value)
{
    {
        std::lock_guard<std::mutex> samples(m_sampleLock);
        std::lock_guard<std::mutex> pixels(m_pixelLock);
        AppendSample({value, timeOfDay});
    }
    update();
}

void CWndDrawCurve::AddSamples(const std::vector<CurveSample>& samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard<std::mutex> sampleLock(m_sampleLock);
        std::lock_guard<std::mutex> pixelLock(m_pixelLock);
        for (const CurveSample& sample : samples)
            AppendSample(sample);
    }
    update();
}

// The new chart rectangle is set before the plot rectangle is read, so the points are mapped to
// the new size. m_range is not touched, and a zoomed window therefore stays zoomed.
void CWndDrawCurve::resizeEvent(QResizeEvent*)
{
    m_painter->SetChartRect(rect(), kMarginLeft, kMarginRight, kMarginTop, kMarginBottom);
    std::lock_guard<std::mutex> samples(m_sampleLock);
    if (!m_samples.empty()) {
        std::lock_guard<std::mutex> pixels(m_pixelLock);
        m_pixels.clear();
        const CurveRect plot = m_painter->GetPlotRect();
        for (const CurveSample& sample : m_samples) {
            if (sample.time < m_range.start || sample.time > m_range.end)
                continue;
            CurvePoint point;
            if (MapSample(sample.value + 0.5, sample.time, m_range.start, m_range.end, ValueMin(), ValueMax(), plot,
                          &point) &&
                PointInRect(plot, point) && KeepRelaidPoint(point))
                m_pixels.push_back(point);
        }
    }
    update();
}

// Only appends points, so callers empty m_pixels first; otherwise every point would be there
// twice. ClampCurveLayout gets the ends by address and may change them, which is why m_range is
// stored after it. When it refuses the range, m_range and the labels keep their values.
void CWndDrawCurve::LayoutRange(int64_t start, int64_t end)
{
    if (!ClampCurveLayout(&start, &end, DayStart(), DayEnd()))
        return;
    m_range = {start, end};
    const CurveRect plot = m_painter->GetPlotRect();
    // The caller holds the sample lock, then the pixel lock.
    for (const CurveSample& sample : m_samples) {
        if (sample.time < start || sample.time > end)
            continue;
        CurvePoint point;
        if (MapSample(sample.value, sample.time, start, end, ValueMin(), ValueMax(), plot, &point) && point.x >= 0 &&
            point.y >= 0)
            m_pixels.push_back(point);
    }
    for (int i = 0; i <= TimeDivisions(); ++i)
        m_painter->SetTimeLabel(i, QString::fromStdString(CurveRangeLabel(m_range, TimeDivisions(), i)));
}

void CWndDrawCurve::ShiftRange(int64_t changeStart, int64_t changeEnd, bool redraw)
{
    const CurveRange range = ShiftCurveRange(m_range, changeStart, changeEnd, DayStart(), DayEnd(),
                                             std::max<int64_t>(kCurveMinSpan, TimeDivisions()));
    // Without a redraw only the range is stored: the points and time labels are not laid out here
    // and no repaint is asked for.
    if (!redraw) {
        m_range = range;
        return;
    }
    {
        std::lock_guard<std::mutex> samples(m_sampleLock);
        std::lock_guard<std::mutex> pixels(m_pixelLock);
        m_pixels.clear();
        LayoutRange(range.start, range.end);
    }
    update();
}

// The start moves later and the end earlier by one step each, so the span shrinks by two steps
// around the same middle, before ShiftCurveRange applies its limits.
void CWndDrawCurve::ZoomIn()
{
    ShiftRange(+kCurveShiftStep, -kCurveShiftStep);
}
void CWndDrawCurve::ZoomOut()
{
    ShiftRange(-kCurveShiftStep, +kCurveShiftStep);
}
// Both ends move by the same amount, so the range slides along the day and keeps its span unless a
// limit is met.
void CWndDrawCurve::ShiftEarlier()
{
    ShiftRange(-kCurveShiftStep, -kCurveShiftStep);
}
void CWndDrawCurve::ShiftLater()
{
    ShiftRange(+kCurveShiftStep, +kCurveShiftStep);
}

void CWndDrawCurve::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Held for the whole drawing, so the points cannot change under the painter. The samples are
    // not read here, and their lock is not needed.
    std::lock_guard<std::mutex> pixels(m_pixelLock);
    m_painter->PaintChart(painter, m_pixels);
}

QString CWndDrawCurve::ReadoutAt(int x, int y) const
{
    const CurveRect plot = m_painter->GetPlotRect();
    // The right and bottom edges count as outside. Outside the plot the text is empty, and
    // mouseMoveEvent passes that on to the painter in place of the last read-out.
    if (x < plot.left || x >= plot.right || y < plot.top || y >= plot.bottom)
        return QString();
    const int64_t t = TimeAtX(m_range.start, m_range.end, plot, x);
    // Adding 0.5 before the cast rounds to the nearest whole number. ReadoutValue then applies the
    // variant's offset: 65 on the temperature chart reads as 25. The time below has no leading
    // zeros, so 3725 seconds show as "1:2:5".
    const int value = ReadoutValue(static_cast<int>(ValueAtY(ValueMax() - ValueMin(), plot, y) + 0.5));
    return LangQ(16112) + ":" +
           QString::asprintf("%d:%d:%d", static_cast<int>(t / 3600), static_cast<int>(t % 3600 / 60),
                             static_cast<int>(t % 60)) +
           " " + ReadoutName() + ":" + QString::number(value) + ReadoutUnit();
}

void CWndDrawCurve::mouseMoveEvent(QMouseEvent* event)
{
    if (SampleCount() > 0) {
        const QPoint at = event->position().toPoint();
        m_painter->SetReadout(ReadoutAt(at.x(), at.y()), at.x(), at.y());
    }
    QWidget::mouseMoveEvent(event);
}

void CWndDrawCurve::mousePressEvent(QMouseEvent* event)
{
    if (m_dragZoom && event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CWndDrawCurve::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragZoom || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragEnd = event->position().toPoint();
    // The end must lie strictly to the right of the start, so a plain click or a drag to the left
    // leaves the range alone.
    if (SampleCount() > 0 && m_dragStart.x() < m_dragEnd.x()) {
        // A drag that starts or ends beside the plot zooms to the edge of the
        // range shown rather than to a time outside the day.
        const CurveRect plot = m_painter->GetPlotRect();
        // Both times are worked out before LayoutRange replaces m_range, so a second drag zooms
        // further into the range already shown.
        const int64_t t1 =
            std::clamp(TimeAtX(m_range.start, m_range.end, plot, m_dragStart.x()), m_range.start, m_range.end);
        const int64_t t2 =
            std::clamp(TimeAtX(m_range.start, m_range.end, plot, m_dragEnd.x()), m_range.start, m_range.end);
        {
            std::lock_guard<std::mutex> samples(m_sampleLock);
            std::lock_guard<std::mutex> pixels(m_pixelLock);
            m_pixels.clear();
            LayoutRange(t1, t2);
        }
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Variants ----------------------------------------------------------------------

CWndDrawSpeedCurve::CWndDrawSpeedCurve(QWidget* parent) : CWndDrawCurve(std::make_unique<CDrawXY>(), parent)
{
    LayOutChart();
}

QString CWndDrawSpeedCurve::ReadoutName() const
{
    return LangQ(20007);
}
QString CWndDrawSpeedCurve::ReadoutUnit() const
{
    return SpeedCaption();
}
std::unique_ptr<CDrawXY> CWndDrawSpeedCurve::MakePaperPainter() const
{
    // A separate painter for paper, so that laying out a print page does not alter the one the
    // window draws with.
    return std::make_unique<CDrawXY>();
}
QString CWndDrawSpeedCurve::PaperCaption() const
{
    return SpeedCaption();
}

CWndDrawTemperatureCurve::CWndDrawTemperatureCurve(QWidget* parent)
    : CWndDrawCurve(std::make_unique<CDrawTemperatureXY>(), parent)
{
    LayOutChart();
}

QString CWndDrawTemperatureCurve::ReadoutName() const
{
    return LangQ(20074);
}
QString CWndDrawTemperatureCurve::ReadoutUnit() const
{
    return LangQ(69202);
}
std::unique_ptr<CDrawXY> CWndDrawTemperatureCurve::MakePaperPainter() const
{
    return std::make_unique<CDrawTemperatureXY>();
}
QString CWndDrawTemperatureCurve::PaperCaption() const
{
    return LangQ(69202);
}

// One object shared by all OBD windows. ValueMax, DayStart and the like read it on each call, but
// the painter's names, value divisions and labels were set earlier and follow a change only
// through ApplyValueSettings.
CurveObdSettings& CWndDrawOBDCurve::Settings()
{
    static CurveObdSettings settings;
    return settings;
}

CWndDrawOBDCurve::CWndDrawOBDCurve(QWidget* parent) : CWndDrawCurve(std::make_unique<CDrawOBDXY>(), parent)
{
    // The cast holds because this constructor gave the base a CDrawOBDXY; ApplyValueSettings
    // relies on the same.
    static_cast<CDrawOBDXY&>(*m_painter).SetValueNames(Settings().nameId, Settings().unitId);
    // Set here because the base constructor cannot reach this class's DayStart and DayEnd.
    m_range = {DayStart(), DayEnd()};
    LayOutChart();
}

// The stored samples belong to the value shown before, so they are dropped instead of being mapped
// to the new scale. Only the value side changes: m_range and the time divisions stay as they are.
void CWndDrawOBDCurve::ApplyValueSettings()
{
    static_cast<CDrawOBDXY&>(*m_painter).SetValueNames(Settings().nameId, Settings().unitId);
    {
        std::lock_guard<std::mutex> samples(m_sampleLock);
        m_samples.clear();
    }
    {
        std::lock_guard<std::mutex> pixels(m_pixelLock);
        m_pixels.clear();
        m_painter->SetValueDivisions(Settings().valueDivisions);
        SetValueLabels();
    }
    update();
}

QString CWndDrawOBDCurve::ReadoutName() const
{
    return LangQ(Settings().nameId);
}
QString CWndDrawOBDCurve::ReadoutUnit() const
{
    return LangQ(Settings().unitId);
}
std::unique_ptr<CDrawXY> CWndDrawOBDCurve::MakePaperPainter() const
{
    auto painter = std::make_unique<CDrawOBDXY>();
    // The names set on m_painter do not carry over to a new painter, so they are set again.
    painter->SetValueNames(Settings().nameId, Settings().unitId);
    return painter;
}
