/*
 * Searches a vehicle's recordings or pictures by place, record type, day and time span, lists the
 * files found and passes chosen ones on to download, playback or a drag. StartSearch reads the
 * conditions and makes m_search; files come back as posted events into OnPosted, which sorts them
 * into the results list, until OnSearchState or the operator leads to EndSearch. A non-null
 * m_search means that a search is running, and the buttons and late events go by it. Each results
 * row owns its file entry on the heap until ClearResults frees it. The work of the download tab is
 * left to m_queue.
 */
#include "client/recsearch/CDlgRecSearch.h"

#include "base/CodePage.h"
#include "client/controls/CDragListCtrl.h"
#include "client/controls/ReadOnlyLook.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/recsearch/RecSearchTexts.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QDrag>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
std::string T(int id)
{
    return GetLangText(id);
}
QString Text(int id)
{
    return Q(GetLangText(id));
}

// Each pair is the text id of a title and a width in pixels. Id 0 gives an empty title and width 0
// hides the column, so {0, 0} makes a column that exists but is not shown.
void SetColumns(QTreeWidget* list, const std::vector<std::pair<int, int>>& columns)
{
    QStringList titles;
    for (const auto& c : columns)
        titles << (c.first ? Text(c.first) : QString());
    list->setColumnCount(static_cast<int>(columns.size()));
    // The titles go in before the widths are worked out, because sectionSizeHint measures the
    // title text.
    list->setHeaderLabels(titles);
    for (size_t i = 0; i < columns.size(); ++i) {
        // A shown column is at least as wide as its title.
        const int column = static_cast<int>(i);
        list->setColumnWidth(
            column, columns[i].second > 0 ? std::max(columns[i].second, list->header()->sectionSizeHint(column)) : 0);
        if (columns[i].second == 0)
            list->setColumnHidden(static_cast<int>(i), true);
    }
    list->setRootIsDecorated(false);
    // The lists keep their own order (the results by begin time, the
    // downloads as queued): their titles offer no other.
    list->header()->setSectionsClickable(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
}

// A local time's seconds of the day.
int SecondsOfDay(const QTime& t)
{
    // 23:59:00 gives 82800 + 3540 + 0 = 86340.
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

} // namespace

CDlgRecSearch::CDlgRecSearch(const CClientModel& model, IRecSearchHost& host, RecSearchFactories factories,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_host(host), m_factories(std::move(factories))
{
    setObjectName("CDlgRecSearch");
    // The controls come first: the queue is handed m_downloads, and SetTexts and ShowTabPage work
    // on the widgets made here.
    BuildControls();
    m_queue = std::make_unique<CRecDownloadQueue>(m_model, m_host, m_factories.createDownload, this, this, m_downloads);
    SetTexts();
    // Start: recordings, every record type, the vehicle's recorder.
    m_recordingsButton->setChecked(true);
    m_allButton->setChecked(true);
    m_deviceButton->setChecked(true);
    // setChecked emits no clicked signal, so the button handlers that otherwise set these two
    // members do not run. They are set by hand to agree with the checked buttons.
    m_recordType = -1;
    m_location = kRecLocationDevice;
    ShowTabPage(0);
    // Record playback is offered only when the setting asks for it.
    m_playButton->setVisible(theUIConfig.UI_DispDeviceRecordPlayback != 0);
}

CDlgRecSearch::~CDlgRecSearch()
{
    // The search and the running download end first, then the rows are freed. The lists are still
    // alive here, since Qt deletes child widgets in the base class destructor, after this body.
    EndSearch();
    m_queue->FinishDownload(false);
    ClearResults();
    m_queue->Clear();
}

void CDlgRecSearch::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    auto* vehicleGroup = new QGroupBox(this);
    // m_texts pairs a widget with its text id. SetTexts walks the list, so a control entered here
    // needs no text of its own at this point.
    m_texts.push_back({vehicleGroup, 39602});
    auto* vg = new QGridLayout(vehicleGroup);
    auto* vehicleLabel = new QLabel(vehicleGroup);
    m_texts.push_back({vehicleLabel, 27008});
    m_vehicleText = new QLineEdit(vehicleGroup);
    m_vehicleText->setObjectName("vehicle");
    ShowReadOnly(m_vehicleText); // set by the vehicle button or the tree
    m_vehicleButton = new QPushButton(vehicleGroup);
    m_texts.push_back({m_vehicleButton, 39602});
    vg->addWidget(vehicleLabel, 0, 0);
    vg->addWidget(m_vehicleText, 0, 1);
    vg->addWidget(m_vehicleButton, 1, 1);
    top->addWidget(vehicleGroup);
    connect(m_vehicleButton, &QPushButton::clicked, this, [this] { OnSelectVehicle(); });

    auto* fileGroup = new QGroupBox(this);
    m_texts.push_back({fileGroup, 27064});
    auto* fg = new QVBoxLayout(fileGroup);
    // Radio buttons exclude one another among the children of one parent, so each group box forms
    // a separate choice.
    m_recordingsButton = new QRadioButton(fileGroup);
    m_picturesButton = new QRadioButton(fileGroup);
    m_texts.push_back({m_recordingsButton, 27066});
    m_texts.push_back({m_picturesButton, 27065});
    fg->addWidget(m_recordingsButton);
    fg->addWidget(m_picturesButton);
    top->addWidget(fileGroup);
    connect(m_recordingsButton, &QRadioButton::clicked, this, [this] { OnFileType(2); });
    connect(m_picturesButton, &QRadioButton::clicked, this, [this] { OnFileType(1); });

    auto* placeGroup = new QGroupBox(this);
    m_texts.push_back({placeGroup, 27020});
    auto* pg = new QGridLayout(placeGroup);
    m_storageButton = new QRadioButton(placeGroup);
    m_deviceButton = new QRadioButton(placeGroup);
    m_localButton = new QRadioButton(placeGroup);
    m_downloadServerButton = new QRadioButton(placeGroup);
    const std::pair<QRadioButton*, std::pair<int, int>> places[] = {
        {m_storageButton, {27004, kRecLocationStorage}},
        {m_deviceButton, {27003, kRecLocationDevice}},
        {m_localButton, {27063, kRecLocationLocal}},
        {m_downloadServerButton, {27075, kRecLocationDownload}}};
    int at = 0;
    for (const auto& p : places) {
        m_texts.push_back({p.first, p.second.first});
        // Two buttons to a row: at 0 and 1 fill row 0, at 2 and 3 fill row 1.
        pg->addWidget(p.first, at / 2, at % 2);
        ++at;
        // The lambda keeps its own copy of the number, because the places array is gone by the
        // time the button is clicked.
        const int location = p.second.second;
        connect(p.first, &QRadioButton::clicked, this, [this, location] { m_location = location; });
    }
    top->addWidget(placeGroup);

    m_typeGroup = new QGroupBox(this);
    auto* tg = new QVBoxLayout(m_typeGroup);
    m_normalButton = new QRadioButton(m_typeGroup);
    m_alarmButton = new QRadioButton(m_typeGroup);
    m_allButton = new QRadioButton(m_typeGroup);
    // The normal and alarm buttons name recordings or pictures, as the file
    // type asks (SetTypeTexts).
    m_texts.push_back({m_allButton, 27005});
    for (auto [button, type] :
         {std::pair{m_normalButton, 0}, std::pair{m_alarmButton, 1}, std::pair{m_allButton, -1}}) {
        tg->addWidget(button);
        // The capture is written type = type because a structured binding cannot be captured by
        // its plain name before C++20.
        connect(button, &QRadioButton::clicked, this, [this, type = type] { m_recordType = type; });
    }
    top->addWidget(m_typeGroup);

    auto* timeGroup = new QGroupBox(this);
    m_texts.push_back({timeGroup, 27030});
    auto* tm = new QGridLayout(timeGroup);
    auto* timeLabel = new QLabel(timeGroup);
    m_texts.push_back({timeLabel, 27030});
    m_day = new CDatePicker(QDate::currentDate(), timeGroup);
    m_day->setDisplayFormat("yyyy-MM-dd");
    m_day->setCalendarPopup(true);
    m_begin = new CTimePicker(QTime(0, 0), timeGroup);
    m_end = new CTimePicker(QTime(23, 59), timeGroup);
    m_begin->setDisplayFormat("HH:mm");
    m_end->setDisplayFormat("HH:mm");
    auto* between = new QLabel(timeGroup);
    m_texts.push_back({between, 27031});
    m_searchButton = new QPushButton(timeGroup);
    m_searchButton->setObjectName("search");
    m_playButton = new QPushButton("PLAYREC", timeGroup);
    m_playButton->setObjectName("playrec");
    m_texts.push_back({m_playButton, 80308});
    tm->addWidget(timeLabel, 0, 0);
    tm->addWidget(m_day, 0, 1, 1, 3);
    tm->addWidget(m_begin, 1, 1);
    tm->addWidget(between, 1, 2);
    tm->addWidget(m_end, 1, 3);
    tm->addWidget(m_searchButton, 2, 1);
    tm->addWidget(m_playButton, 2, 3);
    top->addWidget(timeGroup);
    top->addStretch(1);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_playButton, &QPushButton::clicked, this, [this] { OnPlayRecord(); });

    m_tabs = new QTabBar(this);
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    layout->addWidget(m_tabs);
    // Connected after the tabs are added: the first addTab already emits currentChanged, and
    // ShowTabPage would then run while the lists and buttons do not exist yet.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int page) { ShowTabPage(page); });

    m_results = new CDragListCtrl(this);
    m_results->setObjectName("results");
    // Column 0 is the row number, columns 1 to 7 describe the file and column 8 holds its path.
    // OnPosted fills the cells by these positions and RenumberResults widens 1 to 7, so a moved
    // column has to be changed there too.
    SetColumns(m_results, {{80003, 70},
                           {27013, 120},
                           {27014, 70},
                           {80185, 70},
                           {27003, 90},
                           {27016, 90},
                           {27020, 90},
                           {27022, 90},
                           {27015, 240},
                           {0, 0},
                           {0, 0}});
    // The arrow says what the search keeps: the files by begin time.
    m_results->header()->setSortIndicator(1, Qt::AscendingOrder);
    m_results->header()->setSortIndicatorShown(true);
    // Holding the button on a file drags it (to a player cell).
    m_results->SetOnHold([this] { OnDragResult(); });
    m_downloads = new CDragListCtrl(this);
    m_downloads->setObjectName("downloads");
    SetColumns(m_downloads, {{80003, 70},
                             {27034, 60},
                             {27017, 200},
                             {80185, 70},
                             {27018, 80},
                             {27022, 80},
                             {27013, 135},
                             {27003, 90},
                             {27016, 90},
                             {27020, 90},
                             {0, 0},
                             {0, 0}});
    // A file's time span shows whole.
    const int spanWidth = m_results->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 - 00:00:00")) + 16;
    m_results->setColumnWidth(1, std::max(m_results->columnWidth(1), spanWidth));
    m_downloads->setColumnWidth(6, std::max(m_downloads->columnWidth(6), spanWidth));
    layout->addWidget(m_results, 1);
    layout->addWidget(m_downloads, 1);
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblclkResults(); });
    connect(m_downloads, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblclkDownloads(); });
    connect(m_results, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { OnResultsMenu(p); });
    connect(m_downloads, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { OnDownloadsMenu(p); });
    // Calling ShowTabPage for the tab already shown switches nothing; it works out again which
    // buttons are enabled. The play button has its own rule in EnablePlayButton.
    connect(m_results, &QTreeWidget::itemSelectionChanged, this, [this] {
        ShowTabPage(m_tabs->currentIndex());
        EnablePlayButton();
    });
    connect(m_downloads, &QTreeWidget::itemSelectionChanged, this, [this] { ShowTabPage(m_tabs->currentIndex()); });

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    m_downloadButton = new QPushButton(this);
    m_exportButton = new QPushButton(this);
    m_openFolderButton = new QPushButton(this);
    m_folderButton = new QPushButton(this);
    m_deleteButton = new QPushButton(this);
    const std::pair<QPushButton*, int> row[] = {{m_downloadButton, 27010},
                                                {m_exportButton, 35016},
                                                {m_deleteButton, 27040},
                                                {m_openFolderButton, 27041},
                                                {m_folderButton, 27060}};
    for (const auto& b : row) {
        m_texts.push_back({b.first, b.second});
        buttons->addWidget(b.first);
    }
    buttons->addStretch(1);
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { OnDeleteDownload(); });
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] { OnOpenFolder(); });
    connect(m_folderButton, &QPushButton::clicked, this, [this] { OnSetDownloadFolder(); });
}

