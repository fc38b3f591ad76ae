// The map marks pane and the track replay pane against the simulator: the
// mark table's download, upload, change, delete and refusal; a demo bus's
// track queried, listed and replayed on a recording map; the "*.gps"
// export; screenshots.
#include "client/controls/CPPToolTip.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/export/ExcelOperate.h"
#include "client/model/CAddressCache.h"
#include "client/model/CClientModel.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/MyMapInfoRecord.h"
#include "client/services/IAddressMap.h"
#include "client/tests/SimSessionSuite.h"
#include "client/track/tests/FakeMapMarkHost.h"
#include "client/track/widgets/CDlgLoadUserPoint.h"
#include "client/track/widgets/CDlgOpMapTabInfo.h"
#include "client/track/widgets/CDlgPaneMyMapInfo.h"
#include "client/track/widgets/CDlgPaneTrackNew.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/MiravelViewer.h"
#include "platform/miravel/web/CWebGeocoder.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/GeocodeTestLayers.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Drives the mark pane, the mark import dialog and the track pane through their own methods and
// widgets, while a simulator answers over a logged-in session. Replies arrive through the event
// loop, so a test starts an action, pumps until a counter or state shows that it is done, and then
// checks the list, the message texts and the recorded map calls. The fixture starts simulator,
// session and device model once for the whole suite, and marks, language and settings outlive a
// single test. Tests that change the global settings therefore save a copy first and put it back
// at the end.
constexpr int kVehicles = 4;

// The map viewer's track calls, in order.
class RecordingTrackMap : public ITrackMapView {
public:
    std::vector<std::string> calls;
    int tracks = 0;
    Track CreateTrack() override
    {
        calls.push_back("create");
        // The handle is just the running number cast to a pointer, so it must never be
        // dereferenced. Counting before the cast makes the first handle 1, which keeps it distinct
        // from null, the value the pane gives for a type without a track.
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
        // The alarm text itself is not logged, just whether there was one. A call for slot 0 with
        // icon 5, keep 1 and an empty alarm text reads "marker 0 icon 5 keep 1".
        calls.push_back("marker " + std::to_string(slot) + " icon " + std::to_string(icon) + " keep " +
                        std::to_string(keep) + (alarm.empty() ? "" : " alarm"));
    }
    void SetPointText(Track, int, const std::string&, const std::string&) override { calls.push_back("text"); }
    void SelectPoint(Track, int slot) override { calls.push_back("select " + std::to_string(slot)); }
    void ShowPointInfo(Track, int) override {}
    void SetCenter(const std::string&, const std::string&) override { calls.push_back("center"); }
    void ShowArea(double west, double south, double east, double north) override
    {
        // Areas go to their own vector and leave no entry in calls, so a test that reads calls by
        // position is not shifted by them. ShowPointInfo leaves no entry either.
        areas.push_back({west, south, east, north});
    }
    std::vector<std::array<double, 4>> areas;
    // Counts the calls that begin with the prefix; rfind with position 0 can match nowhere else.
    // The match is on text and not on numbers, so "marker 1" would also count a call for slot 10,
    // while "marker" counts the calls for all slots.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// The static members inherited from SimSessionSuite (s_sim, s_dir) are shared by the tests below,
// and so are the marks already uploaded to the simulator. A test that counts marks must therefore
// allow for those of the tests before it, or set its own table.
class TrackPanes : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        LoadLanguage("english");
        StartDemoFleet(kVehicles);
        // A fatal assertion inside StartDemoFleet returns from that helper and not from here.
        // Without this check the set-up would go on and use s_sim although the fleet did not
        // start.
        if (HasFatalFailure())
            return;
        s_sim->ExecuteControl("query track 30000");
        ASSERT_TRUE(LogIn());
        // The characters <, > and & in company and driver are there for the point-info test, which
        // expects them escaped in the HTML text and untouched in the plain one. snprintf keeps
        // each text, with its terminator, within its field.
        FillModelWithOneLine(kVehicles, [](_tagDeviceInfo& info) {
            std::snprintf(info.company, sizeof(info.company), "ZUQ <Bus>");
            std::snprintf(info.driver, sizeof(info.driver), "Li & Wang");
            std::snprintf(info.phone, sizeof(info.phone), "0755-1");
        });
    }
    static void TearDownTestSuite()
    {
        StopSimulator();
        CVMgrMyMapInfomation::ReleaseInstance();
        ReleaseSession();
    }
    // The simulator keeps its settings from test to test, and some tests end with a delay still
    // set. Each test therefore starts with refusals off and no delay.
    void SetUp() override
    {
        s_sim->ExecuteControl("marks refuse off");
        s_sim->ExecuteControl("marks slow 0");
    }
    static void Shot(QWidget* widget, const QString& name)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        // Pending layout and paint events have to run before the grab, or the picture would show
        // the widget in an earlier state. A picture that cannot be saved fails the test but does
        // not end it.
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder + "/track_" + name + ".png")) << name.toStdString();
    }
    CRecordingMessageBoxes m_boxes;
    // The service holds a pointer to m_boxes, so it must stay declared after it: members are built
    // in order and destroyed in reverse, and the boxes then outlive the service. As both are
    // members, each test starts with a fresh recorder.
    CScopedMessageBoxService m_service{&m_boxes};
};

// Returns a complete point mark of type 1 and kind 1 in red. The mark id stays 0 from the memset,
// since a new mark gets its id from the server.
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

