// The list control of the pages: cells, check boxes, header check boxes,
// progress bars and drop-down cells, offscreen.
#include "termparam/controls/CXComboList.h"
#include "termparam/controls/CXHeaderCtrl.h"
#include "termparam/controls/CXListCtrl.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace sollenta;

namespace {

// Exercises the list control with simulated clicks, keys and direct calls, then checks its cell
// records, its signals and the pixels it draws. ListFixture shows a list of three rows and six
// columns, and ComboFixture adds a drop-down cell and a cursor position the tests can set. The
// pop-up is sized and removed some time after the event that causes it, so those tests wait with
// the QTRY macros before they look. The row height is fixed because the pixel positions depend on
// it.
constexpr int kRowHeight = 16;

struct ListFixture : ::testing::Test {
    void SetUp() override
    {
        list.resize(500, 300);
        // The minimum goes down first, so that the default height set next is not below it.
        list.verticalHeader()->setMinimumSectionSize(kRowHeight);
        list.verticalHeader()->setDefaultSectionSize(kRowHeight);
        for (int column = 0; column < 6; ++column)
            list.InsertColumn(column, QStringLiteral("C%1").arg(column), Qt::AlignLeft, 70);
        for (int row = 0; row < 3; ++row) {
            list.InsertRow(QStringLiteral("row"), Qt::black, Qt::white);
            // Column 0 keeps only the row's text. Columns 1 to 5 get a check box in the unchecked
            // state.
            for (int column = 1; column < 6; ++column)
                list.SetCellCheck(0, column, 0);
        }
        list.show();
        // Cell rectangles and clicks need a list that has been shown and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    void Click(int row, int column)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetCellRect(row, column).center());
    }

    // The cell drawn alone into an image of its own size.
    QImage DrawCell(int row, int column, QSize size = QSize(70, kRowHeight))
    {
        QImage image(size, QImage::Format_RGB32);
        // A pixel that DrawCell leaves unpainted stays magenta, a colour that the tests don't
        // expect anywhere.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        list.DrawCell(&painter, QRect(QPoint(0, 0), size), row, column);
        return image;
    }

    CXListCtrl list;
};

} // namespace

TEST_F(ListFixture, RowsHaveOneRecordPerColumnAndToggleSendsRowAndColumn)
{
    EXPECT_EQ(list.rowCount(), 3);
    for (int column = 0; column < 6; ++column)
        EXPECT_NE(list.CellData(1, column), nullptr);
    // Columns run from 0 to 5, so 6 is the first one without a record.
    EXPECT_EQ(list.CellData(1, 6), nullptr);
    // -1 means the cell has no check box, as distinct from 0 for an unchecked one.
    EXPECT_EQ(list.GetCellCheck(1, 0), -1);
    QSignalSpy clicked(&list, &CXListCtrl::WM_XLISTCTRL_CHECKBOX_CLICKED);
    Click(1, 3);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    EXPECT_EQ(clicked[0][1].toInt(), 3);
    EXPECT_EQ(list.GetCellCheck(1, 3), 1);
    Click(1, 3);
    EXPECT_EQ(list.GetCellCheck(1, 3), 0);
    // Out of range: nothing happens, 0 comes back.
    EXPECT_EQ(list.SetCellCheck(7, 1, 1), 0);
    EXPECT_EQ(list.GetCellCheck(-1, 1), 0);
    EXPECT_EQ(list.SetRowData(9, 5), 0);
    EXPECT_EQ(list.GetRowData(9), 0u);
}

