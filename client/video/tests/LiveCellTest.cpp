// A live cell against the simulator on loopback: the real live-media
// library, the real decoder front end, a cell window offscreen.
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/video/CLiveCellWindow.h"
#include "client/video/CLivePreview.h"
#include "client/video/tests/LiveTestSupport.h"
#include "client/video/tests/VideoTestSupport.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

#include <functional>

namespace {

// The colour bars of the test picture, left to right.
const QColor kBars[6] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16}, {235, 16, 235}, {235, 16, 16}};

// Compares each colour channel on its own. Neighbouring bars differ by 219 in at least one channel
// (235 against 16), so a tolerance of 40 cannot take one bar for the next.
bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Gives each test its own simulator, started after the base's set-up, and cells that play from it.
class LiveCellTest : public VideoTestBase {
protected:
    void SetUp() override
    {
        VideoTestBase::SetUp();
        ASSERT_TRUE(StartLiveServer(m_server, "live-test"));
    }
    // The base is torn down while the simulator still runs; the server goes last.
    void TearDown() override
    {
        VideoTestBase::TearDown();
        m_server.Stop();
    }
    // Plays the sub-stream of device 1's first channel in a new cell.
    std::unique_ptr<CLiveCellWindow> PlayCell()
    {
        auto cell = std::make_unique<CLiveCellWindow>(CClientModel::Process(), CLiveMedia::Process(), 0, 0);
        cell->resize(352, 320);
        cell->show();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which this
        // non-void function does not allow.
        EXPECT_EQ(cell->Play(1, 0, false), 1);
        return cell;
    }

    CSimServer m_server{OneBusLiveFleet()};
};

TEST_F(LiveCellTest, ACellPlaysTheTestPicture)
{
    std::unique_ptr<CLiveCellWindow> cell = PlayCell();
    ASSERT_TRUE(WaitFor([&] { return cell->Player().IsPictureDrawn(); })) << "no picture arrived";
    // A few more pictures, so the surface has painted one.
    ASSERT_TRUE(WaitFor([&] { return m_server.Live().FramesSent() > 30; }));
    // Handles the paint events still queued, so that the grab below sees the current picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->Player().GetStatusText().empty()) << "the stream runs: the text 16001 went";

    const QImage shown = cell->VideoWnd()->grab().toImage();
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    shown.save(QString(ZUQ_SCREENSHOT_DIR) + "/live_cell.png");
    const int w = shown.width(), h = shown.height();
    for (int i = 0; i < 6; ++i) {
        // Samples the middle of each bar: the bars are w / 6 wide, so bar i has its centre at (2i
        // + 1) / 12 of the width. At a width of 352 that is x = 29 for bar 0 and x = 322 for bar
        // 5.
        const QColor got = shown.pixelColor(w * (2 * i + 1) / 12, h * 3 / 4);
        EXPECT_TRUE(Near(got, kBars[i])) << "bar " << i << ": " << got.name().toStdString();
    }
    // 7/16 of the height lies just above the bars, where the picture is plain dark grey.
    EXPECT_TRUE(Near(shown.pixelColor(w * 9 / 10, h * 7 / 16), QColor(40, 40, 40)))
        << "background: " << shown.pixelColor(w * 9 / 10, h * 7 / 16).name().toStdString();

    // A text set once pictures show is drawn over them, green and centred;
    // the cell's own text stays empty.
    cell->Player().SetStatusText("MMMMMMMMMMMM");
    EXPECT_TRUE(cell->VideoWnd()->Text().isEmpty());
    // The text is drawn with the pictures, so newer frames must be sent before the grab can show
    // it.
    const uint64_t sent = m_server.Live().FramesSent();
    ASSERT_TRUE(WaitFor([&] { return m_server.Live().FramesSent() > sent + 5; }));
    QCoreApplication::processEvents();
    const QImage withText = cell->VideoWnd()->grab().toImage();
    // Counts pixels within 10 of pure green. Even the green bar (16, 235, 16) would fail this,
    // being 16 and 20 away.
    int green = 0;
    // Above the colour bars (which start half-way down), so only the
    // text can be this green.
    for (int y = h * 3 / 8 + 4; y < h / 2 - 1; ++y)
        for (int x = w / 4; x < w * 3 / 4; ++x)
            green += Near(withText.pixelColor(x, y), QColor(0, 255, 0), 10) ? 1 : 0;
    EXPECT_GT(green, 20) << "green text in the middle";
    EXPECT_TRUE(Near(withText.pixelColor(w / 20, h * 7 / 16), QColor(40, 40, 40))) << "nothing green at the side";
    cell->Player().SetStatusText(std::string());

    const std::string snapshot = cell->TakeSnapshot();
    ASSERT_FALSE(snapshot.empty());
    // The size follows the stream's picture, not the 352 x 320 window: 304128 bytes of pixels and
    // 54 before them.
    EXPECT_EQ(QFileInfo(QString::fromStdString(snapshot)).size(), 304182) << "54 + 352 x 288 x 3";
    int kbps = 0;
    cell->Player().GetBitRate(&kbps);
    EXPECT_GT(kbps, 0);
}

