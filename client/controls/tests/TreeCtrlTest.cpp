/*
 * Checks three item controls: a tree whose drags carry data supplied by its owner, a list that
 * reports a held mouse button, and a tree with three-state boxes. Owners are played by small
 * handlers that count calls or fill in data. Controls are children of a QWidget on the stack,
 * which deletes them, and items belong to their tree. Timers and drags are triggered through the
 * controls' own methods, so no real drag or waiting is needed, while clicks and keys go through
 * QTest to the viewport or tree.
 */
#include "client/controls/CDGTreeCtrl.h"
#include "client/controls/CDragListCtrl.h"
#include "client/controls/CMutiTreeCtrl.h"
#include "client/controls/ClipboardFormats.h"

#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The owner's answer to a drag beginning: fills the block with 8 bytes
// offered under "V_DEV_CHN_DRAG" and answers start; counts the items asked.
struct DragOwner {
    // The handler reads this when called, so a test may change it after Handler() was handed out.
    bool start = true;
    std::vector<QTreeWidgetItem*> asked;
    CDGTreeCtrl::BeginDragHandler Handler()
    {
        // Captures this, so the tree must not call the handler once the DragOwner is gone.
        return [this](QTreeWidgetItem& item, _tagTreeDragBlock& block) {
            asked.push_back(&item);
            EXPECT_EQ(nullptr, block.data); // the tree hands a zeroed block
            block.size = 8;
            // Ownership passes to the tree, which frees the block whether the answer is true or
            // false.
            block.data = new uint8_t[8];
            const int32_t values[2] = {1234, 2};
            std::memcpy(block.data, values, 8);
            block.format = RegisterClipboardFormat("V_DEV_CHN_DRAG");
            return start;
        };
    }
};

TEST(CDGTreeCtrl, BeginDragOffersTheOwnersBlockUnderItsFormat)
{
    QWidget owner;
    auto* tree = new CDGTreeCtrl(&owner);
    DragOwner drag;
    tree->SetBeginDragHandler(drag.Handler());
    auto* item = new QTreeWidgetItem(tree, {"ch1"});

    // The caller owns the returned data. It comes back without a drag being run, so its content
    // can be read here.
    std::unique_ptr<QMimeData> mime(tree->PrepareDrag(item));
    ASSERT_TRUE(mime);
    EXPECT_TRUE(tree->IsDragging());
    ASSERT_EQ(1u, drag.asked.size());
    EXPECT_EQ(item, drag.asked[0]);
    // The name the format was registered under is also the MIME type.
    const QByteArray bytes = mime->data("V_DEV_CHN_DRAG");
    ASSERT_EQ(8, bytes.size());
    int32_t values[2];
    // Copied out instead of cast, since the byte array promises no alignment for int32_t.
    std::memcpy(values, bytes.constData(), 8);
    EXPECT_EQ(1234, values[0]);
    EXPECT_EQ(2, values[1]);
}

TEST(CDGTreeCtrl, RefusedDragStartsNothingAndStillFreesTheBlock)
{
    QWidget owner;
    auto* tree = new CDGTreeCtrl(&owner);
    DragOwner drag;
    drag.start = false; // leak checker catches a block not freed
    tree->SetBeginDragHandler(drag.Handler());
    auto* item = new QTreeWidgetItem(tree, {"dev"});
    // The handler has filled the block by the time it refuses; the data must be dropped, not
    // offered.
    EXPECT_EQ(nullptr, tree->PrepareDrag(item));
    EXPECT_FALSE(tree->IsDragging());

    // Without a begin-drag handler nothing is asked.
    tree->SetBeginDragHandler({});
    EXPECT_EQ(nullptr, tree->PrepareDrag(item));
    // Still 1 from the first call: with the handler removed, the second returned null without
    // asking.
    EXPECT_EQ(1u, drag.asked.size());
}

