// Snapshots: pieces written at their offsets, the snapshot's place in the
// capture folder, the device snapshot against the simulator through the
// real live-media library, and the progress and snapshot windows
// offscreen with the questions answered by the test.
#include "base/CodePage.h"
#include "client/controls/CStPicture.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/recsearch/DownloadPartial.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "client/recsearch/tests/MessageSink.h"
#include "client/snapshot/CDownSnapshot.h"
#include "client/snapshot/SnapshotPlace.h"
#include "client/snapshot/widgets/CDlgDownload.h"
#include "client/snapshot/widgets/CDlgPicPreview.h"
#include "client/snapshot/widgets/CDlgSnapshot.h"
#include "client/snapshot/widgets/CSnapshotService.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/WidgetTextCheck.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y), t.wMonth = static_cast<WORD>(mo), t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h), t.wMinute = static_cast<WORD>(mi), t.wSecond = static_cast<WORD>(s);
    return t;
}

// A download object that only writes: the file opens at once.
class CWriteOnly : public CDownObject {
public:
    explicit CWriteOnly(const std::string& path)
    {
        SetFilePath(path);
        OpenFile();
    }
    void Close() { CloseFile(); }
};

} // namespace

TEST(SnapshotWriteAt, PiecesLandAtTheirOffsets)
{
    QTemporaryDir dir;
    const std::string a(100, 'A'), b(50, 'B'), c(30, 'C');
    struct Step {
        const std::string* data;
        int offset;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
    } cases[] = {
        {"100 then 0", {{&a, 100}, {&b, 0}}, b + std::string(50, '\0') + a},
        {"first at 100", {{&a, 100}}, std::string(100, '\0') + a},
        {"overlapping", {{&a, 0}, {&b, 80}}, std::string(80, 'A') + b},
        // A later piece beyond the end never zeroes a piece written
        // further on before.
        {"back, then beyond",
         {{&c, 200}, {&b, 0}, {&c, 300}},
         b + std::string(150, '\0') + c + std::string(70, '\0') + c},
    };
    for (const Case& test : cases) {
        const std::string path = dir.filePath(test.name).toStdString();
        CWriteOnly object(path);
        for (const Step& step : test.steps)
            EXPECT_EQ(object.WriteAt(step.data->data(), static_cast<int>(step.data->size()), step.offset),
                      static_cast<int>(step.data->size()))
                << test.name;
        object.Close();
        const std::vector<uint8_t> bytes = ReadAll(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), test.expected) << test.name;
    }
}

TEST(SnapshotWriteAt, NoFileAndTheCap)
{
    QTemporaryDir dir;
    CDownObject closed;
    EXPECT_EQ(closed.WriteAt("abc", 3, 0), 0);
    // A piece ending beyond 16 MiB is not written and fails the download
    // once with code 53.
    QObject target;
    struct Catcher : QObject {
        std::vector<std::pair<int, int>> got;
        bool event(QEvent* e) override { return DeliverPosted(e) || QObject::event(e); }
        void OnPosted(DownNotice notice) { got.emplace_back(notice.notice, notice.code); }
    } catcher;
    CWriteOnly object(dir.filePath("cap").toStdString());
    object.SetNotify(&catcher);
    EXPECT_EQ(object.WriteAt("x", 1, static_cast<int>(CDownObject::kMaxFileBytes) - 1), 1);
    EXPECT_EQ(object.WriteAt("xy", 2, static_cast<int>(CDownObject::kMaxFileBytes) - 1), 0);
    EXPECT_EQ(object.WriteAt("z", 1, 0), 0); // the download has failed
    QCoreApplication::processEvents();
    ASSERT_EQ(catcher.got.size(), 1u);
    EXPECT_EQ(catcher.got[0], std::make_pair(int(CDownObject::kFailed), 53));
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        _tagDeviceInfo bus = MakeDevice(7, "Bus 7", "A001", -1, 1, 2);
        strcpy(reinterpret_cast<char*>(&bus) + rec::kDevChnNames, "CH1");
        model->AddDevice(bus);
        ASSERT_TRUE(m_capture.isValid());
        // The capture and download folders fall back to the home folder's
        // media tree: a home of the test's own keeps them apart.
        m_home = qgetenv("HOME");
        qputenv("HOME", m_capture.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", m_home);
        CVMgrDevice::ReleaseInstance();
        SetShowFileInFolderHook(nullptr);
    }
    std::string Capture() const { return m_capture.path().toStdString() + "/"; }
    // The device model the snapshots name their devices from.
    static CVMgrDevice& Devices() { return *CVMgrDevice::GetInstance(); }

    QTemporaryDir m_capture;
    QByteArray m_home;
};

