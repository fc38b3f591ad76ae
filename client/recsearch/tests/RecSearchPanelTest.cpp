// The record search panel and its download queue, offscreen, with fake
// workers: result order, late files, refused times, locations, a failed
// start, the queue's states, name collisions and progress texts.
#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/controls/CDragListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/SkinStyleSheet.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CClientModel.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/recsearch/CDlgDevPlayback.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/recsearch/DownloadPartial.h"
#include "client/recsearch/RecSearchTexts.h"
#include "client/recsearch/tests/FakePlaybackBackend.h"
#include "client/recsearch/tests/FakeRecSearchHost.h"
#include "client/recsearch/tests/MessageSink.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QDateTimeEdit>
#include <QDrag>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class CFakeSearch : public CSearch {
public:
    static inline int startResult = 0;
    static inline CFakeSearch* last = nullptr;
    CFakeSearch(int location, int fileType) : CSearch(location, fileType) { last = this; }
    ~CFakeSearch() override
    {
        if (last == this)
            last = nullptr;
    }
    int Start(const char*, int, int, int y, int m, int d, int b, int e) override
    {
        m_open = true;
        conditions = {y, m, d, b, e};
        return startResult;
    }
    void Conditions(int* y, int* m, int* d, int* b, int* e) const
    {
        *y = conditions[0], *m = conditions[1], *d = conditions[2], *b = conditions[3], *e = conditions[4];
    }
    std::array<int, 5> conditions{};
    void Stop() override { m_open = false; }
    bool HasHandle() const override { return m_open; }

private:
    bool m_open = false;
};

class CFakeDown : public CDownFile {
public:
    static inline int startResult = 1;
    static inline int starts = 0, stops = 0;
    explicit CFakeDown(int kind) : CDownFile(kind) {}
    int Start(const _IDNRecFileInfo&, const std::string&) override
    {
        ++starts;
        return startResult;
    }
    int Stop() override
    {
        ++stops;
        return 1;
    }
};

_IDNRecFileInfo Entry(const std::string& path, uint32_t begin, uint32_t kind = 2, uint32_t size = 1000)
{
    _IDNRecFileInfo e{};
    strncpy(e.path, path.c_str(), sizeof(e.path) - 1);
    e.year = 2024;
    e.month = 5;
    e.day = 1;
    e.beginSecond = begin;
    e.endSecond = begin + 60;
    strcpy(e.idNo, "10001");
    e.channel = 1;
    e.fileSize = size;
    e.searchKind = 1;
    e.fileKind = kind;
    return e;
}

struct PanelFixture : ::testing::Test {
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped{&boxes};
    std::vector<std::pair<std::string, std::string>> popups;
    std::vector<std::string> events;
    std::string folder;
    std::string askedNames;
    CFakeRecSearchHost hooks;
    RecSearchFactories factories;
    std::unique_ptr<CDlgRecSearch> panel;

    void SetUp() override
    {
        CVMgrDevice::GetInstance()->AddDevice(MakeDevice(7, "Bus 7", "10001", 1, 1, 2));
        folder = (std::filesystem::temp_directory_path() / ("zuq_panel_" + std::to_string(getpid()))).string() + "/";
        std::filesystem::create_directories(folder);
        CFakeSearch::startResult = 0;
        CFakeDown::startResult = 1;
        CFakeDown::starts = CFakeDown::stops = 0;
        factories.createSearch = [](int location, int type) -> CSearch* {
            return location == 7 ? nullptr : new CFakeSearch(location, type);
        };
        factories.createDownload = [](int kind) { return new CFakeDown(kind); };
        hooks.popup = [this](const std::string& text, const std::string& title) { popups.push_back({text, title}); };
        hooks.addSystemEvent = [this](_tagEventInfo* line) {
            events.push_back(std::to_string(line->kind) + ":" + line->text);
            EventInfoPool().PutObj(line);
        };
        hooks.askDownloadFolder = [this](QWidget*, const std::string& names, std::string* out) {
            askedNames = names;
            *out = folder;
            return true;
        };
        panel = std::make_unique<CDlgRecSearch>(CClientModel::Process(), hooks, factories);
        panel->SetDevice(7, 0);
        panel->SetDay(2024, 5, 1);
        panel->SetTimes(0, 86340);
    }
    void TearDown() override
    {
        panel.reset();
        std::filesystem::remove_all(folder);
    }
    void Post(const _IDNRecFileInfo& e) { CFakeSearch::last->PostFile(e); }
    void Pump() { QCoreApplication::processEvents(); }
};

