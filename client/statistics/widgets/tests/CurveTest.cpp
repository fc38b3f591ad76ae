// The curve pages, windows, chart painter and printing: pixel probes of the
// painter, the windows' zoom, drag and read-out, printing to PDF files, and
// a demo bus's day as speed, temperature and OBD curves from the simulator.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/statistics/widgets/CDlgStatisticCategory.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/ChartPainter.h"
#include "client/statistics/widgets/CurvePages.h"
#include "client/statistics/widgets/CurvePrinting.h"
#include "client/statistics/widgets/CurveWindows.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "client/statistics/widgets/tests/FakeStatisticServices.h"
#include "client/statistics/widgets/tests/StatisticsSimSuite.h"
#include "platform/ui/widgets/PrintService.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The tests check the curve charts at three levels: the painter drawn onto images, stand-alone
// curve windows, and whole statistics pages that query a simulated server. The Curves suite shares
// one simulator session and device model between its tests, so each test first resets the
// simulator's query settings and then builds its own window. A page test goes through SelectPage,
// SetDevice and Query in that order; Query pumps events until the page is idle, and the samples
// are then read from the page's curve window. Printing goes through a replaceable dialog service
// that redirects to a PDF file, which external tools count and render. Text placement on a sheet
// is checked with a paint device that records texts instead of drawing them.
constexpr int kVehicles = 12;

// Answers the print dialog with a PDF file and a copy count, or cancels.
class CPdfPrintDialog : public IPrintDialogService {
public:
    QString file;
    int copies = 1;
    bool cancel = false;
    int runs = 0;
    // Rewritten by each accepted run, so a test that prints two sheets must copy it after the
    // first one if it still needs that sheet's rectangle.
    QRect drawing96;
    bool hidePrintToFile = false;
    // Counts the run and notes the option even when it cancels. A cancelled run returns before the
    // printer is touched, so drawing96 still describes the sheet before. The page layout is read
    // last, after the output format has been switched to PDF.
    bool ChoosePrinter(QWidget*, QPrinter* printer, const PrintDialogOptions& options) override
    {
        ++runs;
        hidePrintToFile = options.hidePrintToFile;
        if (cancel)
            return false;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setCopyCount(copies);
        // Where the sheet's drawing rectangle lies on a page rendered at 96 dpi.
        drawing96 = printer->pageLayout().paintRectPixels(96);
        return true;
    }
};