// One pane goes through a chain of steps that build on each other: 8 marks at the start, 9 after
// the add, the same after the change, 8 after the delete. Each accepted step ends in one more
// download, so reloads is the step counter, and a step added in between shifts all the numbers
// after it.
TEST_F(TrackPanes, MarksDownloadUploadChangeDeleteAndRefusal)
{
    int reloads = 0;
    std::vector<std::pair<std::string, int>> shown;
    CFakeMapMarkHost maps;
    maps.reloadUserPoints = [&] { ++reloads; };
    maps.showUserPoint = [&](const std::string& name, int show) { shown.emplace_back(name, show); };
    MapMarkPaneOptions options;
    options.displayMask = [] { return 0x1Fu; }; // kinds 1-5: kind 6 listed unchecked
    CDlgPaneMyMapInfo pane(CClientModel::Process(), maps, options);
    pane.resize(300, 400);
    pane.show();
    pane.OnInitDialog();
    pane.ReloadMarks();
    ASSERT_TRUE(PumpUntil([&] { return reloads == 1; }));
    ASSERT_EQ(8, pane.List()->GetItemCount());
    // In the narrow pane every type is read whole, inside the pane.
    QApplication::processEvents();
    CXListCtrl* list = pane.List();
    for (int row = 0; row < 8; ++row) {
        const QString type = list->topLevelItem(row)->text(3);
        // Compares pixel widths: the column must be at least as wide as the type's text in the
        // list's font. The check after the loop then asks that the column's right edge still lies
        // within the viewport, so the pane did not simply widen the column past its edge.
        EXPECT_GE(list->columnWidth(3), list->fontMetrics().horizontalAdvance(type)) << type.toStdString();
    }
    EXPECT_LE(list->header()->sectionViewportPosition(3) + list->columnWidth(3), list->viewport()->width());
    int area = -1;
    // The row is looked up by name because its position depends on the other marks. The -1 stays
    // when there is no such row, and the assertion below then stops the test before it is used as
    // an index.
    for (int row = 0; row < 8; ++row)
        if (pane.RowName(row) == QStringLiteral("No-stop zone"))
            area = row;
    ASSERT_GE(area, 0);
    EXPECT_FALSE(pane.IsRowChecked(area)) << "kind 6 with bit 5 clear";
    EXPECT_TRUE(pane.IsRowChecked(0));
    pane.SetRowChecked(area, true);
    ASSERT_FALSE(shown.empty());
    // Just the latest call is compared, since showUserPoint may already have been called for other
    // marks while the table was listed.
    EXPECT_EQ(std::make_pair(std::string("No-stop zone"), 1), shown.back());
    Shot(&pane, "marks_pane");

    // Add: the server gives the next id; the table is downloaded again.
    pane.UploadMapMark(0, PointMark("Garage"));
    ASSERT_TRUE(PumpUntil([&] { return reloads == 2; }));
    // The first argument of UploadMapMark is the operation: 0 adds, 1 changes and 2 deletes.
    // "Garage" went out with mark id 0, and the check below expects it back with id 9, the next
    // one after the eight marks present.
    ASSERT_EQ(9, pane.List()->GetItemCount());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(LangText(80315), m_boxes.texts.back());
    const auto& marks = CVMgrMyMapInfomation::GetInstance()->GetMapTabList();
    ASSERT_EQ(1u, marks.count("Garage"));
    EXPECT_EQ(9, mapmark::GetMarkId(marks.at("Garage")));

    // Change and delete by mark id.
    _tagMyMapInfo changed = marks.at("Garage");
    // The client's table is keyed by name, so after a rename the name can no longer tell which
    // mark is meant. The copy keeps mark id 9 and just its name changes, which lets the server
    // replace the right entry.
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
    // A refused upload starts no download, so reloads cannot signal the end here. The test waits
    // for one message more than there was before the upload.
    const size_t before = m_boxes.texts.size();
    pane.UploadMapMark(0, PointMark("Refused"));
    ASSERT_TRUE(PumpUntil([&] { return m_boxes.texts.size() > before; }));
    EXPECT_TRUE(m_boxes.texts.back().startsWith(LangText(80316)));
    QApplication::processEvents();
    // Checked after another turn of the event loop, so that a download already posted would have
    // been counted. The number must still be the 4 reached by the delete.
    EXPECT_EQ(4, reloads);
    EXPECT_FALSE(pane.IsUploading());

    // A second upload while one runs asks; No keeps the first.
    s_sim->ExecuteControl("marks refuse off");
    // UploadMapMark returns before the reply is there. The delay of 1500 ms keeps the first upload
    // outstanding until the second call comes; with a quick reply there would be nothing left to
    // ask about.
    s_sim->ExecuteControl("marks slow 1500");
    pane.UploadMapMark(0, PointMark("First"));
    // The recorder gives this answer to the question box at once, without a user. It has to be set
    // before the second upload, which asks inside the call, and goes back to IDOK so that later
    // boxes get their usual answer.
    m_boxes.answer = IDNO;
    pane.UploadMapMark(0, PointMark("Second"));
    EXPECT_EQ(LangText(80270), m_boxes.texts.back());
    m_boxes.answer = IDOK;
    ASSERT_TRUE(PumpUntil([&] { return reloads == 5; }));
    EXPECT_EQ(1u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("First"));
    EXPECT_EQ(0u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("Second"));

    // Yes releases the first: only the new reply counts.
    pane.UploadMapMark(0, PointMark("Third"));
    // The delay of 1500 ms is still on, so "Third" is waiting for its reply when "Fourth" is sent.
    // The next reload must come with "Fourth" in the table; whether the server also stored "Third"
    // is left open.
    m_boxes.answer = IDYES;
    pane.UploadMapMark(0, PointMark("Fourth"));
    m_boxes.answer = IDOK;
    ASSERT_TRUE(PumpUntil([&] { return reloads == 6; }));
    EXPECT_EQ(1u, CVMgrMyMapInfomation::GetInstance()->GetMapTabList().count("Fourth"));
}

// In the pane's usual width (the navigation pane's first width, 232
// pixels, less its frame) every mark's name is read whole and inside the
// pane, in both languages; the type takes what is left.
TEST_F(TrackPanes, MarkNamesReadWholeInThePanesUsualWidth)
{
    int reloads = 0;
    CFakeMapMarkHost maps;
    maps.reloadUserPoints = [&] { ++reloads; };
    for (const char* language : {"english", "chinese"}) {
        LoadLanguage(language);
        CDlgPaneMyMapInfo pane(CClientModel::Process(), maps, MapMarkPaneOptions{});
        pane.resize(230, 400);
        pane.show();
        pane.OnInitDialog();
        // The counter runs on over both languages, so each round waits for one more than it found.
        // Waiting for a fixed number would already be satisfied in the second round.
        const int before = reloads;
        pane.ReloadMarks();
        ASSERT_TRUE(PumpUntil([&] { return reloads == before + 1; }));
        CXListCtrl* list = pane.List();
        // At least 8 and not exactly 8: an earlier test of the suite may have left uploaded marks
        // on the simulator.
        ASSERT_GE(list->GetItemCount(), 8);
        QApplication::processEvents();
        // The width a name needs to show uncut, its margins and the sort
        // arrow's room in the title included.
        const QAbstractItemView* view = list;
        // Asked through the QAbstractItemView base because sizeHintForColumn is public there but
        // protected in QTreeView, from which the list derives.
        EXPECT_GE(list->columnWidth(2), view->sizeHintForColumn(2)) << language;
        EXPECT_GE(list->columnWidth(2), list->header()->sectionSizeHint(2)) << language;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const QString name = pane.RowName(row);
            EXPECT_GT(list->columnWidth(2), list->fontMetrics().horizontalAdvance(name))
                << language << " " << name.toStdString();
        }
        EXPECT_LE(list->header()->sectionViewportPosition(2) + list->columnWidth(2), list->viewport()->width())
            << language;
        Shot(&pane, QString("marks_pane_usual_width_") + language);
    }
    // The language is global to the process. The tests after this one compare with English texts,
    // so it has to be set back.
    LoadLanguage("english");
}

TEST_F(TrackPanes, FindWrapsAndAMissRestartsAtTheTop)
{
    CVMgrMyMapInfomation::MarkMap marks;
    for (const char* name : {"alpha", "beta", "gamma", "alpine"})
        marks.emplace(name, PointMark(name));
    // Fills the client's table directly, without a download. The table must be in place before
    // OnInitDialog, which lists what it finds there.
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    CFakeMapMarkHost maps;
    CDlgPaneMyMapInfo pane(CClientModel::Process(), maps);
    pane.OnInitDialog();
    // Rows in name order: alpha, alpine, beta, gamma.
    EXPECT_EQ(0, pane.FindNextMark(0, "alp"));
    // The first argument is the row where the search starts, and that row is included. From row 2
    // neither "beta" nor "gamma" matches, so the search goes on at the top and finds row 0.
    EXPECT_EQ(1, pane.FindNextMark(1, "alp"));
    EXPECT_EQ(0, pane.FindNextMark(2, "alp")) << "wraps to the top";
    EXPECT_EQ(-1, pane.FindNextMark(3, "zeta"));
    CDlgOpMapTabFind* find = pane.FindDialog();
    ASSERT_NE(nullptr, find);
    find->TextEdit()->setText("  alp ");
    // The blanks around "alp" must be trimmed, as no name contains them. After a hit StartRow is
    // the row below it: "alpha" in row 0 gives 1, then "alpine" in row 1 gives 2.
    find->OnFind();
    EXPECT_EQ(1, find->StartRow());
    find->OnFind();
    EXPECT_EQ(2, find->StartRow());
    find->TextEdit()->setText("zeta");
    find->OnFind();
    EXPECT_EQ(0, find->StartRow()) << "a miss: the next search starts at row 0";
}

