// The settings and account windows offscreen: the settings sheet's rules
// against the application object's file, the small dialogs, the account
// list, the user-log page against a fake and against the server client,
// and the password change against the simulator.
#include "client/core/CINIFile.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/settings/widgets/CDlgLogUsr.h"
#include "client/settings/widgets/CDlgModifyUsrPsw.h"
#include "client/settings/widgets/CDlgSystemSet.h"
#include "client/settings/widgets/LocalUserDialogs.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Looks a control up by its object name, which in these windows is a number written as text. The
// search goes through all descendants, so a page can be passed instead of the whole window to
// narrow it. The result is null when no child has both that name and type T, and the tests use it
// unchecked, so name and type must match the window.
template <typename T>
T* Child(QWidget* window, const char* id)
{
    return window->findChild<T*>(QString::fromLatin1(id));
}

// Renders the widget into a file whether or not it was ever shown. The result of save() is
// ignored, so a picture that cannot be written does not fail a test.
void Screenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    window->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

// The expected text comes from the language loaded at the moment of the call. After LoadLanguage,
// texts have to be fetched again to match what a new window shows.
QString T(int id)
{
    return QString::fromStdString(GetLangText(id));
}

// The other windows as the settings sheet sees them: counts of its calls.
class RecordingSystemSetHost : public ISystemSetHost {
public:
    // What CountVehiclesOnMap reports. A test sets it before pressing OK on the sheet.
    int onMap = 0;
    // mileageUnit starts at -1 so that a call with unit 0 can be told from no call at all. The
    // others are plain counters that add up while one host serves several sheets.
    int mileageUnit = -1, reapplied = 0, closed = 0, resets = 0, fitted = 0, changed = 0;
    // The settings changes handed on before the map was fitted.
    int changedBeforeFit = -1;
    void ResetIdleTimers() override { ++resets; }
    int CountVehiclesOnMap() override { return onMap; }
    // Keeps the number of SettingsChanged calls made so far, which turns the order of the two
    // calls into a number: 1 if the change was announced once before fitting, 0 if fitting came
    // first.
    int FitMapToLimit() override
    {
        ++fitted;
        changedBeforeFit = changed;
        return 0;
    }
    void SettingsChanged() override { ++changed; }
    void SetMileageUnit(int unit) override { mileageUnit = unit; }
    void ReapplyCells() override { ++reapplied; }
    void CloseMainWindow() override { ++closed; }
};

// Gives each test its own data folder and a recorder in place of real message boxes. theApp is
// shared by the tests of one process, so a test sets the values it depends on instead of assuming
// defaults.
class SettingsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before InitDataFolder, so that a data folder derived from this variable lies
        // in the temporary directory and not in the user's home. The last argument replaces a
        // value already set.
        setenv("XDG_DATA_HOME", m_dir.path().toUtf8().constData(), 1);
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        // A failed assertion here keeps the test body from running without a data folder.
        ASSERT_TRUE(theApp.InitDataFolder());
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
    }
    // The path of the settings file. Tests open it separately to see what reached the disk.
    std::string Ini() const { return theApp.GetMapInfo(); }

    QTemporaryDir m_dir;
    CRecordingMessageBoxes m_boxes;
    // Declared after m_boxes, so it is built after the recorder it points to and destroyed before
    // it.
    CScopedMessageBoxService m_scoped{&m_boxes};
};

} // namespace