// Puts the simulator into each fault before playing, so the stream meets it at once. Play still
// returns 1, as PlayCell expects; the failure comes later as a post, on which the cell stops its
// player and shows the reason.
TEST_F(LiveCellTest, FailedStreamsEndInTheCellWithTheirReason)
{
    struct Case {
        const char* control;
        const char* undo;
        int textId;
    } cases[] = {
        {"live refuse on", "live refuse off", 16002},
        {"online 20001 off", "online 20001 on", 16003},
        {"live cut 10", "live cut off", 16002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(m_server.ExecuteControl(c.control), "ok");
        std::unique_ptr<CLiveCellWindow> cell = PlayCell();
        const QString reason = QString::fromStdString(GetLangText(c.textId));
        EXPECT_TRUE(WaitFor([&] { return cell->VideoWnd()->Text() == reason; }))
            << "cell text: " << cell->VideoWnd()->Text().toStdString();
        EXPECT_FALSE(cell->Player().HasDecoder()) << "the failed cell stopped its player";
        // The failed cell has also left the shared receiver, so no session stays open behind the
        // text.
        EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
        // The cases share one server, so a fault left on would spoil the next case; hence the
        // fatal check.
        ASSERT_EQ(m_server.ExecuteControl(c.undo), "ok");
    }
}

TEST_F(LiveCellTest, TheTreesDoubleClickOpensOneWindowPerChannel)
{
    CLivePreview preview(CClientModel::Process(), CLiveMedia::Process());
    EXPECT_TRUE(preview.PlayInFreeCell(1, 0, false));
    EXPECT_TRUE(preview.PlayInFreeCell(1, 0, false)) << "the playing window comes to the front";
    ASSERT_EQ(preview.Windows().size(), 1u);
    // The stream number runs opposite to the flag of PlayInFreeCell: false there is the
    // sub-stream, which is 1 here, and true is the main stream, 0.
    EXPECT_TRUE(preview.IsChannelPlaying(1, 0, 1));
    EXPECT_FALSE(preview.IsChannelPlaying(1, 0, 0)) << "the main stream does not play";
    EXPECT_TRUE(preview.PlayInFreeCell(1, 1, true));
    ASSERT_EQ(preview.Windows().size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return preview.Windows()[1]->Player().IsPictureDrawn(); }));
    EXPECT_EQ(preview.Windows()[1]->Player().GetStatusText(), "");

    preview.StopChannelAll(1, 0);
    // The window leaves the list only once events have run, hence the wait; the one stream left is
    // that of channel 1.
    ASSERT_TRUE(WaitFor([&] { return preview.Windows().size() == 1; }));
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 1u);
    preview.CloseAll();
    // Checked without a wait: CloseAll must have released the streams by the time it returns.
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
}
