// The Qt item-widget views driven by the device model.
#include "CQtDevListView.h"
#include "CQtDevTreeView.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "TestRecords.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

TEST(QtViewsTest, TreeAndListFollowTheModel)
{
    // The configuration and the model are shared by the whole process, so both are reset before
    // use.
    theUIConfig = CUIConfig();
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    model->AddGroup(MakeGroup(10, "g", -1));
    model->AddDevice(MakeDevice(1, "b", "1", 10, 1, 2));
    model->AddDevice(MakeDevice(2, "a", "2", 10, 1));

    QTreeWidget treeWidget, listWidget;
    CQtDevTreeView tree(&treeWidget);
    CQtDevListView list(&listWidget);
    // Rows exist before the list is registered; RebuildViews then drops the one whose id, 99, the
    // model does not know.
    list.AddRow("a", 2, 2);
    list.AddRow("gone", 99, 2);
    list.AddRow("b", 1, 2);
    int owner = 0;
    model->RegisterTree(&tree, "All", true, &owner);
    model->RegisterList(&list, &owner);
    model->RebuildViews();

    ASSERT_EQ(treeWidget.topLevelItemCount(), 1);
    QTreeWidgetItem* group = treeWidget.topLevelItem(0)->child(0);
    EXPECT_EQ(group->text(0), "g");
    ASSERT_EQ(group->childCount(), 2);
    // Both devices are online, so the name decides: "a" comes first although its id is higher.
    EXPECT_EQ(group->child(0)->text(0), "a");
    EXPECT_EQ(group->child(1)->childCount(), 2) << "channels of b";
    EXPECT_EQ(list.GetRowCount(), 2) << "the row of an unknown device goes";

    CVDvsDevice* a = model->FindDevice(2);
    // This changes the device only; the views follow with UpdateViews, and the group totals with
    // UpdateGroupCounts.
    a->SetOnline(0);
    model->UpdateViews(a, 0, 0);
    EXPECT_EQ(group->child(0)->text(0), "b") << "offline sorts last";
    EXPECT_EQ(group->child(1)->data(0, CQtDevTreeView::kImageRole).toInt(), devimg::kDeviceOffline);
    // The list keeps its order: row 0 is still "a".
    EXPECT_EQ(list.GetRowImage(0), devimg::kDeviceOffline);
    model->UpdateGroupCounts(&tree);
    EXPECT_EQ(treeWidget.topLevelItem(0)->text(0), "All(1/2)");
    EXPECT_EQ(model->FindDeviceItem(&tree, 1), group->child(0));

    // The views are locals, so they leave the model before they are destroyed.
    model->Unregister(static_cast<IDevTreeView*>(&tree));
    model->Unregister(static_cast<IDevListView*>(&list));
    CVMgrDevice::ReleaseInstance();
}

} // namespace
