// Dorvik offscreen: settings, language files, the dialog's states and a
// whole conversion through libQuillan.so.
#include "converter/CConvertApp.h"
#include "converter/CConvertDlg.h"
#include "decoder/testrec/TestRecording.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

// Runs the converter's dialog against the real library with nobody at the screen and checks what
// it shows, writes and saves. A fixture test gets its own program folder, starts CConvertApp on it
// and drives CConvertDlg through its public actions or its child widgets. Message boxes go to a
// recording fake, so the texts it collects tell a test how an action or a conversion ended.
// Conversion results arrive as posted events, so a test must pump the event loop before it looks.
// The language texts are shared by the whole process and are released before another app is
// initialised.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its symbol name, hence the C linkage, the default
    // visibility and "used", as nothing in the program calls it. The line drops leaks whose stack
    // passes through fontconfig.
    return "leak:libfontconfig.so\n";
}

namespace {

// Answers at once where a modal box would wait for an operator, so the dialog's code runs straight
// on. Answers are set before the action, and what was shown is read after it.
class CFakeBoxes : public IMessageBoxService {
public:
    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        texts.push_back(text);
        return IDOK;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString& filter) override
    {
        lastFilter = filter;
        return openAnswer;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString& caption, const QString&) override
    {
        folderCaption = caption;
        return folderAnswer;
    }
    // Grows over the whole test. The waiting loops end on its size, so a test that goes on to
    // another phase clears it first.
    std::vector<QString> texts;
    QString openAnswer, folderAnswer, lastFilter, folderCaption;
};

// Records what would be shown, so that no file manager opens. It takes effect only between
// SetShellView(&m_shell) and SetShellView(nullptr).
class CFakeShell : public IShellView {
public:
    void ShowFolder(const QString& folder) override { folders.push_back(folder); }
    void ShowItem(const QString& file) override { items.push_back(file); }
    std::vector<QString> folders, items;
};

// A program folder of its own with Dorvik.ini and the language files.
class DorvikTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before ASF_Initialize, so the library runs with it from its start; the 1 replaces a
        // value already in the environment.
        setenv("QUILLAN_AUDIO", "null", 1);
        // Static because QApplication keeps a reference to argc and the argv pointers for its
        // whole life. The application is never deleted, and a repeated suite in the same process
        // finds it through qApp, since only one may exist.
        static int argc = 1;
        static char name[] = "dorvik_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        ASF_Initialize();
    }
    // The fixture tests hold their dialogs as locals, so they are gone before the library is shut
    // down.
    static void TearDownTestSuite() { ASF_UnInitialize(); }
    void SetUp() override
    {
        // The process id and the test's name keep test programs that run side by side out of each
        // other's folders.
        m_folder = fs::temp_directory_path() / ("dorvik_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left under the same name; copy_file below fails on a
        // file that already exists.
        fs::remove_all(m_folder);
        // The recursive copy creates only the last folder of its target path, so Language must
        // exist before it.
        fs::create_directories(m_folder / "Language");
        fs::copy(fs::path(ZUQ_RESOURCES_DIR) / "Language/Dorvik", m_folder / "Language/Dorvik",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(ZUQ_RESOURCES_DIR) / "Dorvik.ini", m_folder / "Dorvik.ini");
        // LangText reads texts that belong to no app object. Without the release, the language of
        // an earlier test could still be loaded here.
        CLanguageText::Release();
    }
    void TearDown() override
    {
        CLanguageText::Release();
        fs::remove_all(m_folder);
    }
    // Replaces the whole ini, so a key left out of the text is really missing for the next
    // InitInstance. Call it before that.
    void WriteIni(const std::string& text)
    {
        std::ofstream out(m_folder / "Dorvik.ini", std::ios::binary);
        out << text;
    }
    // Ends in a slash, as the folder names that the app returns do, so tests can append to it
    // directly.
    std::string Program() const { return m_folder.string() + "/"; }
    // Runs the event loop for about ms milliseconds. Events posted from the conversion thread
    // reach the dialog only in here; the short sleep leaves the processor to that thread when
    // nothing is pending.
    static void Pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Finds a child by object name, 1011 giving "ctl1011"; the result is null when the name or the
    // widget type does not match. As used below: 1001 output folder, 1007 duration, 1008 picture
    // size, 1009 target, 1011 start and stop, 1012 progress, 1006 and 1010 the file manager
    // buttons.
    template <typename T>
    static T* Control(QWidget& dialog, int id)
    {
        return dialog.findChild<T*>(QStringLiteral("ctl%1").arg(id));
    }
    // Renders the widget into an image without needing a real screen. No test compares the
    // pictures; they are for people to look at.
    static void Screenshot(QWidget& widget, const char* name)
    {
        fs::create_directories(ZUQ_SCREENSHOT_DIR);
        widget.grab().save(QString::fromUtf8(ZUQ_SCREENSHOT_DIR) + "/" + name);
    }

    fs::path m_folder;
    CFakeBoxes m_boxes;
    // Declared after m_boxes, so it is destroyed first, while the fake it points to still exists.
    CScopedMessageBoxService m_scopedBoxes{&m_boxes};
    CFakeShell m_shell;
};

} // namespace

