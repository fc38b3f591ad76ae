// The demo's set-up program: every file it writes, and every folder its
// settings send the client's recordings, snapshots and downloads to, lies
// inside the demo's folder, never in the user's home; the map's start view
// shows the vehicles the client places at its start, for fleets of every
// size.
#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/core/CINIFile.h"
#include "client/core/CZuqClientApp.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Every file below a folder, as paths relative to it.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, QByteArray::fromStdString(*m_old));
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A demo folder, a home and a program folder of the set-up's own (so the
// settings it writes there are its copy's: the programs and resources
// linked, the ini files copied) in a temporary folder; Run runs the set-up
// on a fleet file there as run.sh does.
struct DemoFolders {
    QTemporaryDir work;
    QString home = work.path() + "/home", demo = work.path() + "/demo", program = work.path() + "/program";
    QString fleet = demo + "/fleet.json", layers = demo + "/DemoMap/demo.gst";

    void Prepare(const std::string& fleetText)
    {
        ASSERT_TRUE(work.isValid());
        for (const QString& folder : {home, demo + "/data", program})
            ASSERT_TRUE(QDir().mkpath(folder));
        const fs::path built = GetProgramFolder();
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            const fs::path target = fs::path(program.toStdString()) / entry.path().filename();
            std::error_code error;
            if (entry.path().extension() == ".ini")
                fs::copy_file(fs::canonical(entry.path()), target, error);
            else
                fs::create_symlink(fs::canonical(entry.path()), target, error);
            ASSERT_FALSE(error) << entry.path();
        }
        QFile file(fleet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(fleetText));
    }
    // What the set-up printed.
    QString Run()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", demo + "/data");
        env.insert(kProgramFolderVariable, program + "/");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess setup;
        setup.setProcessEnvironment(env);
        setup.start(program + "/KarvelaDemoSetup",
                    {"--tiles", "http://127.0.0.1:1/tiles/{z}/{x}/{y}.png", "--fleet", fleet, "--layers", layers,
                     "127.0.0.1", "8500", "admin", "123456", "english"});
        EXPECT_TRUE(setup.waitForFinished(300000));
        const QString printed = QString::fromUtf8(setup.readAllStandardOutput());
        EXPECT_EQ(0, setup.exitCode()) << printed.toStdString() << setup.readAllStandardError().toStdString();
        return printed;
    }
    // A key of the [MAP] section the set-up wrote for the login.
    QString MapKey(const QString& key) const
    {
        for (const QString& relative : FilesBelow(demo + "/data")) {
            QFile file(demo + "/data/" + relative);
            if (!relative.endsWith(".ini") || !file.open(QIODevice::ReadOnly))
                continue;
            bool inMap = false;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QString text = QString::fromUtf8(line).trimmed();
                if (text.startsWith('['))
                    inMap = text == "[MAP]";
                else if (inMap && text.startsWith(key + "="))
                    return text.mid(key.size() + 1);
            }
        }
        return {};
    }
};

// Web-Mercator pixels of a position at a zoom.
std::pair<double, double> Pixels(double longitude, double latitude, int zoom)
{
    const double size = 256.0 * std::ldexp(1.0, zoom);
    const double s = std::sin(latitude * M_PI / 180);
    return {(longitude + 180) / 360 * size, (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * size};
}

} // namespace