void CDlgRecSearch::SetTexts()
{
    for (const auto& [widget, id] : m_texts) {
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            box->setTitle(Text(id));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(Text(id));
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(Text(id));
    }
    // These texts depend on the state, so they are chosen from m_fileType and m_search instead of
    // being kept in m_texts. The search button carries one text while a search runs and another
    // when none does.
    SetTypeTexts();
    m_searchButton->setText(Text(m_search ? 27026 : 27009));
    m_tabs->setTabText(0, Text(27006));
    m_tabs->setTabText(1, Text(27007));
}

void CDlgRecSearch::RecalcLayout()
{
    // The panel lays itself out with its layouts; showing it again only
    // needs a pass of them.
    if (layout())
        layout()->activate();
}

void CDlgRecSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RecalcLayout();
}

// Gives null for an unknown location, which SetLocation takes as nothing to do.
QRadioButton* CDlgRecSearch::LocationButton(int location) const
{
    switch (location) {
    case kRecLocationDevice:
        return m_deviceButton;
    case kRecLocationStorage:
        return m_storageButton;
    case kRecLocationDownload:
        return m_downloadServerButton;
    case kRecLocationLocal:
        return m_localButton;
    default:
        return nullptr;
    }
}

QTreeWidget* CDlgRecSearch::Results() const
{
    return m_results;
}

