// The split view against fake live-media and decoder libraries: layouts,
// selection, finding and starting channels, drops, menus, the polling
// player, the toolbar's timers and the preview pane.
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVideoRecord.h"
#include "client/services/IPreviewHost.h"
#include "client/video/CChannelGroupSource.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/ViewCommandIds.h"
#include "client/video/tests/FakeDexalon.h"
#include "client/video/tests/FakeLivrane.h"
#include "client/video/tests/VideoTestSupport.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <set>

namespace {

// Groups by name, as the channel-group manager answers.
class FakeGroups : public IChannelGroupSource {
public:
    // Notes the name before looking it up, so unknown names are recorded too. A miss returns false
    // and leaves the outputs untouched. The lock covers both lists because a polling cell asks
    // from its worker.
    bool GetGroupChannels(const std::string& name, std::vector<_tagPollEntry>* channels, int* count) override
    {
        std::lock_guard lock(mutex);
        asked.push_back(name);
        const auto it = groups.find(name);
        if (it == groups.end())
            return false;
        *channels = it->second;
        *count = static_cast<int>(it->second.size());
        return true;
    }
    std::mutex mutex;
    std::map<std::string, std::vector<_tagPollEntry>> groups;
    std::vector<std::string> asked;
};

// What the pages asked of the main window.
class FakeHost : public IPreviewHost {
public:
    // Copies the text before handing the line back to its pool; after PutObj the line may be
    // reused for another event.
    void AddSystemEvent(_tagEventInfo* line) override
    {
        events.push_back(line->text);
        EventInfoPool().PutObj(line);
    }
    void ShowPopupMessage(const std::string& text, const std::string& title) override
    {
        popups.push_back(text);
        titles.push_back(title);
    }
    // Counts the calls and silences the pages listed in pages. A test that builds another page has
    // to add it there for the mute to reach it.
    void MuteAllCells() override
    {
        ++mutes;
        for (CDlgPaneView* page : pages)
            page->SoundOffAll();
    }
    // Joins the call into one string, id number, channel, action, speed and value in that order,
    // so a test can compare a whole command at once.
    void SendPtz(const std::string& idno, int channel, int action, int speed, int value) override
    {
        ptz.push_back(idno + ":" + std::to_string(channel) + ":" + std::to_string(action) + ":" +
                      std::to_string(speed) + ":" + std::to_string(value));
    }
    std::vector<std::string> events, popups, titles, ptz;
    std::vector<CDlgPaneView*> pages;
    int mutes = 0;
};

// The caller owns the result; the tests put it straight into a unique_ptr.
QMimeData* Mime(const char* format, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(format, bytes);
    return data;
}

// Packs 32-bit integers in the machine's byte order, four bytes each, as the drag blocks hold
// them: Ints({1, 3}) is eight bytes, device 1 and channel 3.
QByteArray Ints(std::initializer_list<int32_t> values)
{
    QByteArray bytes;
    for (int32_t v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

// Ids of the top level only: separators and the entries that open a sub-menu are left out, so
// front() is the first real command.
std::vector<int> MenuIds(QMenu* menu)
{
    std::vector<int> ids;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu())
            ids.push_back(action->data().toInt());
    return ids;
}

// Every command id of a menu, its sub-menus included.
void AllMenuIds(QMenu* menu, std::vector<int>* ids)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            AllMenuIds(action->menu(), ids);
        else if (!action->isSeparator())
            ids->push_back(action->data().toInt());
    }
}