TEST_F(PanelFixture, ResultsAreSortedByBeginInArrivalOrderAndLateFilesAreFreed)
{
    panel->StartSearch();
    ASSERT_TRUE(panel->IsSearching());
    Post(Entry("/a", 300));
    Post(Entry("/b", 100));
    Post(Entry("/c", 300));
    Post(Entry("/d", 200));
    Pump();
    QTreeWidget* list = panel->Results();
    ASSERT_EQ(4, list->topLevelItemCount());
    const char* order[] = {"/b", "/d", "/a", "/c"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(order[i], panel->ResultEntry(i)->path);
    EXPECT_EQ("", list->topLevelItem(0)->text(0).toStdString()); // numbered at the end
    CSearch* worker = CFakeSearch::last;
    worker->PostState(3, 0);
    Pump();
    EXPECT_FALSE(panel->IsSearching());
    EXPECT_EQ("1", list->topLevelItem(0)->text(0).toStdString());
    EXPECT_EQ("4", list->topLevelItem(3)->text(0).toStdString());
    EXPECT_EQ("00:05:00 - 00:06:00", list->topLevelItem(2)->text(1).toStdString());
    // The span and the listed words show whole, and no shown column cuts
    // its title.
    for (int column = 1; column < 8; ++column) {
        if (list->columnWidth(column) > 0) {
            EXPECT_LT(list->fontMetrics().horizontalAdvance(list->topLevelItem(2)->text(column)),
                      list->columnWidth(column))
                << column << " " << list->topLevelItem(2)->text(column).toStdString();
        }
    }
    for (int column = 0; column < list->columnCount(); ++column) {
        if (list->columnWidth(column) > 0) {
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
        }
    }
    EXPECT_TRUE(panel->DownloadButton()->isEnabled());
    EXPECT_EQ(std::vector<int>{}, panel->ResultsMenuCommands()); // nothing selected
    list->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(std::vector<int>{32863}, panel->ResultsMenuCommands());
    EXPECT_EQ(360u, panel->DragBytesOfSelection().size());
}

// Holding the button on a chosen file drags it, its record under the
// players' drag format.
TEST_F(PanelFixture, HoldingTheButtonOnAResultDragsIt)
{
    panel->StartSearch();
    Post(Entry("/a", 300));
    Pump();
    auto* list = dynamic_cast<CDragListCtrl*>(panel->Results());
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->topLevelItemCount());
    list->topLevelItem(0)->setSelected(true);
    list->OnTimer(CDragListCtrl::kHoldTimer);
    // The drag, ended at once off screen, goes on the next turn of the loop.
    const QDrag* drag = list->findChild<QDrag*>();
    ASSERT_NE(nullptr, drag) << "the hold started no drag";
    EXPECT_EQ(static_cast<int>(sizeof(_IDNRecFileInfo)), drag->mimeData()->data("V_FILE_DRAG").size());
}

// The results keep the order of their begin times and the downloads the
// order they were queued in: their titles offer no other sort (a click
// sorts nothing), and the results' arrow says what order they keep.
TEST_F(PanelFixture, TheListsKeepTheirOwnOrderAndTheirTitlesOfferNoOther)
{
    panel->StartSearch();
    Post(Entry("/a", 300));
    Post(Entry("/b", 100));
    Pump();
    QTreeWidget* results = panel->Results();
    ASSERT_EQ(2, results->topLevelItemCount());
    for (QTreeWidget* list : {results, panel->Downloads()})
        EXPECT_FALSE(list->header()->sectionsClickable()) << list->objectName().toStdString();
    EXPECT_TRUE(results->header()->isSortIndicatorShown());
    EXPECT_EQ(1, results->header()->sortIndicatorSection());
    EXPECT_EQ(Qt::AscendingOrder, results->header()->sortIndicatorOrder());
    EXPECT_FALSE(panel->Downloads()->header()->isSortIndicatorShown());
    QWidget* window = results->window();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QHeaderView* header = results->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(5) + header->sectionSize(5) / 2, header->height() / 2));
    Post(Entry("/c", 200));
    Pump();
    const char* order[] = {"/b", "/c", "/a"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(order[i], panel->ResultEntry(i)->path);
    EXPECT_EQ(1, header->sortIndicatorSection());
}

TEST_F(PanelFixture, ALateFileIsFreedAndNotListed)
{
    panel->StartSearch();
    CFakeSearch* worker = CFakeSearch::last;
    worker->PostState(3, 0);
    Pump(); // the search ended, the worker is gone
    CMessageSink sink;
    CFakeSearch late(1, 2);
    late.Init(panel.get());
    late.PostFile(Entry("/late", 5));
    Pump(); // ASan reports a leak if the entry were kept nowhere
    EXPECT_EQ(0, panel->Results()->topLevelItemCount());
}

TEST_F(PanelFixture, EqualTimesAreRefused)
{
    panel->SetTimes(36000, 36000);
    panel->StartSearch();
    EXPECT_FALSE(panel->IsSearching());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(GetLangText(27029), boxes.texts[0].toStdString());
}

TEST_F(PanelFixture, AFailedStartIsReportedAndEnds)
{
    CFakeSearch::startResult = 5;
    panel->StartSearch();
    EXPECT_FALSE(panel->IsSearching());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(0, boxes.texts[0].indexOf(QString::fromStdString(GetLangText(27033))));
    EXPECT_EQ(GetLangText(27009), panel->SearchButton()->text().toStdString());
}

TEST_F(PanelFixture, PicturesMoveTheDownloadServerToTheStorageServer)
{
    panel->SetLocation(kRecLocationDownload);
    panel->SetFileType(1);
    EXPECT_EQ(kRecLocationStorage, panel->Location());
    EXPECT_TRUE(panel->LocationButton(kRecLocationStorage)->isChecked());
    EXPECT_FALSE(panel->LocationButton(kRecLocationLocal)->isEnabled());
    panel->SetFileType(2);
    panel->SetLocation(kRecLocationDevice);
    panel->SetFileType(1);
    EXPECT_EQ(kRecLocationDevice, panel->Location());
}

