/*
 * Checks the device picker dialog with its search box, the width of the batch list's name column,
 * and the dropping of dragged device nodes. The fixture loads a language, fills a copy of the
 * device model for the picker and records message boxes instead of showing them, so no test waits
 * for an operator. The picker is opened through one helper, which sets the model and the selection
 * mode before the dialog initializes. Drops go to a small dialog that passes each node to the row
 * list.
 */
#include "client/controls/CMutiTreeCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/device/CDeviceBatchList.h"
#include "client/device/CDeviceRows.h"
#include "client/device/CDlgDevList.h"
#include "client/device/tests/TestFleet.h"
#include "client/services/DevDragData.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Takes the first item in tree order whose text starts with the given one, so the prefix has to be
// specific enough; null when none matches.
QTreeWidgetItem* FindText(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(text))
            return *it;
    return nullptr;
}

class DevListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseLanguage("english");
        CVMgrDevice::GetInstance()->CopyTo(&m_copy);
    }
    void TearDown() override
    {
        m_copy.ClearAll();
        theApp.ReleaseLanguage();
    }
    static void UseLanguage(const std::string& name)
    {
        // SetUp has already loaded English when a test asks for another language, so the loaded
        // one is released first.
        theApp.ReleaseLanguage();
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name);
    }

    void Open(CDlgDevList& dialog, bool multi)
    {
        dialog.SetDevManager(&m_copy);
        dialog.SetMultiSelect(multi);
        dialog.OnInitDialog();
    }

    // Members are destroyed in reverse order: the service that holds the address of m_boxes goes
    // before the boxes, and the copy goes before the fleet.
    CTestFleet m_fleet;
    CVMgrDevice m_copy;
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
};

} // namespace

TEST(DeviceBatchList, TheNameColumnShowsAPlateWithItsIconUncut)
{
    // The batch dialogs (configuration, file upload, upgrade) list vehicles
    // by plate; a plate of either language fits beside its icon.
    CDeviceBatchList list;
    const int icon = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    for (const QString& plate : {QStringLiteral("KV-00035"), QStringLiteral("粤B·00035")}) {
        // Measured in the list's own font and style: a 16-pixel icon and a plate of 60 pixels
        // would need a column of 16 + 60 + 24 = 100.
        const int needed = icon + list.fontMetrics().horizontalAdvance(plate) + 24; // margins and spacing
        EXPECT_GE(list.header()->sectionSize(CDeviceBatchList::kName), needed) << plate.toStdString();
    }
}

TEST_F(DevListTest, MultiSelectReturnsCheckedDevicesInTreeOrder)
{
    {
        // Has a block of its own, so this dialog is gone before the second one opens on the same
        // copy.
        CDlgDevList dialog(CClientModel::Process().devices);
        Open(dialog, true);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.GetCheckedDevices().empty()); // nothing checked: OK with an empty list
    }
    CDlgDevList dialog(CClientModel::Process().devices);
    Open(dialog, true);
    CMutiTreeCtrl* tree = dialog.Tree();
    // A checked group gives its devices (and its sub-groups'); a checked
    // channel alone adds nothing.
    tree->ToggleItem(FindText(tree, "North"));
    QTreeWidgetItem* bus = dialog.FindDeviceItem(1);
    ASSERT_TRUE(bus && bus->childCount() == 2);
    tree->SetStateImage(bus->child(0), CMutiTreeCtrl::kChecked);
    tree->ToggleItem(dialog.FindDeviceItem(5));
    dialog.OnOK();
    const std::list<int> checked = dialog.GetCheckedDevices();
    // Device 4 comes from the sub-group and so stands ahead of 3; device 1 is absent, although one
    // of its channels is checked.
    EXPECT_EQ(std::vector<int>(checked.begin(), checked.end()), (std::vector<int>{4, 3, 5})); // groups before devices
}

