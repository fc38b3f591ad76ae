// The road from the login to the fleet tree as the demo shows it: the
// simulator serves the demo fleet, the main window loads it, the status
// channel brings every vehicle's status words and the tree and the status
// bar show them; the search box above the tree finds and shows a vehicle.
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CVMgrDevice.h"
#include "client/tests/ServiceFakes.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The demo fleet of 20 buses in lines of 6: "Bus 3-2" (device 1014) is in a
// lasting hard-disk alarm, "Bus 2-4" and "Bus 4-2" (1010, 1020) are offline.
constexpr int kVehicles = 20;
constexpr int kAlarming = 1014;
constexpr int kSearched = 1017; // "Bus 3-5", in group 3

const char kTexts[] = "11003=All\n80105=Online\n80106=Offline damaged\n80133=Maintenance\n80107=Total\n"
                      "80108=Intact rate\n80109=Damage rate\n80137=Alarming\n";

class DemoFleetRoad : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        UseTexts(kTexts);
        StartDemoFleet(kVehicles);
    }
    static void TearDownTestSuite() { StopSession(); }

    void SetUp() override
    {
        // The main window logs out when it closes: each test logs in.
        ASSERT_TRUE(LogIn());
        // As in the client today: no event pane, so the tree shows each new
        // status itself.
        m_services.preview = &m_preview;
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
        // Tall enough for the navigation column's tree above the camera pane
        // (250 px and its 70-px bar).
        m_dlg->resize(900, 720);
        m_dlg->show();
        QApplication::setActiveWindow(m_dlg.get());
        Pane()->StartReload();
        ASSERT_TRUE(PumpUntil([&] { return Pane()->FindDeviceItem(1000 + kVehicles) != nullptr; }));
    }
    void TearDown() override
    {
        m_dlg.reset();
        theUIConfig.UI_DispStatusBarDevCounts = 0;
    }

    CDlgPaneDev* Pane() const { return m_dlg->GetPaneDev(); }
    static CVMgrDevice* Model() { return CVMgrDevice::GetInstance(); }
    int Image(int deviceId) const { return Pane()->TreeView()->GetItemImage(Pane()->FindDeviceItem(deviceId)); }
    QLabel* StatusPane(int id) const { return m_dlg->statusBar()->findChild<QLabel*>(QString::number(id)); }

    // Keys go where the window system sends them: to an open pop-up list
    // first, else to the focus widget.
    static void TypeAsOperator(QWidget* box, const QString& text)
    {
        for (const QChar c : text) {
            QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : box;
            QTest::keyClick(target, c.toLatin1());
        }
    }

    FakePreview m_preview;
    CMainServices m_services;
    CMainWindowOwner m_dlg;
};

TEST_F(DemoFleetRoad, OnlyTheAlarmingVehicleShowsTheAlarmImageAndIsCounted)
{
    // The status channel's next pass (at most 2 s after its first, which
    // found no devices yet) brings every vehicle's status: the alarming one
    // shows the red car, the others the green one (the yellow one while
    // parked at an end of their line, status bit 13), the offline ones the
    // grey one.
    ASSERT_TRUE(PumpUntil([&] { return Model()->FindDevice(kAlarming)->HasStatusTime(); }));
    int alarmImages = 0;
    for (int id = 1001; id <= 1000 + kVehicles; ++id) {
        const bool offline = id % 10 == 0 || id % 1000 == 13; // every thirteenth is damaged and offline
        const int expected = offline ? 3 : id == kAlarming ? 4 : 2;
        if (expected == 2 && Image(id) == 5)
            continue; // parked
        EXPECT_EQ(expected, Image(id)) << id;
        alarmImages += Image(id) == 4;
    }
    EXPECT_EQ(1, alarmImages);

    theUIConfig.UI_DispStatusBarDevCounts = 1;
    m_dlg->OnTimer(CZuqClientDlg::kTimerDeviceCounts);
    EXPECT_EQ("Alarming:1", m_dlg->PaneText(CZuqClientDlg::kPaneAlarming));
    EXPECT_EQ(QColor(255, 0, 0), m_dlg->PaneColor(CZuqClientDlg::kPaneAlarming));
    EXPECT_EQ("Online:17 / Offline damaged:0 / Maintenance:0 / Total:20     Intact rate:100.00% / Damage rate:0.00%",
              m_dlg->PaneText(CZuqClientDlg::kPaneCounts));

    // Each pane is as wide as its text, and never narrower than its width.
    m_dlg->resize(1400, 400);
    QApplication::processEvents();
    for (int id : {CZuqClientDlg::kPaneCounts, CZuqClientDlg::kPaneAlarming}) {
        QLabel* pane = StatusPane(id);
        ASSERT_TRUE(pane) << id;
        EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text())) << id;
    }
    EXPECT_GE(StatusPane(CZuqClientDlg::kPaneCounts)->width(), 550);
    EXPECT_GE(StatusPane(CZuqClientDlg::kPaneAlarming)->width(), 150);
}