// The record-type box offers the types of what is searched: recordings or
// pictures, in each language.
TEST_F(PanelFixture, ThePictureTypeBoxOffersPictureTypes)
{
    struct Case {
        const char* language;
        const char* recordings[3]; // the box's title, normal, alarm
        const char* pictures[3];
    };
    const Case cases[] = {
        {"english",
         {"Record type", "Normal recording", "Alarm recording"},
         {"Picture type", "Normal picture", "Alarm picture"}},
        {"chinese", {"录像类型", "常规录像", "报警录像"}, {"图片类型", "常规图片", "报警图片"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        theApp.LoadLanguage(GetProgramFolder() + "Language/" + c.language);
        CDlgRecSearch search(CClientModel::Process(), hooks, factories);
        auto shown = [&] {
            std::vector<std::string> out;
            for (QGroupBox* box : search.findChildren<QGroupBox*>()) {
                const auto buttons = box->findChildren<QRadioButton*>();
                if (buttons.size() != 3)
                    continue; // the file type and location boxes
                out.push_back(box->title().toStdString());
                for (QRadioButton* b : buttons)
                    out.push_back(b->text().toStdString());
            }
            return out;
        };
        const std::string all = GetLangText(27005);
        auto expect = [&](const char* const(&texts)[3]) {
            return std::vector<std::string>{texts[0], texts[1], texts[2], all};
        };
        EXPECT_EQ(shown(), expect(c.recordings));
        search.SetFileType(1);
        EXPECT_EQ(shown(), expect(c.pictures));
        search.SetFileType(2);
        EXPECT_EQ(shown(), expect(c.recordings));
    }
    theApp.LoadLanguage(GetProgramFolder() + "Language/english");
}

// The vehicle fields of the panel and of the playback show a value the
// vehicle button sets: they take no typing and do not look as if they did,
// on the plain style and on a skin's style sheet.
TEST_F(PanelFixture, TheVehicleFieldsLookReadOnly)
{
    CFakePlaybackBackend fake;
    CDlgDevPlayback dialog(CClientModel::Process(), nullptr, &fake);
    QWidget* windows[] = {panel.get(), &dialog};
    // A field's colour inside its right end.
    auto inside = [](QLineEdit* edit) {
        const QImage image = edit->grab().toImage();
        return image.pixelColor(image.width() - 6, image.height() / 2).name().toStdString();
    };
    for (const QString& skin : {QString(), QStringLiteral("NormalBlue.ini")}) {
        SCOPED_TRACE(skin.toStdString());
        if (!skin.isEmpty()) {
            ASSERT_TRUE(LoadSkinStyleSheet(QString::fromStdString(GetProgramFolder()) + "Theme/3", skin));
        }
        for (QWidget* window : windows) {
            SCOPED_TRACE(window->objectName().toStdString());
            window->show();
            auto* field = window->findChild<QLineEdit*>("vehicle");
            ASSERT_NE(nullptr, field);
            EXPECT_TRUE(field->isReadOnly());
            field->clear(); // the colour, not a vehicle's name
            QLineEdit typed(field->parentWidget());
            typed.setGeometry(field->geometry().translated(0, field->height() + 4));
            typed.show();
            QCoreApplication::processEvents();
            const std::string background =
                field->parentWidget()->palette().color(QPalette::Window).name().toStdString();
            EXPECT_EQ(inside(field), skin.isEmpty() ? background : "#dce8f5");
            EXPECT_NE(inside(field), inside(&typed)) << "a field to type in looks different";
        }
    }
    qApp->setStyleSheet({});
}

TEST_F(PanelFixture, LocalResultsOfferNoDownloadExportOrMenu)
{
    std::vector<std::string> shown;
    panel.reset();
    hooks.popup = nullptr;
    hooks.addSystemEvent = nullptr;
    hooks.askDownloadFolder = nullptr;
    factories.createDownload = RecSearchFactories().createDownload;
    factories.createSearch = [](int location, int type) -> CSearch* { return new CFakeSearch(location, type); };
    hooks.showInFolder = [&](const std::string& path) { shown.push_back(path); };
    panel = std::make_unique<CDlgRecSearch>(CClientModel::Process(), hooks, factories);
    panel->SetDevice(7, 0);
    panel->SetLocation(kRecLocationLocal);
    panel->StartSearch();
    Post(Entry("/rec/x.zrec", 10));
    CFakeSearch::last->PostState(3, 0);
    Pump();
    ASSERT_EQ(1, panel->Results()->topLevelItemCount());
    EXPECT_FALSE(panel->DownloadButton()->isEnabled());
    EXPECT_FALSE(panel->ExportButton()->isEnabled());
    panel->Results()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(panel->ResultsMenuCommands().empty());
    panel->OnDblclkResults();
    EXPECT_EQ(std::vector<std::string>{"/rec/x.zrec"}, shown);
}

// Lists four results and selects them.
void ListAndSelect(PanelFixture& f, const std::vector<_IDNRecFileInfo>& entries)
{
    f.panel->StartSearch();
    for (const auto& e : entries)
        f.Post(e);
    CFakeSearch::last->PostState(3, 0);
    f.Pump();
    for (int i = 0; i < f.panel->Results()->topLevelItemCount(); ++i)
        f.panel->Results()->topLevelItem(i)->setSelected(true);
}

TEST_F(PanelFixture, QueueStates)
{
    ListAndSelect(*this, {Entry("/mnt/a", 1), Entry("/mnt/b", 2), Entry("/mnt/c", 3), Entry("/mnt/d", 4)});
    panel->OnDownload();
    EXPECT_EQ("a;b;c...", askedNames);
    QTreeWidget* q = panel->Downloads();
    ASSERT_EQ(4, q->topLevelItemCount());
    EXPECT_EQ(0, panel->RunningDownloadRow());
    EXPECT_EQ(1, panel->DownloadItem(0)->state);
    EXPECT_EQ(2, panel->DownloadItem(1)->state);

    // Queueing them again adds nothing and says so.
    panel->OnDownload();
    EXPECT_EQ(4, q->topLevelItemCount());
    ASSERT_FALSE(popups.empty());
    EXPECT_NE(std::string::npos, popups.back().first.find(GetLangText(27070)));

    // Progress, then an error: the row fails with an event line and the
    // next one starts.
    panel->RunningDownloadRow();
    CMessageSink unused;
    auto post = [&](int type, int code) {
        PostTo(panel.get(), RecDownloadState{type, code});
        Pump();
    };
    post(4, 500);
    EXPECT_EQ("50.00", q->topLevelItem(0)->text(4).toStdString());
    post(1, 5);
    EXPECT_EQ(4, panel->DownloadItem(0)->state);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, events[0].find("104:/mnt/a"));
    EXPECT_EQ(1, panel->RunningDownloadRow());
    post(3, 0);
    EXPECT_EQ(0, panel->DownloadItem(1)->state);
    EXPECT_EQ("100", q->topLevelItem(1)->text(4).toStdString());
    EXPECT_EQ(2, panel->RunningDownloadRow());

    // Stop the running row: the next waiting one starts.
    q->clearSelection();
    q->topLevelItem(2)->setSelected(true);
    panel->OnStopDownload();
    EXPECT_EQ(3, panel->DownloadItem(2)->state);
    EXPECT_EQ(3, panel->RunningDownloadRow());
    // Continue it: waiting again.
    panel->OnContinueDownload();
    EXPECT_EQ(2, panel->DownloadItem(2)->state);

    // Delete the running row with No: its file stays, the next starts.
    const std::string running = panel->DownloadItem(3)->target;
    std::filesystem::create_directories(std::filesystem::path(running).parent_path());
    std::ofstream(running) << "x";
    q->clearSelection();
    q->topLevelItem(3)->setSelected(true);
    boxes.answer = IDNO;
    panel->OnDeleteDownload();
    EXPECT_EQ(3, q->topLevelItemCount());
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_EQ(2, panel->RunningDownloadRow());
    EXPECT_EQ(1, panel->DownloadItem(2)->state);
}

// The server names the files and the vehicles (and an operator allowed
// to edit vehicle information names them too): whatever the names hold,
// every download lands in the chosen folder's tree,
// "<device>(<ID>)/<date>/<kind>/<file>", and nothing is made beside it.
TEST_F(PanelFixture, HostileNamesKeepEveryDownloadInTheChosenFolder)
{
    namespace fs = std::filesystem;
    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(8, "../../escape", "20002", 1, 1, 2));
    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(9, "A/B 2", "..", 1, 1, 2));
    const std::string hostile[] = {
        "../../x",
        "a/b",
        "..",
        ".",
        "C:\\rec\\..",
        "a\\b/../../y",
        "/mnt/ctl\x01\x1f\x7f.264",
        "/mnt/",
        std::string(300, 'n'),
    };
    const char* idnos[] = {"10001", "20002", "..", "../../z"};
    std::vector<_IDNRecFileInfo> entries;
    for (size_t i = 0; i < std::size(hostile); ++i) {
        _IDNRecFileInfo e = Entry(hostile[i], static_cast<uint32_t>(i + 1));
        strcpy(e.idNo, idnos[i % std::size(idnos)]);
        entries.push_back(e);
    }
    ListAndSelect(*this, entries);
    panel->OnDownload();
    ASSERT_EQ(static_cast<int>(std::size(hostile)), panel->Downloads()->topLevelItemCount());
    const std::string chosen = fs::canonical(folder).string() + "/";
    for (int row = 0; row < panel->Downloads()->topLevelItemCount(); ++row) {
        const std::string target = panel->DownloadItem(row)->target;
        ASSERT_EQ(target.compare(0, folder.size(), folder), 0) << target;
        const fs::path below(target.substr(folder.size()));
        EXPECT_EQ(std::distance(below.begin(), below.end()), 4) << target;
        for (const fs::path& part : below) // never hidden either
            EXPECT_TRUE(part.string().front() != '.' && part.string().size() <= 255) << target;
        EXPECT_TRUE(fs::is_directory(fs::path(target).parent_path())) << target;
        EXPECT_EQ(fs::weakly_canonical(target).string().compare(0, chosen.size(), chosen), 0) << target;
    }
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder))
        made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"A_B 2(..)~407a6f20", "Bus 7(10001)", "_._.._escape(20002)~bac81a6b",
                                              "_._.._z~5b8c6537"}));
}