TEST(DemoSetup, KeepsEveryWrittenFileInsideTheDemoFolder)
{
    DemoFolders setup;
    setup.Prepare(MakeDemoFleet(50, 25, DemoFleetNames::kEnglish));
    ASSERT_FALSE(HasFatalFailure());
    const QString home = setup.home, demo = setup.demo, program = setup.program, layers = setup.layers,
                  fleet = setup.fleet;
    const QString printed = setup.Run();
    ASSERT_FALSE(HasFailure());
    // The alarm rule's vehicle is named as the client shows it.
    EXPECT_TRUE(printed.contains("KV-00035")) << printed.toStdString();

    EXPECT_EQ(QStringList(), FilesBelow(home)) << "nothing in the user's home";
    // Every folder a setting of the demo's names lies in the demo folder.
    int folders = 0;
    for (const QString& relative : FilesBelow(demo)) {
        if (!relative.endsWith(".ini"))
            continue;
        QFile file(demo + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (eq < 0 || !value.startsWith('/'))
                continue;
            ++folders;
            EXPECT_TRUE(value.startsWith(demo + "/")) << relative.toStdString() << ": " << line.toStdString();
        }
    }
    EXPECT_GE(folders, 3) << "recordings, snapshots and downloads";
    // The program's settings: the address map reads the demo's own layers
    // (named in its language), and the tree lists the lines by number.
    {
        QFile file(program + "/ZuqClientUserSet.ini");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        EXPECT_TRUE(settings.contains("UI_ParseAddress_MapPath=" + layers.toUtf8())) << settings.toStdString();
        EXPECT_TRUE(settings.contains("UI_DevTreeControl_TreeGroupSortType=1")) << settings.toStdString();
    }

    // The client, started on that data folder, takes them.
    ScopedEnv homeEnv("HOME", home), dataEnv("XDG_DATA_HOME", demo + "/data");
    ASSERT_TRUE(theApp.InitDataFolder());
    ASSERT_TRUE(theApp.EnterUserDataFolder("admin", "127.0.0.1"));
    for (const std::string& folder : {theApp.GetCapturePath(), theApp.GetDownloadPath()})
        EXPECT_EQ(0u, folder.rfind((demo + "/data/ZUQClient/").toStdString(), 0)) << folder;
    // The map starts below its limit: room above the vehicles online at the
    // start, never above the client's maximum.
    int onlineAtStart = 0;
    {
        QFile file(fleet);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        onlineAtStart = static_cast<int>(file.readAll().count("\"online\": true"));
    }
    ASSERT_GT(onlineAtStart, 0);
    const int limit = CINIFile(theApp.GetMapInfo()).ReadInt("MAP", "VEHICOUNT", -1);
    EXPECT_GE(limit, onlineAtStart + 10);
    EXPECT_LE(limit, 1024);
    EXPECT_EQ(QStringList(), FilesBelow(home));
    EXPECT_TRUE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The map opens where the vehicles it places at the start are: the first
// online ones of the simulator's fleet up to the map's vehicle limit, in a
// view of 900 x 520 pixels, a good many of them in sight (a larger fleet
// spreads over a city whose middle holds none of them). (A fleet of
// 100,000 takes minutes here; the demo shows it.)
TEST(DemoSetup, TheStartViewShowsTheVehiclesTheMapPlaces)
{
    for (const int vehicles : {1000, 10000}) {
        SCOPED_TRACE(vehicles);
        const std::string text = MakeDemoFleet(vehicles, 25, DemoFleetNames::kEnglish);
        DemoFolders folders;
        folders.Prepare(text);
        ASSERT_FALSE(HasFatalFailure());
        folders.Run();
        ASSERT_FALSE(HasFailure());
        bool ok = false;
        const double longitude = folders.MapKey("LONGITUDE").toDouble(&ok);
        ASSERT_TRUE(ok);
        const double latitude = folders.MapKey("LATITUDE").toDouble(&ok);
        ASSERT_TRUE(ok);
        const int zoom = folders.MapKey("ZOOM").toInt(&ok);
        ASSERT_TRUE(ok);
        const size_t limit = folders.MapKey("VEHICOUNT").toUInt(&ok);
        ASSERT_TRUE(ok);
        const auto centre = Pixels(longitude, latitude, zoom);

        // The fleet at 09:00, where the client finds it.
        std::tm tm{};
        tm.tm_year = 2026 - 1900, tm.tm_mon = 11, tm.tm_mday = 13, tm.tm_hour = 9, tm.tm_isdst = -1;
        CFakeClock clock(0, static_cast<int64_t>(mktime(&tm)));
        CScopedClock scoped(&clock);
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(text, &error)) << error;
        CSimServer sim(fleet);
        std::vector<std::pair<int, std::string>> devices; // device id, id-no
        for (const SimCompany& company : fleet.Companies())
            for (const SimDevice& device : company.devices)
                devices.emplace_back(device.id, device.idNo);
        std::sort(devices.begin(), devices.end());
        size_t placed = 0, inSight = 0;
        for (const auto& [id, idNo] : devices) {
            int channels = 0;
            bool online = false;
            if (placed == limit || !sim.Vehicles().LiveState(idNo, &channels, &online) || !online)
                continue;
            ++placed;
            const std::vector<uint8_t> running = sim.Vehicles().RunningRecord(idNo);
            const auto at = Pixels(static_cast<int32_t>(GetU32(running.data(), 52)) / 1e6,
                                   static_cast<int32_t>(GetU32(running.data(), 56)) / 1e6, zoom);
            inSight += std::abs(at.first - centre.first) <= 450 && std::abs(at.second - centre.second) <= 260;
        }
        ASSERT_GT(placed, 0u);
        // A hundred, or every one placed when fewer.
        EXPECT_GE(inSight, std::min<size_t>(placed, 100))
            << placed << " placed; view " << longitude << ", " << latitude << " zoom " << zoom;
    }
}