TEST_F(DevListTest, SingleSelectNeedsADeviceOrAChannel)
{
    // The device and channel of a refused case are fillers and are not compared. Of message only
    // null or not null matters: the test asks for one box with some text, not for a certain text.
    struct Case {
        const char* what; // item text prefix; null: nothing selected
        bool channelRequired;
        bool accepted;
        int device, channel;
        const char* message;
    } cases[] = {
        {nullptr, false, false, 0, -1, "10018"},  {"All", false, false, 0, -1, "10018"},
        {"Fleet", false, false, 0, -1, "10018"},  {"bus two", false, true, 2, -1, nullptr},
        {"bus two", true, false, 0, -1, "80307"}, {"channel", true, true, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        // The recorder outlives the single case, so an earlier box would be counted again.
        m_boxes.texts.clear();
        CDlgDevList dialog(CClientModel::Process().devices);
        dialog.SetChannelRequired(c.channelRequired);
        Open(dialog, false);
        CMutiTreeCtrl* tree = dialog.Tree();
        EXPECT_EQ(tree->GetStateImage(tree->topLevelItem(0)), CMutiTreeCtrl::kNoCheck);
        // Qt keeps the selection and the current item apart; both are cleared so that the first
        // case really starts with nothing.
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
        // "channel" is no item text but stands for the second channel of device 1. The table
        // expects channel 1 for it, as channels count from 0.
        if (c.what && QString(c.what) == "channel")
            tree->setCurrentItem(dialog.FindDeviceItem(1)->child(1));
        else if (c.what)
            tree->setCurrentItem(FindText(tree, c.what));
        dialog.OnOK();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << (c.what ? c.what : "none");
        if (c.accepted) {
            EXPECT_EQ(dialog.GetDevId(), c.device);
            EXPECT_EQ(dialog.GetChannel(), c.channel);
        }
        // ASSERT, because the text at index 0 is read next.
        ASSERT_EQ(m_boxes.texts.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_FALSE(m_boxes.texts[0].isEmpty());
        }
    }
}

TEST_F(DevListTest, SearchListsMatchesAndSelectsTheChosenDevice)
{
    CDlgDevList dialog(CClientModel::Process().devices);
    Open(dialog, false);
    // The blanks around the word must not count, or neither van would match.
    dialog.OnSearchEditChange("  van ");
    QComboBox* search = dialog.SearchBox();
    ASSERT_EQ(search->count(), 2);
    EXPECT_EQ(search->itemText(0), "van three(1003)");
    // The item data carries the device id, which is what ties a match to its tree item.
    EXPECT_EQ(search->itemData(1).toInt(), 4);
    dialog.OnSearchSelChange(1);
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.FindDeviceItem(4));
    dialog.OnSearchEditChange("1005"); // the id-no matches too
    ASSERT_EQ(search->count(), 1);
    // Blanks alone are an empty search, which lists nothing rather than every device.
    dialog.OnSearchEditChange("   ");
    EXPECT_EQ(search->count(), 0);
}

TEST_F(DevListTest, TypedTextStaysAndEnterPicksTheDeviceItNames)
{
    CDlgDevList dialog(CClientModel::Process().devices);
    dialog.SetChannelRequired(false);
    Open(dialog, false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // There is no focus widget while no window of the application is active, so the typing has to
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SearchBox()->setFocus();
    // Keys as the keyboard delivers them: to an open list first.
    auto type = [](const QString& text) {
        for (const QChar c : text) {
            // Looked up again for each key, because a list that opens during the typing takes the
            // keys from then on.
            QWidget* target =
                QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
            // ASSERT leaves only the lambda here; the test itself goes on to its next check.
            ASSERT_NE(nullptr, target);
            QTest::keyClick(target, c.toLatin1());
        }
    };
    auto enter = [] {
        QWidget* target =
            QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        ASSERT_NE(nullptr, target);
        QTest::keyClick(target, Qt::Key_Return);
    };
    type("van f");
    // Filling the list under the edit must not replace the typed text with the match.
    EXPECT_EQ("van f", dialog.SearchBox()->lineEdit()->text().toStdString());
    ASSERT_EQ(1, dialog.SearchBox()->count());
    // The first Enter only selects the match in the tree, and the second accepts the dialog. Were
    // both done at once, the operator could not see which device was picked.
    enter();
    EXPECT_EQ(dialog.FindDeviceItem(4), dialog.Tree()->currentItem());
    EXPECT_NE(QDialog::Accepted, dialog.result());
    enter();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(4, dialog.GetDevId());
}

TEST_F(DevListTest, TheTreeFollowsTheLiveModelUntilClosed)
{
    CVMgrDevice* live = CVMgrDevice::GetInstance();
    {
        CDlgDevList dialog(CClientModel::Process().devices);
        Open(dialog, true);
        live->RebuildViews(); // the registered tree is rebuilt from the live model
        EXPECT_TRUE(dialog.FindDeviceItem(5));
        // The dialog object still exists after this call, so closing alone has to detach the tree,
        // ahead of the destructor.
        dialog.OnCancel();
        live->RebuildViews(); // detached: nothing reaches it
    }
    live->RebuildViews(); // destroyed: nothing registered remains
}

TEST_F(DevListTest, ScreenshotsInBothLanguages)
{
    // Saving a picture does not create folders, so the folder has to be there first.
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        CDlgDevList dialog(CClientModel::Process().devices);
        Open(dialog, true);
        EXPECT_FALSE(dialog.windowTitle().isEmpty());
        dialog.Tree()->expandAll();
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/CDlgDevList_" + language + ".png"));
    }
}

