// The split view against the simulator on loopback: the real live-media
// library and decoder front end, pages offscreen.
#include "client/controls/COleDropTargetEx.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/tests/LiveTestSupport.h"
#include "client/video/tests/VideoTestSupport.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QThread>

#include <functional>

namespace {

// Runs the preview pane with the real live-media library against a simulator on loopback, from a
// dropped channel to a drawn picture. The fixture starts the server first, then registers the host
// that collects event lines and popups, then builds the pane; it takes them down in the reverse
// order. DropChannel feeds a cell the same bytes a drag from the device tree carries. As pictures
// and failures arrive asynchronously, the tests wait on a condition with WaitFor before they check
// anything.
class EventHost : public IPreviewHost {
public:
    // The host gives the line back to the pool, so the text is copied out first; the line must not
    // be touched after PutObj.
    void AddSystemEvent(_tagEventInfo* line) override
    {
        events.push_back(line->text);
        EventInfoPool().PutObj(line);
    }
    void ShowPopupMessage(const std::string& text, const std::string&) override { popups.push_back(text); }
    std::vector<std::string> events, popups;
};

// Drops a channel on a cell the way the drop target hands it over.
int DropChannel(CPVFrameWnd* cell, int deviceId, int channel)
{
    QMimeData data;
    // The dragged block is two 32-bit integers, device id then channel, eight bytes in all.
    const int32_t block[2] = {deviceId, channel};
    data.setData("V_DEV_CHN_DRAG", QByteArray(reinterpret_cast<const char*>(block), 8));
    COleDropTargetEx* target = cell->ViewWnd()->DropTarget();
    // As in a real drag, the drop is delivered only if the hover was accepted as a copy.
    if (target->OnDragOver(&data, 0, QPoint(10, 10)) != DROPEFFECT_COPY)
        return 0;
    return target->OnDrop(&data, DROPEFFECT_COPY, QPoint(10, 10)) ? 1 : 0;
}

} // namespace

class SplitViewLiveTest : public VideoTestBase {
protected:
    void SetUp() override
    {
        VideoTestBase::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a server.
        ASSERT_TRUE(StartLiveServer(m_server, "split-view-test"));
        SetPreviewHost(&m_host);
        m_pane = std::make_unique<CDlgPanePreview>(CClientModel::Process(), CLiveMedia::Process());
        m_pane->OnInitDialog();
        m_pane->resize(960, 760);
        m_pane->show();
        // Mode 2 shows four cells, which the tests below rely on when they count free cells.
        m_pane->SetSplitModeAll(2);
    }
    void TearDown() override
    {
        // The pane goes first because its pages still use the host and the streams; afterwards the
        // host pointer is cleared and the server can stop.
        m_pane.reset();
        SetPreviewHost(nullptr);
        VideoTestBase::TearDown();
        m_server.Stop();
    }
    CDlgPaneView* Page() { return m_pane->GetViewPage(0); }
    void Shot(const QString& name)
    {
        QDir().mkpath(ZUQ_SCREENSHOT_DIR);
        QCoreApplication::processEvents();
        m_pane->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
    }
    // Looks at the live cells and passes over the idle ones, so a page without a live cell counts
    // as drawn; the callers start channels before they wait.
    bool AllDrawn()
    {
        for (int i = 0; i < CDlgPaneView::kCellCount; ++i) {
            CPVFrameWnd* cell = Page()->GetCell(i);
            if (cell->IsLive() && !cell->LivePlayer().IsPictureDrawn())
                return false;
        }
        return true;
    }

    CSimServer m_server{OneBusLiveFleet()};
    EventHost m_host;
    std::unique_ptr<CDlgPanePreview> m_pane;
};

TEST_F(SplitViewLiveTest, AChannelDraggedIntoCellThreePlays)
{
    CPVFrameWnd* cell = Page()->GetCell(2);
    ASSERT_EQ(DropChannel(cell, 1, 0), 1);
    ASSERT_TRUE(cell->IsLive());
    ASSERT_TRUE(WaitFor([&] { return cell->LivePlayer().IsPictureDrawn(); })) << "no picture arrived";
    EXPECT_EQ(Page()->GetSelectedCell(), 2);
    EXPECT_EQ(cell->TitleWnd()->IsBitRateShown(), 1);
    // More channels by the double click's road: the free cells in turn.
    for (int c = 1; c < 4; ++c)
        EXPECT_TRUE(m_pane->PlayInFreeCell(1, c, false));
    ASSERT_TRUE(WaitFor([&] { return AllDrawn(); }));
    Shot("split_view_4");
    // Channel 0 plays in cell 2 and channels 1 to 3 took the remaining three shown cells. The
    // hidden cells of the page don't count as free.
    EXPECT_FALSE(m_pane->PlayInFreeCell(1, 0, true)) << "the four shown cells are busy";
    // Mode 4 shows all sixteen cells. The four sub-streams go on playing and four main streams
    // join them, which gives the eight live cells counted below.
    Page()->SetSplitMode(4);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(m_pane->PlayInFreeCell(1, c, true)) << "main streams";
    ASSERT_TRUE(WaitFor([&] { return AllDrawn(); }));
    int live = 0;
    for (int i = 0; i < CDlgPaneView::kCellCount; ++i)
        live += Page()->GetCell(i)->IsLive() ? 1 : 0;
    EXPECT_EQ(live, 8);
    Shot("split_view_16");
    Page()->CloseAllCells();
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
}

TEST_F(SplitViewLiveTest, ARefusedStreamGivesOneEventLineAndClosesTheCell)
{
    ASSERT_EQ(m_server.ExecuteControl("live refuse on"), "ok");
    CPVFrameWnd* cell = Page()->GetCell(3);
    ASSERT_EQ(DropChannel(cell, 1, 2), 1);
    ASSERT_TRUE(WaitFor([&] { return !cell->IsBusy(); })) << "the refused cell closes";
    // The cell is closed already; these extra turns of the event loop give a repeated event line
    // time to arrive, so that exactly one line means something.
    for (int i = 0; i < 20; ++i)
        Pump();
    ASSERT_EQ(m_host.events.size(), 1u);
    // rfind with position 0 matches at the start of the text only, so the line has to begin with
    // the device's name.
    EXPECT_EQ(m_host.events[0].rfind("Bus 1(", 0), 0u) << m_host.events[0];
    EXPECT_EQ(m_host.popups.size(), 1u);
    EXPECT_FALSE(cell->LivePlayer().HasDecoder());
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
    ASSERT_EQ(m_server.ExecuteControl("live refuse off"), "ok");
}
