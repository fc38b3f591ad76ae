// Two Karvela processes with the single-instance setting: the second start
// asks the first to come to the front and ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A program folder of its own: Karvela, its libraries and its resources,
// with UI_RunOnlyOneProgram set.
bool MakeProgramFolder(const QString& folder)
{
    // The build passes this folder in as a macro.
    const fs::path bin = ZUQ_BIN_DIR;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        const bool wanted = name == "Karvela" || name.ends_with(".so") || name.ends_with(".ini") ||
                            name.ends_with(".default") || name == "Language" || name == "Theme";
        // Only what the program needs is taken, so test programs in the same folder stay behind.
        // With the error code given, a failed copy does not throw; a missing settings file makes
        // the open below return false.
        if (wanted)
            fs::copy(entry.path(), fs::path(folder.toStdString()) / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
    QFile ini(folder + QStringLiteral("/ZuqClientUserSet.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    // Read completely before the file is opened again, because Truncate empties it.
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("UI_RunOnlyOneProgram=0", "UI_RunOnlyOneProgram=1");
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write(text);
    return true;
}

} // namespace

TEST(SingleInstance, SecondStartRaisesTheFirstAndEnds)
{
    QTemporaryDir program, data, runtime;
    ASSERT_TRUE(MakeProgramFolder(program.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Karvela runs from the folder made here, not from the test's own.
    env.remove(QStringLiteral("ZUQ_PROGRAM_FOLDER"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Both processes get this same environment, so they meet at one socket, while a Karvela
    // already running on the machine stays out of it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QDir(runtime.path()).mkpath(QStringLiteral("."));
    // A runtime folder must belong to its user alone, so access is limited to the owner.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program.path() + QStringLiteral("/Karvela"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first instance listens once its guard is taken.
    const QString socket =
        runtime.path() + QStringLiteral("/Karvela-") + QString::number(getuid()) + QStringLiteral(".socket");
    // The wait doubles as the pause between looks: up to 300 times 50 ms, about 15 s. A process
    // that has ended no longer delays the loop.
    for (int i = 0; i < 300 && !QFile::exists(socket); ++i)
        first.waitForFinished(50);
    ASSERT_TRUE(QFile::exists(socket)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program.path() + QStringLiteral("/Karvela"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray said;
    // The output is gathered over up to 10 s, since the message may arrive in pieces.
    for (int i = 0; i < 200 && !said.contains("brought to this instance"); ++i) {
        first.waitForReadyRead(50);
        said += first.readAllStandardOutput();
    }
    EXPECT_TRUE(said.contains("brought to this instance")) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // The first instance would run on by itself, so it is ended before its temporary folders are
    // removed.
    first.kill();
    first.waitForFinished(5000);
}
