/*
 * Tests how COleDropTargetEx passes drag and drop to the handlers registered for a window. A
 * fixture supplies handlers that record what they are given and return a fixed answer. The first
 * two tests call the target directly and check the effect it returns; the last sends Qt events to
 * the window and checks that they arrive translated and that the answers come back as accepted or
 * refused. In each test the handlers are filled in first and registered afterwards.
 */
#include "client/controls/COleDropTargetEx.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Handlers built here keep a pointer to the fixture, so it must outlive their use and must not be
// copied after Register. A handler left empty stands for a message the window does not handle.
struct DropFixture {
    QWidget window;
    COleDropTargetEx target;
    QMimeData data;
    COleDropHandlers handlers;       // registered by Register
    std::vector<COleDropInfo> infos; // copies taken while each handler ran
    int drops = 0, leaves = 0;       // calls of the drop and drag-leave handlers

    DropFixture() { data.setData("V_CHN_GROUP_DRAG", QByteArray(32, 'g')); }
    // Call it after setting the other handlers. The drag-leave handler is added here for every
    // test and counts calls only, as it receives no drop information.
    void Register()
    {
        handlers.dragLeave = [this] { ++leaves; };
        target.Register(&window, handlers);
    }
    template <class Reply>
    std::function<Reply(const COleDropInfo&)> Answer(Reply reply, int* calls = nullptr)
    {
        // The answer is captured by value and the information is copied before returning, so tests
        // can look at both after the drag call has ended.
        return [this, reply, calls](const COleDropInfo& info) {
            infos.push_back(info);
            if (calls)
                ++*calls;
            return reply;
        };
    }
};

TEST(COleDropTargetEx, EachOperationCallsItsHandlerAndReturnsTheAnswer)
{
    DropFixture f;
    f.handlers.dragEnter = f.Answer<uint32_t>(DROPEFFECT_COPY);
    f.handlers.dragOver = f.Answer<uint32_t>(DROPEFFECT_MOVE);
    f.Register();
    // Registering is enough to make the window accept drops; the test never sets that itself.
    EXPECT_TRUE(f.window.acceptDrops());
    EXPECT_EQ(DROPEFFECT_COPY, f.target.OnDragEnter(&f.data, MK_LBUTTON | MK_CONTROL, QPoint(3, 4)));
    EXPECT_EQ(DROPEFFECT_MOVE, f.target.OnDragOver(&f.data, MK_LBUTTON, QPoint(5, 6)));
    f.target.OnDragLeave();
    // Stops the test before the indexing below when a handler was not called.
    ASSERT_EQ(2u, f.infos.size());
    EXPECT_EQ(&f.data, f.infos[0].m_pDataObject);
    EXPECT_EQ(MK_LBUTTON | MK_CONTROL, f.infos[0].m_dwKeyState);
    EXPECT_EQ(QPoint(3, 4), f.infos[0].m_point);
    // On drag enter no effect has been proposed yet, so the field is zero.
    EXPECT_EQ(0u, f.infos[0].m_dropEffect);
    EXPECT_EQ(QByteArray(32, 'g'), f.infos[1].GetData("V_CHN_GROUP_DRAG"));
    EXPECT_EQ(1, f.leaves);
    EXPECT_EQ(2u, f.infos.size()) << "drag leave hands no drop information";
}

TEST(COleDropTargetEx, DropExFirstAndTheDropOnlyAfterMinusOne)
{
    struct Case {
        const char* name;
        bool handlesDropEx;
        int32_t dropExReply;
        bool handlesDrop;
        bool dropReply;
        uint32_t effect;
        int dropMessages;
    };
    // Drop-ex is asked first, and any answer but -1 is final: in the second case it returns MOVE,
    // so the drop handler is not called although COPY was proposed. After -1 the drop handler
    // decides: true yields the proposed COPY, false yields none.
    const Case cases[] = {
        {"a window that handles neither takes no drop", false, 0, false, false, DROPEFFECT_NONE, 0},
        {"drop-ex answering an effect decides alone", true, DROPEFFECT_MOVE, true, true, DROPEFFECT_MOVE, 0},
        {"drop-ex -1 falls back to a taken drop", true, -1, true, true, DROPEFFECT_COPY, 1},
        {"drop-ex -1 and a refused drop", true, -1, true, false, DROPEFFECT_NONE, 1},
    };
    for (const Case& c : cases) {
        DropFixture f;
        if (c.handlesDropEx)
            f.handlers.dropEx = f.Answer<int32_t>(c.dropExReply);
        if (c.handlesDrop)
            f.handlers.drop = f.Answer<bool>(c.dropReply, &f.drops);
        f.Register();
        EXPECT_EQ(c.effect, f.target.Drop(&f.data, DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, QPoint(7, 8)))
            << c.name;
        EXPECT_EQ(c.dropMessages, f.drops) << c.name;
        // The first case records nothing, so there is no entry to read. In the others entry 0
        // comes from drop-ex, because it runs before the drop handler.
        if (c.handlesDropEx) {
            EXPECT_EQ(DROPEFFECT_COPY, f.infos.at(0).m_dropEffect) << c.name;
            EXPECT_EQ(DROPEFFECT_COPY | DROPEFFECT_MOVE, f.infos.at(0).m_dropEffectList) << c.name;
        }
    }
}

TEST(COleDropTargetEx, QtDropEventsReachTheWindowsHandlers)
{
    DropFixture f;
    f.handlers.dragEnter = f.Answer<uint32_t>(DROPEFFECT_COPY);
    f.handlers.drop = f.Answer<bool>(true, &f.drops);
    // The -1 passes the decision on to the drop handler, which then takes the drop.
    f.handlers.dropEx = f.Answer<int32_t>(-1);
    f.Register();

    QDragEnterEvent enter(QPoint(10, 12), Qt::CopyAction | Qt::MoveAction, &f.data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&f.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(Qt::CopyAction, enter.dropAction());
    // The key state is put together from the event's mouse buttons and keyboard modifiers.
    EXPECT_EQ(MK_LBUTTON | MK_SHIFT, f.infos.at(0).m_dwKeyState);

    QDragMoveEvent over(QPoint(11, 12), Qt::CopyAction, &f.data, Qt::LeftButton, {});
    QApplication::sendEvent(&f.window, &over); // not handled: answers 0
    EXPECT_FALSE(over.isAccepted());

    QDropEvent drop(QPointF(20, 22), Qt::CopyAction, &f.data, Qt::NoButton, {});
    QApplication::sendEvent(&f.window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(1, f.drops);
    // The last entry is the drop handler's; drop-ex recorded one just before it.
    EXPECT_EQ(QPoint(20, 22), f.infos.back().m_point);
}

} // namespace
