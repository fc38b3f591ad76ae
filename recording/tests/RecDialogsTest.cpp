// The recording library's dialogs and skin controls, offscreen.
#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "platform/stordel/Stordel.h"
#include "platform/stordel/widgets/StordelDiskView.h"
#include "recording/dialogs/CDlgRec.h"
#include "recording/dialogs/SkinControls.h"
#include "recording/include/Ostrana.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs an export's modal dialog, calling check on it once it shows, then
// closing it with done (accept or reject).
int RunDialog(int (*exported)(void*, void**), const std::function<void(QDialog*)>& check)
{
    // The export fills this pointer through its second argument while its modal loop is still
    // running, which is how the timer below reaches the dialog.
    void* dialog = nullptr;
    // A zero delay timer fires only when an event loop runs, here the dialog's own modal loop. The
    // export must therefore block until the dialog closes. That also keeps the locals captured by
    // reference alive while the lambda uses them.
    QTimer::singleShot(0, [&] {
        auto* shown = static_cast<QDialog*>(dialog);
        ASSERT_NE(shown, nullptr);
        check(shown);
        // A check that clicks OK or the close button has already ended the dialog. Any other check
        // leaves it open, and without reject the modal loop would never return. Accepting is left
        // to the check itself.
        if (shown->isVisible())
            shown->reject();
    });
    const int result = exported(nullptr, &dialog);
    // The export has to null the caller's pointer again before it returns, so no dangling dialog
    // is handed back.
    EXPECT_EQ(dialog, nullptr);
    return result;
}

// Answers the next question box that shows with button, keeping its text.
void AnswerNextQuestion(QMessageBox::StandardButton button, QString* text)
{
    // Arm this before the click that opens the box: that click blocks in the box's own loop, and
    // only a timer started earlier can run inside it. It polls every 10 ms until a visible message
    // box turns up. The string behind text must live until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                *text = box->text();
                // Stopping first means one call answers one box. The timer has no parent and is
                // inside its own signal here, so it is released with deleteLater rather than
                // deleted directly. The text was copied above, before the click can close the box.
                timer->stop();
                timer->deleteLater();
                box->button(button)->click();
                return;
            }
        }
    });
    timer->start();
}

// Each test gets a new fixture, hence a new temporary folder and a freshly initialised library, so
// settings and language from one test don't reach the next.
class RecDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // Set before the library starts, so that whatever is resolved from this variable lands in
        // the temporary folder. The last argument overwrites a value inherited from the user's
        // session.
        setenv("XDG_DATA_HOME", m_data.path().toUtf8().constData(), 1);
        ASSERT_EQ(IREC_InitializeEx(nullptr, 30, 1, 0, 0, 0, 0, m_data.path().toUtf8().constData()), 0);
        IREC_SetLanguage("english");
    }
    void TearDown() override { IREC_UnInitialize(); }
    // No separator is added, so GetAppDataFolder must return a path that ends with a slash.
    std::string Ini() const { return GetAppDataFolder() + "IRecCtrl/IRecCtrl.ini"; }
    // Deleted with the fixture, after TearDown, so the library is shut down before its folder
    // disappears.
    QTemporaryDir m_data;
};

} // namespace

TEST_F(RecDialogsTest, SplitMinutesAreSelectedByExactMatch)
{
    // 45 and 60 are entries of the list, so they are shown and nothing is written. 4, 0 and 7 are
    // not, so the dialog falls back to 30 and stores it. 4 is also the beginning of "45", which
    // proves that a prefix does not count as a match.
    struct Case {
        int running;
        const char* shown;
        int stored; // -1: nothing written
    } cases[] = {{45, "45", -1}, {60, "60", -1}, {4, "30", 30}, {0, "30", 30}, {7, "30", 30}};
    for (const Case& c : cases) {
        // Without the removal, the 30 written by one case would still be read in the next, and -1
        // could no longer mean that nothing was written.
        QFile::remove(QString::fromStdString(Ini()));
        IREC_SetRecSplitTime(c.running);
        // The check leaves the dialog open and RunDialog rejects it, so a fallback of 30 is stored
        // even though OK was never pressed.
        EXPECT_EQ(RunDialog(&IREC_ManageRec,
                            [&](QDialog* dialog) {
                                auto* split = dialog->findChild<QComboBox*>("9007");
                                ASSERT_NE(split, nullptr);
                                EXPECT_EQ(split->currentText(), c.shown) << c.running;
                                EXPECT_EQ(dialog->windowTitle(), "Recording settings");
                            }),
                  0);
        // The cast turns the unsigned result back into -1 when the key is absent.
        EXPECT_EQ(int(GetPrivateProfileIntA("RECCONFIG", "SPLITTIME", -1, Ini().c_str())), c.stored) << c.running;
    }
}

