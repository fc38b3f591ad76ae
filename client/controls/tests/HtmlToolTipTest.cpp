// The draw manager's fills, blends and shadows; the mark-up's styles,
// values and layout records; the tooltip's placement and its show/hide
// timeline on a fake clock.
#include "base/TickClock.h"
#include "client/controls/CPPDrawManager.h"
#include "client/controls/CPPHtmlDrawer.h"
#include "client/controls/CPPToolTip.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage Canvas(int w, int h, QRgb fill = 0xFFFFFFFF)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// ---- Draw manager ----------------------------------------------------------------------

TEST(DrawManager, SolidAndShortGradients)
{
    CPPDrawManager dm;
    QImage img = Canvas(40, 4);
    for (int effect : {0, 16, -3, 99}) {
        dm.FillEffect(&img, effect, QRect(0, 0, 40, 4), 0x0000FF, 0, 0);
        EXPECT_EQ(qRgb(255, 0, 0), img.pixel(39, 3)) << effect;
    }
    // 40 px: empty bands skipped; the last band is (start + 63 * end) / 64.
    dm.FillEffect(&img, 1, QRect(0, 0, 40, 4), 0x000000, 0, 0x0000FF);
    EXPECT_EQ(qRgb(255 / 64, 0, 0), img.pixel(0, 0)); // band 0 is empty at 40 px
    EXPECT_EQ(qRgb(255 * 63 / 64, 0, 0), img.pixel(39, 0));
    dm.FillEffect(&img, 2, QRect(0, 0, 40, 4), 0x000000, 0, 0xFF0000);
    EXPECT_EQ(qRgb(0, 0, 255 * 63 / 64), img.pixel(5, 3));
    // Empty rectangles draw nothing.
    img.fill(Qt::white);
    dm.FillEffect(&img, 1, QRect(0, 0, 0, 4), 0, 0, 0);
    dm.FillEffect(&img, 15, QRect(0, 0, 0, 0), 0, 0, 0);
    EXPECT_EQ(qRgb(255, 255, 255), img.pixel(0, 0));
}

TEST(DrawManager, TextureEffectsAreFixedByTheRandomSource)
{
    for (int effect = 7; effect <= 15; ++effect) {
        QImage a = Canvas(60, 30), b = Canvas(60, 30);
        for (QImage* img : {&a, &b}) {
            CPPDrawManager dm;
            int n = 0;
            dm.SetRandomSource([&n] { return (n++ * 7919) % 32768; });
            dm.FillEffect(img, effect, QRect(0, 0, 60, 30), 0x0000FF, 0x00FF00, 0xFF0000, 5, 0);
        }
        EXPECT_EQ(a, b) << effect;
        EXPECT_NE(qRgb(255, 255, 255), a.pixel(30, 15)) << effect;
    }
    // Granularity 0: noise only when the source gives 32767; noise effect is
    // then entry 128 everywhere (the middle colour).
    CPPDrawManager dm;
    dm.SetRandomSource([] { return 0; });
    QImage img = Canvas(8, 8);
    dm.FillEffect(&img, 7, QRect(0, 0, 8, 8), 0x0000FF, 0x00FF00, 0xFF0000, 0, 0);
    EXPECT_EQ(qRgb(255 * 1 / 128, 255 * 127 / 128, 0), img.pixel(3, 3));
    // Tiny rectangles: hardbump, metal and bumps neither fault nor loop.
    for (int effect = 7; effect <= 15; ++effect)
        for (QSize size : {QSize(1, 1), QSize(1, 40), QSize(40, 1), QSize(5, 2)}) {
            QImage tiny = Canvas(size.width(), size.height());
            dm.FillEffect(&tiny, effect, QRect(QPoint(0, 0), size), 0x0000FF, 0x00FF00, 0xFF0000, 5, 0);
        }
}

