/*
 * Paints a column header by hand and keeps one image index per section in the model under
 * kImageRole. paintEvent walks the sections in display order and hands each visible one to
 * DrawItem, which asks GetImage for the index and takes the picture from m_images. Palette colours
 * are cached by ReadColours, so they are read again when the palette changes. Clicks change
 * nothing here; a listener on sectionClicked has to call SetImage.
 */
#include "termparam/controls/CXHeaderCtrl.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QPainter>

namespace sollenta {

namespace {

// The offsets are fixed, not scaled to the box. From a corner at (0, 0) the strokes start at (9,
// 3), (8, 4), (7, 5), (6, 6), then (5, 7), (4, 6), (3, 5), so the mark covers pixels 3 to 9 both
// ways.
void DrawCheckMark(QPainter& painter, const QRect& box, const QColor& colour)
{
    // Seven vertical strokes of 3 pixels: four stepping left and down, three
    // left and up.
    painter.setPen(colour);
    int x = box.left() + 9;
    int y = box.top() + 3;
    for (int i = 0; i < 4; ++i, --x, ++y)
        painter.drawLine(x, y, x, y + 2);
    for (int i = 0; i < 3; ++i, --x, --y)
        painter.drawLine(x, y, x, y + 2);
}

} // namespace

QPixmap MakeCheckBoxImage(int side, bool checked)
{
    QPixmap image(side, side);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, 0, side - 1, 0);
    painter.drawLine(0, 0, 0, side - 1);
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(side - 1, 0, side - 1, side - 1);
    painter.drawLine(0, side - 1, side - 1, side - 1);
    if (checked)
        DrawCheckMark(painter, QRect(0, 0, side, side), Qt::black);
    return image;
}

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    ReadColours();
    // Entry 0 is an empty pixmap so that an image index serves directly as the position in the
    // vector.
    SetImageList({QPixmap(), MakeCheckBoxImage(13, false), MakeCheckBoxImage(13, true)});
}

void CXHeaderCtrl::SetImageList(std::vector<QPixmap> images)
{
    m_images = std::move(images);
    m_imageWidth = m_imageHeight = 0;
    // The first entry may be null, so the size comes from the first image that has one.
    for (const QPixmap& image : m_images) {
        if (!image.isNull()) {
            m_imageWidth = image.width();
            m_imageHeight = image.height();
            break;
        }
    }
    viewport()->update();
}

int CXHeaderCtrl::GetImage(int logicalIndex) const
{
    // A section whose role was not set yields an invalid variant, which converts to 0: no image.
    return model() ? model()->headerData(logicalIndex, Qt::Horizontal, kImageRole).toInt() : 0;
}

void CXHeaderCtrl::SetImage(int logicalIndex, int image)
{
    if (model())
        model()->setHeaderData(logicalIndex, Qt::Horizontal, image, kImageRole);
    viewport()->update();
}

void CXHeaderCtrl::ReadColours()
{
    const QPalette& p = palette();
    m_highlight = p.color(QPalette::Light);
    m_shadow = p.color(QPalette::Dark);
    m_face = p.color(QPalette::Button);
    m_text = p.color(QPalette::ButtonText);
}

void CXHeaderCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        ReadColours();
    QHeaderView::changeEvent(event);
}

void CXHeaderCtrl::paintEvent(QPaintEvent*)
{
    // Qt paints double-buffered; the flag stays for callers that set it.
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, m_face);
    painter.setFont(font());
    int totalWidth = 0;
    for (int visual = 0; visual < count(); ++visual) {
        // Display position and model column differ once sections have been moved, and the model is
        // asked by column.
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical), area.height());
        DrawItem(painter, logical, rect);
        // Separator: shadow one pixel left of the right edge, highlight on it.
        const int right = rect.right();
        painter.setPen(m_shadow);
        painter.drawLine(right - 1, 2, right - 1, area.height() - 3);
        painter.setPen(m_highlight);
        painter.drawLine(right, 2, right, area.height() - 3);
        // Keeps the first pixel past the rightmost section: widths of 100 and 60, unscrolled, give
        // 160, and the frame ends there instead of at the viewport's edge.
        totalWidth = std::max(totalWidth, rect.right() + 1);
    }
    // 3-D frame around the items.
    const QRect frame(0, 0, totalWidth, area.height());
    painter.setPen(m_highlight);
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(m_shadow);
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
}

void CXHeaderCtrl::DrawItem(QPainter& painter, int logicalIndex, const QRect& rect) const
{
    QRect inner = rect.adjusted(kSpacing, 0, -kSpacing, 0);
    const int image = GetImage(logicalIndex);
    if (image > 0 && static_cast<size_t>(image) < m_images.size() && !m_images[image].isNull()) {
        const QPixmap& pixmap = m_images[static_cast<size_t>(image)];
        // A 13-pixel image in a header 23 pixels high starts 5 pixels down.
        const QRect target(inner.left(), inner.top() + (inner.height() - pixmap.height()) / 2, pixmap.width(),
                           pixmap.height());
        painter.save();
        // The clip keeps the image inside a section narrower than the image.
        painter.setClipRect(inner);
        painter.drawPixmap(target, pixmap);
        painter.restore();
        // For a section at 0 with a 13-pixel image, the image covers 6 to 18 and the text area
        // starts at 25.
        inner.setLeft(target.right() + 1 + kSpacing);
    }
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter.setPen(Qt::black);
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace sollenta