// The page count pdfinfo (poppler-utils) reads from a PDF file; -1 when it
// cannot read it.
int PdfPages(const QString& path)
{
    QProcess info;
    info.start("pdfinfo", {path});
    // A program that is not installed also ends up here, because waitForFinished returns false
    // when the process did not start; errorString then gives the reason, as standard error is
    // empty.
    if (!info.waitForFinished(60000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo (poppler-utils) cannot read " << path.toStdString() << ": "
                      << info.readAllStandardError().toStdString() << info.errorString().toStdString();
        return -1;
    }
    // "Pages:" is 6 characters long, so mid(6) leaves the padded number: from "Pages:          2"
    // it keeps the blanks and the 2, and trimming gives 2.
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// One page of a PDF file rendered by pdftoppm (poppler-utils) at 96 dpi, so
// that a length of the chart's layout is as many pixels as on the screen.
// Without anti-aliasing: the 3-dot lines of a 1200-dpi sheet stay solid.
QImage RenderPdfPage(const QString& path, int page, const QString& folder)
{
    const QString prefix = folder + QString("/page%1").arg(page);
    QProcess render;
    // The same page number is given as first and last page. With -singlefile pdftoppm adds no page
    // number to the name, so the result is exactly prefix.png, the name loaded below.
    render.start("pdftoppm", {"-png", "-r", "96", "-aa", "no", "-aaVector", "no", "-f", QString::number(page), "-l",
                              QString::number(page), "-singlefile", path, prefix});
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm (poppler-utils) cannot render page " << page << " of " << path.toStdString() << ": "
                      << render.readAllStandardError().toStdString();
        return QImage();
    }
    // One fixed pixel format lets two rendered pages be compared with ==. An image that cannot be
    // loaded stays null, which the callers test for.
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

// Whether a pixel of the axis colour lies within 2 pixels of (x, y).
bool AxisNear(const QImage& image, int x, int y)
{
    const QColor axis = CDrawXY::AxisColour();
    // Searches a 5 x 5 square and accepts 30 levels of difference in each colour channel, since a
    // rendered sheet can shift a line by a pixel or blend its colour. Positions outside the image
    // are skipped, so a probe close to the border is allowed.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint at(x + dx, y + dy);
            if (!image.rect().contains(at))
                continue;
            const QColor c = image.pixelColor(at);
            if (std::abs(c.red() - axis.red()) < 30 && std::abs(c.green() - axis.green()) < 30 &&
                std::abs(c.blue() - axis.blue()) < 30)
                return true;
        }
    return false;
}

// Sends the event straight to the widget, so its handler has run when this returns. The buttons
// state of a mouse event is the state after it: a release therefore carries no held button, while
// a press carries the left one.
void Press(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A move with no button held, which is a hover and not a drag. It is delivered directly, so it
// does not depend on where the real pointer is.
void Move(QWidget* w, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Fixture for the tests that need the simulator session, the loaded language or the replaced
// dialogs. The session lives for the whole suite; the window, the message box recorder and the
// print answers are new for each test.
class Curves : public StatisticsSimSuite {
protected:
    static void SetUpTestSuite()
    {
        StartStatisticsSession(kVehicles);
        // A fatal failure inside the helper returns from the helper alone. Without this check the
        // model would be filled although no session had been started.
        if (HasFatalFailure())
            return;
        FillModelWithOneLine(kVehicles);
    }
    static void TearDownTestSuite() { StopStatisticsSession(); }

    void SetUp() override
    {
        // The simulator outlives a test and keeps its settings: one test leaves it at 8640 points,
        // another leaves "query silent on". Without the reset, the next query would return the
        // wrong count or would not end.
        s_sim->ExecuteControl("query points 50");
        s_sim->ExecuteControl("query refuse off");
        s_sim->ExecuteControl("query silent off");
        theUIConfig.UI_StatisticControl_Speedcurve = 1;
        theUIConfig.UI_StatisticControl_TemperatureCurve = 1;
        theUIConfig.UI_StatisticControl_OBDCurve = 1;
        m_pdf.file = m_files.filePath("curve.pdf");
        // The runner takes the place of the page-set dialog and reads the members at the time of
        // the call, so a test can change them between two prints. It captures this and must be
        // removed before the fixture is destroyed.
        CDlgStatisticSpeedPrintPageSet::SetRunner([this](int* orientation) {
            *orientation = m_orientation;
            return m_pageSetAnswer;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the services and replaced dialogs it may use still exist.
        // The runner and print service are process-wide and point into this fixture, so they are
        // cleared before its members are destroyed.
        m_window.reset();
        CDlgStatisticSpeedPrintPageSet::SetRunner(nullptr);
        SetPrintDialogService(nullptr);
    }
    void MakeWindow()
    {
        m_window = std::make_unique<CDlgStatistic>(CClientModel::Process(), m_services);
        m_window->resize(1280, 720);
        m_window->show();
        QApplication::processEvents();
    }
    // Picks a page as a user does, through its entry in the category tree, and builds the window
    // on the first call. It returns null when the entry is not found or the page has another type;
    // since it returns a value it can use EXPECT but not ASSERT, so callers check the result.
    template <class Page>
    Page* SelectPage(int textId, int kind)
    {
        if (!m_window)
            MakeWindow();
        QTreeWidgetItem* item = m_window->Category()->FindItem(textId);
        EXPECT_NE(nullptr, item) << textId;
        if (!item)
            return nullptr;
        m_window->Category()->Tree()->setCurrentItem(item);
        QApplication::processEvents();
        auto* page = dynamic_cast<Page*>(m_window->GetKindPage(kind));
        EXPECT_EQ(static_cast<QWidget*>(page), m_window->CurrentPage());
        return page;
    }
    // Runs one query to its end. The page needs a vehicle beforehand, otherwise the click opens
    // the picker and the first assertion fails. A failed ASSERT leaves this helper but not the
    // calling test.
    static void Query(CDlgStatisticCurvePage* page)
    {
        page->QueryButton()->click();
        ASSERT_TRUE(page->IsQuerying());
        ASSERT_TRUE(PumpUntil([&] { return !page->IsQuerying(); }));
        // Lets events still queued when the query ended, such as repaints, run before the caller
        // looks at the page.
        QApplication::processEvents();
    }
    static void Shot(QWidget* widget, const QString& name)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder + "/statistics_" + name + ".png")) << name.toStdString();
    }

    QTemporaryDir m_files;
    CRecordingMessageBoxes m_boxes;
    // Declared after m_boxes, whose address it holds, so it is destroyed before the recorder is.
    CScopedMessageBoxService m_service{&m_boxes};
    CPdfPrintDialog m_pdf;
    // 0 is landscape and 1 is portrait. The page-set runner hands this to the window being
    // printed.
    int m_orientation = 0;
    int m_pageSetAnswer = IDOK;
    FakeStatisticServices m_services; // outlives the window
    std::unique_ptr<CDlgStatistic> m_window;
};

} // namespace

// ---- Painter ---------------------------------------------------------------------------

TEST(ChartPainter, GradientAxesCurveAndTitleProbes)
{
    CDrawXY painter;
    painter.SetChartRect(QRect(0, 0, 400, 300), 60, 30, 65, 65);
    // The margins are given as left, right and then the two vertical ones: the right edge is 400 -
    // 30 = 370 and the bottom edge 300 - 65 = 235.
    const CurveRect plot = painter.GetPlotRect();
    EXPECT_EQ(60, plot.left);
    EXPECT_EQ(65, plot.top);
    EXPECT_EQ(370, plot.right);
    EXPECT_EQ(235, plot.bottom);
    auto paint = [&](const std::vector<CurvePoint>& points) {
        QImage image(400, 300, QImage::Format_RGB32);
        // Black is not a colour the checks expect, so an area the painter leaves out cannot pass
        // for gradient.
        image.fill(Qt::black);
        QPainter p(&image);
        painter.PaintChart(p, points);
        return image;
    };
    // Divisions 0: the gradient only, no axes; corners of the gradient.
    QImage image = paint({});
    EXPECT_EQ(QColor(0xDE, 0xFC, 0xFE), image.pixelColor(1, 0));
    const QColor bottom = image.pixelColor(1, 299);
    // Row 299 may end just short of the gradient's last colour, so two levels of difference are
    // accepted.
    EXPECT_LE(std::abs(bottom.red() - 0x02), 2);
    EXPECT_EQ(image.pixelColor(10, 150), image.pixelColor(200, 150)); // no axis line at plot left
    painter.SetTimeDivisions(12);
    painter.SetValueDivisions(8);
    image = paint({});
    // The axes lie on the edges of the plot found above: x = 60 is its left edge and y = 235 its
    // bottom edge.
    EXPECT_EQ(CDrawXY::AxisColour(), image.pixelColor(60, 150));  // value axis
    EXPECT_EQ(CDrawXY::AxisColour(), image.pixelColor(200, 235)); // time axis
    // A curve through the plot; the title line only with points.
    painter.SetTitle("Bus 1-1");
    QImage noPoints = paint({});
    QImage withPoints = paint({{100, 200}, {300, 200}});
    // Both points have y = 200, so the curve is a flat line and (200, 200) is its middle. The same
    // pixel in the empty chart must differ, which rules out a grid line there that would make the
    // check pass without a curve.
    EXPECT_EQ(CDrawXY::AxisColour(), withPoints.pixelColor(200, 200));
    EXPECT_NE(CDrawXY::AxisColour(), noPoints.pixelColor(200, 200));
    bool titleInk = false, noTitleInk = false;
    // Looks for a single pixel of the exact label colour in the band at the top centre. The edges
    // of letters may be blended, so no particular pixel is expected to have that colour.
    for (int x = 100; x < 300; ++x)
        for (int y = 0; y < 20; ++y) {
            titleInk |= withPoints.pixelColor(x, y) == CDrawXY::LabelColour();
            noTitleInk |= noPoints.pixelColor(x, y) == CDrawXY::LabelColour();
        }
    EXPECT_TRUE(titleInk);
    EXPECT_FALSE(noTitleInk);
}

// Drawing a reduced polygon must give the same picture as drawing all points, pixel for pixel, or
// a long day would look different from its samples.
TEST(ChartPainter, ScreenPolylineKeepsThePixelsOfEveryPoint)
{
    // Dense days (many points a column), sparse points, steps, a single
    // point, runs whose lowest point comes after their highest.
    std::vector<std::vector<CurvePoint>> cases;
    std::vector<CurvePoint> dense, saw, sparse;
    // 20000 points share 300 columns, about 67 in each, with heights jumping between 11 and 150.
    // The saw case below puts 10 points in a column, and the sparse one leaves 10 pixels between
    // neighbours, where nothing can be merged.
    for (int i = 0; i < 20000; ++i)
        dense.push_back({10 + i * 300 / 20000, 150 - static_cast<int>((i * 7919) % 140)});
    for (int i = 0; i < 3000; ++i)
        saw.push_back({10 + i / 10, 20 + (i % 37) * 3});
    for (int i = 0; i < 30; ++i)
        sparse.push_back({10 + i * 10, 40 + (i % 3) * 30});
    // In the last case column 60 starts at 10, spans 5 to 90 and ends at 40. Its extremes are
    // needed for the vertical stroke and its last point for the join to (61, 40); leaving from 5
    // instead would colour other pixels in column 61.
    cases = {dense, saw, sparse, {{50, 50}}, {{60, 10}, {60, 90}, {60, 5}, {60, 40}, {61, 40}}};
    for (const std::vector<CurvePoint>& points : cases) {
        auto draw = [](const QPolygon& polygon) {
            // The image is larger than the range of each case's points, so no part of a curve is
            // clipped and a difference cannot go unnoticed.
            QImage image(330, 170, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 1));
            p.drawPolyline(polygon);
            return image;
        };
        QPolygon all;
        for (const CurvePoint& point : points)
            all.append(QPoint(point.x, point.y));
        const QPolygon reduced = CurveScreenPolygon(points);
        EXPECT_LE(reduced.size(), all.size());
        EXPECT_EQ(draw(all), draw(reduced)) << points.size() << " points";
    }
}

