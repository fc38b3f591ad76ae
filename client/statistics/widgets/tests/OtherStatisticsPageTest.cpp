// The other statistics' report pages in the statistics window against the
// simulator: the damage ratio's days and average, the mileage by vehicle,
// the user log without vehicles and with its filters, paging of a full
// page, a short record; screenshots in both languages.
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/statistics/widgets/CDlgStatisticCategory.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/CDlgStatisticOtherNomal.h"
#include "client/statistics/widgets/tests/FakeStatisticServices.h"
#include "client/statistics/widgets/tests/StatisticsSimSuite.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Fleet size of this suite, and the factor behind its expected counts: 25 records a vehicle make 4
// x 25 = 100 rows, exactly one full page. Changing it breaks the literal counts in the tests as
// well as those written with the constant.
constexpr int kVehicles = 4;

// Counts runs of the installed picker runner, so a test can tell a query that asked for vehicles
// from one that did not. It is global because the runner is installed once for the suite and
// captures nothing.
int g_pickerRuns = 0;

// The simulator session and the picker runner live for the whole suite, while the window, message
// recorder and services are made anew for each test. A test goes through Open to reach a page by
// its tree item, chooses vehicles where the report needs them, sets the range, then lets RunQuery
// pump events until the page is idle before it reads the list.
class OtherStatisticsPage : public StatisticsSimSuite {
protected:
    static void SetUpTestSuite()
    {
        // A fatal assertion inside StartStatisticsSession returns only from that function, so its
        // failure has to be checked here before going on.
        StartStatisticsSession(kVehicles);
        if (HasFatalFailure())
            return;
        // Every vehicle of the simulator's fleet is chosen: the picker's
        // root, then OK.
        SetStatPickerRunner([](CDlgStatisticDevList& picker) {
            ++g_pickerRuns;
            picker.Tree()->setCurrentItem(picker.Tree()->topLevelItem(0));
            picker.OnOK();
            // Reports the OK that just ran; the other window suite's runner returns 2 after
            // OnCancel.
            return 1;
        });
    }
    static void TearDownTestSuite() { StopStatisticsSession(); }
    void SetUp() override
    {
        // The session is shared, so the record count is set back before every test; the paging
        // test raises it to 25. The count is per vehicle: 3 gives 3 x 4 = 12 rows on the pages
        // that list plain records.
        s_sim->ExecuteControl("query other 3");
        g_pickerRuns = 0;
        FillModelWithOneLine(kVehicles, [](_tagDeviceInfo& info) {
            std::snprintf(info.name, sizeof(info.name), "Bus %d", info.deviceId - 1000);
            info.channelCount = 0;
        });
        // The reports are switched on before the window is built and shown, so that Open finds
        // their items in its tree.
        for (int* flag :
             {&theUIConfig.UI_StatisticControl_DevDamageRatioStatistic,
              &theUIConfig.UI_StatisticControl_CustomerStatistic, &theUIConfig.UI_StatisticControl_LiChengStatistic,
              &theUIConfig.UI_StatisticControl_UserLogStatistic, &theUIConfig.UI_StatisticControl_DevCtrlLogStatistic,
              &theUIConfig.UI_StatisticControl_KaoQinStatistic, &theUIConfig.UI_StatisticControl_OilAbnomalStatistic,
              &theUIConfig.UI_StatisticControl_OilAbnomalStatistic_warnning})
            *flag = 1;
        m_window = std::make_unique<CDlgStatistic>(CClientModel::Process(), m_services);
        m_window->resize(1280, 720);
        m_window->show();
        QApplication::processEvents();
    }
    // The window goes here, while the simulator session and the fixture's services still exist.
    void TearDown() override { m_window.reset(); }

    // Goes the user's way, through the tree, so the page is also the one shown. Returns null after
    // recording a failure; callers must check it before use.
    CDlgStatisticOtherNomal* Open(int textId, int treeKind)
    {
        QTreeWidgetItem* item = m_window->Category()->FindItem(textId);
        EXPECT_NE(item, nullptr) << textId;
        // EXPECT_NE does not leave the function, and the fatal ASSERT form cannot be used in a
        // function that returns a value, hence the explicit return.
        if (!item)
            return nullptr;
        m_window->Category()->Tree()->setCurrentItem(item);
        QApplication::processEvents();
        // The dynamic cast gives null for a missing page and for a page of another class, so the
        // one check below covers both.
        auto* page = dynamic_cast<CDlgStatisticOtherNomal*>(m_window->GetKindPage(treeKind));
        EXPECT_NE(page, nullptr) << treeKind;
        return page;
    }
    static void SetRange(CDlgStatisticOtherNomal* page, QDate begin, QDate end)
    {
        // The date editors are found by object name, 1222 for the begin and 1223 for the end; 1224
        // and 1225 are the matching times. The result is used unchecked, so a renamed editor
        // crashes the test instead of failing it.
        page->findChild<QDateEdit*>("picker1222")->setDate(begin);
        page->findChild<QDateEdit*>("picker1223")->setDate(end);
    }
    // True means only that the page is idle. A query that was refused is idle at once and passes
    // too, so each caller must also check the rows.
    static bool RunQuery(CDlgStatisticOtherNomal* page)
    {
        page->OnQuery();
        return PumpUntil([page] { return !page->IsQuerying(); });
    }
    void Shot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(ZUQ_SCREENSHOT_DIR);
        QApplication::processEvents();
        widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/statistics_report_" + name + ".png");
    }

    // Members are destroyed in reverse order: the window, the statistic services, the message box
    // service, then the recorder it points to. Keep this order when adding members.
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
    FakeStatisticServices m_services; // outlives the window
    std::unique_ptr<CDlgStatistic> m_window;
};

} // namespace