TEST_F(PanelFixture, AStartRefusedFailsTheRowAndGoesOn)
{
    CFakeDown::startResult = 0;
    ListAndSelect(*this, {Entry("/mnt/a", 1)});
    panel->OnDownload();
    EXPECT_EQ(4, panel->DownloadItem(0)->state);
    EXPECT_EQ(-1, panel->RunningDownloadRow());
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(GetLangText(27069), popups.back().second);
}

// The download notices in both languages: each line's label ends in one
// colon (the Chinese texts bring a full-width one of their own), the
// finished notice names the device, the file and where it was saved, and a
// refused start names the file on a line apart from the word that it
// failed.
TEST_F(PanelFixture, DownloadNoticesLabelEachLineWithOneColon)
{
    const std::string wide = "\xEF\xBC\x9A"; // the full-width colon
    auto oneColon = [&](const std::string& text) {
        for (const std::string& doubled : {std::string("::"), ":" + wide, wide + ":", wide + wide})
            if (text.find(doubled) != std::string::npos)
                return false;
        return true;
    };
    auto post = [&](int type, int code) {
        PostTo(panel.get(), RecDownloadState{type, code});
        Pump();
    };
    for (const std::string language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        theApp.LoadLanguage(GetProgramFolder() + "Language/" + language);
        popups.clear();
        // Finished.
        CFakeDown::startResult = 1;
        ListAndSelect(*this, {Entry("/mnt/" + language + "-done", 1)});
        panel->OnDownload();
        post(3, 0);
        ASSERT_EQ(1u, popups.size());
        const std::string done = popups.back().first;
        EXPECT_EQ(GetLangText(27038), popups.back().second);
        EXPECT_NE(std::string::npos, done.find("Bus 7")) << done;
        EXPECT_NE(std::string::npos, done.find("/mnt/" + language + "-done")) << done;
        EXPECT_NE(std::string::npos, done.find(GetLangText(39773))) << done;
        EXPECT_NE(std::string::npos, done.find(folder)) << done;
        // Queued again: already in the queue.
        panel->OnDownload();
        ASSERT_EQ(2u, popups.size());
        // A refused start.
        CFakeDown::startResult = 0;
        ListAndSelect(*this, {Entry("/mnt/" + language + "-refused", 2)});
        panel->OnDownload();
        ASSERT_EQ(3u, popups.size());
        EXPECT_NE(std::string::npos, popups.back().first.find("-refused\r" + GetLangText(27037)))
            << popups.back().first;
        // An error while it runs.
        CFakeDown::startResult = 1;
        ListAndSelect(*this, {Entry("/mnt/" + language + "-error", 3)});
        panel->OnDownload();
        post(1, 5);
        ASSERT_EQ(4u, popups.size());
        EXPECT_EQ(GetLangText(27037), popups.back().second);
        for (const auto& [text, title] : popups)
            EXPECT_TRUE(oneColon(text)) << text;
    }
    theApp.LoadLanguage(GetProgramFolder() + "Language/english");
}

