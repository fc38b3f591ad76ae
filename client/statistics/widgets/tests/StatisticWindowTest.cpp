// The statistics window against the simulator: the tree and its pages, the
// device picker, the alarm statistic's paging and query life, the device
// status list and the mileage of a demo bus; screenshots of every page.
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/format/TextFormat.h"
#include "client/devtree/CDevSearchBox.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/core/ConditionRows.h"
#include "client/statistics/core/TrackStatistics.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/statistics/widgets/CDlgStatisticAckAlarm.h"
#include "client/statistics/widgets/CDlgStatisticBase.h"
#include "client/statistics/widgets/CDlgStatisticCategory.h"
#include "client/statistics/widgets/CDlgStatisticCondition.h"
#include "client/statistics/widgets/CDlgStatisticConditonAccOnline.h"
#include "client/statistics/widgets/CDlgStatisticConditonOther.h"
#include "client/statistics/widgets/CDlgStatisticDevInfo.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/CDlgStatisticDevStatus.h"
#include "client/statistics/widgets/CDlgStatisticFuelConsume.h"
#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"
#include "client/statistics/widgets/CDlgStatisticPublic.h"
#include "client/statistics/widgets/CDlgStatisticSpeedSelect.h"
#include "client/statistics/widgets/CDlgStatisticTemperatureSelect.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/statistics/widgets/tests/FakeStatisticServices.h"
#include "client/statistics/widgets/tests/StatisticsSimSuite.h"
#include "mapcanvas/MapLayers.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/web/CWebGeocoder.h"
#include "platform/ui/PostedEvent.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"
#include "testsupport/GeocodeTestLayers.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Buses in the model, numbered 1 to 20 with device ids 1001 to 1020 and ID numbers "20001" to
// "20020". The tests use both series as literals, so device 1003 is "20003".
constexpr int kVehicles = 20;

// The condition is never true, so PumpUntil runs its full time. Used where a test must show that
// nothing happens and so has no event to wait for.
void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The picker's answer: the item the test names, then OK.
std::function<QTreeWidgetItem*(CDlgStatisticDevList&)> g_pick;
// Counts every run of the picker, cancelled ones too; SetUp sets it back to zero.
int g_pickerRuns = 0;

// Builds the model from nothing, which also makes it the way to remove devices a test has added.
// Six buses go to a line: 20 buses need (20 + 5) / 6 = 4 groups, and the last holds only buses 19
// and 20.
void FillModel()
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    for (int g = 1; g <= (kVehicles + 5) / 6; ++g) {
        _tagDeviceGroup group{};
        group.groupId = g;
        std::snprintf(group.name, sizeof(group.name), "Line %d", g);
        group.parentId = -1;
        model->AddGroup(group);
    }
    for (int n = 1; n <= kVehicles; ++n) {
        _tagDeviceInfo info{};
        info.deviceId = 1000 + n;
        // Line and place both come from the running number: bus 8 gives 7 / 6 + 1 = 2 and 7 % 6 +
        // 1 = 2, so "Bus 2-2".
        std::snprintf(info.name, sizeof(info.name), "Bus %d-%d", (n - 1) / 6 + 1, (n - 1) % 6 + 1);
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 20000 + n);
        std::snprintf(info.lineText, sizeof(info.lineText), "Line %d", (n - 1) / 6 + 1);
        std::snprintf(info.company, sizeof(info.company), "ZUQ Bus");
        info.groupId = (n - 1) / 6 + 1;
        info.online = 1;
        info.channelCount = 4;
        model->AddDevice(info);
    }
}

// Session, device model and picker runner are made once for the suite; simulator settings,
// configuration flags and the window are set again for each test. A test changes a setting or
// flag, calls MakeWindow if the window must be built with it, selects a page by its text id and
// pumps events until the page is idle. The model is not refilled between tests, so a test that
// changes it has to put it back.
class StatisticWindow : public StatisticsSimSuite {
protected:
    static void SetUpTestSuite()
    {
        StartStatisticsSession(kVehicles);
        if (HasFatalFailure())
            return;
        FillModel();
        SetStatPickerRunner([](CDlgStatisticDevList& picker) {
            ++g_pickerRuns;
            // With no choice set, or one that finds no item, the picker is cancelled. A test that
            // leaves g_pick null therefore sees a picker that opens and yields no vehicles.
            QTreeWidgetItem* item = g_pick ? g_pick(picker) : nullptr;
            if (!item) {
                picker.OnCancel();
                return 2;
            }
            picker.Tree()->setCurrentItem(item);
            picker.OnOK();
            return 1;
        });
    }
    static void TearDownTestSuite() { StopStatisticsSession(); }

    void SetUp() override
    {
        // The simulator keeps its settings between tests. Setting all four here keeps a silent or
        // refusing server of one test out of the next, whichever way that test ended.
        s_sim->ExecuteControl("query alarms 5");
        s_sim->ExecuteControl("query points 50");
        s_sim->ExecuteControl("query refuse off");
        s_sim->ExecuteControl("query silent off");
        g_pick = nullptr;
        g_pickerRuns = 0;
        // Every statistic offered, as in the demo.
        theUIConfig.UI_StatisticControl_DevLastStatusStatistic = 1;
        theUIConfig.UI_StatisticControl_LiChengStatistic = 1;
        theUIConfig.UI_StatisticControl_LiCheng_Duration = 1;
        theUIConfig.UI_StatisticControl_AckAlarm = 1;
        theUIConfig.UI_StatisticControl_OilAbnomalStatistic = 1;
        theUIConfig.UI_StatisticControl_OilAbnomalStatistic_consume = 1;
        theUIConfig.UI_StatisticControl_SpeedSelectStatistic = 1;
        theUIConfig.UI_StatisticControl_TemperatureDetail = 1;
        // Comes last, so that the window is built with the flags above.
        MakeWindow();
    }
    void TearDown() override
    {
        // The window goes first, before the flags and the geocoder its pages use are taken back.
        m_window.reset();
        theUIConfig.UI_StatisticControl_DiskErrorOnlyLastest = 0;
        theUIConfig.UI_ParseAddress_Type = 0;
        theUIConfig.UI_ParseAddress_HisSpeedOpen = 0;
        theUIConfig.UI_ParseAddress_HisAlarmOpen = 0;
        theUIConfig.UI_ParseAddress_GpsTrackType = 0;
        theUIConfig.UI_ParseAddress_GpsTrackJGTime = 0;
        // Goes back to 1, unlike the flags around it; the slow look-up test sets it to 0.
        theUIConfig.UI_ParseAddress_GpsTrackJGMiddle = 1;
        MAP_SetGeoProvider(nullptr);
    }
    // Also called by tests that changed a flag, a service or the language after SetUp, as these
    // must be in place when a window is built. Pointers to pages of the earlier window are dead
    // after the call.
    void MakeWindow()
    {
        // Destroys the old window before the new one is made; the assignment alone would have both
        // alive for a moment.
        m_window.reset();
        m_window = std::make_unique<CDlgStatistic>(CClientModel::Process(), m_services);
        m_window->resize(1280, 720);
        m_window->show();
        QApplication::processEvents();
    }
    // A missing item is a fatal failure, but it ends only this helper: the calling test goes on
    // with the page it had. Events are processed so that the switch is complete on return.
    void Select(int textId)
    {
        QTreeWidgetItem* item = m_window->Category()->FindItem(textId);
        ASSERT_NE(nullptr, item) << textId;
        m_window->Category()->Tree()->setCurrentItem(item);
        QApplication::processEvents();
    }
    // For kinds that have a condition host only: GetPublicPage gives null for others, such as 2,
    // and the result is used unchecked.
    CDlgStatisticBase* HostPage(int kind) const { return m_window->GetPublicPage(kind)->Page(); }
    // Pending events run first so that the picture shows the page laid out. A picture that cannot
    // be saved fails the test, but does not end it.
    static void Shot(QWidget* widget, const QString& name)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder + "/statistics_" + name + ".png")) << name.toStdString();
    }
    // The picker's top item, which stands for every device; its signature lets it be assigned to
    // g_pick directly.
    static QTreeWidgetItem* Root(CDlgStatisticDevList& picker) { return picker.Tree()->topLevelItem(0); }

    // Destruction runs upwards from the window to the recorder, so the window never outlives the
    // services it was given, nor the message box service its recorder.
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
    FakeStatisticServices m_services; // outlives the window
    std::unique_ptr<CDlgStatistic> m_window;
};

} // namespace