bool Has(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Fixture with one ordinary page of sixteen cells, page 1, whose streams and decoders are fakes.
// Channel groups, the main window and message boxes are reached through global pointers, which are
// set to members of this fixture, so a test can fill in groups beforehand and read afterwards what
// the page asked, reported or sent.
class SplitViewTest : public VideoTestBase {
protected:
    // The global services are registered before the page is built, so the page finds the fakes
    // from its first call on. The settings are global as well and are set here, because a test
    // that changes one, such as the close time, doesn't put it back.
    void SetUp() override
    {
        VideoTestBase::SetUp();
        FakeLivrane::Get().Reset();
        FakeDexalon::Get().Reset();
        SetChannelGroupSource(&m_groups);
        SetPreviewHost(&m_host);
        SetMessageBoxService(&m_boxes);
        // Three seconds for each polled channel or batch; the polling tests move their clock by
        // 3000 ms to match.
        theApp.SetPolling(3);
        theApp.SetVideoCloseLiveView(0);
        theApp.SetDragMainStream(0);
        // The last two arguments are the page number and whether it is the alarm video's page; the
        // tests pass 0, 1 for the latter.
        m_page = std::make_unique<CDlgPaneView>(CClientModel::Process(), CLiveMedia::Process(), 1, 0);
        m_page->OnInitDialog();
        m_page->resize(800, 600);
        m_page->show();
        m_host.pages = {m_page.get()};
    }
    // The page is destroyed while the services it may still call are registered. After that the
    // pointers are cleared, as the fakes they point to go away with the fixture.
    void TearDown() override
    {
        m_page.reset();
        SetMessageBoxService(nullptr);
        SetPreviewHost(nullptr);
        SetChannelGroupSource(nullptr);
        VideoTestBase::TearDown();
        FakeLivrane::Get().Reset();
    }
    // Returns the cell at a position, not a fixed window: after a swap the same index gives
    // another frame.
    CPVFrameWnd* Cell(int i) { return m_page->GetCell(i); }
    // isHidden tells whether the cell itself was hidden, whatever its parents do, so it reflects
    // the layout's decision.
    std::vector<int> Hidden()
    {
        std::vector<int> hidden;
        for (int i = 0; i < 16; ++i)
            if (Cell(i)->isHidden())
                hidden.push_back(i);
        return hidden;
    }

    FakeGroups m_groups;
    FakeHost m_host;
    CRecordingMessageBoxes m_boxes;
    std::unique_ptr<CDlgPaneView> m_page;
};

TEST_F(SplitViewTest, ANewPageShowsNineNumberedCellsWithoutSelection)
{
    EXPECT_EQ(m_page->GetSplitMode(), 3);
    EXPECT_EQ(m_page->GetSelectedCell(), -1);
    EXPECT_EQ(m_page->ShownCells(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Sixteen cells exist whatever the layout shows, so the seven hidden ones are checked too.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Cell(i)->TitleWnd()->GetNumberText(), std::to_string(i + 1));
        EXPECT_EQ(Cell(i)->TitleWnd()->GetShownText(), "") << "an idle cell's title shows only the number";
    }
    // The cell's own layout: the 18-pixel title, the buttons at the right.
    Cell(0)->resize(200, 150);
    // Of 200 pixels the close button takes the last 18, from 182, and the listen button the 18
    // before it, from 164, which leaves 164 for the title. Below the title 150 - 18 = 132 pixels
    // remain for the picture.
    EXPECT_EQ(Cell(0)->TitleWnd()->geometry(), QRect(0, 0, 164, 18));
    EXPECT_EQ(Cell(0)->CloseButton()->geometry(), QRect(182, 0, 18, 18));
    EXPECT_EQ(Cell(0)->StartListenButton()->geometry(), QRect(164, 0, 18, 18));
    EXPECT_EQ(Cell(0)->ViewWnd()->geometry(), QRect(0, 18, 200, 132));
}

TEST_F(SplitViewTest, LayoutsOfTheSixModesAndTheRotatingFirstCell)
{
    struct Case {
        int mode, count;
    } cases[] = {{1, 1}, {2, 4}, {3, 9}, {4, 16}, {5, 6}, {6, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_page->SetSplitMode(c.mode);
        EXPECT_EQ(m_page->GetVisibleCellCount(), c.count);
        EXPECT_EQ(static_cast<int>(m_page->ShownCells().size()), c.count);
        EXPECT_EQ(16 - static_cast<int>(Hidden().size()), c.count);
    }
    // Grid of 4: the last column reaches the right edge, the last row one
    // pixel short of the bottom.
    m_page->resize(402, 402 + m_page->ToolBar()->sizeHint().height());
    m_page->SetSplitMode(2);
    // The cells begin one pixel below the toolbar, and one pixel from the left edge.
    const int top = 1 + m_page->ToolBar()->sizeHint().height();
    // 402 pixels less one on either side leave 400, so two columns of 200 each.
    EXPECT_EQ(Cell(0)->geometry(), QRect(1, top, 200, 200));
    EXPECT_EQ(Cell(3)->geometry().right() + 1, 401);
    EXPECT_EQ(Cell(3)->geometry().bottom() + 1, 1 + 400 + top - 1 - 1);

    // 6 cells: one 2x2 cell, two at its right, three below; the bottom row
    // stops one pixel short of the right edge of a 301-pixel-wide area.
    m_page->resize(303, 302 + m_page->ToolBar()->sizeHint().height());
    // 303 pixels less the two border pixels leave 301, and a third of that is 100. The large cell
    // spans two thirds, 200. Cell 1 runs on to the right edge and takes the odd pixel, while the
    // bottom row keeps to 3 x 100 and ends at 301.
    m_page->SetSplitMode(5);
    EXPECT_EQ(Cell(0)->geometry().width(), 200);
    EXPECT_EQ(Cell(1)->geometry().left(), 201);
    EXPECT_EQ(Cell(1)->geometry().right() + 1, 302);
    EXPECT_EQ(Cell(5)->geometry().right() + 1, 1 + 300) << "the bottom row ends at 3 x 100";

    // First cell 14 with four shown cells: 14, 15, 0, 1; 2..13 hidden.
    m_page->SetSplitMode(2);
    m_page->SetFirstCell(14);
    // The shown cells are counted on from the first one modulo 16, so 14 and 15 are followed by 0
    // and 1.
    EXPECT_EQ(m_page->ShownCells(), (std::vector<int>{14, 15, 0, 1}));
    EXPECT_EQ(Hidden(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(Cell(14)->geometry().left(), Cell(0)->geometry().left());
    EXPECT_LT(Cell(14)->geometry().top(), Cell(0)->geometry().top()) << "14 above 0";
    EXPECT_GT(Cell(15)->geometry().left(), Cell(14)->geometry().left()) << "15 beside 14";
    // The grid moves the first cell by its count, wrapping; the strip by four.
    m_page->SetSplitMode(5);
    // The steps begin at 0 and not at 14, so changing the mode has put the first cell back. From
    // there it moves by six, modulo 16: 6, 12, 18 - 16 = 2, 8, 14.
    for (int step : {6, 12, 2, 8, 14}) {
        m_page->ScrollCells(1);
        EXPECT_EQ(m_page->GetFirstCell(), step);
    }
    m_page->ScrollCells(0);
    // The argument 0 scrolls backwards: 14 - 6 = 8.
    EXPECT_EQ(m_page->GetFirstCell(), 8);
    m_page->SetStripMode(1);
    m_page->ScrollCells(0);
    // Entering strip mode starts again from cell 0, and four cells back from there wrap to 12.
    EXPECT_EQ(m_page->GetFirstCell(), 12);
    m_page->ScrollCells(1);
    EXPECT_EQ(m_page->GetFirstCell(), 0) << "16 wraps to 0";
}

TEST_F(SplitViewTest, SelectionStaysOnAShownCell)
{
    m_page->SetSplitMode(4);
    m_page->SelectCell(7);
    m_page->SetSplitMode(2);
    // The new layout shows 0 to 3. A selection that falls outside it moves to the first shown
    // cell, so that commands don't act on a cell out of sight.
    EXPECT_EQ(m_page->GetSelectedCell(), 0) << "cell 7 is not among the four";
    m_page->SelectCell(3);
    m_page->SetSplitMode(4);
    EXPECT_EQ(m_page->GetSelectedCell(), 3);
    m_page->SelectCell(7);
    // Six cells show 0..5: the selection does not stay on hidden cell 7,
    // and scrolling by six moves it to the shown first cell.
    m_page->SetSplitMode(5);
    EXPECT_EQ(m_page->GetSelectedCell(), 0);
    EXPECT_TRUE(m_page->IsCellVisible(5));
    EXPECT_FALSE(m_page->IsCellVisible(6)) << "the six-cell layout shows six cells, not 25";
    m_page->SelectCell(2);
    m_page->ScrollCells(1);
    EXPECT_EQ(m_page->GetFirstCell(), 6);
    // The shown cells are now 6 to 11 and cell 2 is no longer one of them, so the selection moves
    // along to the new first cell.
    EXPECT_EQ(m_page->GetSelectedCell(), 6);
    EXPECT_FALSE(Cell(m_page->GetSelectedCell())->isHidden());
    // Maximise, and nothing in strip mode.
    m_page->ToggleMaximize();
    // Maximising leaves the selected cell as the only one shown; the second call brings the layout
    // back.
    EXPECT_EQ(m_page->ShownCells(), (std::vector<int>{6}));
    m_page->ToggleMaximize();
    m_page->SetStripMode(1);
    m_page->ToggleMaximize();
    // In strip mode the call does nothing, it does not even remember a request.
    EXPECT_EQ(m_page->IsMaximized(), 0);
    m_page->LayoutCells();
    // The first cell had been 6 before the strip mode, which goes back to 0 and shows four cells.
    EXPECT_EQ(m_page->ShownCells(), (std::vector<int>{0, 1, 2, 3}));
    m_page->ScrollCells(0);
    EXPECT_EQ(m_page->GetFirstCell(), 12);
}

TEST_F(SplitViewTest, PlaceVideoKeepsTheAspect)
{
    // The last argument is the aspect: 2 for 16:9, 1 for 4:3, 0 to fill the area. Inside a border
    // of one pixel the area is 400 x 400; 16:9 gives a height of 400 * 9 / 16 = 225, centred at 1
    // + 200 - 112 = 89.
    EXPECT_EQ(CPVViewWnd::VideoRect(402, 402, 2), QRect(1, 89, 400, 225));
    EXPECT_EQ(CPVViewWnd::VideoRect(402, 402, 1), QRect(1, 51, 400, 300));
    EXPECT_EQ(CPVViewWnd::VideoRect(402, 102, 0), QRect(1, 1, 400, 100));
    // Here the height is the limit: 100 pixels high allow 100 * 16 / 9 = 177 wide, rounded down,
    // centred with half of that, 88, also rounded down.
    const QRect wide = CPVViewWnd::VideoRect(1002, 102, 2);
    EXPECT_EQ(wide.height(), 100);
    EXPECT_EQ(wide.width(), 177);
    EXPECT_EQ(wide.left(), 1 + 500 - 88);
}

TEST_F(SplitViewTest, StatusTextBreaksIntoLines)
{
    const QFontMetrics metrics(QFont("monospace", 10));
    const std::vector<QString> one = CPVVideoWnd::BreakLines("short", metrics, 1000);
    EXPECT_EQ(one, (std::vector<QString>{"short"}));
    const QString text = "The device is offline or has no such channel";
    // A third of the text's width per line, so fewer than three lines can't hold it.
    const std::vector<QString> lines = CPVVideoWnd::BreakLines(text, metrics, metrics.horizontalAdvance(text) / 3);
    ASSERT_GE(lines.size(), 3u);
    QString joined;
    for (const QString& line : lines) {
        joined += line;
        EXPECT_LT(metrics.horizontalAdvance(line), metrics.horizontalAdvance(text) / 3 + 1);
    }
    // The lines put together give the text back exactly, so the spaces at the breaks are kept and
    // not swallowed.
    EXPECT_EQ(joined, text);
    // Narrower than one character: one character a line, pairs kept.
    const QString emoji = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                            "b");
    const std::vector<QString> tiny = CPVVideoWnd::BreakLines(emoji, metrics, 1);
    // The emoji is two UTF-16 units in a QString. Cutting between them would leave two invalid
    // halves, so the pair stays on one line even though it is wider than allowed. Each line takes
    // at least one character, or the breaking would not come to an end.
    EXPECT_EQ(tiny, (std::vector<QString>{"a", QString::fromUtf8("\xF0\x9F\x98\x80"), "b"}));
}

TEST_F(SplitViewTest, FindCellPlayInFreeCellAndRoundRobin)
{
    m_page->SetSplitMode(4);
    Cell(15)->StartLivePlay(1, 2, 0);
    int number = 0;
    EXPECT_EQ(m_page->FindCell(1, 2, 0, &number), 1);
    // The number handed back counts from 1, as the titles do, so the cell at index 15 is reported
    // as 16.
    EXPECT_EQ(number, 16);
    EXPECT_EQ(m_page->FindCell(1, 2, 1, &number), 0) << "the main stream does not play";

    // The selected idle cell first, then the first shown idle cell.
    m_page->SelectCell(5);
    EXPECT_EQ(m_page->PlayInFreeCell(1, 0, 0), 1);
    EXPECT_TRUE(Cell(5)->IsLive());
    // The selected cell 5 is busy now, so the search goes through the shown cells from the first
    // one and takes cell 0.
    EXPECT_EQ(m_page->PlayInFreeCell(1, 1, 0), 1);
    EXPECT_TRUE(Cell(0)->IsLive());
    // Cells 15, 5 and 0 are busy, which leaves thirteen. The three numbers are varied so that no
    // request repeats an earlier one.
    for (int i = 0; i < 13; ++i)
        m_page->PlayInFreeCell(2, i % 4, i / 4);
    EXPECT_EQ(m_page->PlayInFreeCell(7, 0, 0), 0) << "every cell is busy";

    // The alarm video's round robin over cells 0..3.
    CDlgPaneView alarm(CClientModel::Process(), CLiveMedia::Process(), 0, 1);
    alarm.OnInitDialog();
    alarm.SelectCell(0);
    // Fills cells 0 to 3 with device 1 first, so that each of the calls below finds no idle cell
    // among them and has to replace a stream.
    for (int i = 0; i < 4; ++i)
        alarm.PlayInNextCell(1, i, 0);
    std::vector<int> taken;
    for (int i = 0; i < 5; ++i) {
        const int before = alarm.GetRoundRobinCell();
        alarm.PlayInNextCell(2, i % 4, i / 4);
        taken.push_back(before);
        EXPECT_TRUE(alarm.GetCell(before)->IsPlayingLive(2, i % 4, i / 4));
    }
    // The fifth call comes back to cell 0 and replaces what the first one put there.
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 0}));
    // A stream that plays already is found and restamped, nothing started.
    const int opened = FakeLivrane::Get().OpenCount();
    // This stream has been playing in cell 1 since the second call of the loop above.
    alarm.PlayInNextCell(2, 1, 0);
    EXPECT_EQ(FakeLivrane::Get().OpenCount(), opened);
    EXPECT_EQ(m_page->PlayRecordInSelectedCell(nullptr), 0);
}

