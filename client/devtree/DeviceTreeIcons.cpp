/*
 * Paints the device tree's icons in code and hands them out as one list indexed by image number.
 * Each painter function starts from a transparent 16 by 16 pixmap, draws a simple shape on it and
 * wraps it as an icon; colours, a letter or a dot tell the states of one shape apart. The list is
 * built on the first call, which has to come after the application object exists, since Qt needs
 * that for a QPixmap.
 */
#include "client/devtree/DeviceTreeIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap Blank()
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so without the fill stray pixels could show around the
    // shapes.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The defaults mean "none": a null letter and an invalid colour skip their steps. A dot without a
// letter needs an explicit QChar() in between, as image 16 does.
QIcon Car(QColor body, QChar letter = QChar(), QColor mark = QColor())
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(body.darker(150));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1, 6, 14, 6), 2, 2);
    p.drawRoundedRect(QRectF(4, 3, 8, 5), 2, 2);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(3, 11, 3.5, 3.5));
    p.drawEllipse(QRectF(9.5, 11, 3.5, 3.5));
    if (mark.isValid()) {
        p.setBrush(mark);
        // Without an outline the dot, 11 + 5 = 16 wide at its right edge, stays within the pixmap.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(11, 0, 5, 5));
    }
    if (!letter.isNull()) {
        QFont font = p.font();
        font.setPixelSize(8);
        font.setBold(true);
        p.setFont(font);
        // Text is drawn with the pen, which is the body's outline colour or, after a dot, none at
        // all.
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 5, 8, 8), Qt::AlignCenter, QString(letter));
    }
    return QIcon(pixmap);
}

QIcon Camera(QColor body, QColor dot = QColor())
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(body.darker(160));
    p.setBrush(body);
    p.drawRect(QRectF(1, 5, 10, 7));
    p.drawPolygon(QPolygonF({QPointF(11, 8), QPointF(15, 5), QPointF(15, 12)}));
    if (dot.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(10, 0, 6, 6));
    }
    return QIcon(pixmap);
}

QIcon Root()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QColor(40, 70, 120));
    p.setBrush(QColor(90, 140, 210));
    p.drawRect(5, 1, 6, 4);
    p.drawRect(0, 10, 6, 4);
    // A one-pixel outline adds a pixel to the width: 10 + 5 ends in column 15, the last one.
    p.drawRect(10, 10, 5, 4);
    p.drawLine(8, 5, 8, 8);
    p.drawLine(3, 8, 12, 8);
    p.drawLine(3, 8, 3, 10);
    p.drawLine(12, 8, 12, 10);
    return QIcon(pixmap);
}

QIcon Group()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(1, 4, 14, 10);
    p.drawRect(1, 2, 6, 2);
    return QIcon(pixmap);
}

} // namespace

const QVector<QIcon>& DeviceTreeIcons()
{
    // The position is the image number, so inserting or moving an entry changes what later numbers
    // show.
    static const QVector<QIcon> icons = {
        Root(),                                        // 0 root
        Group(),                                       // 1 group
        Car(QColor(40, 170, 60)),                      // 2 online
        Car(QColor(150, 150, 150)),                    // 3 offline
        Car(QColor(220, 30, 30)),                      // 4 online, alarm
        Car(QColor(240, 200, 0)),                      // 5 online, status bit 13
        Car(QColor(80, 80, 80)),                       // 6 offline and damaged
        Camera(QColor(150, 150, 150)),                 // 7 channel idle
        Camera(QColor(140, 20, 20)),                   // 8 (never set)
        Camera(QColor(150, 150, 150), Qt::red),        // 9 recorded
        Camera(QColor(150, 150, 150), Qt::blue),       // 10 recorded, stream not running
        Camera(QColor(150, 150, 150), Qt::magenta),    // 11 recorded, write failure
        Camera(QColor(40, 170, 60)),                   // 12 playing
        Camera(QColor(40, 170, 60), Qt::red),          // 13 playing and recorded
        Car(QColor(220, 30, 30), QChar('G')),          // 14 online, position not valid
        Car(QColor(240, 140, 20)),                     // 15 offline, in maintenance
        Car(QColor(240, 140, 20), QChar(), Qt::green), // 16 online, in maintenance
        Car(QColor(220, 30, 30), QChar('A')),          // 17 online, first alarm mask
        Car(QColor(110, 190, 240)),                    // 18 online and moving
    };
    return icons;
}