TEST_F(StatisticWindow, AWindowNeverShownMakesNoPage)
{
    // A start that never opens the statistics makes none of its pages.
    CDlgStatistic unopened(CClientModel::Process(), m_services);
    unopened.resize(1280, 720);
    // Only children of this window are searched, so the pages of the fixture's own window, which
    // is open beside it, do not count.
    EXPECT_TRUE(unopened.findChildren<CDlgStatisticPublic*>().isEmpty());
    EXPECT_TRUE(unopened.findChildren<QTreeWidget*>().isEmpty());
    // Shown, it is the window of every other test: the first page chosen.
    unopened.show();
    QApplication::processEvents();
    EXPECT_FALSE(unopened.findChildren<CDlgStatisticPublic*>().isEmpty());
    ASSERT_NE(nullptr, unopened.CurrentPage());
    EXPECT_EQ(unopened.GetKindPage(29), unopened.CurrentPage());
    // The page begins at 237 and is 1280 - 238 = 1042 wide, so it ends one pixel before the
    // window's right edge and takes the full height.
    EXPECT_EQ(QRect(237, 0, 1280 - 238, 720), unopened.CurrentPage()->geometry());
}

// The window's services decide the export and unloading buttons, and what
// the buttons run goes to them; without them both stay disabled.
TEST_F(StatisticWindow, TheServicesDecideTheExportAndUnloadingButtons)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The answers are set before MakeWindow, and each round gets a new window, so both states
        // are seen from the start of a window's life.
        m_services.exportOn = on;
        m_services.unloadOn = on;
        m_services.exportTitles.clear();
        m_services.unloadChoices = 0;
        MakeWindow();
        auto* devInfo = static_cast<CDlgStatisticDevInfo*>(m_window->GetKindPage(29));
        ASSERT_NE(nullptr, devInfo);
        EXPECT_EQ(on, devInfo->ExportButton()->isEnabled());
        // The condition is cast with a check, because only the "other" kind of condition has an
        // unloading button; another class would give null and stop the test.
        auto* unloading = dynamic_cast<CDlgStatisticConditonOther*>(m_window->GetPublicPage(30)->Condition());
        ASSERT_NE(nullptr, unloading);
        EXPECT_EQ(on, unloading->UnloadButton()->isEnabled());
        // Qt ignores click() on a disabled button, so the same two clicks serve both rounds: one
        // export and one choice when on, none when off.
        devInfo->ExportButton()->click();
        unloading->UnloadButton()->click();
        EXPECT_EQ(on ? 1u : 0u, m_services.exportTitles.size());
        EXPECT_EQ(on ? 1 : 0, m_services.unloadChoices);
    }
    m_window.reset();
    m_services.exportOn = false;
    m_services.unloadOn = false;
}

TEST_F(StatisticWindow, TheFirstPageIsDeviceInformationAndTheTreeSwitchesPages)
{
    EXPECT_EQ(m_window->GetKindPage(29), m_window->CurrentPage());
    Select(62039); // hard disk errors
    EXPECT_EQ(m_window->GetPublicPage(12), m_window->CurrentPage());
    EXPECT_EQ(12, m_window->GetCurrentKind());
    // A group in the tree has no page of its own, so choosing it changes neither the page nor the
    // current kind.
    Select(62033); // a group keeps the page
    EXPECT_EQ(m_window->GetPublicPage(12), m_window->CurrentPage());
    Select(80082);
    EXPECT_EQ(m_window->GetKindPage(29), m_window->CurrentPage());
    EXPECT_EQ(12, m_window->GetCurrentKind()); // the last condition host stays current
    // Numbers without a page give null instead of some default page, which callers have to expect.
    EXPECT_EQ(nullptr, m_window->GetPublicPage(2));
    EXPECT_EQ(nullptr, m_window->GetKindPage(99));
}

TEST_F(StatisticWindow, ThePickerFillsOnlyItsCallersList)
{
    auto* condition = m_window->GetPublicPage(12)->Condition();
    Select(62039);
    // A starting list of one device, so that the next check shows the pick replacing the list and
    // not adding to it.
    condition->SetDeviceIdnos({"20001"});
    // Root: every device, kind 0.
    g_pick = Root;
    condition->OnChooseVehicle();
    EXPECT_EQ(static_cast<size_t>(kVehicles), condition->GetDeviceIdnos().size());
    EXPECT_EQ(LangText(11003), condition->VehicleBox()->text());
    // A group: its devices.
    g_pick = [](CDlgStatisticDevList& p) { return p.FindGroupItem(2); };
    condition->OnChooseVehicle();
    // Group 2 holds buses 7 to 12, so the 20 devices of the pick before are replaced by 6.
    EXPECT_EQ(6u, condition->GetDeviceIdnos().size());
    EXPECT_EQ("Line 2", condition->VehicleBox()->text());
    // A device from another page leaves the condition's list alone.
    auto* status = static_cast<CDlgStatisticDevStatus*>(m_window->GetKindPage(42));
    g_pick = [](CDlgStatisticDevList& p) { return p.FindDeviceItem(1003); };
    status->OnChooseVehicle();
    // Device id 1003 is turned into its ID number "20003", the form in which every page keeps its
    // vehicles.
    EXPECT_EQ(std::vector<std::string>{"20003"}, status->GetDeviceIdnos());
    EXPECT_EQ(6u, condition->GetDeviceIdnos().size());
    // The closed pickers' trees are no longer among the model's views.
    CVMgrDevice::GetInstance()->RebuildViews();
}

