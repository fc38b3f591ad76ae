#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/PostClose.h"
#include "platform/ui/widgets/QtTranslations.h"
#include "platform/ui/widgets/TimePickers.h"
#include "platform/ui/widgets/WindowTitleFit.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/WidgetTextCheck.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Qt's standard button texts follow the program's language when Qt's
// catalogue is there, and stay English, without an error, when it is not.
TEST(QtTranslationsTest, QtTextsFollowTheLanguageAndStayEnglishWithoutTheCatalogue)
{
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_FALSE(InstallQtTranslations("chinese", "/nonexistent/translations"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_FALSE(InstallQtTranslations("english"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese catalogue is not installed (qt6-translations-l10n)";
    ASSERT_TRUE(InstallQtTranslations("chinese"));
    EXPECT_EQ(cancel(), QString::fromUtf8("取消"));
    // Back to English: the Chinese catalogue is taken away again.
    EXPECT_FALSE(InstallQtTranslations("english"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

// Qt's file dialog in Chinese: the type of a folder from the program's own
// texts (Qt's catalogue has none) and the dates in the language's form;
// both back to Qt's English with English.
TEST(QtTranslationsTest, TheFileDialogNamesFolderTypesAndDatesInTheLanguage)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese catalogue is not installed (qt6-translations-l10n)";
    SetQtOwnTexts([](const char* context, const char* source) {
        return QString(context) == "QAbstractFileIconProvider" && QString(source) == "Folder" ? QString("folder-zh")
                                                                                              : QString();
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    {
        QFile file(dir.path() + "/f.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
    }
    // Each shown size and date cell fits its column (Qt sizes them for
    // English): the widths a cell needs beyond its column's.
    QStringList cut;
    // The dialog's type and date cells of the folder, read while it is open.
    const auto shown = [&] {
        QStringList cells;
        QTimer::singleShot(300, qApp, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* found = qobject_cast<QFileDialog*>(top); found && found->isVisible())
                        dialog = found;
            if (!dialog)
                return;
            QAbstractProxyModel* proxy = dialog->proxyModel();
            auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
            if (files) {
                const QModelIndex sub = proxy->mapFromSource(files->index(dir.path() + "/sub"));
                cells << proxy->index(sub.row(), 2, sub.parent()).data().toString()
                      << proxy->index(sub.row(), 3, sub.parent()).data().toString();
                auto* tree = dialog->findChild<QTreeView*>("treeView");
                const QModelIndex file = proxy->mapFromSource(files->index(dir.path() + "/f.bin"));
                if (tree)
                    for (int column : {1, 3}) {
                        const QString text = proxy->index(file.row(), column, file.parent()).data().toString();
                        const int needs = tree->fontMetrics().horizontalAdvance(text) + 8;
                        if (text.isEmpty() || needs > tree->header()->sectionSize(column))
                            cut << text;
                        // And the column lies inside the view, not past its
                        // right edge behind a scroll bar (the name's column
                        // kept Qt's width and pushed the date out).
                        else if (tree->header()->sectionViewportPosition(column) + tree->header()->sectionSize(column) >
                                 tree->viewport()->width())
                            cut << text + " (outside the view)";
                    }
                else
                    cut << "no detail view";
            }
            dialog->reject();
        });
        EXPECT_EQ(QString(), GetMessageBoxService().OpenFileName(nullptr, "Open", dir.path(), "*"));
        return cells;
    };
    const QDateTime modified = QFileInfo(dir.path() + "/sub").lastModified();
    ASSERT_TRUE(InstallQtTranslations("chinese"));
    EXPECT_EQ(
        (QStringList{"folder-zh", QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat)}),
        shown());
    EXPECT_EQ(QStringList(), cut);
    EXPECT_FALSE(InstallQtTranslations("english"));
    EXPECT_EQ((QStringList{"Folder", QLocale::system().toString(modified, QLocale::ShortFormat)}), shown());
    EXPECT_EQ(QStringList(), cut);
    SetQtOwnTexts(nullptr);
}

// A dialog or message box narrower than its title is widened when it shows,
// and again when its title grows; one wide enough keeps its width.
TEST(WindowTitleFitTest, DialogsAndMessageBoxesShowTheirWholeTitle)
{
    InstallWindowTitleFit();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Vehicle control of a terminal with a long title"));
    dialog.resize(120, 80);
    dialog.show();
    EXPECT_GE(dialog.width(), WindowTitleWidth(&dialog));
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral(" and a longer one still"));
    EXPECT_GE(dialog.width(), WindowTitleWidth(&dialog));

    // A message box as the programs show one: over a window, run modally,
    // with a style sheet (a message box sets its size again when its
    // layout asks, as a style sheet's polish makes it).
    QMessageBox box(QMessageBox::Information, QStringLiteral("Dorvik - Recording to AVI, the conversion program"),
                    QStringLiteral("Done."), QMessageBox::Ok, &dialog);
    box.setStyleSheet(QStringLiteral("QLabel { padding: 2px; }"));
    int shownWidth = 0;
    QTimer::singleShot(200, &box, [&] {
        shownWidth = box.width();
        box.accept();
    });
    box.exec();
    EXPECT_GE(shownWidth, WindowTitleWidth(&box));
    box.show();
    EXPECT_GE(box.width(), WindowTitleWidth(&box));
    // A message box sets its size again on its layout's requests: it stays wide.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_GE(box.width(), WindowTitleWidth(&box));

    QDialog wide;
    wide.setWindowTitle(QStringLiteral("Short"));
    wide.resize(900, 80);
    wide.show();
    EXPECT_EQ(wide.width(), 900);
}

// The window check finds what an operator sees cut: a label its frame shows
// only in part (a page wider than its frame), a tree cell whose name is
// elided, and a read-only field too narrow for its value; the same widgets
// with room pass.
TEST(WindowTextCheckTest, FindsTextsCutByTheirParentsCellsAndFields)
{
    CLanguageTextSet texts;
    const QStringList data = {"IC card authentication", "Heartbeat interval", "2026-12-01 08:30:00"};
    QWidget window;
    window.resize(400, 300);
    auto* frame = new QFrame(&window);
    frame->setGeometry(0, 0, 200, 100);
    auto* label = new QLabel(QStringLiteral("Heartbeat interval"), frame);
    label->setGeometry(150, 10, 150, 20);
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    tree->setGeometry(0, 120, 60, 100);
    new QTreeWidgetItem(tree, QStringList{QStringLiteral("IC card authentication")});
    auto* field = new QLineEdit(QStringLiteral("2026-12-01 08:30:00"), &window);
    field->setReadOnly(true);
    field->setGeometry(200, 120, 40, 24);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<std::string> misses = CheckWindowTexts(&window, texts, data);
    auto found = [&](const char* what) {
        return std::any_of(misses.begin(), misses.end(),
                           [&](const std::string& miss) { return miss.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(found("is cut by QFrame")) << JoinMisses(misses);
    EXPECT_TRUE(found("the cell is cut")) << JoinMisses(misses);
    EXPECT_TRUE(found("the read-only field is cut")) << JoinMisses(misses);

    label->setGeometry(10, 10, 180, 20);
    tree->setGeometry(0, 120, 390, 100);
    field->setGeometry(10, 240, 380, 24);
    QCoreApplication::processEvents();
    EXPECT_TRUE(CheckWindowTexts(&window, texts, data).empty()) << JoinMisses(CheckWindowTexts(&window, texts, data));
}

// A posted close closes the widget on a later turn of the loop; one posted
// to a widget destroyed meanwhile does nothing.
TEST(PostCloseTest, APostedCloseClosesTheWidgetLater)
{
    QWidget widget;
    widget.show();
    PostClose(&widget);
    EXPECT_TRUE(widget.isVisible());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(widget.isVisible());

    auto* gone = new QWidget;
    gone->show();
    PostClose(gone);
    delete gone;
    PostClose(nullptr);
    QCoreApplication::sendPostedEvents();
}

TEST(MessageBoxServiceTest, TestsAnswerInPlaceOfTheOperator)
{
    CRecordingMessageBoxes answering;
    answering.openFile = "/tmp/a";
    {
        CScopedMessageBoxService scoped(&answering);
        answering.answer = IDYES;
        EXPECT_EQ(UiMessageBox(nullptr, "Save?", MessageButtons::YesNoCancel), IDYES);
        EXPECT_EQ(answering.texts.back(), "Save?");
        EXPECT_EQ(answering.buttons.back(), MessageButtons::YesNoCancel);
        EXPECT_EQ(GetMessageBoxService().OpenFileName(nullptr, "", "", ""), "/tmp/a");
    }
    EXPECT_NE(&GetMessageBoxService(), &answering);
}

} // namespace

namespace {

// A box whose event loop turns while it is open, as a modal box's does: a
// handler that runs then asks for boxes of its own.
class LoopingBoxes : public IMessageBoxService {
public:
    std::function<void()> whileOpen; // run once inside the first box
    std::vector<QString> shown;
    int depth = 0;
    int deepest = 0;
    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        shown.push_back(text);
        deepest = std::max(deepest, ++depth);
        if (auto run = std::exchange(whileOpen, nullptr))
            run();
        QCoreApplication::processEvents();
        --depth;
        return IDOK;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

} // namespace

TEST(MessageBoxServiceTest, ABoxNeverOpensInsideAnother)
{
    LoopingBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    std::vector<int> answers;
    bool workRan = false;
    boxes.whileOpen = [&] {
        // What handlers running in the open box's loop ask for.
        EXPECT_TRUE(IsMessageBoxOpen());
        answers.push_back(UiMessageBox(nullptr, "Take it off?", MessageButtons::OkCancel));
        answers.push_back(UiMessageBox(nullptr, "Delete?", MessageButtons::YesNo));
        answers.push_back(UiMessageBox(nullptr, "Recording limit", MessageButtons::Ok));
        answers.push_back(UiMessageBox(nullptr, "Recording limit", MessageButtons::Ok));
        answers.push_back(UiMessageBox(nullptr, "First", MessageButtons::Ok)); // the open box's own text
        RunWhenNoMessageBox(qApp, [&] {
            EXPECT_FALSE(IsMessageBoxOpen());
            workRan = true;
        });
    };
    EXPECT_EQ(IDOK, UiMessageBox(nullptr, "First", MessageButtons::Ok));
    // Questions are refused at once, notices held.
    EXPECT_EQ((std::vector<int>{IDCANCEL, IDNO, IDOK, IDOK, IDOK}), answers);
    EXPECT_EQ(std::vector<QString>{"First"}, boxes.shown);
    // After it: the held notice once, then the waiting work.
    for (int i = 0; i < 20 && !workRan; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(workRan);
    EXPECT_EQ((std::vector<QString>{"First", "Recording limit"}), boxes.shown);
    EXPECT_EQ(1, boxes.deepest);
    EXPECT_FALSE(IsMessageBoxOpen());
    // With no box open, work runs at once.
    bool now = false;
    RunWhenNoMessageBox(qApp, [&] { now = true; });
    EXPECT_TRUE(now);
}

namespace {

// Boxes shown without waiting: each stays open until the test answers.
class OpenBoxes : public IMessageBoxService {
public:
    std::vector<QString> shown;
    std::vector<std::function<void(int)>> open;
    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        shown.push_back(text);
        return IDOK;
    }
    void OpenMessageBox(QWidget*, const QString& text, MessageButtons, std::function<void(int)> done) override
    {
        shown.push_back(text);
        open.push_back(std::move(done));
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

} // namespace

TEST(MessageBoxServiceTest, ABoxShownWithoutWaitingKeepsTheRuleOfOneBoxAndLetsLoopsRun)
{
    OpenBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    std::vector<int> answers;
    auto context = std::make_unique<QObject>();
    UiMessageBoxAsync(nullptr, "Take it off?", MessageButtons::OkCancel, context.get(),
                      [&](int answer) { answers.push_back(answer); });
    ASSERT_EQ(1u, boxes.open.size());
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_FALSE(IsMessageBoxLoopRunning());
    // While it is open: a question is refused at once, a notice held.
    UiMessageBoxAsync(nullptr, "Delete?", MessageButtons::YesNo, nullptr,
                      [&](int answer) { answers.push_back(answer); });
    EXPECT_EQ(IDCANCEL, UiMessageBox(nullptr, "Other?", MessageButtons::OkCancel));
    UiMessageBoxAsync(nullptr, "Recording limit", MessageButtons::Ok, nullptr);
    EXPECT_EQ(std::vector<int>{IDNO}, answers);
    // Work that only must not run inside a box's loop runs now; work that
    // waits for no box waits for the answer.
    bool loopWork = false, boxWork = false;
    RunWhenNoMessageBoxLoop(qApp, [&] { loopWork = true; });
    RunWhenNoMessageBox(qApp, [&] { boxWork = true; });
    EXPECT_TRUE(loopWork);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(boxWork);
    EXPECT_EQ(std::vector<QString>{"Take it off?"}, boxes.shown);

    // The answer reaches its caller; then the held notice (shown without
    // waiting too), and once it is closed the waiting work.
    auto done = std::move(boxes.open.front());
    boxes.open.clear();
    done(IDOK);
    EXPECT_EQ((std::vector<int>{IDNO, IDOK}), answers);
    for (int i = 0; i < 20 && boxes.open.empty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ((std::vector<QString>{"Take it off?", "Recording limit"}), boxes.shown);
    EXPECT_FALSE(boxWork);
    done = std::move(boxes.open.front());
    boxes.open.clear();
    done(IDOK);
    for (int i = 0; i < 20 && !boxWork; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(boxWork);
    EXPECT_FALSE(IsMessageBoxOpen());

    // A caller gone before the answer hears nothing; the box still closes.
    UiMessageBoxAsync(nullptr, "Again?", MessageButtons::OkCancel, context.get(),
                      [&](int answer) { answers.push_back(answer); });
    context.reset();
    done = std::move(boxes.open.front());
    boxes.open.clear();
    done(IDOK);
    EXPECT_EQ(2u, answers.size());
    EXPECT_FALSE(IsMessageBoxOpen());
}

TEST(MessageBoxServiceTest, TheDesktopBoxShownWithoutWaitingAnswersByItsButton)
{
    auto parent = std::make_unique<QWidget>();
    parent->show();
    std::vector<int> answers;
    UiMessageBoxAsync(parent.get(), "Take it off?", MessageButtons::OkCancel, parent.get(),
                      [&](int answer) { answers.push_back(answer); });
    auto* box = parent->findChild<QMessageBox*>();
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_FALSE(IsMessageBoxLoopRunning());
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(std::vector<int>{IDOK}, answers);
    EXPECT_FALSE(IsMessageBoxOpen());

    // Closed without a button: the refusing answer. Gone with its parent:
    // no answer, and no box counted open.
    UiMessageBoxAsync(parent.get(), "Delete?", MessageButtons::YesNo, parent.get(),
                      [&](int answer) { answers.push_back(answer); });
    box = nullptr;
    for (QMessageBox* child : parent->findChildren<QMessageBox*>())
        if (child->isVisible())
            box = child;
    ASSERT_NE(nullptr, box);
    box->reject();
    EXPECT_EQ((std::vector<int>{IDOK, IDNO}), answers);
    UiMessageBoxAsync(parent.get(), "Again?", MessageButtons::OkCancel, parent.get(),
                      [&](int answer) { answers.push_back(answer); });
    EXPECT_TRUE(IsMessageBoxOpen());
    parent.reset();
    EXPECT_FALSE(IsMessageBoxOpen());
    EXPECT_EQ(2u, answers.size());
}

// ---- Date and time boxes --------------------------------------------------------------

namespace typed {

// A click into the box's text before the character at `index`.
void ClickBefore(QDateTimeEdit* edit, int index)
{
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, line);
    const QFontMetrics metrics(line->font());
    const int x = line->contentsRect().left() + line->textMargins().left() + 2 +
                  metrics.horizontalAdvance(line->text().left(index)) + 1;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

struct TypedCase {
    const char* format;
    const char* start;
    int clickBefore; // character index the operator clicks before
    const char* keys;
    const char* expected;
};

} // namespace typed

TEST(TimePickersTest, DigitsTypedAfterAClickTakeInEveryField)
{
    using typed::TypedCase;
    const TypedCase cases[] = {
        {"HH:mm:ss", "08:00:00", 1, "1030", "10:30:00"},   // into the hours, on into the minutes
        {"HH:mm:ss", "08:00:00", 0, "7", "07:00:00"},      // one digit that cannot go on
        {"HH:mm:ss", "08:00:00", 5, "45", "08:45:00"},     // the end of the minutes
        {"HH:mm:ss", "08:00:00", 7, "59", "08:00:59"},     // the middle of the seconds
        {"HH:mm:ss", "08:00:00", 7, "4512", "08:00:12"},   // a full last field starts anew
        {"HH:mm:ss", "08:00:00", 2, "235959", "23:59:59"}, // the end of the hours is the hours
        {"HH:mm", "08:00", 4, "30", "08:30"},
        {"HH:mm", "00:00", 0, "2359", "23:59"},
        {"yyyy-MM-dd", "2026-12-13", 9, "05", "2026-12-05"},
        {"yyyy-MM-dd", "2026-12-13", 6, "03", "2026-03-13"},
        {"yyyy-MM-dd", "2026-12-13", 2, "2025", "2025-12-13"},
        {"yyyy-MM-dd", "2026-12-13", 2, "20250704", "2025-07-04"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.start + " @" + std::to_string(c.clickBefore) + " " + c.keys);
        QWidget window;
        QDateTimeEdit* edit = nullptr;
        const bool isDate = QString(c.format).contains('y');
        if (isDate)
            edit = new CDatePicker(QDate::fromString(c.start, c.format), &window);
        else
            edit = new CTimePicker(QTime::fromString(c.start, c.format), &window);
        edit->setDisplayFormat(c.format);
        edit->resize(160, 28);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        typed::ClickBefore(edit, c.clickBefore);
        QTest::keyClicks(edit, c.keys);
        const QString got = isDate ? edit->date().toString(c.format) : edit->time().toString(c.format);
        EXPECT_EQ(c.expected, got.toStdString());
    }
}

TEST(TimePickersTest, ArrowKeysAndTabStillWork)
{
    QWidget window;
    auto* edit = new CTimePicker(QTime(8, 0, 0), &window);
    edit->setDisplayFormat("HH:mm:ss");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    typed::ClickBefore(edit, 1);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(QTime(9, 0, 0), edit->time());
    QTest::keyClicks(edit, "1");
    QTest::keyClick(edit, Qt::Key_Right); // leaves "1" in the hours
    QTest::keyClicks(edit, "3");
    EXPECT_EQ(QTime(1, 0, 0).hour(), edit->time().hour());
}