TEST_F(ListFixture, DisabledRowIgnoresClicks)
{
    list.SetRowEnabled(2, false);
    QSignalSpy clicked(&list, &CXListCtrl::WM_XLISTCTRL_CHECKBOX_CLICKED);
    Click(2, 1);
    EXPECT_EQ(list.GetCellCheck(2, 1), 0);
    EXPECT_FALSE(list.selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ(clicked.count(), 0);
    // The same kind of click on an enabled row does select it, which shows that the missing
    // selection above comes from the disabled state.
    Click(0, 1);
    EXPECT_TRUE(list.selectionModel()->isRowSelected(0, QModelIndex()));
}

TEST_F(ListFixture, HeaderCheckBoxFollowsTheColumn)
{
    // The header states are 0 for no check box, 1 for unchecked and 2 for checked.
    list.SetHeaderCheck(1, 1);
    list.SetCellCheck(0, 1, 1);
    list.SetCellCheck(1, 1, 1);
    // Two of three rows are checked, which is not enough: the header changes only when the last
    // one follows.
    EXPECT_EQ(list.GetHeaderCheck(1), 1);
    Click(2, 1); // the last unchecked cell
    EXPECT_EQ(list.GetHeaderCheck(1), 2);
    // Columns are 70 pixels wide, so 35 from the left edge is the middle of the header section.
    const int x = list.GetHeaderCtrl()->sectionViewportPosition(1) + 35;
    QTest::mouseClick(list.GetHeaderCtrl()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(list.GetHeaderCheck(1), 1);
    // A click on the checked header clears the whole column, and the next click checks all three
    // rows.
    EXPECT_EQ(list.CountCheckedCells(1), 0);
    QTest::mouseClick(list.GetHeaderCtrl()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(list.CountCheckedCells(1), 3);
    // A column without a header check box ignores the click.
    QTest::mouseClick(list.GetHeaderCtrl()->viewport(), Qt::LeftButton, {},
                      QPoint(list.GetHeaderCtrl()->sectionViewportPosition(2) + 35, 5));
    EXPECT_EQ(list.GetHeaderCheck(2), 0);
    EXPECT_EQ(list.CountCheckedCells(2), 0);
}

TEST_F(ListFixture, ProgressAtHalfDrawsItsTextInTwoColours)
{
    list.SetCellProgress(0, 0, 50);
    list.setFont(QFont(list.font().family(), 9));
    const QColor back = list.CellData(0, 0)->crBackground;
    const QColor text = list.CellData(0, 0)->crText;
    // At 120 pixels wide, 50 percent puts the bar's edge at x = 60.
    const QImage image = DrawCell(0, 0, QSize(120, 20));
    const QColor bar = list.palette().color(QPalette::Highlight);
    // The bar covers the left half; the "50%" straddles the middle.
    EXPECT_EQ(QColor(image.pixel(10, 10)), bar);
    EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(224, 224, 224));
    // Text pixels are told by being near the text (black) or background
    // (white) colour; the bar is blue, its remainder grey.
    auto near = [](const QColor& a, const QColor& b) {
        // The differences of the three channels are added up. The grey remainder (224, 224, 224)
        // is 3 * 31 = 93 away from white, so a limit of 90 keeps it from counting as background.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    int backOnBar = 0, textOffBar = 0, textOnBar = 0;
    for (int y = 2; y < 18; ++y) {
        for (int x = 30; x < 90; ++x) {
            // Pixels at the edge may mix both sides and would blur the counts.
            if (x >= 59 && x <= 61)
                continue; // the bar's edge
            const QColor c = image.pixel(x, y);
            const bool onBar = x < 60;
            backOnBar += onBar && near(c, back);
            textOffBar += !onBar && near(c, text);
            textOnBar += onBar && near(c, text);
        }
    }
    // Text over the bar is drawn in the background colour and text beyond it in the text colour,
    // so no text-coloured pixel may lie on the bar.
    EXPECT_GT(backOnBar, 0);
    EXPECT_GT(textOffBar, 0);
    EXPECT_EQ(textOnBar, 0);
}

TEST_F(ListFixture, CheckBoxWithoutTextIsCentred)
{
    // Yellow occurs in neither the box nor its mark, so anything that isn't yellow belongs to the
    // check box.
    list.SetCellColours(0, 1, Qt::black, Qt::yellow);
    list.SetCellCheck(0, 1, 1);
    const QImage image = DrawCell(0, 1);
    // The box is a square of side height - 1 drawn over the background.
    int left = -1, right = -1;
    // Scans one line through the middle of the cell for the first and last pixel of the box.
    for (int x = 0; x < image.width(); ++x) {
        if (QColor(image.pixel(x, kRowHeight / 2)) != QColor(Qt::yellow)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    EXPECT_EQ(right - left + 1, kRowHeight - 1);
    // The box is 15 wide in a cell of 70: (70 - 15) / 2 = 27, with one pixel allowed for rounding.
    EXPECT_NEAR(left, (70 - (kRowHeight - 1)) / 2, 1);
    EXPECT_EQ(QColor(image.pixel(left + 7, 6)), QColor(Qt::black)); // the check mark
    EXPECT_EQ(QColor(image.pixel(left + 12, 6)), list.palette().color(QPalette::Base));
    // With a text the box sits 9 pixels from the left edge.
    list.SetCellColours(0, 2, Qt::black, Qt::yellow);
    list.SetCellText(0, 2, QStringLiteral("x"));
    const QImage withText = DrawCell(0, 2);
    EXPECT_EQ(QColor(withText.pixel(8, kRowHeight / 2)), QColor(Qt::yellow));
    EXPECT_NE(QColor(withText.pixel(9, kRowHeight / 2)), QColor(Qt::yellow));
}

TEST_F(ListFixture, ToolTipIsCutTo80CharactersAndShownOnlyWhenEnabled)
{
    list.SetCellToolTip(0, 0, QString(100, QLatin1Char('t')));
    // Column 9 does not exist, so the call is refused with 0.
    EXPECT_EQ(list.SetCellToolTip(0, 9, QStringLiteral("x")), 0);
    const QPoint point = list.GetCellRect(0, 0).center();
    auto ask = [&] {
        // Sending the help event directly avoids waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
        QApplication::sendEvent(list.viewport(), &help);
    };
    ask();
    EXPECT_FALSE(QToolTip::isVisible());
    list.EnableToolTips(true);
    ask();
    EXPECT_EQ(QToolTip::text(), QString(80, QLatin1Char('t')));
    // The tool tip is shared by the whole application and would otherwise stay visible for later
    // tests.
    QToolTip::hideText();
}

namespace {

struct ComboFixture : ListFixture {
    void SetUp() override
    {
        // The base fixture must come first, since the drop-down is set on a cell of the rows it
        // inserts.
        ListFixture::SetUp();
        choices = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QString(),
                   QStringLiteral("delta")};
        list.SetCellCombo(0, 0, &choices, 10, 0);
        list.SetCellText(0, 0, QString());
        // The list asks this function for the cursor position, so a test moves the cursor by
        // assigning the member. The value is read at each call, not copied here.
        list.SetCursorSource([this] { return cursor; });
        list.selectRow(0);
        list.setFocus();
    }

    // Presses the drop-down button of cell (0, 0) with the cursor resting
    // on it, then releases.
    void OpenDropDown()
    {
        const QRect rect = list.GetCellRect(0, 0);
        // Half a row height in from the right edge lands on the button.
        const QPoint button(rect.right() - rect.height() / 2, rect.center().y());
        // Set before the press, in global coordinates. A cursor found elsewhere would count as
        // having left the button.
        cursor = list.viewport()->mapToGlobal(button);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, button);
        ASSERT_NE(list.ComboList(), nullptr);
    }

    QStringList choices;
    QPoint cursor{-1000, -1000};
};

} // namespace

TEST_F(ComboFixture, OpeningAnEmptyCellShowsTheFirstChoice)
{
    OpenDropDown();
    EXPECT_EQ(list.GetCellText(0, 0), QStringLiteral("alpha"));
    EXPECT_EQ(list.ComboList()->ListBox()->count(), 4); // the empty choice is left out
    EXPECT_EQ(list.ComboList()->ListBox()->currentRow(), 0);
    // After the first show: 10 lines of 14 pixels plus the border.
    QTRY_COMPARE(list.ComboList()->height(), 144);
    EXPECT_EQ(list.ComboList()->ListBox()->height(), 140);
    EXPECT_EQ(list.ComboList()->ScrollBar()->width(), 11);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.viewport()->mapFromGlobal(cursor));
    EXPECT_FALSE(list.CellData(0, 0)->bComboPressed);
}

TEST_F(ComboFixture, EscapeRestoresTheTextOfTheOpening)
{
    // With "beta" in the cell, the pop-up opens on row 1 instead of the first choice.
    list.SetCellText(0, 0, QStringLiteral("beta"));
    OpenDropDown();
    QTRY_COMPARE(list.ComboList()->height(), 144);
    QSignalSpy chosen(&list, &CXListCtrl::WM_XLISTCTRL_COMBO_SELECTION);
    QListWidget* box = list.ComboList()->ListBox();
    EXPECT_EQ(box->currentRow(), 1);
    QTest::keyClick(box, Qt::Key_Down);
    // Row 1 to 2 is "gamma", then 3 is "delta", because the empty choice takes up no row.
    QTest::keyClick(box, Qt::Key_Down);
    // The cell already follows the selection while the pop-up is open, so Escape has something to
    // undo.
    QTRY_COMPARE(list.GetCellText(0, 0), QStringLiteral("delta"));
    EXPECT_EQ(list.ComboList()->ScrollBar()->value(), 3);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(list.GetCellText(0, 0), QStringLiteral("beta"));
    QTRY_VERIFY(list.ComboList() == nullptr);
    // A cancelled choice must not be reported as a selection.
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(ComboFixture, ReturnSendsOneSelection)
{
    list.SetCellText(0, 0, QStringLiteral("alpha"));
    OpenDropDown();
    QTRY_COMPARE(list.ComboList()->height(), 144);
    QSignalSpy chosen(&list, &CXListCtrl::WM_XLISTCTRL_COMBO_SELECTION);
    QListWidget* box = list.ComboList()->ListBox();
    QTest::keyClick(box, Qt::Key_G); // the next item starting with G
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(list.ComboList() == nullptr);
    // Moving to "gamma" with the G key sends nothing by itself. The one signal comes from Return
    // and carries the row and column of the cell.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 0);
    EXPECT_EQ(chosen[0][1].toInt(), 0);
    EXPECT_EQ(list.GetCellText(0, 0), QStringLiteral("gamma"));
}

TEST_F(ComboFixture, LeavingThePressedButtonReleasesIt)
{
    OpenDropDown();
    EXPECT_TRUE(list.CellData(0, 0)->bComboPressed);
    cursor = QPoint(-1000, -1000); // moved off before releasing
    // No mouse event is sent here. The list has to notice from the cursor source that the button
    // was left, hence the wait.
    QTRY_VERIFY(!list.CellData(0, 0)->bComboPressed);
    // A click outside every row closes the pop-up as Escape does.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
    QTRY_VERIFY(list.ComboList() == nullptr);
    // The cell was empty before, but opening it filled in "alpha", and that is the text a cancel
    // goes back to.
    EXPECT_EQ(list.GetCellText(0, 0), QStringLiteral("alpha"));
}

TEST_F(ComboFixture, ThirdFocusLossClosesThePopUp)
{
    OpenDropDown();
    QTRY_COMPARE(list.ComboList()->height(), 144);
    QSignalSpy escape(list.ComboList(), &CXComboList::WM_XCOMBOLIST_VK_ESCAPE);
    // Showing the pop-up may already have counted some losses, so the loop sends only what is left
    // up to three: with one counted, two events follow.
    for (int i = list.ComboList()->FocusLosses(); i < 3; ++i) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(list.ComboList()->ListBox(), &out);
    }
    // Reaching the third loss takes the same way out as the Escape key, and does so once.
    EXPECT_EQ(escape.count(), 1);
}
