#include "MessageBoxService.h"
#include "RecordingMessageBoxes.h"
#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class CReceiver : public QObject {
  public:
    std::vector<UINT> messages;
    bool keep = false;

  protected:
    void customEvent(QEvent* event) override
    {
        if (CWindowMessageEvent* m = AsWindowMessage(event)) {
            messages.push_back(m->Message());
            if (keep)
                m->Detach();
        }
    }
};

TEST(WindowMessageTest, ReleaseRunsExactlyOnceWhateverHappensToTheEvent)
{
    int released = 0;
    auto release = [&released] { ++released; };
    {
        CReceiver receiver;
        ASSERT_TRUE(PostWindowMessage(&receiver, WM_USER + 1, 5, -7, release));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(receiver.messages, std::vector<UINT>{WM_USER + 1});
        EXPECT_EQ(released, 1); // delivered, then released

        receiver.keep = true;
        ASSERT_TRUE(PostWindowMessage(&receiver, WM_USER + 2, 0, 0, release));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(released, 1); // the handler took the payload over
    }
    auto* gone = new CReceiver;
    ASSERT_TRUE(PostWindowMessage(gone, WM_USER + 3, 0, 0, release));
    delete gone; // destroyed before delivery: the pending event is dropped
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(released, 2);

    EXPECT_FALSE(PostWindowMessage(nullptr, WM_USER, 0, 0, release));
    EXPECT_EQ(released, 2); // not posted: the caller keeps its payload
}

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
