// The widget side of the core, under the offscreen platform: edit-field
// checks, message boxes by text id, dialog helpers, combo lists and the
// shipped skins.
#include "base/AppFolders.h"
#include "client/core/CStyleSheetSkinHost.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/DialogHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/SettingsCombos.h"
#include "client/core/SkinStyleSheet.h"
#include "client/core/tests/TestSupport.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

class EditCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_edit = new QLineEdit(&m_dialog);
        m_edit->setObjectName("1001");
        m_other = new QLineEdit(&m_dialog);
        auto* layout = new QVBoxLayout(&m_dialog);
        layout->addWidget(m_edit);
        layout->addWidget(m_other);
        m_dialog.show();
        // Keyboard focus is only given inside the active window; without this call hasFocus()
        // would stay false in Check.
        QApplication::setActiveWindow(&m_dialog);
    }
    // Runs a check on text; on failure the text must be selected and the
    // item focused.
    int Check(const QString& text, const std::function<int(QWidget*)>& check)
    {
        m_edit->setText(text);
        m_edit->deselect();
        // Selection and focus are first taken away from the edit, so finding them there afterwards
        // proves that the check itself set them.
        m_other->setFocus();
        int result = check(m_edit);
        if (result == 0) {
            EXPECT_EQ(m_edit->selectedText(), m_edit->text()) << text.toStdString();
            EXPECT_TRUE(m_edit->hasFocus()) << text.toStdString();
        }
        return result;
    }

    QDialog m_dialog;
    QLineEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;
};

