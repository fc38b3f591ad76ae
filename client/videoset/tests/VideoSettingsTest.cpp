// The replace notice (what it remembers for each answer) and the polling
// setup window (its cell, its empty list, the seconds it accepts, moving
// rows) offscreen, with screenshots in both languages.
#include "client/controls/CEditList.h"
#include "client/core/CZuqClientApp.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgVideoCoverTip.h"
#include "client/videoset/CDlgViewMgr.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// grab renders the widget itself, so the picture does not depend on a real screen.
void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

// Runs act on the modal dialog of type T once it is open (the caller then
// starts it); false when none opened in time.
template <class T>
void WhenModal(std::function<void(T*)> act, bool* seen)
{
    // The caller is about to block in the dialog's own event loop, so a timer is used: it fires
    // inside that loop. It has no parent and must delete itself.
    auto* timer = new QTimer;
    int tries = 0;
    // The captures are copies because WhenModal has returned long before the first tick; mutable
    // lets the copied counter grow from tick to tick. Only seen points back into the test, so that
    // variable must outlive the dialog.
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen, tries]() mutable {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so that a nested event loop in act cannot fire it a second
            // time.
            timer->stop();
            // Deleted later and not at once, since this lambda belongs to the timer's connection
            // and is still running.
            timer->deleteLater();
            *seen = true;
            act(dialog);
        } else if (++tries > 3000) {
            // Reached after 3001 ticks of 10 ms, about 30 seconds. Closing whatever modal window
            // is open lets the blocked call return, so the test fails on seen and does not hang.
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start(10);
}

class VideoSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        // The two devices have 4 and 2 channels, which make up the 6 that the tree walk below
        // expects.
        model->AddDevice(MakeDevice(7, "Bus 7", "A001", 1, 1, 4));
        model->AddDevice(MakeDevice(8, "Bus 8", "A002", 1, 0, 2));
    }
    // Drops the whole instance, so no device or registered view reaches the next test.
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }

    CRecordingMessageBoxes m_boxes;
    // Declared after m_boxes because it holds a pointer to it: members are destroyed in reverse
    // order, so the service goes first.
    CScopedMessageBoxService m_scopedBoxes{&m_boxes};
};

} // namespace

