// The work area's panes tied as the client ties them, offscreen, against the
// simulator through the real server client library: the main window with
// its device tree and the device information pane that follows the tree,
// the live preview pane, the event pane's monitoring list and the main map
// pane with the client's map host.
// - A bus clicked on the map becomes the operator's vehicle everywhere: the
//   map rings it, the tree selects it and the device information shows it.
// - A channel asked for again names the cell that plays it as the cell's
//   title does (1 for the first cell), from the tree and from the map.
// - A cell chosen in the split view brings its vehicle up; on a street map
//   the map selects it only when the operator's setting says so.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CMainWindowPreviewHost.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/CMapPaneHost.h"
#include "client/karvela/StartSettings.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/treepane/CDlgPaneDev.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CLiveMedia.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/CPVTitleWnd.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/SimLoginSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

SimCompany TwoBuses()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}};
    for (int d = 0; d < 2; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1;
        device.channels = 4;
        device.online = true;
        // Two routes far enough apart that the two markers never overlap.
        device.route = {{113.2 + d * 0.05, 23.1}, {113.21 + d * 0.05, 23.11}};
        company.devices.push_back(device);
    }
    return company;
}

class WorkAreaSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        // The language's texts by their ids, so a check names its text.
        theApp.LoadLanguage(QDir(QCoreApplication::applicationDirPath()).filePath("Language/english").toStdString());
        CSimFleet fleet;
        fleet.AddCompany(TwoBuses());
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort(), "zuq"));
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVehicleRunning::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        theUIConfig = CUIConfig();
        theUIConfig.map_search_vehicle_support = 1; // a click on a marker reaches the pane
        theApp.SetGpsFix(0);
        theApp.SetVehiCount(10);
        m_preview = std::make_unique<CDlgPanePreview>(CClientModel::Process(), CLiveMedia::Process());
        m_preview->OnInitDialog();
        m_services.preview = m_preview.get();
        m_map = std::make_unique<CDlgPaneMap>(CClientModel::Process(), CDlgPaneMap::kModeMain);
        m_map->OnInitDialog();
        m_services.map = m_map.get();
        m_monitorMap = std::make_unique<CMonitorMapOnPane>(m_map.get());
        m_models = std::make_unique<CEventModels>(CClientModel::Process(), ReadSessionSettings());
        m_events = std::make_unique<CDlgPaneEvent>(CClientModel::Process(), *m_models);
        m_models->Monitors().SetMap(m_monitorMap.get());
        m_events->Init();
        // As the login session at its start: the subscription's records come
        // to the lists.
        m_models->StartRunning();
        m_services.eventPane = m_events.get();
        m_services.alarmList = m_models.get();
        m_services.monitorList = m_models.get();
        m_lookup.emplace(CClientModel::Process());
        m_info = new CDlgPaneDevInfo(*m_lookup); // the main window's camera pane would own it
        m_services.selectionFollowers.push_back(m_info);
        m_services.devInfoPane = m_info;
        m_window.Make(CClientModel::Process(), m_services);
        m_current = m_window.get();
        m_host = std::make_unique<CMapPaneHost>(&m_current, m_preview.get(), *m_events, nullptr, nullptr);
        m_map->SetHost(m_host.get());
        m_window.Start();
        m_window->resize(1200, 800);
        m_window->show();
        Tree()->StartReload();
        ASSERT_TRUE(PumpUntil([&] { return Tree()->FindDeviceItem(1002) != nullptr; }));
    }
    void TearDown() override
    {
        m_map->SetHost(nullptr);
        while (m_events->Models().GetMonitorRowCount() > 0)
            m_events->Models().RemoveMonitorRow(0);
        m_models->Monitors().SetMap(nullptr);
        for (int i = 0; i < m_preview->GetPageCount(); ++i)
            if (CDlgPaneView* page = m_preview->GetViewPage(i))
                page->CloseAllCells();
        m_current = nullptr;
        m_window.reset();
        delete m_info;
        m_events.reset();
        m_models.reset();
        m_monitorMap.reset();
        m_map.reset();
        m_preview.reset();
        theUIConfig = CUIConfig();
    }

    CDlgPaneDev* Tree() const { return m_window->GetPaneDev(); }
    static CVDvsDevice* Bus(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    int TreeSelection() const
    {
        CVDvsDevice* device = Tree()->GetSelectedDevice(nullptr);
        return device ? device->GetId() : 0;
    }
    _tagVehicleMarker* Marker(int id)
    {
        _tagVehicleMarker* marker = nullptr;
        VehicleMarkerTexts texts;
        return m_events->GetMonitorMarkerTexts(Bus(id), &marker, &texts) ? marker : nullptr;
    }
    // Where the marker of a bus stands on the screen of the canvas, once
    // its position came.
    bool MarkerPoint(int id, QPoint* point)
    {
        CMapCanvas* canvas = MiravelMapCanvas(m_map->GetMap());
        _tagVehicleMarker* marker = Marker(id);
        const CMapCanvas::Marker* onMap = marker && marker->markerId ? canvas->FindMarker(marker->markerId) : nullptr;
        if (!onMap || !onMap->placed)
            return false;
        *point = canvas->ToScreen(onMap->pos.lng, onMap->pos.lat).toPoint();
        return canvas->rect().contains(*point) && canvas->MarkerAt(*point) == marker->markerId;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline CSimServer* s_sim = nullptr;
    CMainServices m_services;
    std::unique_ptr<CDlgPanePreview> m_preview;
    std::unique_ptr<CDlgPaneMap> m_map;
    std::unique_ptr<CMonitorMapOnPane> m_monitorMap;
    std::unique_ptr<CEventModels> m_models;
    std::unique_ptr<CDlgPaneEvent> m_events;
    std::optional<CModelFormatLookup> m_lookup;
    CDlgPaneDevInfo* m_info = nullptr;
    CMainWindowOwner m_window;
    CZuqClientDlg* m_current = nullptr;
    std::unique_ptr<CMapPaneHost> m_host;
};

} // namespace