// Each case spoils a single field and leaves the others valid, so the message can be traced to
// that field. The delays must differ and lie in 2 to 20, polling in 20 to 3600 and vehicles in 1
// to 1024.
TEST_F(SettingsWindowsTest, SheetValidatesBeforeWritingAnything)
{
    // The inputs are strings because they are typed into edits, which also allows an empty one.
    // The message is built here, after SetUp has loaded the language.
    struct Case {
        const char* name;
        const char *delayMin, *delayMax, *polling, *vehicles;
        int onMap;
        QString message;
    } cases[] = {
        {"equal delays", "5", "5", "60", "100", 0, T(39023)},
        {"delay above 20", "5", "21", "60", "100", 0, T(39022) + " 2~20"},
        {"empty delay", "", "8", "60", "100", 0, T(39022) + " 2~20"},
        {"polling 19", "2", "8", "19", "100", 0, T(39038) + " 20~3600"},
        {"vehicles 0", "2", "8", "60", "0", 0, T(39014) + " 1~1024"},
        {"vehicles 1025", "2", "8", "60", "1025", 0, T(39014) + " 1~1024"},
    };
    for (const Case& c : cases) {
        // 3 is not the minimum delay typed in any case, so a write that slipped through would show
        // up below.
        theApp.SetDelayMinSec(3);
        RecordingSystemSetHost host;
        host.onMap = c.onMap;
        int& reapplied = host.reapplied;
        CDlgSystemSet sheet(nullptr, &host);
        Child<QLineEdit>(&sheet, "1003")->setText(c.delayMin);
        Child<QLineEdit>(&sheet, "1005")->setText(c.delayMax);
        Child<QLineEdit>(&sheet, "1273")->setText(c.polling);
        Child<QLineEdit>(&sheet, "1002")->setText(c.vehicles);
        m_boxes.texts.clear();
        sheet.OnOK();
        // Exactly one message: checking ends at the first bad field. This is an assertion because
        // the next line reads element 0.
        ASSERT_EQ(m_boxes.texts.size(), 1u) << c.name;
        EXPECT_EQ(m_boxes.texts[0], c.message) << c.name;
        EXPECT_EQ(theApp.GetDelayMinSec(), 3) << c.name << ": nothing written";
        EXPECT_EQ(reapplied, 0) << c.name;
        // A dialog that was never closed has result 0, and accepting it would give 1.
        EXPECT_EQ(sheet.result(), 0) << c.name << ": the sheet stays open";
    }
    // Unsigned edits take digits only.
    CDlgSystemSet sheet;
    QLineEdit* vehicles = Child<QLineEdit>(&sheet, "1002");
    vehicles->clear();
    // Characters go in one by one, as when typing: 1 is taken, a is refused, 2 makes 12 and the
    // minus is refused. Inserted as one string, the text would be judged as a whole.
    for (QChar c : QString("1a2-"))
        vehicles->insert(c);
    EXPECT_EQ(vehicles->text(), "12");
}