TEST_F(SplitViewTest, TimedOutCellsAreCheckedWhereverTheyPlay)
{
    // The clock is moved by hand, so the timeout is reached without waiting. It starts at a tick
    // of 1000 ms.
    CFakeClock clock(1000, 1700000000);
    CScopedClock scoped(&clock);
    CDlgPaneView alarm(CClientModel::Process(), CLiveMedia::Process(), 0, 1);
    alarm.OnInitDialog();
    alarm.SelectCell(9);
    alarm.PlayInNextCell(1, 0, 0); // the selected cell 9 takes it
    ASSERT_TRUE(alarm.GetCell(9)->IsLive());
    clock.Advance(31000);
    // 31 seconds have passed against a limit of 30. Cell 9 lies outside the round robin's cells 0
    // to 3, so the check has to go through the whole page and not just those four.
    alarm.CloseTimedOutCells(30);
    EXPECT_FALSE(alarm.GetCell(9)->IsBusy()) << "cell 9 timed out too";
}

TEST_F(SplitViewTest, DropRulesWithTheDraggedBytes)
{
    m_page->SetSplitMode(2);
    CPVViewWnd* view = Cell(2)->ViewWnd();
    std::unique_ptr<QMimeData> channel(Mime("V_DEV_CHN_DRAG", Ints({1, 3})));
    EXPECT_EQ(view->OnDragOverDevice(channel.get()), 1);
    EXPECT_EQ(view->OnDropDevice(channel.get()), 1);
    EXPECT_TRUE(Cell(2)->IsPlayingLive(1, 3, 0));
    // The same channel again changes nothing; into another cell it names
    // the cell that plays it.
    const int opened = FakeLivrane::Get().OpenCount();
    view->OnDropDevice(channel.get());
    EXPECT_EQ(FakeLivrane::Get().OpenCount(), opened);
    // Cell 3 in the message is index 2, counted from 1 as in the titles. The drop is turned down
    // with that message and the target cell stays idle.
    Cell(0)->ViewWnd()->OnDropDevice(channel.get());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0].toStdString(), "This channel already plays in cell 3.");
    EXPECT_FALSE(Cell(0)->IsBusy());

    // Six bytes where device and channel need eight; reading both integers from them would run
    // past the end.
    std::unique_ptr<QMimeData> shortChannel(Mime("V_DEV_CHN_DRAG", QByteArray(6, '\1')));
    EXPECT_EQ(Cell(1)->ViewWnd()->OnDropDevice(shortChannel.get()), 0) << "a short block is refused";

    // A cell onto itself, or from the alarm page, is refused; onto another
    // cell of the page it swaps them.
    const QByteArray self = Cell(2)->VideoWnd()->MakeDragBlock();
    // A cell's drag block is five 32-bit integers. The last one, at byte 16, tells the alarm
    // page's cells from those of an ordinary page.
    ASSERT_EQ(self.size(), 20);
    std::unique_ptr<QMimeData> own(Mime("V_VIDEO_DRAG", self));
    EXPECT_EQ(view->OnDragOverDevice(own.get()), 0);
    QByteArray fromAlarm = self;
    const int32_t one = 1;
    // Changes nothing but the alarm mark, so the refusals below can't come from another difference
    // in the block.
    std::memcpy(fromAlarm.data() + 16, &one, 4);
    std::unique_ptr<QMimeData> alarm(Mime("V_VIDEO_DRAG", fromAlarm));
    EXPECT_EQ(Cell(0)->ViewWnd()->OnDragOverDevice(alarm.get()), 0);
    EXPECT_EQ(Cell(0)->ViewWnd()->OnDropDevice(alarm.get()), 0);
    // Twelve bytes are too few for a cell block. The drop is refused on cell 1 as well, where
    // zeros read as cell 0 would otherwise look like a valid move.
    std::unique_ptr<QMimeData> shortCell(Mime("V_VIDEO_DRAG", QByteArray(12, '\0')));
    EXPECT_EQ(Cell(0)->ViewWnd()->OnDragOverDevice(shortCell.get()), 0) << "unreadable: cell 0 onto itself";
    EXPECT_EQ(Cell(1)->ViewWnd()->OnDropDevice(shortCell.get()), 0);
    CPVFrameWnd* playing = Cell(2);
    EXPECT_EQ(Cell(0)->ViewWnd()->OnDropDevice(own.get()), 1);
    // The swap exchanges the cell windows themselves, so the stream plays on without being
    // reopened. Index, title number and selection follow the window to its new place; a pointer
    // taken before the swap still means the same stream but another position.
    EXPECT_EQ(Cell(0), playing);
    EXPECT_EQ(playing->GetIndex(), 0);
    EXPECT_EQ(playing->TitleWnd()->GetNumberText(), "1");
    EXPECT_EQ(m_page->GetSelectedCell(), 0);

    // A group of one channel plays it live; a group of three polls; the
    // name is read from 32 bytes at most of a 40-byte block.
    m_groups.groups["solo"] = {{2, 1}};
    // The block is 32 bytes with the name padded by zeros, so the name ends at the first zero.
    QByteArray solo(32, '\0');
    std::memcpy(solo.data(), "solo", 4);
    std::unique_ptr<QMimeData> soloGroup(Mime("V_CHN_GROUP_DRAG", solo));
    EXPECT_EQ(Cell(1)->ViewWnd()->OnDragOverDevice(soloGroup.get()), 1);
    Cell(1)->ViewWnd()->OnDropDevice(soloGroup.get());
    EXPECT_TRUE(Cell(1)->IsPlayingLive(2, 1, 0));
    const std::string longName(32, 'g');
    m_groups.groups[longName] = {{1, 0}, {2, 0}, {7, 0}};
    // Forty letters without a terminating zero: reading must stop after 32 bytes, which gives
    // exactly longName. A read up to the next zero would produce a name that no group has.
    QByteArray forty(40, 'g');
    std::unique_ptr<QMimeData> group(Mime("V_CHN_GROUP_DRAG", forty));
    Cell(3)->ViewWnd()->OnDropDevice(group.get());
    EXPECT_EQ(Cell(3)->GetMode(), CPVFrameWnd::kPolling);
    EXPECT_EQ(Cell(3)->GetGroupName(), longName);
    EXPECT_TRUE(m_page->IsGroupPolled(longName));
    // Cell 3 polls this group already, so the same group on cell 0 of the page brings a message
    // instead of a second polling.
    Cell(0)->ViewWnd()->OnDropDevice(group.get());
    EXPECT_EQ(m_boxes.texts.back().toStdString(), GetLangText(66016)) << "one cell of a page polls a group";
    Cell(3)->Close();
    EXPECT_FALSE(Cell(3)->IsBusy());
}