// ---- The device drop -------------------------------------------------------------

namespace {

// A minimal target for drops: it hands the kind and id of a node to the row list and reads the
// device ids back in row order.
class CListDialog : public CDeviceDropDialog {
public:
    CListDialog() : m_rows(CClientModel::Process().devices, &m_list) {}
    void AddDevices(int kind, int id) override { m_rows.AddDevices(kind, id); }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int row = 0; row < m_rows.RowCount(); ++row)
            ids.push_back(m_rows.DeviceOfRow(row));
        return ids;
    }
    // Declared before m_rows, which takes its address in the constructor and is destroyed ahead of
    // it.
    QTreeWidget m_list;
    CDeviceRows m_rows;
};

// Builds the drag data of a tree node: two 32-bit words, the kind and then the id. A smaller byte
// count gives a damaged node; more than 8 would read past the array.
std::unique_ptr<QMimeData> Node(int kind, int id, int bytes = 8)
{
    const int32_t words[2] = {kind, id};
    auto data = std::make_unique<QMimeData>();
    // QByteArray copies the bytes, so the local array may go out of scope.
    data->setData(kDevNodeDragFormat, QByteArray(reinterpret_cast<const char*>(words), bytes));
    return data;
}

} // namespace

TEST_F(DevListTest, DroppedNodesAddEachDeviceOnce)
{
    CListDialog dialog;
    EXPECT_EQ(dialog.OnDragOverDevice(Node(3, 1, 7).get()), 0); // 7 bytes: not a node
    // The drop answers 1 although nothing is added, so the row list and not the return value shows
    // what it did.
    EXPECT_EQ(dialog.OnDropDevice(Node(3, 1, 7).get()), 1);
    EXPECT_TRUE(dialog.Ids().empty());
    QMimeData text;
    text.setText("3");
    EXPECT_EQ(dialog.OnDragOverDevice(&text), 0);

    // The first number is the kind of node: 1 for the root, 2 for a group, 3 for a device.
    EXPECT_EQ(dialog.OnDragOverDevice(Node(2, 11).get()), 1);
    dialog.OnDropDevice(Node(2, 11).get()); // the group and its sub-group
    EXPECT_EQ(dialog.Ids(), (std::vector<int>{3, 4}));
    dialog.OnDropDevice(Node(3, 4).get());  // twice: one row
    dialog.OnDropDevice(Node(3, 42).get()); // unknown
    EXPECT_EQ(dialog.Ids(), (std::vector<int>{3, 4}));
    dialog.OnDropDevice(Node(1, 0).get()); // the root: everything once
    // New rows go behind the existing ones: the root adds 1, 2 and 5 and passes over 3 and 4.
    EXPECT_EQ(dialog.Ids(), (std::vector<int>{3, 4, 1, 2, 5}));
    // Online devices show image 2, offline ones 3.
    EXPECT_FALSE(dialog.m_list.topLevelItem(1)->icon(0).isNull());
    // Row 2 holds device 1, the first one the root added.
    EXPECT_EQ(dialog.m_list.topLevelItem(2)->text(0), "bus one");
}