QTreeWidget* CDlgRecSearch::Downloads() const
{
    return m_downloads;
}

// ---- Conditions ------------------------------------------------------------------

void CDlgRecSearch::SetDevice(int deviceId, int channel)
{
    // The id is not checked here. One that the model does not know leaves the vehicle box empty,
    // and StartSearch then opens the vehicle choice instead of searching.
    m_deviceId = deviceId;
    m_channel = channel;
    RefreshVehicleText();
}

void CDlgRecSearch::SetLocation(int location)
{
    if (QRadioButton* b = LocationButton(location)) {
        // The local and download server buttons are disabled for pictures, so the order of calls
        // matters: SetFileType(1) followed by SetLocation(kRecLocationLocal) keeps the former
        // place. Set the file type first, then the location.
        if (!b->isEnabled())
            return;
        b->setChecked(true);
        m_location = location;
    }
}

void CDlgRecSearch::SetFileType(int fileType)
{
    (fileType == 1 ? m_picturesButton : m_recordingsButton)->setChecked(true);
    // setChecked does not trigger the clicked handler, so the rest of the change is made by a
    // direct call.
    OnFileType(fileType);
}

void CDlgRecSearch::SetDay(int year, int month, int day)
{
    m_day->setDate(QDate(year, month, day));
}