TEST_F(EditCheckTest, PortCheck)
{
    auto port = [](QWidget* item) { return CheckPortItem(item); };
    // Surrounding spaces are ignored, while signs, letters and full-width digits are refused.
    // 4294967297 is 2^32 + 1 and would turn into the valid port 1 if it were cut to 32 bits; the
    // 20-digit number does not fit 64 bits either.
    const std::pair<const char*, int> cases[] = {
        {"8500", 1},
        {" 8500 ", 1},
        {"1", 1},
        {"65535", 1},
        {"0", 0},
        {"65536", 0},
        {"", 0},
        {"   ", 0},
        {"80a", 0},
        {"-1", 0},
        {"+80", 0},
        {"4294967297", 0},
        {"99999999999999999999", 0},
        {"８０", 0},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(Check(text, port), expected) << "\"" << text << "\"";
    EXPECT_EQ(CheckPortItem(&m_dialog, "1001"), 0); // by object name; the last text was refused
    m_edit->setText("8080");
    EXPECT_EQ(CheckPortItem(&m_dialog, "1001"), 1);
    EXPECT_EQ(CheckPortItem(&m_dialog, "9999"), 0); // no such item
}

TEST_F(EditCheckTest, RangeDigitsAndAddressChecks)
{
    auto range = [](QWidget* item) { return CheckRangeItem(item, 2, 1024); };
    EXPECT_EQ(Check("1", range), 0);
    EXPECT_EQ(Check("1025", range), 0);
    EXPECT_EQ(Check("2", range), 1);
    EXPECT_EQ(Check("1024", range), 1);
    auto digits = [](QWidget* item) { return CheckDigitsItem(item); };
    EXPECT_EQ(Check("0042", digits), 1);
    EXPECT_EQ(Check("", digits), 0);
    EXPECT_EQ(Check("4 2", digits), 0);
    // Host names pass as well as numeric addresses; a blank text does not.
    auto address = [](QWidget* item) { return CheckAddressItem(item); };
    EXPECT_EQ(Check(" 127.0.0.1 ", address), 1);
    EXPECT_EQ(Check("localhost", address), 1);
    EXPECT_EQ(Check("  ", address), 0);

    // The checks also take an editable combo box and read its edit text.
    QComboBox combo(&m_dialog);
    combo.setEditable(true);
    combo.setEditText("8600");
    EXPECT_EQ(CheckPortItem(&combo), 1);
    EXPECT_EQ(GetItemTextTrimmed(&combo), "8600");
}

TEST(LangMessageTest, BoxesShowTheLanguageTextAndReturnTheAnswer)
{
    CTempFolder tmp;
    WriteFileBytes(tmp.Path() + "lang/t.txt", "80119=已经在运行\n10525=失败：\n");
    theApp.LoadLanguage(tmp.Path() + "lang");
    CRecordingMessageBoxes answering;
    // While this object lives, boxes go to the recorder, which notes text and buttons and returns
    // its answer member instead of waiting for a user.
    CScopedMessageBoxService scoped(&answering);
    EXPECT_EQ(ShowLangMessage(80119), IDOK);
    answering.answer = IDCANCEL;
    EXPECT_EQ(AskLangOkCancel(10525), IDCANCEL);
    answering.answer = IDNO;
    EXPECT_EQ(AskLangYesNoCancel(12345), IDNO); // a missing id shows an empty text
    // The answer is handed through as it is: the recorder still says IDNO although this box has
    // only an OK button.
    EXPECT_EQ(ShowMessage("save group file fail"), IDNO);
    EXPECT_EQ(answering.texts, (std::vector<QString>{"已经在运行", "失败：", "", "save group file fail"}));
    EXPECT_EQ(answering.buttons, (std::vector<MessageButtons>{MessageButtons::Ok, MessageButtons::OkCancel,
                                                              MessageButtons::YesNoCancel, MessageButtons::Ok}));
    EXPECT_EQ(LangText(80119), "已经在运行");
    // theApp is shared by the tests of this program, so the loaded texts are dropped again.
    theApp.ReleaseLanguage();
}

TEST(LangMessageTest, TheBoxesButtonsReadTheLanguageWords)
{
    CTempFolder tmp;
    WriteFileBytes(tmp.Path() + "lang/t.txt", "10001=确定\n10003=取消\n39820=是\n39821=否\n");
    theApp.LoadLanguage(tmp.Path() + "lang");
    InstallLangButtonTexts();
    QWidget parent;
    // The buttons of a box as the desktop shows it, sorted.
    const auto texts = [&](MessageButtons buttons) {
        UiMessageBoxAsync(&parent, "q", buttons, nullptr);
        std::vector<QString> shown;
        for (QMessageBox* box : parent.findChildren<QMessageBox*>()) {
            for (QAbstractButton* button : box->buttons())
                shown.push_back(button->text());
            // Closing and deleting each box keeps the next call from collecting its buttons again,
            // and leaves none open for the IsMessageBoxOpen check below.
            box->reject();
            delete box;
        }
        // Button order depends on the platform's style, so the texts are compared sorted. QString
        // sorts by character code, which puts 取 (U+53D6) before 确 (U+786E).
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    EXPECT_EQ((std::vector<QString>{"取消", "确定"}), texts(MessageButtons::OkCancel));
    EXPECT_EQ((std::vector<QString>{"取消", "否", "是"}), texts(MessageButtons::YesNoCancel));
    // A language with Qt's own words keeps Qt's texts and their shortcuts.
    WriteFileBytes(tmp.Path() + "en/t.txt", "10001=OK\n10003=Cancel\n39820=Yes\n39821=No\n");
    theApp.ReleaseLanguage();
    theApp.LoadLanguage(tmp.Path() + "en");
    // InstallLangButtonTexts is not called again after the switch of language, so the words must
    // be looked up when a box is made.
    EXPECT_EQ((std::vector<QString>{"&No", "&Yes"}), texts(MessageButtons::YesNo));
    EXPECT_EQ((std::vector<QString>{"Cancel", "OK"}), texts(MessageButtons::OkCancel));
    EXPECT_FALSE(IsMessageBoxOpen());
    // The button texts are set for the whole program and would otherwise reach later tests.
    SetMessageBoxButtonTexts(nullptr);
    theApp.ReleaseLanguage();
}

TEST(DialogHelpersTest, ClosesTheDialogsOfAnOwner)
{
    QWidget owner;
    QWidget stranger;
    owner.show();
    auto* child = new QDialog(&owner);
    // Nested one level down, to show that dialogs are closed through the chain of parents and not
    // just for direct children.
    auto* grandChild = new QDialog(child);
    auto* foreign = new QDialog(&stranger);
    auto* orphan = new QDialog();
    for (QDialog* d : {child, grandChild, foreign, orphan})
        d->show();
    CloseProcessDialogs(&owner);
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(grandChild->isVisible());
    EXPECT_TRUE(foreign->isVisible());
    EXPECT_TRUE(orphan->isVisible());
    delete orphan;
    // No result is checked: a null window just has to be accepted.
    BringWindowToFront(nullptr);
    BringWindowToFront(&owner);
}

TEST(SettingsCombosTest, ServerAndLanguageLists)
{
    CTempFolder tmp;
    // Must come before InitDataFolder, so that the data folder falls inside the temporary folder
    // and not in the user's home.
    setenv("XDG_DATA_HOME", (tmp.Path() + "data").c_str(), 1);
    const std::string program = tmp.Path() + "program/";
    WriteFileBytes(program + "Lang.ini",
                   "[LANGUAGE]\r\nLANG=english\r\nCOUNT=2\r\nNAME1=chinese\r\nDISP1=\xD6\xD0\xCE\xC4\r\n"
                   "NAME2=english\r\nDISP2=English\r\n");
    std::string savedProgram = theApp.GetProgramFolder();
    theApp.SetProgramFolder(program);
    ASSERT_TRUE(theApp.InitDataFolder());

    QComboBox servers;
    servers.addItems({"a.example", "b.example"});
    // Written from one combo and read into another, so list and port must have passed through
    // storage. The server asked for is the second one, because the first could be current without
    // any selection being made.
    SaveServerList(&servers, 8600);
    QComboBox shown;
    int port = 0;
    FillServerList(&shown, &port, "b.example");
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.currentText(), "b.example");
    EXPECT_EQ(port, 8600);

    QComboBox languages;
    FillLanguageList(&languages);
    EXPECT_EQ(languages.count(), 2);
    EXPECT_EQ(languages.itemText(0), "中文");
    // NAME1 and NAME2 count from 1, the combo from 0: LANG=english matches NAME2, which is index
    // 1.
    EXPECT_EQ(languages.currentIndex(), 1);
    EXPECT_EQ(theApp.GetLanguageNameAt(languages.currentIndex()), "english");
    theApp.SetProgramFolder(savedProgram);
}

TEST(SkinTest, EveryShippedSkinHasAStyleSheetWithItsImages)
{
    const QString program = QString::fromStdString(GetProgramFolder());
    for (int theme = 1; theme <= 3; ++theme) {
        for (int style = 0; style <= 4; ++style) {
            std::string folder, file;
            CZuqClientApp::GetSkinFiles(theme, style, &folder, &file);
            QString themeFolder = program + QString::fromStdString(folder);
            QString sheet = ReadSkinStyleSheet(themeFolder, QString::fromStdString(file));
            ASSERT_FALSE(sheet.isEmpty()) << folder << "/" << file;
            // The sheet names its images by the theme's absolute folder, so they are found from
            // any working directory. A mark left in place would be a path that does not exist.
            EXPECT_FALSE(sheet.contains("@THEME@"));
            // NormalSilver.ini, for example, leads to NormalSilver_button.png.
            QString image = QFileInfo(QString::fromStdString(file)).completeBaseName() + "_button.png";
            EXPECT_TRUE(sheet.contains(QFileInfo(themeFolder).absoluteFilePath() + "/" + image));
            EXPECT_TRUE(QFileInfo(themeFolder + "/" + image).isFile()) << image.toStdString();
        }
    }
    EXPECT_TRUE(ReadSkinStyleSheet(program + "Theme/9", "NormalBlue.ini").isEmpty());
    ASSERT_TRUE(LoadSkinStyleSheet(program + "Theme/2", "NormalSilver.ini"));
    EXPECT_TRUE(qApp->styleSheet().contains("NormalSilver_button.png"));
    qApp->setStyleSheet({});
}

TEST(SkinTest, RestartClosesTheMainWindowThroughAPostedMessage)
{
    QWidget mainWindow;
    mainWindow.show();
    int toldTheme = 0;
    // Static, so the lambda reaches it without a capture and can convert to a plain function
    // pointer.
    static int* s_told = &toldTheme;
    CStyleSheetSkinHost skin(&mainWindow, [](QWidget*, int theme) { *s_told = theme; });
    CZuqClientApp& app = theApp;
    bool wasLoaded = app.IsSkinLoaded();
    // A restart is requested only by a theme change after the first. Another test may already have
    // made the first call, so the second one below is made only when no skin was loaded before.
    app.SetTheme(0, 0); // first call (or later): theme 0 loads nothing
    if (!wasLoaded)
        app.SetTheme(0, 0);
    EXPECT_TRUE(app.IsRestartRequested());
    EXPECT_EQ(toldTheme, 0);
    EXPECT_TRUE(mainWindow.isVisible());
    // The close request waits in the event queue, so the window stays visible until the queue is
    // delivered here.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(mainWindow.isVisible());
}

} // namespace