// An emptied capture folder is refused on OK, in each language, with the
// reason: nothing is written, so snapshots keep going where they went.
TEST_F(SettingsWindowsTest, AnEmptyCaptureFolderIsRefused)
{
    const std::string kept = m_dir.path().toStdString() + "/captures/";
    theApp.SetCapturePath(kept);
    theApp.SetVehiCount(100);
    for (const char* language : {"chinese", "english"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        // Blanks alone count as empty, so both inputs must be refused alike.
        for (const char* typed : {"", "   "}) {
            RecordingSystemSetHost host;
            CDlgSystemSet sheet(nullptr, &host);
            EXPECT_EQ(Child<QLineEdit>(&sheet, "1001")->text().toStdString(), kept);
            Child<QLineEdit>(&sheet, "1001")->setText(typed);
            // A valid change next to the bad folder. The count still being 100 afterwards shows
            // that one bad field holds back the whole sheet.
            Child<QLineEdit>(&sheet, "1002")->setText("99");
            m_boxes.texts.clear();
            sheet.OnOK();
            ASSERT_EQ(m_boxes.texts.size(), 1u) << language << " '" << typed << "'";
            EXPECT_EQ(m_boxes.texts[0], T(91176)) << language;
            // Without this, a text missing from a language would compare as empty against empty
            // and pass.
            EXPECT_FALSE(m_boxes.texts[0].isEmpty()) << language;
            EXPECT_EQ(sheet.result(), 0) << language << ": the sheet stays open";
            EXPECT_EQ(host.reapplied, 0) << language;
            EXPECT_EQ(theApp.GetCapturePath(), kept) << language;
            EXPECT_EQ(theApp.GetVehiCount(), 100) << language << ": nothing written";
        }
    }
}

// With 11 vehicles on the map, a limit of 10 is accepted instead of refused, and the map is then
// brought down to it.
TEST_F(SettingsWindowsTest, AMapLimitBelowTheVehiclesOnTheMapIsTakenAndTheMapFitted)
{
    theApp.SetVehiCount(100);
    RecordingSystemSetHost host;
    host.onMap = 11;
    CDlgSystemSet sheet(nullptr, &host);
    Child<QLineEdit>(&sheet, "1002")->setText("10");
    m_boxes.texts.clear();
    sheet.OnOK();
    EXPECT_TRUE(m_boxes.texts.empty()) << "no refusal";
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(theApp.GetVehiCount(), 10);
    EXPECT_EQ(host.fitted, 1) << "the map takes the vehicles shown longest off";
    EXPECT_EQ(host.changedBeforeFit, 1) << "the session had the new limit before the map was fitted to it";
    // Only a lower bound: further notices after the fitting are allowed.
    EXPECT_GE(host.changed, 1);
}

// Three sheets run one after another on the same host, so the counters carry over: closed stays 0
// through the first two and becomes 1 with the third. Each block ends the life of its sheet, and
// the next one reads the settings afresh.
TEST_F(SettingsWindowsTest, SheetWritesThroughAndAsksForTheRestart)
{
    theApp.SetSpeedUnit(0);
    theApp.SetVideoCloseLiveView(61); // none of the choices
    theApp.SetRememberPassword(1);
    theApp.SetAutoLogin(1);
    RecordingSystemSetHost host;
    int& mileageUnit = host.mileageUnit;
    int& reapplied = host.reapplied;
    int& closed = host.closed;
    int& resets = host.resets;
    {
        // Only the speed unit: written, the track pane told, nothing asked.
        CDlgSystemSet sheet(nullptr, &host);
        Screenshot(&sheet, "settings_sheet_general");
        sheet.ShowPage(1);
        Screenshot(&sheet, "settings_sheet_video");
        sheet.ShowPage(2);
        Screenshot(&sheet, "settings_sheet_map");
        // 61 matches no entry, so nothing is selected. Pressing OK in that state must leave the
        // stored value alone, which is checked after the block.
        EXPECT_EQ(Child<QComboBox>(&sheet, "1259")->currentIndex(), -1);
        Child<QComboBox>(&sheet, "1227")->setCurrentIndex(1);
        m_boxes.texts.clear();
        sheet.OnOK();
        EXPECT_TRUE(m_boxes.texts.empty());
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
    EXPECT_EQ(theApp.GetSpeedUnit(), 1);
    // Read through a new CINIFile, so this proves the value is in the file and not just in memory.
    // The default of -1 cannot be mistaken for a written unit.
    EXPECT_EQ(CINIFile(Ini()).ReadInt("CONFIG", "SPEEDUNIT", -1), 1);
    EXPECT_EQ(mileageUnit, 1);
    EXPECT_EQ(reapplied, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(theApp.GetVideoCloseLiveView(), 61) << "a value outside the list is kept, not -1";
    EXPECT_EQ(resets, 0);

    {
        // Language changed and the restart refused: the old language stays,
        // the capture folder changed with it is written.
        CDlgSystemSet sheet(nullptr, &host);
        QComboBox* language = Child<QComboBox>(&sheet, "1039");
        ASSERT_GE(language->count(), 2);
        const std::string before = theApp.ReadLanguageName();
        // Always moves to a different entry: from 0 to 1, and from anywhere else to 0. The count
        // of at least 2 asserted above makes both valid.
        language->setCurrentIndex(language->currentIndex() == 0 ? 1 : 0);
        Child<QLineEdit>(&sheet, "1001")->setText("/tmp/captures/");
        // Unchecking remember-password clears auto login.
        QWidget* general = Child<QWidget>(&sheet, "277");
        // click() emits clicked as a user's press would, while setChecked() would emit only
        // toggled.
        Child<QCheckBox>(general, "1442")->click();
        EXPECT_FALSE(Child<QCheckBox>(general, "1358")->isChecked());
        // The recorder gives this answer to the restart question. Cancelling undoes the language
        // alone; the folder and the login choices from the same sheet are still written.
        m_boxes.answer = IDCANCEL;
        m_boxes.texts.clear();
        sheet.OnOK();
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_EQ(m_boxes.texts[0], T(39013));
        EXPECT_EQ(theApp.ReadLanguageName(), before);
        EXPECT_EQ(theApp.GetCapturePath(), "/tmp/captures/");
        EXPECT_EQ(theApp.GetAutoLogin(), 0);
        EXPECT_EQ(theApp.GetStoredPassword(), "");
        EXPECT_FALSE(theApp.IsRestartRequested());
        EXPECT_EQ(closed, 0);
        // The recorder keeps its answer, so it has to be set back before the next block, which
        // needs the restart accepted.
        m_boxes.answer = IDOK;
    }
    {
        // Map type changed and the restart accepted.
        CDlgSystemSet sheet(nullptr, &host);
        QComboBox* mapType = Child<QComboBox>(&sheet, "1050");
        // Every map type in the product's words, none by a brand.
        ASSERT_EQ(mapType->count(), 4);
        // Found by the stored map type 4, not by position, so reordering the list does not break
        // the test.
        EXPECT_EQ(mapType->itemText(mapType->findData(4)), T(39526));
        // Direct3D does not exist here: the video page does not offer it.
        QWidget* video = Child<QWidget>(&sheet, "278");
        // The sheet is never shown, so isVisible() would be false for every control. isVisibleTo()
        // asks whether the box would appear once its page does.
        EXPECT_FALSE(Child<QCheckBox>(video, "1072")->isVisibleTo(video));
        EXPECT_TRUE(Child<QCheckBox>(video, "1071")->isEnabled());
        mapType->setCurrentIndex(mapType->findData(4));
        sheet.OnOK();
        EXPECT_EQ(theApp.GetMapType(), 4);
        EXPECT_TRUE(theApp.IsRestartRequested());
        EXPECT_EQ(closed, 1);
    }
}

// exec() blocks in its own event loop. Each step is therefore queued with a zero timer beforehand,
// runs inside that loop and has to close the dialog, or exec() would not return.
TEST_F(SettingsWindowsTest, SmallDialogs)
{
    CDlgPathSet path;
    m_boxes.folder = "/srv/video";
    path.SetFileName("a.avi");
    QTimer::singleShot(0, [&] {
        // A chosen folder without a final slash gets one, so /srv/video becomes /srv/video/.
        path.OnBrowse();
        EXPECT_EQ(Child<QLineEdit>(&path, "1126")->text(), "/srv/video/");
        // A folder that already ends in a slash must not get a second one.
        m_boxes.folder = "/srv/";
        path.OnBrowse();
        EXPECT_EQ(Child<QLineEdit>(&path, "1126")->text(), "/srv/");
        Screenshot(&path, "path_set");
        path.OnDownload();
    });
    ASSERT_EQ(path.exec(), QDialog::Accepted);
    EXPECT_EQ(path.GetSavePath(), "/srv/");

    CDlgXieHuoSelAlarmType kinds;
    std::fill(std::begin(kinds.m_flags), std::end(kinds.m_flags), 1);
    QTimer::singleShot(0, [&] { kinds.accept(); });
    kinds.exec();
    EXPECT_EQ(std::count(std::begin(kinds.m_flags), std::end(kinds.m_flags), 1), 6);
    // The flags follow the check boxes only on accept. Here a box is cleared and the dialog
    // rejected, so the flag must still be 1.
    kinds.m_flags[0] = 1;
    QTimer::singleShot(0, [&] {
        Child<QCheckBox>(&kinds, "1357")->setChecked(false);
        kinds.reject();
    });
    kinds.exec();
    EXPECT_EQ(kinds.m_flags[0], 1) << "cancelled: the flags stay";

    CVMgrDevice devices; // none: the captions name no device
    CDlgSendCtrlSet control(devices);
    control.m_commandKind = 0;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(control.windowTitle().isEmpty());
        m_boxes.texts.clear();
        // The first accept meets an empty password, shows one message and leaves the dialog open.
        // The second, with pw typed, closes it.
        control.accept();
        EXPECT_EQ(m_boxes.texts.size(), 1u) << "an empty password is refused";
        Child<QLineEdit>(&control, "1013")->setText("pw");
        control.accept();
    });
    ASSERT_EQ(control.exec(), QDialog::Accepted);
    EXPECT_EQ(control.GetPassword(), "pw");
    CDlgSendCtrlSet oilCut(devices);
    oilCut.m_commandKind = 1;
    oilCut.m_deviceId = 999999; // unknown: the command text alone
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(oilCut.windowTitle(), T(16070));
        oilCut.reject();
    });
    oilCut.exec();

    DlgUserInfo entry;
    // 7 matches no link type, so the combo box falls back to its first entry, and accepting writes
    // that 0 back over the 7.
    entry.m_linkType = 7;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Child<QComboBox>(&entry, "1708")->currentIndex(), 0);
        EXPECT_FALSE(Child<QPushButton>(&entry, "1")->isEnabled()) << "no name, no OK";
        Child<QLineEdit>(&entry, "1198")->setText("Depot");
        entry.accept();
    });
    ASSERT_EQ(entry.exec(), QDialog::Accepted);
    EXPECT_EQ(entry.m_linkType, 0);
}

