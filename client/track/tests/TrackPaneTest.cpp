// The map marks pane and the track replay pane against the simulator: the
// mark table's download, upload, change, delete and refusal; a demo bus's
// track queried, listed and replayed on a recording map; the "*.gps"
// export; screenshots.
#include "CDlgLoadUserPoint.h"
#include "CDlgOpMapTabInfo.h"
#include "CDlgPaneMyMapInfo.h"
#include "CDlgPaneTrackNew.h"
#include "CSimServer.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "CVMgrMyMapInfomation.h"
#include "CXListCtrl.h"
#include "CZuqClientApp.h"
#include "ExcelOperate.h"
#include "LangMessageBox.h"
#include "LangTexts.h"
#include "MyMapInfoRecord.h"
#include "RecordingMessageBoxes.h"
#include "SimDemoFleet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kVehicles = 4;

bool PumpUntil(const std::function<bool()>& condition, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::atomic<int> g_loginStatus{-1};
void OnLoginStatus(int status, void*)
{
    g_loginStatus = status;
}

// The map viewer's track calls, in order.
class RecordingTrackMap : public ITrackMapView {
public:
    std::vector<std::string> calls;
    int tracks = 0;
    Track CreateTrack() override
    {
        calls.push_back("create");
        return reinterpret_cast<Track>(static_cast<intptr_t>(++tracks));
    }
    void FreeTrack(Track t) override { calls.push_back("free " + std::to_string(reinterpret_cast<intptr_t>(t))); }
    void SetMarkerMaxCount(Track, int count) override { calls.push_back("max " + std::to_string(count)); }
    void AddPoint(Track, const std::string&, const std::string&) override { calls.push_back("point"); }
    void DrawLine(Track) override { calls.push_back("line"); }
    int SetPointIndex(Track, int index, int end) override
    {
        calls.push_back("index " + std::to_string(index) + " " + std::to_string(end));
        return 0;
    }
    void AddPointMarker(Track, int slot, const std::string&, const std::string&, const std::string&, int, int icon,
                        const std::string& alarm, const std::string&, int keep) override
    {
        calls.push_back("marker " + std::to_string(slot) + " icon " + std::to_string(icon) + " keep " +
                        std::to_string(keep) + (alarm.empty() ? "" : " alarm"));
    }
    void SetPointText(Track, int, const std::string&, const std::string&) override { calls.push_back("text"); }
    void SelectPoint(Track, int slot) override { calls.push_back("select " + std::to_string(slot)); }
    void ShowPointInfo(Track, int) override {}
    void SetCenter(const std::string&, const std::string&) override { calls.push_back("center"); }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

class TrackPanes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(kVehicles, 6), &error)) << error;
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        s_sim->ExecuteControl("query track 30000");
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        VADERID_RegLoginMsg(nullptr, &OnLoginStatus);
        VADERID_LoginDirSvr("127.0.0.1", s_sim->LoginPort(), "", "admin", "123456", 0, 0);
        ASSERT_TRUE(PumpUntil([] { return g_loginStatus == 0; }));
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        _tagDeviceGroup group{};
        group.groupId = 1;
        std::snprintf(group.name, sizeof(group.name), "Line 1");
        group.parentId = -1;
        model->AddGroup(group);
        for (int n = 1; n <= kVehicles; ++n) {
            _tagDeviceInfo info{};
            info.deviceId = 1000 + n;
            std::snprintf(info.name, sizeof(info.name), "Bus 1-%d", n);
            std::snprintf(info.idNo, sizeof(info.idNo), "%d", 20000 + n);
            std::snprintf(info.company, sizeof(info.company), "ZUQ <Bus>");
            info.groupId = 1;
            info.online = 1;
            info.channelCount = 4;
            model->AddDevice(info);
        }
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVMgrDevice::ReleaseInstance();
        CVMgrMyMapInfomation::ReleaseInstance();
        theApp.ReleaseLanguage();
        delete s_dir;
    }
    void SetUp() override
    {
        s_sim->ExecuteControl("marks refuse off");
        s_sim->ExecuteControl("marks slow 0");
    }
    static void Shot(QWidget* widget, const QString& name)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder + "/track_" + name + ".png")) << name.toStdString();
    }
    static CSimServer* s_sim;
    static QTemporaryDir* s_dir;
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
};