TEST_F(PanelFixture, CollisionsAfterCancelAreKeptAndAnUndeletableFileGetsATimePrefix)
{
    ListAndSelect(*this, {Entry("/mnt/a", 1, 2, 4), Entry("/mnt/b", 2, 2, 4)});
    // Both targets exist complete.
    const CModelFormatLookup lookup(CClientModel::Process());
    for (const char* name : {"a", "b"}) {
        const std::string dir = MakeCaptureFolder(lookup, folder, Entry("/mnt/a", 1));
        std::ofstream(dir + name) << "1234";
    }
    boxes.answer = IDCANCEL;
    panel->OnDownload();
    EXPECT_EQ(0, panel->Downloads()->topLevelItemCount()); // both kept, none queued
    EXPECT_EQ(1u, boxes.texts.size());                     // asked once

    // Replace, with a file that cannot be deleted (a folder of its name).
    const std::string dir = MakeCaptureFolder(lookup, folder, Entry("/mnt/a", 1));
    std::filesystem::remove(dir + "a");
    std::filesystem::create_directories(dir + "a/inner");
    std::ofstream(dir + "a/inner/x") << "x";
    CFakeClock clock(0, 0);
    clock.SetWallSeconds(14 * 3600 + 5 * 60 + 9);
    clock.Advance(123);
    CScopedClock scopedClock(&clock);
    panel->Results()->topLevelItem(1)->setSelected(false);
    boxes.answer = IDOK;
    std::filesystem::resize_file(dir + "b", 4);
    panel->OnDownload();
    ASSERT_EQ(1, panel->Downloads()->topLevelItemCount());
    const std::string target = panel->DownloadItem(0)->target;
    EXPECT_NE(std::string::npos, target.find("_0123_a")) << target;
}