// Two marks are already in the table: "taken" must be refused as the name of a new mark, while
// "mine" must be accepted when the mark being changed is "mine" itself.
TEST_F(TrackPanes, MarkDialogKindsChecksAndTheSixDecimalRewrite)
{
    CVMgrMyMapInfomation::MarkMap marks;
    marks.emplace("taken", PointMark("taken"));
    marks.emplace("mine", PointMark("mine"));
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    CDlgOpMapTabInfo dialog(CClientModel::Process());
    _tagMyMapInfo mark = PointMark("");
    // Record and mode go in before OnInitDialog, because the dialog sets up its controls from
    // them.
    dialog.Record() = mark;
    dialog.SetMode(0);
    dialog.OnInitDialog();
    EXPECT_EQ(4, dialog.TypeBox()->count());
    // The checks run in order, each with its own message: first the empty name, then, with "taken"
    // entered, the name that already exists. OnOK returns false for both, and the dialog can be
    // corrected and confirmed again.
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
    // A point's position is rewritten with six decimals: 114.1234567 is rounded to 114.123457, and
    // 22.5 is filled up to 22.500000. Index 3 of the type box stands for type 7 here, so the index
    // must not be stored as the type.
    EXPECT_EQ("114.123457", mapmark::GetLongitudes(dialog.Record()));
    EXPECT_EQ("22.500000", mapmark::GetLatitudes(dialog.Record()));
    EXPECT_EQ(7, mapmark::GetType(dialog.Record()));
    Shot(&dialog, "mark_dialog");

    // A shape renamed keeps its lists; its own name passes the check.
    CDlgOpMapTabInfo change(CClientModel::Process());
    _tagMyMapInfo shape = PointMark("mine");
    mapmark::SetKind(&shape, 2);
    mapmark::SetType(&shape, 5);
    mapmark::SetLongitudes(&shape, "114.1,114.2");
    mapmark::SetLatitudes(&shape, "22.1,22.2");
    change.Record() = shape;
    change.SetMode(1);
    change.OnInitDialog();
    // Type 5 stands at index 1 of the box for this shape. OnOK has to turn the index back into 5,
    // which is checked below.
    EXPECT_EQ(1, change.TypeBox()->currentIndex());
    EXPECT_TRUE(change.OnOK()) << "its own name";
    // The comma-separated lists of a shape must come through unchanged. Treating them as a single
    // number with six decimals would keep "114.100000" and lose the second corner.
    EXPECT_EQ("114.1,114.2", mapmark::GetLongitudes(change.Record()));
    EXPECT_EQ(5, mapmark::GetType(change.Record()));
}

TEST_F(TrackPanes, ADemoBusReplayedAtThirtyTwoTimes)
{
    RecordingTrackMap map;
    std::map<int, int> timers;
    // The seam takes the place of a real timer: it records the last interval asked for per timer
    // id, where 0 means stopped. No tick ever comes by itself, so the test calls ReplayStep and
    // decides how far the replay gets.
    const TrackPaneTimerSeam setTimer = [&](int id, int ms) { timers[id] = ms; };
    CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer);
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
    // The query ends through the event loop, and the play button stays disabled until then. One
    // hour of points 10 s apart gives 3600 / 10 + 1 = 361 of them, as both ends count.
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    // An hour: 361 points less the invalid ones.
    EXPECT_EQ(361 - 3, pane.PointCount());
    // Entry 5 of the speed box is 32 times, and 1000 ms / 32 is 31.25, cut to 31 ms for each
    // point.
    EXPECT_EQ(31, timers[0]);
    EXPECT_EQ(1, map.Count("create"));
    // The map shows the queried track's bounds before the replay starts.
    ASSERT_EQ(1u, map.areas.size());
    {
        const auto [west, south, east, north] = map.areas[0];
        EXPECT_LT(west, east);
        EXPECT_LT(south, north);
        // Each stored position must lie within the bounds handed to the map. The bounds are in the
        // coordinates after FixLngLatText, so the same conversion is applied here, falling back to
        // the plain texts when it fails or gives nothing. Edges are allowed, since the outermost
        // points lie exactly on them.
        for (const _IDNTrackPoint& point : pane.Store().Snapshot()) {
            std::string lng, lat, mlng, mlat;
            FormatGpsLngLat(point.alarm.gps, &lng, &lat);
            if (lng.empty())
                continue;
            if (theApp.FixLngLatText(lng, lat, &mlng, &mlat) != 0 || mlng.empty())
                mlng = lng, mlat = lat;
            EXPECT_GE(std::atof(mlng.c_str()), west);
            EXPECT_LE(std::atof(mlng.c_str()), east);
            EXPECT_GE(std::atof(mlat.c_str()), south);
            EXPECT_LE(std::atof(mlat.c_str()), north);
        }
    }
    // The first marker is the fifth call of the log, so a call added to or removed from the pane's
    // start-up moves this index. It is also the reason why areas are recorded apart from calls.
    EXPECT_EQ("marker 0 icon 5 keep 1", map.calls[4]);
    EXPECT_EQ(1, pane.List()->GetItemCount());
    // Point 0 is already on the map and in the list when the query ends, so the loop starts at 1.
    // With 358 points it makes 178 steps, about half the track.
    for (int i = 1; i < pane.PointCount() / 2; ++i)
        pane.ReplayStep();
    Shot(&pane, "pane_mid_replay");
    // Stops with the last point shown but the replay not yet ended: the timer still has its
    // interval. The extra ReplayStep below finds no further point, sets the interval to 0 and
    // reports the end without adding a row.
    while (pane.CurrentIndex() < pane.PointCount() - 1)
        pane.ReplayStep();
    EXPECT_EQ(31, timers[0]) << "the end comes one tick after the last point";
    EXPECT_EQ(QString("%1/%1").arg(pane.PointCount()), pane.ProgressText());
    pane.ReplayStep();
    EXPECT_EQ(0, timers[0]);
    EXPECT_EQ(LangText(39635), m_boxes.texts.back());
    EXPECT_EQ(pane.PointCount(), pane.List()->GetItemCount());
    // The rows' times and mileages show whole.
    for (const int column : {2, 4}) {
        const QString text = pane.List()->topLevelItem(0)->text(column);
        // A column of width 0 is hidden, and no text could pass the width check there.
        if (pane.List()->columnWidth(column) == 0)
            continue; // no mileage column

        EXPECT_LT(pane.List()->fontMetrics().horizontalAdvance(text), pane.List()->columnWidth(column))
            << text.toStdString();
    }
    EXPECT_GT(map.Count("marker 1") + map.Count("marker 2"), 0);
    // Takes the calls for slot 0 off the calls for all slots. No other slot's number begins with
    // 0, so what remains is exactly the markers in other slots; more than 300 of the 358 points
    // must have got one.
    EXPECT_GT(map.Count("marker") - map.Count("marker 0"), 300);

    // The store goes to a "*.gps" file record for record.
    const QString path = s_dir->path() + "/track.gps";
    // SaveGpsFile returns the error text, so an empty string means success.
    EXPECT_EQ("", pane.SaveGpsFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file has no header and no separators, just 240 bytes a record: 358 points give 85920
    // bytes. That also lets the memcmp below compare the file with the vector's memory in one go,
    // provided that a record in memory is 240 bytes too.
    ASSERT_EQ(static_cast<qsizetype>(pane.Store().Count()) * 240, bytes.size());
    const auto points = pane.Store().Snapshot();
    EXPECT_EQ(0, memcmp(bytes.constData(), points.data(), static_cast<size_t>(bytes.size())));
    // No folder can be created below /proc, so the save fails even when the tests run with full
    // rights. The error must name the path, and no file may be left behind.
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
    // The interval is ignored because nothing is replayed step by step here: type 1 draws the
    // track as a whole.
    const TrackPaneTimerSeam setTimer = [](int, int) {};
    CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer);
    pane.OnInitDialog();
    pane.SetDevice(1002, -1);
    pane.BeginDate()->setDate(QDate(2026, 3, 2));
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.BeginTime()->setTime(QTime(10, 0));
    pane.EndTime()->setTime(QTime(9, 0));
    // 10:00 to 9:00 on the same day runs backwards, which gives text 39632 before a query starts.
    // With the end moved to 6 March the span is 95 hours, above the limit of 72, which gives
    // 39633.
    pane.OnPlay();
    EXPECT_EQ(LangText(39632), m_boxes.texts.back());
    EXPECT_FALSE(pane.IsQuerying());
    pane.EndDate()->setDate(QDate(2026, 3, 6));
    pane.OnPlay();
    EXPECT_EQ(LangText(39633), m_boxes.texts.back());
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.EndTime()->setTime(QTime(10, 30));
    pane.TypeBox()->setCurrentIndex(1);
    // Has to be set before OnPlay, as the mode decides which points the query brings: with 3 just
    // those with an alarm.
    pane.SetAlarmMode(3);
    pane.OnPlay();
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    // Only alarm rows: one in 25 points.
    EXPECT_GT(pane.PointCount(), 0);
    // Half an hour holds 1800 / 10 + 1 = 181 points, and one in 25 of them carries an alarm, so
    // about 7 are expected. The limits leave room for where the alarms fall.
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
    // Row 0 holds the titles, so the data begins at row 1. The first column gets the row number as
    // a number, while the coordinates are written as text, which allows a value such as "abc".
    lxw_row_t row = 1;
    for (const auto& r : rows) {
        worksheet_write_number(sheet, row, 0, row, nullptr);
        worksheet_write_string(sheet, row, 1, r[0], nullptr);
        worksheet_write_string(sheet, row, 2, r[1], nullptr);
        worksheet_write_string(sheet, row, 3, "p", nullptr);
        // An empty name leaves the cell out altogether, so the import meets a row without an E
        // cell and not one with an empty text.
        if (*r[2])
            worksheet_write_string(sheet, row, 4, r[2], nullptr);
        ++row;
    }
    // libxlsxwriter writes the file here and frees the workbook with its sheet. Before this call
    // there is nothing to import, and after it neither pointer may be used.
    EXPECT_EQ(LXW_NO_ERROR, workbook_close(book));
    return path;
}