TEST_F(StatisticWindow, AnAlarmStatisticPagesThrough250Records)
{
    // The count is per device: 125 alarms for each of two devices make 250 records, shown as pages
    // of 100, 100 and 50.
    s_sim->ExecuteControl("query alarms 125");
    Select(62035); // emergency button
    auto* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001", "20002"});
    CDlgStatisticBase* page = host->Page();
    // Runs one paging step and returns the rows it left. It also checks that the query has started
    // by the time the click returns and that "next" is locked while it runs, so a second click
    // cannot ask for another page. It uses EXPECT because a lambda that returns a value cannot use
    // the fatal ASSERT.
    auto rowsAfter = [&](const std::function<void()>& action) {
        action();
        EXPECT_TRUE(page->IsQuerying());
        EXPECT_FALSE(page->Buttons().next->isEnabled());
        EXPECT_TRUE(PumpUntil([&] { return !page->IsQuerying(); }));
        return page->List()->GetItemCount();
    };
    EXPECT_EQ(100, rowsAfter([&] { host->Condition()->QueryButton()->click(); }));
    EXPECT_FALSE(page->Buttons().previous->isEnabled());
    EXPECT_TRUE(page->Buttons().next->isEnabled());
    EXPECT_EQ("Bus 1-1", page->List()->GetItemText(0, 1).toStdString());
    EXPECT_EQ("ZUQ Bus", page->List()->GetItemText(0, 2).toStdString());
    Shot(m_window.get(), "emergency_en");
    // Every cell shows its whole text: the times with their seconds and the
    // alarms' names widen their columns.
    {
        CXListCtrl* list = page->List();
        const QFontMetrics metrics(list->font());
        for (int row = 0; row < list->GetItemCount(); ++row)
            for (int column = 0; column < list->columnCount(); ++column) {
                const QString cell = list->GetItemText(row, column);
                // Hidden columns, empty cells and columns of 400 pixels or more are outside the
                // rule.
                if (!list->isColumnHidden(column) && !cell.isEmpty() && list->columnWidth(column) < 400) {
                    EXPECT_LE(metrics.horizontalAdvance(cell), list->columnWidth(column))
                        << "row " << row << ", column " << column << ": \"" << cell.toStdString() << "\" is cut";
                }
            }
    }
    EXPECT_EQ(100, rowsAfter([&] { page->Buttons().next->click(); }));
    EXPECT_TRUE(page->Buttons().previous->isEnabled());
    EXPECT_TRUE(page->Buttons().next->isEnabled());
    // The second page holds records 101 to 200: the last 25 of the first device, then 75 of the
    // second. Its last row therefore belongs to "Bus 1-2", which shows that paging runs across
    // devices and not within one.
    EXPECT_EQ("Bus 1-2", page->List()->GetItemText(99, 1).toStdString());
    EXPECT_EQ(50, rowsAfter([&] { page->Buttons().next->click(); }));
    EXPECT_TRUE(page->Buttons().previous->isEnabled());
    // 50 rows are fewer than a page of 100, which tells the page that nothing follows.
    EXPECT_FALSE(page->Buttons().next->isEnabled());
    EXPECT_EQ(100, rowsAfter([&] { page->Buttons().previous->click(); }));
    // The index counts from zero, so 1 is the second page, reached by going back from the third.
    EXPECT_EQ(1, page->PageIndex());
    // Every record asked for the kind's types, in its page.
    for (int row = 0; row < 100; ++row)
        ASSERT_NE(nullptr, page->RowRecord(row));
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(StatisticWindow, TheQueryButtonStopsARunningQueryAndALateRowKeepsTheRows)
{
    Select(62035);
    auto* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    CDlgStatisticBase* page = host->Page();
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsQuerying(); }));
    ASSERT_EQ(5, page->List()->GetItemCount());
    // A record the library delivered just before a stop arrives after it.
    _IDNAlarmInfo late{};
    std::strcpy(late.idNo, "20001");
    // Calls the page's callback by hand with the page as its user pointer, as the query library
    // would.
    CDlgStatisticBase::OnQueryDataCB(&late, sizeof(late), page);
    CDlgStatisticBase::OnQueryDataCB(&late, 100, page); // too short: dropped
    // Leaves time for anything the callback posted to arrive; without it the count below would
    // hold even if the row were still to come.
    Pump(50);
    EXPECT_EQ(5, page->List()->GetItemCount());
    // A query that never ends is stopped by the same button.
    s_sim->ExecuteControl("query silent on");
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(page->IsQuerying());
    EXPECT_FALSE(host->Condition()->VehicleButton()->isEnabled());
    // No events are pumped between this click and the checks, so the stop has to take effect
    // within the click itself.
    host->Condition()->QueryButton()->click();
    EXPECT_FALSE(page->IsQuerying());
    EXPECT_TRUE(host->Condition()->VehicleButton()->isEnabled());
    EXPECT_FALSE(page->Buttons().next->isEnabled());
    EXPECT_FALSE(page->Buttons().previous->isEnabled());
}

TEST_F(StatisticWindow, PagesCopyTheDeviceModelOnlyWhileTheyNeedIt)
{
    auto* status = static_cast<CDlgStatisticDevStatus*>(m_window->GetKindPage(42));
    for (int kind : {1, 8, 12})
        EXPECT_FALSE(HostPage(kind)->HoldsDeviceCopy()) << kind;
    EXPECT_FALSE(status->HoldsDeviceCopy());
    // A device renamed after the window was built: the rows show the model
    // as it is when the query runs.
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // A copy by value, not a reference into the model: it must keep the old name after the device
    // is replaced, to restore it later.
    const _tagDeviceInfo original = model->FindDevice(1001)->GetInfo();
    _tagDeviceInfo renamed = original;
    std::snprintf(renamed.name, sizeof(renamed.name), "Renamed bus");
    // Adding a device under an id the model already has replaces its data, which serves here both
    // to rename it and to restore it.
    model->AddDevice(renamed);
    Select(62035);
    auto* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !host->Page()->IsQuerying(); }));
    // Restored before the rows are checked, so a failure there cannot leave the new name to the
    // tests after it. The rows keep their texts, since they were made while the query ran.
    model->AddDevice(original);
    ASSERT_EQ(5, host->Page()->List()->GetItemCount());
    EXPECT_EQ("Renamed bus", host->Page()->List()->GetItemText(0, 1).toStdString());
    EXPECT_TRUE(host->Page()->HoldsDeviceCopy());
    // Hidden, it lets go; the rows stay.
    Select(80082);
    EXPECT_FALSE(host->Page()->HoldsDeviceCopy());
    EXPECT_EQ(5, host->Page()->List()->GetItemCount());
    // A query still running keeps the copy while its page is hidden.
    Select(62035);
    s_sim->ExecuteControl("query silent on");
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(host->Page()->IsQuerying());
    // The silent server sends nothing, so one record is handed in directly. The page takes its
    // copy of the model when a row arrives, not when the query starts, which is why the test waits
    // for it.
    _IDNAlarmInfo row{};
    std::strcpy(row.idNo, "20001");
    CDlgStatisticBase::OnQueryDataCB(&row, sizeof(row), host->Page());
    ASSERT_TRUE(PumpUntil([&] { return host->Page()->HoldsDeviceCopy(); }));
    Select(80082);
    EXPECT_TRUE(host->Page()->HoldsDeviceCopy());
    // The query would never end by itself; it is stopped here, while its page still exists.
    host->Page()->StopQuery();
}