// Files of one name from different sources (other server folders, or
// devices whose names clean alike) never share a local file, and a file of
// the name that no download started is neither written nor deleted: each
// download takes a free name when it starts.
TEST_F(PanelFixture, DownloadsOfOneNameTakeFreeNamesAndLeaveOtherFilesAlone)
{
    namespace fs = std::filesystem;
    ListAndSelect(*this, {Entry("/mnt/1/a.264", 1), Entry("/mnt/2/a.264", 2)});
    const std::string dir = MakeCaptureFolder(CModelFormatLookup(CClientModel::Process()), folder, Entry("/mnt/a", 1));
    fs::create_directories(dir);
    std::ofstream(dir + "a.264") << "own";
    panel->OnDownload();
    ASSERT_EQ(2, panel->Downloads()->topLevelItemCount());
    EXPECT_EQ(dir + "a_2.264", panel->DownloadItem(0)->target);
    EXPECT_EQ(dir + "a_2.264", panel->Downloads()->topLevelItem(0)->text(2).toStdString());
    EXPECT_EQ(dir + "a.264", panel->DownloadItem(1)->target) << "named when it starts";
    PostTo(panel.get(), RecDownloadState{3, 0});
    Pump();
    EXPECT_EQ(dir + "a_3.264", panel->DownloadItem(1)->target);

    // A third, waiting, deleted with its file: the file of its name is not
    // its own and stays.
    ListAndSelect(*this, {Entry("/mnt/3/a.264", 3)});
    panel->OnDownload();
    ASSERT_EQ(3, panel->Downloads()->topLevelItemCount());
    EXPECT_EQ(2, panel->DownloadItem(2)->state);
    panel->Downloads()->clearSelection();
    panel->Downloads()->topLevelItem(2)->setSelected(true);
    boxes.answer = IDYES;
    panel->OnDeleteDownload();
    ASSERT_EQ(2, panel->Downloads()->topLevelItemCount());
    std::ifstream in(dir + "a.264");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "own");
    // The running one deleted with its file: its own partial goes.
    panel->Downloads()->clearSelection();
    panel->Downloads()->topLevelItem(1)->setSelected(true);
    panel->OnDeleteDownload();
    EXPECT_FALSE(fs::exists(dir + "a_3.264"));
    EXPECT_TRUE(fs::exists(dir + "a.264"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "nothing hidden left: " << entry.path();
}

// The names in dir that begin with a dot.
std::vector<std::string> HiddenNames(const std::string& dir)
{
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// A download's partial file deleted and another, smaller file saved under
// its name (on ext4 the new file mostly takes the old inode number): a
// Continue never resumes into it and "Delete with files" never deletes it.
// The finished download's file is deleted with its row only while it is
// the file the download wrote. No road leaves anything hidden, nor an empty
// file a download claimed and never wrote.
TEST_F(PanelFixture, ADownloadResumesAndDeletesOnlyTheFileItWrote)
{
    namespace fs = std::filesystem;
    ListAndSelect(*this, {Entry("/mnt/1/a.264", 1)});
    const std::string dir = MakeCaptureFolder(CModelFormatLookup(CClientModel::Process()), folder, Entry("/mnt/a", 1));
    panel->OnDownload();
    ASSERT_EQ(1, panel->Downloads()->topLevelItemCount());
    ASSERT_EQ(dir + "a.264", panel->DownloadItem(0)->target);
    std::ofstream(dir + "a.264", std::ios::binary | std::ios::app) << std::string(400, 'r'); // the library's bytes
    panel->Downloads()->topLevelItem(0)->setSelected(true);
    panel->OnStopDownload();
    ASSERT_EQ(3, panel->DownloadItem(0)->state);
    EXPECT_TRUE(IsOwnPartialDownload(panel->DownloadItem(0)->file, dir + "a.264"));

    // The operator deletes the partial file and saves another of its name.
    fs::remove(dir + "a.264");
    std::ofstream(dir + "a.264", std::ios::binary) << "the operator's";
    EXPECT_FALSE(IsOwnPartialDownload(panel->DownloadItem(0)->file, dir + "a.264"));
    panel->OnContinueDownload();
    ASSERT_EQ(1, panel->DownloadItem(0)->state);
    EXPECT_EQ(dir + "a_2.264", panel->DownloadItem(0)->target);
    std::ofstream(dir + "a_2.264", std::ios::binary | std::ios::app) << std::string(1000, 'r');
    PostTo(panel.get(), RecDownloadState{3, 0});
    Pump();
    ASSERT_EQ(0, panel->DownloadItem(0)->state);

    // The finished file deleted and another saved under its name: the row
    // goes with its files, the operator's files stay.
    fs::remove(dir + "a_2.264");
    std::ofstream(dir + "a_2.264", std::ios::binary) << "saved again";
    boxes.answer = IDYES;
    panel->OnDeleteDownload();
    ASSERT_EQ(0, panel->Downloads()->topLevelItemCount());
    std::ifstream first(dir + "a.264"), second(dir + "a_2.264");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "the operator's");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "saved again");

    // A start that fails after its claim, a running row deleted before its
    // first byte (with and without its files), a waiting row deleted
    // without its files: nothing hidden, no empty file left.
    ListAndSelect(*this, {Entry("/mnt/2/b.264", 2)});
    CFakeDown::startResult = 0;
    panel->OnDownload();
    ASSERT_EQ(4, panel->DownloadItem(0)->state);
    EXPECT_FALSE(fs::exists(dir + "b.264"));
    CFakeDown::startResult = 1;
    for (const int answer : {IDNO, IDYES}) {
        panel->Downloads()->clearSelection();
        panel->Downloads()->topLevelItem(0)->setSelected(true);
        panel->OnContinueDownload();
        ASSERT_EQ(1, panel->DownloadItem(0)->state);
        EXPECT_TRUE(fs::exists(dir + "b.264"));
        boxes.answer = answer;
        panel->OnDeleteDownload();
        EXPECT_EQ(0, panel->Downloads()->topLevelItemCount());
        EXPECT_FALSE(fs::exists(dir + "b.264")) << answer;
        ListAndSelect(*this, {Entry("/mnt/2/b.264", 2)});
        CFakeDown::startResult = 0;
        panel->OnDownload();
        CFakeDown::startResult = 1;
    }
    EXPECT_EQ(HiddenNames(dir), std::vector<std::string>{});
}