TEST_F(WorkAreaSimTest, ABusClickedOnTheMapIsSelectedInTheTreeAndShownInTheDeviceInformation)
{
    ASSERT_EQ(1, m_events->Models().AddMonitorVehicle(Bus(1001), false, false));
    ASSERT_EQ(1, m_events->Models().AddMonitorVehicle(Bus(1002), false, false));
    s_sim->StartFleetClock(200);
    CMapCanvas* canvas = MiravelMapCanvas(m_map->GetMap());
    ASSERT_NE(nullptr, canvas);
    // The operator's vehicle so far: bus 1, picked in the tree.
    Tree()->SelectDevice(1001);
    ASSERT_EQ(1001, TreeSelection());
    ASSERT_EQ(1001, m_info->GetShownDeviceId());
    // Bus 2 in sight on the map.
    QPoint at;
    ASSERT_TRUE(PumpUntil([&] {
        if (_tagVehicleMarker* marker = Marker(1002); marker && marker->markerId)
            canvas->CenterMarker(marker->markerId);
        return m_map->isVisible() && MarkerPoint(1002, &at);
    })) << "bus 2's marker never stood on the visible map";

    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(Marker(1002)->markerId, canvas->SelectedMarker()) << "the map rings bus 2";
    EXPECT_EQ(1002, TreeSelection()) << "the tree selects bus 2";
    EXPECT_EQ(1002, m_info->GetShownDeviceId()) << "the device information shows bus 2";

    // A second click takes the ring off; the tree and the information stay.
    ASSERT_TRUE(MarkerPoint(1002, &at));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    EXPECT_NE(Marker(1002)->markerId, canvas->SelectedMarker());
    EXPECT_EQ(1002, TreeSelection());
    EXPECT_EQ(1002, m_info->GetShownDeviceId());
}

