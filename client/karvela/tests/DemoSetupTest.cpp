// The demo's set-up program: every file it writes, and every folder its
// settings send the client's recordings, snapshots and downloads to, lies
// inside the demo's folder, never in the user's home.
#include "base/AppFolders.h"
#include "client/core/CINIFile.h"
#include "client/core/CZuqClientApp.h"
#include "simserver/SimDemoFleet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>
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

} // namespace

TEST(DemoSetup, KeepsEveryWrittenFileInsideTheDemoFolder)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString home = work.path() + "/home", demo = work.path() + "/demo", program = work.path() + "/program";
    for (const QString& folder : {home, demo + "/data", program})
        ASSERT_TRUE(QDir().mkpath(folder));
    // A program folder of the set-up's own, so the settings it writes there
    // are its copy's: the programs and resources linked, the ini files copied.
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
    const QString fleet = demo + "/fleet.json";
    {
        QFile file(fleet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(MakeDemoFleet(50, 25, DemoFleetNames::kEnglish)));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", demo + "/data");
    env.insert(kProgramFolderVariable, program + "/");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess setup;
    setup.setProcessEnvironment(env);
    const QString layers = demo + "/DemoMap/demo.gst";
    setup.start(program + "/KarvelaDemoSetup", {"--tiles", "http://127.0.0.1:1/tiles/{z}/{x}/{y}.png", "--fleet", fleet,
                                                "--layers", layers, "127.0.0.1", "8500", "admin", "123456", "english"});
    ASSERT_TRUE(setup.waitForFinished(120000));
    const QString printed = QString::fromUtf8(setup.readAllStandardOutput());
    ASSERT_EQ(0, setup.exitCode()) << printed.toStdString() << setup.readAllStandardError().toStdString();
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