TEST_F(StatisticWindow, AFailedQueryShowsWhyAndLeavesThePageIdle)
{
    s_sim->ExecuteControl("query refuse 5");
    Select(62035);
    auto* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !host->Page()->IsQuerying(); }));
    ASSERT_EQ(1u, m_boxes.texts.size());
    // Only the beginning is compared, because the message may go on after this text with details
    // of the failure.
    EXPECT_TRUE(m_boxes.texts[0].startsWith(LangText(35011))) << m_boxes.texts[0].toStdString();
    EXPECT_FALSE(host->Page()->Buttons().next->isEnabled());
    // The button starts and stops queries and changes its text with the state; this text shows
    // that it is ready to start again.
    EXPECT_EQ(LangText(35007), host->Condition()->QueryButton()->text());
}

TEST_F(StatisticWindow, BadTimesStartNothing)
{
    Select(62035);
    auto* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    SYSTEMTIME begin{}, end{};
    begin.wYear = end.wYear = 2024;
    begin.wMonth = end.wMonth = 5;
    begin.wDay = end.wDay = 1;
    // Begin and end are the same moment, 9:00 on one day, which is an empty range.
    begin.wHour = end.wHour = 9;
    host->Condition()->SetRange(begin, end);
    host->Condition()->QueryButton()->click();
    EXPECT_FALSE(host->Page()->IsQuerying());
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(LangText(35009), m_boxes.texts[0]);
    // Over midnight is a range.
    begin.wHour = 22;
    // From 22:00 to 06:00 the next day: the end hour is the smaller one, so the check must compare
    // whole dates and times, not hours alone.
    end.wDay = 2;
    end.wHour = 6;
    host->Condition()->SetRange(begin, end);
    host->Condition()->QueryButton()->click();
    EXPECT_TRUE(host->Page()->IsQuerying());
    ASSERT_TRUE(PumpUntil([&] { return !host->Page()->IsQuerying(); }));
}

TEST_F(StatisticWindow, HardDiskOnlyLatestHidesThePagingUntilRowsCome)
{
    theUIConfig.UI_StatisticControl_DiskErrorOnlyLastest = 1;
    // SetUp has already built a window without the flag, so a new one is needed.
    MakeWindow();
    // The page must be the one shown: isVisible is false for every child of a hidden page, and the
    // checks below would prove nothing.
    Select(62039);
    auto* host = m_window->GetPublicPage(12);
    CDlgStatisticBase* page = host->Page();
    EXPECT_FALSE(page->Buttons().next->isVisible());
    EXPECT_FALSE(page->Buttons().pageText->isVisible());
    host->Condition()->SetDeviceIdnos({"20001", "20002", "20003"});
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsQuerying(); }));
    // The server holds five alarms for each device, 15 for the three, yet one row a device is
    // listed.
    EXPECT_EQ(3, page->List()->GetItemCount()); // the latest of each device
    EXPECT_TRUE(page->Buttons().next->isVisible());
    EXPECT_FALSE(page->Buttons().pageText->isVisible());
}

TEST_F(StatisticWindow, TheStatusOfEveryChosenDeviceInOneList)
{
    Select(80285);
    auto* status = static_cast<CDlgStatisticDevStatus*>(m_window->GetKindPage(42));
    ASSERT_NE(nullptr, status);
    // No vehicle: the picker opens and nothing downloads.
    g_pick = nullptr;
    status->QueryButton()->click();
    // The picker did run and was cancelled, as no choice is set.
    EXPECT_EQ(1, g_pickerRuns);
    EXPECT_FALSE(status->IsDownloading());
    std::vector<std::string> idnos;
    // ID numbers 20001 to 20150, of which only the first 20 are in the model. The number is chosen
    // above 100, the page size of the alarm pages, to show that this list is not split.
    for (int n = 1; n <= 150; ++n)
        idnos.push_back(std::to_string(20000 + n));
    status->SetDeviceIdnos(idnos);
    status->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !status->IsDownloading(); }));
    ASSERT_EQ(150, status->List()->GetItemCount());
    EXPECT_FALSE(status->Buttons().next->isEnabled());
    EXPECT_FALSE(status->Buttons().previous->isEnabled());
    EXPECT_EQ("Bus 1-1", status->List()->GetItemText(0, 1).toStdString());
    EXPECT_EQ("20001", status->List()->GetItemText(0, 4).toStdString());
    // A device the model does not know still gets its row, with an empty name and the ID number it
    // was asked by.
    EXPECT_EQ("", status->List()->GetItemText(149, 1).toStdString()); // no such device
    EXPECT_EQ("20150", status->List()->GetItemText(149, 4).toStdString());
    // Network and link vary by device: 20005 has network 6 (unnamed).
    EXPECT_EQ("", status->List()->GetItemText(4, 18).toStdString());
    EXPECT_EQ("4G-LTE-TDD", status->List()->GetItemText(2, 18).toStdString());
    Shot(m_window.get(), "device_status_en");
}

TEST_F(StatisticWindow, ADemoBusMileageByPositionsAndByItsObdCounter)
{
    Select(84100);
    auto* mileage = static_cast<CDlgStatisticMileageSelect*>(m_window->GetKindPage(46));
    ASSERT_NE(nullptr, mileage);
    mileage->SetDevice(1001); // "Bus 1-1", 20001, with OBD
    // The served points: 50, one every 10 s from the begin, 20e-6 degrees
    // east and 15e-6 north apart, the OBD counter 3 hundredths apart.
    double km = 0;
    // Adds the distances between neighbours, latitude before longitude as GetGeoDistance takes
    // them. 50 points have 49 gaps, so the loop begins at 1.
    for (int i = 1; i < 50; ++i)
        km += GetGeoDistance((22500000 + i * 15) / 1e6, (114000000 + i * 20) / 1e6, (22500000 + (i - 1) * 15) / 1e6,
                             (114000000 + (i - 1) * 20) / 1e6);
    for (bool obd : {false, true}) {
        mileage->ObdBox()->setChecked(obd);
        mileage->QueryButton()->click();
        ASSERT_TRUE(mileage->IsQuerying());
        ASSERT_TRUE(PumpUntil([&] { return !mileage->IsQuerying(); }));
        ASSERT_EQ(1, mileage->List()->GetItemCount()) << obd;
        EXPECT_EQ("Bus 1-1", mileage->List()->GetItemText(0, 0).toStdString());
        // By the counter the distance is last minus first: 49 gaps of 3 hundredths give 1.47 km.
        // By positions it is the sum worked out above. The figure in column 6, checked next, is
        // the same for both.
        EXPECT_EQ(FormatDistance(obd ? 49 * 3 / 100.0 : km, theApp.GetSpeedUnit()),
                  mileage->List()->GetItemText(0, 7).toStdString());
        EXPECT_EQ(FormatDistance(49.0, theApp.GetSpeedUnit()), mileage->List()->GetItemText(0, 6).toStdString());
    }
    Shot(m_window.get(), "mileage_en");
}