void CDlgRecSearch::SetTimes(int beginSecond, int endSecond)
{
    // Both values are seconds of the day, 0 to 86399. QTime wraps at midnight, so 86400 would come
    // out as 00:00; 30600 gives 08:30.
    m_begin->setTime(QTime(0, 0).addSecs(beginSecond));
    m_end->setTime(QTime(0, 0).addSecs(endSecond));
}

void CDlgRecSearch::SetTypeTexts()
{
    const bool pictures = m_fileType == 1;
    m_typeGroup->setTitle(Text(pictures ? 27067 : 27032));
    m_normalButton->setText(Text(pictures ? 91194 : 27001));
    m_alarmButton->setText(Text(pictures ? 91195 : 27002));
}

// File type 2 is recordings, 1 is pictures. With the local place chosen, a switch to pictures
// moves the search to the storage server, while a chosen recorder stays. Switching back to
// recordings enables the four buttons again but does not bring the former place back.
void CDlgRecSearch::OnFileType(int fileType)
{
    m_fileType = fileType;
    SetTypeTexts();
    if (fileType == 2) {
        for (QRadioButton* b : {m_storageButton, m_deviceButton, m_localButton, m_downloadServerButton})
            b->setEnabled(true);
        return;
    }
    m_localButton->setEnabled(false);
    m_downloadServerButton->setEnabled(false);
    // Pictures live on the recorder or the storage server.
    if (m_location != kRecLocationDevice) {
        m_location = kRecLocationStorage;
        m_storageButton->setChecked(true);
    }
    m_localButton->setChecked(false);
    m_downloadServerButton->setChecked(false);
}

void CDlgRecSearch::OnDeviceSelected(CVDvsDevice* device, int channel)
{
    if (device)
        UseSelectedDevice(device->GetId(), channel);
}

void CDlgRecSearch::UseSelectedDevice(int deviceId, int channel)
{
    // A selection that comes in during a search is dropped, in line with EnableControls, which
    // disables the vehicle button for that time. SetDevice itself has no such check.
    if (m_search)
        return;
    SetDevice(deviceId, channel);
}

void CDlgRecSearch::RefreshVehicleText()
{
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device) {
        m_vehicleText->clear();
        return;
    }
    // A negative channel means the vehicle as a whole, so its name stands alone; otherwise the
    // channel's name follows in brackets.
    if (m_channel < 0)
        m_vehicleText->setText(Q(device->GetName()));
    else
        m_vehicleText->setText(Q(device->GetName() + "(" +
                                 RecChannelName(CModelFormatLookup(m_model), device->GetIdno(), m_channel) + ")"));
}

void CDlgRecSearch::OnSelectVehicle()
{
    // The host works on copies, so the current vehicle and channel change only when ChooseDevice
    // returns true.
    int deviceId = m_deviceId, channel = m_channel;
    if (m_host.ChooseDevice(this, &deviceId, &channel))
        SetDevice(deviceId, channel);
}

void CDlgRecSearch::ReadPickers(int* year, int* month, int* day, int* begin, int* end) const
{
    const QDate d = m_day->date();
    *year = d.year();
    *month = d.month();
    *day = d.day();
    *begin = SecondsOfDay(m_begin->time());
    *end = SecondsOfDay(m_end->time());
}