TEST(CDGTreeCtrl, RightClickSelectsTheItemAndTellsTheOwner)
{
    QWidget owner;
    owner.resize(200, 200);
    auto* tree = new CDGTreeCtrl(&owner);
    tree->resize(200, 200);
    int clicks = 0;
    QObject::connect(tree, &CDGTreeCtrl::RightClicked, &owner, [&] { ++clicks; });
    new QTreeWidgetItem(tree, {"a"});
    auto* b = new QTreeWidgetItem(tree, {"b"});
    owner.show();
    // visualItemRect is in viewport coordinates, so the click must go to the viewport and not to
    // the tree.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(b).center());
    EXPECT_EQ(b, tree->currentItem());
    EXPECT_EQ(1, clicks);

    // Told also of a click on no item.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(5, 190));
    // The point lies near the bottom of the 200-pixel tree, far below its two rows.
    EXPECT_EQ(2, clicks);
    // The inactive group applies when the window is not the active one, so the selection stays
    // blue there too.
    EXPECT_EQ(QColor(0x31, 0x6A, 0xC5), tree->palette().color(QPalette::Inactive, QPalette::Highlight));
}

TEST(CDragListCtrl, HoldingTheLeftButtonTellsTheOwnerOnce)
{
    QWidget owner;
    auto* list = new CDragListCtrl(&owner);
    list->resize(100, 100);
    owner.show();
    int holds = 0;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(list->IsHoldTimerRunning());
    // Letting go before the time is up cancels the hold.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(list->IsHoldTimerRunning());

    list->OnTimer(CDragListCtrl::kHoldTimer); // no handler set: nothing called
    EXPECT_EQ(0, holds);
    list->SetOnHold([&holds] { ++holds; });
    // The earlier release ended the first hold, so a new press is needed to have the timer
    // running.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    list->OnTimer(CDragListCtrl::kHoldTimer);
    // The timer stops when it fires, so one press gives one call however long the button stays
    // down.
    EXPECT_FALSE(list->IsHoldTimerRunning());
    EXPECT_EQ(1, holds);
}

// A tree: root (box) with children a, b, c (boxes) and n (no box); a has
// children a1, a2 (boxes) and an (no box, first).
struct CheckTree {
    // Declared first, so it exists when the tree is made and is destroyed after the other members,
    // taking the tree and its items with it.
    QWidget owner;
    int checkChanges = 0; // the owner's handler calls
    CMutiTreeCtrl* tree = new CMutiTreeCtrl(&owner);
    QTreeWidgetItem* root = new QTreeWidgetItem(tree, {"root"});
    QTreeWidgetItem* a = new QTreeWidgetItem(root, {"a"});
    // Items are appended in the order of these members, so the box-less ones end up first under a
    // and last under root, the two positions where a walk over siblings could go wrong.
    QTreeWidgetItem* an = new QTreeWidgetItem(a, {"an"});
    QTreeWidgetItem* a1 = new QTreeWidgetItem(a, {"a1"});
    QTreeWidgetItem* a2 = new QTreeWidgetItem(a, {"a2"});
    QTreeWidgetItem* b = new QTreeWidgetItem(root, {"b"});
    QTreeWidgetItem* c = new QTreeWidgetItem(root, {"c"});
    QTreeWidgetItem* n = new QTreeWidgetItem(root, {"n"});

    CheckTree()
    {
        // an and n are left out on purpose and keep the state for no box.
        for (auto* item : {root, a, a1, a2, b, c})
            tree->SetStateImage(item, CMutiTreeCtrl::kUnchecked);
        // Set after the boxes are given, so the count starts at 0 whatever the setup caused.
        tree->SetOnCheckChange([this] { ++checkChanges; });
        tree->expandAll();
        tree->resize(300, 300);
    }
    int S(QTreeWidgetItem* item) const { return tree->GetStateImage(item); }
    // The state is passed as item state bits, with the mask limiting the change to the state
    // image. With down false the children keep their boxes; the parents are updated either way.
    void Set(QTreeWidgetItem* item, int state, bool down = true)
    {
        tree->SetItemCheckState(item, CMutiTreeCtrl::StateImage(state), CMutiTreeCtrl::kStateImageMask, down);
    }
};

