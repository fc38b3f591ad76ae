// The event pane in the main window against the simulator: alarms pushed
// by the server reach the alarm list, an acknowledgement goes out and its
// reply confirms the row (or, refused, keeps it pending with a warning
// line), a text message reaches the message list, and a vehicle that goes
// offline raises its alarm row.
#include "SimLoginSupport.h"
#include "CDlgPaneEvent.h"

#include "MapLayers.h"
#include "CMgrParseAddress.h"
#include "CSimServer.h"
#include "CWebGeocoder.h"
#include "GeocodeTestLayers.h"
#include "Miravel.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "CXListCtrl.h"
#include "CZuqClientApp.h"
#include "CZuqClientDlg.h"
#include "LangTexts.h"
#include "CDlgPaneDev.h"
#include "SimDemoFleet.h"
#include "VaderId.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

namespace {

class EventPaneSim : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        theApp.LoadLanguage(GetLanguageFolder());
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(20, 6), &error)) << error;
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort()));
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
        delete s_dir;
    }
    static std::string GetLanguageFolder();

    void SetUp() override
    {
        theUIConfig.UI_StatisticControl_AckAlarm = 1;
        theUIConfig.UI_JiaXiao_Open = 1;
        theUIConfig.alarmlist_show_rowcount_max = 200;
        MakeWindows();
    }
    // The pane in the main window, with the settings as they are.
    void MakeWindows()
    {
        m_dlg.reset();
        m_events.reset();
        m_events = std::make_unique<CDlgPaneEvent>();
        m_events->Init();
        m_services.eventPane = m_events.get();
        m_dlg = std::make_unique<CZuqClientDlg>(m_services);
        m_dlg->OnInitDialog();
        m_dlg->resize(1100, 760);
        m_dlg->show();
        m_dlg->GetPaneDev()->StartReload();
        ASSERT_TRUE(PumpUntil([&] { return CVMgrDevice::GetInstance()->FindDevice(1020) != nullptr; }));
    }
    void TearDown() override
    {
        s_sim->ExecuteControl("cmdresult 21 off");
        m_dlg.reset();
        m_events.reset();
        theUIConfig = CUIConfig();
    }

    CXListCtrl* Alarms() { return m_events->AlarmList(); }
    QString State(int row) { return Alarms()->GetItemText(row, Alarms()->GetColumnCount() - 1); }
    int RowOf(const QString& vehicle, const QString& type = {})
    {
        for (int row = 0; row < Alarms()->GetItemCount(); ++row)
            if (Alarms()->GetItemText(row, 1) == vehicle &&
                (type.isEmpty() || Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1) == type))
                return row;
        return -1;
    }
    bool Acknowledge(int row)
    {
        Alarms()->setCurrentItem(Alarms()->topLevelItem(row));
        m_events->OnCommand(CDlgPaneEvent::kCmdAckAlarm);
        return true;
    }

    static CSimServer* s_sim;
    static QTemporaryDir* s_dir;
    std::unique_ptr<CDlgPaneEvent> m_events;
    CMainServices m_services;
    std::unique_ptr<CZuqClientDlg> m_dlg;
};

CSimServer* EventPaneSim::s_sim = nullptr;
QTemporaryDir* EventPaneSim::s_dir = nullptr;

std::string EventPaneSim::GetLanguageFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("Language/english").toStdString();
}

TEST_F(EventPaneSim, AnAcknowledgementReplyConfirmsTheRowOrKeepsItPending)
{
    // Bus 1-1 is 20001; the alarm goes once the window's subscription is open.
    ASSERT_TRUE(PumpUntil([] { return s_sim->ExecuteControl("alarm 20001 2") != "ok 0"; }));
    ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-1") >= 0; }));
    int row = RowOf("Bus 1-1");
    EXPECT_EQ("Warning", State(row));
    EXPECT_TRUE(m_events->HasPendingAlarms());

    // Refused (result 5): still pending, a warning line, a retry allowed.
    ASSERT_EQ("ok", s_sim->ExecuteControl("cmdresult 21 5"));
    const void* record = m_events->GetFirstAlarm();
    Acknowledge(row);
    EXPECT_TRUE(m_events->IsAckInFlight(record));
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(record); }));
    row = RowOf("Bus 1-1");
    EXPECT_EQ("Warning", State(row));
    EXPECT_TRUE(PumpUntil([&] {
        CXListCtrl* lines = m_events->EventList();
        for (int i = 0; i < lines->GetItemCount(); ++i)
            if (lines->GetItemText(i, 1).startsWith(QString::fromStdString(GetLangText(35060))))
                return true;
        return false;
    }));

    // Accepted: confirmed, nothing pending, the tab's normal colour.
    ASSERT_EQ("ok", s_sim->ExecuteControl("cmdresult 21 off"));
    Acknowledge(row);
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(record); }));
    row = RowOf("Bus 1-1");
    EXPECT_EQ("ConfirmedWarning", State(row));
    EXPECT_EQ(0, Alarms()->GetRowData(row));
    EXPECT_EQ(0u, m_events->AlarmTabColor());
}