TEST_F(StatisticWindow, AcknowledgeOneThenEveryOpenAlarmAndQueryAgain)
{
    // A full page of 100 for the one device, so "next" is enabled and "acknowledge all" has many
    // rows to cover.
    s_sim->ExecuteControl("query alarms 100");
    Select(80408);
    auto* ack = static_cast<CDlgStatisticAckAlarm*>(m_window->GetKindPage(43));
    ASSERT_NE(nullptr, ack);
    ack->SetDeviceIdnos({"20002"});
    // Pumps until the answer is complete, so the rows read after each call belong to that query
    // and not to the one before.
    auto query = [&] {
        ack->QueryButton()->click();
        EXPECT_TRUE(ack->IsQuerying());
        EXPECT_TRUE(PumpUntil([&] { return !ack->IsQuerying(); }));
    };
    query();
    ASSERT_EQ(100, ack->List()->GetItemCount());
    EXPECT_TRUE(ack->Buttons().next->isEnabled());
    // The numbers of the open rows: ackValues[0] is an alarm's number, ackValues[1] its state, 0
    // while open and 1 once acknowledged.
    std::vector<uint32_t> open;
    for (int row = 0; row < 100; ++row)
        if (ack->RowRecord(row)->ackValues[1] == 0)
            open.push_back(ack->RowRecord(row)->ackValues[0]);
    ASSERT_EQ(100u, open.size()); // the server's alarms are open until acknowledged
    // A list without rows gives the plain text colour to compare with, so the test does not depend
    // on a certain colour value.
    EXPECT_NE(CXListCtrl().GetRowTextColor(0), ack->List()->GetRowTextColor(1)); // open: marked
    // An open row offers both; an acknowledged one only "all".
    ack->List()->setCurrentItem(ack->List()->topLevelItem(2));
    EXPECT_EQ((std::vector<int>{CDlgStatisticAckAlarm::kCmdAckSelected, CDlgStatisticAckAlarm::kCmdAckAll}),
              ack->ContextCommands());
    ack->OnCommand(CDlgStatisticAckAlarm::kCmdAckSelected);
    EXPECT_EQ(std::vector<uint32_t>{ack->RowRecord(2)->ackValues[0]}, ack->AckNumbers());
    // The row changes only when the server's reply has arrived, so the command's effect must be
    // waited for.
    ASSERT_TRUE(PumpUntil([&] { return ack->RowRecord(2)->ackValues[1] == 1; }));
    EXPECT_EQ(CXListCtrl().GetRowTextColor(0), ack->List()->GetRowTextColor(2)); // acknowledged: plain
    EXPECT_NE(ack->List()->GetRowTextColor(1), ack->List()->GetRowTextColor(2));
    EXPECT_EQ(std::vector<int>{CDlgStatisticAckAlarm::kCmdAckAll}, ack->ContextCommands());
    Shot(m_window.get(), "ack_alarm_en");
    ack->OnCommand(CDlgStatisticAckAlarm::kCmdAckAll);
    // The row acknowledged before is left out: 100 - 1 = 99 numbers are sent.
    EXPECT_EQ(open.size() - 1, ack->AckNumbers().size());
    ASSERT_TRUE(PumpUntil([&] {
        for (int row = 0; row < 100; ++row)
            if (ack->RowRecord(row)->ackValues[1] == 0)
                return false;
        return true;
    }));
    // Nothing open is left: acknowledging all sends nothing.
    ack->OnCommand(CDlgStatisticAckAlarm::kCmdAckAll);
    EXPECT_TRUE(ack->AckNumbers().empty());
    // The server keeps them: the open-only query of the same page is empty.
    ack->KindBox()->setCurrentIndex(2);
    query();
    EXPECT_EQ(0, ack->List()->GetItemCount());
    ack->KindBox()->setCurrentIndex(0);
    query();
    EXPECT_EQ(100, ack->List()->GetItemCount());
    EXPECT_EQ(1u, ack->RowRecord(0)->ackValues[1]);
}

TEST_F(StatisticWindow, FuelOfADistanceAndRefusedEntries)
{
    // 5001 points have 5000 gaps of 3 hundredths each on the counter, and 5000 x 0.03 = 150 km.
    s_sim->ExecuteControl("query points 5001"); // an OBD counter 150.00 km apart
    Select(84500);
    auto* fuel = static_cast<CDlgStatisticFuelConsume*>(m_window->GetKindPage(47));
    ASSERT_NE(nullptr, fuel);
    fuel->SetDevice(1001);
    fuel->ObdBox()->setChecked(true);
    // Not a number: the query is refused with one message and the box gets its former value 7
    // back. The second click then goes through with that 7, without a new entry.
    fuel->PriceBox()->setText("seven");
    fuel->QueryButton()->click();
    EXPECT_FALSE(fuel->IsQuerying());
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(LangText(89100), m_boxes.texts[0]);
    EXPECT_EQ("7", fuel->PriceBox()->text().toStdString());
    fuel->QueryButton()->click();
    ASSERT_TRUE(fuel->IsQuerying());
    ASSERT_TRUE(PumpUntil([&] { return !fuel->IsQuerying(); }));
    ASSERT_EQ(1, fuel->List()->GetItemCount());
    EXPECT_EQ(FormatDistance(150.0, theApp.GetSpeedUnit()), fuel->List()->GetItemText(0, 5).toStdString());
    EXPECT_EQ("15.000", fuel->List()->GetItemText(0, 6).toStdString());
    // 150 km come to 15.000 of fuel, and 15.000 x 7, the price kept in the box, to 105.000.
    EXPECT_EQ("105.000", fuel->List()->GetItemText(0, 7).toStdString());
    Shot(m_window.get(), "fuel_en");
}

// A geocoder that answers after 400 ms with the position it was asked.
class CSlowGeocoder : public IMapGeoProvider {
public:
    // Atomic, because look-ups are counted on whichever thread asks while the test reads the
    // number on its own.
    std::atomic<int> calls{0};
    bool GetAddress(Source, int, double longitude, double latitude, std::string* address) override
    {
        ++calls;
        // Blocks the calling thread. If that were the user-interface thread, one turn of its event
        // loop would last at least this long, which is what the slow look-up test measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        char text[64];
        std::snprintf(text, sizeof(text), "at %.4f %.4f", longitude, latitude);
        *address = text;
        return true;
    }
    // Leaves the position as it is, so the address text shows exactly the coordinates of the
    // served point.
    bool ConvertLonLat(double longitude, double latitude, double* outLongitude, double* outLatitude) override
    {
        *outLongitude = longitude;
        *outLatitude = latitude;
        return true;
    }
};

