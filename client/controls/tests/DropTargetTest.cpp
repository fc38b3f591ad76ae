#include "client/controls/COleDropTargetEx.h"
#include "client/controls/tests/MessageRecorder.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

struct DropFixture {
    MessageRecorder window;
    COleDropTargetEx target;
    QMimeData data;
    std::vector<COleDropInfo> infos; // copies taken while each message ran

    DropFixture()
    {
        target.Register(&window);
        data.setData("V_CHN_GROUP_DRAG", QByteArray(32, 'g'));
    }
    MessageRecorder::Handler Answer(CtrlResult reply)
    {
        return [this, reply](const CCtrlMessageEvent& m) {
            if (m.WParam())
                infos.push_back(*reinterpret_cast<const COleDropInfo*>(m.WParam()));
            return reply;
        };
    }
};

TEST(COleDropTargetEx, EachOperationSendsItsMessageAndReturnsTheReply)
{
    DropFixture f;
    EXPECT_TRUE(f.window.acceptDrops());
    f.window.handlers[WM_OLE_DRAGENTER] = f.Answer(DROPEFFECT_COPY);
    f.window.handlers[WM_OLE_DRAGOVER] = f.Answer(DROPEFFECT_MOVE);
    EXPECT_EQ(DROPEFFECT_COPY, f.target.OnDragEnter(&f.data, MK_LBUTTON | MK_CONTROL, QPoint(3, 4)));
    EXPECT_EQ(DROPEFFECT_MOVE, f.target.OnDragOver(&f.data, MK_LBUTTON, QPoint(5, 6)));
    f.target.OnDragLeave();
    ASSERT_EQ(2u, f.infos.size());
    EXPECT_EQ(&f.data, f.infos[0].m_pDataObject);
    EXPECT_EQ(MK_LBUTTON | MK_CONTROL, f.infos[0].m_dwKeyState);
    EXPECT_EQ(QPoint(3, 4), f.infos[0].m_point);
    EXPECT_EQ(0u, f.infos[0].m_dropEffect);
    EXPECT_EQ(QByteArray(32, 'g'), f.infos[1].GetData("V_CHN_GROUP_DRAG"));
    EXPECT_EQ(1, f.window.Count(WM_OLE_DRAGLEAVE));
    EXPECT_EQ(0u, f.window.messages.back().wParam);
}

TEST(COleDropTargetEx, DropExFirstAndTheDropMessageOnlyAfterMinusOne)
{
    struct Case {
        const char* name;
        bool handlesDropEx;
        CtrlResult dropExReply;
        bool handlesDrop;
        CtrlResult dropReply;
        uint32_t effect;
        int dropMessages;
    };
    const Case cases[] = {
        {"a window that handles neither takes no drop", false, 0, false, 0, DROPEFFECT_NONE, 0},
        {"drop-ex answering an effect decides alone", true, DROPEFFECT_MOVE, true, 1, DROPEFFECT_MOVE, 0},
        {"drop-ex -1 falls back to a taken drop", true, -1, true, 1, DROPEFFECT_COPY, 1},
        {"drop-ex -1 and a refused drop", true, -1, true, 0, DROPEFFECT_NONE, 1},
    };
    for (const Case& c : cases) {
        DropFixture f;
        if (c.handlesDropEx)
            f.window.handlers[WM_OLE_DROPEX] = f.Answer(c.dropExReply);
        if (c.handlesDrop)
            f.window.handlers[WM_OLE_DROP] = f.Answer(c.dropReply);
        EXPECT_EQ(c.effect, f.target.Drop(&f.data, DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, QPoint(7, 8)))
            << c.name;
        EXPECT_EQ(c.dropMessages, f.window.Count(WM_OLE_DROP)) << c.name;
        if (c.handlesDropEx) {
            EXPECT_EQ(DROPEFFECT_COPY, f.infos.at(0).m_dropEffect) << c.name;
            EXPECT_EQ(DROPEFFECT_COPY | DROPEFFECT_MOVE, f.infos.at(0).m_dropEffectList) << c.name;
        }
    }
}

TEST(COleDropTargetEx, QtDropEventsReachTheWindowAsMessages)
{
    DropFixture f;
    f.window.handlers[WM_OLE_DRAGENTER] = f.Answer(DROPEFFECT_COPY);
    f.window.handlers[WM_OLE_DROP] = f.Answer(1);
    f.window.handlers[WM_OLE_DROPEX] = f.Answer(-1);

    QDragEnterEvent enter(QPoint(10, 12), Qt::CopyAction | Qt::MoveAction, &f.data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&f.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(Qt::CopyAction, enter.dropAction());
    EXPECT_EQ(MK_LBUTTON | MK_SHIFT, f.infos.at(0).m_dwKeyState);

    QDragMoveEvent over(QPoint(11, 12), Qt::CopyAction, &f.data, Qt::LeftButton, {});
    QApplication::sendEvent(&f.window, &over); // not handled: answers 0
    EXPECT_FALSE(over.isAccepted());

    QDropEvent drop(QPointF(20, 22), Qt::CopyAction, &f.data, Qt::NoButton, {});
    QApplication::sendEvent(&f.window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(1, f.window.Count(WM_OLE_DROP));
    EXPECT_EQ(QPoint(20, 22), f.infos.back().m_point);
}

} // namespace