CSimServer* TrackPanes::s_sim = nullptr;
QTemporaryDir* TrackPanes::s_dir = nullptr;

_tagMyMapInfo PointMark(const char* name)
{
    _tagMyMapInfo mark;
    memset(&mark, 0, sizeof mark);
    mapmark::SetType(&mark, 1);
    mapmark::SetKind(&mark, 1);
    mapmark::SetName(&mark, name);
    mapmark::SetLongitudes(&mark, "114.000000");
    mapmark::SetLatitudes(&mark, "22.500000");
    mapmark::SetColour(&mark, 255, 0, 0);
    return mark;
}

TEST_F(TrackPanes, MarksDownloadUploadChangeDeleteAndRefusal)
{
    int reloads = 0;
    std::vector<std::pair<std::string, int>> shown;
    MapMarkHooks hooks;
    hooks.reloadUserPoints = [&] { ++reloads; };
    hooks.showUserPoint = [&](const std::string& name, int show) { shown.emplace_back(name, show); };
    hooks.displayMask = [] { return 0x1Fu; }; // kinds 1-5: kind 6 listed unchecked
    CDlgPaneMyMapInfo pane(hooks);
    pane.resize(300, 400);
    pane.show();
    pane.OnInitDialog();
    pane.ReloadMarks();
    ASSERT_TRUE(PumpUntil([&] { return reloads == 1; }));
    ASSERT_EQ(8, pane.List()->GetItemCount());
    int area = -1;
    for (int row = 0; row < 8; ++row)
        if (pane.RowName(row) == QStringLiteral("No-stop zone"))
            area = row;
    ASSERT_GE(area, 0);
    EXPECT_FALSE(pane.IsRowChecked(area)) << "kind 6 with bit 5 clear";
    EXPECT_TRUE(pane.IsRowChecked(0));
    pane.SetRowChecked(area, true);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::make_pair(std::string("No-stop zone"), 1), shown.back());
    Shot(&pane, "marks_pane");

    // Add: the server gives the next id; the table is downloaded again.
    pane.UploadMapMark(0, PointMark("Garage"));
    ASSERT_TRUE(PumpUntil([&] { return reloads == 2; }));
    ASSERT_EQ(9, pane.List()->GetItemCount());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(LangText(80315), m_boxes.texts.back());
    const auto& marks = CVMgrMyMapInfomation::GetInstance()->GetMapTabList();
    ASSERT_EQ(1u, marks.count("Garage"));
    EXPECT_EQ(9, mapmark::GetMarkId(marks.at("Garage")));

    // Change and delete by mark id.
    _tagMyMapInfo changed = marks.at("Garage");
    mapmark::SetName(&changed, "Garage 2");
    pane.UploadMapMark(1, changed);
    ASSERT_TRUE(PumpUntil([&] { return reloads == 3; }));
    EXPECT_EQ(LangText(80317), m_boxes.texts.back());
    EXPECT_EQ(1u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("Garage 2"));
    pane.UploadMapMark(2, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().at("Garage 2"));
    ASSERT_TRUE(PumpUntil([&] { return reloads == 4; }));
    EXPECT_EQ(LangText(80319), m_boxes.texts.back());
    EXPECT_EQ(8, pane.List()->GetItemCount());

    // Refused: the failure text with the reason, no download.
    s_sim->ExecuteControl("marks refuse 4");
    const size_t before = m_boxes.texts.size();
    pane.UploadMapMark(0, PointMark("Refused"));
    ASSERT_TRUE(PumpUntil([&] { return m_boxes.texts.size() > before; }));
    EXPECT_TRUE(m_boxes.texts.back().startsWith(LangText(80316)));
    QApplication::processEvents();
    EXPECT_EQ(4, reloads);
    EXPECT_FALSE(pane.IsUploading());

    // A second upload while one runs asks; No keeps the first.
    s_sim->ExecuteControl("marks refuse off");
    s_sim->ExecuteControl("marks slow 1500");
    pane.UploadMapMark(0, PointMark("First"));
    m_boxes.answer = IDNO;
    pane.UploadMapMark(0, PointMark("Second"));
    EXPECT_EQ(LangText(80270), m_boxes.texts.back());
    m_boxes.answer = IDOK;
    ASSERT_TRUE(PumpUntil([&] { return reloads == 5; }));
    EXPECT_EQ(1u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("First"));
    EXPECT_EQ(0u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("Second"));

    // Yes releases the first: only the new reply counts.
    pane.UploadMapMark(0, PointMark("Third"));
    m_boxes.answer = IDYES;
    pane.UploadMapMark(0, PointMark("Fourth"));
    m_boxes.answer = IDOK;
    ASSERT_TRUE(PumpUntil([&] { return reloads == 6; }));
    EXPECT_EQ(1u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("Fourth"));
}