TEST_F(PanelFixture, PlaybackDialogWithAFakeSessionAndDecoder)
{
    CFakeClock clock(100000);
    CScopedClock scopedClock(&clock);
    CFakePlaybackBackend fake;
    CDlgDevPlayback dialog(CClientModel::Process(), nullptr, &fake);
    // Equal times within half a second are refused.
    dialog.SetDevice(7, 0);
    dialog.SetSpan(2024, 5, 1, 36000, 36000);
    dialog.StartPlayback();
    EXPECT_FALSE(dialog.IsPlaying());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(GetLangText(27029), boxes.texts[0].toStdString());

    dialog.SetSpan(2024, 5, 1, 28800, 28920);
    dialog.StartPlayback();
    ASSERT_TRUE(dialog.IsPlaying());
    fake.playTime = 28830000;
    dialog.OnTimer();
    EXPECT_EQ("08:00:30", dialog.PlayTimeText().toStdString());
    EXPECT_EQ(30, dialog.SliderPosition());
    // A seek: the slider stays for 3 s, then follows the play time again.
    dialog.OnSeek(60);
    fake.playTime = 28835000;
    clock.Advance(2999);
    dialog.OnTimer();
    EXPECT_EQ(30, dialog.SliderPosition());
    clock.Advance(2);
    dialog.OnTimer();
    EXPECT_EQ(35, dialog.SliderPosition());
    // The end marker's play time shows the end.
    fake.playTime = 90000000;
    dialog.OnTimer();
    EXPECT_EQ("08:02:00", dialog.PlayTimeText().toStdString());
    // Speeds go to the decoder only.
    dialog.OnSpeed(8);
    dialog.OnSpeed(0);
    EXPECT_EQ(4, fake.speeds[fake.speeds.size() - 2]);
    EXPECT_EQ(-4, fake.speeds.back());
    {
        std::lock_guard lock(fake.mutex);
        for (const auto& c : fake.controls)
            EXPECT_EQ(std::make_pair(0, 28860), c); // the seek only
    }
    // A position begins a track on the map viewer's map: the point, the
    // line through it and the moving marker with the play time and speed,
    // selected so that the map centres on it.
    ASSERT_TRUE(MAP_IsMapReady(dialog.Map()));
    MiravelClearMapCallLog();
    dialog.OnPlaybackData(MakePlaybackGps(22.5, 113.9, 45));
    dialog.OnPlaybackData(MakePlaybackGps(22.501, 113.902, 90));
    const std::vector<std::string> calls = MiravelMapCallLog();
    const std::vector<std::string> kinds = [&] {
        std::vector<std::string> out;
        for (const std::string& line : calls)
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }();
    EXPECT_EQ(
        (std::vector<std::string>{"MAP_TKCreateTrack", "MAP_TKSetPointIndex", "MAP_TKSelectPoint", "MAP_TKAddPoint",
                                  "MAP_TKDrawLine", "MAP_TKAddPointMarker", "MAP_TKSelectPoint", "MAP_TKAddPoint",
                                  "MAP_TKDrawLine", "MAP_TKAddPointMarker", "MAP_TKSelectPoint"}),
        kinds);
    double lng = 0, lat = 0;
    ASSERT_EQ(2, sscanf(calls[3].c_str(), "MAP_TKAddPoint %lf %lf", &lng, &lat)) << calls[3];
    EXPECT_NEAR(113.9, lng, 1e-6);
    EXPECT_NEAR(22.5, lat, 1e-6);
    CMapCanvas* canvas = MiravelMapCanvas(dialog.Map());
    ASSERT_NE(nullptr, canvas);
    const int handle = MiravelTrackOnCanvas(dialog.Track());
    const CMapCanvas::Track* track = canvas->FindTrack(handle);
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(2u, track->points.size());
    EXPECT_EQ(2u, track->drawnCount);
    ASSERT_EQ(1u, track->markers.size());
    const CMapCanvas::TrackMarker& marker = track->markers.at(0);
    EXPECT_NEAR(113.902, marker.pos.lng, 1e-6);
    EXPECT_NEAR(22.501, marker.pos.lat, 1e-6);
    EXPECT_EQ(2, marker.sector); // east
    EXPECT_EQ(QString::fromStdString(CDlgDevPlayback::MarkerText("08:02:00", 0, false)), marker.info);
    EXPECT_NEAR(113.902, canvas->Center().lng, 1e-6);
    EXPECT_NEAR(22.501, canvas->Center().lat, 1e-6);
    // A seek frees the track; the next position begins a new one.
    dialog.OnSeek(90);
    EXPECT_EQ(nullptr, dialog.Track());
    EXPECT_EQ(nullptr, canvas->FindTrack(handle));
    dialog.OnPlaybackData(MakePlaybackGps(22.502, 113.904, 0));
    ASSERT_NE(nullptr, dialog.Track());
    EXPECT_EQ(1u, canvas->FindTrack(MiravelTrackOnCanvas(dialog.Track()))->points.size());
    dialog.StopPlayback();
    EXPECT_EQ(nullptr, dialog.Track());
    EXPECT_EQ("00:00:00", dialog.PlayTimeText().toStdString());
    // A position still on its way when the playback stopped draws nothing.
    dialog.OnPlaybackData(MakePlaybackGps(22.503, 113.905, 0));
    EXPECT_EQ(nullptr, dialog.Track());
}

TEST_F(PanelFixture, PlaybackOpensWithTheSelectedRecordingOrElseTheConditions)
{
    std::vector<RecPlaybackSpan> opened;
    CFakeRecSearchHost host;
    RecSearchFactories fakes;
    fakes.createSearch = [](int location, int type) -> CSearch* { return new CFakeSearch(location, type); };
    host.openPlayback = [&](const RecPlaybackSpan& span) { opened.push_back(span); };
    CDlgRecSearch search(CClientModel::Process(), host, fakes);
    search.SetDevice(7, 2);
    search.SetDay(2024, 5, 1);
    search.SetTimes(8 * 3600, 9 * 3600);
    search.StartSearch();
    _IDNRecFileInfo picture = Entry("/rec/a.jpg", 28000, 1);
    _IDNRecFileInfo recording = Entry("/rec/b.264", 29000);
    recording.endSecond = 29600;
    recording.year = 2024;
    recording.month = 4;
    recording.day = 30;
    recording.channel = 2; // the server's second channel, counted from 1
    CFakeSearch::last->PostFile(picture);
    CFakeSearch::last->PostFile(recording);
    Pump();
    search.EndSearch();
    ASSERT_EQ(2, search.Results()->topLevelItemCount());
    // Nothing selected: the conditions.
    EXPECT_TRUE(search.PlayButton()->isEnabled());
    search.OnPlayRecord();
    // A picture has no span to play: the button greys and plays nothing
    // (not the conditions' whole day).
    search.Results()->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(search.PlayButton()->isEnabled());
    search.OnPlayRecord();
    EXPECT_EQ(1u, opened.size());
    // The recording: its device, channel, day and span.
    search.Results()->clearSelection();
    EXPECT_TRUE(search.PlayButton()->isEnabled());
    search.Results()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(search.PlayButton()->isEnabled());
    search.OnPlayRecord();
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(7, opened[0].deviceId);
    EXPECT_EQ(2, opened[0].channel);
    EXPECT_EQ(2024 * 10000 + 501, opened[0].year * 10000 + opened[0].month * 100 + opened[0].day);
    EXPECT_EQ(8 * 3600, opened[0].beginSecond);
    EXPECT_EQ(9 * 3600, opened[0].endSecond);
    EXPECT_EQ(7, opened[1].deviceId);
    EXPECT_EQ(1, opened[1].channel); // the dialog counts from 0
    EXPECT_EQ(2024 * 10000 + 430, opened[1].year * 10000 + opened[1].month * 100 + opened[1].day);
    EXPECT_EQ(29000, opened[1].beginSecond);
    EXPECT_EQ(29600, opened[1].endSecond);
    // A new search clears the picture's selection with its rows.
    search.Results()->clearSelection();
    search.Results()->topLevelItem(0)->setSelected(true);
    search.StartSearch();
    EXPECT_TRUE(search.PlayButton()->isEnabled());
    search.EndSearch();

    // The dialog takes them into its boxes and starts without a refusal.
    CFakePlaybackBackend fake;
    CDlgDevPlayback dialog(CClientModel::Process(), nullptr, &fake);
    dialog.SetPlaybackSpan(opened[1]);
    EXPECT_EQ(QDate(2024, 4, 30), dialog.Date());
    EXPECT_EQ(29000, dialog.StartSecondOfDay());
    EXPECT_EQ(29600, dialog.EndSecondOfDay());
    dialog.StartPlayback();
    EXPECT_TRUE(dialog.IsPlaying());
    EXPECT_TRUE(boxes.texts.empty());
    dialog.StopPlayback();
}

