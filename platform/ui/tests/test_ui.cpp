#include "MessageBoxService.h"
#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "ui_tests";
        static char* argv[] = {arg0, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    std::unique_ptr<QApplication> m_app;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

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

class CAnswering : public IMessageBoxService {
  public:
    int answer = IDCANCEL;
    QString lastText;
    MessageButtons lastButtons = MessageButtons::Ok;
    int MessageBox(QWidget*, const QString& text, MessageButtons buttons) override
    {
        lastText = text;
        lastButtons = buttons;
        return answer;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return "/tmp/a"; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

TEST(MessageBoxServiceTest, TestsAnswerInPlaceOfTheOperator)
{
    CAnswering answering;
    {
        CScopedMessageBoxService scoped(&answering);
        answering.answer = IDYES;
        EXPECT_EQ(UiMessageBox(nullptr, "Save?", MessageButtons::YesNoCancel), IDYES);
        EXPECT_EQ(answering.lastText, "Save?");
        EXPECT_EQ(answering.lastButtons, MessageButtons::YesNoCancel);
        EXPECT_EQ(GetMessageBoxService().OpenFileName(nullptr, "", "", ""), "/tmp/a");
    }
    EXPECT_NE(&GetMessageBoxService(), &answering);
}

} // namespace