TEST_F(StatisticWindow, SpeedBandsListExactlyTheirPoints)
{
    s_sim->ExecuteControl("query points 1001"); // every speed of 0.0-100.0 km/h once
    Select(80072);
    auto* speed = static_cast<CDlgStatisticSpeedSelect*>(m_window->GetKindPage(28));
    ASSERT_NE(nullptr, speed);
    speed->SetDevice(1002);
    struct Case {
        const char *from, *to;
        int rows;
    };
    // Both ends of a band belong to it: 60 to 60 finds one point, and a band from far below zero
    // to 10 finds 0.0 to 10.0 in steps of 0.1, which is 101. A band above every speed is a valid
    // query with no rows.
    for (const Case& c :
         {Case{"60", "60", 1}, Case{"0", "160", 1001}, Case{"-2550", "10", 101}, Case{"10050", "20000", 0}}) {
        speed->FromBox()->setText(c.from);
        speed->ToBox()->setText(c.to);
        speed->QueryButton()->click();
        // Two stages have to end: the query, and the listing of its points, which goes on in
        // passes after the last point has arrived. Waiting for the query alone could count a
        // half-filled list.
        ASSERT_TRUE(PumpUntil([&] { return !speed->IsQuerying() && !speed->IsFormatting(); }));
        EXPECT_EQ(c.rows, speed->List()->GetItemCount()) << c.from << "-" << c.to;
    }
    // Listed over many passes, the points keep the order they came in.
    speed->FromBox()->setText("0");
    speed->ToBox()->setText("160");
    speed->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !speed->IsQuerying() && !speed->IsFormatting(); }));
    ASSERT_EQ(1001, speed->List()->GetItemCount());
    for (int row = 0; row < 1001; ++row) {
        // The row's data is the point's index from zero, while the first column shows the number
        // from one.
        ASSERT_EQ(row, speed->List()->GetRowData(row));
        ASSERT_EQ(QString::number(row + 1), speed->List()->GetItemText(row, 0));
    }
    EXPECT_EQ(0u, speed->PendingPoints());
    speed->FromBox()->setText("60");
    speed->ToBox()->setText("60");
    speed->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !speed->IsQuerying() && !speed->IsFormatting(); }));
    EXPECT_EQ("60.00 km/h", speed->List()->GetItemText(0, 9).toStdString());
    // In miles the band compares miles an hour.
    theApp.SetSpeedUnit(1);
    speed->FromBox()->setText("37");
    speed->ToBox()->setText("38");
    speed->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !speed->IsQuerying() && !speed->IsFormatting(); }));
    theApp.SetSpeedUnit(0);
    // 37 to 38 miles an hour are about 59.55 to 61.16 km/h. The points run in steps of 0.1, so
    // 59.6 to 61.1 fall inside, 16 of them.
    EXPECT_EQ(16, speed->List()->GetItemCount()); // 59.6-61.1 km/h
    // A band that is no number is refused and keeps its value.
    speed->ToBox()->setText("fast");
    speed->QueryButton()->click();
    EXPECT_FALSE(speed->IsQuerying());
    // The box returns to the last value that was accepted, here the 38 of the query in miles.
    EXPECT_EQ("38", speed->ToBox()->text().toStdString());
    Shot(m_window.get(), "speed_detail_en");
}

TEST_F(StatisticWindow, TemperatureBands)
{
    s_sim->ExecuteControl("query points 100"); // 20.00 ... 24.90 degrees, twice
    Select(84051);
    // The temperature page is driven through the speed page's type, so the same boxes, button and
    // two-stage wait apply to it.
    auto* temperature = static_cast<CDlgStatisticSpeedSelect*>(m_window->GetKindPage(45));
    ASSERT_NE(nullptr, temperature);
    temperature->SetDevice(1001);
    temperature->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !temperature->IsQuerying() && !temperature->IsFormatting(); }));
    EXPECT_EQ(100, temperature->List()->GetItemCount()); // the default band -100 to 100
    temperature->FromBox()->setText("20");
    temperature->ToBox()->setText("20");
    temperature->QueryButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !temperature->IsQuerying() && !temperature->IsFormatting(); }));
    // The 100 points run through 50 values from 20.00 to 24.90 twice, and 20.00 is met once in
    // each run. As with speeds, both ends of the band count.
    ASSERT_EQ(2, temperature->List()->GetItemCount());
    EXPECT_EQ("20.00", temperature->List()->GetItemText(0, 10).toStdString());
    Shot(m_window.get(), "temperature_detail_en");
}

