#include "WindowMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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

} // namespace