TEST_F(TrackPanes, FindWrapsAndAMissRestartsAtTheTop)
{
    CVMgrMyMapInfomation::MarkMap marks;
    for (const char* name : {"alpha", "beta", "gamma", "alpine"})
        marks.emplace(name, PointMark(name));
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    CDlgPaneMyMapInfo pane;
    pane.OnInitDialog();
    // Rows in name order: alpha, alpine, beta, gamma.
    EXPECT_EQ(0, pane.FindNextMark(0, "alp"));
    EXPECT_EQ(1, pane.FindNextMark(1, "alp"));
    EXPECT_EQ(0, pane.FindNextMark(2, "alp")) << "wraps to the top";
    EXPECT_EQ(-1, pane.FindNextMark(3, "zeta"));
    CDlgOpMapTabFind* find = pane.FindDialog();
    ASSERT_NE(nullptr, find);
    find->TextEdit()->setText("  alp ");
    find->OnFind();
    EXPECT_EQ(1, find->StartRow());
    find->OnFind();
    EXPECT_EQ(2, find->StartRow());
    find->TextEdit()->setText("zeta");
    find->OnFind();
    EXPECT_EQ(0, find->StartRow()) << "a miss: the next search starts at row 0";
}

TEST_F(TrackPanes, MarkDialogKindsChecksAndTheSixDecimalRewrite)
{
    CVMgrMyMapInfomation::MarkMap marks;
    marks.emplace("taken", PointMark("taken"));
    marks.emplace("mine", PointMark("mine"));
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    CDlgOpMapTabInfo dialog;
    _tagMyMapInfo mark = PointMark("");
    dialog.Record() = mark;
    dialog.SetMode(0);
    dialog.OnInitDialog();
    EXPECT_EQ(4, dialog.TypeBox()->count());
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(LangText(80277), m_boxes.texts.back());
    dialog.NameEdit()->setText("taken");
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(LangText(80278), m_boxes.texts.back());
    dialog.NameEdit()->setText("new");
    dialog.LongitudeEdit()->setText("114.1234567");
    dialog.LatitudeEdit()->setText("22.5");
    dialog.TypeBox()->setCurrentIndex(3);
    EXPECT_TRUE(dialog.OnOK());
    EXPECT_EQ("114.123457", mapmark::GetLongitudes(dialog.Record()));
    EXPECT_EQ("22.500000", mapmark::GetLatitudes(dialog.Record()));
    EXPECT_EQ(7, mapmark::GetType(dialog.Record()));
    Shot(&dialog, "mark_dialog");

    // A shape renamed keeps its lists; its own name passes the check.
    CDlgOpMapTabInfo change;
    _tagMyMapInfo shape = PointMark("mine");
    mapmark::SetKind(&shape, 2);
    mapmark::SetType(&shape, 5);
    mapmark::SetLongitudes(&shape, "114.1,114.2");
    mapmark::SetLatitudes(&shape, "22.1,22.2");
    change.Record() = shape;
    change.SetMode(1);
    change.OnInitDialog();
    EXPECT_EQ(1, change.TypeBox()->currentIndex());
    EXPECT_TRUE(change.OnOK()) << "its own name";
    EXPECT_EQ("114.1,114.2", mapmark::GetLongitudes(change.Record()));
    EXPECT_EQ(5, mapmark::GetType(change.Record()));
}

