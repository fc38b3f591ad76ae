/*
 * Turns a command id into a small icon painted in code, so no image files are loaded. A linear
 * search of one constant table gives a shape and a colour, and the shape is then painted on a
 * transparent pixmap that becomes the icon. Nothing is cached: each call for a listed id paints
 * again. A new pictogram needs a table row, and a new shape also needs an enumerator and a case in
 * the drawing switch.
 */
#include "client/mainwindow/CommandIcons.h"

#include "client/services/MainCommandIds.h"

#include <QPainter>
#include <QPixmap>

namespace {

enum class Glyph {
    Map,
    Video,
    MapVideo,
    VideoMap,
    Track,
    Search,
    Chart,
    Events,
    Bell,
    Gear,
    Alarm,
    Screen,
    PopOut,
    Tree,
    Group,
    Pin
};

struct IconEntry {
    int command;
    Glyph glyph;
    // Written as 0xRRGGBB with no alpha byte; QColor::fromRgb ignores alpha, so the colour still
    // comes out opaque.
    QRgb colour;
};

// The search stops at the first match, so a second row for the same id would have no effect. Rows
// may share a shape and differ in colour only, as kAlarmBell and kAlarmAck do.
constexpr IconEntry kIcons[] = {
    {cmd::kViewMapOnly, Glyph::Map, 0x2E8B57},       {cmd::kViewVideoOnly, Glyph::Video, 0x1E5AA8},
    {cmd::kViewMapVideo, Glyph::MapVideo, 0x2E8B57}, {cmd::kViewVideoMap, Glyph::VideoMap, 0x1E5AA8},
    {cmd::kPanelTrack, Glyph::Track, 0x8B5A2B},      {cmd::kPanelRecSearch, Glyph::Search, 0x4B4B9B},
    {cmd::kPanelStatistics, Glyph::Chart, 0xB8860B}, {cmd::kEventPane, Glyph::Events, 0x555555},
    {cmd::kAlarmBell, Glyph::Bell, 0x9B4B4B},        {cmd::kAlarmAck, Glyph::Bell, 0xC03030},
    {cmd::kViewManager, Glyph::Video, 0x606060},     {cmd::kAlarmSetup, Glyph::Alarm, 0xC03030},
    {cmd::kSystemSettings, Glyph::Gear, 0x505050},   {cmd::kFullScreen, Glyph::Screen, 0x1E5AA8},
    {cmd::kPopOutBar, Glyph::PopOut, 0x1E5AA8},      {cmd::kNavTabDevices, Glyph::Tree, 0x2E6B9B},
    {cmd::kNavTabGroups, Glyph::Group, 0x2E8B57},    {cmd::kNavTabMarks, Glyph::Pin, 0xC05020},
    {cmd::kNavTabAlarms, Glyph::Alarm, 0xC03030},
};

void DrawGlyph(QPainter& p, Glyph glyph, const QColor& c, int w, int h)
{
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Map:
        p.fillRect(1, 2, w - 2, h - 4, c.lighter(170));
        // An outline drawn with a 1 px pen covers one pixel more than its width, hence w - 3 here
        // against w - 2 for the fill: at w = 16 both span columns 1 to 14.
        p.drawRect(1, 2, w - 3, h - 5);
        p.drawLine(5, 2, 5, h - 3);
        p.drawLine(10, 2, 10, h - 3);
        break;
    case Glyph::Video:
        p.fillRect(1, 4, 10, h - 8, c);
        p.drawLine(11, h / 2, w - 1, 3);
        p.drawLine(11, h / 2, w - 1, h - 4);
        break;
    case Glyph::MapVideo:
    case Glyph::VideoMap: {
        // The wide left pane takes the first-named half. Both panes use fixed colours, so the
        // row's own colour does not show in these two shapes.
        const bool mapLeft = glyph == Glyph::MapVideo;
        p.fillRect(1, 3, 9, h - 6, mapLeft ? QColor(0x2E8B57).lighter(150) : QColor(0x1E5AA8));
        p.fillRect(11, 3, 4, h - 6, mapLeft ? QColor(0x1E5AA8) : QColor(0x2E8B57).lighter(150));
        break;
    }
    case Glyph::Track:
        p.drawPolyline(QPolygon({QPoint(1, h - 3), QPoint(5, 5), QPoint(9, h - 5), QPoint(w - 2, 2)}));
        break;
    case Glyph::Search:
        p.drawEllipse(2, 2, 8, 8);
        p.drawLine(9, 9, w - 2, h - 2);
        break;
    case Glyph::Chart:
        // Top plus height is h - 1 for all three bars (8 + h - 9, 4 + h - 5, 6 + h - 7), which
        // keeps them on one baseline.
        p.fillRect(2, 8, 3, h - 9, c);
        p.fillRect(7, 4, 3, h - 5, c);
        p.fillRect(12, 6, 3, h - 7, c);
        break;
    case Glyph::Events:
        for (int y = 3; y < h - 2; y += 3)
            p.drawLine(2, y, w - 3, y);
        break;
    case Glyph::Bell:
    case Glyph::Alarm:
        p.setBrush(c);
        p.drawEllipse(3, 2, w - 7, h - 6);
        p.drawLine(2, h - 3, w - 3, h - 3);
        break;
    case Glyph::Gear:
        p.setBrush(c);
        p.drawEllipse(3, 3, w - 7, h - 6);
        // The hub is painted opaque white, not cut out, so it stays white on a dark bar.
        p.setBrush(Qt::white);
        p.drawEllipse(6, 6, 3, 3);
        break;
    case Glyph::Screen:
        p.drawRect(1, 1, w - 3, h - 3);
        p.drawLine(3, 3, 6, 3);
        p.drawLine(3, 3, 3, 6);
        p.drawLine(w - 4, h - 4, w - 7, h - 4);
        p.drawLine(w - 4, h - 4, w - 4, h - 7);
        break;
    case Glyph::PopOut:
        p.drawRect(1, 4, 9, h - 6);
        p.fillRect(6, 1, 9, 7, c);
        break;
    case Glyph::Tree:
        p.drawLine(3, 2, 3, h - 3);
        p.drawLine(3, 5, 8, 5);
        p.drawLine(3, h - 4, 8, h - 4);
        p.fillRect(9, 3, 5, 4, c);
        p.fillRect(9, h - 6, 5, 4, c);
        break;
    case Glyph::Group:
        p.fillRect(1, 3, 6, 5, c);
        p.fillRect(9, 3, 6, 5, c);
        p.fillRect(5, 9, 6, 5, c);
        break;
    case Glyph::Pin:
        p.setBrush(c);
        p.drawEllipse(4, 1, 8, 8);
        p.drawLine(8, 9, 8, h - 1);
        break;
    }
}

} // namespace

QIcon MakeCommandIcon(int command)
{
    // A command without a pictogram of its own shows none (a plain square
    // in a menu reads as a missing picture).
    Glyph glyph = Glyph::Map;
    // A default QColor is invalid and serves as the "not found" mark; even black from the table
    // would count as found.
    QColor colour;
    for (const IconEntry& entry : kIcons) {
        if (entry.command == command) {
            glyph = entry.glyph;
            colour = QColor::fromRgb(entry.colour);
            break;
        }
    }
    if (!colour.isValid())
        return QIcon();
    const int height = command == cmd::kFullScreen || command == cmd::kPopOutBar ? 16 : 15;
    QPixmap pixmap(16, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawGlyph(painter, glyph, colour, 16, height);
    // Painting has to end before the pixmap is handed on, as the painter is still active on it
    // until then.
    painter.end();
    return QIcon(pixmap);
}