// A click into a field of a box, before the character at `index`.
void ClickBefore(QDateTimeEdit* edit, int index)
{
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, line);
    const QFontMetrics metrics(line->font());
    const int x = line->contentsRect().left() + line->textMargins().left() + 2 +
                  metrics.horizontalAdvance(line->text().left(index)) + 1;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

TEST_F(PanelFixture, TypedDigitsTakeInEveryTimeBoxOfThePanelAndThePlayback)
{
    CFakePlaybackBackend fake;
    CDlgDevPlayback dialog(CClientModel::Process(), nullptr, &fake);
    dialog.SetSpan(2024, 5, 1, 8 * 3600, 8 * 3600);
    dialog.resize(1100, 600);
    dialog.show();
    panel->resize(1100, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Each box: a click into its last field, and two digits.
    std::vector<QDateTimeEdit*> boxes;
    for (QWidget* window : {static_cast<QWidget*>(panel.get()), static_cast<QWidget*>(&dialog)})
        for (QDateTimeEdit* box : window->findChildren<QDateTimeEdit*>())
            boxes.push_back(box);
    ASSERT_EQ(6u, boxes.size()); // the day, begin and end of each
    for (QDateTimeEdit* box : boxes) {
        SCOPED_TRACE(box->displayFormat().toStdString() + " " + box->text().toStdString());
        EXPECT_TRUE(dynamic_cast<CTimePicker*>(box) || dynamic_cast<CDatePicker*>(box));
        box->activateWindow();
        const QString before = box->text();
        ClickBefore(box, static_cast<int>(before.size()) - 1);
        QTest::keyClicks(box, "07");
        const QString after = box->text();
        EXPECT_EQ(before.left(before.size() - 2) + "07", after);
    }
    // Typed times reach the search and the playback.
    panel->StartSearch();
    ASSERT_NE(nullptr, CFakeSearch::last);
    int year = 0, month = 0, day = 0, begin = 0, end = 0;
    CFakeSearch::last->Conditions(&year, &month, &day, &begin, &end);
    EXPECT_EQ(7, day);
    EXPECT_EQ(7 * 60, begin); // 00:07
    EXPECT_EQ(23 * 3600 + 7 * 60, end);
    panel->EndSearch();
    EXPECT_EQ(QDate(2024, 5, 7), dialog.Date());
    EXPECT_EQ(8 * 3600 + 7, dialog.StartSecondOfDay());
}

TEST(RecSearchTexts, EveryTextIdHasItsEnglishAndChineseText)
{
    const int ids[] = {10001, 10003, 10013, 20001, 20007, 27001, 27002, 27003, 27004, 27005, 27006, 27007, 27008,
                       27009, 27010, 27013, 27014, 27015, 27016, 27017, 27018, 27020, 27022, 27025, 27026, 27029,
                       27030, 27031, 27032, 27033, 27034, 27035, 27036, 27037, 27038, 27039, 27040, 27041, 27043,
                       27045, 27046, 27048, 27049, 27052, 27060, 27063, 27064, 27065, 27066, 27067, 27069, 27070,
                       27071, 27075, 35016, 39602, 39610, 39629, 39771, 39772, 39773, 39774, 39775, 39776, 39784,
                       80003, 80185, 80308, 80309, 80310, 80311, 80312, 80313, 80314, 80500, 91194, 91195};
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(GetProgramFolder() + "Language/" + language);
        for (int id : ids)
            EXPECT_FALSE(GetLangText(id).empty()) << language << " " << id;
    }
    theApp.LoadLanguage(GetProgramFolder() + "Language/english");
}

TEST(RecSearchTexts, PlaybackMarkerText)
{
    theApp.LoadLanguage(GetProgramFolder() + "Language/english");
    EXPECT_EQ("<font style=font-weight:bold;color:black>Time:</font>08:00:03<br/>"
              "<font style=font-weight:bold;color:black>Speed:</font>44.6 km/h",
              CDlgDevPlayback::MarkerText("08:00:03", 446, false));
    EXPECT_EQ("<font style=font-weight:bold;color:black>Time:</font>00:00:00<br/>"
              "<font style=font-weight:bold;color:black>Speed:</font>0.5 mp/h",
              CDlgDevPlayback::MarkerText("00:00:00", 5, true));
}

TEST(RecSearchTexts, ProgressAndNames)
{
    EXPECT_EQ("50.00", FormatProgress(524288, 1048576));
    EXPECT_EQ("50.00", FormatProgress(2684354560ull, 5368709120ull)); // a 5 GiB file
    EXPECT_EQ("0.00", FormatProgress(100, 0));
    EXPECT_EQ("a;b;c...", JoinFileNames({"a", "b", "c", "d"}));
    EXPECT_EQ("a;b", JoinFileNames({"a", "b"}));
    EXPECT_EQ("00:00:05", FormatSeconds(5));
}

} // namespace

// A date box shows its date in digits in every language, never a month's
// name in the system's language.
TEST(DatePicker, ShowsTheDateInDigits)
{
    CDatePicker picker(QDate(2026, 12, 13));
    EXPECT_EQ(QStringLiteral("2026-12-13"), picker.text());
}
