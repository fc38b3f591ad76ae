// The panel and the playback dialog against the simulator with the real
// server client library and decoder: a search, a download into the queue,
// a picture opened from the queue, a playback showing the test picture and
// its track on the map viewer's map, and screenshots of them.
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CClientModel.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/recsearch/CDlgDevPlayback.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/recsearch/DownloadPartial.h"
#include "client/recsearch/tests/FakeRecSearchHost.h"
#include "client/recsearch/tests/MessageSink.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/miravel/map/MiravelMap.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimRoutePlan.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Temp(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string();
}

void Save(QWidget* widget, const char* name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name);
}

struct LiveFixture : ::testing::Test {
    CSimServer sim{Fleet()};
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped{&boxes};

    static std::vector<std::pair<double, double>> Route()
    {
        return {{113.900, 22.500}, {113.901, 22.5005}, {113.902, 22.500}, {113.903, 22.501}};
    }
    static CSimFleet Fleet()
    {
        CSimFleet fleet;
        SimCompany company;
        company.name = "zuq";
        company.users = {{"admin", "123456"}};
        company.groups = {{1, "Line 1", -1}};
        SimDevice bus{1001, "Bus 1", "10001", 1, 2};
        bus.route = Route();
        company.devices = {bus};
        fleet.AddCompany(company);
        return fleet;
    }
    void SetUp() override
    {
        theApp.LoadLanguage(GetProgramFolder() + "Language/english");
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(sim.EnableRecordings(Temp("zuq_reclive_sim_")));
        ASSERT_EQ(0, VADERID_SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
        CVMgrDevice::GetInstance()->AddDevice(MakeDevice(1001, "Bus 1", "10001", 1, 1, 2));
    }
    void TearDown() override { VADERID_SetRealServer("", 0, 0); }
};

TEST_F(LiveFixture, SearchDownloadAndOpenAPicture)
{
    const std::string folder = Temp("zuq_reclive_down_") + "/";
    std::vector<std::string> pictures;
    CFakeRecSearchHost hooks;
    hooks.askDownloadFolder = [&](QWidget*, const std::string&, std::string* out) {
        *out = folder;
        return true;
    };
    hooks.showPicture = [&](QWidget*, const std::string& path) { pictures.push_back(path); };
    CDlgRecSearch panel(CClientModel::Process(), hooks);
    panel.resize(1100, 600);
    panel.show();
    panel.SetDevice(1001, 0);
    panel.SetDay(2024, 5, 1);
    panel.SetTimes(8 * 3600, 9 * 3600);
    panel.StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsSearching(); }));
    ASSERT_EQ(2, panel.Results()->topLevelItemCount());
    EXPECT_EQ("08:00:00 - 08:10:00", panel.Results()->topLevelItem(0)->text(1).toStdString());
    EXPECT_EQ("1", panel.Results()->topLevelItem(0)->text(0).toStdString());
    Save(&panel, "record_search_results.png");

    // The first recording into the queue, downloaded with progress.
    panel.Results()->topLevelItem(0)->setSelected(true);
    panel.OnDownload();
    ASSERT_EQ(1, panel.Downloads()->topLevelItemCount());
    ASSERT_TRUE(PumpUntil([&] { return panel.DownloadItem(0)->state == 0; }, 30000));
    EXPECT_EQ("100", panel.Downloads()->topLevelItem(0)->text(4).toStdString());
    EXPECT_EQ(panel.ResultEntry(0)->fileSize, std::filesystem::file_size(panel.DownloadItem(0)->target));
    Save(&panel, "record_search_downloads.png");

    // A picture from the storage server opens from the queue.
    panel.SetFileType(1);
    panel.StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsSearching(); }));
    ASSERT_GE(panel.Results()->topLevelItemCount(), 1);
    panel.Results()->clearSelection();
    panel.Results()->topLevelItem(0)->setSelected(true);
    panel.OnDownload();
    ASSERT_EQ(2, panel.Downloads()->topLevelItemCount());
    ASSERT_TRUE(PumpUntil([&] { return panel.DownloadItem(1)->state == 0; }, 30000));
    panel.Downloads()->clearSelection();
    panel.Downloads()->topLevelItem(1)->setSelected(true);
    panel.OnDblclkDownloads();
    ASSERT_EQ(1u, pictures.size());
    EXPECT_EQ(panel.DownloadItem(1)->target, pictures[0]);
    std::filesystem::remove_all(folder);
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A download writes only into a file it started: a smaller file of the same
// name that is not its own (the operator's, or another device's whose name
// cleans alike) is left as it was and the download lands whole under a
// free name; a partial file of the same source, left by a download that
// was cut, is resumed from where it ended.
TEST_F(LiveFixture, ADownloadResumesOnlyIntoItsOwnPartialFile)
{
    namespace fs = std::filesystem;
    const std::string folder = Temp("zuq_reclive_own_") + "/";
    fs::remove_all(folder);
    CFakeRecSearchHost hooks;
    hooks.askDownloadFolder = [&](QWidget*, const std::string&, std::string* out) {
        *out = folder;
        return true;
    };
    CDlgRecSearch panel(CClientModel::Process(), hooks);
    panel.SetDevice(1001, 0);
    panel.SetDay(2024, 5, 1);
    panel.SetTimes(8 * 3600, 9 * 3600);
    panel.StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsSearching(); }));
    ASSERT_EQ(2, panel.Results()->topLevelItemCount());
    const _IDNRecFileInfo entry = *panel.ResultEntry(0);
    ASSERT_GT(entry.fileSize, 64u);
    const std::string wanted = MakeCaptureFolder(CModelFormatLookup(CClientModel::Process()), folder, entry) +
                               GetFileNameFromPath(AnsiFieldToUtf8(entry.path, sizeof(entry.path)));
    const fs::path named(wanted);
    const std::string second =
        (named.parent_path() / (named.stem().string() + "_2" + named.extension().string())).string();

    // Someone else's smaller file of the name.
    fs::create_directories(named.parent_path());
    const std::string theirs = "12 bytes own";
    std::ofstream(wanted, std::ios::binary) << theirs;
    panel.Results()->topLevelItem(0)->setSelected(true);
    panel.OnDownload();
    ASSERT_EQ(1, panel.Downloads()->topLevelItemCount());
    ASSERT_TRUE(PumpUntil([&] { return panel.DownloadItem(0)->state == 0; }, 30000));
    EXPECT_EQ(FileBytes(wanted), theirs);
    EXPECT_EQ(panel.DownloadItem(0)->target, second);
    EXPECT_EQ(panel.Downloads()->topLevelItem(0)->text(2).toStdString(), second);
    const std::string whole = FileBytes(second);
    ASSERT_EQ(whole.size(), entry.fileSize);
    EXPECT_FALSE(IsOwnPartialDownload(entry, second)) << "whole: no partial left to resume";
    EXPECT_TRUE(IsOwnDownload(entry, second));

    // A cut download of the same source: its own partial file resumes, its
    // first part kept as it is (marked here to tell it from a new start).
    fs::remove(wanted);
    std::string target = wanted;
    ASSERT_TRUE(ClaimDownloadTarget(entry, &target));
    ASSERT_EQ(target, wanted);
    const size_t cut = whole.size() / 2;
    std::ofstream(wanted, std::ios::binary | std::ios::in) << std::string(cut, 'Z');
    EXPECT_TRUE(IsOwnPartialDownload(entry, wanted));
    panel.Downloads()->topLevelItem(0)->setSelected(true);
    boxes.answer = IDYES;
    panel.OnDeleteDownload(); // the finished row goes, with its file
    ASSERT_EQ(0, panel.Downloads()->topLevelItemCount());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(wanted));
    panel.OnDownload();
    ASSERT_EQ(1, panel.Downloads()->topLevelItemCount());
    ASSERT_TRUE(PumpUntil([&] { return panel.DownloadItem(0)->state == 0; }, 30000));
    EXPECT_EQ(panel.DownloadItem(0)->target, wanted);
    EXPECT_EQ(FileBytes(wanted), std::string(cut, 'Z') + whole.substr(cut));
    EXPECT_FALSE(fs::exists(second));
    fs::remove_all(folder);
}

