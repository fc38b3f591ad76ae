/*
 * Shows the activity log of one or all users within a date-time range, a page at a time. Showing
 * the widget starts the user-list download: its callback gathers records on the server client's
 * thread under m_usersMutex, and the finish message, posted to the interface thread, fills the
 * combo box. Queries are refused until then. OnQuery stores the user ids and the range, StartQuery
 * opens a session for m_page, and the rows and the end message come back as posts. The page
 * buttons repeat the stored query with another m_page. While m_queryHandle is held, a query is
 * running.
 */
#include "client/settings/widgets/CDlgLogUsr.h"

#include "base/CodePage.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The two message types that end a download; HandleUserListMsg and HandleLogMsg ignore other
// values.
constexpr int kMsgFailed = 1, kMsgFinished = 3;

// Copies with memcpy because a field inside a byte block need not be aligned for an int32_t. The
// caller must make sure that four bytes exist at offset; they are taken in the machine's own byte
// order.
int32_t ReadI32(const uint8_t* bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// A textId of 0 gives an empty label that is filled later, as the status and page texts are.
QLabel* Label(QWidget* parent, const char* id, int textId)
{
    auto* label = new QLabel(textId ? LangText(textId) : QString(), parent);
    label->setObjectName(id);
    return label;
}

QPushButton* Button(QWidget* parent, const char* id, int textId)
{
    auto* button = new QPushButton(LangText(textId), parent);
    button->setObjectName(id);
    return button;
}

} // namespace

// With a null calls the page uses BrevantUserLogCalls(). m_calls is a reference, so an object
// passed in must outlive the page. The signals are connected last, so setting up the controls runs
// no handler.
CDlgLogUsr::CDlgLogUsr(QWidget* parent, IUserLogCalls* calls)
    : QWidget(parent), m_calls(calls ? *calls : BrevantUserLogCalls())
{
    setObjectName("195");
    m_users = new QComboBox(this);
    m_users->setObjectName("1119");
    const QDate today = QDate::currentDate();
    m_beginDate = new CDatePicker(today, this);
    m_beginDate->setObjectName("1222");
    m_beginDate->setCalendarPopup(true);
    m_endDate = new CDatePicker(today, this);
    m_endDate->setObjectName("1223");
    m_endDate->setCalendarPopup(true);
    // The default range is the whole of today: 00:00:00 to 23:59:59 with the same date in both
    // pickers.
    m_beginTime = new CTimePicker(QTime(0, 0, 0), this);
    m_beginTime->setObjectName("1224");
    m_beginTime->setDisplayFormat("HH:mm:ss");
    m_endTime = new CTimePicker(QTime(23, 59, 59), this);
    m_endTime->setObjectName("1225");
    m_endTime->setDisplayFormat("HH:mm:ss");
    m_queryButton = Button(this, "1226", 35007);
    m_previous = Button(this, "1216", 37012);
    m_next = Button(this, "1217", 37011);
    // Hidden until EndQuery finds rows in the list.
    m_previous->hide();
    m_next->hide();
    m_status = Label(this, "1110", 0);
    m_pageText = Label(this, "1162", 0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1227");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({LangText(20001), LangText(35102), LangText(20016), LangText(20017)});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 120);
    m_list->setColumnWidth(2, 120);
    m_list->setColumnWidth(3, 240);

    auto* conditions = new QGridLayout;
    conditions->addWidget(Label(this, "1034", 35101), 0, 0);
    conditions->addWidget(m_users, 0, 1);
    conditions->addWidget(Label(this, "1228", 35005), 0, 2);
    conditions->addWidget(m_beginDate, 0, 3);
    conditions->addWidget(m_beginTime, 0, 4);
    conditions->addWidget(Label(this, "1229", 35006), 1, 2);
    conditions->addWidget(m_endDate, 1, 3);
    conditions->addWidget(m_endTime, 1, 4);
    conditions->addWidget(m_queryButton, 0, 5, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_pageText);
    bottom->addWidget(m_previous);
    bottom->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(conditions);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    connect(m_queryButton, &QPushButton::clicked, this, &CDlgLogUsr::OnQuery);
    connect(m_previous, &QPushButton::clicked, this, &CDlgLogUsr::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &CDlgLogUsr::OnNext);
    connect(m_users, qOverload<int>(&QComboBox::currentIndexChanged), this, &CDlgLogUsr::OnUserChanged);
}

// EndQuery and ClearRows still use the child widgets. These exist here because Qt deletes them
// later, in the base class destructor.
CDlgLogUsr::~CDlgLogUsr()
{
    // Each session's end joins its thread, before the members its callbacks
    // reach (the users' lock and list) go: no callback runs after this.
    if (m_queryHandle)
        EndQuery();
    CloseUserList();
    ClearRows();
}

// Each show asks for the user list again until one download has finished, which is how a failed
// download gets another try.
void CDlgLogUsr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnSetActive();
}

