// The camera pane's strip and pages, the PTZ pane's keys and the colour
// pane's sliders offscreen, with the requests recorded in place of the
// main window.
#include "client/campane/CDlgPaneCam.h"
#include "client/campane/CDlgPaneColor.h"
#include "client/campane/CDlgPanePtz.h"
#include "client/controls/CCxButton.h"
#include "client/controls/CCxPTZButton.h"
#include "client/controls/CCxToolbar.h"
#include "client/controls/CSliderControls.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "testsupport/WidgetTextCheck.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// Creates the folder first if it is missing, since QPixmap::save does not create directories.
void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

// One recorded request. The equality operator lets whole vectors be compared, and the stream
// operator below makes a failed comparison print readable triples.
struct Ptz {
    int action, value, speed;
    bool operator==(const Ptz& o) const { return action == o.action && value == o.value && speed == o.speed; }
};
std::ostream& operator<<(std::ostream& out, const Ptz& p)
{
    return out << "{" << p.action << "," << p.value << "," << p.speed << "}";
}

} // namespace

// The cases share one pane and run in order, so mode, page, light state and slider position carry
// over from one to the next. Moving or removing a case can change what later ones must expect.
TEST(PanePtz, KeysSendTheirActions)
{
    std::vector<Ptz> sent;
    CDlgPanePtz pane([&sent](int a, int v, int s) { sent.push_back({a, v, s}); });
    pane.show();
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<Ptz> expected;
    } cases[] = {
        {"up held and released",
         [&] {
             pane.OnPtzButton(1082, true);
             pane.OnPtzButton(1082, false);
         },
         {{2, 0, 127}, {19, 0, 127}}},
        {"zoom + pressed", [&] { pane.OnPtzButton(1023, true); }, {{13, 0, 127}}},
        {"an unknown key", [&] { pane.OnPtzButton(1004, true); }, {}},
        {"preset 1 calls", [&] { pane.OnCommand(1004); }, {{21, 1, 127}}},
        {"page 3, key 16 in set mode",
         [&] {
             // Set mode turns the base action 21 into 22. Key 1036 is index 15, so on page 3 it
             // stands for preset 3 * 16 + 15 + 1 = 64.
             pane.OnCommand(1095);
             pane.OnCommand(1216); // page 0 wraps to 3
             pane.OnCommand(1036);
         },
         {{22, 64, 127}}},
        {"next page wraps to 0, delete preset 1",
         [&] {
             // Relies on the previous case having left page 3: one step on wraps to page 0, where
             // key 1004 is preset 1 again, and delete mode makes the action 23.
             pane.OnCommand(1096);
             pane.OnCommand(1217);
             pane.OnCommand(1004);
         },
         {{23, 1, 127}}},
        {"light starts with 14", [&] { pane.OnCommand(1090); }, {{14, 0, 127}}},
        {"light then 15", [&] { pane.OnCommand(1090); }, {{15, 0, 127}}},
        {"wiper", [&] { pane.OnCommand(1091); }, {{16, 0, 127}}},
        {"cruise has no command", [&] { pane.OnCommand(1015); }, {}},
        {"the slider's right end is speed 255",
         [&] {
             // A position far beyond the maximum of 255 has to be cut to it, and the next request
             // carries the result as its speed.
             pane.Slider()->SetPos(10000);
             pane.OnPtzButton(1024, true);
         },
         {{0, 0, 255}}},
    };
    for (const Case& c : cases) {
        // Only the requests are reset between cases; the pane keeps its state.
        sent.clear();
        c.act();
        EXPECT_EQ(sent, c.expected) << c.name;
    }
    // A real held key: one press action, one stop at its release.
    sent.clear();
    // The last case left the slider at its right end, so the speed is put back to the starting
    // value expected below.
    pane.Slider()->SetPos(127);
    auto* up = pane.findChild<CCxPTZButton*>("1082");
    ASSERT_NE(up, nullptr);
    // This goes through the real button and its KeyHeld signal, which the direct calls of
    // OnPtzButton above bypass.
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(sent, (std::vector<Ptz>{{2, 0, 127}, {19, 0, 127}}));
}