TEST(ChartPainter, LayoutChangesAfterAPaintAreDrawn)
{
    // The axes are kept between paints; every change of the layout must
    // show as a fresh painter shows it.
    auto setUp = [](CDrawXY& painter, int width, int valueDivisions, const QString& top) {
        painter.SetChartRect(QRect(0, 0, width, 300), 60, 30, 65, 65);
        painter.SetTimeDivisions(12);
        painter.SetValueDivisions(valueDivisions);
        // The labels count up in steps of 20, and the top one is then replaced. That allows a
        // change in which a single label text differs and the rest of the layout stays as it was.
        for (int j = 0; j <= valueDivisions; ++j)
            painter.SetValueLabel(j, QString::number(20 * j));
        painter.SetValueLabel(valueDivisions, top);
    };
    auto paint = [](CDrawXY& painter) {
        QImage image(500, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        painter.PaintChart(p, {{100, 200}, {200, 100}});
        return image;
    };
    CDrawXY kept;
    setUp(kept, 400, 8, "160");
    const QImage first = paint(kept);
    struct Change {
        int width;
        int divisions;
        const char* top;
    };
    // Each step starts from the layout the step before left in the kept painter: first the top
    // label alone changes, then the divisions drop from 8 to 4, then the width alone grows to 480.
    // The second step also shows that labels 5 to 8 leave nothing behind.
    for (const Change& change : {Change{400, 8, "999"}, Change{400, 4, "80"}, Change{480, 4, "80"}}) {
        setUp(kept, change.width, change.divisions, change.top);
        CDrawXY fresh;
        setUp(fresh, change.width, change.divisions, change.top);
        const QImage after = paint(kept);
        EXPECT_EQ(paint(fresh), after) << change.width << " " << change.divisions << " " << change.top;
        // Equality with a fresh painter is not enough on its own; this shows that the change
        // really altered the picture.
        EXPECT_NE(first, after);
    }
    kept.SetBackground(false);
    // The image was filled with black beforehand, so white here means that the painter fills the
    // chart itself when the gradient is off, rather than leaving the ground untouched.
    EXPECT_EQ(QColor(Qt::white), paint(kept).pixelColor(1, 1));
}

TEST(ChartPainter, LabelsReadoutBoxesAndPaperTexts)
{
    CDrawOBDXY painter;
    painter.SetTimeLabel(3, "6:00:00");
    painter.SetTimeLabel(3, ""); // an empty text keeps the label
    EXPECT_EQ("6:00:00", painter.GetTimeLabel(3));
    EXPECT_EQ("", painter.GetValueLabel(9)); // a missing index
    // The box a painter reports before a read-out has been painted.
    EXPECT_EQ(QRect(0, 0, 10, 10), painter.GetReadoutBox());
    QImage image(400, 300, QImage::Format_RGB32);
    painter.SetChartRect(image.rect(), 60, 30, 65, 65);
    painter.SetReadout("Time:1:2:3", 100, 150);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&image);
        painter.PaintChart(p, {});
    }
    // The position given is the lower left corner of the box: it reaches from 150 - 22 = 128 down
    // to 150, and the underline is one row above its bottom.
    EXPECT_EQ(QRect(QPoint(100, 128), QPoint(301, 150)), painter.GetReadoutBox());
    EXPECT_EQ(CDrawXY::ReadoutColour(), image.pixelColor(150, 149)); // the underline
    // The OBD caption: a blank without name and unit.
    EXPECT_EQ(" ", painter.Caption());
}