TEST_F(TrackPanes, ImportUploadsOneRowAfterTheOtherAndRefusesBadRows)
{
    const auto before = CVMgrMyMapInfomation::GetInstance()->GetMapTabList().size();
    (void)before;
    // With 200 ms for each reply the first upload is still open when ImportFile returns. Without
    // the delay the checks for a running upload and for 0 answered rows could come too late.
    s_sim->ExecuteControl("marks slow 200");
    CDlgLoadUserPoint dialog;
    dialog.show();
    const QString path = MakeWorkbook(s_dir->path() + "/points.xlsx", {{"114.01", "22.51", "Import A"},
                                                                       {"114.02", "22.52", "Import B"},
                                                                       {"114.03", "22.53", "Import C"},
                                                                       {"200", "22.5", "Too far east"},
                                                                       {"114.0", "abc", "No latitude"},
                                                                       {"114.0", "22.5", ""}});
    // ImportFile returns 0 on success. It reads the file, lists all six rows, the bad ones
    // included, and starts the first upload before it returns.
    EXPECT_EQ(0, dialog.ImportFile(path));
    ASSERT_EQ(6, dialog.List()->GetItemCount());
    EXPECT_TRUE(dialog.UploadStarted());
    EXPECT_TRUE(dialog.IsUploading());
    EXPECT_EQ(0, dialog.AnsweredRows()) << "one at a time: the next waits for the reply";
    // Just the three good rows are sent, so 3 answers are the end. The last three are refused
    // locally: longitude 200 is out of range, "abc" is no number, and the last row has no name.
    ASSERT_TRUE(PumpUntil([&] { return dialog.AnsweredRows() == 3 && !dialog.IsUploading(); }));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(LangText(80540), dialog.List()->GetItemText(row, 4)) << row;
    for (int row = 3; row < 6; ++row)
        EXPECT_TRUE(dialog.List()->GetItemText(row, 4).startsWith(LangText(80525))) << row;
    // Asks the server for its own list, so the result does not rest on the texts the dialog shows.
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

// A workbook whose sheet is larger than an import takes (its package says
// so of the part, which is not read) is refused as too large, with the
// limit in the message; a damaged one as unreadable.
TEST_F(TrackPanes, ImportOfAFileTooLargeSaysSo)
{
    const QString path = MakeWorkbook(s_dir->path() + "/large.xlsx", {{"114.01", "22.51", "Large"}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The sheet's entry in the package's directory: its unpacked size.
    const QByteArray name = "xl/worksheets/sheet1.xml";
    // An xlsx file is a ZIP package. Each entry of its central directory begins with these four
    // bytes, has the unpacked size at offset 24 and the file name at offset 46.
    qsizetype at = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    // The four bytes can also turn up by chance in packed data, so a hit counts when the sheet's
    // name stands at offset 46. The search goes on one byte after each miss, and at becomes -1
    // when nothing is left, which the assertion below catches.
    while (at >= 0 && bytes.mid(at + 46, name.size()) != name)
        at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
    ASSERT_GE(at, 0);
    const quint32 stated = quint32(kExcelMaxPartBytes + 1);
    // The size is stored low byte first, so the shift grows with the offset. It states one byte
    // more than the limit while the sheet itself stays tiny, so a refusal must come from the
    // stated size.
    for (int i = 0; i < 4; ++i)
        bytes[at + 24 + i] = char(stated >> (8 * i));
    const QString large = s_dir->path() + "/stated_large.xlsx";
    const QString damaged = s_dir->path() + "/damaged.xlsx";
    // The damaged file is the first half of the same bytes. The ZIP directory stands at the end of
    // a package, so it is cut off and the file cannot be opened as a workbook.
    for (const auto& [target, content] : {std::pair{large, bytes}, std::pair{damaged, bytes.left(bytes.size() / 2)}}) {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile is destroyed at the end of each round, which flushes and closes it. The
        // imports below therefore read complete files.
        out.write(content);
    }

    CDlgLoadUserPoint dialog;
    // The recorder hands this path to OnImport in place of a file the user would pick.
    m_boxes.openFile = large;
    dialog.OnImport();
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ((LangText(80513).arg(64) + " " + large).toStdString(), m_boxes.texts.back().toStdString());
    EXPECT_TRUE(m_boxes.texts.back().contains("64 MB"));
    EXPECT_EQ(0, dialog.List()->GetItemCount());
    m_boxes.openFile = damaged;
    dialog.OnImport();
    EXPECT_EQ((LangText(80512) + " " + damaged).toStdString(), m_boxes.texts.back().toStdString());
}

// A workbook of a few rows that each name one long string hands on more
// characters than an import takes: refused at once with the bounds in the
// message, and nothing listed or sent.
TEST_F(TrackPanes, ImportOfASheetBeyondTheBoundsSaysSo)
{
    const QString path = s_dir->path() + "/long_names.xlsx";
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "points");
    const std::string name(32000, 'n');
    // The smallest number of rows that is certain to pass the limit: the division rounds down, and
    // the one row more lifts the total of 32000 characters a row above kExcelMaxHandedChars.
    const int rows = int(kExcelMaxHandedChars / 32000) + 1;
    for (int row = 0; row < rows; ++row) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 1, "114.01", nullptr);
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 2, "22.51", nullptr);
        // libxlsxwriter stores equal texts once and lets the cells refer to them. The file stays
        // small, although reading it hands on the 32000 characters again for each row.
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 4, name.c_str(), nullptr);
    }
    ASSERT_EQ(LXW_NO_ERROR, workbook_close(book));

    CDlgLoadUserPoint dialog;
    m_boxes.openFile = path;
    dialog.OnImport();
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ((LangText(80514).arg(4).arg(32) + " " + path).toStdString(), m_boxes.texts.back().toStdString());
    EXPECT_EQ(0, dialog.List()->GetItemCount());
    EXPECT_FALSE(dialog.UploadStarted());
}