TEST_F(SettingsWindowsTest, AccountListAddsDeletesAndChooses)
{
    const std::string file = m_dir.path().toStdString() + "/LocalUser.xml";
    DlgLocalUser accounts(nullptr, file, theApp.GetProgramFolder() + "LocalUser.xml.default");
    // Stands in for running the entry dialog: it fills in the fields and returns true as if OK had
    // been pressed, so OnAdd does not block.
    accounts.SetEntryRunner([](DlgUserInfo* entry) {
        // Counts across calls, so the first account alone gets a server with a port, which makes
        // it recognisable after the deletion.
        static int n = 0;
        entry->m_name = QString("Account %1").arg(++n);
        entry->m_user = "admin";
        entry->m_password = "123456";
        entry->m_server = n == 1 ? "host:9000" : "host";
        entry->m_linkType = 2;
        return true;
    });
    for (int i = 0; i < 3; ++i)
        accounts.OnAdd();
    ASSERT_EQ(accounts.List()->topLevelItemCount(), 3);
    EXPECT_EQ(accounts.List()->topLevelItem(0)->text(3), T(80078));
    EXPECT_EQ(accounts.List()->topLevelItem(0)->text(4), "3.6.X");
    Screenshot(&accounts, "local_accounts");
    // Removes the middle of three accounts. Row 0 is still the first one, so choosing it must
    // return host:9000.
    accounts.List()->topLevelItem(1)->setSelected(true);
    accounts.OnDelete();
    ASSERT_EQ(accounts.List()->topLevelItemCount(), 2);
    accounts.ChooseRow(0);
    EXPECT_EQ(accounts.result(), QDialog::Accepted);
    EXPECT_EQ(accounts.m_result.server, "host:9000");
    EXPECT_EQ(accounts.m_result.password, "123456");

    // A file that does not parse: named in a message, no adding, untouched.
    QFile::remove(QString::fromStdString(file));
    {
        QFile bad(QString::fromStdString(file));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The element is never closed, so this is not well-formed XML.
        bad.write("<config>");
    }
    DlgLocalUser broken(nullptr, file, theApp.GetProgramFolder() + "LocalUser.xml.default");
    broken.show();
    QCoreApplication::processEvents();
    // The list was not cleared since the start of the test, so a count of 1 also shows that
    // adding, deleting and choosing raised no message.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_TRUE(m_boxes.texts[0].contains(QString::fromStdString(file)));
    EXPECT_FALSE(Child<QPushButton>(&broken, "1004")->isEnabled());
}