TEST_F(Curves, ValueCaptionRunsUpwardFromTheStartOfItsLine)
{
    // No labels: the caption is the chart's only text.
    CDrawXY painter;
    painter.SetChartRect(QRect(0, 0, 400, 300), 60, 30, 65, 65);
    painter.SetTimeDivisions(12);
    painter.SetValueDivisions(8);
    const QString caption = painter.Caption();
    // A blank caption would leave no ink to measure, so the test needs a loaded language, which
    // the suite provides.
    ASSERT_FALSE(caption.trimmed().isEmpty());
    QImage image(400, 300, QImage::Format_RGB32);
    const QFont font = QApplication::font();
    {
        QPainter p(&image);
        p.setFont(font);
        painter.PaintChart(p, {});
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A range of colours instead of one exact value, so that the blended edges of the
            // letters count towards the measured rectangle as well.
            if (c.green() < 80 && c.blue() > 180)
                ink |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(ink.isEmpty());
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(caption), lineHeight = metrics.height();
    // The caption's place depends on the language and on the text's width, so the expected left
    // edge comes from the same helpers instead of a fixed number. 60 is the left margin and 400
    // the chart's width.
    const int left = CurveCaptionLeft(CurveCaptionRight(theApp.GetLanguageName(), 60, 400, 1.0, 10), textWidth, 0);
    // The turned text starts here and runs up. With a line height of 16 this is (300 - 16) / 2 =
    // 142, and a caption 50 pixels long ends near 92; its line height becomes its horizontal
    // extent.
    const int bottom = (300 - lineHeight) / 2;
    EXPECT_GE(ink.left(), left);
    EXPECT_LE(ink.right(), left + lineHeight);
    EXPECT_LE(ink.bottom(), bottom + 1);
    EXPECT_GE(ink.top(), bottom - textWidth - 1);
    EXPECT_GT(ink.height(), ink.width()); // it runs upward
}

TEST_F(Curves, TheLastTimeLabelAndTheEnglishReadoutAreNotCutAtTheEdges)
{
    CWndDrawSpeedCurve window;
    window.resize(800, 400);
    window.show();
    QApplication::processEvents();
    // 145 samples of the same value make a flat curve, so the height at which the mouse meets it
    // can be calculated below.
    for (uint32_t t = 0; t <= 86400; t += 600)
        window.AddSample(t, 56);
    CDrawXY& painter = window.Painter();
    const QRect chart = painter.GetChartRect();
    const CurveRect plot = painter.GetPlotRect();
    const QFontMetrics metrics(window.font());
    // Gives the smallest rectangle around the matching pixels of the band, empty when there are
    // none. The band is first cut to the image, so callers may pass one that reaches past its
    // edge.
    auto ink = [](const QImage& image, const QRect& band, auto isInk) {
        QRect found;
        for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y)
            for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x)
                if (isInk(image.pixelColor(x, y)))
                    found |= QRect(x, y, 1, 1);
        return found;
    };
    // The label at the end of the time axis lies wholly inside the chart,
    // its ink as wide as its text.
    const int last = painter.GetTimeDivisions();
    const QString label = painter.GetTimeLabel(last);
    EXPECT_EQ("24:00:00", label.toStdString());
    const QRect labelRect = painter.TimeLabelRect(last, metrics);
    EXPECT_LE(labelRect.left() + metrics.horizontalAdvance(label), chart.right() + 1);
    const QImage shot = window.grab().toImage();
    const auto labelInk = [](const QColor& c) { return c.red() < 180 && c.green() < 90 && c.blue() > 170; };
    // The band is wide enough that it may take in ink of the label before as well. That does no
    // harm, because the checks look at the right end of the ink.
    const QRect lastInk = ink(shot, QRect(plot.right - 110, plot.bottom + 1, 200, 22), labelInk);
    ASSERT_FALSE(lastInk.isEmpty());
    // Ink in the very last column would mean that the text was cut off there. The next check
    // covers the opposite case, a label whose end was not drawn although it lies inside the
    // window.
    EXPECT_LT(lastInk.right(), shot.width() - 1);
    EXPECT_GE(lastInk.right() + 2, labelRect.left() + metrics.horizontalAdvance(label) - 1);
    // The English read-out ("Device time:23:51:53 Speed:56km/h") near the
    // right edge at 56 km/h, and near the top-right corner: in full,
    // inside the chart.
    const QPoint at56(plot.right - 4, plot.bottom - static_cast<int>(std::lround(56.0 * plot.Height() / 160)));
    const auto readoutInk = [](const QColor& c) { return c.red() > 200 && c.green() < 90 && c.blue() > 200; };
    for (const QPoint at : {at56, QPoint(plot.right - 4, plot.top + 2)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        QTest::mouseMove(&window, at);
        QApplication::processEvents();
        const QString readout = painter.GetReadout();
        ASSERT_TRUE(readout.endsWith("km/h")) << readout.toStdString();
        // The value is known at the first position alone; at the corner the text merely has to
        // fit.
        if (at == at56) {
            EXPECT_TRUE(readout.endsWith(":56km/h")) << readout.toStdString();
        }
        const QRect text = painter.ReadoutTextRect(metrics);
        EXPECT_TRUE(chart.contains(text)) << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
        EXPECT_GE(text.width(), metrics.horizontalAdvance(readout));
        const QImage hovered = window.grab().toImage();
        // The search area is a little larger than the text, so ink drawn slightly outside the
        // calculated rectangle is found and then tested against the chart.
        const QRect readoutInkRect = ink(hovered, text.adjusted(-2, -2, 2, 3), readoutInk);
        ASSERT_FALSE(readoutInkRect.isEmpty());
        EXPECT_TRUE(chart.contains(readoutInkRect));
        // The text's ink reaches as far as the text is wide.
        EXPECT_GE(readoutInkRect.width() + 4, metrics.horizontalAdvance(readout));
        QDir().mkpath(QString::fromUtf8(ZUQ_SCREENSHOT_DIR));
        // Both positions write to the same name, so the picture that remains is the one from the
        // top right corner.
        hovered.save(QString::fromUtf8(ZUQ_SCREENSHOT_DIR) + "/statistics_curve_edges.png");
    }
}

// ---- Windows -------------------------------------------------------------------------