TEST_F(SplitViewTest, AnIdleCellArmsNoDrag)
{
    m_page->SetSplitMode(2);
    Cell(0)->VideoWnd()->ArmDragTimer();
    EXPECT_FALSE(Cell(0)->VideoWnd()->IsDragTimerArmed()) << "an idle cell is not dragged";
    Cell(0)->StartLivePlay(1, 0, 0);
    // The same call as above, this time on a live cell, so the difference comes from the cell's
    // state.
    Cell(0)->VideoWnd()->ArmDragTimer();
    EXPECT_TRUE(Cell(0)->VideoWnd()->IsDragTimerArmed());
    Cell(0)->Close();
    EXPECT_FALSE(Cell(0)->VideoWnd()->IsDragTimerArmed()) << "closing disarms it";
}

TEST_F(SplitViewTest, MenusByModeAndTheRecordingLimit)
{
    m_page->SetSplitMode(2);
    // BuildMenu leaves the menu to its caller, hence the unique_ptr around each one in this test.
    std::unique_ptr<QMenu> idle(Cell(0)->BuildMenu());
    std::vector<int> ids = MenuIds(idle.get());
    EXPECT_FALSE(Has(ids, viewcmd::kCloseCell));
    EXPECT_TRUE(Has(ids, viewcmd::kSplit1) && Has(ids, viewcmd::kSplit8) && Has(ids, viewcmd::kFullScreen));
    // An idle cell has nothing of its own to close, so the menu starts with the command for the
    // whole page.
    EXPECT_EQ(ids.front(), viewcmd::kCloseAll);

    Cell(0)->StartLivePlay(1, 0, 0);
    std::unique_ptr<QMenu> live(Cell(0)->BuildMenu());
    ids = MenuIds(live.get());
    EXPECT_EQ(ids.front(), viewcmd::kCloseCell);
    EXPECT_TRUE(Has(ids, devcmd::kRecordStart));

    m_page->SetStripMode(1);
    std::unique_ptr<QMenu> strip(Cell(0)->BuildMenu());
    ids = MenuIds(strip.get());
    EXPECT_TRUE(Has(ids, viewcmd::kCellsPrevious) && Has(ids, viewcmd::kCellsNext));
    EXPECT_FALSE(Has(ids, viewcmd::kSplit1));
    // Back to the grid, because strip mode changes the menu and the polling check below is meant
    // for the ordinary layout.
    m_page->SetStripMode(0);

    CDlgPaneView alarm(CClientModel::Process(), CLiveMedia::Process(), 0, 1);
    alarm.OnInitDialog();
    std::unique_ptr<QMenu> embedded(alarm.GetCell(0)->BuildMenu());
    ids = MenuIds(embedded.get());
    EXPECT_FALSE(Has(ids, viewcmd::kSplit1) || Has(ids, viewcmd::kSplit4) || Has(ids, viewcmd::kFullScreen))
        << "no split items in the alarm video";

    // Tree polling: the menu starts with stop polling and has no close.
    m_page->StartTreePolling(-1);
    ASSERT_TRUE(m_page->IsTreePollingOn());
    std::unique_ptr<QMenu> polled(Cell(0)->BuildMenu());
    ids = MenuIds(polled.get());
    EXPECT_EQ(ids.front(), viewcmd::kPolling);
    EXPECT_FALSE(Has(ids, viewcmd::kCloseCell));
    m_page->StopTreePolling();

    // The 65th local recording is refused with a message.
    struct Recording : IVideoRecording {
        // Stores the ids and writes no file. As the other methods report a running stream and good
        // writes, the record list has no reason to drop the entry, and its count can be filled up
        // cheaply.
        void Start(int d, int c, int s, int) override { id = d, ch = c, st = s; }
        void Stop() override {}
        bool IsStreamRunning() const override { return true; }
        bool IsWriteOk() const override { return true; }
        std::string GetFileName() const override { return {}; }
        int GetDeviceId() const override { return id; }
        int GetChannel() const override { return ch; }
        int GetStream() const override { return st; }
        int id = 0, ch = 0, st = 0;
    };
    CVideoRecord::SetFactory([] { return std::make_unique<Recording>(); });
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // Sixteen devices with four channels each give the 64 recordings that fill the limit.
    for (int d = 100; d < 116; ++d)
        model->AddDevice(MakeDevice(d, "Bus", std::to_string(20000 + d), -1, 1, 4));
    CVideoRecord* records = CVideoRecord::GetInstance();
    for (int d = 100; d < 116; ++d)
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(records->StartRecord(d, c, 1));
    ASSERT_EQ(records->GetCount(), 64);
    const size_t boxes = m_boxes.texts.size();
    // Cell 0 still shows device 1, which is not among the 64, so the refusal is due to the limit
    // and not to a recording that exists already.
    Cell(0)->OnCommand(devcmd::kRecordStart);
    EXPECT_EQ(records->GetCount(), 64);
    ASSERT_EQ(m_boxes.texts.size(), boxes + 1);
    // The message ends with the limit, the language text itself not containing it.
    EXPECT_EQ(m_boxes.texts.back().toStdString(), GetLangText(39704) + " 64");
    // The recordings go before the factory that made them is taken out, so later tests start with
    // an empty list and without this local class.
    CVideoRecord::ReleaseInstance();
    CVideoRecord::SetFactory(nullptr);
}

