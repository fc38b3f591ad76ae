#include "CloseOnWmClose.h"
#include "MessageBoxService.h"
#include "RecordingMessageBoxes.h"
#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

TEST(WindowMessageTest, WmCloseClosesAWidgetThatAsksForIt)
{
    QWidget widget;
    widget.show();
    InstallCloseOnWmClose(&widget);
    ASSERT_TRUE(PostWindowMessage(&widget, WM_CLOSE));
    EXPECT_TRUE(widget.isVisible());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(widget.isVisible());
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