TEST(CurveWindow, ZoomShiftDragHoverAndResizes)
{
    CWndDrawSpeedCurve window;
    window.resize(1020, 560); // plot 60 .. 990 x 65 .. 495
    window.show();
    QApplication::processEvents();
    // The hover comes before the first sample on purpose: without samples there is no read-out,
    // even inside the plot.
    Move(&window, {300, 300}); // an empty window shows nothing
    EXPECT_TRUE(window.Painter().GetReadout().isEmpty());
    for (uint32_t t = 0; t <= 86400; t += 600)
        window.AddSample(t, (t / 600) % 160);
    const size_t drawn = window.PixelPoints().size();
    EXPECT_GT(drawn, 100u);
    // Hover read-out.
    const CurveRect plot = window.Painter().GetPlotRect();
    Move(&window, {(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2});
    // The read-out gives the value at the mouse position, not the curve's: the middle of the plot
    // is 80 of 160, while the sample at noon is 72. Its time has no padding, 12:0:0, unlike the
    // axis labels.
    EXPECT_EQ(LangQ(16112) + ":12:0:0 " + LangQ(20007) + ":80" + SpeedCaption(), window.Painter().GetReadout());
    Move(&window, {plot.right, plot.bottom}); // right and bottom edges are outside
    EXPECT_TRUE(window.Painter().GetReadout().isEmpty());
    // Zoom and shift.
    window.ZoomIn();
    // One step takes 1800 seconds off each end of the day. The shift below then moves both ends
    // back by 1800 and keeps the span of 82800 seconds.
    EXPECT_EQ((CurveRange{1800, 84600}), window.Range());
    window.ShiftEarlier();
    EXPECT_EQ((CurveRange{0, 82800}), window.Range());
    EXPECT_EQ("0:00:00", window.Painter().GetTimeLabel(0));
    // 82800 seconds over 12 divisions are 6900 seconds each, which is 1:55:00.
    EXPECT_EQ("1:55:00", window.Painter().GetTimeLabel(1));
    // Drag zoom works once enabled; a drag to the left changes nothing.
    Press(&window, QEvent::MouseButtonPress, {400, 200});
    Press(&window, QEvent::MouseButtonRelease, {500, 200});
    EXPECT_EQ((CurveRange{0, 82800}), window.Range());
    window.EnableDragZoom();
    Press(&window, QEvent::MouseButtonPress, {500, 200});
    Press(&window, QEvent::MouseButtonRelease, {400, 200});
    EXPECT_EQ((CurveRange{0, 82800}), window.Range());
    // A drag from left of the plot keeps the curve: it starts at the range
    // start.
    Press(&window, QEvent::MouseButtonPress, {5, 200});
    Press(&window, QEvent::MouseButtonRelease, {plot.left + (plot.right - plot.left) / 2, 200});
    EXPECT_EQ(0, window.Range().start);
    // The press at x = 5 is outside the plot and counts as its left edge, and the release is
    // halfway across: half of 82800 is 41400. Without that limit the range would start before the
    // day.
    EXPECT_EQ(41400, window.Range().end);
    EXPECT_FALSE(window.PixelPoints().empty());
    // Repeated resizes draw the same curve.
    window.resize(800, 400);
    QApplication::processEvents();
    const auto first = window.PixelPoints();
    for (int i = 0; i < 3; ++i) {
        // The points must come out the same after each detour through another size. Scaling the
        // previous pixels instead of the samples would let rounding errors add up and fail here.
        window.resize(640 + i * 10, 300);
        window.resize(800, 400);
        QApplication::processEvents();
        EXPECT_EQ(first, window.PixelPoints());
    }
    // A sample added while zoomed lands on the zoomed time axis.
    window.Reset(true);
    window.ZoomIn(); // 1800 .. 84600
    window.AddSample(1800, 0);
    ASSERT_EQ(1u, window.PixelPoints().size());
    EXPECT_EQ(window.Painter().GetPlotRect().left, window.PixelPoints()[0].x);
}

TEST(CurveWindow, ZoomUnderAnHourLeavesTwelveSecondsAndTemperatureReadout)
{
    CWndDrawTemperatureCurve window;
    window.resize(800, 400);
    window.show();
    QApplication::processEvents();
    window.AddSample(1000, 0); // -40 degrees: the lowest grid line
    ASSERT_EQ(1u, window.PixelPoints().size());
    EXPECT_EQ(window.Painter().GetPlotRect().bottom, window.PixelPoints()[0].y);
    EXPECT_EQ("-40", window.Painter().GetValueLabel(0));
    EXPECT_EQ("60", window.Painter().GetValueLabel(10));
    // At 3600 seconds a step, 24 steps would use up the entire day of 86400 seconds. The range
    // stops at 12 seconds instead of becoming empty, which would leave no span to divide by.
    for (int i = 0; i < 24; ++i)
        window.ZoomIn();
    EXPECT_EQ(12, window.Range().end - window.Range().start);
    const CurveRect plot = window.Painter().GetPlotRect();
    // One pixel inside the lower left corner, because the bottom edge itself no longer belongs to
    // the plot and would give no read-out.
    Move(&window, {plot.left + 1, plot.bottom - 1});
    EXPECT_TRUE(window.Painter().GetReadout().endsWith(LangQ(20074) + ":-40" + LangQ(69202)))
        << window.Painter().GetReadout().toStdString();
}

// ---- Printing ------------------------------------------------------------------------

TEST_F(Curves, PrintingTwoCopiesLandscapeAndPortraitNoPointsAndCancel)
{
    SetPrintDialogService(&m_pdf);
    CWndDrawSpeedCurve window;
    window.resize(800, 400);
    window.show();
    QApplication::processEvents();
    PrintCurveWindow(window); // no points: the message, no dialog
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(LangQ(65016), m_boxes.texts[0]);
    EXPECT_EQ(0, m_pdf.runs);
    for (uint32_t t = 0; t <= 86400; t += 300)
        window.AddSample(t, 40 + (t / 300) % 80);
    window.SetTitleText("Bus 1-1");
    m_pdf.copies = 2;
    // The page-set runner answers first and then the print dialog. Two copies must appear as two
    // pages in the file, since the sheet is drawn once per copy.
    PrintCurveWindow(window);
    EXPECT_EQ(1, m_pdf.runs);
    EXPECT_TRUE(m_pdf.hidePrintToFile);
    EXPECT_EQ(2, PdfPages(m_pdf.file));
    // Each copy drawn by its own call: the same sheet twice.
    CPrinter printer;
    // The callback converts to a plain function pointer and so cannot capture; the counter has to
    // be static. It is set to 0 separately because a static keeps its value if the test runs again
    // in the same process.
    static int s_calls = 0;
    s_calls = 0;
    printer.SetPageCallback(
        [](int page, QPainter& p, const QRect& r, double rx, double ry, void* user, int v) {
            ++s_calls;
            PrintCurvePage(page, p, r, rx, ry, user, v);
        },
        &window, 0);
    m_pdf.file = m_files.filePath("two.pdf");
    EXPECT_TRUE(printer.Print());
    EXPECT_EQ(2, s_calls);
    EXPECT_EQ(2, printer.Copies());
    // The printer's resolution is finer than the screen's, so the layout in screen pixels is
    // scaled up for the sheet.
    EXPECT_GT(printer.RatioX(), 1.0);
    // The two copies are two identical sheets with the curve on them.
    ASSERT_EQ(2, PdfPages(m_pdf.file));
    const QImage copy1 = RenderPdfPage(m_pdf.file, 1, m_files.path());
    const QImage copy2 = RenderPdfPage(m_pdf.file, 2, m_files.path());
    ASSERT_FALSE(copy1.isNull());
    EXPECT_EQ(copy1, copy2);
    // Printed sheets as pdftoppm renders them: a portrait page and a
    // landscape page, each with the time axis along the bottom (65 screen
    // pixels above the drawing's bottom): the printer's page takes the
    // orientation asked for, and the chart is not turned on it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Turns a length in screen pixels into pixels of a page rendered at 96 dpi. On a screen of 120
    // dpi the factor is 0.8, and the margin of 65 becomes 52.
    const double toPage = 96.0 / (screen ? screen->logicalDotsPerInchX() : 96.0);
    // Prints one sheet through both dialogs into a file of its own. Afterwards m_pdf.drawing96
    // describes this sheet until the next print replaces it.
    auto printedSheet = [&](int orientation) {
        m_orientation = orientation;
        m_pdf.copies = 1;
        m_pdf.file = m_files.filePath(QString("sheet%1.pdf").arg(orientation));
        PrintCurveWindow(window);
        EXPECT_EQ(orientation, window.GetOrientation());
        EXPECT_EQ(1, PdfPages(m_pdf.file));
        return RenderPdfPage(m_pdf.file, 1, m_files.path());
    };
    // The share of probed positions along the expected time axis that show its colour. It reads
    // m_pdf.drawing96, which must belong to the page passed in. 100 pixels at each side are left
    // out because the axis does not reach the edges of the drawing, and a drawing too narrow to
    // probe gives 0.
    auto bottomAxisShare = [&](const QImage& page) {
        const QRect drawing = m_pdf.drawing96;
        const int y = drawing.y() + drawing.height() - static_cast<int>(65 * toPage);
        int onAxis = 0, all = 0;
        for (int x = drawing.x() + 100; x < drawing.right() - 100; x += 2, ++all)
            onAxis += AxisNear(page, x, y) ? 1 : 0;
        return all ? static_cast<double>(onAxis) / all : 0.0;
    };
    const QImage printedPortrait = printedSheet(1);
    const QRect portraitDrawing = m_pdf.drawing96;
    const QImage printedLandscape = printedSheet(0);
    ASSERT_FALSE(printedPortrait.isNull());
    ASSERT_FALSE(printedLandscape.isNull());
    EXPECT_GT(printedPortrait.height(), printedPortrait.width());
    EXPECT_GT(printedLandscape.width(), printedLandscape.height());
    EXPECT_GT(m_pdf.drawing96.width(), portraitDrawing.width());
    EXPECT_GT(bottomAxisShare(printedLandscape), 0.9);
    // The landscape print has replaced the rectangle, so the portrait one is put back before the
    // portrait page is measured.
    m_pdf.drawing96 = portraitDrawing;
    EXPECT_GT(bottomAxisShare(printedPortrait), 0.9);
    m_orientation = 0;
    // Landscape and portrait sheets, rendered onto images, differ: on a
    // page that stays portrait (a printer without landscape, or portrait
    // chosen in the print dialog) landscape turns the chart to run along
    // the page's long side.
    auto sheet = [&](int orientation, QSize size = QSize(850, 1100)) {
        // Draws with ratios of 1.0, so the layout's margins can be used directly as pixel
        // positions. The default size is an upright page, on which a landscape chart has to be
        // turned.
        window.SetOrientation(orientation);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        PrintCurvePage(1, p, image.rect(), 1.0, 1.0, &window, 0);
        return image;
    };
    const QImage landscape = sheet(0), portrait = sheet(1);
    // Portrait: the time axis along the bottom; landscape: along the left.
    const int bottom = 1100 - 65;
    EXPECT_EQ(CDrawXY::AxisColour(), portrait.pixelColor(425, bottom));
    EXPECT_NE(CDrawXY::AxisColour(), landscape.pixelColor(425, bottom));
    EXPECT_EQ(CDrawXY::AxisColour(), landscape.pixelColor(60, 500));
    // Landscape on a landscape page: the chart as on screen.
    const QImage wide = sheet(0, QSize(1100, 850));
    int onAxis = 0;
    for (int x = 100; x < 1000; ++x)
        onAxis += AxisNear(wide, x, 850 - 65) ? 1 : 0;
    // 900 columns are probed, and more than 850 must show the axis; a chart turned on this wide
    // page would have at most a few crossings here.
    EXPECT_GT(onAxis, 850);
    QDir().mkpath(QString::fromUtf8(ZUQ_SCREENSHOT_DIR));
    landscape.save(QString::fromUtf8(ZUQ_SCREENSHOT_DIR) + "/statistics_curve_print_landscape.png");
    portrait.save(QString::fromUtf8(ZUQ_SCREENSHOT_DIR) + "/statistics_curve_print_portrait.png");
    // Cancelled page set or print dialog: nothing printed.
    QFile::remove(m_pdf.file);
    m_pageSetAnswer = IDCANCEL;
    PrintCurveWindow(window);
    m_pageSetAnswer = IDOK;
    m_pdf.cancel = true;
    PrintCurveWindow(window);
    EXPECT_FALSE(QFile::exists(m_pdf.file));
    // The direct call reports a cancelled dialog as false; PrintCurveWindow above could be judged
    // by the missing file alone.
    CPrinter cancelled;
    EXPECT_FALSE(cancelled.Print());
}

// A paint device that keeps every text drawn on it with where it lands.
class CTextRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        QRectF box; // in device pixels, after the painter's transform
    };
    explicit CTextRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Text>& Texts() const { return m_engine.texts; }