// Rows with nothing a point takes are not listed: a sheet whose second
// point is at its last row lists two rows, at once.
TEST_F(TrackPanes, ImportListsOnlyRowsThatHoldAPoint)
{
    const QString path = s_dir->path() + "/far_apart.xlsx";
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "points");
    worksheet_write_string(sheet, 0, 4, "Name", nullptr);
    // Rows count from 0 in the library, so 1048575 is the last of the 1048576 rows a sheet can
    // have. An import that listed the rows in between would show more than a million of them.
    for (lxw_row_t row : {lxw_row_t(1), lxw_row_t(1048575)}) {
        worksheet_write_string(sheet, row, 1, "114.01", nullptr);
        worksheet_write_string(sheet, row, 2, "22.51", nullptr);
        worksheet_write_string(sheet, row, 4, "Far", nullptr);
    }
    // Column A alone makes no point, since the import takes longitude, latitude and name from B, C
    // and E. This row must therefore not appear among the two listed.
    worksheet_write_string(sheet, 5, 0, "a number column alone", nullptr);
    ASSERT_EQ(LXW_NO_ERROR, workbook_close(book));

    CDlgLoadUserPoint dialog;
    ASSERT_EQ(0, dialog.ImportFile(path));
    ASSERT_EQ(2, dialog.List()->GetItemCount());
    EXPECT_EQ("1", dialog.List()->GetItemText(0, 0));
    // The first list column keeps the row's number in the sheet, counted from the row after the
    // title, and not its position in the list, where it is second.
    EXPECT_EQ("1048575", dialog.List()->GetItemText(1, 0));
}

// The operator sorts the list by its names while the first row uploads:
// the rows still go up one each, in the order they were read, and each
// outcome lands on its own row.
TEST_F(TrackPanes, ImportSortedWhileUploadingUploadsEveryRowOnceAndMarksItsOwnRow)
{
    // The delay keeps the first upload open while the header is clicked, so the sort really falls
    // in the middle of the import.
    s_sim->ExecuteControl("marks slow 200");
    CDlgLoadUserPoint dialog;
    dialog.resize(600, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The order in the file is C, D, A, B and the sorted order A, B, C, D, so every position holds
    // another row after the click. A dialog that went on by position would skip or repeat rows and
    // write outcomes beside the wrong names.
    const QString path = MakeWorkbook(s_dir->path() + "/sorted.xlsx", {{"114.04", "22.54", "Sorted C"},
                                                                       {"114.0", "abc", "Sorted D"},
                                                                       {"114.05", "22.55", "Sorted A"},
                                                                       {"114.06", "22.56", "Sorted B"}});
    ASSERT_EQ(0, dialog.ImportFile(path));
    ASSERT_TRUE(dialog.IsUploading());
    CXListCtrl* list = dialog.List();
    CSortHeaderCtrl* header = list->GetSortHeader();
    // Clicks the middle of the header section of column 3, which holds the names. The position
    // comes from the header's real layout, which is why the test first waits until the window is
    // exposed.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2));
    // The lambda is called on the spot and reads the names from top to bottom. This proves that
    // the sort took place before the test goes on to the remaining uploads.
    ASSERT_EQ(QStringList({"Sorted A", "Sorted B", "Sorted C", "Sorted D"}), [&] {
        QStringList names;
        for (int row = 0; row < list->GetItemCount(); ++row)
            names << list->GetItemText(row, 3);
        return names;
    }());
    // Three answers and not four: "Sorted D" has "abc" as latitude and is refused without being
    // sent.
    ASSERT_TRUE(PumpUntil([&] { return dialog.AnsweredRows() == 3 && !dialog.IsUploading(); }));
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const QString outcome = list->GetItemText(row, 4);
        if (list->GetItemText(row, 3) == "Sorted D")
            EXPECT_TRUE(outcome.startsWith(LangText(80525))) << outcome.toStdString();
        else
            EXPECT_EQ(LangText(80540), outcome) << list->GetItemText(row, 3).toStdString();
    }
    const std::string marks = s_sim->ExecuteControl("marks list");
    for (const char* name : {" Sorted A", " Sorted B", " Sorted C", " Sorted D"}) {
        int sent = 0;
        // Counts how often the name occurs in the server's list, starting one character after each
        // hit. Both a row sent twice and a row left out would show; "Sorted D" must not occur at
        // all.
        for (size_t at = marks.find(name); at != std::string::npos; at = marks.find(name, at + 1))
            ++sent;
        EXPECT_EQ(std::strcmp(name, " Sorted D") == 0 ? 0 : 1, sent) << name << " in " << marks;
    }
}

// The map viewer's address services: the first source answers with the
// position it was asked, the second finds nothing.
class CountingGeo : public IMapGeoProvider {
public:
    // Atomic because the pane looks addresses up on a worker thread while the test resets and
    // reads the counter on its own. Lookups that find nothing are counted as well.
    std::atomic<int> calls{0};
    bool GetAddress(Source source, int, double longitude, double latitude, std::string* address) override
    {
        ++calls;
        if (source != Source::Google)
            return false;
        char text[64];
        // The answer carries the position it was asked for with six decimals. The test can read it
        // back and compare it with the coordinates of the row it ended up in.
        std::snprintf(text, sizeof text, "G %.6f,%.6f", longitude, latitude);
        *address = text;
        return true;
    }
    bool ConvertLonLat(double, double, double*, double*) override { return false; }
};

