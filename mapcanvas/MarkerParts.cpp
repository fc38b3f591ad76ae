/*
 * Supplies the pieces a marker picture is built from: state colours, cached symbols, shaped text
 * and a grid of label boxes. Symbols and shaped labels are costly to make and cheap to draw, so
 * they are produced once and reused while their inputs stay the same. The label grid is used in
 * two steps: Covers asks whether a spot is taken, then Add claims it, since a box added first
 * would find itself.
 */
#include "mapcanvas/MarkerParts.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace mapcanvas {

namespace {

// Antialiased edges and glyphs reach a pixel or two beyond their boxes.
constexpr int kInkMargin = 2;

} // namespace

// State 2 and numbers not listed, negative ones included, get the alarm red.
QColor MarkerStateColour(int state)
{
    switch (state) {
    case 0:
        return QColor(30, 160, 60);
    case 1:
        return QColor(130, 130, 130);
    case 3:
        return QColor(140, 20, 20);
    default:
        return QColor(220, 30, 30);
    }
}

QRect MarkerInkRect(const QRectF& box)
{
    // The box is widened to whole pixels first, then by the margin: a box at (10.4, 5.2) of 20 x
    // 10 becomes (10, 5) of 21 x 11, then (8, 3) of 25 x 15.
    return box.toAlignedRect().adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
}

ShapedLabel ShapeLabel(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    ShapedLabel shaped;
    if (text.isEmpty())
        return shaped;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    // One line is requested, so text left over, for instance after a line separator, shows as a
    // textLength shorter than the text. The result is then empty and the caller draws plain text.
    if (!line.isValid() || layout.lineCount() != 1 || line.textLength() != text.size())
        return shaped;
    shaped.runs = layout.glyphRuns();
    shaped.ascent = line.ascent();
    return shaped;
}

void DrawShapedLabel(QPainter& p, const QPointF& baseline, const ShapedLabel& label)
{
    // Glyph positions count from the top of the line, so the origin lies one ascent above the
    // baseline: baseline 100 with ascent 12 starts at 88.
    const QPointF origin(baseline.x(), baseline.y() - label.ascent);
    for (const QGlyphRun& run : label.runs)
        p.drawGlyphRun(origin, run);
}

int CMarkerSymbols::Extent(double markerRadius)
{
    // The wedge's tip lies 6 beyond the circle; the selected outline is 3 wide.
    return static_cast<int>(std::ceil(markerRadius)) + 8;
}

// The reference holds until the cache is cleared, which a later Get may do itself, so use it
// before the next call. The radius is not part of the key: call Clear when it changes.
const QImage& CMarkerSymbols::Get(const QColor& colour, int sector, bool selected, bool hollow, double ratio,
                                  double markerRadius)
{
    if (ratio != m_ratio || m_symbols.size() > 256) {
        m_symbols.clear();
        m_ratio = ratio;
    }
    // Bits 8 to 39 hold the colour with its alpha, bits 2 to 4 the sector, bit 1 selected and bit
    // 0 hollow. Sector 3, selected and filled, gives 14 in the low byte.
    const uint64_t key = (static_cast<uint64_t>(colour.rgba()) << 8) | (static_cast<uint64_t>(sector & 7) << 2) |
                         (selected ? 2u : 0u) | (hollow ? 1u : 0u);
    auto found = m_symbols.find(key);
    if (found != m_symbols.end())
        return found->second;
    const int extent = Extent(markerRadius);
    // The odd side leaves a centre at (extent, extent). Radius 7.5 gives extent 16 and side 33,
    // which at ratio 1.5 needs 50 device pixels.
    const int side = 2 * extent + 1;
    QImage image(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        const double radius = markerRadius;
        const QPointF at(extent, extent);
        // The heading: a wedge pointing to the sector's direction.
        const double angle = (sector & 7) * 45.0 * 3.14159265358979 / 180.0;
        // Sector 0 points up and each step turns 45 degrees clockwise, so sector 2 points right.
        // The circle is drawn afterwards and covers the wedge's base.
        const QPointF tip = at + QPointF(std::sin(angle), -std::cos(angle)) * (radius + 6);
        const QPointF edge(std::cos(angle) * 4, std::sin(angle) * 4);
        const QPointF wedge[3] = {tip, at + edge, at - edge};
        p.setPen(Qt::NoPen);
        p.setBrush(colour.darker(130));
        p.drawPolygon(wedge, 3);
        p.setPen(QPen(selected ? QColor(255, 200, 0) : QColor(20, 20, 20), selected ? 3 : 1));
        p.setBrush(hollow ? QBrush(Qt::white) : QBrush(colour));
        p.drawEllipse(at, radius, radius);
    }
    return m_symbols.emplace(key, std::move(image)).first->second;
}

// Rounds up so a partial cell at the edge counts: width 130 gives 3 columns. At least one cell
// exists even for an empty canvas.
CPlacedLabels::CPlacedLabels(int width, int height)
    : m_columns(std::max(1, (width + kCell - 1) / kCell)), m_rows(std::max(1, (height + kCell - 1) / kCell)),
      m_cells(static_cast<size_t>(m_columns) * m_rows)
{
}

bool CPlacedLabels::Covers(const QRectF& box) const
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    Cells(box, &c0, &r0, &c1, &r1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            for (int placed : m_cells[static_cast<size_t>(row) * m_columns + column])
                if (m_boxes[placed].intersects(box))
                    return true;
    return false;
}

// The box is entered in each cell it spans, so a later Covers finds it from whichever cell they
// share.
void CPlacedLabels::Add(const QRectF& box)
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    Cells(box, &c0, &r0, &c1, &r1);
    const int index = static_cast<int>(m_boxes.size());
    m_boxes.push_back(box);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            m_cells[static_cast<size_t>(row) * m_columns + column].push_back(index);
}

void CPlacedLabels::Cells(const QRectF& box, int* c0, int* r0, int* c1, int* r1) const
{
    auto cell = [](double at, int count) {
        const double index = std::floor(at / kCell);
        // Clamping happens before the cast, so a far-off coordinate cannot overflow int. Covers
        // and Add clamp alike, so boxes outside the canvas still meet in the edge cells.
        return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
    };
    *c0 = cell(box.left(), m_columns);
    *c1 = cell(box.right(), m_columns);
    *r0 = cell(box.top(), m_rows);
    *r1 = cell(box.bottom(), m_rows);
}

} // namespace mapcanvas