// The toolbar's start button is greyed while every cell of the page plays:
// its click (the selected cell) and its drop-down (every cell) have nothing
// left to start. A cell that stops with its channel remembered brings it
// back.
TEST_F(SplitViewTest, TheStartButtonIsGreyedWhileEveryCellPlays)
{
    m_page->SetSplitMode(4);
    QAction* start = m_page->ToolAction(viewcmd::kStartButton);
    ASSERT_NE(start, nullptr);
    // The button is looked up as well as its action, because the operator sees the button: its
    // greyed state is checked separately below.
    auto* button = qobject_cast<QToolButton*>(m_page->ToolBar()->widgetForAction(start));
    ASSERT_NE(button, nullptr);
    m_page->SelectCell(0);
    // Starting and closing leaves an idle cell with its channel remembered, the state from which
    // the start button can do something.
    Cell(0)->StartLivePlay(1, 0, 0);
    Cell(0)->Close();
    ASSERT_FALSE(Cell(0)->IsBusy());
    ASSERT_TRUE(Cell(0)->HasRememberedDevice());
    EXPECT_TRUE(start->isEnabled()) << "the selected cell can start its channel again";

    // The selected cell 0 is idle and takes the first channel; the remaining fifteen go to the
    // other cells in turn.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(m_page->PlayInFreeCell(2, i % 4, i / 4), 1) << i;
    EXPECT_EQ(m_page->PlayInFreeCell(7, 0, 0), 0) << "no cell is free";
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(m_page->IsCommandEnabled(viewcmd::kStartButton));

    // One cell stops: its channel can start again, from the button's
    // drop-down while another cell is selected.
    m_page->SelectCell(5);
    Cell(3)->Close();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    // Cell 5 is selected and plays, so there is nothing to reopen for it. Cell 3 is idle with its
    // channel remembered, which is enough for the command on all cells and therefore for the
    // button.
    EXPECT_FALSE(m_page->IsCommandEnabled(viewcmd::kReopenSelected));
    EXPECT_TRUE(m_page->IsCommandEnabled(viewcmd::kReopenAll));
}

// The toolbar's stop button is greyed while no cell of the page plays: its
// click (the selected cell) and the stops of its drop-down have nothing to
// stop. A cell playing anywhere on the page brings it back, the drop-down's
// "stop all" then having something to stop.
TEST_F(SplitViewTest, TheStopButtonIsGreyedWhileNoCellPlays)
{
    m_page->SetSplitMode(2);
    QAction* stop = m_page->ToolAction(viewcmd::kStopButton);
    ASSERT_NE(stop, nullptr);
    auto* button = qobject_cast<QToolButton*>(m_page->ToolBar()->widgetForAction(stop));
    ASSERT_NE(button, nullptr);
    m_page->SelectCell(0);
    EXPECT_FALSE(stop->isEnabled()) << "a new page plays nothing";
    EXPECT_FALSE(button->isEnabled());

    ASSERT_EQ(Cell(2)->StartLivePlay(1, 0, 0), 1);
    // Selects an idle cell, so the enabled button can only be due to the cell that plays elsewhere
    // on the page.
    m_page->SelectCell(0);
    EXPECT_TRUE(stop->isEnabled()) << "cell 3 plays while the idle cell 1 is selected";
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(m_page->IsCommandEnabled(viewcmd::kCloseSelected));
    EXPECT_TRUE(m_page->IsCommandEnabled(viewcmd::kCloseAll));

    // The last playing cell stops, its channel remembered: nothing is left
    // to stop.
    Cell(2)->Close();
    ASSERT_TRUE(Cell(2)->HasRememberedDevice());
    // A remembered channel counts for starting but not for stopping.
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(m_page->IsCommandEnabled(viewcmd::kStopButton));
}

// The cell's and the page's command tables hold each id once, and every
// item the cell menus of each mode and the toolbar offer has its handler.
TEST_F(SplitViewTest, EveryOfferedCommandHasItsHandlerInTheTables)
{
    // insert().second is false for an id that is in the set already, which is how a double entry
    // in either table shows up.
    std::set<int> cellIds, pageIds;
    for (const CPVFrameWnd::Command& command : CPVFrameWnd::Commands())
        EXPECT_TRUE(cellIds.insert(command.id).second) << command.id;
    for (const CSplitViewCommands::Command& command : CSplitViewCommands::Table())
        EXPECT_TRUE(pageIds.insert(command.id).second) << command.id;

    std::vector<int> offered;
    // Takes ownership of the menu, collects its ids with those of the sub-menus, and deletes it on
    // return. The items depend on the cell's mode, so the menu is built anew for each state below.
    auto offer = [&](QMenu* menu) {
        std::unique_ptr<QMenu> owned(menu);
        AllMenuIds(menu, &offered);
    };
    offer(Cell(0)->BuildMenu()); // idle
    Cell(0)->StartLivePlay(1, 0, 0);
    offer(Cell(0)->BuildMenu()); // live
    m_page->SetStripMode(1);
    offer(Cell(0)->BuildMenu());
    m_page->SetStripMode(0);
    m_page->StartTreePolling(-1);
    offer(Cell(1)->BuildMenu());
    m_page->StopTreePolling();
    for (int id : offered)
        EXPECT_NE(CPVFrameWnd::FindCommand(id), nullptr) << "cell menu item " << id;
    // These ids come from the title's buttons and appear in no menu, so they are checked on their
    // own.
    for (int id :
         {int(CPVFrameWnd::kCloseButton), int(CPVFrameWnd::kListenButton), int(CPVFrameWnd::kStopListenButton)})
        EXPECT_NE(CPVFrameWnd::FindCommand(id), nullptr) << "title button " << id;

    std::vector<int> tools;
    for (QAction* action : m_page->ToolBar()->actions()) {
        if (action->isSeparator())
            continue;
        tools.push_back(action->data().toInt());
        if (action->menu())
            AllMenuIds(action->menu(), &tools);
    }
    // Makes sure that the toolbar was filled at all; with an empty list the loop below would pass
    // without checking anything.
    EXPECT_GE(tools.size(), 20u);
    for (int id : tools)
        EXPECT_NE(CSplitViewCommands::Find(id), nullptr) << "toolbar item " << id;
    EXPECT_EQ(CSplitViewCommands::Find(1), nullptr);
    EXPECT_TRUE(m_page->IsCommandEnabled(1)); // an id of no table counts as enabled
}

TEST_F(SplitViewTest, AFailedStreamGivesOneEventLineAndClosesTheCell)
{
    m_page->SetSplitMode(2);
    ASSERT_EQ(Cell(1)->StartLivePlay(7, 2, 0), 1);
    FakeLiveSession* session = FakeLivrane::Get().Sessions().back();
    FakeLivrane::Get().Status(session, -9);
    // The failure is posted to the cell and not handled inside the status call, so the cell closes
    // once the event loop turns.
    ASSERT_TRUE(WaitFor([&] { return !Cell(1)->IsBusy(); }));
    // One more turn, so that a second notice of the same failure would be in the lists before they
    // are counted.
    Pump();
    ASSERT_EQ(m_host.events.size(), 1u);
    EXPECT_NE(m_host.events[0].find("Bus 7("), std::string::npos);
    EXPECT_NE(m_host.events[0].find(GetLangText(16033)), std::string::npos);
    EXPECT_EQ(m_host.popups.size(), 1u);
}

// A failed stream's notice is the live video's, titled as the cell window
// is, in each language: no local recording runs, so it is not titled as
// one.
TEST_F(SplitViewTest, AFailedStreamsNoticeIsTitledAsTheLiveVideo)
{
    m_page->SetSplitMode(2);
    for (const char* language : {"chinese", "english"}) {
        // The texts are loaded anew for each language and the expected title is read through the
        // same table, so the test holds no translated wording itself.
        theApp.LoadLanguage(GetProgramFolder() + "Language/" + language + "/");
        m_host.titles.clear();
        // The cell was closed by the failure of the previous round, so it can start the same
        // channel again.
        ASSERT_EQ(Cell(1)->StartLivePlay(7, 2, 0), 1) << language;
        FakeLiveSession* session = FakeLivrane::Get().Sessions().back();
        FakeLivrane::Get().Status(session, -2);
        ASSERT_TRUE(WaitFor([&] { return !Cell(1)->IsBusy(); })) << language;
        Pump();
        ASSERT_EQ(m_host.titles.size(), 1u) << language;
        EXPECT_EQ(m_host.titles[0], GetLangText(16046)) << language;
        EXPECT_NE(m_host.titles[0], GetLangText(31046)) << language;
        EXPECT_FALSE(m_host.titles[0].empty()) << language;
    }
}