TEST_F(EventPaneSim, MessagesAndOnlineChangesReachRowsLinesAndTab)
{
    ASSERT_EQ(4, m_events->Tabs()->count());
    ASSERT_TRUE(PumpUntil([] {
        return s_sim->ExecuteControl("alarm 20002 112 sub=1 p1=5 p2=6 v3=7 v4=8 state=1 t1=Student t2=Coach") != "ok 0";
    }));
    ASSERT_TRUE(PumpUntil([&] { return m_events->MessageList()->GetItemCount() == 1; }));
    CXListCtrl* messages = m_events->MessageList();
    EXPECT_EQ("Bus 1-2", messages->GetItemText(0, 0));
    EXPECT_EQ("Student", messages->GetItemText(0, 2));
    EXPECT_EQ("Coach", messages->GetItemText(0, 3));
    EXPECT_EQ("7", messages->GetItemText(0, 4));

    // Bus 1-3 (20003) goes offline: its alarm row and the red tab.
    m_events->SetCurrentPage(CDlgPaneEvent::kPageEvents);
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 20003 off"));
    ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-3") >= 0; }));
    EXPECT_EQ(CDlgPaneEvent::kAlarmTabColor, m_events->AlarmTabColor());
    s_sim->ExecuteControl("online 20003 on");
}

} // namespace

// Alarm rows take their addresses from each source: the address map (2)
// through the address manager, the two web sources (1, 3) through the
// simulator's reverse-geocoding endpoint. Steered to answer late, the
// endpoint never holds the window: the row shows at once, the event loop
// keeps turning while the answer is outstanding, and the cell fills later.
TEST_F(EventPaneSim, AlarmRowsTakeAddressesFromEverySource)
{
    const std::string layers = WriteGeocodeTestLayers(s_dir->path().toStdString());
    if (s_sim->TilePort() == 0) {
        ASSERT_TRUE(s_sim->StartTiles(0));
    }
    std::string error;
    ASSERT_TRUE(s_sim->Tiles()->Geocoder().Load(layers, &error)) << error;
    CMapAddressLookup addressMap;
    ASSERT_TRUE(addressMap.Load(layers, {"roads", "districts"}, 1000, &error)) << error;
    CMgrParseAddress::GetInstance()->SetAddressMap(
        [&addressMap](double lng, double lat) { return "Map " + addressMap.Lookup(lng, lat); });
    CWebGeocoder::Settings settings;
    settings.googleUrl = "http://127.0.0.1:" + std::to_string(s_sim->TilePort()) + "/reverse";
    settings.baiduUrl = settings.googleUrl + "?accept-language=en";
    auto web = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(web);
    theUIConfig.UI_ParseAddress_RealAlarmListOpen = 1;
    auto addressOf = [&](int row) { return Alarms()->GetItemText(row, m_events->AlarmAddressColumn()).toStdString(); };
    const struct {
        int source;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {2, "Map ", "Test District"}, {1, "", "Test District, Simulator"}, {3, "", "Test District, Simulator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        theUIConfig.UI_ParseAddress_Type = c.source;
        MakeWindows();
        ASSERT_GE(m_events->AlarmAddressColumn(), 0);
        const int asked = web->RequestCount();
        ASSERT_TRUE(PumpUntil([] { return s_sim->ExecuteControl("alarm 20001 2") != "ok 0"; }));
        ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-1") >= 0 && !addressOf(RowOf("Bus 1-1")).empty(); }));
        const std::string address = addressOf(RowOf("Bus 1-1"));
        EXPECT_EQ(0u, address.rfind(c.prefix, 0)) << address;
        EXPECT_EQ(address.size() - strlen(c.suffix), address.rfind(c.suffix)) << address;
        EXPECT_EQ(c.source == 2 ? 0 : 1, web->RequestCount() - asked);
    }

    // Late answers: the alarm rows come at once, their cells later.
    ASSERT_EQ("ok", s_sim->ExecuteControl("geocode slow 600"));
    const int before = Alarms()->GetItemCount();
    ASSERT_NE("ok 0", s_sim->ExecuteControl("alarm 20001 2"));
    ASSERT_NE("ok 0", s_sim->ExecuteControl("alarm 20002 2"));
    ASSERT_TRUE(PumpUntil([&] { return Alarms()->GetItemCount() == before + 2; }));
    QElapsedTimer since;
    double longest = 0;
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
        ++turns;
    });
    since.start();
    tick.start();
    ASSERT_TRUE(PumpUntil([&] { return !addressOf(0).empty() && !addressOf(1).empty(); }));
    tick.stop();
    s_sim->ExecuteControl("geocode slow 0");
    // A lookup on this thread would hold one turn for its 600 ms.
    EXPECT_GT(turns, 20);
    EXPECT_LT(longest, 400.0) << turns << " turns";
    MAP_SetGeoProvider(nullptr);
    web->Shutdown();
    CMgrParseAddress::GetInstance()->SetAddressMap(nullptr);
}