// Runs four combinations of check box and button. Unchecked, either button leaves both remembered
// flags as they were; checked, the notice is switched off and the button decides the cover flag, 1
// for OK and 0 for cancel.
TEST_F(VideoSettingsTest, CoverTipRemembersOnlyWhenChecked)
{
    struct Case {
        bool checked;
        bool ok;
        int tip, cover; // remembered afterwards (the cover flag only when checked)
    } cases[] = {
        {false, true, 1, 0},
        {false, false, 1, 0},
        {true, true, 0, 1},
        {true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both earlier values are tried, to tell a flag that was left alone from one that was
        // written with the same value.
        for (int coverBefore : {0, 1}) {
            // The flags live in the process-wide theApp, and a checked round leaves the notice
            // off, so each round sets them anew.
            theApp.SetPreVideoCover(1, coverBefore);
            CDlgVideoCoverTip dialog;
            dialog.show();
            EXPECT_EQ(dialog.GetCheck(), 0);
            EXPECT_FALSE(dialog.CheckBox()->isChecked());
            dialog.CheckBox()->setChecked(c.checked);
            // The buttons are found by object name: "1" accepts and "2" rejects.
            dialog.findChild<QPushButton*>(c.ok ? "1" : "2")->click();
            EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
            EXPECT_EQ(dialog.GetCheck(), c.checked ? 1 : 0);
            const int expectedCover = c.checked ? c.cover : coverBefore;
            EXPECT_EQ(theApp.GetPreVideoCoverTip(), c.tip) << c.checked << c.ok;
            EXPECT_EQ(theApp.GetPreVideoCover(), expectedCover) << c.checked << c.ok;
        }
    }
    // Puts the notice back on for the tests that follow; the last round switched it off.
    theApp.SetPreVideoCover(1, 0);
}

TEST_F(VideoSettingsTest, ThePreviewPaneAsksThroughTheNotice)
{
    CDlgPanePreview preview(CClientModel::Process(), CLiveMedia::Process());
    for (bool ok : {true, false}) {
        bool seen = false;
        // Armed before AskVideoCover, which does not return until the notice is answered.
        WhenModal<CDlgVideoCoverTip>(
            [ok](CDlgVideoCoverTip* tip) { tip->findChild<QPushButton*>(ok ? "1" : "2")->click(); }, &seen);
        EXPECT_EQ(preview.AskVideoCover(), ok);
        EXPECT_TRUE(seen);
    }
    // The box was not ticked in either round, so the notice is still on.
    EXPECT_EQ(theApp.GetPreVideoCoverTip(), 1);
}

TEST_F(VideoSettingsTest, ViewManagerOpensOnTheGivenCellWithAnEmptyList)
{
    // 15 is the last valid cell; -1 and 16 lie just outside and fall back to the first.
    struct Case {
        int given, shown;
    } cases[] = {{0, 0}, {5, 5}, {15, 15}, {-1, 0}, {16, 0}};
    for (const Case& c : cases) {
        // The window is destroyed at the end of each round, so the rebuild after the loop would
        // reach a dead view if a destructor had not unregistered it.
        CDlgViewMgr dialog(CClientModel::Process(), c.given);
        // The model keeps the window's tree up to date while it is open.
        CVMgrDevice::GetInstance()->RebuildViews();
        EXPECT_EQ(dialog.CellList()->count(), 16);
        EXPECT_EQ(dialog.CellList()->currentIndex(), c.shown) << c.given;
        EXPECT_EQ(dialog.GetCell(), c.shown);
        EXPECT_EQ(dialog.PollList()->GetItemCount(), 0);
        EXPECT_EQ(dialog.PollList()->columnCount(), 4);
        EXPECT_EQ(dialog.Duration()->value(), 60);
        EXPECT_EQ(dialog.PreviewType()->currentIndex(), 1);
    }
    // Closed windows are no longer in the model's views.
    CVMgrDevice::GetInstance()->RebuildViews();
    // The tree holds the groups, devices and their channels; adding a
    // channel with no polling player of the cell adds nothing.
    CDlgViewMgr dialog(CClientModel::Process(), 2);
    QTreeWidget* tree = dialog.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* channel = nullptr;
    int channels = 0;
    // A std::function, so that the lambda can call itself by name for the children.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        const int image = item->data(0, CQtDevTreeView::kImageRole).toInt();
        // Channels are told from groups and devices by their image number, 7 to 13. The last one
        // found stays in channel.
        if (image >= 7 && image <= 13) {
            ++channels;
            channel = item;
        }
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    walk(tree->topLevelItem(0));
    EXPECT_EQ(channels, 6);
    ASSERT_NE(channel, nullptr);
    // Gives OnAdd a current item, so that the missing player is what stops it and not an empty
    // choice.
    tree->setCurrentItem(channel);
    dialog.OnAdd();
    dialog.OnRemove();
    dialog.OnUp();
    dialog.OnDown();
    EXPECT_EQ(dialog.PollList()->GetItemCount(), 0);
    // OnAdd returned before either of its questions could be shown.
    EXPECT_TRUE(m_boxes.texts.empty());
    // Switching cells keeps the list empty and follows the choice.
    dialog.CellList()->setCurrentIndex(9);
    // The combo box signal runs OnSelChangeCell inside setCurrentIndex, so no events need to be
    // pumped first.
    EXPECT_EQ(dialog.GetCell(), 9);
    EXPECT_EQ(dialog.PollList()->GetItemCount(), 0);
}

TEST_F(VideoSettingsTest, ViewManagerEditsOnlySecondsWithinTheirRange)
{
    CDlgViewMgr dialog(CClientModel::Process(), 0);
    dialog.show();
    CEditList* list = dialog.PollList();
    // Rows as a player would give them, to reach the list's own handling.
    for (int row = 0; row < 3; ++row) {
        list->InsertItem(row, QString::number(row + 1));
        list->SetItemText(row, 1, QString("Bus %1").arg(row + 7));
        list->SetItemText(row, 2, QString("CH%1").arg(row + 1));
        list->SetItemText(row, 3, "60");
    }
    // The cases run in this order on the same row, so a refused text shows the value kept from the
    // case before: "14" leaves the first 60, while "301", "abc" and the empty text leave the 300
    // stored by " 300 ". The final 120 is needed by the row checks below.
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"14", "60"},   {"15", "15"}, {" 300 ", "300"}, {"301", "300"},
                 {"abc", "300"}, {"", "300"},  {"120", "120"}};
    for (const Case& c : cases) {
        // Ends an edit of row 1 directly, without opening an editor.
        list->OnEndLabelEdit(1, 3, QString(c.typed));
        EXPECT_EQ(list->GetItemText(1, 3).toStdString(), c.kept) << c.typed;
    }
    // The begin-edit answer: only the seconds column opens an editor.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(list->OpensEditorOn(0, column), column == 3) << column;
    // Up and down swap whole rows and follow the moved row; the ends stay.
    list->setCurrentItem(list->topLevelItem(0));
    // Row 0 has no neighbour above, so nothing moves.
    dialog.OnUp();
    EXPECT_EQ(list->GetItemText(0, 1).toStdString(), "Bus 7");
    // Swaps rows 0 and 1: Bus 8 goes up with its edited 120 and Bus 7 comes down with 60, which
    // shows that the seconds travel with their row.
    dialog.OnDown();
    EXPECT_EQ(list->GetItemText(0, 1).toStdString(), "Bus 8");
    EXPECT_EQ(list->GetItemText(1, 1).toStdString(), "Bus 7");
    EXPECT_EQ(list->GetItemText(1, 3).toStdString(), "60");
    EXPECT_EQ(list->GetItemText(0, 3).toStdString(), "120");
    EXPECT_EQ(list->GetSelectionMark(), 1);
    // The first call takes Bus 7 from row 1 to row 2; the second would need row 3 of three and
    // changes nothing.
    dialog.OnDown();
    dialog.OnDown();
    EXPECT_EQ(list->GetItemText(2, 1).toStdString(), "Bus 7");
    EXPECT_EQ(list->GetSelectionMark(), 2);
}