// The test picture's six bars in the lower half: white, yellow, cyan,
// green, magenta, red.
void ExpectBars(const QImage& picture)
{
    ASSERT_FALSE(picture.isNull());
    const QColor expected[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red};
    for (int i = 0; i < 6; ++i) {
        const QColor c = picture.pixelColor(picture.width() * (2 * i + 1) / 12, picture.height() * 3 / 4);
        EXPECT_NEAR(expected[i].red(), c.red(), 70) << i;
        EXPECT_NEAR(expected[i].green(), c.green(), 70) << i;
        EXPECT_NEAR(expected[i].blue(), c.blue(), 70) << i;
    }
}

// The playback's track on the map viewer's map (null while it has none).
const CMapCanvas::Track* PlaybackTrack(const CDlgDevPlayback& dialog)
{
    CMapCanvas* canvas = MiravelMapCanvas(dialog.Map());
    return canvas && dialog.Track() ? canvas->FindTrack(MiravelTrackOnCanvas(dialog.Track())) : nullptr;
}

size_t TrackPoints(const CDlgDevPlayback& dialog)
{
    const CMapCanvas::Track* track = PlaybackTrack(dialog);
    return track ? track->points.size() : 0;
}

// The second of the day (first .. last) whose place on the bus's route the
// track's marker shows; -1 when none.
int MarkerSecond(const CDlgDevPlayback& dialog, int first, int last)
{
    const CMapCanvas::Track* track = PlaybackTrack(dialog);
    if (!track || !track->markers.count(0))
        return -1;
    const MapLonLat at = track->markers.at(0).pos;
    // The simulator's recordings place the bus where it drove at that second
    // of the recorded day (2024-05-01, local time).
    SimDevice bus;
    bus.route = LiveFixture::Route();
    const CSimRoutePlan plan(bus.route);
    std::tm day{};
    day.tm_year = 2024 - 1900, day.tm_mon = 4, day.tm_mday = 1, day.tm_isdst = -1;
    const int64_t dayMs = static_cast<int64_t>(mktime(&day)) * 1000;
    for (int second = first; second <= last; ++second) {
        const SimMotion m = plan.At(SimRouteClockMs(bus, dayMs + int64_t{second} * 1000));
        if (std::abs(m.longitude - at.lng) < 2e-6 && std::abs(m.latitude - at.lat) < 2e-6)
            return second;
    }
    return -1;
}