TEST_F(SnapshotTest, ThePlaceIsNamedByDeviceChannelAndTime)
{
    const SYSTEMTIME t = Time(2013, 5, 9, 8, 7, 6);
    EXPECT_EQ(MakeSnapshotName(Devices(), Capture(), 7, 0, true, t).file,
              Capture() + "Bus 7(A001)/2013-05-09/CH1-20130509-080706.JPG");
    EXPECT_EQ(MakeSnapshotName(Devices(), Capture(), 7, 0, false, t).file,
              Capture() + "Bus 7(A001)/2013-05-09/CH1-20130509-080706.BMP");
    // A device the model lacks: its id names the folder, no channel name.
    EXPECT_EQ(MakeSnapshotName(Devices(), Capture(), 99, 0, true, t).file,
              Capture() + "99/2013-05-09/-20130509-080706.JPG");

    // Three pictures within one second: "_2", "_3" before the extension.
    std::vector<std::string> placed;
    for (int i = 0; i < 3; ++i) {
        const QString source = m_capture.filePath(QString("src%1").arg(i));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1, static_cast<char>('a' + i)));
        file.close();
        placed.push_back(PlaceSnapshot(Devices(), source.toStdString(), Capture(), 7, 0, true, t));
        EXPECT_FALSE(QFile::exists(source));
    }
    const std::string base = Capture() + "Bus 7(A001)/2013-05-09/CH1-20130509-080706";
    EXPECT_EQ(placed, (std::vector<std::string>{base + ".JPG", base + "_2.JPG", base + "_3.JPG"}));
    EXPECT_EQ(ReadAll(placed[2]), std::vector<uint8_t>{'c'});
    // A source that does not exist: no place.
    EXPECT_EQ(PlaceSnapshot(Devices(), m_capture.filePath("none").toStdString(), Capture(), 7, 0, true, t), "");
}

// A snapshot folder named in Chinese with spaces, its path far over 1,024
// bytes, keeps the picture under exactly that folder; a place the file
// system cannot hold is refused and says why, and the picture stays.
TEST_F(SnapshotTest, AChineseSpacedLongFolderKeepsThePictureOrSaysWhyNot)
{
    const SYSTEMTIME t = Time(2013, 5, 9, 8, 7, 6);
    std::string folder = Capture() + "抓拍 图片/";
    while (folder.size() < 1500)
        folder += "车队 抓拍 snapshots " + std::to_string(folder.size()) + "/";
    std::string tooLongName = Capture() + std::string(256, 'n') + "/";
    std::string tooLongPath = folder;
    while (tooLongPath.size() < kMaxLocalPathBytes)
        tooLongPath += std::string(200, 'p') + "/";
    struct Case {
        std::string folder;
        LocalPathFit fit;
    } cases[] = {{folder, LocalPathFit::Fits},
                 {tooLongName, LocalPathFit::NameTooLong},
                 {tooLongPath, LocalPathFit::PathTooLong}};
    for (const Case& c : cases) {
        const QString source = m_capture.filePath("taken.bmp");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BM");
        file.close();
        LocalPathFit fit = LocalPathFit::Fits;
        const std::string placed = PlaceSnapshot(Devices(), source.toStdString(), c.folder, 7, 0, false, t, &fit);
        EXPECT_EQ(fit, c.fit) << c.folder.size();
        if (c.fit == LocalPathFit::Fits) {
            EXPECT_EQ(placed, c.folder + "Bus 7(A001)/2013-05-09/CH1-20130509-080706.BMP");
            EXPECT_EQ(ReadAll(placed), (std::vector<uint8_t>{'B', 'M'}));
            EXPECT_FALSE(QFile::exists(source));
        } else {
            EXPECT_EQ(placed, "");
            EXPECT_TRUE(QFile::exists(source));
            QFile::remove(source);
        }
    }
}

TEST_F(SnapshotTest, FitKeepsTheRatio)
{
    EXPECT_EQ(CDlgSnapshot::FitPicture(2.0, 400, 300), QSize(400, 200)); // wider: the whole width
    EXPECT_EQ(CDlgSnapshot::FitPicture(0.5, 400, 300), QSize(150, 300)); // taller: the whole height
    EXPECT_EQ(CDlgSnapshot::FitPicture(704.0 / 576, 501, 301), QSize(366, 300));
}