TEST_F(TrackPanes, ADemoBusReplayedAtThirtyTwoTimes)
{
    RecordingTrackMap map;
    std::map<int, int> timers;
    TrackPaneHooks hooks;
    hooks.setTimer = [&](int id, int ms) { timers[id] = ms; };
    CDlgPaneTrackNew pane(&map, hooks);
    pane.resize(1200, 700);
    pane.show();
    pane.OnInitDialog();
    pane.SetDevice(1001, -1);
    EXPECT_EQ(QStringLiteral("Bus 1-1"), pane.VehicleEdit()->text());
    pane.BeginDate()->setDate(QDate(2026, 3, 2));
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.BeginTime()->setTime(QTime(8, 0));
    pane.EndTime()->setTime(QTime(9, 0));
    pane.SpeedBox()->setCurrentIndex(5);
    pane.OnPlay();
    ASSERT_TRUE(pane.IsQuerying());
    EXPECT_FALSE(pane.PlayButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    // An hour: 361 points less the invalid ones.
    EXPECT_EQ(361 - 3, pane.PointCount());
    EXPECT_EQ(31, timers[0]);
    EXPECT_EQ(1, map.Count("create"));
    EXPECT_EQ("marker 0 icon 5 keep 1", map.calls[4]);
    EXPECT_EQ(1, pane.List()->GetItemCount());
    for (int i = 1; i < pane.PointCount() / 2; ++i)
        pane.ReplayStep();
    Shot(&pane, "pane_mid_replay");
    while (pane.CurrentIndex() < pane.PointCount() - 1)
        pane.ReplayStep();
    EXPECT_EQ(31, timers[0]) << "the end comes one tick after the last point";
    EXPECT_EQ(QString("%1/%1").arg(pane.PointCount()), pane.ProgressText());
    pane.ReplayStep();
    EXPECT_EQ(0, timers[0]);
    EXPECT_EQ(LangText(39635), m_boxes.texts.back());
    EXPECT_EQ(pane.PointCount(), pane.List()->GetItemCount());
    EXPECT_GT(map.Count("marker 1") + map.Count("marker 2"), 0);
    EXPECT_GT(map.Count("marker") - map.Count("marker 0"), 300);

    // The store goes to a "*.gps" file record for record.
    const QString path = s_dir->path() + "/track.gps";
    EXPECT_EQ("", pane.SaveGpsFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(static_cast<qsizetype>(pane.Store().Count()) * 240, bytes.size());
    const auto points = pane.Store().Snapshot();
    EXPECT_EQ(0, memcmp(bytes.constData(), points.data(), static_cast<size_t>(bytes.size())));
    const std::string error = pane.SaveGpsFile("/proc/no-such-folder/track.gps");
    EXPECT_NE(std::string::npos, error.find("/proc/no-such-folder/track.gps"));
    EXPECT_FALSE(QFile::exists("/proc/no-such-folder/track.gps"));

    // Type 2 to 0 and back frees the tracks and empties list and store.
    pane.TypeBox()->setCurrentIndex(2);
    EXPECT_EQ(0, pane.Store().Count());
    EXPECT_EQ(0, pane.List()->GetItemCount());
    EXPECT_EQ(nullptr, pane.TrackOfType(0));
}

TEST_F(TrackPanes, WholeTrackAlarmModesAndQueryChecks)
{
    RecordingTrackMap map;
    TrackPaneHooks hooks;
    hooks.setTimer = [](int, int) {};
    CDlgPaneTrackNew pane(&map, hooks);
    pane.OnInitDialog();
    pane.SetDevice(1002, -1);
    pane.BeginDate()->setDate(QDate(2026, 3, 2));
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.BeginTime()->setTime(QTime(10, 0));
    pane.EndTime()->setTime(QTime(9, 0));
    pane.OnPlay();
    EXPECT_EQ(LangText(39632), m_boxes.texts.back());
    EXPECT_FALSE(pane.IsQuerying());
    pane.EndDate()->setDate(QDate(2026, 3, 6));
    pane.OnPlay();
    EXPECT_EQ(LangText(39633), m_boxes.texts.back());
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.EndTime()->setTime(QTime(10, 30));
    pane.TypeBox()->setCurrentIndex(1);
    pane.SetAlarmMode(3);
    pane.OnPlay();
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    // Only alarm rows: one in 25 points.
    EXPECT_GT(pane.PointCount(), 0);
    EXPECT_LT(pane.PointCount(), 10);
    EXPECT_EQ(1, map.Count("line"));
    EXPECT_EQ(0, pane.List()->GetItemCount()) << "the fast list is off";
    EXPECT_EQ(QString("%1/%1").arg(pane.PointCount()), pane.ProgressText());
}

// A workbook of a title row and the rows given (B longitude, C latitude,
// E name), written with libxlsxwriter.
QString MakeWorkbook(const QString& path, const std::vector<std::array<const char*, 3>>& rows)
{
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "points");
    const char* titles[] = {"No", "Longitude", "Latitude", "Kind", "Name"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), titles[c], nullptr);
    lxw_row_t row = 1;
    for (const auto& r : rows) {
        worksheet_write_number(sheet, row, 0, row, nullptr);
        worksheet_write_string(sheet, row, 1, r[0], nullptr);
        worksheet_write_string(sheet, row, 2, r[1], nullptr);
        worksheet_write_string(sheet, row, 3, "p", nullptr);
        if (*r[2])
            worksheet_write_string(sheet, row, 4, r[2], nullptr);
        ++row;
    }
    EXPECT_EQ(LXW_NO_ERROR, workbook_close(book));
    return path;
}