TEST(DorvikNames, DurationAndTargets)
{
    struct Case {
        int seconds;
        // 3725 is 1 * 3600 + 2 * 60 + 5. 360000 seconds are 100 hours: two digits are the least
        // width, so the hours grow to three instead of wrapping.
        const char* text;
    } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(CConvertDlg::FormatDuration(c.seconds).toStdString(), c.text);
    const fs::path dir = fs::temp_directory_path() / ("dorvik_names_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const QString folder = QString::fromStdString(dir.string() + "/");
    // The source need not exist, as only its name counts; the output folder is what gets searched
    // for taken names.
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/ch1.264"), folder + "ch1.avi");
    std::ofstream(dir / "ch1.avi") << "x";
    std::ofstream(dir / "ch1_1.avi") << "x";
    // ch1.avi and ch1_1.avi are taken now, and numbering starts at 1, so 2 is the first free
    // number.
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/ch1.264"), folder + "ch1_2.avi");
    // The real extension goes, whatever its length.
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/rec.h264"), folder + "rec.avi");
    // Only the part after the last dot is the extension; earlier dots stay in the name.
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/a.b.264"), folder + "a.b.avi");
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/CH01_20260101080000_20260101081000_N.zrec"),
              folder + "CH01_20260101080000_20260101081000_N.avi");
    EXPECT_EQ(CConvertDlg::PickTarget(folder, "/x/noext"), folder + "noext.avi");
    // A recording's name came from a server or a device: the target is one
    // file of the output folder, its name within the file system's bound
    // with room for the writer's temporary name.
    struct Hostile {
        QString source;
        // The first source only loses its folders. The others had to be altered, and an altered
        // name gets "~" and eight hex digits after it. Backslashes and control characters become
        // underscores, and a stem that is empty or a single dot becomes one underscore. Long stems
        // are cut by bytes: 191 + 9 makes 200, and 63 characters of three bytes plus 9 make 198,
        // where a 64th would make 201.
        QString name;
    } hostile[] = {
        {"/x/../../y.264", "y.avi"},
        {"/x/a\\b.264", "a_b~299c2fb6.avi"},
        {"/x/..264", "_~2b0c98f1.avi"},
        {"/x/.264", "_~811c9dc5.avi"},
        {QString::fromUtf8("/x/ctl\x01\x1f\x7f.264"), "ctl___~2107e01f.avi"},
        {"/x/" + QString(300, 'n') + ".264", QString(191, 'n') + "~cb1ff1b5.avi"},
        {QString::fromUtf8("/x/") + QString(300, QChar(0x8F66)) + ".zrec",
         QString(63, QChar(0x8F66)) + "~71c95401.avi"},
    };
    for (const Hostile& h : hostile) {
        const QString target = CConvertDlg::PickTarget(folder, h.source);
        EXPECT_EQ(target, folder + h.name) << h.source.toStdString();
        // Fails if anything in the source's name led into another folder.
        EXPECT_EQ(QFileInfo(target).absolutePath() + "/", folder) << target.toStdString();
        // The limit of 255 counts bytes, not characters, hence toUtf8. The longest case here is
        // 191 + 9 + 4 = 204 bytes, plus the 8 kept spare.
        EXPECT_LE(QFileInfo(target).fileName().toUtf8().size() + 8, 255) << target.toStdString();
    }
    fs::remove_all(dir);
}