TEST_F(RecDialogsTest, OkStoresTheChoiceAndEnterDoesNothing)
{
    IREC_SetRecSplitTime(30);
    RunDialog(&IREC_ManageRec, [](QDialog* dialog) {
        dialog->findChild<QComboBox*>("9007")->setCurrentIndex(2);
        // Sent straight to the dialog, where a QDialog would normally press its default button.
        // sendEvent delivers before it returns, so visibility can be tested at once.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
        EXPECT_TRUE(dialog->isVisible()) << "Enter does not press OK";
        // Controls are found by object name, and "1" is the OK button.
        dialog->findChild<QPushButton*>("1")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    // OK must change both the running value and the ini file; entry 2 of the list is 45.
    int minutes = 0;
    IREC_GetRecSplitTime(&minutes);
    EXPECT_EQ(minutes, 45);
    EXPECT_EQ(GetPrivateProfileIntA("RECCONFIG", "SPLITTIME", 0, Ini().c_str()), 45u);
}

TEST_F(RecDialogsTest, FramelessSkinAndTheChannelList)
{
    RunDialog(&IREC_ManageRecOCX, [](QDialog* dialog) {
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
        auto* title = dialog->findChild<QLabel*>("9012");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Recording settings");
        EXPECT_TRUE(title->font().bold());
        // The cast is unchecked and holds only while child 9011 is created as a CVxSkinButton. A
        // null result stays null through it, so the assertion below still catches a missing
        // button.
        auto* close = static_cast<CVxSkinButton*>(dialog->findChild<QPushButton*>("9011"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->ImageWidth(), 18) << "a strip of 4 images of 18 x 18";
        close->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    void* handle = nullptr;
    // The list shows open handles, so this one must stay open while the dialog runs. Its arguments
    // come back in the row as "1001" and "Channel2".
    ASSERT_EQ(IREC_OpenRecHandle("1001", 1, 2, 1, &handle), 0);
    IREC_SetRecStatus(handle, 1);
    RunDialog(&IREC_ShowRecInfo, [](QDialog* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>("9009");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const QTreeWidgetItem* row = list->topLevelItem(0);
        EXPECT_EQ(row->text(0), "1");
        EXPECT_EQ(row->text(1), "1001");
        EXPECT_EQ(row->text(2), "Channel2");
        EXPECT_EQ(row->text(3), "Recording"); // status flag clear (on)
        EXPECT_EQ(row->text(4), "Alarm");
        EXPECT_EQ(list->headerItem()->text(5), "File");
    });
    IREC_CloseRecHandle(handle);
}

// An 80 pixel strip holds four images of 80 / 4 = 20 without a mask, and five of 80 / 5 = 16 with
// one. The height stays 10.
TEST(SkinButtonTest, StripsOfFourOrFiveImages)
{
    QTemporaryDir dir;
    struct Case {
        bool mask;
        int width;
    } cases[] = {{false, 20}, {true, 16}};
    QImage strip(80, 10, QImage::Format_RGB32);
    strip.fill(Qt::red);
    const QString file = dir.path() + "/strip.bmp";
    ASSERT_TRUE(strip.save(file));
    for (const Case& c : cases) {
        CVxSkinButton button(nullptr, CVxSkinButton::CheckBox);
        ASSERT_TRUE(button.SetSkin(file, 0, false, -3, c.mask));
        EXPECT_EQ(button.ImageWidth(), c.width);
        EXPECT_EQ(button.size(), QSize(c.width, 10)) << "stretch 0 takes one image's size";
        EXPECT_EQ(button.CurrentImage(), 0);
        // The key press alone toggles the check box; no release is sent.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&button, &space);
        EXPECT_EQ(button.CurrentImage(), 2) << "a checked check box shows image 2";
        // Disabled takes precedence over checked: the button is still checked here, yet shows
        // image 3.
        button.setEnabled(false);
        EXPECT_EQ(button.CurrentImage(), 3);
    }
    CVxSkinButton none;
    EXPECT_FALSE(none.SetSkin(dir.path() + "/missing.bmp", 1, false, 0, false));
}

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a living QApplication, so it spans the whole run. Tests defined below main run
    // as well, because they register during static initialisation.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The disk manager's view inside the settings dialog speaks the client's
// language too.
TEST_F(RecDialogsTest, TheDiskViewFollowsTheLanguage)
{
    // Switching within one library session shows that the texts follow the language current when
    // the dialog opens.
    for (const char* language : {"chinese", "english"}) {
        IREC_SetLanguage(language);
        const bool chinese = std::string(language) == "chinese";
        RunDialog(&IREC_ManageRec, [&](QDialog* dialog) {
            auto* roots = dialog->findChild<QTreeWidget*>("roots");
            auto* add = dialog->findChild<QPushButton*>("add");
            ASSERT_TRUE(roots && add);
            EXPECT_EQ(roots->headerItem()->text(0), chinese ? QStringLiteral("录像根目录") : "Recording root");
            EXPECT_EQ(add->text(), chinese ? QStringLiteral("添加...") : "Add...");
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                // Labels hidden within the dialog are skipped; only text an operator could see
                // must be translated.
                if (chinese && label->isVisibleTo(dialog)) {
                    EXPECT_FALSE(label->text().contains(QStringLiteral("Keep"))) << label->text().toStdString();
                }
            }
        });
    }
}

// A recording root too long for its record files' paths, or with a
// character a record search cannot carry, is refused where the operator
// keeps it, in the language of the view: nothing is stored.
TEST_F(RecDialogsTest, TheDiskViewRefusesARootItsFilesCannotLiveIn)
{
    const std::string base = m_data.path().toStdString() + "/录像 根目录 ";
    std::string tooLong = base;
    // Sizes are in bytes, and each added character takes three in UTF-8, so the loop ends one to
    // three bytes above the limit.
    while (tooLong.size() <= STO_GetMaxRootBytes())
        tooLong += "车";
    // Drops the trailing space of base. The extra byte in the next check is the slash that stored
    // roots end with.
    const std::string fits = base.substr(0, base.size() - 1);
    ASSERT_LE(fits.size() + 1, STO_GetMaxRootBytes());
    struct Case {
        const char* language;
        std::string root;
        const char* says;
    } cases[] = {{"english", tooLong, "too long"},
                 {"chinese", tooLong, "过长"},
                 {"english", fits + "/😀", "U+1F600"},
                 {"chinese", fits + "/😀", "U+1F600"}};
    for (const Case& c : cases) {
        IREC_SetLanguage(c.language);
        // Puts the bad root into the settings directly, as the second entry, so the dialog opens
        // with it already listed.
        STO_SetRoots({fits, c.root}, 100);
        RunDialog(&IREC_ManageRec, [&](QDialog* dialog) {
            auto* refusal = dialog->findChild<QLabel*>("refusal");
            ASSERT_NE(refusal, nullptr);
            EXPECT_FALSE(refusal->isVisibleTo(dialog));
            dialog->findChild<QPushButton*>("1")->click();
            EXPECT_TRUE(dialog->isVisible()) << c.language << " " << c.says;
            EXPECT_TRUE(refusal->isVisibleTo(dialog));
            EXPECT_TRUE(refusal->text().contains(QString::fromUtf8(c.says))) << refusal->text().toStdString();
            EXPECT_TRUE(refusal->text().contains(QString::fromStdString(c.root)));
            // Removed, the rest is kept.
            auto* roots = dialog->findChild<QTreeWidget*>("roots");
            // Deleting a tree item also takes it out of its tree, which leaves only the acceptable
            // root, so the second OK goes through.
            delete roots->topLevelItem(1);
            dialog->findChild<QPushButton*>("1")->click();
            EXPECT_FALSE(dialog->isVisible());
        });
        EXPECT_EQ(STO_GetRoots(), std::vector<std::string>{fits + "/"});
    }
}

// Remove asks before a root leaves the list, and OK with no root left says
// why the dialog stays: local recordings need a root. Nothing is stored.
TEST_F(RecDialogsTest, TheDiskViewAsksBeforeRemovingAndSaysWhyItNeedsARoot)
{
    const std::string root = m_data.path().toStdString() + "/recordings";
    struct Case {
        const char* language;
        const char* asks;
        const char* says;
    } cases[] = {{"english", "Remove the recording root", "Add a recording root"},
                 {"chinese", "删除录像根目录", "请添加录像根目录"}};
    for (const Case& c : cases) {
        IREC_SetLanguage(c.language);
        STO_SetRoots({root}, 100);
        RunDialog(&IREC_ManageRec, [&](QDialog* dialog) {
            auto* roots = dialog->findChild<QTreeWidget*>("roots");
            auto* remove = dialog->findChild<QPushButton*>("remove");
            auto* refusal = dialog->findChild<QLabel*>("refusal");
            ASSERT_TRUE(roots && remove && refusal);
            ASSERT_EQ(roots->topLevelItemCount(), 1);
            // Gives Remove a current row to act on.
            roots->setCurrentItem(roots->topLevelItem(0));
            QString asked;
            // Armed before the click, which does not return until the box has been answered.
            AnswerNextQuestion(QMessageBox::No, &asked);
            remove->click();
            EXPECT_TRUE(asked.contains(QString::fromUtf8(c.asks))) << asked.toStdString();
            EXPECT_TRUE(asked.contains(QString::fromStdString(root))) << asked.toStdString();
            EXPECT_EQ(roots->topLevelItemCount(), 1) << c.language << ": No keeps the root";
            // Emptied so that a non-empty string afterwards proves a second question was asked.
            asked.clear();
            AnswerNextQuestion(QMessageBox::Yes, &asked);
            remove->click();
            EXPECT_FALSE(asked.isEmpty());
            EXPECT_EQ(roots->topLevelItemCount(), 0) << c.language;
            dialog->findChild<QPushButton*>("1")->click();
            EXPECT_TRUE(dialog->isVisible()) << c.language;
            EXPECT_TRUE(refusal->isVisibleTo(dialog)) << c.language;
            EXPECT_TRUE(refusal->text().contains(QString::fromUtf8(c.says))) << refusal->text().toStdString();
        });
        // The refused OK leaves the dialog open, RunDialog rejects it, and the root set before the
        // dialog opened is still there, with its closing slash.
        EXPECT_EQ(STO_GetRoots(), std::vector<std::string>{root + "/"}) << c.language << ": nothing stored";
    }
}