// ---- User list ---------------------------------------------------------------------------

void CDlgLogUsr::CloseUserList()
{
    m_userList.Reset();
}

void CDlgLogUsr::OnSetActive()
{
    if (m_usersLoaded)
        return;
    // The old session must end before m_usersLoading is cleared: its end joins the thread, so no
    // late record lands in the emptied list.
    CloseUserList();
    // Clearing may signal an index change; OnUserChanged ignores it because m_usersLoaded is still
    // false.
    m_users->clear();
    m_userRecords.clear();
    {
        std::lock_guard lock(m_usersMutex);
        m_usersLoading.clear();
    }
    const int opened = m_calls.OpenUserList(m_userList.Receive());
    const VADERID_HANDLE handle = m_userList.Get();
    if (opened != 0 || !handle) {
        m_userList.Reset();
        // This server gives no user list: the log cannot be queried here.
        m_status->setText(LangText(35023));
        m_queryButton->setEnabled(false);
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        return;
    }
    // Both callbacks are in place before the start, so that no early record or message is missed.
    m_calls.SetUserListMsgCB(handle, this, &CDlgLogUsr::OnUserListMsg);
    m_calls.SetUserListDataCB(handle, this, &CDlgLogUsr::OnUserListData);
    if (m_calls.StartUserList(handle) != 0) {
        CloseUserList();
        m_status->setText(LangText(35023));
        m_queryButton->setEnabled(false);
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        return;
    }
    m_status->setText(LangText(35022));
}

void CDlgLogUsr::OnUserListMsg(int type, int value, void* user)
{
    PostTo(static_cast<CDlgLogUsr*>(user), UserListMsg{type, value});
}

// Runs on the server client's thread, so it touches no widget, only m_usersLoading under the lock.
// Kinds other than 0 are skipped. The id is the first four bytes and the name field takes the rest
// of the record.
void CDlgLogUsr::OnUserListData(int kind, const void* record, void* user)
{
    if (kind != 0 || !record)
        return;
    auto* page = static_cast<CDlgLogUsr*>(user);
    const auto* bytes = static_cast<const uint8_t*>(record);
    UserRecord entry{ReadI32(bytes, 0),
                     AnsiFieldToUtf8(reinterpret_cast<const char*>(bytes + 4), kUserRecordBytes - 4)};
    std::lock_guard lock(page->m_usersMutex);
    page->m_usersLoading.push_back(std::move(entry));
}

void CDlgLogUsr::HandleUserListMsg(int type, int)
{
    // A message can still be queued when its session has been closed; without a session it is
    // ignored.
    if (!m_userList)
        return;
    if (type == kMsgFailed) {
        // m_usersLoaded is not set on failure, so a page without a list tries again at its next
        // show.
        m_status->setText(LangText(35023));
        return;
    }
    if (type != kMsgFinished)
        return;
    m_status->setText(LangText(35024));
    {
        std::lock_guard lock(m_usersMutex);
        // Copied under the lock because the session stays open and its callback could still
        // append. The interface thread then reads m_userRecords without locking.
        m_userRecords = m_usersLoading;
    }
    // Refilling moves the current index; blocked, it does not reach OnUserChanged.
    const QSignalBlocker block(m_users);
    m_users->clear();
    // Entry 0 stands for all users and carries -1 instead of an id, so the first user sits at
    // index 1. OnQuery relies on both.
    m_users->addItem(LangText(35103), -1);
    for (const UserRecord& user : m_userRecords)
        m_users->addItem(QString::fromStdString(user.name), user.id);
    m_users->setCurrentIndex(0);
    m_usersLoaded = true;
    // Undoes the disabling left by an earlier attempt that could not open or start the list.
    m_queryButton->setEnabled(true);
}

// The result points into m_userRecords and is valid until that vector is refilled. An unknown id
// gives null.
const CDlgLogUsr::UserRecord* CDlgLogUsr::FindUser(int id) const
{
    for (const UserRecord& user : m_userRecords)
        if (user.id == id)
            return &user;
    return nullptr;
}

// ---- Query -------------------------------------------------------------------------------