TEST_F(DorvikTest, MissingPathMakesTheOutputFolderAndFile2PicksEnglish)
{
    WriteIni("[LANGUAGE]\r\nLANG=2\r\nFILE1=chinese\r\nFILE2=english\r\n");
    CConvertApp app;
    app.InitInstance(Program());
    EXPECT_EQ(app.LanguageName(), "english");
    EXPECT_EQ(app.OutputFolder(), Program() + "Output/");
    EXPECT_TRUE(fs::is_directory(m_folder / "Output"));
    EXPECT_EQ(LangText(10004).toStdString(), "Dorvik - Recording to AVI");
    EXPECT_EQ(LangText(99999).toStdString(), "");
    // The ini is not changed.
    std::ifstream in(m_folder / "Dorvik.ini", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration; the empty
    // braces are the end iterator.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("PATH"), std::string::npos);
}

TEST_F(DorvikTest, DefaultLanguageIsChineseAndAMissingFileLeavesTextsEmpty)
{
    CConvertApp app;
    app.InitInstance(Program());
    EXPECT_EQ(app.LanguageName(), "chinese");
    EXPECT_EQ(LangText(10059), QString::fromUtf8("开始"));
    CLanguageText::Release();
    WriteIni("[LANGUAGE]\r\nLANG=3\r\n");
    app.InitInstance(Program());
    EXPECT_EQ(LangText(10059), QString::fromUtf8("开始")); // FILE3 missing: "chinese" by default
    CLanguageText::Release();
    // Unlike a missing FILE3 key, a key naming a language without files gets no fallback: the name
    // stands and the texts come back empty.
    WriteIni("[LANGUAGE]\r\nLANG=3\r\nFILE3=klingon\r\n");
    app.InitInstance(Program());
    EXPECT_EQ(app.LanguageName(), "klingon");
    EXPECT_TRUE(LangText(10059).isEmpty());
}

TEST_F(DorvikTest, FileThatCannotBeOpenedShows10081)
{
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    m_boxes.openAnswer = QString::fromStdString(m_folder.string() + "/nothing.264");
    dialog.OnBrowseSource();
    // The recorders' files and the client's own recordings, named in the
    // language's words.
    EXPECT_EQ(m_boxes.lastFilter, LangText(10085) + " (*.264 *.zrec);;264 (*.264);;" + LangText(10086) + " (*.zrec)");
    EXPECT_FALSE(LangText(10085).isEmpty());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(10081));
    EXPECT_FALSE(Control<QPushButton>(dialog, 1011)->isEnabled());
    EXPECT_EQ(dialog.Handle(), nullptr);
}

TEST_F(DorvikTest, AClientRecordingOpensThroughTheFilter)
{
    // The client's local recordings are record containers named *.zrec.
    const fs::path recording = m_folder / "CH01_20260101080000_20260101080010_N.zrec";
    // The same bytes as the .264 sample under another extension, so opening must not depend on the
    // file being called .264.
    fs::copy_file(ZUQ_SAMPLE_RECORDING, recording);
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    m_boxes.openAnswer = QString::fromStdString(recording.string());
    dialog.OnBrowseSource();
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_NE(dialog.Handle(), nullptr);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1007)->text().toStdString(), "00:00:10");
    EXPECT_TRUE(Control<QPushButton>(dialog, 1011)->isEnabled());
}