// Device, vehicle and channel names come from the server (or an operator
// allowed to edit vehicle information): whatever they hold, a snapshot
// lands two folders below the capture folder ("<device>(<ID>)/<date>/"),
// and Save as offers a bare file name.
TEST_F(SnapshotTest, HostileNamesKeepTheSnapshotInTheCaptureFolder)
{
    namespace fs = std::filesystem;
    const SYSTEMTIME t = Time(2026, 12, 15, 8, 7, 6);
    // Two levels down, so a name that climbs out still lands inside the
    // test's temporary folder.
    const std::string capture = Capture() + "shots/deep/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(capture)));
    const std::string hostile[] = {
        "../../escape",        "a/b", "..", ".", "A/B 2", "..\\..\\w", "/abs", std::string("ctl\x01\n\x1f\x7f", 7),
        std::string(300, 'n'),
    };
    int id = 100;
    for (const std::string& name : hostile) {
        // The name as the device's name, its ID number and its channel's name.
        _tagDeviceInfo info = MakeDevice(id, name, name, -1, 1, 1);
        memcpy(reinterpret_cast<char*>(&info) + rec::kDevChnNames, name.data(),
               std::min<size_t>(name.size(), rec::kTextBytes - 1));
        Devices().AddDevice(info);
        const QString source = m_capture.filePath("hostile.jpg");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("JP");
        file.close();
        const std::string placed = PlaceSnapshot(Devices(), source.toStdString(), capture, id, 0, true, t);
        ASSERT_FALSE(placed.empty()) << name;
        ASSERT_EQ(placed.compare(0, capture.size(), capture), 0) << placed;
        const fs::path below = fs::path(placed.substr(capture.size()));
        EXPECT_EQ(std::distance(below.begin(), below.end()), 3) << placed;
        for (const fs::path& part : below) // never hidden either
            EXPECT_TRUE(part.string().front() != '.' && part.string().size() <= 255) << placed;
        const std::string canonical = fs::canonical(placed).string();
        EXPECT_EQ(
            canonical.compare(0, fs::canonical(capture).string().size() + 1, fs::canonical(capture).string() + "/"), 0)
            << canonical;
        EXPECT_EQ(ReadAll(placed), (std::vector<uint8_t>{'J', 'P'}));
        ++id;
    }
    // Nothing was made beside the capture folder.
    EXPECT_EQ(QDir(m_capture.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"shots"});
    EXPECT_EQ(QDir(m_capture.filePath("shots")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"deep"});

    // Save as offers one bare name, however long and whatever it holds.
    for (const std::string& name : hostile) {
        for (const std::string& longer : {name, name + std::string(300, 'x')}) {
            const std::string offered = MakeSnapshotSaveName(longer, longer, t);
            EXPECT_EQ(offered.find('/'), std::string::npos) << offered;
            EXPECT_LE(offered.size(), 255u) << offered;
            EXPECT_EQ(offered.compare(offered.size() - 26, 26, "___2026-12-15 08-07-06.jpg"), 0) << offered;
        }
    }
    EXPECT_EQ(MakeSnapshotSaveName("Bus 7", "CH1", t), "Bus 7_CH1___2026-12-15 08-07-06.jpg");
}

class SnapshotServerTest : public SnapshotTest {
protected:
    void SetUp() override
    {
        SnapshotTest::SetUp();
        SimCompany company;
        company.name = "zuq";
        SimDevice device;
        device.id = 7;
        device.name = "Bus 7";
        device.idNo = "A001";
        device.channels = 2;
        company.devices.push_back(device);
        CSimFleet fleet;
        fleet.AddCompany(company);
        m_server = std::make_unique<CSimServer>(fleet);
        ASSERT_TRUE(m_server->Start());
        ASSERT_TRUE(m_server->Live().LoadMedia());
        ASSERT_FALSE(m_server->Live().SnapshotPicture().empty());
        IRP_Initialize(0);
        IRP_SetServerAddr("127.0.0.1", m_server->LoginPort());
        IRP_SetSessionID("session-1");
        m_boxes.answer = IDOK;
    }
    void TearDown() override
    {
        m_server->Stop();
        SnapshotTest::TearDown();
    }

    // Runs the download under the progress dialog; its result.
    int Download(CDownSnapshot* object)
    {
        CDlgDownload dialog(object);
        return dialog.DoModal();
    }

    std::unique_ptr<CSimServer> m_server;
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_scoped{&m_boxes};
};