TEST_F(SettingsWindowsTest, AccountRowsShowEachAccountInTheFilesOrder)
{
    // Link types in and out of range, both versions and an unknown one,
    // texts beyond ASCII; a nameless entry is not listed.
    const struct Row {
        const char* name;
        const char* user;
        const char* server;
        int linkType;
        int version;
        // The text id expected for the link type. 0 to 3 map to 80076 to 80079, and values
        // outside, here 9 and -1, fall back to 80076. Likewise the unknown version 7 shows as
        // 3.6.X.
        int linkText;
        const char* versionText;
    } rows[] = {
        {"Depot", "admin", "10.0.0.1:8500", 0, 0, 80076, "3.6.X"},
        {"夜班", "操作员", "host", 1, 1, 80077, "3.5.X"},
        {"Yard", "op", "", 2, 7, 80078, "3.6.X"},
        {"Gate", "", "h:1", 3, 0, 80079, "3.6.X"},
        {"Far", "x", "y", 9, 1, 80076, "3.5.X"},
        {"Below", "x", "y", -1, 0, 80076, "3.6.X"},
    };
    std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><userlist>";
    for (const Row& row : rows) {
        bytes += std::string("<userinfo><name>") + row.name + "</name><user>" + row.user + "</user><server>" +
                 row.server + "</server><logintype>" + std::to_string(row.linkType) + "</logintype><version>" +
                 std::to_string(row.version) + "</version><password>S0dCQlBe</password></userinfo>";
        // Puts the nameless entry second in the file, so from there on positions in the file and
        // rows in the list differ by one. Deleting or choosing by the wrong one of the two would
        // hit another account.
        if (&row == &rows[0])
            bytes += "<userinfo><user>nameless</user></userinfo>";
    }
    bytes += "</userlist></config>";
    const std::string file = m_dir.path().toStdString() + "/LocalUser.xml";
    // In each language the window shows its own texts for the link types.
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        {
            // Written again for each language because the pass before deleted accounts. The block
            // closes the file, and so flushes it, before the window reads it.
            QFile out(QString::fromStdString(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        DlgLocalUser accounts(nullptr, file, file);
        QTreeWidget* list = accounts.List();
        // Takes the indices into rows that should be listed, in order. A failed assertion leaves
        // only this lambda, not the test.
        auto check = [&](const std::vector<int>& shown) {
            ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(shown.size()));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const Row& row = rows[shown[static_cast<size_t>(i)]];
                const QStringList texts = {QString::fromUtf8(row.name), QString::fromUtf8(row.user),
                                           QString::fromUtf8(row.server), T(row.linkText), row.versionText};
                QTreeWidgetItem* item = list->topLevelItem(i);
                for (int column = 0; column < 5; ++column) {
                    EXPECT_EQ(item->text(column), texts[column]) << i << " " << column;
                    // What the view reads is what the row says.
                    const QModelIndex index = list->model()->index(i, column);
                    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), texts[column]) << i << " " << column;
                }
                // Five columns carry text and a sixth holds nothing.
                EXPECT_FALSE(item->data(5, Qt::DisplayRole).isValid());
            }
        };
        check({0, 1, 2, 3, 4, 5});
        accounts.show();
        QCoreApplication::processEvents();
        Screenshot(&accounts, QString("local_accounts_rows_") + language);

        // Deleting rows 1 and 4 leaves the others in order, and a chosen row
        // gives its own account.
        list->topLevelItem(1)->setSelected(true);
        list->topLevelItem(4)->setSelected(true);
        accounts.OnDelete();
        check({0, 2, 3, 5});
        // The list now holds rows 0, 2, 3 and 5, so list row 2 is rows[3], the account named Gate.
        accounts.ChooseRow(2);
        EXPECT_EQ(accounts.m_result.name, "Gate");
        EXPECT_EQ(accounts.m_result.server, "h:1");
        EXPECT_EQ(accounts.m_result.password, "123456");
    }
}