// ---- Search ---------------------------------------------------------------------------

void CDlgRecSearch::OnSearch()
{
    // The same button starts and stops. Should the search end by itself while the question is
    // open, EndSearch finds m_search null and merely resets the controls.
    if (m_search) {
        if (AskLangOkCancel(27025, this) == IDOK)
            EndSearch();
        return;
    }
    StartSearch();
}

void CDlgRecSearch::StartSearch()
{
    int year, month, day, begin, end;
    ReadPickers(&year, &month, &day, &begin, &end);
    // An empty span is refused as well as a reversed one, and a span cannot run past midnight:
    // 22:00 to 02:00 compares 79200 with 7200 and is turned down.
    if (begin >= end) {
        ShowLangMessage(27029, this);
        m_begin->setFocus();
        return;
    }
    // Qt stacks override cursors, so each way out of this method from here on has to restore this
    // one exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device) {
        // The normal cursor is back before the vehicle choice opens. The method returns after the
        // choice, so the operator has to press the search button again.
        QApplication::restoreOverrideCursor();
        OnSelectVehicle();
        return;
    }
    // The number and the place are kept as they were at the start, because the place buttons stay
    // enabled during a search and the vehicle can change after it. OnPosted, OnDownload and
    // PlaybackSpan read the results with these kept values.
    m_searchIdNo = device->GetIdno();
    m_searchLocation = m_location;
    // The old results go only now, so a refused time span or a missing vehicle leaves the list as
    // it was.
    ClearResults();
    m_tabs->setCurrentIndex(0);
    ShowTabPage(0);
    // The search object belongs to this panel from here on and is deleted in EndSearch. Without a
    // factory it stays null.
    m_search = m_factories.createSearch ? m_factories.createSearch(m_location, m_fileType) : nullptr;
    // The -1 stands when no search object could be made, and it is then reported below like a
    // failed start.
    int result = -1;
    if (m_search) {
        m_search->Init(this);
        // The server protocol takes the identity number in the legacy code
        // page; the local recording library takes it as the recording was
        // opened with it (UTF-8), which names the device's folder.
        std::string idNo = m_searchIdNo;
        if (m_location != kRecLocationLocal) {
            char ansi[260];
            Utf8ToAnsiField(m_searchIdNo, ansi, sizeof(ansi));
            idNo = ansi;
        }
        // The tree counts channels from 0, as local recordings do; the
        // server from 1.
        const int channel = m_channel < 0 || m_location == kRecLocationLocal ? m_channel : m_channel + 1;
        result = m_search->Start(idNo.c_str(), channel, m_recordType, year, month, day, begin, end);
    }
    // The controls are locked even when Start failed; EndSearch below unlocks them again.
    EnableControls(false);
    m_searchButton->setText(Text(27026));
    QApplication::restoreOverrideCursor();
    // A search that did not start would never end by itself: report it and
    // end it.
    if (result != 0) {
        ShowMessage(Text(27033) + Q(GetErrorCodeText(result)), this);
        EndSearch();
    }
}

void CDlgRecSearch::EndSearch()
{
    // May be called with no search running, as the destructor can do. It then just resets the
    // controls and the numbering.
    if (m_search) {
        m_search->Stop();
        delete m_search;
        // With the pointer null, files and states that still arrive from the ended search are
        // turned away by OnPosted and OnSearchState. ShowTabPage also reads it to decide whether
        // downloads may start.
        m_search = nullptr;
    }
    EnableControls(true);
    m_searchButton->setText(Text(27009));
    // Files are inserted between others while the search runs, so the rows get their numbers once,
    // at the end.
    RenumberResults();
}

void CDlgRecSearch::EnableControls(bool on)
{
    m_vehicleButton->setEnabled(on);
    m_day->setEnabled(on);
    m_begin->setEnabled(on);
    m_end->setEnabled(on);
    // Download and export need listed rows, no running search and a place other than local.
    // ShowTabPage applies the same rule, so the two have to be changed together.
    const bool remote = m_location != kRecLocationLocal;
    m_downloadButton->setEnabled(on && remote && m_results->topLevelItemCount() > 0);
    m_exportButton->setEnabled(on && remote && m_results->topLevelItemCount() > 0);
}

void CDlgRecSearch::ClearResults()
{
    // The selection goes first, while every row's entry is still there to
    // be read by what follows the selection.
    m_results->clearSelection();
    // The tree deletes its items but not the entries they point to. Each entry is freed here,
    // before clear() takes the last pointer to it away.
    for (int row = 0; row < m_results->topLevelItemCount(); ++row)
        delete RecRowData<_IDNRecFileInfo>(m_results, row);
    m_results->clear();
    EnablePlayButton();
}