TEST_F(SnapshotServerTest, OutOfOrderOverlappingPiecesGiveTheExactPicture)
{
    // The simulator sends 2 KiB pieces: the picture takes several, so the
    // shuffled order really comes out of order.
    ASSERT_GT(m_server->Live().SnapshotPicture().size(), 3u * 2048);
    for (const char* order : {"straight", "shuffled"}) {
        EXPECT_EQ(m_server->ExecuteControl(std::string("live snapshotorder ") + order), "ok");
        const std::string path = m_capture.filePath(QString("snap_") + order).toStdString();
        CDownSnapshot object(Devices());
        object.SetFilePath(path);
        object.SetDevice(7, 0);
        EXPECT_EQ(Download(&object), IDOK) << order;
        EXPECT_EQ(ReadAll(path), m_server->Live().SnapshotPicture()) << order;
        EXPECT_TRUE(m_boxes.texts.empty());
    }
}

TEST_F(SnapshotServerTest, FailuresAndRefusals)
{
    // The device's failure code: the error box, Cancel.
    EXPECT_EQ(m_server->ExecuteControl("live snapshotfail 5"), "ok");
    CDownSnapshot failing(Devices());
    failing.SetFilePath(m_capture.filePath("failing").toStdString());
    failing.SetDevice(7, 0);
    EXPECT_EQ(Download(&failing), IDCANCEL);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0].toStdString(), GetErrorMessage(5));
    EXPECT_EQ(m_server->ExecuteControl("live snapshotfail 0"), "ok");

    // A device missing from the model: nothing opens.
    m_boxes.texts.clear();
    CDownSnapshot missing(Devices());
    missing.SetFilePath(m_capture.filePath("missing").toStdString());
    missing.SetDevice(99, 0);
    EXPECT_EQ(missing.Start(), 0);
    EXPECT_FALSE(QFile::exists(m_capture.filePath("missing")));
    // A file that cannot be opened: refused with text 24004, Cancel.
    CDownSnapshot unwritable(Devices());
    unwritable.SetFilePath(m_capture.filePath("no/such/folder/file").toStdString());
    unwritable.SetDevice(7, 0);
    EXPECT_EQ(Download(&unwritable), IDCANCEL);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(24004));

    // An offline channel (no such channel): the server's -9 fails it.
    m_boxes.texts.clear();
    CDownSnapshot offline(Devices());
    offline.SetFilePath(m_capture.filePath("offline").toStdString());
    offline.SetDevice(7, 5);
    EXPECT_EQ(Download(&offline), IDCANCEL);
    EXPECT_EQ(m_boxes.texts.size(), 1u);
}

// A picture is written only into a plain file of the client's own: a link
// at its name is never followed and a file with a second name (a hard link
// to someone's file) is never emptied; the download is refused instead.
TEST_F(SnapshotServerTest, APictureNeverGoesThroughALinkOrIntoAnotherFile)
{
    const QString victim = m_capture.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QString symbolic = m_capture.filePath("symbolic.jpg");
    ASSERT_TRUE(QFile::link(victim, symbolic));
    const QString hard = m_capture.filePath("hard.jpg");
    ASSERT_EQ(::link(victim.toLocal8Bit().constData(), hard.toLocal8Bit().constData()), 0);
    for (const QString& planted : {symbolic, hard}) {
        m_boxes.texts.clear();
        CDownSnapshot object(Devices());
        object.SetFilePath(planted.toStdString());
        object.SetDevice(7, 0);
        EXPECT_EQ(Download(&object), IDCANCEL) << planted.toStdString();
        EXPECT_EQ(m_boxes.texts, std::vector<QString>{LangText(24004)});
    }
    EXPECT_EQ(ReadAll(victim.toStdString()), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// A temporary picture the snapshot folder did not take (a plain file where
// the folder should be) is shown from where it is while its window is
// open, and goes with the window: the device's and the cell's alike.
TEST_F(SnapshotServerTest, ATemporaryPictureTheFolderDidNotTakeGoesWithItsWindow)
{
    QFile blocker(m_capture.filePath("ZUQ_MEDIA"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CSnapshotService service(CClientModel::Process());
    std::string shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CDlgSnapshot*>(QApplication::activeModalWidget())) {
            shown = dialog->GetShownPath();
            dialog->reject();
        }
    });
    poll.start(20);
    service.Capture(nullptr, 7, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.rfind(QDir::tempPath().toStdString(), 0), 0u) << shown;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(shown))) << shown;

    const QString cell = m_capture.filePath("zuqclientbmp-cell.bmp");
    QFile picture(cell);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("BM");
    picture.close();
    shown.clear();
    service.ShowPicture(nullptr, cell.toStdString(), 7, 0);
    EXPECT_EQ(shown, cell.toStdString());
    EXPECT_FALSE(QFile::exists(cell));
}