TEST_F(OtherStatisticsPage, DamageRatioListsEveryDayWithTheAverageFirst)
{
    CDlgStatisticOtherNomal* page = Open(80135, 36);
    ASSERT_NE(page, nullptr);
    page->OnQuery(); // no vehicle yet: the picker
    ASSERT_EQ(g_pickerRuns, 1);
    SetRange(page, QDate(2026, 12, 7), QDate(2026, 12, 9));
    ASSERT_TRUE(RunQuery(page));
    CXListCtrl* list = page->List();
    ASSERT_EQ(list->GetItemCount(), 4) << "summary and three days";
    EXPECT_EQ(list->GetItemText(0, 1), QString::fromStdString(GetLangText(80136)));
    EXPECT_EQ(list->GetItemText(1, 1), "2026-12-07");
    // The server has nothing for the 8th: a row of its own, in date order.
    EXPECT_EQ(list->GetItemText(2, 1), "2026-12-08");
    EXPECT_EQ(list->GetItemText(2, 2), "0.00%");
    EXPECT_EQ(list->GetItemText(2, 5), QString::number(kVehicles));
    // Two zero texts are told apart: the day without any record reads "0.00%", this day, which has
    // records, reads "0%". Both count as zero in the average.
    EXPECT_EQ(list->GetItemText(3, 2), "0%") << "c equal to b";
    EXPECT_EQ(list->GetItemText(1, 2), "25.00%");
    // The mean over all three days, the empty one included: (25.00 + 0 + 0) / 3 = 8.33.
    EXPECT_EQ(list->GetItemText(0, 2), "8.33%");
    Shot(page, "damage_ratio");
}

TEST_F(OtherStatisticsPage, MileageByVehicleOneRowEach)
{
    CDlgStatisticOtherNomal* page = Open(80199, 40);
    ASSERT_NE(page, nullptr);
    page->OnChooseVehicle();
    SetRange(page, QDate(2026, 12, 7), QDate(2026, 12, 8));
    ASSERT_TRUE(RunQuery(page));
    CXListCtrl* list = page->List();
    ASSERT_EQ(list->GetItemCount(), kVehicles);
    EXPECT_EQ(list->GetItemText(0, 1), "Bus 1");
    EXPECT_EQ(list->GetItemText(0, 4), "2026-12-08") << "the last day";
    EXPECT_EQ(list->GetItemText(0, 5), "100.00 km");
    EXPECT_EQ(list->GetItemText(0, 6), "150.00 km");
    // The distance is the difference of the two readings before it: 150.00 - 100.00 = 50.00 km.
    EXPECT_EQ(list->GetItemText(0, 7), "50.00 km");
    Shot(page, "mileage_by_vehicle");
}

TEST_F(OtherStatisticsPage, UserLogRunsWithoutVehiclesAndFilters)
{
    CDlgStatisticOtherNomal* page = Open(80204, 41);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->LogEvent()->count(), 1) << "all types: only the all-events item";
    ASSERT_TRUE(RunQuery(page));
    // The picker never ran, so this report, unlike the damage ratio, starts without a vehicle
    // list.
    EXPECT_EQ(g_pickerRuns, 0);
    EXPECT_EQ(page->List()->GetItemCount(), 36);
    page->LogType()->setCurrentIndex(2); // vehicle operations
    // Choosing a type refills the event box, from the single item to ten, so an event can be
    // chosen only after its type.
    EXPECT_EQ(page->LogEvent()->count(), 10);
    ASSERT_TRUE(RunQuery(page));
    EXPECT_EQ(page->List()->GetItemCount(), 15);
    // Selects by the item's data, not by its position, so the order of the events does not matter
    // here.
    page->LogEvent()->setCurrentIndex(page->LogEvent()->findData(2));
    ASSERT_TRUE(RunQuery(page));
    ASSERT_EQ(page->List()->GetItemCount(), 3);
    EXPECT_EQ(page->List()->GetItemText(0, 4), QString::fromStdString(GetLangText(80218)));
    EXPECT_TRUE(page->List()->GetItemText(0, 5).isEmpty());
    Shot(page, "user_log");
}