bool CDlgRecSearch::PictureSelected() const
{
    // A file kind of 1 marks a picture. One picture among several selected rows is enough to give
    // true.
    for (int row : RecSelectedRows(m_results))
        if (const _IDNRecFileInfo* file = ResultEntry(row); file && file->fileKind == 1)
            return true;
    return false;
}

void CDlgRecSearch::EnablePlayButton()
{
    // A picture has no span to play: the playback is offered for a selected
    // recording, or for the search conditions when nothing is selected.
    m_playButton->setEnabled(!PictureSelected());
}

void CDlgRecSearch::RenumberResults()
{
    for (int row = 0; row < m_results->topLevelItemCount(); ++row)
        m_results->topLevelItem(row)->setText(0, QString::number(row + 1));
    // The listed words (record type, file kind, location, channel) show
    // whole: a shown column before the file's grows to its widest cell.
    for (int column = 1; column < 8; ++column) {
        // The width before the resize is the lower limit, since resizing to the contents can also
        // shrink a column: 90 stays 90 for contents of 60 and becomes 130 for contents of 130. A
        // hidden column reports 0 and is left alone.
        const int width = m_results->columnWidth(column);
        if (width > 0) {
            m_results->resizeColumnToContents(column);
            m_results->setColumnWidth(column, std::max(width, m_results->columnWidth(column)));
        }
    }
}

bool CDlgRecSearch::event(QEvent* e)
{
    // Posted downloads states and found files are taken out first and reach the OnPosted
    // overloads; an event that is not one of these goes the normal way of a widget.
    return DeliverPosted(e) || QWidget::event(e);
}

void CDlgRecSearch::OnPosted(RecDownloadState state)
{
    m_queue->OnDownloadState(state.type, state.code);
}

void CDlgRecSearch::OnPosted(std::unique_ptr<_IDNRecFileInfo> owned)
{
    // The raw pointer is for reading only. The unique_ptr keeps the entry until the row takes it
    // over below, so an early return frees it.
    _IDNRecFileInfo* entry = owned.get();
    if (!entry || !m_search || !m_search->HasHandle())
        return; // a late file: freed
    // Sorted by begin second, equal ones in arrival order.
    int row = 0;
    const int count = m_results->topLevelItemCount();
    // Going on past equal values keeps the order of arrival: with rows at 100, 200, 200 and 300, a
    // new file at 200 is inserted as row 3, before the 300.
    while (row < count && RecRowData<_IDNRecFileInfo>(m_results, row)->beginSecond <= entry->beginSecond)
        ++row;
    auto* item = new QTreeWidgetItem;
    item->setText(1, Q(FormatEntryTime(*entry)));
    item->setText(2, Q(GetRecAlarmTypeText(entry->recordType, entry->searchKind == 2)));
    item->setText(3, Q(GetFileKindText(static_cast<int>(entry->fileKind))));
    std::string deviceName, channelName;
    // A vehicle that the model no longer holds still gets its row, with the device and channel
    // cells left empty.
    if (CVDvsDevice* device = m_model.devices.FindDeviceByIdno(m_searchIdNo)) {
        deviceName = device->GetName();
        // Channel 3 from a server is index 2 in the model's count; from a local search it stays 3.
        // The place is asked of the search itself, not of the buttons, which may have been changed
        // since.
        const int index = static_cast<int>(entry->channel) - (m_search->Location() == kRecLocationLocal ? 0 : 1);
        channelName = RecChannelName(CModelFormatLookup(m_model), m_searchIdNo, index);
    }
    item->setText(4, Q(deviceName));
    item->setText(5, Q(channelName));
    item->setText(6, Q(GetRecLocationText(static_cast<int>(entry->searchKind))));
    item->setText(7, Q(FormatSizeMB(entry->fileSize)));
    item->setText(8, Q(AnsiFieldToUtf8(entry->path, sizeof(entry->path))));
    // From here the row owns the entry, stored as a number in the item's data. ClearResults is the
    // place that turns it back into a pointer and deletes it.
    item->setData(0, kRecRowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(owned.release())));
    m_results->insertTopLevelItem(row, item);
}

void CDlgRecSearch::OnSearchState(int type, int code)
{
    // A state that arrives after the search has ended is ignored, so it can neither show a message
    // nor end anything twice.
    if (!m_search || !m_search->HasHandle())
        return;
    // Type 1 is a failure with its error code and type 3 the end of the search. Other types change
    // nothing here.
    if (type == 1) {
        ShowMessage(Text(27033) + Q(GetErrorCodeText(code)), this);
        EndSearch();
    } else if (type == 3) {
        EndSearch();
    }
}