TEST_F(SnapshotServerTest, TheServiceShowsThePictureOrOnlyTheError)
{
    std::vector<std::string> shown;
    SetShowFileInFolderHook([&shown](const std::string& path, bool) { shown.push_back(path); });
    CSnapshotService service(CClientModel::Process());
    // Success: the snapshot dialog over the placed picture; the test opens
    // its folder, then closes it.
    std::string placed;
    bool sawDialog = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CDlgSnapshot*>(QApplication::activeModalWidget())) {
            sawDialog = true;
            placed = dialog->GetShownPath();
            EXPECT_GT(dialog->Picture()->GetImageWidth(), 0);
            dialog->findChild<QPushButton*>("1097")->click();
            dialog->reject();
        }
    });
    poll.start(20);
    service.Capture(nullptr, 7, 0);
    EXPECT_TRUE(sawDialog);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(ReadAll(placed), m_server->Live().SnapshotPicture());
    EXPECT_NE(placed.find("/Bus 7(A001)/"), std::string::npos);
    EXPECT_EQ(shown, std::vector<std::string>{placed});

    // A failure: the error box, no snapshot dialog.
    sawDialog = false;
    EXPECT_EQ(m_server->ExecuteControl("live snapshotfail 7"), "ok");
    service.Capture(nullptr, 7, 0);
    EXPECT_FALSE(sawDialog);
    EXPECT_EQ(m_boxes.texts.size(), 1u);
}

TEST_F(SnapshotServerTest, ScreenshotsInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        const QString suffix = QString("_") + language;
        {
            CDownSnapshot object(Devices());
            object.SetFilePath(m_capture.filePath("shot").toStdString());
            object.SetDevice(7, 0);
            EXPECT_EQ(m_server->ExecuteControl("live slow 1"), "ok");
            CDlgDownload dialog(&object);
            bool saved = false;
            // The picture of the progress dialog once it shows.
            QTimer::singleShot(0, &dialog, [&] {
                SaveShot(&dialog, "snapshot_progress" + suffix);
                saved = true;
            });
            dialog.DoModal();
            EXPECT_TRUE(saved);
        }
        {
            const std::string jpeg = m_capture.filePath("shot.jpg").toStdString();
            std::ofstream(jpeg, std::ios::binary)
                .write(reinterpret_cast<const char*>(m_server->Live().SnapshotPicture().data()),
                       static_cast<std::streamsize>(m_server->Live().SnapshotPicture().size()));
            CDlgSnapshot dialog(CClientModel::Process());
            dialog.SetShownPath(jpeg);
            dialog.OnInitDialog();
            dialog.show();
            QApplication::processEvents();
            // Its caption and buttons in the language's words, none cut.
            EXPECT_EQ(dialog.windowTitle(), LangText(24002));
            EXPECT_THAT_WINDOW_TEXTS(dialog, CLanguageTextSet(theApp.GetProgramFolder() + "Language/" + language),
                                     QStringList{"Bus 7", "CH1"});
            SaveShot(&dialog, "snapshot" + suffix);
        }
    }
    theApp.ReleaseLanguage();
}

// ---- Picture preview -----------------------------------------------------------------

namespace {

class CFakeDownFile : public CDownFile {
public:
    explicit CFakeDownFile(std::vector<std::string>* started) : CDownFile(1), m_started(started) {}
    int Start(const _IDNRecFileInfo&, const std::string& target) override
    {
        m_started->push_back(target);
        return 1;
    }
    int Stop() override { return 1; }

private:
    std::vector<std::string>* m_started;
};

_IDNRecFileInfo PictureRecord(int n)
{
    _IDNRecFileInfo record{};
    snprintf(record.path, sizeof(record.path), "/mnt/sd/A001/pic%d.jpg", n);
    strcpy(record.idNo, "A001");
    record.year = 2013, record.month = 5, record.day = 9;
    record.beginSecond = record.endSecond = 8 * 3600 + 7 * 60 + n;
    record.channel = 1; // a device's and the server's searches count channels from 1
    record.fileSize = 10;
    record.searchKind = 2;
    record.fileKind = 1;
    return record;
}

} // namespace

class PicPreviewTest : public SnapshotTest {
protected:
    void SetUp() override
    {
        SnapshotTest::SetUp();
        m_lookup.emplace(CClientModel::Process());
        for (int i = 0; i < 3; ++i)
            m_rows.push_back(PictureRecord(i));
    }
    // The dialog with fake downloads; every started download is recorded.
    std::unique_ptr<CDlgPicPreview> Open(int row)
    {
        auto dialog = std::make_unique<CDlgPicPreview>(*m_lookup, nullptr, [this](int) {
            auto* fake = new CFakeDownFile(&m_started);
            m_workers.push_back(fake);
            return fake;
        });
        dialog->SetList(m_rows, row);
        dialog->OnInitDialog();
        return dialog;
    }
    void MakeLocal(int row, int bytes)
    {
        QFile file(QString::fromStdString(CDlgPicPreview::LocalPath(*m_lookup, m_rows[static_cast<size_t>(row)])));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }

    // What the preview shows as it comes: the pictures' device and files.
    static QStringList PreviewData() { return {"Bus 7", "CH1", "A001", "pic0.jpg", "pic1.jpg", "pic2.jpg"}; }

    std::optional<CModelFormatLookup> m_lookup;
    std::vector<_IDNRecFileInfo> m_rows;
    std::vector<std::string> m_started;
    std::vector<CFakeDownFile*> m_workers; // owned by the dialog
};

// The server names the pictures it finds: whatever a name holds, the
// picture's local place is a file three folders below the download folder
// ("<device>(<ID>)/<date>/Image/<file>").
TEST_F(PicPreviewTest, HostilePictureNamesStayInTheDownloadFolder)
{
    namespace fs = std::filesystem;
    const std::string downloads = theApp.GetDownloadPath();
    const std::string hostile[] = {
        "../../x", "a/b", "..", ".", "C:\\pic\\..", "a\\b/../../y", "/pic/ctl\x01\x1f\x7f.jpg", std::string(300, 'p'),
    };
    for (const std::string& name : hostile) {
        _IDNRecFileInfo record = m_rows[0];
        memset(record.path, 0, sizeof(record.path));
        memcpy(record.path, name.data(), std::min(name.size(), sizeof(record.path) - 1));
        const std::string local = CDlgPicPreview::LocalPath(*m_lookup, record);
        ASSERT_EQ(local.compare(0, downloads.size(), downloads), 0) << local;
        const fs::path below(local.substr(downloads.size()));
        EXPECT_EQ(std::distance(below.begin(), below.end()), 4) << local;
        for (const fs::path& part : below)
            EXPECT_TRUE(part != "." && part != ".." && part.string().size() <= 255) << local;
    }
}

TEST_F(PicPreviewTest, NavigationWrapsAndGoClamps)
{
    for (int i = 0; i < 3; ++i)
        MakeLocal(i, 10);
    auto dialog = Open(2);
    struct Step {
        const char* name;
        std::function<void(CDlgPicPreview&)> act;
        int row;
    } steps[] = {
        {"next from row 3", [](CDlgPicPreview& d) { d.OnNext(); }, 0},
        {"previous from row 1", [](CDlgPicPreview& d) { d.OnPrevious(); }, 2},
        {"previous", [](CDlgPicPreview& d) { d.OnPrevious(); }, 1},
        {"go 0", [](CDlgPicPreview& d) { d.OnGo(0); }, 0},
        {"go 7 of three", [](CDlgPicPreview& d) { d.OnGo(7); }, 2},
        {"go 2", [](CDlgPicPreview& d) { d.OnGo(2); }, 1},
    };
    const auto* go = dialog->findChild<QSpinBox*>("1000");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(dialog->CurrentRow(), 2);
    EXPECT_EQ(dialog->PositionText(), "3/3");
    EXPECT_EQ(go->value(), 3);
    for (const Step& step : steps) {
        step.act(*dialog);
        EXPECT_EQ(dialog->CurrentRow(), step.row) << step.name;
        EXPECT_EQ(dialog->PositionText(), QString("%1/3").arg(step.row + 1)) << step.name;
        EXPECT_EQ(go->value(), step.row + 1) << step.name; // "Go to" reads the row shown
    }
    EXPECT_TRUE(m_started.empty()); // every picture was local
    EXPECT_TRUE(dialog->windowTitle().startsWith("Bus 7(CH1)")) << dialog->windowTitle().toStdString();
    EXPECT_TRUE(dialog->windowTitle().endsWith("2013-05-09 08:07:01")) << dialog->windowTitle().toStdString();
}

// The caption names the channel the result row names (counted from 1 by
// the search, from 0 by the names), and "Go to" reads the row's position,
// a list of one included.
TEST_F(PicPreviewTest, TheCaptionAndGoToReadTheShownRow)
{
    const struct {
        uint32_t channel;
        const char* caption; // how the caption begins
    } cases[] = {{1, "Bus 7(CH1)("}, {2, "Bus 7(channel 2)("}};
    for (const auto& c : cases) {
        m_rows.assign(1, PictureRecord(0));
        m_rows[0].channel = c.channel;
        MakeLocal(0, 10);
        auto dialog = Open(0);
        EXPECT_TRUE(dialog->windowTitle().startsWith(c.caption)) << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->PositionText(), "1/1");
        const auto* go = dialog->findChild<QSpinBox*>("1000");
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->value(), 1) << c.channel;
    }
}