namespace {

// The user-list and user-log calls of a server that gives both.
class FakeUserLogCalls : public IUserLogCalls {
public:
    // The callbacks the page registered. One user pointer serves both the user list and the log:
    // it is taken from the message setters, and the pointer given to the data setters is ignored.
    struct Session {
        void* user = nullptr;
        UserListMsgCallback listMsg = nullptr;
        UserListDataCallback listData = nullptr;
        QueryMsgCallback logMsg = nullptr;
        OtherNomalDataCallback logData = nullptr;
    };
    std::map<int, std::string> users{{7, "alice"}, {9, "bob"}};
    // Page 0 is full with 100 rows and page 1 is partly filled with 37. Later pages are empty.
    int rowsOnPage[2] = {100, 37};
    std::vector<uint32_t> queriedIds;
    // When not 0, the next log query reports this error code instead of rows.
    int failWith = 0;
    Session s;
    // Only its address is used, as a handle that is not null.
    int token = 0;

    int OpenUserList(VADERID_HANDLE* h) override { return *h = &token, 0; }
    int SetUserListMsgCB(VADERID_HANDLE, void* u, UserListMsgCallback f) override
    {
        return s.user = u, s.listMsg = f, 0;
    }
    int SetUserListDataCB(VADERID_HANDLE, void*, UserListDataCallback f) override { return s.listData = f, 0; }
    // Calls back before it returns, one record per user in ascending id order and then message 3
    // for the end. A record is the id in 4 bytes followed by the name; zeroing it first ends the
    // name.
    int StartUserList(VADERID_HANDLE) override
    {
        for (const auto& [id, name] : users) {
            uint8_t record[kUserRecordBytes] = {};
            std::memcpy(record, &id, 4);
            std::memcpy(record + 4, name.data(), name.size());
            s.listData(0, record, s.user);
        }
        s.listMsg(3, 0, s.user);
        return 0;
    }
    int EndUserList(VADERID_HANDLE) override { return 0; }
    int page = 0;
    int OpenLogQuery(VADERID_HANDLE* h, int p, int) override { return page = p, *h = &token, 0; }
    int SetLogMsgCB(VADERID_HANDLE, void* u, QueryMsgCallback f) override { return s.user = u, s.logMsg = f, 0; }
    int SetLogDataCB(VADERID_HANDLE, void*, OtherNomalDataCallback f) override { return s.logData = f, 0; }
    int StartLogQuery(VADERID_HANDLE, const uint32_t* ids, int count, const uint32_t*, const uint32_t*) override
    {
        // Copied, because the array belongs to the caller.
        queriedIds.assign(ids, ids + count);
        // The call itself still returns 0. The failure travels through the message callback, and
        // neither rows nor an end message follow.
        if (failWith) {
            s.logMsg(1, failWith, s.user);
            return 0;
        }
        // The page's rows, and a few of a user the list does not know.
        const int rows = page < 2 ? rowsOnPage[page] : 0;
        for (int i = 0; i < rows + 5; ++i) {
            uint8_t row[kUserLogRowBytes] = {};
            // User id, type, then year, month, day, hour, minute and second: eight 4-byte numbers,
            // so the text starts at byte 32. The remainder by 60 keeps the seconds valid beyond
            // the sixtieth row.
            const int32_t fields[8] = {i >= rows ? 55 : 7, 12, 2026, 12, 7, 8, 0, i % 60};
            std::memcpy(row, fields, sizeof fields);
            std::strcpy(reinterpret_cast<char*>(row + 32), "logged in");
            s.logData(0, row, kUserLogRowBytes, s.user);
        }
        s.logMsg(3, 0, s.user);
        return 0;
    }
    int EndLogQuery(VADERID_HANDLE) override { return 0; }
};

} // namespace