TEST_F(DorvikTest, FullRunInBothLanguages)
{
    for (const char* lang : {"1", "2"}) {
        CLanguageText::Release();
        WriteIni(std::string("[CONFIG]\r\nPATH=\r\n[LANGUAGE]\r\nLANG=") + lang +
                 "\r\nFILE1=chinese\r\nFILE2=english\r\n");
        CConvertApp app;
        app.InitInstance(Program());
        CConvertDlg dialog(&app);
        dialog.show();
        const std::string suffix = lang[0] == '1' ? "chinese" : "english";
        Screenshot(dialog, ("dorvik_idle_" + suffix + ".png").c_str());
        m_boxes.texts.clear();
        dialog.OpenSource(ZUQ_SAMPLE_RECORDING);
        ASSERT_TRUE(m_boxes.texts.empty());
        EXPECT_EQ(Control<QLineEdit>(dialog, 1007)->text().toStdString(), "00:00:10");
        EXPECT_EQ(Control<QLineEdit>(dialog, 1008)->text().toStdString(), "352 X 288");
        EXPECT_TRUE(Control<QPushButton>(dialog, 1011)->isEnabled());

        // Progress: half of the duration is 50.
        PostTo(&dialog, ConvertProgress{0, 5000});
        // The post waits in the queue until this runs. No conversion is active yet, so no real
        // position can disturb the value: 5000 of 10000 ms is 50 percent.
        Pump(20);
        EXPECT_EQ(Control<QProgressBar>(dialog, 1012)->value(), 50);

        dialog.OnStartStop();
        ASSERT_TRUE(dialog.IsRunning());
        EXPECT_EQ(Control<QPushButton>(dialog, 1011)->text(), LangText(10060));
        EXPECT_FALSE(Control<QPushButton>(dialog, 1005)->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(dialog, 1002)->isEnabled());
        // The planned name is shown from the start, although the library writes to a hidden
        // working file until the end.
        EXPECT_EQ(Control<QLineEdit>(dialog, 1009)->text().toStdString(), app.OutputFolder() + "ch1.avi");
        Screenshot(dialog, ("dorvik_converting_" + suffix + ".png").c_str());
        // Waits up to about five seconds and stops at the first box, which tells of success or
        // failure alike.
        for (int i = 0; i < 500 && m_boxes.texts.empty(); ++i)
            Pump(10);
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_EQ(m_boxes.texts[0], LangText(10083));
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_EQ(Control<QProgressBar>(dialog, 1012)->value(), 100);
        EXPECT_EQ(Control<QPushButton>(dialog, 1011)->text(), LangText(10059));
        EXPECT_TRUE(Control<QPushButton>(dialog, 1005)->isEnabled());
        // A size well above bare headers shows that picture data was written.
        EXPECT_GT(fs::file_size(app.OutputFolder() + "ch1.avi"), 100000u);

        // The folder and the target go to the file manager.
        SetShellView(&m_shell);
        Control<QPushButton>(dialog, 1006)->click();
        Control<QPushButton>(dialog, 1010)->click();
        // Restored before the assertions, because a failing ASSERT leaves the test at once and
        // m_shell dies with the fixture.
        SetShellView(nullptr);
        ASSERT_EQ(m_shell.items.size(), 1u);
        EXPECT_EQ(m_shell.items.back().toStdString(), app.OutputFolder() + "ch1.avi");
        EXPECT_EQ(m_shell.folders.back().toStdString(), app.OutputFolder());
        // The second language's pass again expects exactly one item.
        m_shell.items.clear();

        // A second start writes a new target.
        dialog.OnStartStop();
        EXPECT_EQ(dialog.TargetPath().toStdString(), app.OutputFolder() + "ch1_1.avi");
        dialog.OnStartStop(); // stop
        EXPECT_FALSE(dialog.IsRunning());
        // The next pass expects plain ch1.avi again; a file left here would push it to a numbered
        // name.
        fs::remove_all(app.OutputFolder());
    }
}

