#include "CloseOnWmClose.h"
#include "MessageBoxService.h"
#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "ui_widgets_tests";
        static char* argv[] = {arg0, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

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
