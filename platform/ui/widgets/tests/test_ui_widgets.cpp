#include "CloseOnWmClose.h"
#include "MessageBoxService.h"
#include "RecordingMessageBoxes.h"
#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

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
