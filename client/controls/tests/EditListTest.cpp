/*
 * Tests in-place editing in CEditList with simulated clicks and keys. The fixture builds a shown
 * list of three rows and two columns, and its two callbacks play the owner: one decides whether a
 * clicked cell may be edited, the other receives the finished text and returns what the cell is to
 * show. The tests follow an edit from click to stored text, its cancelling by Escape, the growth
 * of the editor, and the deletion of rows.
 */
#include "client/controls/CEditItem.h"
#include "client/controls/CEditList.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct EditFixture {
    QWidget owner;
    // The owner widget is the parent and deletes the list, so the fixture has no delete of its
    // own.
    CEditList* list = new CEditList(&owner);
    std::vector<std::pair<int, int>> clicked; // (row, column) the owner was asked about
    std::vector<_tagEditListItem> ended;

    EditFixture()
    {
        owner.resize(300, 200);
        list->resize(300, 200);
        list->InsertColumn(0, "name", Qt::AlignLeft, 100);
        list->InsertColumn(1, "value", Qt::AlignRight, 80);
        // Column 1 holds ten times the row number, so the tests expect "10" in row 1 and "20" in
        // row 2.
        for (int row = 0; row < 3; ++row) {
            list->InsertItem(row, QString("row%1").arg(row));
            list->SetItemText(row, 1, QString::number(row * 10));
        }
        list->SetCellClick([this](int row, int column) {
            clicked.emplace_back(row, column);
            // True lets the editor open, so a click edits column 1 and is refused in column 0.
            return column == 1;
        });
        list->SetEndEdit([this](const _tagEditListItem& item) -> std::optional<QString> {
            ended.push_back(item);
            // The brackets make the owner's returned text different from the typed text, which
            // shows which of the two the cell stores.
            return "[" + item.text + "]";
        });
        owner.show();
        // Keyboard focus needs an active window, and an edit ends when focus goes back to the
        // list.
        QApplication::setActiveWindow(&owner);
    }
    // visualRect works in viewport coordinates, so the point is valid for clicks sent to the
    // viewport, not to the list itself.
    QPoint CellCenter(int row, int column) const
    {
        const QRect rect = list->visualRect(list->model()->index(row, column));
        return rect.center();
    }
};

TEST(CEditList, ClickOnAnEditableCellOpensTheEditorAndTheOwnerRewritesTheText)
{
    EditFixture f;
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.CellCenter(1, 1));
    ASSERT_EQ(1u, f.clicked.size());
    EXPECT_EQ(1, f.clicked[0].first);
    CEditItem* editor = f.list->ActiveEditor();
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(QString::number(CEditList::kEditorId), editor->objectName());
    EXPECT_EQ("10", editor->text());
    // The editor takes over the right alignment of its column; the mask leaves out the vertical
    // flags.
    EXPECT_EQ(Qt::AlignRight, editor->alignment() & Qt::AlignHorizontal_Mask);

    editor->setFocus();
    QTest::keyClicks(editor, "42");
    QTest::keyClick(editor, Qt::Key_Return); // focus back to the list ends the edit
    QApplication::processEvents();
    ASSERT_EQ(1u, f.ended.size());
    EXPECT_EQ(1, f.ended[0].iItem);
    EXPECT_EQ(1, f.ended[0].iSubItem);
    // The typed digits replace the old "10" instead of being added to it, so the text was selected
    // when the editor took the focus.
    EXPECT_EQ("42", f.ended[0].text);
    EXPECT_EQ("[42]", f.list->GetItemText(1, 1));
    EXPECT_EQ(nullptr, f.list->ActiveEditor());

    // A click that the owner refuses opens nothing.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.CellCenter(0, 0));
    EXPECT_EQ(nullptr, f.list->ActiveEditor());
}

TEST(CEditList, EscapeEndsTheEditWithoutTellingTheOwner)
{
    EditFixture f;
    CEditItem* editor = f.list->EditSubItem(2, 1);
    ASSERT_NE(nullptr, editor);
    editor->setFocus();
    QTest::keyClicks(editor, "x");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(f.ended.empty());
    // The cell keeps its old text although "x" had been typed.
    EXPECT_EQ("20", f.list->GetItemText(2, 1));
}

TEST(CEditList, TheEditorWidensToItsTextUpToTheListsRightEdge)
{
    EditFixture f;
    CEditItem* editor = f.list->EditSubItem(0, 0);
    ASSERT_NE(nullptr, editor);
    editor->setFocus();
    const int start = editor->width();
    QTest::keyClicks(editor, "wider and wider text");
    EXPECT_GT(editor->width(), start);
    QTest::keyClicks(editor, QString(200, 'W'));
    // 200 wide letters need far more room than there is, so the width stops where the editor,
    // counted from its own x, meets the viewport's right edge.
    EXPECT_EQ(f.list->viewport()->width() - editor->x(), editor->width());
    delete editor; // the list survives an editor that goes away early
    EXPECT_EQ(nullptr, f.list->ActiveEditor());
}

TEST(CEditList, DeleteRemovesTheRowAtTheSelectionMark)
{
    EditFixture f;
    QTest::keyClick(f.list, Qt::Key_Delete); // nothing selected: nothing deleted
    EXPECT_EQ(3, f.list->GetItemCount());
    f.list->setCurrentItem(f.list->topLevelItem(1));
    QTest::keyClick(f.list, Qt::Key_Delete);
    ASSERT_EQ(2, f.list->GetItemCount());
    // The old row 2 moves up to index 1, which proves that the middle row was the one removed.
    EXPECT_EQ("row2", f.list->GetItemText(1, 0));
    f.list->SetCheck(0, true);
    EXPECT_TRUE(f.list->GetCheck(0));
    // Checking row 0 must leave the other remaining row unchecked.
    EXPECT_FALSE(f.list->GetCheck(1));
}

} // namespace