TEST(PanePtz, PresetPagesAndTooltipsAndKeys)
{
    QWidget host;
    // With a null sender, Send does nothing, so the test can look at captions and tooltips alone.
    CDlgPanePtz pane(nullptr, &host);
    EXPECT_EQ(pane.PresetKey(0)->GetText(), "1");
    pane.OnCommand(1216);
    EXPECT_EQ(pane.PresetPage(), 3);
    // Page 3 starts at 3 * 16 + 1 = 49 and ends at 3 * 16 + 16 = 64.
    EXPECT_EQ(pane.PresetKey(0)->GetText(), "49");
    EXPECT_EQ(pane.PresetKey(15)->GetText(), "64");
    pane.OnCommand(1217);
    EXPECT_EQ(pane.PresetPage(), 0);
    EXPECT_EQ(pane.PresetKey(15)->GetText(), "16");
    pane.OnCommand(1095);
    // Only the end is compared, because the text before the colon is the mode's name and depends
    // on the language.
    EXPECT_TRUE(pane.PresetKey(2)->toolTip().endsWith(": 3"));
    EXPECT_EQ(pane.ToolTipOf(1090), LangText(37007));
    pane.OnCommand(1090);
    EXPECT_EQ(pane.ToolTipOf(1090), LangText(37008));
    // Escape and Enter do not close the pane.
    host.show();
    // The event is sent straight to the pane, so the result does not depend on which widget has
    // the keyboard focus.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&pane, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_TRUE(pane.isVisible());
    }
}

TEST(PanePtz, ThePresetKeysAndTheirPageKeysCoverNoneOfEachOther)
{
    QWidget host;
    CDlgPanePtz pane(nullptr, &host);
    host.show();
    // The round direction pad is drawn of keys that overlap by design; the
    // keys of the preset block must not (a covered number cannot be read or
    // pressed).
    std::vector<QWidget*> keys;
    for (int i = 0; i < 16; ++i)
        keys.push_back(pane.PresetKey(i));
    for (int id : {1216, 1217, 1089, 1095, 1096, 1090, 1091})
        keys.push_back(pane.findChild<QWidget*>(QString::number(id)));
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NE(nullptr, keys[i]);
        SCOPED_TRACE(keys[i]->objectName().toStdString());
        EXPECT_TRUE(pane.rect().contains(keys[i]->geometry()));
        // Starting at i + 1 compares each pair once and never a key with itself.
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry())) << keys[j]->objectName().toStdString();
    }
}

