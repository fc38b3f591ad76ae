// The device search lists of a large fleet: the tree pane's search box and
// the pickers' search box offer the first matches of a short text, never
// every device of the fleet, and besides them always the device the text
// names whole, which Enter then takes.
#include "client/devtree/CDevSearchBox.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/treepane/CDevTreeSearch.h"

#include <QComboBox>
#include <QCompleter>
#include <QListWidget>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int kFleet = 1000;
constexpr int kNamedWhole = kFleet + 1; // "Bus", after every "Bus N"

// "Bus 1" ... "Bus 1000" (id-nos 10001 ...), then one named "Bus".
void FillFleet(CVMgrDevice* model)
{
    for (int id = 1; id <= kFleet; ++id)
        model->AddDevice(::MakeDevice(id, "Bus " + std::to_string(id), std::to_string(10000 + id), -1));
    model->AddDevice(::MakeDevice(kNamedWhole, "Bus", "99999", -1));
}

struct Case {
    const char* typed;
    int listed;      // entries offered
    int namedDevice; // the device the text names (0: none)
    bool holdsNamed; // the named device is among the entries
};
// "Bus" finds every device: the first ones and the one named whole;
// "Bus 5" finds 111 (5, 50-59, 500-599), all listed; an id-no typed whole.
const Case kCases[] = {
    {"Bus", static_cast<int>(CDevTreeSearch::kListedMatches) + 1, kNamedWhole, true},
    {"Bus 5", 111, 5, true},
    {"10999", 1, 999, true},
    {"Tram", 0, 0, false},
};

TEST(DevSearchListsTest, TheTreeSearchOffersTheFirstMatchesAndTheDeviceNamedWhole)
{
    CVMgrDevice model;
    FillFleet(&model);
    QObject owner;
    QComboBox box;
    box.setEditable(true);
    CDevTreeSearch search(&box, model, &owner);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        search.OnTextEdited(c.typed, false);
        EXPECT_EQ(c.listed, box.count());
        EXPECT_EQ(c.listed, search.Completer()->model()->rowCount());
        EXPECT_EQ(c.namedDevice, search.DeviceOfText(c.typed));
        EXPECT_EQ(c.holdsNamed, box.findData(c.namedDevice) >= 0);
        EXPECT_EQ(c.typed, box.lineEdit()->text().toStdString()) << "the operator's text stays as typed";
    }
}

TEST(DevSearchListsTest, ThePickerSearchOffersTheFirstMatchesAndTheDeviceNamedWhole)
{
    CVMgrDevice model;
    FillFleet(&model);
    auto box = std::make_unique<QComboBox>();
    int picked = 0;
    auto* search = new CDevSearchBox(
        box.get(), [&model] { return &model; }, [&picked](int id) { picked = id; }, nullptr);
    static_assert(CDevSearchBox::kListedMatches == CDevTreeSearch::kListedMatches, "one list length");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        search->Search(c.typed);
        EXPECT_EQ(c.listed, search->List()->count());
        EXPECT_EQ(c.namedDevice, search->DeviceOfText(c.typed));
        bool holds = false;
        for (int row = 0; row < search->List()->count(); ++row)
            holds = holds || search->List()->item(row)->data(Qt::UserRole).toInt() == c.namedDevice;
        EXPECT_EQ(c.holdsNamed, holds);
        box->lineEdit()->setText(c.typed);
        picked = 0;
        EXPECT_TRUE(search->OnEnter());
        EXPECT_EQ(c.namedDevice, picked);
    }
    delete search;
}

} // namespace