protected:
    // With 96 dpi and a pixel ratio of 1, one painter unit is one recorded pixel before the
    // sheet's own transform. Values not asked for here, such as sizes in millimetres, are given as
    // 0.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects the ratio multiplied by its fixed-point factor here, so a ratio of 1 is
            // the factor itself; 0 would mean a ratio of zero.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        std::vector<Text> texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Shapes and pixmaps are accepted and dropped, as the tests look at texts alone.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QFontMetricsF metrics(item.font());
            // Text is positioned by its baseline, so the top of the box is the ascent above it.
            // mapRect then gives the upright rectangle around the transformed box: a text 50 wide
            // and 16 high turned by a quarter becomes 16 wide and 50 high.
            const QRectF local(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                               metrics.height());
            texts.push_back({item.text(), painter()->transform().mapRect(local)});
        }
        Type type() const override { return QPaintEngine::User; }
    };
    QSize m_size;
    // Mutable because paintEngine is const in Qt but has to return a pointer through which the
    // engine can be changed.
    mutable Engine m_engine;
};

TEST_F(Curves, PrintedSheetsKeepTheTitleLineAndTheirLastTimeLabelOnThePage)
{
    CWndDrawSpeedCurve window;
    window.resize(800, 400);
    for (uint32_t t = 0; t <= 86400; t += 600)
        window.AddSample(t, 56);
    window.SetTitleText("Bus 1-1");
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation ? "portrait" : "landscape");
        window.SetOrientation(orientation);
        // An upright page for both orientations, so the landscape pass covers the turned chart and
        // its transformed text boxes.
        CTextRecorder sheet(QSize(850, 1100));
        {
            QPainter p(&sheet);
            PrintCurvePage(1, p, QRect(0, 0, 850, 1100), 1.0, 1.0, &window, 0);
        }
        const QRectF page(0, 0, 850, 1100);
        // These two flags keep the loop from passing on a sheet without texts, where the
        // containment check would have nothing to test.
        bool title = false, last = false;
        for (const CTextRecorder::Text& text : sheet.Texts()) {
            // Nothing runs off the sheet.
            EXPECT_TRUE(page.adjusted(-1, -1, 1, 1).contains(text.box))
                << text.text.toStdString() << " " << text.box.x() << "," << text.box.y() << " " << text.box.width()
                << "x" << text.box.height();
            if (text.text.contains("Bus 1-1")) {
                title = true;
                EXPECT_TRUE(text.text.endsWith(LangQ(65009))) << text.text.toStdString(); // "(time of day)"
            }
            last = last || text.text == "24:00:00";
        }
        EXPECT_TRUE(title);
        EXPECT_TRUE(last);
    }
}