TEST_F(PicPreviewTest, OneDownloadAtATimeAndTheCurrentRowWins)
{
    // An interrupted earlier download of this picture: its own partial
    // file, smaller than the record, which the download resumes.
    std::string partial = CDlgPicPreview::LocalPath(*m_lookup, m_rows[0]);
    ASSERT_TRUE(ClaimDownloadTarget(m_rows[0], &partial));
    MakeLocal(0, 4);
    auto dialog = Open(0);
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0], CDlgPicPreview::LocalPath(*m_lookup, m_rows[0]));
    EXPECT_FALSE(dialog->ButtonsEnabled());
    // Progress enables the buttons while the download runs.
    m_workers[0]->PostState(4, 50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->ButtonsEnabled());
    // Moving on: the placeholder, no second download.
    dialog->OnNext();
    EXPECT_EQ(dialog->CurrentRow(), 1);
    EXPECT_EQ(m_started.size(), 1u);
    EXPECT_EQ(dialog->DownloadRow(), 0);
    // Row 1's download ends after the operator moved on: not shown; row
    // 2's own download starts.
    m_workers[0]->PostState(3, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_started.size(), 2u);
    EXPECT_EQ(m_started[1], CDlgPicPreview::LocalPath(*m_lookup, m_rows[1]));
    EXPECT_EQ(dialog->DownloadRow(), 1);
    // Its failure: the error box, the path emptied; open folder does
    // nothing.
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    std::vector<std::string> shown;
    SetShowFileInFolderHook([&shown](const std::string& path, bool) { shown.push_back(path); });
    m_workers[1]->PostState(1, 5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->IsDownloading());
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(dialog->CurrentPath().empty());
    dialog->OnOpenFolder();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(dialog->ButtonsEnabled());
}