TEST_F(LiveFixture, PlaybackShowsTheTestPictureAndTheTrack)
{
    CDlgDevPlayback dialog(CClientModel::Process());
    dialog.resize(1200, 640);
    dialog.show();
    ASSERT_TRUE(MAP_IsMapReady(dialog.Map()));
    CMapCanvas* canvas = MiravelMapCanvas(dialog.Map());
    dialog.SetDevice(1001, 0);
    // Ten minutes: more than the ring takes, so the server is still sending
    // (held) when the seek comes.
    dialog.SetSpan(2024, 5, 1, 8 * 3600, 8 * 3600 + 600);
    dialog.StartPlayback();
    ASSERT_TRUE(dialog.IsPlaying());
    dialog.OnSpeed(7); // 8x: the track grows quickly
    ASSERT_TRUE(PumpUntil(
        [&] {
            dialog.OnTimer();
            return !DXL_GetPicture(dialog.Engine().Decoder()).isNull() && TrackPoints(dialog) >= 3;
        },
        30000))
        << [&] {
               DxlStats st;
               DXL_GetStats(dialog.Engine().Decoder(), &st);
               return "in " + std::to_string(st.framesIn) + " video " + std::to_string(st.videoFrames) + " pictures " +
                      std::to_string(st.pictures) + " errors " + std::to_string(st.decodeErrors) + " points " +
                      std::to_string(TrackPoints(dialog)) + " fed " + std::to_string(dialog.Engine().FedFrames()) +
                      " ring " + std::to_string(dialog.Engine().RingUsedBytes()) + " time " +
                      dialog.PlayTimeText().toStdString();
           }();
    ExpectBars(DXL_GetPicture(dialog.Engine().Decoder()));
    EXPECT_NE("00:00:00", dialog.PlayTimeText().toStdString());
    // On its way: where the bus was at a second after the start (it may
    // stand at a station or at the line's end, so that can be where it began).
    EXPECT_GE(MarkerSecond(dialog, 8 * 3600 + 1, 8 * 3600 + 30), 0);
    PumpUntil([] { return false; }, 300); // a few pictures painted
    Save(&dialog, "remote_playback.png");

    // A seek reaches the server as a second of the day and frees the track;
    // the new track's marker starts at the new place.
    MiravelClearMapCallLog();
    dialog.OnSeek(75);
    EXPECT_EQ(nullptr, dialog.Track());
    const std::vector<std::string> calls = MiravelMapCallLog();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "MAP_TKFreeTrack"));
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& c : sim.DataServer().PlaybackControls())
            if (c == std::make_pair(0u, 28875u))
                return true;
        return false;
    }));
    ASSERT_TRUE(PumpUntil([&] { return MarkerSecond(dialog, 28874, 28900) >= 0; }, 30000));

    // At normal speed the marker stands where the vehicle was at the
    // picture's time, and the map follows it.
    dialog.OnSpeed(4);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const int second = static_cast<int>(dialog.Engine().PlayTimeMs() / 1000);
            return second > 28875 && MarkerSecond(dialog, second - 1, second + 1) >= 0;
        },
        30000));
    const CMapCanvas::TrackMarker& marker = PlaybackTrack(dialog)->markers.at(0);
    EXPECT_NE(std::string::npos, marker.info.toStdString().find(" km/h"));
    EXPECT_NEAR(marker.pos.lng, canvas->Center().lng, 1e-9);
    EXPECT_NEAR(marker.pos.lat, canvas->Center().lat, 1e-9);
    dialog.StopPlayback();
    EXPECT_FALSE(dialog.IsPlaying());
    EXPECT_EQ(nullptr, dialog.Track());
    EXPECT_EQ("00:00:00", dialog.PlayTimeText().toStdString());
}

