// Parts of the map canvas's vehicle markers that stand on their own: the
// symbols drawn once per look and kept, the labels placed so far (so a new
// label is checked against its neighbours only), a state's colour and the
// box a marker's ink covers.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mapcanvas {

// The colour of a vehicle state (0 moving, 1 offline, 3 parked, else alarm).
QColor MarkerStateColour(int state);
// A box grown by the pixels antialiased edges and glyphs reach beyond it.
QRect MarkerInkRect(const QRectF& box);

// A vehicle's symbol (the heading wedge under the circle) drawn once per
// look and kept: a thousand vehicles repaint as a thousand image copies.
class CMarkerSymbols {
public:
    // How far a symbol reaches from its centre, for a circle of the radius.
    static int Extent(double markerRadius);
    const QImage& Get(const QColor& colour, int sector, bool selected, bool hollow, double ratio, double markerRadius);
    void Clear() { m_symbols.clear(); }

private:
    std::unordered_map<uint64_t, QImage> m_symbols;
    double m_ratio = 1.0;
};

// A label's text shaped once and kept: a picture of a thousand labels
// draws their glyphs instead of shaping every text again. Drawn, it is
// what QPainter::drawText draws at the same baseline.
struct ShapedLabel {
    QList<QGlyphRun> runs; // placed from the origin of one line of text
    double ascent = 0;     // from that origin down to the baseline
    bool IsEmpty() const { return runs.isEmpty(); }
};
// The text shaped in the font as one line; empty for an empty text and for
// one that does not lay out as a single line (drawn as text then).
ShapedLabel ShapeLabel(const QString& text, const QFont& font, Qt::LayoutDirection direction);
// Draws the label with its baseline starting at the point, in the
// painter's pen.
void DrawShapedLabel(QPainter& p, const QPointF& baseline, const ShapedLabel& label);

// The labels placed so far, kept by the cells of 64 pixels they lie in, so
// that a crowd of a thousand labels checks each new one against its
// neighbours only. Boxes beyond the canvas fall into its edge cells.
class CPlacedLabels {
public:
    CPlacedLabels(int width, int height);
    // Whether a placed label intersects the box.
    bool Covers(const QRectF& box) const;
    void Add(const QRectF& box);

private:
    static constexpr int kCell = 64;
    void Cells(const QRectF& box, int* c0, int* r0, int* c1, int* r1) const;

    int m_columns;
    int m_rows;
    std::vector<std::vector<int>> m_cells;
    std::vector<QRectF> m_boxes;
};

} // namespace mapcanvas