TEST_F(TrackPanes, ImportUploadsOneRowAfterTheOtherAndRefusesBadRows)
{
    const auto before = CVMgrMyMapInfomation::GetInstance()->GetMapTabList().size();
    (void)before;
    s_sim->ExecuteControl("marks slow 200");
    CDlgLoadUserPoint dialog;
    dialog.show();
    const QString path = MakeWorkbook(s_dir->path() + "/points.xlsx", {{"114.01", "22.51", "Import A"},
                                                                       {"114.02", "22.52", "Import B"},
                                                                       {"114.03", "22.53", "Import C"},
                                                                       {"200", "22.5", "Too far east"},
                                                                       {"114.0", "abc", "No latitude"},
                                                                       {"114.0", "22.5", ""}});
    EXPECT_EQ(0, dialog.ImportFile(path));
    ASSERT_EQ(6, dialog.List()->GetItemCount());
    EXPECT_TRUE(dialog.UploadStarted());
    EXPECT_TRUE(dialog.IsUploading());
    EXPECT_EQ(0, dialog.AnsweredRows()) << "one at a time: the next waits for the reply";
    ASSERT_TRUE(PumpUntil([&] { return dialog.AnsweredRows() == 3 && !dialog.IsUploading(); }));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(LangText(80540), dialog.List()->GetItemText(row, 4)) << row;
    for (int row = 3; row < 6; ++row)
        EXPECT_TRUE(dialog.List()->GetItemText(row, 4).startsWith(LangText(80525))) << row;
    const std::string list = s_sim->ExecuteControl("marks list");
    EXPECT_NE(std::string::npos, list.find("Import C"));
    EXPECT_EQ(std::string::npos, list.find("Too far east"));
    Shot(&dialog, "import");

    // A title row alone sends nothing.
    CDlgLoadUserPoint empty;
    EXPECT_EQ(0, empty.ImportFile(MakeWorkbook(s_dir->path() + "/title.xlsx", {})));
    EXPECT_EQ(0, empty.List()->GetItemCount());
    EXPECT_FALSE(empty.UploadStarted());
}

} // namespace
