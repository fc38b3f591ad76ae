// How every picture surface paints: the picture scaled to the rectangle
// (a plain copy when the sizes agree), black while there is none.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

inline void PaintPicture(QPainter& painter, const QRect& rect, const QImage& picture)
{
    if (picture.isNull())
        painter.fillRect(rect, Qt::black);
    else
        painter.drawImage(rect, picture);
}