TEST(CMutiTreeCtrl, CheckingAParentChecksEveryChildWithABoxOnly)
{
    CheckTree t;
    t.Set(t.root, CMutiTreeCtrl::kChecked);
    for (auto* item : {t.root, t.a, t.a1, t.a2, t.b, t.c})
        EXPECT_EQ(CMutiTreeCtrl::kChecked, t.S(item)) << item->text(0).toStdString();
    // Items without a box keep having none, the first child included.
    EXPECT_EQ(CMutiTreeCtrl::kNoCheck, t.S(t.an));
    EXPECT_EQ(CMutiTreeCtrl::kNoCheck, t.S(t.n));
    // Six boxes changed, but the owner is told once for the whole action.
    EXPECT_EQ(1, t.checkChanges);
    EXPECT_TRUE(t.tree->IsItemChecked(t.a1));
}

TEST(CMutiTreeCtrl, PropagationUpwardsTable)
{
    struct Case {
        const char* name;
        std::function<void(CheckTree&)> act;
        // Expected states after act; c and the children of a are not compared.
        int root, a, b;
    };
    using T = CMutiTreeCtrl;
    const Case cases[] = {
        {"unchecking one child of a checked parent mixes every boxed ancestor",
         [](CheckTree& t) {
             t.Set(t.root, T::kChecked);
             // a2 stays checked, so a becomes mixed, and a mixed child makes root mixed although b
             // and c are checked.
             t.Set(t.a1, T::kUnchecked);
         },
         T::kMixed, T::kMixed, T::kChecked},
        {"checking every boxed child checks the parents, whatever the box-less siblings",
         [](CheckTree& t) {
             t.Set(t.a1, T::kChecked);
             t.Set(t.a2, T::kChecked);
             t.Set(t.b, T::kChecked);
             // a is already checked through a1 and a2, so this last box completes root. n has no
             // box and must not hold it back.
             t.Set(t.c, T::kChecked);
         },
         T::kChecked, T::kChecked, T::kChecked},
        {"a box-less last sibling does not hide a differing earlier sibling",
         [](CheckTree& t) { t.Set(t.c, T::kChecked); }, T::kMixed, T::kUnchecked, T::kUnchecked},
        {"a mixed item clicked becomes checked with its subtree",
         [](CheckTree& t) {
             t.Set(t.a1, T::kChecked);
             // a is mixed here because a2 is unchecked. The toggle checks a and a2, while root
             // stays mixed because of b and c.
             t.tree->ToggleItem(t.a);
         },
         T::kMixed, T::kChecked, T::kUnchecked},
        {"a checked item toggles to unchecked",
         [](CheckTree& t) {
             t.Set(t.root, T::kChecked);
             t.tree->ToggleItem(t.root);
         },
         T::kUnchecked, T::kUnchecked, T::kUnchecked},
        {"setting without propagation down leaves the children", [](CheckTree& t) { t.Set(t.a, T::kChecked, false); },
         T::kMixed, T::kChecked, T::kUnchecked},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, so no state carries over.
        CheckTree t;
        c.act(t);
        EXPECT_EQ(c.root, t.S(t.root)) << c.name;
        EXPECT_EQ(c.a, t.S(t.a)) << c.name;
        EXPECT_EQ(c.b, t.S(t.b)) << c.name;
    }
}

TEST(CMutiTreeCtrl, ClickOnTheBoxAndSpaceToggle)
{
    CheckTree t;
    t.owner.resize(300, 300);
    t.owner.show();
    const QRect box = t.tree->StateIconRect(t.b);
    // An invalid rectangle would put the click below somewhere meaningless.
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(t.tree->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(CMutiTreeCtrl::kChecked, t.S(t.b));
    EXPECT_EQ(t.b, t.tree->currentItem());

    // A click on the text selects without toggling.
    const QRect text = t.tree->visualItemRect(t.c);
    // Near the right end of the item, well away from the box at its left.
    QTest::mouseClick(t.tree->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 2, text.center().y()));
    EXPECT_EQ(CMutiTreeCtrl::kUnchecked, t.S(t.c));
    EXPECT_EQ(t.c, t.tree->currentItem());

    // Space acts on the current item, which is c since the click above.
    QTest::keyClick(t.tree, Qt::Key_Space);
    EXPECT_EQ(CMutiTreeCtrl::kChecked, t.S(t.c));
    t.tree->setCurrentItem(t.n); // no box: space does nothing
    QTest::keyClick(t.tree, Qt::Key_Space);
    EXPECT_EQ(CMutiTreeCtrl::kNoCheck, t.S(t.n));
}

} // namespace