void CDlgLogUsr::OnQuery()
{
    if (!m_usersLoaded)
        return;
    // The query button also cancels: SetConditionsEnabled leaves it enabled during a query, and a
    // second press ends the session but keeps the rows already listed.
    if (m_queryHandle) {
        EndQuery();
        return;
    }
    const QDate beginDate = m_beginDate->date(), endDate = m_endDate->date();
    // Dates are checked first so that the focus lands on the date field. A reversal found later
    // lies in the times of one day, such as 10:00 to 09:00, and moves the focus to the begin time.
    if (beginDate > endDate) {
        ShowLangMessage(35009, this);
        m_beginDate->setFocus();
        return;
    }
    const QTime beginTime = m_beginTime->time(), endTime = m_endTime->time();
    const settings::UserLogTime begin = settings::MakeUserLogTime(
        beginDate.year(), beginDate.month(), beginDate.day(), beginTime.hour(), beginTime.minute(), beginTime.second());
    const settings::UserLogTime end = settings::MakeUserLogTime(endDate.year(), endDate.month(), endDate.day(),
                                                                endTime.hour(), endTime.minute(), endTime.second());
    // Begin and end compare as whole date-times: Monday 08:00 to Tuesday
    // 07:00 is a valid range.
    if (settings::IsReversedRange(begin, end)) {
        ShowLangMessage(35009, this);
        m_beginTime->setFocus();
        return;
    }
    ClearRows();
    m_previous->hide();
    m_next->hide();
    // Remembered so that OnUserChanged can tell whether the rows shown still belong to the
    // selected entry.
    m_lastQueryIndex = m_users->currentIndex();
    m_queryIds.clear();
    if (m_users->currentData().toInt() == -1) {
        // Starts at 1 to leave out the all-users entry: with three users count() is 4 and i runs
        // from 1 to 3.
        for (int i = 1; i < m_users->count(); ++i)
            m_queryIds.push_back(static_cast<uint32_t>(m_users->itemData(i).toInt()));
    } else {
        m_queryIds.push_back(static_cast<uint32_t>(m_users->currentData().toInt()));
    }
    // Paging reuses these stored values and m_queryIds, not the controls, so editing a date
    // between two pages does not change the query being paged.
    m_begin = begin;
    m_end = end;
    m_paging = false;
    m_page = 0;
    StartQuery();
}

// Expects no query to be held, which its callers check, and m_page already set, since the page
// number is given when the session is opened.
void CDlgLogUsr::StartQuery()
{
    ClearRows();
    if (m_calls.OpenLogQuery(m_queryHandle.Receive(), m_page, settings::kUserLogPageRows) != 0 || !m_queryHandle) {
        m_queryHandle.Reset();
        ShowMessage(LangText(35011) + QString::fromStdString(GetErrorCodeText(1)), this);
        return;
    }
    const VADERID_HANDLE handle = m_queryHandle.Get();
    m_calls.SetLogMsgCB(handle, this, &CDlgLogUsr::OnLogMsg);
    m_calls.SetLogDataCB(handle, this, &CDlgLogUsr::OnLogData);
    uint32_t begin[2], end[2];
    settings::UserLogTimePair(m_begin, begin);
    settings::UserLogTimePair(m_end, end);
    // Locked until EndQuery, which every ending passes through.
    SetConditionsEnabled(false);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    // A refused start takes the same path as a failure message: the session is closed, the
    // controls are unlocked, the error is shown and the page buttons are set.
    if (m_calls.StartLogQuery(handle, m_queryIds.data(), static_cast<int>(m_queryIds.size()), begin, end) != 0)
        HandleLogMsg(kMsgFailed, 1);
}

void CDlgLogUsr::OnLogMsg(int type, int code, void* user)
{
    PostTo(static_cast<CDlgLogUsr*>(user), LogMsg{type, code});
}

// The record is copied because the row is handled later, on the interface thread. The new array is
// zero-filled, so a short record leaves zeros at its end, and a longer one is cut to the array's
// size.
void CDlgLogUsr::OnLogData(int, const void* record, int length, void* user)
{
    if (!record || length <= 0)
        return;
    auto row = std::make_unique<std::array<uint8_t, kUserLogRowBytes>>();
    std::memcpy(row->data(), record, std::min<size_t>(static_cast<size_t>(length), row->size()));
    PostTo(static_cast<CDlgLogUsr*>(user), std::move(row));
}

// Takes ownership of row: it is either deleted here or kept in m_rows for ClearRows to free. Rows
// are dropped when no query is held or when their user id is not in the loaded list.
void CDlgLogUsr::HandleLogRow(std::array<uint8_t, kUserLogRowBytes>* row)
{
    if (!m_queryHandle) {
        delete row;
        return;
    }
    const uint8_t* bytes = row->data();
    const UserRecord* user = FindUser(ReadI32(bytes, 0));
    if (!user) {
        delete row;
        return;
    }
    int32_t t[6];
    // Six integers from year to second, the last at 8 + 4 * 5 = 28. They end at byte 32, where the
    // 64-byte text field begins.
    for (int i = 0; i < 6; ++i)
        t[i] = ReadI32(bytes, 8 + 4 * static_cast<size_t>(i));
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromLatin1(when));
    item->setText(1, QString::fromStdString(user->name));
    item->setText(2, LangText(settings::UserLogTypeTextId(ReadI32(bytes, 4))));
    item->setText(3, QString::fromStdString(AnsiFieldToUtf8(reinterpret_cast<const char*>(bytes + 32), 64)));
    m_rows.push_back(row);
}