// Follows the page through loading users, a full page, the last page, a refused range and a failed
// query. Each answer is awaited with the event loop running before the window is examined.
TEST_F(SettingsWindowsTest, UserLogPagesThroughAFakeServer)
{
    FakeUserLogCalls calls;
    CDlgLogUsr page(nullptr, &calls);
    page.resize(760, 420);
    page.show();
    ASSERT_TRUE(WaitFor([&] { return page.UsersLoaded(); }));
    QComboBox* users = Child<QComboBox>(&page, "1119");
    // The two users of the fake and the entry for all of them.
    ASSERT_EQ(users->count(), 3);
    EXPECT_EQ(users->itemData(0).toInt(), -1) << "all users first";
    // Monday 08:00 to Tuesday 07:00.
    Child<QDateEdit>(&page, "1222")->setDate(QDate(2026, 12, 7));
    Child<QDateEdit>(&page, "1223")->setDate(QDate(2026, 12, 8));
    Child<QTimeEdit>(&page, "1224")->setTime(QTime(8, 0));
    // The end time is earlier in the day than the start time. The range is valid only when date
    // and time are compared together.
    Child<QTimeEdit>(&page, "1225")->setTime(QTime(7, 0));
    page.OnQuery();
    ASSERT_TRUE(WaitFor([&] { return !page.IsQuerying(); }));
    // The entry for all users is sent as the ids of the loaded list, not as -1.
    EXPECT_EQ(calls.queriedIds, (std::vector<uint32_t>{7, 9}));
    // Rows of unknown users (55) are dropped.
    EXPECT_EQ(page.List()->topLevelItemCount(), 100);
    EXPECT_EQ(page.List()->topLevelItem(0)->text(1), "alice");
    EXPECT_EQ(page.List()->topLevelItem(0)->text(2), T(35211)) << "type 12";
    // On the first page there is no way back, and a full page of 100 leaves the way forward open.
    // After OnNext the 37 rows mark the last page, and the two buttons swap.
    EXPECT_FALSE(Child<QPushButton>(&page, "1216")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&page, "1217")->isEnabled());
    Screenshot(&page, "user_log");
    page.OnNext();
    ASSERT_TRUE(WaitFor([&] { return !page.IsQuerying(); }));
    EXPECT_TRUE(Child<QPushButton>(&page, "1216")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&page, "1217")->isEnabled());

    // Reversed range refused.
    Child<QDateEdit>(&page, "1222")->setDate(QDate(2026, 12, 9));
    m_boxes.texts.clear();
    // The start is now 9 December and the end 8 December.
    page.OnQuery();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], T(35009));

    // A failed query: its message with the error text.
    Child<QDateEdit>(&page, "1222")->setDate(QDate(2026, 12, 7));
    // The range is valid again at this point, so the message can only come from the query.
    calls.failWith = 23;
    m_boxes.texts.clear();
    page.OnQuery();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.texts.empty(); }));
    EXPECT_TRUE(m_boxes.texts[0].startsWith(T(35011)));
    // Longer than the bare text, so something about the error was added to it.
    EXPECT_GT(m_boxes.texts[0].size(), T(35011).size());
}

TEST_F(SettingsWindowsTest, UserLogAgainstTheServerClientSaysTheListIsMissing)
{
    CDlgLogUsr page; // the server client's calls: no user list
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Child<QLabel>(&page, "1110")->text(), T(35023));
    EXPECT_FALSE(Child<QPushButton>(&page, "1226")->isEnabled());
    EXPECT_FALSE(page.UsersLoaded());
    // Called directly, past the disabled button, so the method itself has to refuse when there is
    // no user list.
    page.OnQuery(); // does nothing
    EXPECT_FALSE(page.IsQuerying());
}

namespace {

// One company with one user, group and device. The password change needs only the user, whose
// password is the old one in the test below.
constexpr char kFleet[] = R"({ "companies": [ { "name": "",
  "users": [ { "name": "admin", "password": "123456" } ],
  "groups": [ { "id": 1, "name": "Line 1", "parent": -1 } ],
  "devices": [ { "id": 1001, "name": "Bus 1", "idNo": "10001", "group": 1, "channels": 4 } ] } ] })";