TEST_F(Curves, NoTextOfAPrintedSheetCoversAnotherInEitherLanguage)
{
    // The Chinese value caption ("公里/小时") is much longer than "km/h".
    for (const char* language : {"english", "chinese"}) {
        // The language is shared by the whole process. It is loaded before the window is built so
        // that its texts come from it, and English is loaded again at the end for the tests that
        // follow.
        LoadLanguage(language);
        CWndDrawSpeedCurve window;
        window.resize(800, 400);
        for (uint32_t t = 0; t <= 86400; t += 600)
            window.AddSample(t, 56);
        window.SetTitleText("Bus 1-1");
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(std::string(language) + (orientation ? " portrait" : " landscape"));
            window.SetOrientation(orientation);
            CTextRecorder sheet(QSize(850, 1100));
            {
                QPainter p(&sheet);
                PrintCurvePage(1, p, QRect(0, 0, 850, 1100), 1.0, 1.0, &window, 0);
            }
            const auto& texts = sheet.Texts();
            // Guards the pair check below, which would pass trivially on an empty or nearly empty
            // recording.
            ASSERT_GT(texts.size(), 20u);
            bool last = false;
            for (size_t i = 0; i < texts.size(); ++i) {
                last = last || texts[i].text == "24:00:00";
                // Time labels keep a gap between them ("10:00:0012:00:00"
                // cannot be read).
                const bool time = texts[i].text.endsWith(":00:00");
                const QRectF box = time ? texts[i].box.adjusted(-2, -2, 2, 2) : texts[i].box;
                // Starting at i + 1 compares each pair once and keeps a text from being tested
                // against itself. Widening one box of a pair is enough to demand the gap: labels 1
                // pixel apart overlap once the first has grown by 2.
                for (size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(box.intersects(texts[j].box))
                        << texts[i].text.toStdString() << " / " << texts[j].text.toStdString();
            }
            EXPECT_TRUE(last);
        }
    }
    LoadLanguage("english");
}

TEST(CurvePrinting, QtPrintDialogHidesPrintToFileOnlyWithAPrinterInstalled)
{
    // The real dialog, answered by closing it: the flag reaches it, and a
    // cancelled dialog prints nothing.
    SetPrintDialogService(nullptr);
    bool seen = false, offersFile = false;
    QTimer closer;
    // Print blocks in the dialog's own event loop, so the answer has to come from a timer that
    // fires inside it. The timer repeats every 20 ms until the dialog is the active modal widget,
    // and the option is read before the dialog is rejected.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            offersFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
            dialog->reject();
        }
    });
    closer.start(20);
    CPrinter printer;
    EXPECT_FALSE(printer.Print());
    EXPECT_TRUE(seen);
    // Without an installed printer a file is the one way left to print, so the choice must be
    // offered exactly then.
    EXPECT_EQ(QPrinterInfo::availablePrinters().isEmpty(), offersFile);
}

// ---- Pages against the simulator ------------------------------------------------------

TEST_F(Curves, ADemoBusDayAsSpeedCurveZoomedAndPrinted)
{
    s_sim->ExecuteControl("query points 8640"); // a whole day, one point every 10 s
    auto* page = SelectPage<CDlgStatisticSpeedCurve>(62031, 17);
    ASSERT_NE(nullptr, page);
    page->SetDevice(1001);
    Query(page);
    CWndDrawCurve* window = page->Window();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(8640u, window->SampleCount());
    // Far more points than the window has columns: the window keeps them nearly one per sample,
    // and they are not thinned by column at this stage.
    EXPECT_GT(window->PixelPoints().size(), 8000u);
    EXPECT_TRUE(window->DragZoomEnabled());
    EXPECT_TRUE(page->Button(1016)->isEnabled());
    EXPECT_EQ(LangQ(65006), page->QueryButton()->text());
    Shot(m_window.get(), "speed_curve_en");
    page->Button(1016)->click();
    EXPECT_EQ((CurveRange{1800, 84600}), window->Range());
    // Must be in place before the print button is clicked; otherwise the real dialog would open
    // and wait for an answer.
    SetPrintDialogService(&m_pdf);
    page->Button(1015)->click();
    EXPECT_EQ(1, PdfPages(m_pdf.file));
    // A second query starts over on the whole day.
    Query(page);
    EXPECT_EQ((CurveRange{0, 86400}), window->Range());
    // 8640 again and not 17280, so the samples of the first query were dropped. The zoom made in
    // between is gone as well.
    EXPECT_EQ(8640u, window->SampleCount());
}

// The Vehicle box shows the picker's choice and takes no typing: it
// keeps no focus and looks read-only (the window's colour).
TEST_F(Curves, TheVehicleBoxTakesNoTypingAndLooksSo)
{
    auto* page = SelectPage<CDlgStatisticSpeedCurve>(62031, 17);
    ASSERT_NE(nullptr, page);
    page->SetDevice(1001);
    auto* box = page->findChild<QLineEdit*>("box1258");
    ASSERT_NE(nullptr, box);
    const QString shown = box->text();
    // An empty box would make the comparison after typing say little, so the vehicle's name must
    // be there first.
    ASSERT_FALSE(shown.isEmpty());
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, "Bus 99");
    EXPECT_EQ(shown, box->text());
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(Qt::NoFocus, box->focusPolicy());
    EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Window));
}