TEST_F(VideoSettingsTest, TheMainWindowsServiceRunsTheWindowOnItsCell)
{
    CViewManagerService service(CClientModel::Process());
    bool seen = false;
    // Starts at a value GetCell does not give, so the check fails if the callback never ran.
    int cell = -1;
    WhenModal<CDlgViewMgr>(
        [&cell](CDlgViewMgr* dialog) {
            cell = dialog->GetCell();
            // Ends the dialog's event loop; without it Run would not return.
            dialog->reject();
        },
        &seen);
    service.Run(nullptr, 3);
    EXPECT_TRUE(seen);
    EXPECT_EQ(cell, 3);
}

TEST_F(VideoSettingsTest, ScreenshotsInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        // Loaded before the windows are built, because the view manager reads its texts in its
        // constructor.
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        const QString suffix = QString("_") + language;
        {
            CDlgVideoCoverTip tip;
            tip.show();
            EXPECT_FALSE(tip.windowTitle().isEmpty());
            SaveShot(&tip, "video_cover_tip" + suffix);
        }
        {
            CDlgViewMgr manager(CClientModel::Process(), 4);
            manager.show();
            // Opens all branches, so the picture shows the devices and channels too.
            manager.Tree()->expandAll();
            EXPECT_FALSE(manager.windowTitle().isEmpty());
            SaveShot(&manager, "view_manager" + suffix);
        }
    }
}
