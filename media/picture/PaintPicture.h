// How every picture surface paints: the picture scaled to the rectangle
// (a plain copy when the sizes agree), black while there is none. A
// picture one column wider than the rectangle of an odd width (in device
// pixels) was converted for it at the next even width (CPictureFeed::target):
// it is copied without its last column.
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

inline void PaintPicture(QPainter& painter, const QRect& rect, const QImage& picture)
{
    if (picture.isNull()) {
        painter.fillRect(rect, Qt::black);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    if (pixels.width() % 2 != 0 && picture.size() == QSize(pixels.width() + 1, pixels.height()))
        painter.drawImage(rect, picture, QRect(QPoint(), pixels));
    else
        painter.drawImage(rect, picture);
}