// Two windows convert recordings of one name (every device folder has its
// CH01_..._N.zrec) into one folder, and a file appears at the first
// window's target while it converts: every file is kept, each conversion
// takes a free name of its own, and no working file is left behind.
TEST_F(DorvikTest, AFileAtTheTargetDuringAConversionIsKept)
{
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg first(&app), second(&app);
    first.OpenSource(ZUQ_SAMPLE_RECORDING);
    second.OpenSource(ZUQ_SAMPLE_RECORDING);
    first.OnStartStop();
    second.OnStartStop();
    ASSERT_TRUE(first.IsRunning());
    ASSERT_TRUE(second.IsRunning());
    const std::string folder = app.OutputFolder();
    // Both plans agree because neither conversion holds its final name while it runs. The name is
    // settled only when the file is placed.
    EXPECT_EQ(first.TargetPath().toStdString(), folder + "ch1.avi");
    EXPECT_EQ(second.TargetPath().toStdString(), folder + "ch1.avi");
    // No events have been pumped since the starts, so neither end has been handled yet. The file
    // is therefore there before a result is placed, however fast the conversions are.
    std::ofstream(folder + "ch1.avi", std::ios::binary) << "the operator's file";
    for (int i = 0; i < 1000 && m_boxes.texts.size() < 2; ++i)
        Pump(10);
    ASSERT_EQ(m_boxes.texts.size(), 2u);
    EXPECT_EQ(m_boxes.texts[0], LangText(10083));
    EXPECT_EQ(m_boxes.texts[1], LangText(10083));
    std::ifstream in(folder + "ch1.avi", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the operator's file");
    // Either window may finish first, so the names are compared as a set. Two equal names would
    // collapse into one entry and fail.
    const std::set<std::string> targets{first.TargetPath().toStdString(), second.TargetPath().toStdString()};
    EXPECT_EQ(targets, (std::set<std::string>{folder + "ch1_1.avi", folder + "ch1_2.avi"}));
    for (const std::string& target : targets) {
        EXPECT_GT(fs::file_size(target), 100000u) << target;
        std::ifstream avi(target, std::ios::binary);
        char riff[4] = {};
        // An AVI file begins with the four characters RIFF.
        avi.read(riff, 4);
        EXPECT_EQ(std::string(riff, 4), "RIFF") << target;
    }
    // The field must follow from the planned ch1.avi to the name really taken.
    EXPECT_EQ(Control<QLineEdit>(first, 1009)->text(), first.TargetPath());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        ++files;
    }
    // The operator's file and the two results. Working files are hidden by a leading dot, which
    // the loop checks for.
    EXPECT_EQ(files, 3u);
}

TEST_F(DorvikTest, FailedStartShows10084AndStaysIdle)
{
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    dialog.OpenSource(ZUQ_SAMPLE_RECORDING);
    // An output folder that does not exist: the AVI file cannot be created.
    m_boxes.folderAnswer = QString::fromStdString(m_folder.string() + "/gone");
    dialog.OnChangeFolder();
    EXPECT_EQ(m_boxes.folderCaption, LangText(10082));
    // The box's answer has no closing slash; the app adds it.
    EXPECT_EQ(app.OutputFolder(), m_folder.string() + "/gone/");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1001)->text().toStdString(), m_folder.string() + "/gone/");
    dialog.OnStartStop();
    EXPECT_FALSE(dialog.IsRunning());
    // Exactly one box: choosing the missing folder is accepted silently, and the failure appears
    // only at the start.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(10084));
    EXPECT_EQ(Control<QPushButton>(dialog, 1011)->text(), LangText(10059));
    EXPECT_TRUE(Control<QPushButton>(dialog, 1005)->isEnabled());
    // The folder was written to the settings.
    CConvertApp again;
    CLanguageText::Release();
    // Created before the second app starts, so that it finds the saved folder in place.
    fs::create_directories(m_folder / "gone");
    again.InitInstance(Program());
    EXPECT_EQ(again.OutputFolder(), m_folder.string() + "/gone/");
}

TEST_F(DorvikTest, WriteFailureMidRunShows10084)
{
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    dialog.OpenSource(ZUQ_SAMPLE_RECORDING);
    dialog.OnStartStop();
    ASSERT_TRUE(dialog.IsRunning());
    // What the library posts when the AVI file could not be written.
    PostTo(&dialog, ConvertProgress{1, -1});
    Pump(20);
    EXPECT_FALSE(dialog.IsRunning());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(m_boxes.texts[0], LangText(10084));
    // Only a successful end fills the bar.
    EXPECT_NE(Control<QProgressBar>(dialog, 1012)->value(), 100);
}

TEST_F(DorvikTest, ZeroDurationKeepsTheBarAtZeroUntilTheEnd)
{
    TestRecordingOptions o;
    o.frames = 10;
    o.firstMs = 0; // a recording under one second
    const std::string path = m_folder.string() + "/short.264";
    ASSERT_TRUE(WriteTestRecording(path, o));
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    dialog.OpenSource(QString::fromStdString(path));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1007)->text().toStdString(), "00:00:00");
    PostTo(&dialog, ConvertProgress{0, 300});
    // The duration is zero whole seconds, so there is nothing to divide the position of 300 ms by,
    // and the bar has to stay at 0.
    Pump(20);
    EXPECT_EQ(Control<QProgressBar>(dialog, 1012)->value(), 0);
    dialog.OnStartStop();
    for (int i = 0; i < 500 && m_boxes.texts.empty(); ++i)
        Pump(10);
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(m_boxes.texts[0], LangText(10083));
    EXPECT_EQ(Control<QProgressBar>(dialog, 1012)->value(), 100);
}