TEST_F(SplitViewTest, AFailedSnapshotLeavesNoFile)
{
    // A temporary folder of its own: other tests running at the same time
    // make and delete such files in the shared one.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", folder.path().toUtf8());
    // Its destructor puts the variable back however the test ends, also when an ASSERT returns
    // early. An unset variable is removed again, since an empty one is not the same. It is
    // declared after the folder and so runs before the folder is deleted.
    struct Restore {
        QByteArray value;
        bool had;
        ~Restore() { had ? qputenv("TMPDIR", value) : qunsetenv("TMPDIR"); }
    } restore{oldTmp, hadTmp};
    // Proves that temporary files really go to the private folder; otherwise the counts below
    // would look in the wrong place.
    ASSERT_EQ(QDir::tempPath(), QDir(folder.path()).canonicalPath());
    auto snapshots = [] { return QDir(QDir::tempPath()).entryList({"zuqclientbmp*"}, QDir::Files).size(); };
    const qsizetype before = snapshots();
    ASSERT_EQ(before, 0);
    m_page->SetSplitMode(2);
    Cell(0)->StartLivePlay(1, 0, 0);
    FakeDexalon::Get().captureResult = -1;
    Cell(0)->OnCommand(devcmd::kSnapshot);
    EXPECT_EQ(snapshots(), before) << "the temporary file of a failed capture is deleted";
    FakeDexalon::Get().captureResult = 0;
    Cell(0)->OnCommand(devcmd::kSnapshot); // the default host has no dialog: the file goes too
    EXPECT_EQ(snapshots(), before);
}

TEST_F(SplitViewTest, AutoCloseAndTreePollingTicks)
{
    CFakeClock clock(5000, 1700000000);
    CScopedClock scoped(&clock);
    m_page->SetSplitMode(2);
    Cell(0)->StartLivePlay(1, 0, 0);
    // An hour passes, which is more than enough to show that 0 means no limit and not an immediate
    // close.
    clock.Advance(3600 * 1000);
    m_page->OnTimer(CDlgPaneView::kTimerAutoClose);
    EXPECT_TRUE(Cell(0)->IsLive()) << "close time 0 never closes";
    theApp.SetVideoCloseLiveView(10);
    clock.Advance(9000);
    Cell(1)->StartLivePlay(1, 1, 0);
    clock.Advance(2000);
    m_page->OnTimer(CDlgPaneView::kTimerAutoClose);
    // The limit is 10 seconds. Cell 0 has been playing for over an hour, cell 1 for 2 seconds, so
    // only the first one closes: the time counts from each cell's own start.
    EXPECT_FALSE(Cell(0)->IsBusy());
    EXPECT_TRUE(Cell(1)->IsLive());
    m_page->CloseAllCells();

    // Devices 9, 3, 5 of a group with 4, 1 and 2 channels.
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // The model is emptied so that group 40 and its three devices are the only ones the polling
    // can find.
    model->ClearAll();
    model->AddGroup(MakeGroup(40, "Line 40", -1));
    model->AddDevice(MakeDevice(9, "Bus 9", "20009", 40, 1, 4));
    model->AddDevice(MakeDevice(3, "Bus 3", "20003", 40, 1, 1));
    model->AddDevice(MakeDevice(5, "Bus 5", "20005", 40, 1, 2));
    m_page->StartTreePolling(40);
    // The list goes by device id, not by the order in which the devices were added, and holds each
    // device's channels in turn: 1 + 2 + 4 = 7 entries.
    const std::vector<_tagPollEntry> expected = {{3, 0}, {5, 0}, {5, 1}, {9, 0}, {9, 1}, {9, 2}, {9, 3}};
    EXPECT_EQ(m_page->TreePollingList(), expected);
    EXPECT_EQ(m_page->TreePollingPeriodMs(), 3000);
    // Lists what the four shown cells play, in cell order and without the idle ones, so a batch
    // can be compared with a part of the polling list.
    auto shown = [&] {
        std::vector<_tagPollEntry> s;
        for (int i = 0; i < 4; ++i)
            if (Cell(i)->IsLive())
                s.push_back({Cell(i)->LivePlayer().GetDeviceId(), Cell(i)->LivePlayer().GetChannelNo()});
        return s;
    };
    EXPECT_EQ(shown(), (std::vector<_tagPollEntry>{{3, 0}, {5, 0}, {5, 1}, {9, 0}}));
    EXPECT_EQ(Cell(0)->TitleWnd()->GetTitleText().rfind(GetLangText(16119), 0), 0u) << "titles say polling";
    // While the tree polling runs no cell closes by the time limit.
    clock.Advance(60000);
    m_page->OnTimer(CDlgPaneView::kTimerAutoClose);
    EXPECT_EQ(shown().size(), 4u);
    m_page->OnTimer(CDlgPaneView::kTimerTreePolling);
    // The first batch took entries 0 to 3 and the second has the three that are left. It is not
    // filled up from the start of the list, so cell 3 is closed and stays idle.
    EXPECT_EQ(shown(), (std::vector<_tagPollEntry>{{9, 1}, {9, 2}, {9, 3}}));
    EXPECT_FALSE(Cell(3)->IsBusy());
    m_page->OnTimer(CDlgPaneView::kTimerTreePolling);
    // After the last batch the list starts over.
    EXPECT_EQ(shown().front(), (_tagPollEntry{3, 0}));
    m_page->StopTreePolling();
    EXPECT_EQ(m_page->TreePollingPeriodMs(), 0);
    // An unknown group leaves it stopped with an empty list.
    m_page->StartTreePolling(99);
    EXPECT_FALSE(m_page->IsTreePollingOn());
    EXPECT_TRUE(m_page->TreePollingList().empty());
}

TEST_F(SplitViewTest, TheSoundButtonMutesEveryPage)
{
    theUIConfig.UI_OpenLiveViewSound = 1;
    CDlgPaneView second(CClientModel::Process(), CLiveMedia::Process(), 2, 0);
    second.OnInitDialog();
    // The page has to be known to the host, or MuteAllCells would not reach it and its cell would
    // keep its sound.
    m_host.pages.push_back(&second);
    m_page->SetSplitMode(2);
    second.SetSplitMode(2);
    second.GetCell(0)->StartLivePlay(2, 0, 0);
    second.GetCell(0)->SoundOn();
    Cell(0)->StartLivePlay(1, 0, 0);
    m_page->SelectCell(0);
    // Every toolbar button has its image; the sound button's follows the state.
    for (QAction* action : m_page->findChild<QToolBar*>("PageToolbar")->actions())
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->objectName().toStdString();
    // Renders the button's icon at a fixed size, so the two states can be compared pixel by pixel.
    auto soundImage = [&] { return m_page->ToolAction(viewcmd::kSound)->icon().pixmap(16, 15).toImage(); };
    const QImage soundOff = soundImage();
    // Turning the sound on for the second page may have muted already, so the checks compare with
    // the count at this point and not with 0.
    int mutes = m_host.mutes;
    m_page->OnCommand(viewcmd::kSound);
    EXPECT_EQ(Cell(0)->IsSoundOn(), 1);
    EXPECT_EQ(m_page->IsSoundButtonOn(), 1);
    EXPECT_NE(soundImage(), soundOff);
    EXPECT_EQ(m_host.mutes, mutes + 1) << "sound on mutes every other cell first";
    // Goes straight to the player, past the mute that belongs to the cell's own sound command, so
    // that cells on two pages have sound at once.
    second.GetCell(0)->LivePlayer().SoundOn(100);
    mutes = m_host.mutes;
    m_page->OnCommand(viewcmd::kSound);
    EXPECT_EQ(m_host.mutes, mutes + 1);
    EXPECT_EQ(Cell(0)->IsSoundOn(), 0);
    // Turning the sound off goes through the host too, so it reaches the cell on the page that did
    // not get the command.
    EXPECT_EQ(second.GetCell(0)->IsSoundOn(), 0) << "the other page's cell too";
    EXPECT_EQ(m_page->IsSoundButtonOn(), 0);
    EXPECT_EQ(soundImage(), soundOff);
    theUIConfig.UI_OpenLiveViewSound = 0;
}