TEST_F(OtherStatisticsPage, AFullPageEnablesOnlyNextAndBadTimesStartNothing)
{
    s_sim->ExecuteControl("query other 25"); // 4 vehicles x 25 = one full page
    CDlgStatisticOtherNomal* page = Open(80051, 25);
    ASSERT_NE(page, nullptr);
    page->OnChooseVehicle();
    ASSERT_TRUE(RunQuery(page));
    EXPECT_EQ(page->List()->GetItemCount(), 100);
    EXPECT_FALSE(page->Buttons().previous->isEnabled());
    EXPECT_TRUE(page->Buttons().next->isEnabled());
    page->OnNextPage();
    ASSERT_TRUE(PumpUntil([page] { return !page->IsQuerying(); }));
    // The first page held exactly 100 rows, and a full page is enough to enable "next" although
    // nothing follows. The page after it is therefore empty, and only "previous" leads on.
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    EXPECT_TRUE(page->Buttons().previous->isEnabled());
    EXPECT_FALSE(page->Buttons().next->isEnabled());
    Shot(page, "customer_counts");

    // A record shorter than its kind is dropped, never read past.
    CDlgStatisticOtherNomal::OnQueryDataCB(17, "short", 5, page);
    // Gives a wrongly accepted record the chance to reach the list before the count is read.
    QApplication::processEvents();
    EXPECT_EQ(page->List()->GetItemCount(), 0);

    // Equal begin and end on one day: refused, nothing starts.
    SetRange(page, QDate(2026, 12, 7), QDate(2026, 12, 7));
    page->findChild<QTimeEdit*>("picker1224")->setTime(QTime(8, 0));
    page->findChild<QTimeEdit*>("picker1225")->setTime(QTime(8, 0));
    // Emptied so that the single text expected below can come only from this refusal.
    m_boxes.texts.clear();
    page->OnQuery();
    EXPECT_FALSE(page->IsQuerying());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], QString::fromStdString(GetLangText(35009)));
}

// A result's cells show their whole texts: a column narrower than its rows'
// times or alarm names grows to fit them, in both languages.
TEST_F(OtherStatisticsPage, ResultColumnsShowTheirWholeTexts)
{
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        // Built after the language is loaded, so the new window's texts are in it. The new window
        // exists before the assignment destroys the old one.
        m_window = std::make_unique<CDlgStatistic>(CClientModel::Process(), m_services);
        m_window->resize(1280, 720);
        m_window->show();
        for (const auto& [text, kind] : std::vector<std::pair<int, int>>{{80167, 37}, {89054, 27}, {89098, 33}}) {
            CDlgStatisticOtherNomal* page = Open(text, kind);
            ASSERT_NE(page, nullptr);
            page->OnChooseVehicle();
            ASSERT_TRUE(RunQuery(page));
            CXListCtrl* list = page->List();
            ASSERT_GT(list->GetItemCount(), 0);
            const QFontMetrics metrics(list->font());
            for (int row = 0; row < list->GetItemCount(); ++row)
                for (int column = 0; column < list->columnCount(); ++column) {
                    const QString cell = list->GetItemText(row, column);
                    // Hidden columns and empty cells have nothing to cut, and columns of 400
                    // pixels or more are left out of the rule.
                    if (list->isColumnHidden(column) || cell.isEmpty() || list->columnWidth(column) >= 400)
                        continue;
                    EXPECT_LE(metrics.horizontalAdvance(cell), list->columnWidth(column))
                        << language << " page " << kind << ", row " << row << ", column " << column << ": \""
                        << cell.toStdString() << "\" is cut";
                }
        }
    }
    // The language belongs to the application object and outlives the test, so English is put back
    // for the tests that follow.
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
}

TEST_F(OtherStatisticsPage, ScreenshotsOfTheOtherReportsInChinese)
{
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/chinese");
    m_window = std::make_unique<CDlgStatistic>(CClientModel::Process(), m_services);
    m_window->resize(1280, 720);
    m_window->show();
    for (const auto& [text, kind] : std::vector<std::pair<int, int>>{{80167, 37}, {89054, 27}, {89098, 33}}) {
        CDlgStatisticOtherNomal* page = Open(text, kind);
        ASSERT_NE(page, nullptr);
        page->OnChooseVehicle();
        ASSERT_TRUE(RunQuery(page));
        // Three records for each of the four vehicles, as SetUp ordered from the simulator: 12
        // rows.
        EXPECT_EQ(page->List()->GetItemCount(), 3 * kVehicles);
        Shot(m_window.get(), QString("chinese_%1").arg(kind));
    }
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
}