TEST_F(StatisticWindow, SlowAddressLookupsNeverStopTheWindowAndFillTheSameCells)
{
    auto geocoder = std::make_shared<CSlowGeocoder>();
    MAP_SetGeoProvider(geocoder);
    theUIConfig.UI_ParseAddress_Type = 1;
    theUIConfig.UI_ParseAddress_HisSpeedOpen = 1;
    theUIConfig.UI_ParseAddress_GpsTrackType = 0;
    theUIConfig.UI_ParseAddress_GpsTrackJGTime = 25;  // every third point looked up
    theUIConfig.UI_ParseAddress_GpsTrackJGMiddle = 0; // the others show the last address
    MakeWindow();
    s_sim->ExecuteControl("query points 7");
    Select(80072);
    auto* speed = static_cast<CDlgStatisticSpeedSelect*>(m_window->GetKindPage(28));
    // The address column keeps its width when the page is laid out (the
    // mileage page it is built on filled its own last column, the eighth).
    EXPECT_FALSE(speed->List()->isColumnHidden(7));
    EXPECT_EQ(300, speed->List()->columnWidth(7));
    speed->SetDevice(1001);
    speed->QueryButton()->click();
    double longest = 0;
    QElapsedTimer turn;
    // Row 6 is the last point looked up, so its address is the sign that the slow work is done;
    // the row count alone would be reached earlier.
    auto filled = [&] { return speed->List()->GetItemCount() == 7 && !speed->List()->GetItemText(6, 7).isEmpty(); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!filled() && std::chrono::steady_clock::now() < end) {
        // The loop is written out instead of using PumpUntil because each turn of the event loop
        // has to be timed alone. The pause at the end lies outside the measured time.
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(filled());
    // A look-up on the user-interface thread would hold one turn for its
    // whole 400 ms; how short the turns are is the benchmark's to show.
    EXPECT_LT(longest, 400.0);
    // The points are 10 s apart and a new look-up needs at least 25 s since the last: the points
    // at 10 and 20 s are too early, the one at 30 s is due. Seven points thus cost three calls.
    EXPECT_EQ(3, geocoder->calls.load()); // points 0, 3 and 6 (0 s, 30 s, 60 s)
    auto cell = [&](int row) { return speed->List()->GetItemText(row, 7).toStdString(); };
    const std::string first = cell(0), fourth = cell(3);
    EXPECT_EQ("at 114.0000 22.5000", first);
    EXPECT_EQ(first, cell(1));
    EXPECT_EQ(first, cell(2));
    // Point 3 lies 3 x 20e-6 degrees further east, at 114.00006, which four decimals round to
    // 114.0001. Its latitude 22.500045 still rounds to 22.5000.
    EXPECT_EQ("at 114.0001 22.5000", fourth);
    EXPECT_EQ(fourth, cell(4));
    EXPECT_EQ(fourth, cell(5));
}

// A condition page's address column from each source: the address map
// (2) through the service the program installs (the address manager's map),
// the two web sources (1, 3) through the simulator's endpoint.
TEST_F(StatisticWindow, AlarmRowsTakeAddressesFromEverySource)
{
    QTemporaryDir dir;
    const std::string layers = WriteGeocodeTestLayers(dir.path().toStdString());
    // The tile service belongs to the simulator shared by the suite and may be running already; it
    // is started only when it has no port yet.
    if (s_sim->TilePort() == 0) {
        ASSERT_TRUE(s_sim->StartTiles(0));
    }
    std::string error;
    ASSERT_TRUE(s_sim->Tiles()->Geocoder().Load(layers, &error)) << error;
    CMapAddressLookup addressMap;
    ASSERT_TRUE(addressMap.Load(layers, {"roads", "districts"}, 1000, &error)) << error;
    // The function keeps a reference to the local addressMap, so it must be taken out of the
    // manager before this test returns. The "Map " it puts in front marks the addresses that came
    // this way.
    CMgrParseAddress::GetInstance()->SetAddressMap(
        [&addressMap](double lng, double lat) { return "Map " + addressMap.Lookup(lng, lat); });
    // Leads the pages' look-up to the same manager, so source 2 runs through the service and the
    // manager down to the map above.
    m_services.addressMap = [](double lng, double lat, std::string* address) {
        return CMgrParseAddress::GetInstance()->LookUpAddressMap(lng, lat, address);
    };
    CWebGeocoder::Settings settings;
    settings.googleUrl = "http://127.0.0.1:" + std::to_string(s_sim->TilePort()) + "/reverse";
    settings.baiduUrl = settings.googleUrl + "?accept-language=en";
    auto web = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(web);
    theUIConfig.UI_ParseAddress_HisAlarmOpen = 1;
    const struct {
        int source;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {2, "Map ", "Test District"}, {1, "", "Test District, Simulator"}, {3, "", "Test District, Simulator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        theUIConfig.UI_ParseAddress_Type = c.source;
        // The source is set before the window is built, and each source gets a new window, so no
        // address of the round before can fill the cells.
        MakeWindow();
        Select(62035); // emergency button
        auto* host = m_window->GetPublicPage(8);
        host->Condition()->SetDeviceIdnos({"20001"});
        CDlgStatisticBase* page = host->Page();
        // The geocoder and its counter serve all rounds, so only the increase since this point
        // belongs to the current source.
        const int asked = web->RequestCount();
        host->Condition()->QueryButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return !page->IsQuerying(); }));
        const int rows = page->List()->GetItemCount();
        ASSERT_EQ(5, rows);
        auto address = [&](int row) { return page->List()->GetItemText(row, kConditionAddressColumn).toStdString(); };
        // The query's end does not mean the addresses are there: they are waited for separately,
        // until no row is left without one.
        ASSERT_TRUE(PumpUntil([&] {
            for (int row = 0; row < rows; ++row)
                if (address(row).empty())
                    return false;
            return true;
        }));
        for (int row = 0; row < rows; ++row) {
            // Position 0 means the address starts with the prefix. The web sources have an empty
            // prefix, which fits everything, so only the ending on the next line tells them apart
            // from the map.
            EXPECT_EQ(0u, address(row).rfind(c.prefix, 0)) << address(row);
            EXPECT_EQ(address(row).size() - strlen(c.suffix), address(row).rfind(c.suffix)) << address(row);
        }
        // Positions a few metres apart share one ask.
        EXPECT_LE(web->RequestCount() - asked, c.source == 2 ? 0 : rows);
        // The web sources must have asked at least once, otherwise the addresses would not be
        // theirs. For the map both limits are 0: it must not ask the web at all.
        EXPECT_GE(web->RequestCount() - asked, c.source == 2 ? 0 : 1);
    }
    // Taken down from the user to the used: first the window, then the service and the map
    // function that refer to local objects, then the geocoder's registration, and its shutdown
    // last.
    m_window.reset();
    m_services.addressMap = nullptr;
    CMgrParseAddress::GetInstance()->SetAddressMap(nullptr);
    MAP_SetGeoProvider(nullptr);
    web->Shutdown();
}

TEST_F(StatisticWindow, ScreenshotsOfEveryPageInBothLanguages)
{
    theUIConfig.UI_StatisticControl_DevDamageStatistic = 1;
    theUIConfig.UI_StatisticControl_DevNetFlowStatistic = 1;
    theUIConfig.UI_StatisticControl_DevWeiHuStatistic = 1;
    theUIConfig.UI_StatisticControl_DevLastStatusStatistic = 1;
    theUIConfig.UI_StatisticControl_LiChengStatistic = 1;
    theUIConfig.UI_StatisticControl_LiCheng_Duration = 1;
    theUIConfig.UI_StatisticControl_KaoQinStatistic = 1;
    for (const char* language : {"english", "chinese"}) {
        LoadLanguage(language);
        MakeWindow();
        // The first two letters name the language in the file: "_en" and "_ch".
        const QString suffix = QString("_") + QString(language).left(2);
        const std::pair<int, const char*> pages[] = {
            {80082, "device_info"}, {80093, "data_flow"},     {89084, "damaged"}, {80129, "maintenance"},
            {80104, "students"},    {80285, "device_status"}, {84100, "mileage"}, {62024, "online_offline"},
            {62032, "overspeed"},   {62039, "hard_disk"}};
        for (const auto& [textId, name] : pages) {
            Select(textId);
            Shot(m_window.get(), QString(name) + suffix);
        }
        CDlgStatisticDevList picker(CClientModel::Process().devices);
        picker.resize(320, 460);
        picker.show();
        Shot(&picker, "picker" + suffix);
        picker.OnCancel();
        // The vehicle map of a row (no map pane here: its texts).
        Select(62035);
        auto* host = m_window->GetPublicPage(8);
        host->Condition()->SetDeviceIdnos({"20001"});
        host->Condition()->QueryButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return !host->Page()->IsQuerying(); }));
        Shot(m_window.get(), "emergency" + suffix);
        int opened = 0;
        // Takes the place of running the vehicle map as a dialog: it shows the map, takes its
        // picture and returns, so the test is not held up. It refers to locals of this loop and is
        // removed right after use, before they go.
        SetVehicleMapRunner([&](CDlgStatisticVehicleMap& map) {
            ++opened;
            map.show();
            Shot(&map, "vehicle_map" + suffix);
        });
        // The double-click handler is called directly and works on the current row, so the row has
        // to be made current first.
        host->Page()->List()->setCurrentItem(host->Page()->List()->topLevelItem(0));
        host->Page()->OnRowDblClk();
        SetVehicleMapRunner(nullptr);
        EXPECT_EQ(1, opened);
    }
    LoadLanguage("english");
}