const _IDNRecFileInfo* CDlgRecSearch::ResultEntry(int row) const
{
    // The row stays the owner. The pointer holds until ClearResults, so an entry that has to last
    // longer is copied, as OnDownload does.
    return RecRowData<_IDNRecFileInfo>(m_results, row);
}

void CDlgRecSearch::OnDblclkResults()
{
    if (m_location != kRecLocationLocal) {
        // Found pictures open in the picture preview at the row.
        std::vector<_IDNRecFileInfo> pictures;
        for (int row = 0; row < m_results->topLevelItemCount(); ++row)
            if (const _IDNRecFileInfo* entry = ResultEntry(row))
                pictures.push_back(*entry);
        // The row number serves as index into the copied entries, which is right only if no row
        // was left out; hence the comparison of the two counts. The first entry's kind decides for
        // the whole list, and with nothing selected the preview opens at 0.
        const auto selected = RecSelectedRows(m_results);
        if (!pictures.empty() && pictures.front().fileKind == 1 &&
            static_cast<int>(pictures.size()) == m_results->topLevelItemCount())
            m_host.PreviewPictures(this, pictures, selected.empty() ? 0 : selected.front());
        return;
    }
    const auto rows = RecSelectedRows(m_results);
    if (rows.empty())
        return;
    // A local result is a file on this machine, so its folder is shown with the first selected
    // file.
    const _IDNRecFileInfo* entry = ResultEntry(rows.front());
    const std::string path = AnsiFieldToUtf8(entry->path, sizeof(entry->path));
    m_host.ShowInFolder(path);
}

std::vector<int> CDlgRecSearch::ResultsMenuCommands() const
{
    // Local files are not offered for download, and without a selection there is nothing to act
    // on. OnResultsMenu uses just the emptiness of this list and adds its one entry itself.
    if (m_location == kRecLocationLocal || RecSelectedRows(m_results).empty())
        return {};
    return {32863};
}

void CDlgRecSearch::OnResultsMenu(const QPoint&)
{
    if (ResultsMenuCommands().empty())
        return;
    // The menu can live on the stack because exec returns only after it has closed.
    QMenu menu(this);
    menu.addAction(Text(27052), this, [this] { OnDownload(); });
    menu.exec(QCursor::pos());
}

std::vector<uint8_t> CDlgRecSearch::DragBytesOfSelection() const
{
    const auto rows = RecSelectedRows(m_results);
    if (rows.empty())
        return {};
    // The entry travels as a plain byte copy of the struct, so the receiver of the drag must use
    // the same layout. With several rows selected, the first one is taken.
    const auto* entry = reinterpret_cast<const uint8_t*>(ResultEntry(rows.front()));
    return std::vector<uint8_t>(entry, entry + sizeof(_IDNRecFileInfo));
}