// EndQuery disables both page buttons, so their final state must be set after it, from the
// outcome, the direction asked for, the page and the number of rows.
void CDlgLogUsr::HandleLogMsg(int type, int value)
{
    if (!m_queryHandle || (type != kMsgFailed && type != kMsgFinished))
        return;
    const int rows = m_list->topLevelItemCount();
    EndQuery();
    if (type == kMsgFailed)
        ShowMessage(LangText(35011) + QString::fromStdString(GetErrorCodeText(value)), this);
    const settings::PageButtons buttons =
        settings::PageButtonsAfterQuery(type == kMsgFailed, m_paging, m_nextAsked, m_page, rows);
    m_previous->setEnabled(buttons.previous);
    m_next->setEnabled(buttons.next);
}

// Ends the session but leaves the rows in place. The page buttons become visible if there are
// rows, yet stay disabled; HandleLogMsg enables them after a normal end, while a cancelled query
// leaves them off.
void CDlgLogUsr::EndQuery()
{
    m_queryHandle.Reset();
    SetConditionsEnabled(true);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    const bool any = m_list->topLevelItemCount() > 0;
    m_previous->setVisible(any);
    m_next->setVisible(any);
    if (m_page == 0 || m_page == 2)
        SetPageText(true);
}

// m_page counts from 0 and is shown from 1, so page 0 reads as 1. The flag only decides whether a
// space follows the comma.
void CDlgLogUsr::SetPageText(bool blank)
{
    m_pageText->setText(QString(blank ? "%1 %2, %3 %4" : "%1 %2,%3 %4")
                            .arg(LangText(35021))
                            .arg(settings::kUserLogPageRows)
                            .arg(LangText(35027))
                            .arg(m_page + 1));
}

// m_page changes before StartQuery, which opens the session with it. m_nextAsked tells
// PageButtonsAfterQuery which direction was taken.
void CDlgLogUsr::OnPrevious()
{
    if (m_queryHandle || m_page == 0)
        return;
    --m_page;
    m_paging = true;
    m_nextAsked = false;
    StartQuery();
    SetPageText(false);
}

void CDlgLogUsr::OnNext()
{
    if (m_queryHandle)
        return;
    ++m_page;
    m_paging = true;
    m_nextAsked = true;
    StartQuery();
    SetPageText(true);
}

// Rows of the last query are removed once another entry is chosen. After a query on entry 2, a
// change to entry 0 empties the list; an index equal to the queried one changes nothing.
void CDlgLogUsr::OnUserChanged(int index)
{
    if (index == m_lastQueryIndex || !m_usersLoaded)
        return;
    SetPageText(true);
    ClearRows();
    m_previous->hide();
    m_next->hide();
}

// m_rows holds owning raw pointers, so they are deleted here before the vector is emptied.
void CDlgLogUsr::ClearRows()
{
    m_list->clear();
    for (auto* row : m_rows)
        delete row;
    m_rows.clear();
}

void CDlgLogUsr::SetConditionsEnabled(bool on)
{
    for (QWidget* control :
         {static_cast<QWidget*>(m_users), static_cast<QWidget*>(m_beginDate), static_cast<QWidget*>(m_endDate),
          static_cast<QWidget*>(m_beginTime), static_cast<QWidget*>(m_endTime)})
        control->setEnabled(on);
}

// Posts from the callbacks are delivered here, on the interface thread; other events go on to
// QWidget.
bool CDlgLogUsr::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

// ---- The sheet -----------------------------------------------------------------------------

void CUserLogSheet::Run(QWidget* parent, int)
{
    // The sheet lives on the stack and exec() blocks until it is closed. Leaving the function
    // destroys the page with it, which ends a running download or query.
    QDialog sheet(parent);
    sheet.setObjectName("UserLogSheet");
    sheet.setWindowTitle(LangText(35001));
    auto* tabs = new QTabWidget(&sheet);
    tabs->addTab(new CDlgLogUsr(tabs, m_calls), LangText(35003));
    auto* close = new QPushButton(LangText(10002), &sheet);
    QObject::connect(close, &QPushButton::clicked, &sheet, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    sheet.resize(760, 480);
    sheet.exec();
}