TEST_F(LiveFixture, PlaybackOpenedFromASelectedRecordingPlaysItsSpan)
{
    // The panel opens the dialog as the program does: modal, with the span
    // of the selected recording; the dialog plays it at once.
    int played = 0;
    std::string playTime;
    CFakeRecSearchHost hooks;
    hooks.openPlayback = [&](const RecPlaybackSpan& span) {
        CDlgDevPlayback dialog(CClientModel::Process());
        dialog.SetPlaybackSpan(span);
        dialog.resize(1200, 640);
        dialog.show();
        dialog.StartPlayback();
        ASSERT_TRUE(dialog.IsPlaying());
        ASSERT_TRUE(PumpUntil(
            [&] {
                dialog.OnTimer();
                return dialog.PlayTimeText() != "00:00:00";
            },
            30000));
        playTime = dialog.PlayTimeText().toStdString();
        dialog.StopPlayback();
        ++played;
    };
    CDlgRecSearch panel(CClientModel::Process(), hooks);
    panel.resize(1100, 600);
    panel.show();
    panel.SetDevice(1001, 0);
    panel.SetDay(2024, 5, 1);
    panel.SetTimes(8 * 3600, 9 * 3600);
    panel.StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsSearching(); }));
    ASSERT_EQ(2, panel.Results()->topLevelItemCount());
    const _IDNRecFileInfo second = *panel.ResultEntry(1);
    panel.Results()->topLevelItem(1)->setSelected(true);
    const RecPlaybackSpan span = panel.PlaybackSpan();
    EXPECT_EQ(static_cast<int>(second.beginSecond), span.beginSecond);
    EXPECT_EQ(static_cast<int>(second.endSecond), span.endSecond);
    EXPECT_LT(span.beginSecond, span.endSecond);
    // The server counts channels from 1, the dialog (like the tree) from 0.
    EXPECT_EQ(static_cast<int>(second.channel) - 1, span.channel);
    panel.OnPlayRecord();
    ASSERT_EQ(1, played);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0].toStdString(); // no "end before begin"
    // The play time lies in the recording's span.
    ASSERT_EQ(8u, playTime.size());
    const int second0 = std::stoi(playTime.substr(0, 2)) * 3600 + std::stoi(playTime.substr(3, 2)) * 60 +
                        std::stoi(playTime.substr(6, 2));
    EXPECT_GE(second0, span.beginSecond);
    EXPECT_LE(second0, span.endSecond);
}

} // namespace