// Atomic because the callback may run on another thread. -1 means that no status has arrived yet.
std::atomic<int> g_status{-1};

void OnLoginStatus(int status, void*)
{
    g_status = status;
}

} // namespace

// Runs the real client library against a simulator in the same process. The order matters: the
// server has to listen before the login, and the library has to be initialised and started before
// the callback is registered. The end undoes this in reverse, with the server stopped last.
TEST_F(SettingsWindowsTest, PasswordChangeAgainstTheSimulator)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error)) << error;
    CSimServer server(std::move(fleet));
    bool started = false;
    // Port 0 leaves the choice of a free port to the system. A start may still fail, so it is
    // tried up to five times, and LoginPort() gives the port in use afterwards.
    for (int attempt = 0; attempt < 5 && !started; ++attempt)
        started = server.Start(0);
    ASSERT_TRUE(started);
    _IDNInitParam param{};
    VADERID_Initialize2(&param);
    VADERID_MCStartWork();
    VADERID_RegLoginMsg(nullptr, &OnLoginStatus);
    auto login = [&](const char* password) {
        // Reset before the call, or the status of an earlier login would end the wait at once.
        g_status = -1;
        VADERID_LoginDirSvr("127.0.0.1", server.LoginPort(), "", "admin", password, 1, 0);
        EXPECT_TRUE(WaitFor([] { return g_status.load() >= 0; }));
        return g_status.load();
    };
    ASSERT_EQ(login("123456"), VADERID_LOGIN_OK);
    // The application object needs the same account, since the dialog logs in again after the
    // change. With remembering switched on, the stored password has to follow too.
    theApp.SetLoginParams("127.0.0.1", static_cast<uint16_t>(server.LoginPort()), "", "admin", "123456");
    theApp.SetRememberPassword(1);

    CDlgModifyUsrPsw dialog;
    dialog.show();
    // Works on the same dialog each time. The messages are cleared just before OnOK, so element 0
    // belongs to this attempt.
    auto fill = [&](const QString& oldText, const QString& newText, const QString& confirm) {
        Child<QLineEdit>(&dialog, "1000")->setText(oldText);
        Child<QLineEdit>(&dialog, "1001")->setText(newText);
        Child<QLineEdit>(&dialog, "1002")->setText(confirm);
        m_boxes.texts.clear();
        dialog.OnOK();
    };
    // Nothing typed: the old password is asked for first, nothing is sent.
    fill("", "", "");
    EXPECT_EQ(m_boxes.texts.at(0), T(33045));
    EXPECT_FALSE(dialog.IsWaiting());
    // Three letters, one below the minimum. The literal text holds because SetUp loads English.
    fill("123456", "abc", "abc");
    EXPECT_EQ(m_boxes.texts.at(0), "The new password must be 4 to 16 characters long.");
    // No field takes more letters than the rule allows.
    for (const char* id : {"1000", "1001", "1002"}) {
        auto* edit = Child<QLineEdit>(&dialog, id);
        edit->clear();
        // Twenty letters are typed and the first 16 stay.
        QTest::keyClicks(edit, QString(20, 'x'));
        EXPECT_EQ(edit->text(), QString(16, 'x')) << id;
    }
    Screenshot(&dialog, "password_change");
    // The wrong old password: 72 from the server, the dialog stays.
    fill("654321", "newpass1", "newpass1 ");
    // The answer comes from the server, so both the end of the waiting and the message have to be
    // awaited.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsWaiting() && !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts.at(0), T(10525) + T(33037));
    EXPECT_TRUE(dialog.isVisible());
    fill("123456", "newpass1", "newpass1 "); // the trailing blank is trimmed
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsWaiting() && !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts.at(0), T(33036));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(theApp.GetPassword(), "newpass1") << "the re-login takes the new password";
    EXPECT_EQ(theApp.GetStoredPassword(), "newpass1");

    VADERID_LogoutDirSvr();
    // A new login shows that the server itself changed the password. If no status came, login()
    // would record a failure of its own and return -1.
    EXPECT_NE(login("123456"), VADERID_LOGIN_OK) << "the old password no longer logs in";
    VADERID_LogoutDirSvr();
    // Uses the password the application now holds, which proves that it and the server agree.
    EXPECT_EQ(login(theApp.GetPassword().c_str()), VADERID_LOGIN_OK);
    VADERID_LogoutDirSvr();
    // Removed before the library stops, so that no status is reported during shutdown.
    VADERID_RegLoginMsg(nullptr, nullptr);
    VADERID_MCStopWork();
    VADERID_UnInitialize();
    server.Stop();
}