// The client's address map: "A " and the longitude while a map is open,
// else nothing.
struct FakeAddressMap : IAddressMap {
    // Atomic so that the test can change it without regard to the thread on which the address is
    // asked.
    std::atomic<bool> open{false};
    std::string AddressAt(double longitude, double) override
    {
        return open ? "A " + std::to_string(longitude).substr(0, 6) : std::string();
    }
};

// The address column of a whole track (every point listed), by address
// source and interval; and the viewer options sent before the query.
TEST_F(TrackPanes, AddressColumnAndViewerOptionsOfAQuery)
{
    // A full copy of the settings, written back at the end, because theUIConfig is shared by the
    // whole program.
    const CUIConfig saved = theUIConfig;
    const int savedMapType = theApp.GetMapType();
    auto geo = std::make_shared<CountingGeo>();
    MAP_SetGeoProvider(geo);
    MAP_StartViewer();
    // With this setting the pane lists the points of a track drawn as a whole. Without it the list
    // stays empty, as the alarm-mode test shows, and there would be no address column to check.
    theUIConfig.UI_TrackFastInsertList = 1;
    theUIConfig.UI_ParseAddress_GpsTrackOpen = 1;
    RecordingTrackMap map;
    const TrackPaneTimerSeam setTimer = [](int, int) {};
    FakeAddressMap addressMap;
    CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer, &addressMap);
    pane.OnInitDialog();
    pane.SetDevice(1003, -1);
    pane.BeginDate()->setDate(QDate(2026, 3, 2));
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.BeginTime()->setTime(QTime(8, 0));
    pane.EndTime()->setTime(QTime(8, 10));
    pane.TypeBox()->setCurrentIndex(1);
    // Source 1 answers through CountingGeo and source 3 gets nothing from it, while source 2 goes
    // to the address map and depends on whether a map is open. The last two cases differ just in
    // middle: 1 leaves the rows between lookups empty, 0 repeats the last address there.
    struct Case {
        int source;
        bool addressMap;
        int interval;       // seconds between lookups
        int middle;         // UI_ParseAddress_GpsTrackJGMiddle
        const char* prefix; // of every looked-up address; empty: none found
    } cases[] = {
        {1, false, 0, 1, "G "}, {3, false, 0, 1, ""},    {2, true, 0, 1, "A "},
        {2, false, 0, 1, ""},   {1, false, 60, 1, "G "}, {1, false, 60, 0, "G "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " interval " << c.interval << " middle "
                                        << c.middle);
        theUIConfig.UI_ParseAddress_Type = c.source;
        theUIConfig.UI_ParseAddress_GpsTrackType = 0;
        theUIConfig.UI_ParseAddress_GpsTrackJGTime = c.interval;
        theUIConfig.UI_ParseAddress_GpsTrackJGMiddle = c.middle;
        addressMap.open = c.addressMap;
        geo->calls = 0;
        // Each case counts its own lookups: no address kept from the one before.
        CAddressCache::Shared().Clear();
        pane.OnPlay();
        // Two waits in this order: until the query has ended more points may arrive and add
        // lookups, so a pending count of 0 means nothing before that.
        ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
        // The addresses come from the pane's worker, then as posted answers.
        ASSERT_TRUE(PumpUntil([&] { return pane.PendingAddressLookups() == 0; }));
        QCoreApplication::processEvents();
        const int rows = pane.List()->GetItemCount();
        ASSERT_GT(rows, 50);
        int withAddress = 0;
        std::string last;
        // The newest point is the first row: walk from the oldest.
        for (int row = rows - 1; row >= 0; --row) {
            const std::string address = pane.List()->GetItemText(row, 7).toStdString();
            const std::string lng = pane.List()->GetItemText(row, 5).toStdString();
            const std::string lat = pane.List()->GetItemText(row, 6).toStdString();
            if (address.empty())
                continue;
            ++withAddress;
            // Just a change of address is checked against the row's position. A repeated address
            // belongs to an earlier point, which may be far from this one.
            if (c.source == 1 && address != last) {
                // The point's own address, or that of a point a few metres off
                // (kept, not asked again).
                double gotLng = 0, gotLat = 0;
                ASSERT_EQ(2, std::sscanf(address.c_str(), "G %lf,%lf", &gotLng, &gotLat)) << address;
                // The positions have passed through texts of six decimals, and a millionth of a
                // degree is about 0.1 m. The extra half metre keeps that rounding from failing a
                // point at the edge of the range.
                EXPECT_LE(CAddressCache::DistanceMetres(gotLng, gotLat, std::atof(lng.c_str()), std::atof(lat.c_str())),
                          CAddressCache::kNearMetres + 0.5)
                    << "row " << row << ": " << address;
            }
            // An empty prefix fits any address, so for the cases that find nothing this check
            // proves nothing. They are decided below by withAddress being 0.
            EXPECT_EQ(0u, address.rfind(c.prefix, 0)) << address;
            last = address;
        }
        // Source 2 is answered by the address map and not by the provider, so its lookups do not
        // show in the counter and are taken as 0.
        const int lookups = c.source == 2 ? 0 : geo->calls.load();
        if (!*c.prefix) {
            EXPECT_EQ(0, withAddress) << "nothing found leaves the column empty";
        } else if (c.interval == 0) {
            EXPECT_EQ(rows, withAddress);
            // Points a few metres apart share one ask.
            EXPECT_LE(lookups, c.source == 2 ? 0 : rows);
            EXPECT_GE(lookups, c.source == 2 ? 0 : 1);
        } else {
            // A lookup every 70 s of points 10 s apart.
            EXPECT_LE(lookups, rows / 7 + 1);
            if (c.middle) {
                EXPECT_LE(withAddress, rows / 7 + 1);
                EXPECT_GE(withAddress, rows / 7 - 1);
                EXPECT_GE(withAddress, lookups) << "a point near one kept is not asked";
            } else {
                EXPECT_EQ(rows, withAddress) << "rows between lookups repeat the last address";
            }
        }
        pane.OnDelete();
    }

    // The options block goes before the query only while the point-info box
    // is shown, with the box's state in its show-point-info field.
    auto shownField = [] {
        const std::string block = MiravelViewerOptions();
        // 99 is none of the values the checks expect (0, 1 and 7), so a block of the wrong size
        // fails them and is not mistaken for an unchecked box.
        uint32_t value = 99;
        if (block.size() == kViewerOptionBytes)
            memcpy(&value, block.data() + kViewerShowPointInfoOffset, 4);
        return value;
    };
    // The sentinel 7 is a value the check box cannot give. If it is still there after a query, no
    // options block was sent; a 0 or 1 means that the pane replaced it.
    ViewerOptionBlock sentinel = theUIConfig.BuildViewerOptions();
    sentinel[kViewerShowPointInfoOffset] = 7;
    ASSERT_EQ(0, MAP_SetViewerOptions(sentinel.data()));
    theUIConfig.UI_ParseAddress_GpsTrackOpen = 0;
    theUIConfig.track_show_point = 1;
    theApp.SetMapType(2);
    // Runs again after each change of the map type, because the pane decides here whether the
    // point-info box is shown: hidden for map type 2, shown for 1.
    pane.OnInitDialog();
    pane.OnPlay();
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    EXPECT_EQ(7u, shownField()) << "hidden box: nothing sent";
    theApp.SetMapType(1);
    pane.OnInitDialog();
    for (bool checked : {true, false}) {
        // Clears the track of the round before, so that OnPlay starts a new query and the options
        // go out with the box's new state.
        pane.OnDelete();
        pane.findChild<QCheckBox*>()->setChecked(checked);
        pane.OnPlay();
        ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
        EXPECT_EQ(checked ? 1u : 0u, shownField());
    }

    MAP_StopViewer();
    MAP_SetGeoProvider(nullptr);
    theApp.SetMapType(savedMapType);
    theUIConfig = saved;
}