TEST(DrawManager, BlendsAtZeroHalfAndFull)
{
    CPPDrawManager dm;
    const QImage source = Canvas(4, 4, qRgb(200, 100, 51));
    const struct {
        int opacity;
        QRgb expected;
    } cases[] = {
        {0, qRgb(0, 0, 255)},      {50, qRgb(100, 50, 153)}, // trunc(200*.5), trunc(100*.5), trunc(51*.5 + 255*.5)
        {1, qRgb(2, 1, 252)},                                // below 100 no longer hides the source
        {100, qRgb(200, 100, 51)}, {150, qRgb(200, 100, 51)},
    };
    for (const auto& c : cases) {
        QImage dest = Canvas(4, 4, qRgb(0, 0, 255));
        dm.BlendBitmap(&dest, 0, 0, 4, 4, source, 0, 0, c.opacity);
        EXPECT_EQ(c.expected, dest.pixel(2, 2)) << c.opacity;
    }
    QImage dest = Canvas(2, 1, qRgb(0, 0, 0));
    QImage alpha(2, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(255, 255, 255, 0));
    alpha.setPixel(1, 0, qRgba(255, 255, 255, 255));
    dm.AlphaBlendBitmap(&dest, 0, 0, 2, 1, alpha, 0, 0);
    EXPECT_EQ(qRgb(0, 0, 0), dest.pixel(0, 0));
    EXPECT_EQ(qRgb(255, 255, 255), dest.pixel(1, 0));
}

TEST(DrawManager, SoftShadowsUseOddDepths)
{
    CPPDrawManager dm;
    QImage mask = Canvas(20, 20);
    QImage black = Canvas(20, 20, qRgb(0, 0, 0));
    // Depth 6 behaves as 7.
    QImage a = Canvas(60, 60), b = Canvas(60, 60);
    dm.DrawShadow(&a, 10, 10, 40, 40, black, true, 6, 6);
    dm.DrawShadow(&b, 10, 10, 40, 40, black, true, 7, 7);
    EXPECT_EQ(a, b);
    // The centre is dark, outside untouched, the edge lighter than the centre.
    EXPECT_EQ(0, qRed(a.pixel(30, 30)));
    EXPECT_EQ(255, qRed(a.pixel(5, 5)));
    EXPECT_GT(qRed(a.pixel(10, 10)), qRed(a.pixel(14, 14)));
    // A white mask leaves everything as it was.
    QImage c = Canvas(40, 40, qRgb(10, 20, 30));
    dm.DrawShadow(&c, 0, 0, 40, 40, mask, true, 7, 7);
    EXPECT_EQ(qRgb(10, 20, 30), c.pixel(20, 20));
    // Without the gradient: the factor is the mask's blue.
    QImage d = Canvas(4, 4, qRgb(200, 200, 200));
    dm.DrawShadow(&d, 0, 0, 4, 4, Canvas(4, 4, qRgb(0, 0, 128)), false, 0, 0);
    EXPECT_EQ(qRgb(100, 100, 100), d.pixel(1, 1));
}

TEST(DrawManager, FramesAndLines)
{
    CPPDrawManager dm;
    QImage img = Canvas(30, 30);
    dm.DrawRectangle(&img, 0, 0, 20, 20, 0x0000FF, 0xFF0000, CPPDrawManager::PEN_DOUBLE, 1);
    EXPECT_EQ(qRgb(255, 0, 0), img.pixel(0, 5));  // outer left (colour 1)
    EXPECT_EQ(qRgb(255, 0, 0), img.pixel(2, 5));  // inner left, 2 px in
    EXPECT_EQ(qRgb(0, 0, 255), img.pixel(20, 5)); // outer right (colour 2)
    EXPECT_EQ(qRgb(0, 0, 255), img.pixel(18, 5));
    EXPECT_EQ(qRgb(255, 255, 255), img.pixel(1, 5));
    QImage none = Canvas(30, 30);
    dm.DrawRectangle(&none, 0, 0, 20, 20, 0, 0, CPPDrawManager::PEN_NULL, 1);
    dm.DrawRectangle(&none, 0, 0, 20, 20, 0, 0, CPPDrawManager::PEN_SOLID, 0);
    EXPECT_EQ(Canvas(30, 30), none);
    dm.DrawLine(&img, 0, 25, 10, 25, 0x00FF00, CPPDrawManager::PEN_DOUBLE, 1);
    EXPECT_EQ(qRgb(0, 255, 0), img.pixel(5, 25));
    EXPECT_EQ(qRgb(0, 255, 0), img.pixel(5, 27));
    EXPECT_EQ(qRgb(255, 255, 255), img.pixel(10, 25)); // end point excluded
    // A zero tile draws nothing and ends.
    dm.TileCopy(&img, 0, 0, 30, 30, Canvas(2, 2, 0), 0, 0, 0, 0);
}

