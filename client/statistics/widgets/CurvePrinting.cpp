/*
 * Prints the chart of a curve window. PrintCurveWindow asks for the orientation, stores it in the
 * window and starts a CPrinter job; CPrinter::Print lets the operator choose the printer, works
 * out the resolution ratios and calls PrintCurvePage once per sheet. That callback reads
 * everything from the window, including the stored orientation, so the orientation must be set
 * before the job starts. The whole job runs inside the call, which is why the window can be passed
 * as a raw pointer.
 */
#include "client/statistics/widgets/CurvePrinting.h"

#include "client/core/LangMessageBox.h"
#include "client/statistics/widgets/CurveWindows.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/PrintService.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// One runner is shared by the whole program and created on first use; an empty one means the real
// dialog runs.
CDlgStatisticSpeedPrintPageSet::Runner& PageSetRunner()
{
    static CDlgStatisticSpeedPrintPageSet::Runner runner;
    return runner;
}

} // namespace

// ---- Print page dialog ----------------------------------------------------------------

CDlgStatisticSpeedPrintPageSet::CDlgStatisticSpeedPrintPageSet(QWidget* parent)
    : QDialog(parent), m_landscape(nullptr), m_portrait(nullptr)
{
    setObjectName("CDlgStatisticSpeedPrintPageSet");
    setWindowTitle(LangQ(65011));
    auto* group = new QGroupBox(LangQ(65012), this);
    m_landscape = new QRadioButton(LangQ(65013), group);
    m_portrait = new QRadioButton(LangQ(65014), group);
    m_landscape->setObjectName("radio1264");
    m_portrait->setObjectName("radio1238");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_landscape);
    groupLayout->addWidget(m_portrait);
    auto* ok = new QPushButton(LangQ(65015), this);
    auto* cancel = new QPushButton(LangQ(10003), this);
    ok->setObjectName("button1004");
    cancel->setObjectName("button1005");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Matches the initial m_orientation of 0. The handlers below listen to clicked, which
    // setChecked does not emit, so the button and the field must start out in agreement.
    m_landscape->setChecked(true);
    connect(m_landscape, &QRadioButton::clicked, this, [this] { m_orientation = 0; });
    connect(m_portrait, &QRadioButton::clicked, this, [this] { m_orientation = 1; });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgStatisticSpeedPrintPageSet::SetRunner(Runner runner)
{
    PageSetRunner() = std::move(runner);
}

// A set runner replaces the dialog completely and its result is returned unchanged. When the
// dialog is cancelled, *orientation keeps the caller's value.
int CDlgStatisticSpeedPrintPageSet::Ask(QWidget* parent, int* orientation)
{
    if (PageSetRunner())
        return PageSetRunner()(orientation);
    CDlgStatisticSpeedPrintPageSet dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    *orientation = dialog.GetOrientation();
    return IDOK;
}

// ---- Print driver ---------------------------------------------------------------------

CPrinter::CPrinter() = default;
CPrinter::~CPrinter() = default;

// The user pointer is only stored, not owned, and must stay valid until Print returns.
void CPrinter::SetPageCallback(PageCallback callback, void* user, int value)
{
    m_callback = callback;
    m_user = user;
    m_value = value;
}

// Draws nothing by default; it is called only when no page callback is set, so a derived class can
// override it instead.
void CPrinter::DrawPage(int, QPainter&, const QRect&) {}