TEST_F(DorvikTest, AboutBoxFromTheContextMenu)
{
    WriteIni("[LANGUAGE]\r\nLANG=2\r\nFILE2=english\r\n");
    CConvertApp app;
    app.InitInstance(Program());
    CConvertDlg dialog(&app);
    dialog.show();
    QString entry;
    // Armed before the event is sent, because sendEvent returns only once the menu is closed. The
    // timer fires inside the menu's own event loop, 50 ms later.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            entry = menu->actions().value(0)->text();
            menu->actions().value(0)->trigger();
            // Triggering an action from code does not close its menu, so this ends the wait.
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dialog.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&dialog, &event);
    EXPECT_EQ(entry.toStdString(), "About Dorvik...");
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_TRUE(m_boxes.texts[0].startsWith("Dorvik"));
}

// A recording in a folder named in Chinese with spaces converts into an
// output folder named so, its path far over the settings' old 520 bytes;
// the folder is kept whole for the next start. A source whose path the
// player library cannot take is refused by a text that says why.
TEST_F(DorvikTest, ChineseSpacedAndLongFoldersOnBothEnds)
{
    const fs::path sources = m_folder / "本地 录像 recordings";
    fs::create_directories(sources);
    const fs::path recording = sources / "CH01_20260101080000_20260101080010_N.zrec";
    fs::copy_file(ZUQ_SAMPLE_RECORDING, recording);
    std::string output = m_folder.string() + "/转换 输出";
    // Each round adds a folder of about 28 bytes, far below the limit for one name, until the
    // whole path passes 700 bytes. The current size in the name makes every level different.
    while (output.size() < 700)
        output += "/车队 视频 converted " + std::to_string(output.size());
    fs::create_directories(output);
    output += "/";
    {
        // The block destroys the first dialog and app before a second app reads the settings they
        // saved.
        CConvertApp app;
        app.InitInstance(Program());
        CConvertDlg dialog(&app);
        m_boxes.folderAnswer = QString::fromStdString(output);
        dialog.OnChangeFolder();
        ASSERT_EQ(app.OutputFolder(), output);
        dialog.OpenSource(QString::fromStdString(recording.string()));
        ASSERT_TRUE(m_boxes.texts.empty());
        dialog.OnStartStop();
        ASSERT_TRUE(dialog.IsRunning());
        for (int i = 0; i < 500 && m_boxes.texts.empty(); ++i)
            Pump(10);
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_EQ(m_boxes.texts[0], LangText(10083));
        const std::string target = dialog.TargetPath().toStdString();
        // A search backwards from position 0 can match only there, so this means "starts with".
        // With the next check, the target lies directly in the output folder and not below it.
        EXPECT_EQ(target.rfind(output, 0), 0u) << target;
        EXPECT_EQ(target.find('/', output.size()), std::string::npos) << target;
        EXPECT_GT(fs::file_size(target), 100000u);
    }
    CLanguageText::Release();
    CConvertApp again;
    again.InitInstance(Program());
    EXPECT_EQ(again.OutputFolder(), output);

    // 260 bytes of path and more: refused, by name.
    std::string deep = sources.string();
    // The folder alone reaches 300 bytes, so the path is over the bound whatever the file is
    // called.
    while (deep.size() < 300)
        deep += "/长路径 long";
    fs::create_directories(deep);
    const std::string far = deep + "/CH01_20260101080000_20260101080010_N.zrec";
    fs::copy_file(ZUQ_SAMPLE_RECORDING, far);
    CConvertDlg dialog(&again);
    // The box of the finished conversion is still recorded.
    m_boxes.texts.clear();
    dialog.OpenSource(QString::fromStdString(far));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    // The file exists and is a good recording, so its path is the only reason to refuse it. Hence
    // text 10087 with the path on a second line, not the general 10081.
    EXPECT_EQ(m_boxes.texts[0], LangText(10087) + "\n" + QString::fromStdString(far));
    EXPECT_EQ(dialog.Handle(), nullptr);
}