TEST_F(WorkAreaSimTest, AChannelAskedForAgainNamesItsCellAsTheCellsTitleShowsIt)
{
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scopedBoxes(&boxes);
    const std::string already = "This channel already plays in cell 1.";
    ASSERT_EQ(GetLangText(16047), "This channel already plays in cell %d.");
    // Bus 1's channel 1 from the tree: it plays in the first cell, whose
    // title reads 1.
    Tree()->PreviewChannel(1001, 0, 0, nullptr, nullptr);
    CDlgPaneView* page = m_preview->GetViewPage(0);
    ASSERT_TRUE(page->GetCell(0)->IsPlayingLive(1001, 0, 0));
    EXPECT_EQ("1", page->GetCell(0)->TitleWnd()->GetNumberText());
    EXPECT_TRUE(boxes.texts.empty());
    // Asked for again from the tree.
    Tree()->PreviewChannel(1001, 0, 0, nullptr, nullptr);
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(already, boxes.texts[0].toStdString());
    // And from the channel menu of bus 1's marker on the map.
    theApp.SetDblClkMainStream(0);
    ASSERT_EQ(1, m_events->Models().AddMonitorVehicle(Bus(1001), false, false));
    ASSERT_TRUE(PumpUntil([&] { return Marker(1001) && Marker(1001)->markerId; }));
    ASSERT_TRUE(m_host->PreviewShown());
    CDlgPaneMap::MarkerMenuCallback(Marker(1001)->markerId, 0, 0, m_map.get());
    ASSERT_TRUE(PumpUntil([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(already, boxes.texts[1].toStdString());
}

// A cell chosen in the split view brings its vehicle's monitoring row up
// through the main window's preview host. On a map that labels vehicles
// itself (kind 1) the map selects the vehicle only when the setting
// select_vehicle_after_devicetree_select says so, as the device tree does.
TEST_F(WorkAreaSimTest, ACellsVehicleIsSelectedOnAStreetMapOnlyWhenTheSettingSaysSo)
{
    theUIConfig.UI_InitMapType = 1; // the client's settings name no map kind
    CDlgPaneMap street(CClientModel::Process(), CDlgPaneMap::kModeMain);
    street.OnInitDialog();
    ASSERT_EQ(1, street.GetMapType());
    street.resize(600, 400);
    CMonitorMapOnPane streetMarkers(&street);
    CMainWindowPreviewHost host(CClientModel::Process(), m_window.get(), &m_services);
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        SetPreviewHost(nullptr);
        for (int i = 0; i < m_preview->GetPageCount(); ++i)
            if (CDlgPaneView* page = m_preview->GetViewPage(i))
                page->CloseAllCells();
        while (m_events->Models().GetMonitorRowCount() > 0)
            m_events->Models().RemoveMonitorRow(0);
        m_models->Monitors().SetMap(m_monitorMap.get());
        m_services.map = m_map.get();
    }};
    // The work area's map is the street map, its markers the monitoring
    // list's. Rows the login's first statuses brought already keep their
    // markers on the map they were made on: they go first, so every row
    // has its marker on the street map.
    m_services.map = &street;
    while (m_events->Models().GetMonitorRowCount() > 0)
        m_events->Models().RemoveMonitorRow(0);
    m_models->Monitors().SetMap(&streetMarkers);
    SetPreviewHost(&host);
    ASSERT_EQ(1, m_events->Models().AddMonitorVehicle(Bus(1001), false, false));
    s_sim->StartFleetClock(200);
    CMapCanvas* canvas = MiravelMapCanvas(street.GetMap());
    ASSERT_NE(nullptr, canvas);
    ASSERT_TRUE(PumpUntil([&] {
        _tagVehicleMarker* marker = Marker(1001);
        const CMapCanvas::Marker* onMap = marker && marker->markerId ? canvas->FindMarker(marker->markerId) : nullptr;
        return onMap && onMap->placed;
    })) << "bus 1's marker never stood on the map: row marker "
        << (Marker(1001) ? static_cast<long long>(Marker(1001)->markerId) : -1LL) << ", rows "
        << m_events->Models().GetMonitorRowCount() << " first " << m_events->Models().GetMonitorRowDeviceId(0)
        << " second "
        << (m_events->Models().GetMonitorRowCount() > 1 ? m_events->Models().GetMonitorRowDeviceId(1) : -1);
    Tree()->PreviewChannel(1001, 0, 0, nullptr, nullptr);
    CDlgPaneView* page = m_preview->GetViewPage(0);
    ASSERT_TRUE(page->GetCell(0)->IsPlayingLive(1001, 0, 0));

    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        theUIConfig.select_vehicle_after_devicetree_select = setting;
        street.SelectVehicleMarker(nullptr, 0);
        ASSERT_NE(Marker(1001)->markerId, canvas->SelectedMarker());
        page->SelectCell(0);
        EXPECT_EQ(setting != 0, Marker(1001)->markerId == canvas->SelectedMarker());
    }
}