// Runs one job from the printer dialog to the end of the document, and returns false as soon as a
// step fails or the operator cancels.
bool CPrinter::Print(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(m_landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    PrintDialogOptions options;
    options.hidePrintToFile = true;
    if (!GetPrintDialogService().ChoosePrinter(parent, &printer, options))
        return false;
    // Every copy is a sheet of its own drawn by the page loop; the printer
    // itself makes one.
    m_copies = std::max(1, printer.copyCount());
    // Without this reset the copies would multiply: 3 requested copies would be 3 drawn pages
    // printed 3 times each.
    printer.setCopyCount(1);
    printer.setDocName("Print");
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double screenY = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Converts screen pixels to printer dots: a 600 dpi printer and a 96 dpi screen give 6.25. A
    // missing screen or a resolution of 0 falls back to 96, which also avoids a division by zero.
    m_ratioX = printer.logicalDpiX() / (screenX > 0 ? screenX : 96.0);
    m_ratioY = printer.logicalDpiY() / (screenY > 0 ? screenY : 96.0);
    m_pageHeight = printer.height();
    m_pageWidth = printer.width();
    const QRect rect(0, 0, m_pageWidth, m_pageHeight);
    for (int page = 1; page <= m_copies; ++page) {
        // The first sheet is opened by painter.begin, so a new page is needed only from the second
        // one on: 3 copies call newPage twice.
        if (page > 1 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return false;
        }
        // Saving and restoring around each sheet keeps a font or transform set by the callback
        // from carrying over to the next one.
        painter.save();
        if (m_callback)
            m_callback(page, painter, rect, m_ratioX, m_ratioY, m_user, m_value);
        else
            DrawPage(page, painter, rect);
        painter.restore();
    }
    // A job can fail while its pages are being drawn, so the printer state is checked once more
    // before success is reported.
    if (printer.printerState() == QPrinter::Aborted || printer.printerState() == QPrinter::Error) {
        painter.end();
        return false;
    }
    return painter.end();
}

// ---- Page callback --------------------------------------------------------------------

void PrintCurvePage(int, QPainter& painter, const QRect& rect, double ratioX, double ratioY, void* user, int)
{
    auto* window = static_cast<CWndDrawCurve*>(user);
    if (!window)
        return;
    const int orientation = window->GetOrientation();
    const QString title = window->GetTitleText();
    std::unique_ptr<CDrawXY> paper = window->MakePaperPainter();
    // The OBD chart gets its title through SetTitle and later passes an empty one to
    // PaintPaperAxes, while the other charts pass theirs only there.
    const bool obd = dynamic_cast<CWndDrawOBDCurve*>(window) != nullptr;
    if (obd)
        paper->SetTitle(title);
    paper->SetScale(ratioX, ratioY);
    paper->SetChartRect(rect, 60, 40, 90, 65);
    paper->SetBackground(false);
    QFont font = painter.font();
    // Scales a 12 pixel screen font to the printer: a ratio of 6.25 gives 75 pixels. The floor of
    // 8 keeps the text readable at small ratios.
    font.setPixelSize(std::max(8, static_cast<int>(12 * ratioY)));
    painter.setFont(font);
    const int timeDivisions = window->TimeDivisions(), valueDivisions = window->ValueDivisions();
    paper->SetTimeDivisions(timeDivisions);
    paper->SetValueDivisions(valueDivisions);
    // The bound is inclusive because n divisions have n + 1 lines to label; the time labels below
    // follow the same rule.
    for (int j = 0; j <= valueDivisions; ++j)
        paper->SetValueLabel(j, window->ValueLabel(j));
    const CurveRange range = window->Range();
    for (int i = 0; i <= timeDivisions; ++i)
        paper->SetTimeLabel(i, QString::fromStdString(CurveRangeLabel(range, timeDivisions, i)));
    const CurveRect plot = paper->GetPlotRect();
    std::vector<CurvePoint> points;
    // The points are mapped afresh from the samples to the paper's plot area, as the window's
    // pixel points fit only the screen. Samples outside the current range are left out, so a
    // zoomed chart prints zoomed.
    for (const CurveSample& sample : window->Samples()) {
        if (sample.time < range.start || sample.time > range.end)
            continue;
        CurvePoint point;
        if (MapSample(sample.value, sample.time, range.start, range.end, window->ValueMin(), window->ValueMax(), plot,
                      &point) &&
            PointInRect(plot, point) && point.x >= 0 && point.y >= 0)
            points.push_back(point);
    }
    // Landscape on a landscape page is the chart as on screen; on a page
    // that stayed portrait the chart is turned to run along its long side.
    const bool turned = orientation == 0 && rect.height() > rect.width();
    double angle = 0, fx = 1, fy = 1;
    int ox = 0, oy = 0;
    if (turned) {
        angle = -90;
        // The quarter turn swaps the sides, so each axis is stretched to the length of the other.
        // A plot 4000 wide and 6000 high gets fx = 1.5 and fy = 0.67, so the time axis grows to
        // 6000 along the page. A side of 0 leaves the factor at 1.
        fx = plot.Width() != 0 ? static_cast<double>(plot.Height()) / plot.Width() : 1.0;
        fy = plot.Height() != 0 ? static_cast<double>(plot.Width()) / plot.Height() : 1.0;
        oy = plot.top - plot.bottom;
    }
    paper->PaintPaperAxes(painter, angle, ox, oy, fx, fy, !turned, obd ? QString() : title, window->PaperCaption());
    paper->PaintPaperCurve(painter, points, angle, ox, oy, fx, fy);
}

void PrintCurveWindow(CWndDrawCurve& window)
{
    // Tests the points drawn on screen, so a window without any gets the message before a dialog
    // opens.
    if (window.PixelPoints().empty()) {
        ShowLangMessage(65016, &window);
        return;
    }
    int orientation = 0;
    if (CDlgStatisticSpeedPrintPageSet::Ask(&window, &orientation) != IDOK)
        return;
    // PrintCurvePage reads this back to decide whether the chart must be turned, while the printer
    // gets the same choice only as its starting page orientation.
    window.SetOrientation(orientation);
    CPrinter printer;
    printer.SetLandscape(orientation == 0);
    printer.SetPageCallback(&PrintCurvePage, &window, 0);
    printer.Print(&window);
}