TEST_F(SplitViewTest, PtzGoesToTheSelectedCellsDevice)
{
    m_page->SetSplitMode(2);
    // No cell is selected and none plays, so there is no device to send to and the command is
    // dropped.
    m_page->SendPtzCommand(1, 2, 3);
    EXPECT_TRUE(m_host.ptz.empty());
    Cell(2)->StartLivePlay(7, 1, 0);
    m_page->SelectCell(2);
    m_page->SendPtzCommand(4, 5, 6);
    // The page's arguments are action 4, value 5 and speed 6, while the host takes the speed
    // before the value. That is why the string ends in 6:5. The cell's device 7 is sent as its id
    // number, 20007.
    EXPECT_EQ(m_host.ptz, (std::vector<std::string>{"20007:1:4:6:5"}));
    EXPECT_EQ(m_page->SetSelectedCellColorValue(1, 2, 3, 4), 1);
}

TEST_F(SplitViewTest, PollingCyclesTheGroupAndStopsWhileATitleIsPending)
{
    CFakeClock clock(1000, 1700000000);
    CScopedClock scoped(&clock);
    m_groups.groups["three"] = {{1, 0}, {2, 1}, {7, 2}};
    CPVFrameWnd* cell = Cell(0);
    cell->PollingPlayer().StartGroup("three");
    auto opened = [&] { return FakeLivrane::Get().OpenCount(); };
    // The entry the polling player is on now, as device and channel, for comparison with the
    // group's list.
    auto shown = [&] {
        int d = 0, c = 0;
        cell->PollingPlayer().GetChannel(&d, &c);
        return _tagPollEntry{d, c};
    };
    std::vector<_tagPollEntry> order;
    for (int step = 0; step < 4; ++step) {
        // The switch happens on the worker, so the test waits for the number of opened streams
        // before it reads the channel. The clock moves on only afterwards; moved earlier, the step
        // could pass before it was recorded.
        ASSERT_TRUE(WaitFor([&] { return cell->PollingPlayer().OpenCount() == step + 1; })) << step;
        order.push_back(shown());
        clock.Advance(3000);
    }
    // The fourth entry is the first again: the group is polled in a circle.
    EXPECT_EQ(order, (std::vector<_tagPollEntry>{{1, 0}, {2, 1}, {7, 2}, {1, 0}}));
    std::vector<std::string> sessions;
    for (FakeLiveSession* session : FakeLivrane::Get().Sessions())
        sessions.push_back(session->idNo + "/" + std::to_string(session->channel) + "/" +
                           std::to_string(session->stream));
    // The clock was moved once more after the last step, so the worker may have opened a fifth
    // session by now. The list is therefore checked for at least four and cut to four.
    ASSERT_GE(sessions.size(), 4u);
    sessions.resize(4);
    EXPECT_EQ(sessions, (std::vector<std::string>{"20001/0/1", "20002/1/1", "20007/2/1", "20001/0/1"}))
        << "each channel's sub-stream, one after the other";
    EXPECT_LE(opened(), 1) << "one stream at a time";
    // Stopping with titles still posted and not delivered returns (the
    // worker never waits for this thread) and leaves no stream.
    EXPECT_EQ(cell->PollingPlayer().StopPolling(), 1);
    EXPECT_FALSE(cell->PollingPlayer().HasDecoder());
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
    // Delivers the titles that were still waiting in the queue, after the polling has stopped, to
    // show that they do no harm then.
    Pump();
}

// The groups the operator keeps, read from the channel-group manager: a
// group dragged from its pane (legacy name bytes) polls its online channels
// in the group's order; an offline device's entry is passed over.
TEST_F(SplitViewTest, PollingCyclesAGroupOfTheChannelGroupManager)
{
    CFakeClock clock(1000, 1700000000);
    CScopedClock scoped(&clock);
    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(9, "Bus 9", "20009", -1, 0, 4)); // offline
    CMgrChannelGroup manager;
    manager.SetFilePath(theApp.GetUserDataPath() + "GroupInfo.ini");
    const std::string name = "East gate \xe4\xb8\x9c\xe9\x97\xa8"; // a non-ASCII name travels as legacy bytes
    ASSERT_EQ(manager.AddGroup(name), 1);
    for (const _tagPollEntry& e : std::vector<_tagPollEntry>{{2, 1}, {9, 0}, {1, 3}})
        ASSERT_EQ(manager.AddChannel(name, e.deviceId, e.channel), 1);
    CChannelGroupSource source(manager);
    SetChannelGroupSource(&source);

    std::vector<_tagPollEntry> channels;
    int count = -1;
    ASSERT_TRUE(source.GetGroupChannels(name, &channels, &count));
    // Device 9 is offline, so its entry is missing from the list, but the count still gives the
    // three entries the group holds. A count above the list's size thus means that some devices
    // are offline.
    EXPECT_EQ(channels, (std::vector<_tagPollEntry>{{2, 1}, {1, 3}}));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(source.GetGroupChannels("missing", &channels, &count));
    // A missing group empties the caller's list, so the two channels from the call before can't be
    // taken for its contents.
    EXPECT_TRUE(channels.empty());
    // Asks for a group that is known to exist, but from another thread, so the failure can only
    // come from the thread.
    auto fromWorker = std::async(std::launch::async, [&] {
        std::vector<_tagPollEntry> list;
        int n = 0;
        return source.GetGroupChannels(name, &list, &n);
    });
    EXPECT_FALSE(fromWorker.get()) << "the manager is read on its own thread only";

    QByteArray block(32, '\0');
    const std::string ansi = Utf8ToAnsi(name);
    // At most 31 bytes leave room for a terminating zero in the 32-byte block.
    ASSERT_LE(ansi.size(), 31u);
    std::memcpy(block.data(), ansi.data(), ansi.size());
    std::unique_ptr<QMimeData> group(Mime("V_CHN_GROUP_DRAG", block));
    QByteArray unknown(32, '\0');
    std::memcpy(unknown.data(), "missing", 7);
    std::unique_ptr<QMimeData> missing(Mime("V_CHN_GROUP_DRAG", unknown));
    Cell(2)->ViewWnd()->OnDropDevice(missing.get());
    EXPECT_FALSE(Cell(2)->IsBusy()) << "no such group: the cell stays idle";

    CPVFrameWnd* cell = Cell(3);
    cell->ViewWnd()->OnDropDevice(group.get());
    ASSERT_EQ(cell->GetMode(), CPVFrameWnd::kPolling);
    // The name arrived as legacy bytes and is converted back, so it equals the UTF-8 name under
    // which the manager keeps the group.
    EXPECT_EQ(cell->GetGroupName(), name);
    std::vector<_tagPollEntry> order;
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(WaitFor([&] { return cell->PollingPlayer().OpenCount() == step + 1; })) << step;
        int d = 0, c = 0;
        cell->PollingPlayer().GetChannel(&d, &c);
        order.push_back({d, c});
        clock.Advance(3000);
    }
    // Two entries are online, so the third step is back at the first one, without a pause for the
    // offline device.
    EXPECT_EQ(order, (std::vector<_tagPollEntry>{{2, 1}, {1, 3}, {2, 1}}));
    EXPECT_EQ(cell->PollingPlayer().IsGroupEmpty(), 0);
    cell->Close();
    EXPECT_FALSE(cell->IsBusy());
    Pump();
}

