// The main window's close from the window system is obeyed while Qt counts
// another window as modal: the close message to the watched window is taken
// and the window closed as its close box does; every other message is left
// to Qt.
#include "platform/ui/widgets/WmCloseWatch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

constexpr uint32_t kProtocols = 301;
constexpr uint32_t kDelete = 302;

xcb_client_message_event_t Message(QWidget* window, uint32_t type, uint32_t what)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<uint32_t>(window->winId());
    event.type = type;
    event.data.data32[0] = what;
    return event;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(WmCloseWatch, TheWindowClosesWhileAnotherWindowIsModal)
{
    QWidget main;
    main.show();
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_EQ(QGuiApplication::modalWindow(), modal.windowHandle()); // Qt counts the main window blocked
    CWmCloseWatch watch(&main, kProtocols, kDelete);

    xcb_client_message_event_t event = Message(&main, kProtocols, kDelete);
    qintptr result = 0;
    EXPECT_TRUE(watch.nativeEventFilter("xcb_generic_event_t", &event, &result));
    Settle();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(watch.Taken(), 1);
    modal.hide();
}

TEST(WmCloseWatch, OtherMessagesAndWindowsAreLeftToQt)
{
    QWidget main;
    main.show();
    QWidget other;
    other.show();
    CWmCloseWatch watch(&main, kProtocols, kDelete);
    qintptr result = 0;
    const struct {
        QWidget* window;
        uint32_t type;
        uint32_t what;
    } cases[] = {{&other, kProtocols, kDelete}, {&main, kProtocols, kDelete + 1}, {&main, kProtocols + 7, kDelete}};
    for (const auto& c : cases) {
        xcb_client_message_event_t event = Message(c.window, c.type, c.what);
        EXPECT_FALSE(watch.nativeEventFilter("xcb_generic_event_t", &event, &result));
    }
    xcb_client_message_event_t event = Message(&main, kProtocols, kDelete);
    EXPECT_FALSE(watch.nativeEventFilter("windows_generic_MSG", &event, &result));
    Settle();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(watch.Taken(), 0);
}