void CDlgRecSearch::OnDragResult()
{
    const std::vector<uint8_t> bytes = DragBytesOfSelection();
    if (bytes.empty())
        return;
    auto* mime = new QMimeData;
    mime->setData("V_FILE_DRAG",
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    // The drag object takes over the mime data, and Qt deletes the drag itself once it is done, so
    // neither is deleted here. exec returns when the drag has ended.
    auto* drag = new QDrag(m_results);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void CDlgRecSearch::OnExport()
{
    m_host.ExportList(this, m_results, T(80500));
}

// Page 0 is the results, any other page the downloads. This shows and hides the widgets but does
// not move the tab bar, so code that changes the page sets the tab index as well. The direct call
// is still needed then, because an unchanged index emits no signal.
void CDlgRecSearch::ShowTabPage(int page)
{
    const bool results = page == 0;
    m_results->setVisible(results);
    m_downloads->setVisible(!results);
    m_downloadButton->setVisible(results);
    m_exportButton->setVisible(results);
    m_openFolderButton->setVisible(!results);
    m_folderButton->setVisible(!results);
    m_deleteButton->setVisible(!results);
    const bool remote = m_location != kRecLocationLocal;
    m_downloadButton->setEnabled(!m_search && remote && m_results->topLevelItemCount() > 0);
    m_exportButton->setEnabled(!m_search && remote && m_results->topLevelItemCount() > 0);
    m_deleteButton->setEnabled(m_downloads->topLevelItemCount() > 0);
}

RecPlaybackSpan CDlgRecSearch::PlaybackSpan() const
{
    // The span starts out as the search conditions. The first selected recording that passes the
    // tests below replaces them; if none does, the conditions stand.
    RecPlaybackSpan span;
    span.deviceId = m_deviceId;
    span.channel = m_channel;
    ReadPickers(&span.year, &span.month, &span.day, &span.beginSecond, &span.endSecond);
    for (int row : RecSelectedRows(m_results)) {
        // A recording has to lie within one day: one from 23:50 to 00:10 with the seconds 85800 to
        // 87000 exceeds 86400 and is passed over, and so is one with an empty or reversed span.
        const _IDNRecFileInfo* file = ResultEntry(row);
        // A picture has no span to play.
        if (!file || file->fileKind == 1 || file->endSecond <= file->beginSecond || file->endSecond > 86400)
            continue;
        // The length is limited to the field, so a number that fills it without a terminating zero
        // is still read correctly. If the model does not know the number, the vehicle chosen in
        // the panel stays.
        const std::string idNo(file->idNo, strnlen(file->idNo, sizeof file->idNo));
        if (CVDvsDevice* device = m_model.devices.FindDeviceByIdno(idNo))
            span.deviceId = device->GetId();
        // The server counts a recording's channels from 1, the dialog
        // from 0, as the results list shows them.
        span.channel = static_cast<int>(file->channel) - (m_searchLocation == kRecLocationLocal ? 0 : 1);
        span.year = static_cast<int>(file->year);
        span.month = static_cast<int>(file->month);
        span.day = static_cast<int>(file->day);
        span.beginSecond = static_cast<int>(file->beginSecond);
        span.endSecond = static_cast<int>(file->endSecond);
        break;
    }
    return span;
}

void CDlgRecSearch::OnPlayRecord()
{
    // The same condition disables the play button; it is tested again for a call that does not
    // come from the button.
    if (PictureSelected())
        return;
    m_host.OpenPlayback(PlaybackSpan());
}

// ---- Download queue ----------------------------------------------------------------------

const RecDownloadItem* CDlgRecSearch::DownloadItem(int row) const
{
    return m_queue->Item(row);
}

int CDlgRecSearch::RunningDownloadRow() const
{
    return m_queue->RunningRow();
}

void CDlgRecSearch::OnDownload()
{
    std::vector<_IDNRecFileInfo> queued, fresh;
    // The selection is split in two: files the queue already has are reported, the others are
    // queued. One duplicate therefore does not hold back the rest.
    for (int row : RecSelectedRows(m_results)) {
        // A copy, so that filling in the vehicle's number below leaves the row's own entry
        // unchanged.
        _IDNRecFileInfo file = *ResultEntry(row);
        // The searched vehicle's number travels with the file.
        if (!file.idNo[0])
            Utf8ToAnsiField(m_searchIdNo, file.idNo, sizeof(file.idNo));
        (m_queue->Contains(file) ? queued : fresh).push_back(file);
    }
    if (!queued.empty())
        m_queue->ReportAlreadyQueued(queued);
    // The view moves to the downloads tab only when Queue returns true; otherwise the operator
    // stays with the results and the selection.
    if (!fresh.empty() && m_queue->Queue(fresh)) {
        m_tabs->setCurrentIndex(1);
        ShowTabPage(1);
    }
}

void CDlgRecSearch::OnStopDownload()
{
    m_queue->StopSelected();
}

void CDlgRecSearch::OnContinueDownload()
{
    m_queue->ContinueSelected();
}

void CDlgRecSearch::OnDeleteDownload()
{
    // After a deletion the buttons are worked out again, since the delete button is disabled once
    // the list is empty.
    if (m_queue->DeleteSelected())
        ShowTabPage(m_tabs->currentIndex());
}

void CDlgRecSearch::OnOpenFolder()
{
    m_queue->OpenFolder();
}

void CDlgRecSearch::OnSetDownloadFolder()
{
    m_queue->ChooseFolder();
}

std::vector<int> CDlgRecSearch::DownloadsMenuCommands() const
{
    return m_queue->MenuCommands();
}

void CDlgRecSearch::OnDownloadsMenu(const QPoint&)
{
    QMenu menu(this);
    // The queue decides which commands are offered and in which order. A number without a case
    // here adds no entry, so a new command needs a case in this switch too.
    for (int command : DownloadsMenuCommands()) {
        switch (command) {
        case 32859:
            menu.addAction(Text(27041), this, [this] { OnOpenFolder(); });
            break;
        case 32857:
            menu.addAction(Text(27039), this, [this] { OnStopDownload(); });
            break;
        case 32858:
            menu.addAction(Text(27043), this, [this] { OnContinueDownload(); });
            break;
        case 32860:
            menu.addAction(Text(27040), this, [this] { OnDeleteDownload(); });
            break;
        case 32881:
            menu.addAction(Text(27060), this, [this] { OnSetDownloadFolder(); });
            break;
        default:
            break;
        }
    }
    menu.exec(QCursor::pos());
}

void CDlgRecSearch::OnDblclkDownloads()
{
    m_queue->OpenSelected();
}