TEST_F(SplitViewTest, RemovingTheEntryOnShowMovesOnAtOnce)
{
    CFakeClock clock(1000, 1700000000);
    CScopedClock scoped(&clock);
    m_groups.groups["g"] = {{1, 0}, {2, 0}, {7, 0}};
    CPVPolling& polling = Cell(0)->PollingPlayer();
    polling.StartGroup("g");
    ASSERT_TRUE(WaitFor([&] { return polling.OpenCount() == 1; }));
    polling.RemoveEntry(0, "other"); // another group: nothing
    EXPECT_EQ(polling.Entries().size(), 3u);
    polling.RemoveEntry(0, "g"); // the entry on show
    // The clock has not moved since the start, so the second stream can only be due to the
    // removal. The list is now {2, 0}, {7, 0}, and the player goes on with the entry that moved up
    // into the removed place.
    ASSERT_TRUE(WaitFor([&] { return polling.OpenCount() == 2; })) << "no wait for the dwell";
    int d = 0, c = 0;
    polling.GetChannel(&d, &c);
    EXPECT_EQ(d, 2);
    polling.StopPolling();
    EXPECT_EQ(polling.IsStarted(), false);
    // An empty list shows the group's name and plays nothing.
    m_groups.groups["none"] = {};
    FakeCell cell(1, 0);
    CPVPolling empty(CClientModel::Process(), CLiveMedia::Process());
    empty.SetCell(&cell);
    empty.StartGroup("none");
    // Waits until the title has been posted, the sign that the worker has looked at the empty
    // list. Checked earlier, a count of 0 opened streams would prove nothing.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& m : cell.sink.messages)
            if (m.first == CellPost::Title)
                return true;
        return false;
    }));
    EXPECT_EQ(empty.OpenCount(), 0);
    EXPECT_EQ(empty.IsGroupEmpty(), 1);
    empty.StopPolling();
}

TEST_F(SplitViewTest, ThePreviewPaneHasItsPagesAndFindsOnTheCurrentOneOnly)
{
    struct Case {
        int setting, tabs;
    } cases[] = {{4, 4}, {20, 16}, {0, 1}};
    // The number of pages is kept within 1 and 16: a setting of 20 gives 16 pages and 0 gives one.
    // The last tab's text is the page count because the tabs are numbered from 1.
    for (const Case& c : cases) {
        theUIConfig.UI_LiveViewDlgCount = c.setting;
        CDlgPanePreview pane(CClientModel::Process(), CLiveMedia::Process());
        pane.OnInitDialog();
        EXPECT_EQ(pane.TabControl()->count(), c.tabs);
        EXPECT_EQ(pane.TabControl()->tabText(c.tabs - 1).toInt(), c.tabs);
    }
    theUIConfig.UI_LiveViewDlgCount = 4;
    CDlgPanePreview pane(CClientModel::Process(), CLiveMedia::Process());
    pane.OnInitDialog();
    pane.SetSplitModeAll(2);
    pane.GetViewPage(1)->GetCell(0)->StartLivePlay(1, 0, 0);
    int cell = -1;
    // Finding a cell searches the current page, here the first, while the channel plays on the
    // second. IsChannelPlaying below looks at the other pages too.
    EXPECT_FALSE(pane.FindCell(1, 0, false, &cell)) << "page 2 is not the current page";
    EXPECT_TRUE(pane.IsChannelPlaying(1, 0, 1)) << "but it plays on some page";
    pane.TabControl()->setCurrentIndex(1);
    EXPECT_TRUE(pane.FindCell(1, 0, false, &cell));
    EXPECT_EQ(cell, 1) << "the first cell, numbered as its title shows it";
    EXPECT_TRUE(pane.PlayInFreeCell(2, 0, false));
    // The free cell is also looked for on the current page. Its cell 0 plays device 1, so the
    // channel goes to the next one.
    EXPECT_TRUE(pane.GetViewPage(1)->GetCell(1)->IsPlayingLive(2, 0, 0));
    pane.StopChannelAll(1, 0);
    EXPECT_FALSE(pane.GetViewPage(1)->GetCell(0)->IsBusy());
}

// Only the page in sight takes updates (a change of tab then walks two
// pages, not all of them); whichever way a page comes into sight, by the
// tab or with the pane, it takes them again, and what it paints is what a
// page shown from the start paints.
TEST_F(SplitViewTest, OnlyThePageInSightTakesUpdatesAndAPageComingIntoSightPaintsAsNew)
{
    theUIConfig.UI_LiveViewDlgCount = 4;
    CDlgPanePreview pane(CClientModel::Process(), CLiveMedia::Process());
    pane.OnInitDialog();
    pane.resize(640, 480);
    pane.show();
    // One flag per page, in page order, so that a page wrongly left on shows up just as one
    // wrongly left off.
    const auto updating = [&] {
        std::vector<bool> pages;
        for (int p = 0; p < 4; ++p)
            pages.push_back(pane.GetViewPage(p)->updatesEnabled());
        return pages;
    };
    EXPECT_EQ(updating(), (std::vector<bool>{true, false, false, false}));
    pane.TabControl()->setCurrentIndex(2);
    EXPECT_EQ(updating(), (std::vector<bool>{false, false, true, false}));
    EXPECT_TRUE(pane.GetViewPage(2)->GetCell(0)->TitleWnd()->updatesEnabled()) << "and the cells of that page";
    // The tab is changed while the pane is hidden, so page 4 comes into sight with the pane and
    // not through a visible change of tab.
    pane.hide();
    pane.TabControl()->setCurrentIndex(3);
    pane.show();
    EXPECT_EQ(updating(), (std::vector<bool>{false, false, false, true}));
    QCoreApplication::processEvents();
    // A changed text forces the cell to be painted again on the page that had its updates off; the
    // new pane gets the same change before its picture is taken.
    pane.GetViewPage(3)->GetCell(0)->SetNumberText("7");
    const QImage shown = pane.GetViewPage(3)->grab().toImage();

    CDlgPanePreview fresh(CClientModel::Process(), CLiveMedia::Process());
    fresh.OnInitDialog();
    fresh.resize(640, 480);
    fresh.TabControl()->setCurrentIndex(3);
    fresh.show();
    QCoreApplication::processEvents();
    fresh.GetViewPage(3)->GetCell(0)->SetNumberText("7");
    // Both panes have the same size and the same tab, so the pictures must match to the pixel. A
    // page that had missed an update would differ.
    EXPECT_EQ(shown, fresh.GetViewPage(3)->grab().toImage());
}

// A title paints its texts from glyphs laid out once: a changed number,
// title or tip is painted as a title that had it from the start.
TEST_F(SplitViewTest, ATitlePaintsItsChangedTextsAsANewTitleDoes)
{
    // Sets the three texts of a cell's title and returns a picture of it, so each call also makes
    // the title paint.
    const auto set = [](CPVFrameWnd* cell, const char* number, const char* title, const char* tip) {
        cell->TitleWnd()->SetNumberText(number);
        cell->TitleWnd()->SetTitleText(title);
        cell->TitleWnd()->SetTipText(tip);
        return cell->TitleWnd()->grab().toImage();
    };
    const QImage before = set(Cell(0), "3", "Bus 1 - CH1", "online");
    const QImage after = set(Cell(0), "12", "Bus 2 - CH4", "offline since 12:00");
    // Shows that the two sets of texts look different; without this the equal pictures below would
    // prove little.
    EXPECT_NE(before, after);
    // The picture has the size of the title, so both cells need the same one before they can be
    // compared.
    Cell(1)->resize(Cell(0)->size());
    EXPECT_EQ(after, set(Cell(1), "12", "Bus 2 - CH4", "offline since 12:00"));
    // Going back to the first texts must give the first picture again, with nothing left over from
    // the longer ones.
    EXPECT_EQ(before, set(Cell(0), "3", "Bus 1 - CH1", "online"));
}