TEST(PanePtz, TheThreeMinusPlusRowsAreNamedInBothLanguages)
{
    const std::pair<const char*, std::array<const char*, 3>> languages[] = {{"english", {"Focus", "Iris", "Zoom"}},
                                                                            {"chinese", {"焦距", "光圈", "变倍"}}};
    for (const auto& [language, names] : languages) {
        // The pane reads its label texts in the constructor, so the language must be loaded before
        // the pane is built; a pane that already exists would keep the old texts.
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        QWidget host;
        CDlgPanePtz pane(nullptr, &host);
        host.show();
        const int rows[3][3] = {{1026, 1018, 1019}, {1027, 1020, 1021}, {1028, 1022, 1023}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(language) + " " + names[i]);
            auto* label = pane.findChild<QLabel*>(QString::number(rows[i][0]));
            ASSERT_NE(nullptr, label);
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(names[i], label->text().toStdString());
            // Between its row's keys, wide enough for its text.
            const QRect minus = pane.findChild<QWidget*>(QString::number(rows[i][1]))->geometry();
            const QRect plus = pane.findChild<QWidget*>(QString::number(rows[i][2]))->geometry();
            // QRect::right() still belongs to the minus key, so the label has to start strictly
            // after it.
            EXPECT_GT(label->x(), minus.right());
            EXPECT_LE(label->geometry().right(), plus.left());
            EXPECT_EQ(minus.y(), label->y());
            // A QLabel cuts off text that is too wide, so the width is measured with the label's
            // own font, for both languages.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
    // The application object is shared by the tests, so the loaded language is released for those
    // that follow.
    theApp.ReleaseLanguage();
}

// The main window's side of the camera pane: its expanded flag and toggles.
class FakeCameraPaneHost : public ICameraPaneHost {
public:
    bool expanded = true;
    int toggles = 0;
    void SendPtzToSelectedCell(int, int, int) override {}
    void SetSelectedCellColor(int, int, int, int) override {}
    bool IsCameraPaneExpanded() const override { return expanded; }
    void ToggleCameraPane() override
    {
        // Flips the flag at once, so the pane's next IsCameraPaneExpanded call already sees the
        // new state, and counts the call so that a needless toggle shows up.
        expanded = !expanded;
        ++toggles;
    }
};

TEST(PaneCam, TheStripSwitchesPagesAndCollapses)
{
    FakeCameraPaneHost host;
    // References into the fake let a step set the state the pane will read and then check what the
    // pane did to it.
    bool& expanded = host.expanded;
    int& toggles = host.toggles;
    CDlgPaneCam pane(&host);
    pane.resize(228, 300);
    pane.show();
    EXPECT_EQ(pane.Page(), 2);
    ASSERT_EQ(pane.Strip()->Buttons().size(), 2u);
    // The pane starts on page 2, and the strip's first button, id 12, is the one for that page.
    EXPECT_TRUE(pane.Strip()->Buttons()[0].selected);
    EXPECT_EQ(pane.Strip()->Buttons()[0].id, 12u);
    struct Step {
        const char* name;
        unsigned id;
        bool expandedBefore;
        int page;
        bool expandedAfter;
        int toggles;
    } steps[] = {
        {"PTZ while collapsed expands", 10, false, 0, true, 1},
        {"the same page again changes nothing", 10, true, 0, true, 0},
        {"outside the buttons collapses", 0, true, 0, false, 1},
        {"and expands again", 0, false, 0, true, 1},
        {"colour", 11, true, 1, true, 0},
        {"an unknown id toggles", 99, true, 1, false, 1},
        {"device information", 12, false, 2, true, 1},
    };
    // The expanded state is set afresh and the count cleared for each step, but the page carries
    // over. The unknown id 99 therefore expects page 1, left by the colour step before it.
    for (const Step& s : steps) {
        expanded = s.expandedBefore;
        toggles = 0;
        pane.OnToolbarClick(s.id);
        EXPECT_EQ(pane.Page(), s.page) << s.name;
        EXPECT_EQ(expanded, s.expandedAfter) << s.name;
        EXPECT_EQ(toggles, s.toggles) << s.name;
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(pane.PageWidget(p)->isVisible(), p == s.page) << s.name;
    }
}

TEST(PaneColor, MovesAreThrottledAndTheLatestValuesGoLast)
{
    std::vector<std::array<int, 4>> sent;
    CDlgPaneColor pane([&sent](int b, int c, int h, int s) { sent.push_back({b, c, h, s}); });
    EXPECT_EQ(pane.EditText(1000), "128");
    EXPECT_EQ(pane.EditText(1001), "0");
    // Fifty moves at once: the first goes out, the rest wait for the timer.
    for (int i = 0; i < 50; ++i)
        pane.Slider(1025)->setValue(i * 5);
    // The loop ends at 49 * 5 = 245 for brightness, and position 254 means contrast 254 - 127 =
    // 127. These are the values the delayed send must carry.
    pane.Slider(1094)->setValue(254);
    // No event loop has run yet, so the timer cannot have fired however slow the machine is: the
    // first move went out directly and the later ones only set the pending flag.
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(pane.IsSendPending());
    // Runs the event loop so that the timer can fire and returns as soon as the second send
    // arrives; the long limit only matters on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 2; }, 60000));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), (std::array<int, 4>{245, 127, 0, 128}));
    EXPECT_EQ(pane.EditText(1001), "127");
    // Nothing more is sent once the values stand.
    pane.OnSendTimer();
    EXPECT_EQ(sent.size(), 2u);
    struct Case {
        int id, position;
        std::array<int, 4> values;
    } ends[] = {
        {1094, 0, {245, -127, 0, 128}},
        {1095, 254, {245, -127, 127, 128}},
        {1096, 0, {245, -127, 127, 0}},
    };
    for (const Case& c : ends) {
        pane.Slider(c.id)->setValue(c.position);
        // Calling this by hand stops the timer, so the next move is sent at once and no case has
        // to wait for the interval. Values set by earlier cases stay in the expected results.
        pane.OnSendTimer();
        EXPECT_EQ(sent.back(), c.values) << c.id;
    }
    // The timer is stopped at this point, so the four defaults go out together in one direct send,
    // without the sliders' separate moves showing.
    pane.OnDefault();
    pane.OnSendTimer();
    EXPECT_EQ(sent.back(), (std::array<int, 4>{128, 0, 0, 128}));
    EXPECT_EQ(pane.EditText(1000), "128");
    EXPECT_EQ(pane.EditText(1003), "128");
}

TEST(PaneCam, ScreenshotsInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        const std::string folder = theApp.GetProgramFolder() + "Language/" + language;
        theApp.LoadLanguage(folder);
        // Holds the texts of the same folder that was just loaded, for the window text check
        // below.
        const CLanguageTextSet texts(folder);
        // The host is null, so the pane counts as expanded and the three ids only change the page.
        CDlgPaneCam pane({});
        pane.resize(240, 310);
        pane.show();
        for (unsigned id : {10u, 11u, 12u}) {
            pane.OnToolbarClick(id);
            // Lets pending layout and paint events run before the texts are checked and the
            // picture is taken.
            QApplication::processEvents();
            SCOPED_TRACE(std::string(language) + " page " + std::to_string(id));
            EXPECT_THAT_WINDOW_TEXTS(pane, texts);
            SaveShot(&pane, QString("camera_pane_%1_%2").arg(id).arg(language));
        }
    }
    theApp.ReleaseLanguage();
}