TEST_F(Curves, QueryRulesVehiclePickerTimesAndCancelledStop)
{
    auto* page = SelectPage<CDlgStatisticSpeedCurve>(62031, 17);
    ASSERT_NE(nullptr, page);
    // No vehicle: the picker first; cancelled, the page stays idle.
    int runs = 0;
    auto saved = m_services.pickVehicle;
    // Stands in for the picker and answers -1, a cancelled choice. It refers to the local counter,
    // so the saved picker is put back right after the click.
    m_services.pickVehicle = [&](QWidget*, CVMgrDevice&, CVMgrDevice*) {
        ++runs;
        return -1;
    };
    page->QueryButton()->click();
    m_services.pickVehicle = saved;
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(page->IsQuerying());
    page->SetDevice(1002);
    // A later start is refused; equal times query.
    page->SetTimes(QTime(10, 0), QTime(9, 0));
    page->QueryButton()->click();
    EXPECT_FALSE(page->IsQuerying());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(LangQ(35009), m_boxes.texts.back());
    page->SetTimes(QTime(0, 0), QTime(0, 0));
    // Without an answer from the simulator the query cannot end by itself, which keeps the page in
    // the querying state for both stop attempts.
    s_sim->ExecuteControl("query silent on"); // the query runs until stopped
    page->QueryButton()->click();
    ASSERT_TRUE(page->IsQuerying());
    // Stop asked, Cancel: the query goes on.
    m_boxes.answer = IDCANCEL;
    // The same button starts and stops. While a query runs, a click asks for confirmation, and the
    // recorded answer decides: Cancel leaves it running, OK ends it at once.
    page->QueryButton()->click();
    EXPECT_EQ(LangQ(65007), m_boxes.texts.back());
    EXPECT_TRUE(page->IsQuerying());
    m_boxes.answer = IDOK;
    page->QueryButton()->click();
    EXPECT_FALSE(page->IsQuerying());
    // A stopped query leaves no records behind that could mix with those of the next one.
    EXPECT_EQ(0u, page->BufferedRecords());
}

TEST_F(Curves, TemperatureCurveOfADemoBus)
{
    auto* page = SelectPage<CDlgStatisticTemperatureCurve>(84001, 44);
    ASSERT_NE(nullptr, page);
    page->SetDevice(1001);
    Query(page);
    CWndDrawCurve* window = page->Window();
    const auto samples = window->Samples();
    // 50 is the count set before each test. The points rise by 0.1 degrees every 10 seconds, so
    // the last is 20.00 + 49 * 0.1 = 24.90.
    ASSERT_EQ(50u, samples.size());
    // 20.00 .. 24.90 degrees, kept 40 higher.
    EXPECT_DOUBLE_EQ(60.0, samples[0].value);
    EXPECT_DOUBLE_EQ(60.1, samples[1].value);
    EXPECT_EQ(10u, samples[1].time);
    Shot(m_window.get(), "temperature_curve_en");
}

TEST_F(Curves, ObdCurveEveryRecordOnceItemSwitchAndSecondQuery)
{
    // Deliberately not a multiple of 50: 130 is two full groups of 50 and 30 left over, and the
    // remainder has to be processed too.
    s_sim->ExecuteControl("query points 130");
    auto* page = SelectPage<CDlgStatisticOBDCurve>(84700, 48);
    ASSERT_NE(nullptr, page);
    page->SetDevice(1001); // Bus 1-1 reports OBD values
    Query(page);
    CWndDrawCurve* window = page->Window();
    // 130 records, not only those up to the last 50th.
    EXPECT_EQ(130u, window->SampleCount());
    EXPECT_EQ(130u, page->ProcessedCount());
    // A copy of the samples, so it stays as it was while the window is refilled for another item
    // and can be compared afterwards.
    const auto load = window->Samples();
    EXPECT_DOUBLE_EQ(7.0, load[1].value); // engine load of point 1
    // Another item redraws the kept records with its scale; back again.
    page->ValueList()->setCurrentIndex(5); // battery voltage: 8 divisions to 48
    EXPECT_EQ(130u, window->SampleCount());
    EXPECT_EQ(8, window->Painter().GetValueDivisions());
    // 48 over 8 divisions is 6 for each. The scale changes together with the item, while the
    // number of samples stays at 130.
    EXPECT_EQ("48", window->Painter().GetValueLabel(8));
    EXPECT_DOUBLE_EQ(24.1, window->Samples()[1].value);
    page->ValueList()->setCurrentIndex(0);
    EXPECT_EQ(10, window->Painter().GetValueDivisions());
    EXPECT_EQ(load.size(), window->Samples().size());
    EXPECT_DOUBLE_EQ(load[1].value, window->Samples()[1].value);
    Shot(m_window.get(), "obd_curve_en");
    // A second query: only its records.
    s_sim->ExecuteControl("query points 60");
    Query(page);
    // 60 and not 190, so the records kept for switching items are also cleared when a new query
    // starts.
    EXPECT_EQ(60u, window->SampleCount());
    // A bus without OBD values gives no samples.
    page->SetDevice(1002);
    Query(page);
    EXPECT_EQ(0u, window->SampleCount());
}

TEST_F(Curves, ScreenshotsInChinese)
{
    // Loaded before SelectPage builds the window, so the window is created with Chinese texts.
    LoadLanguage("chinese");
    s_sim->ExecuteControl("query points 8640");
    auto* page = SelectPage<CDlgStatisticSpeedCurve>(62031, 17);
    ASSERT_NE(nullptr, page);
    page->SetDevice(1001);
    Query(page);
    Shot(m_window.get(), "speed_curve_zh");
    // Reuses the window of the speed page, and the setting of 8640 points still applies to this
    // query and the next.
    auto* temperature = SelectPage<CDlgStatisticTemperatureCurve>(84001, 44);
    temperature->SetDevice(1001);
    Query(temperature);
    Shot(m_window.get(), "temperature_curve_zh");
    auto* obd = SelectPage<CDlgStatisticOBDCurve>(84700, 48);
    obd->SetDevice(1001);
    Query(obd);
    Shot(m_window.get(), "obd_curve_zh");
    // The language is process-wide and is not reset in SetUp, so English is loaded again for the
    // tests that follow.
    LoadLanguage("english");
}