namespace {

// Keys as the keyboard delivers them: to an open pop-up first, else to
// the focused widget.
void TypeAsKeyboard(const QString& text)
{
    for (const QChar c : text) {
        QWidget* target =
            QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        ASSERT_NE(nullptr, target);
        QTest::keyClick(target, c.toLatin1());
    }
}

// Goes to an open list before the focused widget, so the same call can choose a list entry or
// confirm the dialog, depending on what is open.
void PressEnter()
{
    QWidget* target =
        QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    ASSERT_NE(nullptr, target);
    QTest::keyClick(target, Qt::Key_Return);
}

} // namespace

TEST_F(StatisticWindow, ThePickersSearchKeepsTheTypedTextAndEnterPicksThatBus)
{
    // "Bus 7-12" among buses whose names begin alike.
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    const std::pair<int, const char*> buses[] = {{2101, "Bus 7-1"}, {2112, "Bus 7-12"}, {2120, "Bus 7-120"}};
    for (const auto& [id, name] : buses) {
        _tagDeviceInfo info{};
        info.deviceId = id;
        std::snprintf(info.name, sizeof(info.name), "%s", name);
        // Device 2112 gets 25000 + 2112 = "27112", the number expected from the picker at the end.
        // The ids lie outside 1001 to 1020, so no bus of the model is replaced.
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 25000 + id);
        info.groupId = 1;
        info.online = 1;
        info.channelCount = 4;
        model->AddDevice(info);
    }
    {
        CDlgStatisticDevList picker(CClientModel::Process().devices);
        picker.resize(320, 460);
        picker.show();
        QApplication::setActiveWindow(&picker);
        // Focus, and with it the receiver of the typed keys, exists only in an active window, so
        // the test cannot type before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        picker.SearchBox()->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return picker.SearchBox()->lineEdit()->hasFocus(); }));
        TypeAsKeyboard("Bus 7-12");
        // The whole text stays; the list follows it.
        EXPECT_EQ("Bus 7-12", picker.SearchBox()->lineEdit()->text().toStdString());
        EXPECT_EQ(2, picker.SearchBox()->count()); // "Bus 7-12" and "Bus 7-120"
        EXPECT_TRUE(picker.SearchHelper()->List()->isVisible());
        // Enter picks that bus (not the first of the list) ...
        PressEnter();
        ASSERT_NE(nullptr, picker.Tree()->currentItem());
        // "Bus 7-120" also fits the typed text, but the bus whose whole name equals it is the one
        // picked.
        EXPECT_EQ(picker.FindDeviceItem(2112), picker.Tree()->currentItem());
        EXPECT_EQ("Bus 7-12", picker.SearchBox()->lineEdit()->text().toStdString());
        // The first Enter only selects in the tree. The dialog stays open until the second, so the
        // user can see the choice before taking it.
        EXPECT_TRUE(picker.isVisible());
        // ... and Enter again takes it.
        PressEnter();
        EXPECT_EQ(QDialog::Accepted, picker.result());
        // Kind 2 is a single device, in contrast to kind 0 for the root, so the list holds just
        // that one ID number.
        EXPECT_EQ(2, picker.GetSelKind());
        EXPECT_EQ(2112, picker.GetSelId());
        EXPECT_EQ(std::vector<std::string>{"27112"}, picker.GetIdnos());
    }
    {
        // A text that names several buses picks none; an arrowed entry is
        // picked as chosen.
        CDlgStatisticDevList picker(CClientModel::Process().devices);
        picker.show();
        QApplication::setActiveWindow(&picker);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        picker.SearchBox()->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return picker.SearchBox()->lineEdit()->hasFocus(); }));
        QTreeWidgetItem* before = picker.Tree()->currentItem();
        TypeAsKeyboard("Bus 7-1 ");
        EXPECT_EQ("Bus 7-1 ", picker.SearchBox()->lineEdit()->text().toStdString());
        picker.SearchBox()->lineEdit()->setText("Bus 7");
        // Setting a line edit's text from code does not count as typing in Qt, so the change is
        // reported to the picker by hand.
        picker.OnSearchEditChange("Bus 7");
        PressEnter();
        // All three buses fit "Bus 7" and none equals it, so Enter leaves the current item alone
        // and the dialog open.
        EXPECT_EQ(before, picker.Tree()->currentItem());
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(3, picker.SearchBox()->count());
        ASSERT_TRUE(picker.SearchHelper()->List()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ("Bus 7", picker.SearchBox()->lineEdit()->text().toStdString()); // still the typed text
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Two steps down reach the second of the three entries, "Bus 7-12". An entry chosen by
        // arrow is picked although the typed text alone names no single bus.
        EXPECT_EQ(picker.FindDeviceItem(2112), picker.Tree()->currentItem());
        picker.OnCancel();
    }
    // Removes the three added buses, as the model is shared with the tests that follow.
    FillModel();
}

// The window closed while an alarm query runs: the result page ends its
// query as it goes, after the condition dialog beside it went, without
// touching that dialog.
TEST_F(StatisticWindow, ClosedWhileAQueryRunsTheWindowGoesWhole)
{
    s_sim->ExecuteControl("query silent on");
    Select(62035);
    CDlgStatisticPublic* host = m_window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    host->Condition()->QueryButton()->click();
    ASSERT_TRUE(host->Page()->IsQuerying());
    // The destruction itself is the test: there is nothing to compare afterwards, and it passes if
    // the window goes with its query still running and nothing crashes.
    m_window.reset();
}

// Counts the acknowledgement replies delivered to acknowledged-alarm pages.
class AckReplySpy : public QObject {
public:
    int delivered = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Adds one for an event that carries an acknowledgement reply for this page class and
        // nothing for all others. Returning false lets every event go on to its receiver, so
        // watching changes nothing.
        delivered += PostedPayloadOf<CDlgStatisticAckAlarm, CMngCmdMsgPtr>(e) != nullptr;
        return false;
    }
};

// The acknowledgement's reply comes on the command manager's thread, which
// the page does not own: a reply reported after the page went is not
// posted (and released by the callback), one reported while it lives is.
TEST_F(StatisticWindow, AnAcknowledgementReplyAfterThePageWentIsNotPosted)
{
    AckReplySpy spy;
    qApp->installEventFilter(&spy);
    // Made without a window or parent, so that the test alone decides when the page goes.
    auto* page = new CDlgStatisticAckAlarm(CClientModel::Process(), m_services);
    // Fetched while the page lives and used again after its deletion. It is what the callback gets
    // in place of the page's address, and it must stay valid so that the callback can find the
    // page gone.
    void* user = page->LiveUser();
    _IDNMngCmdMsg living{}, late{};
    living.errorCode = late.errorCode = 1; // a refused acknowledgement changes no row
    CDlgStatisticAckAlarm::OnAckResultCB(&living, user);
    // Shows that a reply is posted and seen while the page lives; without this the count at the
    // end would prove little.
    ASSERT_TRUE(PumpUntil([&] { return spy.delivered == 1; }));
    delete page;
    CDlgStatisticAckAlarm::OnAckResultCB(&late, user);
    // Gives a reply posted by mistake the chance to be delivered and counted before the final
    // check.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(1, spy.delivered);
}