// The point list's addresses from the two web sources through the
// simulator's reverse-geocoding endpoint; with the endpoint steered to answer
// late the rows appear at once, the window keeps turning while the answers
// are outstanding, and they fill the rows in order.
TEST_F(TrackPanes, WebAddressesFillTheRowsWhileTheWindowKeepsTurning)
{
    const CUIConfig saved = theUIConfig;
    // The simulator is shared, so its tile port may already be open from earlier; port 0 means
    // that it is not.
    if (s_sim->TilePort() == 0) {
        ASSERT_TRUE(s_sim->StartTiles(0));
    }
    std::string error;
    ASSERT_TRUE(s_sim->Tiles()->Geocoder().Load(WriteGeocodeTestLayers(s_dir->path().toStdString()), &error)) << error;
    CWebGeocoder::Settings settings;
    // Both web sources point to the same endpoint of the simulator. The two rounds below thus
    // differ in the source the pane asks and not in the answers.
    settings.googleUrl = settings.baiduUrl = "http://127.0.0.1:" + std::to_string(s_sim->TilePort()) + "/reverse";
    auto web = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(web);
    theUIConfig.UI_TrackFastInsertList = 1;
    theUIConfig.UI_ParseAddress_GpsTrackOpen = 1;
    theUIConfig.UI_ParseAddress_GpsTrackType = 0;
    theUIConfig.UI_ParseAddress_GpsTrackJGMiddle = 0; // rows between lookups repeat the last address
    RecordingTrackMap map;
    const TrackPaneTimerSeam setTimer = [](int, int) {};
    CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer);
    pane.OnInitDialog();
    pane.SetDevice(1003, -1);
    pane.BeginDate()->setDate(QDate(2026, 3, 2));
    pane.EndDate()->setDate(QDate(2026, 3, 2));
    pane.BeginTime()->setTime(QTime(8, 0));
    pane.TypeBox()->setCurrentIndex(1);
    auto column = [&](int row) { return pane.List()->GetItemText(row, 7).toStdString(); };
    for (const int source : {1, 3}) {
        SCOPED_TRACE(source);
        theUIConfig.UI_ParseAddress_Type = source;
        theUIConfig.UI_ParseAddress_GpsTrackJGTime = 0;
        pane.EndTime()->setTime(QTime(8, 10));
        // The counter of the geocoder runs on over both sources, so each round takes its starting
        // value first.
        const int asked = web->RequestCount();
        pane.OnPlay();
        ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
        ASSERT_TRUE(PumpUntil([&] { return pane.PendingAddressLookups() == 0; }));
        QCoreApplication::processEvents();
        const int rows = pane.List()->GetItemCount();
        ASSERT_GT(rows, 50);
        // Points a few metres apart share one ask.
        EXPECT_LE(web->RequestCount() - asked, rows);
        // The address cache is not emptied between the two rounds, which cover the same track. The
        // second source must still send requests of its own, so addresses kept for the first may
        // not answer for it.
        EXPECT_GT(web->RequestCount() - asked, 0);
        for (int row = 0; row < rows; ++row)
            ASSERT_NE(std::string::npos, column(row).find("Test District, Simulator")) << row << " " << column(row);
        pane.OnDelete();
    }

    // Late answers: three lookups (points 0, 30 s, 60 s) of 600 ms each.
    // The slow source is asked again: nothing kept from the queries before.
    CAddressCache::Shared().Clear();
    ASSERT_EQ("ok", s_sim->ExecuteControl("geocode slow 600"));
    // With points every 10 s the first one later than 25 s is the one at 30 s, so the minute asks
    // at 0, 30 and 60 s. The rows in between take over the last address.
    theUIConfig.UI_ParseAddress_GpsTrackJGTime = 25;
    pane.EndTime()->setTime(QTime(8, 1));
    pane.OnPlay();
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsQuerying(); }));
    const int rows = pane.List()->GetItemCount();
    ASSERT_GE(rows, 7);
    // The query has ended and the rows are listed while answers are still due. If the pane waited
    // for the addresses before it listed the points, nothing would be pending here.
    ASSERT_GT(pane.PendingAddressLookups(), 0u);
    // A zero timer measures each turn of the event loop while the answers
    // are outstanding.
    CEventLoopTurns meter;
    ASSERT_TRUE(PumpUntil([&] { return pane.PendingAddressLookups() == 0; }));
    meter.Stop();
    const int turns = meter.Turns();
    const double longest = meter.LongestMs();
    QCoreApplication::processEvents();
    // The fixture's SetUp does not reset this delay, so it is taken back here for the tests that
    // follow.
    s_sim->ExecuteControl("geocode slow 0");
    // A lookup on this thread would hold one turn for its 600 ms; how short
    // the turns are is the benchmark's to show.
    EXPECT_GT(turns, 20);
    // The limit lies below the 600 ms of a single answer, so one lookup made on the window's
    // thread is enough to fail, while a slow machine still has room.
    EXPECT_LT(longest, 400.0) << turns << " turns";
    // The rows in between repeat the address of the lookup before them.
    for (int row = 0; row < rows; ++row)
        EXPECT_NE(std::string::npos, column(row).find("Test District")) << row;
    pane.OnDelete();
    // The provider is taken out before the geocoder is shut down, so no new lookup can reach it in
    // between.
    MAP_SetGeoProvider(nullptr);
    web->Shutdown();
    theUIConfig = saved;
}

// The buttons show the theme's icons, their names in the HTML tooltip, and
// pause turns into resume.
TEST_F(TrackPanes, IconButtonsAndTheirToolTips)
{
    CDlgPaneTrackNew pane(CClientModel::Process());
    pane.OnInitDialog();
    const struct {
        CXTButtonEx* button;
        int text;
    } buttons[] = {{pane.PlayButton(), 39605},
                   {pane.PauseButton(), 39606},
                   {pane.StopButton(), 39608},
                   {pane.DeleteButton(), 39609},
                   {pane.ExportButton(), 39634}};
    for (const auto& b : buttons) {
        EXPECT_TRUE(b.button->HasIcon()) << b.text;
        EXPECT_TRUE(b.button->text().isEmpty()) << b.text;
        EXPECT_EQ(LangText(b.text), b.button->accessibleName());
        EXPECT_EQ(1, pane.ToolTip()->GetToolCount(b.button));
    }
    // The third argument chooses the face of the pause button: 0 shows resume (39607), 1 shows
    // pause (39606).
    pane.SetPlayButtons(0, 1, 0);
    EXPECT_EQ(LangText(39607), pane.PauseButton()->accessibleName());
    EXPECT_TRUE(pane.PauseButton()->HasIcon());
    // Still one tooltip after the change: the pane must replace the button's text and not register
    // the button a second time.
    EXPECT_EQ(1, pane.ToolTip()->GetToolCount(pane.PauseButton()));
    pane.SetPlayButtons(0, 1, 1);
    EXPECT_EQ(LangText(39606), pane.PauseButton()->accessibleName());
}