TEST(DrawManager, PictureMaskOnlyWithTheFlag)
{
    CPPDrawManager dm;
    QImage picture = Canvas(2, 1, qRgb(255, 0, 255));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    QImage masked = Canvas(2, 1, qRgb(0, 255, 0));
    dm.DrawBitmapImage(&masked, 0, 0, 2, 1, picture, true, 0xFF00FF, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(qRgb(0, 255, 0), masked.pixel(0, 0));
    EXPECT_EQ(qRgb(0, 0, 255), masked.pixel(1, 0));
    QImage plain = Canvas(2, 1, qRgb(0, 255, 0));
    dm.DrawBitmapImage(&plain, 0, 0, 2, 1, picture, false, 0xFF00FF, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(qRgb(255, 0, 255), plain.pixel(0, 0));
}

// Effects 1 to 15 with a fixed random source, style-6 frames, blends at 0,
// 50 and 100 and soft shadows with even depths, against a stored picture.
TEST(DrawManager, PixelGolden)
{
    QImage img = Canvas(64, 16 * 15 + 40 + 16 + 40);
    CPPDrawManager dm;
    uint32_t seed = 12345;
    dm.SetRandomSource([&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    });
    for (int effect = 1; effect <= 15; ++effect)
        dm.FillEffect(&img, effect, QRect(0, (effect - 1) * 16, 64, 16), 0x2060C0, 0x40C0F0, 0xF0E0D0, 8, 10);
    int y = 240;
    dm.DrawRectangle(&img, 2, y + 2, 30, y + 30, 0x0000FF, 0x00AA00, CPPDrawManager::PEN_DOUBLE, 1);
    dm.DrawRectangle(&img, 34, y + 2, 62, y + 30, 0x000000, 0x808080, CPPDrawManager::PEN_DOUBLE, 2);
    y += 40;
    const QImage source = Canvas(20, 16, qRgb(200, 40, 90));
    for (int i = 0; i < 3; ++i) {
        QImage part = Canvas(20, 16, qRgb(10, 220, 30));
        dm.BlendBitmap(&part, 0, 0, 20, 16, source, 0, 0, i * 50);
        QPainter(&img).drawImage(i * 21, y, part);
    }
    y += 16;
    QImage mask = Canvas(20, 20, qRgb(0, 0, 0));
    dm.DrawShadow(&img, 0, y, 30, 30, mask, true, 6, 4);
    dm.DrawShadow(&img, 32, y, 30, 30, mask, false, 0, 0);

    const QString path = QStringLiteral(ZUQ_GOLDEN_DIR "/draw_manager.png");
    if (qEnvironmentVariableIsSet("ZUQ_WRITE_GOLDEN")) {
        ASSERT_TRUE(img.save(path));
        return;
    }
    const QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << path.toStdString();
    EXPECT_EQ(golden.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
}

// ---- Mark-up ---------------------------------------------------------------------------

struct Traced {
    QString text;
    int weight, italic, underline, overline, size;
    COLORREF colour, bk;
    int bkMode;
};

std::vector<Traced> Trace(CPPHtmlDrawer& drawer, const QString& html)
{
    std::vector<Traced> out;
    drawer.SetChunkTrace([&out](const QString& text, const HtmlStyle& s) {
        out.push_back({text, s.weight, s.italic, s.underline, s.overline, s.size, s.textColor, s.bkColor, s.bkMode});
    });
    drawer.PrepareOutput(html);
    drawer.SetChunkTrace({});
    return out;
}

TEST(HtmlMarkup, StyleAfterEachChunk)
{
    CPPHtmlDrawer drawer;
    const int body = drawer.ParseSize("10pt", 16, true); // 13 at 96 dpi
    const struct {
        const char* html;
        std::vector<std::pair<const char*, int>> weights; // text, weight
    } cases[] = {
        {"a<b>b</b>c", {{"a", 400}, {"b", 800}, {"c", 400}}},
        {"<b><b>x</b>y</b>z", {{"x", 900}, {"y", 800}, {"z", 400}}},
        // Overlapping: </b> under <i> pops nothing.
        {"<b>1<i>2</b>3</i>4", {{"1", 800}, {"2", 800}, {"3", 800}, {"4", 800}}},
        {"<B>x</B>", {{"x", 400}}},
        {"<font style=-bu>x", {{"x", 400}}},
        {"<font style=font-weight:bold;color:black>x", {{"x", 700}}},
    };
    for (const auto& c : cases) {
        const auto traced = Trace(drawer, QString::fromUtf8(c.html));
        ASSERT_EQ(c.weights.size(), traced.size()) << c.html;
        for (size_t i = 0; i < traced.size(); ++i) {
            EXPECT_EQ(QString::fromUtf8(c.weights[i].first), traced[i].text) << c.html;
            EXPECT_EQ(c.weights[i].second, traced[i].weight) << c.html << " " << i;
        }
    }
    auto one = [&](const char* html) { return Trace(drawer, QString::fromUtf8(html)).at(0); };
    EXPECT_EQ(1, Trace(drawer, "<b>1<i>2</b>3</i>4").back().italic == 0 ? 1 : 0);
    EXPECT_EQ(1, one("<font style=-bu>x").underline);
    const Traced overline = one("<font style=font-weight:bold;color:black>x");
    EXPECT_EQ(1, overline.overline);
    EXPECT_EQ(0, overline.italic);
    EXPECT_EQ(12, one("<font size=3>x").size);
    EXPECT_EQ(8, one("<font size=+1>x").size);
    EXPECT_EQ(16, one("<font size=12pt>x").size);
    EXPECT_EQ(0x0000FFu, one("<font color=255>x").colour);
    EXPECT_EQ(0x00FF00u, one("<font color=0x00ff00>x").colour);
    EXPECT_EQ(0u, one("<font color=#f00>x").colour);
    EXPECT_EQ(0u, one("<font color=Red>x").colour);
    EXPECT_EQ(0x0000FFu, one("<font color=red>x").colour);
    EXPECT_EQ(0x008000u, one("<span class=cpp-comment>x").colour);
    EXPECT_EQ(1, one("<span class=cpp-comment>x").italic);
    EXPECT_EQ(0u, one("<span class ='b'>x").colour);
    EXPECT_EQ(1, one("<font bkgnd=transparent>x").bkMode);
    const Traced yellow = one("<font bkgnd=yellow>x");
    EXPECT_EQ(2, yellow.bkMode);
    EXPECT_EQ(0x00FFFFu, yellow.bk);
    EXPECT_EQ(body, one("x").size);
    // A quoted value may hold spaces, but a '>' inside the quotes ends the tag.
    const auto quoted = Trace(drawer, "<font color='dark red'>a<font face=\"x>y\">b");
    ASSERT_EQ(2u, quoted.size());
    EXPECT_EQ(0u, quoted[0].colour); // "dark red" is no colour name
    EXPECT_EQ("y\">b", quoted[1].text);
    // The closing form of br breaks a line like the opening form.
    drawer.PrepareOutput("a</br>b");
    EXPECT_EQ(2u, drawer.Lines().size());
}

TEST(HtmlMarkup, EntitiesLiteralsAndValues)
{
    CPPHtmlDrawer drawer;
    const struct {
        const char* input;
        const char16_t* prepared;
    } entities[] = {
        {"&bull;&euro;&trade;", u"\u2022\u20AC\u2122"},
        {"&lt;", u"<<"},
        {"&amp;lt;", u"<<"},
        {"a\r\nb\tc", u"a<br>b<t>c"},
    };
    for (const auto& e : entities)
        EXPECT_EQ(QString::fromUtf16(e.prepared), drawer.PrepareText(QString::fromUtf8(e.input))) << e.input;
    const auto traced = Trace(drawer, "a<<b&lt;c<font face=''>d");
    ASSERT_EQ(2u, traced.size());
    EXPECT_EQ("a<b<c", traced[0].text);
    EXPECT_EQ("d", traced[1].text);
    EXPECT_EQ("x", Trace(drawer, "<unknown>x").at(0).text);
    QString joined;
    for (const Traced& t : Trace(drawer, "a<b"))
        joined += t.text;
    // The run is wrapped in body tags, so an open '<' runs to the closing
    // body tag's '>' and the unknown tag vanishes with the text in it.
    EXPECT_EQ("a", joined);
    EXPECT_EQ(16, drawer.ParseSize("0x10", 0, false));
    EXPECT_EQ(8, drawer.ParseSize("010", 0, false));
    EXPECT_EQ(50, drawer.ParseSize("50%", 100, false));
    EXPECT_EQ(CPPHtmlDrawer::kMaxPixels, drawer.ParseSize("99999999px", 0, false));
    COLORREF colour = 0;
    EXPECT_TRUE(drawer.GetColorByName("darkseagreen", &colour));
    EXPECT_EQ(0x8BBC8Fu, colour);
    EXPECT_FALSE(drawer.GetColorByName("grey", &colour));
    EXPECT_TRUE(drawer.GetColorByName("infobackground", &colour));
    // Style sheets: one complete rule then text without braces; a repeated
    // selector keeps the later definition.
    drawer.SetCssStyles("x {color:red} y {color:blue} x {color:green} trailing text");
    EXPECT_EQ(2u, drawer.CssRuleCount());
    HtmlStyle style;
    drawer.ApplyCssStyle("X", &style);
    EXPECT_EQ(0x008000u, style.textColor);
    drawer.SetDefaultCssStyles();
    EXPECT_EQ(17u, drawer.CssRuleCount());
}

TEST(HtmlLayout, LinesRulesTablesAndLinks)
{
    CPPHtmlDrawer drawer;
    EXPECT_EQ(QSize(0, 0), drawer.PrepareOutput(""));
    EXPECT_EQ(QSize(1, 1), drawer.PrepareOutput("<nothing>"));

    const QSize two = drawer.PrepareOutput("text<br><br>");
    ASSERT_EQ(2u, drawer.Lines().size());
    EXPECT_EQ(drawer.Lines()[0].height + drawer.Lines()[1].height + 1, two.height());
    // br=3 breaks three lines; "br 3" one.
    drawer.PrepareOutput("a<br=3>b");
    EXPECT_EQ(2u, drawer.Lines().size());
    const int tall = drawer.PrepareOutput("a<br=3>b").height();
    EXPECT_GT(tall, drawer.PrepareOutput("a<br 3>b").height());
    // Lines are capped.
    QString many;
    for (int i = 0; i < 500; ++i)
        many += "x<br>";
    drawer.PrepareOutput(many);
    EXPECT_LE(drawer.Lines().size(), static_cast<size_t>(CPPHtmlDrawer::kMaxLines));
    // Wrapping: a long word moves on, a word wider than the width is cut.
    drawer.SetMaxWidth(60);
    drawer.PrepareOutput("ab abcdefghijklmnopqrstuvwxyz");
    EXPECT_GE(drawer.Lines().size(), 3u);
    for (const auto& line : drawer.Lines())
        EXPECT_LE(line.width, 60);
    drawer.SetMaxWidth(0);
    // A 50% rule counts 1 px while measuring.
    drawer.PrepareOutput("<hr width=50%>");
    ASSERT_EQ(1u, drawer.Lines().size());
    EXPECT_EQ(50, drawer.Lines()[0].percent);

    // A 2 x 2 table with a spanning cell; cell rectangles from the drawing
    // pass.
    const QString table = "<table cellspacing=2 border=1><tr><td>one</td><td>two</td></tr>"
                          "<tr><td colspan=2>wide</td></tr></table>";
    const QSize size = drawer.PrepareOutput(table);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    drawer.DrawPreparedOutput(&img, QRect(QPoint(0, 0), size));
    ASSERT_EQ(3u, drawer.CellRects().size());
    const QRect a = drawer.CellRects()[0], b = drawer.CellRects()[1], w = drawer.CellRects()[2];
    EXPECT_EQ(a.top(), b.top());
    EXPECT_GT(b.left(), a.right());
    EXPECT_EQ(a.left(), w.left());
    EXPECT_EQ(b.left() + b.width(), w.left() + w.width());
    EXPECT_GT(w.top(), a.bottom());
    // Spans reaching past the table stay inside its cell matrix.
    for (const char* html : {"<table><tr><td colspan=9999 rowspan=9999>x</td></tr><tr><td>y</td></tr></table>",
                             "<table><tr><td rowspan=5>x</td><td>y</td></tr></table><table>",
                             "<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table>"}) {
        const QSize s = drawer.PrepareOutput(html);
        QImage probe(s, QImage::Format_RGB32);
        drawer.DrawPreparedOutput(&probe, QRect(QPoint(0, 0), s));
    }

    // Links: areas from the drawing pass, emptied each pass; hover notices.
    QString opened;
    drawer.SetLinkOpener([&opened](const QString& target) { opened = target; });
    const QSize linkSize = drawer.PrepareOutput("go <a href=\"https://example.com/x\">here</a> or <a msg=m>there</a>");
    QImage canvas(linkSize, QImage::Format_RGB32);
    drawer.DrawPreparedOutput(&canvas, QRect(QPoint(0, 0), linkSize));
    drawer.DrawPreparedOutput(&canvas, QRect(QPoint(0, 0), linkSize));
    ASSERT_EQ(2u, drawer.Links().size());
    EXPECT_EQ(0, drawer.Links()[0].index);
    EXPECT_EQ(1, drawer.Links()[1].index);
    EXPECT_TRUE(drawer.OnSetCursor(drawer.Links()[0].rect.center()));
    EXPECT_EQ(0, drawer.GetHoverIndex());
    EXPECT_FALSE(drawer.OnSetCursor(QPoint(0, 0)));
    EXPECT_EQ(-2, drawer.GetHoverIndex());
    drawer.OnLButtonDown(drawer.Links()[1].rect.center());
    EXPECT_TRUE(opened.isEmpty()); // msg links open nothing
    drawer.OnLButtonDown(drawer.Links()[0].rect.center());
    EXPECT_EQ("https://example.com/x", opened);
    // Pictures name files only: module and handle sources place nothing.
    EXPECT_EQ(QSize(1, 1), drawer.PrepareOutput("<bmp srcdll=x.dll iddll=5><icon handle=1234>"));
}

TEST(HtmlLayout, JustifiedLinesReachTheRightEdge)
{
    auto rightmostInk = [](const QString& html) {
        CPPHtmlDrawer drawer;
        drawer.SetMaxWidth(200);
        const QSize size = drawer.PrepareOutput(html);
        QImage img(QSize(200, size.height()), QImage::Format_RGB32);
        img.fill(Qt::white);
        drawer.DrawPreparedOutput(&img, QRect(0, 0, 200, size.height()));
        const int lineHeight = drawer.Lines().empty() ? 0 : drawer.Lines()[0].height;
        int right = -1;
        for (int y = 0; y < lineHeight && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    right = std::max(right, x);
        return right;
    };
    const QString words = "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww";
    const int plain = rightmostInk(words);
    const int justified = rightmostInk("<justify>" + words + "</justify>");
    EXPECT_GT(justified, plain);
    EXPECT_GE(justified, 190);
}

TEST(HtmlLayout, PicturesFromFilesStripsAndAnimation)
{
    QTemporaryDir dir;
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    const QString stripPath = dir.path() + "/strip.png";
    ASSERT_TRUE(strip.save(stripPath));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = dir.path() + "/picture.png";
    ASSERT_TRUE(picture.save(picturePath));

    CPPHtmlDrawer drawer;
    // Half the natural width, plus the shadow offset with a shadow style.
    drawer.PrepareOutput("<bmp file=\"" + picturePath + "\" width=50%>");
    ASSERT_EQ(1u, drawer.Lines().size());
    EXPECT_EQ(20, drawer.Lines()[0].width);
    drawer.PrepareOutput("<bmp file=\"" + picturePath + "\" width=50% style=s>");
    EXPECT_EQ(24, drawer.Lines()[0].width);
    // A strip of four 16 px frames at speed 5: every fifth tick, 3 wraps to 0.
    drawer.PrepareOutput("<ilst file=\"" + stripPath + "\" cx=16 speed=5 index=3>");
    EXPECT_EQ(16, drawer.Lines()[0].width);
    for (int tick = 1; tick <= 4; ++tick)
        EXPECT_FALSE(drawer.OnTimer()) << tick;
    EXPECT_TRUE(drawer.OnTimer());
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    drawer.DrawPreparedOutput(&img, QRect(0, 0, 40, 40));
    EXPECT_EQ(qRgb(0, 0, 255), img.pixel(8, 8));
    // A frame past the strip draws nothing but keeps no room either way.
    drawer.PrepareOutput("<ilst file=\"" + stripPath + "\" cx=16 index=9>");
    img.fill(Qt::white);
    drawer.DrawPreparedOutput(&img, QRect(0, 0, 40, 40));
    EXPECT_EQ(qRgb(255, 255, 255), img.pixel(8, 8));
    // A missing file places nothing.
    EXPECT_EQ(QSize(1, 1), drawer.PrepareOutput("<bmp file=\"" + dir.path() + "/none.png\">"));
}

TEST(PopupText, SizesToItsTextAndHidesOnAClick)
{
    CPopupText popup;
    popup.setGeometry(100, 100, 10, 10);
    popup.SetText("Bus 12");
    const QSize text = popup.fontMetrics().size(Qt::TextSingleLine, "Bus 12");
    EXPECT_EQ(text + QSize(8, 8), popup.size());
    EXPECT_EQ(QPoint(100, 100), popup.pos());
    popup.m_rightAlign = true;
    const int right = popup.geometry().right();
    popup.SetText("Bus 12 longer text");
    EXPECT_EQ(right, popup.geometry().right());
    popup.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(102, 102), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(&popup, &press);
    EXPECT_FALSE(popup.isVisible());
}

// ---- Tooltip ---------------------------------------------------------------------------

TEST(ToolTipPlacement, DirectionsFlipAtTheScreenEdges)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize body(100, 40);
    const struct {
        int direction;
        QPoint cursor;
        int expected;
        QPoint topLeft;
    } cases[] = {
        {0, {100, 100}, 0, {100, 100}},  // margin 0: body top-left 16 px below at the cursor's x
        {0, {950, 100}, 1, {850, 100}},  // near the right edge: reaching left
        {0, {100, 780}, 16, {100, 724}}, // near the bottom: above
        {0, {950, 780}, 17, {850, 724}},  {16, {100, 20}, 0, {100, 20}}, // no room above
        {2, {500, 100}, 2, {450, 100}},   {2, {0, 100}, 0, {0, 100}},
        {32, {950, 100}, 48, {834, 100}}, // no room on the right: left of the point
        {48, {20, 100}, 32, {20, 100}},
    };
    for (const auto& c : cases) {
        const ToolTipPlacement p = PlaceToolTip(c.direction, c.cursor, body, screen, 0, 16);
        EXPECT_EQ(c.expected, p.direction) << c.direction << " at " << c.cursor.x() << "," << c.cursor.y();
        EXPECT_EQ(c.topLeft, p.topLeft) << c.direction << " at " << c.cursor.x() << "," << c.cursor.y();
    }
    const ToolTipPlacement below = PlaceToolTip(0, {100, 100}, body, screen, 0, 16);
    EXPECT_EQ(QPoint(0, 16), below.bodyOffset);
    EXPECT_EQ(QSize(100, 56), below.window);
}

TEST(ToolTip, ShowHideTimelineOnTheFakeClock)
{
    CFakeClock clock(10000);
    CScopedClock scoped(&clock);
    QWidget owner;
    owner.resize(300, 200);
    auto* button = new QPushButton("tool", &owner);
    button->setGeometry(10, 10, 100, 30);
    owner.show();
    CPPToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, false));
    tip.SetDefaultDirection(0);
    tip.SetDefaultBehaviour(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    tip.SetScreenRect(QRect(-10000, -10000, 20000, 20000));
    tip.AddTool(button, "<b>Hello</b> tool");
    tip.AddTool(button, "second"); // the same whole-window area: replaced
    EXPECT_EQ(1, tip.GetToolCount(button));
    QPoint cursor = button->mapToGlobal(QPoint(20, 10));
    tip.SetCursorSource([&cursor] { return cursor; });
    auto step = [&](int ms) {
        clock.Advance(ms);
        tip.PumpTimers();
    };
    tip.RelayMouseMove(cursor);
    step(499);
    EXPECT_FALSE(tip.IsShown());
    step(1);
    ASSERT_TRUE(tip.IsShown());
    EXPECT_EQ(cursor, tip.Placement().topLeft);
    EXPECT_EQ(tip.mapToGlobal(tip.BodyRect().topLeft()), cursor + QPoint(0, 16));
    tip.grab().save(QDir::tempPath() + "/zuq_tooltip_probe.png");
    // A move inside the tool hides it; the next rest shows it again.
    cursor += QPoint(5, 0);
    tip.RelayMouseMove(cursor);
    EXPECT_FALSE(tip.IsShown());
    step(500);
    EXPECT_TRUE(tip.IsShown());
    step(4999);
    EXPECT_TRUE(tip.IsShown());
    step(1);
    EXPECT_FALSE(tip.IsShown()); // time-out
    // A click hides at once; leaving the tool hides.
    cursor += QPoint(1, 0);
    tip.RelayMouseMove(cursor);
    step(500);
    EXPECT_TRUE(tip.IsShown());
    tip.RelayLButtonDown(owner.mapToGlobal(QPoint(250, 150)));
    EXPECT_FALSE(tip.IsShown());
    cursor += QPoint(1, 0);
    tip.RelayMouseMove(cursor);
    step(500);
    cursor = owner.mapToGlobal(QPoint(250, 150));
    tip.RelayMouseMove(cursor);
    EXPECT_FALSE(tip.IsShown());
    // The cursor moved before the delay ran out: nothing shows.
    cursor = button->mapToGlobal(QPoint(30, 10));
    tip.RelayMouseMove(cursor);
    cursor += QPoint(0, 1);
    step(500);
    EXPECT_FALSE(tip.IsShown());
    // Deactivating the application hides it.
    cursor += QPoint(1, 0);
    tip.RelayMouseMove(cursor);
    step(500);
    ASSERT_TRUE(tip.IsShown());
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(tip.IsShown());
    tip.RemoveTool(button, 0);
    EXPECT_EQ(0, tip.GetToolCount(button));
}

TEST(ToolTip, ComposesShadowAndTransparencyAsAlpha)
{
    CFakeClock clock(10000);
    CScopedClock scoped(&clock);
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    CPPToolTip tip;
    tip.Create(&owner, false);
    tip.SetDefaultDirection(0);
    tip.SetScreenRect(QRect(-10000, -10000, 20000, 20000));
    tip.AddTool(&owner, "<table border=1><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>");
    QPoint cursor = owner.mapToGlobal(QPoint(50, 50));
    tip.SetCursorSource([&cursor] { return cursor; });
    tip.RelayMouseMove(cursor);
    clock.Advance(500);
    tip.PumpTimers();
    ASSERT_TRUE(tip.IsShown());
    const QImage opaque = tip.Compose(0);
    const QRect body = tip.BodyRect();
    EXPECT_EQ(255, qAlpha(opaque.pixel(body.center())));
    // Past the body, towards the bottom-right: shadow, partly transparent.
    const QPoint shadow = body.bottomRight() + QPoint(4, 4);
    EXPECT_GT(qAlpha(opaque.pixel(shadow)), 0);
    EXPECT_LT(qAlpha(opaque.pixel(shadow)), 255);
    EXPECT_EQ(0, qAlpha(opaque.pixel(0, opaque.height() - 1)));
    const QImage half = tip.Compose(50);
    EXPECT_LT(qAlpha(half.pixel(body.center())), 255);
    EXPECT_GT(qAlpha(half.pixel(body.center())), 0);
    const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    opaque.save(folder + "/tooltip_table.png");
    // Mark-up asking for a huge picture stays within the screen.
    tip.HideNow();
    tip.SetScreenRect(QRect(0, 0, 800, 600));
    tip.AddTool(&owner, "<font size=9999px>big</font><hr width=99999999 size=99999>");
    tip.RelayMouseMove(owner.mapToGlobal(QPoint(500, 500))); // out of the tool first
    cursor += QPoint(1, 1);
    tip.RelayMouseMove(cursor);
    clock.Advance(500);
    tip.PumpTimers();
    ASSERT_TRUE(tip.IsShown());
    EXPECT_LE(tip.TextRect().width(), 800);
    EXPECT_LE(tip.TextRect().height(), 600);
}

TEST(ToolTip, TheWindowIsOpaqueAndShapedToItsBodyWithoutACompositor)
{
    CFakeClock clock(10000);
    CScopedClock scoped(&clock);
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    CPPToolTip tip;
    tip.Create(&owner, false);
    tip.SetDefaultDirection(0);
    tip.SetScreenRect(QRect(-10000, -10000, 20000, 20000));
    tip.AddTool(&owner, "<b>Map only</b>");
    QPoint cursor = owner.mapToGlobal(QPoint(50, 50));
    tip.SetCursorSource([&cursor] { return cursor; });
    tip.RelayMouseMove(cursor);
    clock.Advance(500);
    tip.PumpTimers();
    ASSERT_TRUE(tip.IsShown());
    // No see-through window (which a desktop without a compositor fills
    // black): the window's shape is the body, plus the shadow where the
    // screen under it could be read.
    EXPECT_FALSE(tip.testAttribute(Qt::WA_TranslucentBackground));
    const QRect body = tip.BodyRect();
    const QRegion shape = tip.mask();
    EXPECT_TRUE(shape.contains(body.center()));
    EXPECT_TRUE(shape.contains(body.topLeft()));
    EXPECT_FALSE(shape.contains(QPoint(body.left(), 0))); // the anchor strip above the body
    EXPECT_FALSE(shape.contains(QPoint(0, tip.height() - 1)));
    // Inside the shape every pixel is opaque and none of the body is black.
    const QImage shown = tip.Shown();
    for (const QRect& part : shape)
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                ASSERT_EQ(255, qAlpha(shown.pixel(x, y))) << x << "," << y;
    const QColor inside = shown.pixelColor(body.left() + 2, body.bottom() - 2);
    EXPECT_GT(inside.red() + inside.green() + inside.blue(), 300);
}

} // namespace