// A smaller file of another's at the picture's name: the first view
// downloads the picture under a free name beside it, later views find that
// download there and start none. A preview closed before its download wrote
// a byte leaves no file behind, and nothing hidden is ever left.
TEST_F(PicPreviewTest, LaterViewsFindThePictureUnderTheNameItsDownloadTook)
{
    const std::string wanted = CDlgPicPreview::LocalPath(*m_lookup, m_rows[0]);
    const std::filesystem::path folder = std::filesystem::path(wanted).parent_path();
    MakeLocal(0, 4);
    m_rows.resize(2);
    {
        auto dialog = Open(0);
        ASSERT_EQ(m_started.size(), 1u);
        const std::string taken = m_started[0];
        EXPECT_NE(taken, wanted);
        std::ofstream(taken, std::ios::binary | std::ios::app) << std::string(10, 'p'); // the library's bytes
        m_workers[0]->PostState(3, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->CurrentPath(), taken);
        for (int view = 0; view < 2; ++view) {
            MakeLocal(1, 10);
            dialog->OnNext();
            dialog->OnNext();
            EXPECT_EQ(dialog->CurrentPath(), taken) << view;
        }
        dialog->OnPrevious();
        dialog->OnPrevious();
        EXPECT_EQ(dialog->CurrentPath(), taken);
        EXPECT_EQ(m_started.size(), 1u) << "one download";
    }
    {
        // A new window finds it as well.
        auto dialog = Open(0);
        EXPECT_EQ(m_started.size(), 1u);
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        files += entry.path().filename().string().rfind("pic0", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << "the other's file and the one download";
    std::ifstream theirs(wanted, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "xxxx");

    // Row 2 (never downloaded): the window closes before its first byte.
    std::filesystem::remove(CDlgPicPreview::LocalPath(*m_lookup, m_rows[1]));
    {
        auto dialog = Open(1);
        ASSERT_EQ(m_started.size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(m_started[1]));
    }
    EXPECT_FALSE(std::filesystem::exists(m_started[1]));
}

// A picture whose folder takes no file says why and starts no download.
TEST_F(PicPreviewTest, AFolderThatTakesNoFileSaysWhy)
{
    const std::filesystem::path folder =
        std::filesystem::path(CDlgPicPreview::LocalPath(*m_lookup, m_rows[0])).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder.string()) << "a file where the folder goes";
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    auto dialog = Open(0);
    EXPECT_TRUE(m_started.empty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith(LangText(24012))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(dialog->CurrentPath().empty());
    EXPECT_TRUE(dialog->ButtonsEnabled());
}

TEST_F(PicPreviewTest, ScreenshotsInBothLanguages)
{
    QImage picture(704, 576, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    picture.save(QString::fromStdString(CDlgPicPreview::LocalPath(*m_lookup, m_rows[1])), "JPG");
    for (const char* language : {"english", "chinese"}) {
        const std::string folder = theApp.GetProgramFolder() + "Language/" + language;
        theApp.LoadLanguage(folder);
        const CLanguageTextSet texts(folder);
        SCOPED_TRACE(language);
        auto dialog = Open(1);
        dialog->show();
        QApplication::processEvents();
        EXPECT_THAT_WINDOW_TEXTS(*dialog, texts, PreviewData());
        SaveShot(dialog.get(), QString("picture_preview_") + language);
        dialog->OnNext(); // a download runs: the placeholder
        QApplication::processEvents();
        EXPECT_THAT_WINDOW_TEXTS(*dialog, texts, PreviewData());
        SaveShot(dialog.get(), QString("picture_preview_loading_") + language);
    }
    theApp.ReleaseLanguage();
}

// The device names a picture in its code page: the preview makes the name
// UTF-8 before it cleans it, so a picture named in Chinese downloads from
// the simulator under its own name and shows.
TEST_F(SnapshotServerTest, APictureNamedInChineseDownloadsAndShows)
{
    ASSERT_EQ(GetLegacyCodePage(), "GBK");
    SimFile picture;
    picture.idNo = "A001";
    picture.path = Utf8ToAnsi("/mnt/sd/A001/车辆 图片.jpg");
    picture.channel = 2;
    picture.typeValue = 11;
    picture.begin = picture.end = 10 * 3600;
    picture.text = "pic";
    picture.bytes = m_server->Live().SnapshotPicture();
    m_server->DataServer().AddFile(picture);
    ASSERT_EQ(0, VADERID_SetRealServer("127.0.0.1", m_server->LoginPort(), VADERID_REAL_SERVER_ACCESS));

    // The picture as the device's search reports it.
    CMessageSink sink;
    std::unique_ptr<CSearch> search(CreateSearch(kRecLocationDevice, 1));
    search->Init(&sink);
    ASSERT_EQ(0, search->Start("A001", 2, -1, 2024, 5, 1, 0, 86399));
    ASSERT_TRUE(WaitFor([&] {
        return std::any_of(sink.messages.begin(), sink.messages.end(),
                           [](const SinkMessage& m) { return m.message == SinkPost::SearchState && m.type == 3; });
    }));
    search->Stop();
    std::vector<_IDNRecFileInfo> found;
    for (const SinkMessage& m : sink.messages) {
        _IDNRecFileInfo entry{};
        if (m.message == SinkPost::SearchFile && m.payload.size() == sizeof(entry)) {
            memcpy(&entry, m.payload.data(), sizeof(entry));
            if (picture.path == entry.path)
                found.push_back(entry);
        }
    }
    ASSERT_EQ(found.size(), 1u);

    const CModelFormatLookup lookup(CClientModel::Process());
    CDlgPicPreview dialog(lookup);
    dialog.SetList(found, 0);
    dialog.OnInitDialog();
    ASSERT_TRUE(dialog.IsDownloading());
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsDownloading(); }));
    EXPECT_TRUE(m_boxes.texts.empty());
    const std::string path = dialog.CurrentPath();
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "车辆 图片.jpg");
    EXPECT_TRUE(QString::fromStdString(path).toStdString() == path) << "not UTF-8: " << path;
    EXPECT_EQ(ReadAll(path), picture.bytes);
    // The downloaded picture is the one shown, its caption the row's channel.
    CCxImg expected;
    ASSERT_EQ(expected.LoadFile(QString::fromStdString(path)), 1);
    auto* shown = dialog.findChild<CStPicture*>("1119");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Image().GetImage() == expected.GetImage());
    EXPECT_TRUE(dialog.windowTitle().startsWith("Bus 7(channel 2)(")) << dialog.windowTitle().toStdString();

    // A smaller file of another's at that name is not resumed into: it
    // stays as it is, and the picture downloads whole beside it.
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "mine";
        CDlgPicPreview again(lookup);
        again.SetList(found, 0);
        again.OnInitDialog();
        ASSERT_TRUE(WaitFor([&] { return !again.IsDownloading(); }));
        EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(std::filesystem::path(again.CurrentPath()).filename().string(), "车辆 图片_2.jpg");
        EXPECT_EQ(ReadAll(again.CurrentPath()), picture.bytes);
    }
    VADERID_SetRealServer("", 0, 0);
}