// A point's marker info texts (HTML escaped, with indents, and plain) and
// its label texts, for fixed settings.
TEST_F(TrackPanes, PointInfoAndLabelTexts)
{
    const CUIConfig saved = theUIConfig;
    theUIConfig.show_company = 1;
    theUIConfig.show_line = 1;
    theUIConfig.UI_StatisticControl_LiChengStatistic = 1;
    theUIConfig.show_mileage_summary = 1;
    theUIConfig.show_mileage_daily = 1;
    theUIConfig.UI_ShowDeviceTemplate = 1;
    theUIConfig.UI_ShowCarTemplate = 0;
    theUIConfig.track_point_show_vehiclenumber = 1;
    _IDNGpsStatus status{};
    // Packs 2026-03-02 08:05:09 into 32 bits: year 26 from bit 0, month 3 from bit 6, day 2 from
    // bit 10, hour 8 from bit 15, minute 5 from bit 20 and second 9 from bit 26. The shifts bind
    // tighter than the |, so no brackets are needed.
    status.dateTime = 26 | 3u << 6 | 2u << 10 | 8u << 15 | 5u << 20 | 9u << 26;
    // The raw numbers come back scaled in the texts below: 456 as 45.60 km/h, mileage 12345 as
    // 12.35 km, and the device value -250 as -2.50 °C.
    status.speedOil = 456;
    status.mileage = 12345;
    status.status1 = 1u | 1u << 14; // bit 7 clear, no card, no disk; bit 14
    // The direction starts at bit 23, and 90 degrees reads as "East" in the label's info text.
    status.status2 = 90u << 23;
    status.deviceValue = -250;
    // The day's mileage starts at bit 14 of this value: 37 reads as 3.70 km in the plain text.
    status.values[0] = 37u << 14;
    CVDvsDevice* device = CVMgrDevice::GetInstance()->FindDevice(1001);
    ASSERT_NE(nullptr, device);
    RecordingTrackMap htmlMap;
    CDlgPaneTrackNew html(CClientModel::Process(), &htmlMap);
    const std::string text =
        html.BuildPointInfoText("ZUQ <Bus>", "L1", "2026-03-02 08:05:09", "114.1", "22.5", "45.6 km/h", status, device);
    auto nbsp = [](int n) {
        std::string out;
        while (n-- > 0)
            out += "&nbsp";
        return out;
    };
    // The values are escaped but the markup around them is not: "ZUQ <Bus>" becomes "ZUQ
    // &lt;Bus&gt;" while the tags stay tags. Continuation lines are indented with nbsp, as HTML
    // would fold ordinary blanks.
    EXPECT_EQ("<span class ='b'>Company:</span>ZUQ &lt;Bus&gt;<br/>"
              "<span class ='b'>Line:</span>L1<br/>"
              "<span class ='b'>Device time:</span>2026-03-02 08:05:09<br/>"
              "<span class ='b'>Total mileage:</span>12.35km<br/>"
              "<span class ='b'>Speed:</span>45.6 km/h<br/>"
              "<span class ='b'>Driver:</span>Li &amp; Wang(0755-1)<br/>"
              "<span class ='b'>Device temperature:</span>-2.50 °C<br/>"
              "<span class ='b'>Alarm status:</span>Device abnormal,SD card 1 missingHard disk 1 missing<br/>" +
                  nbsp(26) + "Parked<br/>" + "<span class ='b'>Device status:</span>ACC off,Running<br/>" + nbsp(28) +
                  "SD card 1 missing<br/>",
              text);
    // A main map of kind 1 makes the pane build plain text: lines end with \n, nothing is escaped,
    // and the list of entries is shorter than in HTML.
    class KindOneMap : public RecordingTrackMap {
    public:
        int MainMapKind() override { return 1; }
    } plainMap;
    CDlgPaneTrackNew plain(CClientModel::Process(), &plainMap);
    EXPECT_EQ("Company:ZUQ <Bus>\nLine:L1\nDevice time:2026-03-02 08:05:09\nTotal mileage:12.35km\n"
              "Mileage today:3.70km\nSpeed:45.6 km/h\n",
              plain.BuildPointInfoText("ZUQ <Bus>", "L1", "2026-03-02 08:05:09", "114.1", "22.5", "45.6 km/h", status,
                                       device));
    std::string info;
    // Two texts come from one call: the short label as the return value and the longer block, with
    // its own \r\n line ends, through the last argument.
    EXPECT_EQ("Bus 1-1\n2026-03-02\n08:05:09\nSpeed:45.60",
              plain.BuildPointLabelTexts("Bus 1-1", "139", "114.100000", "22.500000", status, &info));
    EXPECT_EQ("Device:Bus 1-1        SIM   :139\r\n"
              "Longitude:114.100000     Speed :45.60km/h\r\n"
              "Latitude:22.500000      Direction:East\r\n"
              "Alarm status:Device abnormal,SD card 1 missingHard disk 1 missing,Parked\r\n"
              "Time  :2026-03-02 08:05:09",
              info);
    theUIConfig.track_point_show_vehiclenumber = 0;
    // Without the vehicle number the label loses its first line and begins with the date, with no
    // empty line in its place.
    EXPECT_EQ("2026-03-02\n08:05:09\nSpeed:45.60",
              plain.BuildPointLabelTexts("Bus 1-1", "139", "114.100000", "22.500000", status, &info));
    theUIConfig = saved;
}

// A thousand points go to a "*.gps" file of 240,000 bytes, the records as
// delivered; an empty store gives an empty file.
TEST_F(TrackPanes, GpsFileOfAThousandPoints)
{
    CDlgPaneTrackNew pane(CClientModel::Process());
    std::vector<_IDNTrackPoint> points(1000);
    for (size_t i = 0; i < points.size(); ++i) {
        // Each record is filled with the low byte of its index, so neighbours differ and a lost or
        // swapped record shows in the comparison. The pattern repeats after 256 records.
        memset(&points[i], static_cast<int>(i & 0xFF), sizeof points[i]);
        // The store drops points whose bit 0 of status1 is clear, which would hit every record
        // with an even fill byte. The bit is set before the point is added, so points still equals
        // what the store took over.
        points[i].alarm.gps.status1 |= 1; // a valid position
        pane.AddTrackPoint(&points[i]);
    }
    const QString path = s_dir->path() + "/thousand.gps";
    EXPECT_EQ("", pane.SaveGpsFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(240000, bytes.size());
    // points is the test's own array and not a snapshot of the store, so the comparison covers the
    // whole way from AddTrackPoint through the store to the file.
    EXPECT_EQ(0, memcmp(bytes.constData(), points.data(), bytes.size()));
    pane.Store().Clear();
    EXPECT_EQ("", pane.SaveGpsFile(s_dir->path() + "/empty.gps"));
    // An empty store is no error: the save above returns an empty text, and the size is 0 because
    // the format has no header. A missing file would also give 0, so the two checks belong
    // together.
    EXPECT_EQ(0, QFile(s_dir->path() + "/empty.gps").size());
}

} // namespace