TEST_F(DemoFleetRoad, TypingKeepsTheTextAndAChosenMatchIsSelectedOpenedAndShown)
{
    enum class Choice { Mouse, Enter };
    for (Choice choice : {Choice::Mouse, Choice::Enter}) {
        SCOPED_TRACE(choice == Choice::Mouse ? "mouse" : "Enter");
        // Groups start closed; the tree starts at its top.
        Pane()->Tree()->collapseAll();
        Pane()->Tree()->setCurrentItem(Pane()->Tree()->topLevelItem(0));
        QComboBox* combo = Pane()->SearchCombo();
        QLineEdit* box = combo->lineEdit();
        box->clear();
        box->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return box->hasFocus(); }));

        TypeAsOperator(box, "Bus 3-5");
        EXPECT_EQ("Bus 3-5", box->text());
        QAbstractItemView* list = Pane()->SearchCompleter()->popup();
        ASSERT_TRUE(list->isVisible());
        ASSERT_EQ(1, list->model()->rowCount());
        EXPECT_EQ("Bus 3-5(20017)", list->model()->index(0, 0).data().toString());
        ASSERT_EQ(1, combo->count());
        EXPECT_EQ(kSearched, combo->itemData(0).toInt());

        if (choice == Choice::Mouse) {
            const QRect row = list->visualRect(list->model()->index(0, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        } else {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        }
        ASSERT_TRUE(PumpUntil([&] { return !list->isVisible(); }, 60000));

        int id = 0, channel = 0;
        ASSERT_EQ(1, Pane()->GetSelectedChannel(&id, &channel));
        EXPECT_EQ(kSearched, id);
        EXPECT_EQ(-1, channel);
        QTreeWidgetItem* item = Pane()->FindDeviceItem(kSearched);
        EXPECT_TRUE(item->parent()->isExpanded());
        const QRect shown = Pane()->Tree()->visualItemRect(item);
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(Pane()->Tree()->viewport()->rect().contains(shown)) << "the chosen vehicle is scrolled into view";
    }
}

// A chosen match's text in the box is replaced by the next search, never
// typed into (a click into the middle of "KV-98765(118765)" and the next
// search typed there once gave "KV-98765(118KV-98765765)"): typed on at
// once, or after a click brings the focus back into the box.
TEST_F(DemoFleetRoad, TheNextSearchReplacesTheChosenMatchsText)
{
    QComboBox* combo = Pane()->SearchCombo();
    QLineEdit* box = combo->lineEdit();
    QAbstractItemView* list = Pane()->SearchCompleter()->popup();
    auto choose = [&](const QString& typed, const QString& entry) {
        box->clear();
        box->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return box->hasFocus(); }));
        TypeAsOperator(box, typed);
        ASSERT_TRUE(list->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] { return !list->isVisible() && box->selectedText() == entry; }))
            << box->text().toStdString() << " / " << box->selectedText().toStdString();
    };
    choose("Bus 3-5", "Bus 3-5(20017)");
    TypeAsOperator(box, "Bus 2-1");
    EXPECT_EQ("Bus 2-1", box->text());

    choose("Bus 3-5", "Bus 3-5(20017)");
    box->clearFocus(); // the operator works elsewhere
    ASSERT_TRUE(PumpUntil([&] { return !box->hasFocus(); }));
    QApplication::setActiveWindow(m_dlg.get());
    // A click after "Bus 3-5(200" into the box, with the focus or without:
    // the text is selected all the same.
    const int x = box->fontMetrics().horizontalAdvance("Bus 3-5(200") + box->contentsMargins().left() + 2;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return box->hasFocus() && box->selectedText() == "Bus 3-5(20017)"; }))
        << box->text().toStdString() << " / " << box->selectedText().toStdString();
    TypeAsOperator(box, "Bus 2");
    EXPECT_EQ("Bus 2", box->text());
}

TEST_F(DemoFleetRoad, BlanksOnlyListNothingAndHideTheList)
{
    QLineEdit* box = Pane()->SearchCombo()->lineEdit();
    box->setFocus();
    TypeAsOperator(box, "Bus");
    ASSERT_TRUE(Pane()->SearchCompleter()->popup()->isVisible());
    box->clear();
    TypeAsOperator(box, "   ");
    EXPECT_EQ("   ", box->text());
    EXPECT_EQ(0, Pane()->SearchCombo()->count());
    EXPECT_FALSE(Pane()->SearchCompleter()->popup()->isVisible());
}

} // namespace
