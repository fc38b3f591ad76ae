/*
 * Sends the traffic commands of one or many devices and shows their replies. In the two
 * single-device dialogs a command goes out with a handle, and its reply returns as a posted event
 * that ends in the OnPosted of its tag, where the handle is reset. CDlgDev3gConfig keeps the
 * values last read in m_block, changes them from its fields to send a setting, and opens
 * CDlg3gFlowManualAdjust for a correction. CDlgDev3gFlowStatistic shares a ReadWindow with the
 * library's thread, so the window's counters are used under its lock, while rows are made on the
 * user-interface thread.
 */
#include "client/device/CDlgDev3gFlow.h"

#include "client/controls/CXListCtrl.h"
#include "client/device/DeviceDialogKit.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/export/CExportData.h"
#include "client/model/CDevGet3gInfo.h"
#include "client/model/CVMgrDevice.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using namespace devkit;

namespace {

// The upper bound OnOk names in its message; the check itself is made in CheckAdjustText, so the
// two have to agree.
constexpr int kMaxAdjustMb = 10240;

// Without a device the commands still go to the library, with an empty string. Callers pass
// c_str() of the returned temporary, which lives until the library call has returned and no
// longer.
std::string IdnoOf(const CVDvsDevice* device)
{
    return device ? device->GetIdno() : std::string();
}

// A reply's error code (23 without a reply).
int CodeOf(const _IDNMngCmdMsg* reply)
{
    return reply ? reply->errorCode : 23;
}

} // namespace

// ---- CDlg3gFlowManualAdjust -------------------------------------------------------------------

CDlg3gFlowManualAdjust::CDlg3gFlowManualAdjust(QWidget* parent) : QDialog(parent), m_live(this)
{
    setObjectName("258");
    setWindowTitle(T(68036));
    auto* form = new QFormLayout;
    m_edit = devkit::Field(form, 68008, "1000", false);
    auto* unit = new QLabel(T(68009), this);
    unit->setObjectName("1305");
    form->addRow(QString(), unit);
    m_ok = Button(this, "1", 68033);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlg3gFlowManualAdjust::~CDlg3gFlowManualAdjust()
{
    // Both are given back in the body, while the dialog's members and its QDialog base are still
    // whole; the command was handed m_live.User() and may still be out.
    m_live.Release();
    m_handle.Reset();
}

QString CDlg3gFlowManualAdjust::Text() const
{
    return m_edit->text();
}

void CDlg3gFlowManualAdjust::OnOk()
{
    // The check also runs on the press that cancels a pending command. The field is disabled
    // meanwhile, so the text that passed before the send passes again and the press reaches the
    // test of m_handle.
    int whole = 0;
    if (!CheckAdjustText(m_edit->text().toStdString(), &whole)) {
        ShowMessage(QString("%1 %2~%3").arg(T(68035)).arg(0).arg(kMaxAdjustMb), this);
        return;
    }
    if (m_handle) {
        // Pending: stop waiting, nothing is sent.
        m_ok->setText(T(68033));
        m_edit->setEnabled(true);
        m_handle.Reset();
        return;
    }
    const int code = VADERID_MCAdjustNetFlowStatistics(IdnoOf(m_pDevice).c_str(), whole, m_live.User(),
                                                       &PostReplyTo<CDlg3gFlowManualAdjust, CDlg3gFlowManualAdjust>,
                                                       m_handle.Receive());
    // A refused send gets no reply, so the dialog stays open with its field enabled for another
    // try.
    if (code != 0) {
        ShowLangMessage(68032, this);
        return;
    }
    // From here the text is frozen at the amount sent, which OnCorrect later reads through Text().
    // OnPosted or a second press on the button enables the field again.
    m_edit->setEnabled(false);
    m_ok->setText(T(68034));
}

bool CDlg3gFlowManualAdjust::event(QEvent* event)
{
    // Posted replies are tried first; an event that is not one goes on to QDialog, without which
    // the dialog would neither paint nor close properly.
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlg3gFlowManualAdjust::OnPosted(CCommandReply<CDlg3gFlowManualAdjust> posted)
{
    const _IDNMngCmdMsg* reply = posted.message.get();
    // The handle goes back before the message is shown, so the command no longer counts as
    // pending. The reply stays readable because posted holds the message until this method
    // returns.
    m_handle.Reset();
    m_edit->setEnabled(true);
    // A missing reply counts as a failure. The dialog is accepted in both cases, so its result
    // alone does not tell success; OnCorrect tests m_success too.
    m_success = reply && reply->errorCode == 0;
    ShowLangMessage(m_success ? 68031 : 68032, this);
    accept();
}

// ---- CDlgDev3gConfig --------------------------------------------------------------------------

CDlgDev3gConfig::CDlgDev3gConfig(QWidget* parent) : QDialog(parent), m_live(this)
{
    setObjectName("237");
    auto* usage = new QGroupBox(T(68019), this);
    auto* usageForm = new QFormLayout(usage);
    // The last argument becomes the edit's object name, by which the member Field finds it:
    // Field(1005) looks for "1005". A number changed here must change in the callers too, as they
    // use the result without a null check. The devkit:: prefix is needed because the member Field
    // hides the kit's function inside this class.
    devkit::Field(usageForm, 68007, "1000");
    devkit::Field(usageForm, 68008, "1001");
    devkit::Field(usageForm, 68040, "1003");
    devkit::Field(usageForm, 68011, "1002");
    devkit::Field(usageForm, 68041, "1004");
    auto* package = new QGroupBox(T(68018), this);
    auto* form = new QFormLayout(package);
    m_monitor = new QComboBox(this);
    m_monitor->setObjectName("1281");
    // The order of the two items is the value sent: the index, 0 or 1, goes into m_block[0], and
    // ShowRecord selects 1 for any value other than 0.
    m_monitor->addItem(T(61023));
    m_monitor->addItem(T(61022));
    m_monitor->setCurrentIndex(1);
    form->addRow(T(68013), m_monitor);
    devkit::Field(form, 68040, "1005", false);
    devkit::Field(form, 68015, "1007", false);
    devkit::Field(form, 68016, "1008", false);
    devkit::Field(form, 68042, "1009", false);
    m_status = new QLabel(this);
    m_status->setObjectName("1282");
    m_ok = Button(this, "1", 60007);
    QPushButton* refresh = Button(this, "3", 39818);
    m_clearButton = Button(this, "1014", 68021);
    m_correct = Button(this, "1015", 68020);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_correct, m_clearButton, refresh})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(usage);
    layout->addWidget(package);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_correct, &QPushButton::clicked, this, [this] { OnCorrect(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Taken once, before OnInitDialog starts the first read, so SetToday can still replace both
    // values before ShowRecord counts the days with them.
    const QDate today = QDate::currentDate();
    m_today = today.day();
    m_monthDays = DaysInMonth(today.year(), today.month());
}

CDlgDev3gConfig::~CDlgDev3gConfig()
{
    m_live.Release();
    m_read.Reset();
    m_set.Reset();
    m_clear.Reset();
}

QLineEdit* CDlgDev3gConfig::Field(int control) const
{
    return findChild<QLineEdit*>(QString::number(control));
}

bool CDlgDev3gConfig::SettingsEnabled() const
{
    // The button stands for the whole group, since EnableSettings switches it together with the
    // fields, the combo box and the other two buttons.
    return m_ok->isEnabled();
}

void CDlgDev3gConfig::EnableSettings(bool on)
{
    // Refresh and cancel are left out on purpose of this group: they stay usable while a command
    // is out and after a failed read, when the rest is off.
    for (int control : {1005, 1009, 1007, 1008})
        Field(control)->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(m_monitor), static_cast<QWidget*>(m_correct),
                       static_cast<QWidget*>(m_clearButton), static_cast<QWidget*>(m_ok)})
        w->setEnabled(on);
}

int CDlgDev3gConfig::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgDev3gConfig::OnInitDialog()
{
    setWindowTitle(T(68001) + (m_pDevice ? "-" + Q(m_pDevice->GetName()) : QString()));
    OnRefresh();
}

void CDlgDev3gConfig::OnRefresh()
{
    // The settings stay off until the read's OnPosted has a valid record. After a refused send or
    // a failed reply, pressing refresh is the way to try again.
    EnableSettings(false);
    m_read.Reset();
    const int code = VADERID_MCReadNetFlowStatistics(IdnoOf(m_pDevice).c_str(), m_live.User(),
                                                     &PostReplyTo<CDlgDev3gConfig, ReadTag>, m_read.Receive());
    m_status->setText(code == 0 ? T(68024) : T(68023) + CodeText(code));
}

// Values 0 to 5 are the block OnConfigure sends back; values 6 and 7 are shown only and count in
// hundredths, while value 1 is in whole units.
void CDlgDev3gConfig::ShowRecord(const FlowRecord& r)
{
    const int* v = r.values;
    Field(1000)->setText(Q(Hundredths(v[6])));
    Field(1001)->setText(Q(Hundredths(v[7])));
    Field(1003)->setText(QString::number(v[1]));
    // The whole units are brought to hundredths before subtracting: with v[1] = 500 and v[7] =
    // 12345 it is 50000 - 12345 = 37655. The 64-bit cast comes before the product, which would
    // overflow an int from v[1] = 21474837 on.
    Field(1002)->setText(Q(Hundredths(static_cast<int64_t>(v[1]) * 100 - v[7])));
    Field(1004)->setText(QString::number(DaysToSettlement(m_today, v[2], m_monthDays)));
    Field(1005)->setText(QString::number(v[1]));
    Field(1007)->setText(QString::number(v[2]));
    Field(1008)->setText(QString::number(v[3]));
    Field(1009)->setText(QString::number(v[5]));
    m_monitor->setCurrentIndex(v[0] ? 1 : 0);
    // Element 4 has no field in the dialog, so this copy is what carries it from a read to the
    // next setting.
    for (int i = 0; i < 6; ++i)
        m_block[i] = static_cast<uint32_t>(v[i]);
}

void CDlgDev3gConfig::OnConfigure()
{
    const int day = Field(1007)->text().toInt();
    // Checked before m_block is touched, so a refused day leaves the block as it was. toInt gives
    // 0 for an empty or non-numeric text, which is refused here as well.
    if (day < 1 || day > 31) {
        ShowLangMessage(68027, this);
        return;
    }
    // Elements 0, 1, 2, 3 and 5 come from the controls. Element 4 is not written and goes out as
    // the last read left it.
    m_block[0] = static_cast<uint32_t>(m_monitor->currentIndex());
    m_block[1] = Field(1005)->text().toUInt();
    m_block[2] = static_cast<uint32_t>(day);
    m_block[3] = Field(1008)->text().toUInt();
    m_block[5] = Field(1009)->text().toUInt();
    EnableSettings(false);
    m_ok->setText(T(60012));
    m_set.Reset();
    const int code = VADERID_MCSetNetFlowParam(IdnoOf(m_pDevice).c_str(), m_block, m_live.User(),
                                               &PostReplyTo<CDlgDev3gConfig, SetTag>, m_set.Receive());
    // No reply follows a refused send, so the button's text and the settings are put back here, as
    // OnPosted for SetTag does otherwise.
    if (code != 0) {
        m_ok->setText(T(60007));
        EnableSettings(true);
        m_status->setText(T(68026) + CodeText(code));
    }
}

void CDlgDev3gConfig::OnClear()
{
    // The settings come back on in OnPosted for ClearTag, or just below when the send is refused.
    // The usage fields are not changed by either; a refresh reads them anew.
    EnableSettings(false);
    m_clear.Reset();
    if (VADERID_MCClearNetFlowStatistics(IdnoOf(m_pDevice).c_str(), m_live.User(),
                                         &PostReplyTo<CDlgDev3gConfig, ClearTag>, m_clear.Receive()) != 0)
        EnableSettings(true);
}

void CDlgDev3gConfig::OnCorrect()
{
    // The correction dialog lives on this stack frame. Its exec runs a nested event loop, so
    // replies to this dialog's own commands can still be delivered before it returns.
    CDlg3gFlowManualAdjust adjust(this);
    adjust.m_pDevice = m_pDevice;
    const bool ok = m_adjustRunner ? m_adjustRunner(adjust) : adjust.exec() == QDialog::Accepted;
    // Accepted only says that a reply came in; m_success says that it was a good one.
    if (!ok || !adjust.m_success)
        return;
    Field(1001)->setText(adjust.Text());
    // No new read is made: the two usage fields are worked out from the corrected amount. With
    // m_block[1] = 500 and "120" entered, the remainder shows "380.00".
    Field(1002)->setText(QString::asprintf("%0.2f", static_cast<double>(m_block[1]) - adjust.Text().toDouble()));
}

bool CDlgDev3gConfig::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgDev3gConfig::OnPosted(CCommandReply<ReadTag> posted)
{
    const _IDNMngCmdMsg* reply = posted.message.get();
    const int code = CodeOf(reply);
    m_read.Reset();
    FlowRecord record;
    // The order of the tests matters: CodeOf gives 23 for a null reply, so reply is used only once
    // code is 0. A reply without an error whose record cannot be read is reported as code 9.
    if (code != 0 || !ReadFlowRecord(reinterpret_cast<const uint8_t*>(reply->result[0]), 32, &record)) {
        m_status->setText(T(68023) + CodeText(code != 0 ? code : 9));
        return;
    }
    ShowRecord(record);
    EnableSettings(true);
    m_status->setText(T(68022));
}

void CDlgDev3gConfig::OnPosted(CCommandReply<SetTag> posted)
{
    const int code = CodeOf(posted.message.get());
    m_set.Reset();
    // Success and failure both undo what OnConfigure did to the button and the settings. The
    // entered values stay in the fields, so a failed setting can be sent again.
    m_ok->setText(T(60007));
    EnableSettings(true);
    m_status->setText(code == 0 ? T(68025) : T(68026) + CodeText(code));
}

void CDlgDev3gConfig::OnPosted(CCommandReply<ClearTag>)
{
    m_clear.Reset();
    EnableSettings(true);
}

// ---- CDlgDev3gFlowStatistic -------------------------------------------------------------------

// The reads not yet sent and those out. Sends happen under the lock, on the
// user-interface thread at the start and on the library's thread as each
// answer arrives; the requests' handles are taken under it too, by the
// answer (which gives its own back at once) or by the closing dialog.
struct CDlgDev3gFlowStatistic::ReadWindow {
    // Guards every member below. It is held across Send too, so an answer arriving at once waits
    // in Answered until inFlight has been raised for it.
    std::mutex lock;
    // Not owned: m_requests holds the objects, and they have to outlive any answer.
    std::vector<CDevGet3gInfo*> reads; // in send order
    size_t next = 0;
    int inFlight = 0;
    int peak = 0;
    int failed = 0; // sends the library refused: never answered
    bool closed = false;

    // Under the lock.
    void SendMore()
    {
        // With 100 reads and none refused, the first call sends 64 and leaves next at 64; each
        // answer lowers inFlight to 63 and sends one more, until next is 100. A refused send takes
        // no place in the window, so the loop goes straight on to the next read.
        while (!closed && inFlight < kReadsInFlight && next < reads.size()) {
            if (reads[next++]->Send() == 0)
                peak = std::max(peak, ++inFlight);
            else
                ++failed;
        }
    }
    // On the library's thread, the reply already posted to the dialog.
    void Answered(CDevGet3gInfo* request)
    {
        CCommandRequestHandle handle;
        {
            std::lock_guard<std::mutex> guard(lock);
            handle = request->TakeHandle();
            --inFlight;
            SendMore();
        }
        // The answer came: nothing more will, and the handle goes back here,
        // outside the lock; a closing dialog that took it first gives it
        // back itself.
    }
    // Stops the sends; the handles still held, for the caller to give back.
    std::vector<CCommandRequestHandle> Close()
    {
        // Setting closed under the lock that covers the sends means that no read goes out after
        // this block. Requests without a handle to give are skipped. The handles are returned
        // rather than dropped here, so that they are given back with the lock free.
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
        std::vector<CCommandRequestHandle> handles;
        for (CDevGet3gInfo* request : reads)
            if (CCommandRequestHandle handle = request->TakeHandle())
                handles.push_back(std::move(handle));
        return handles;
    }
};

CDlgDev3gFlowStatistic::CDlgDev3gFlowStatistic(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_window(std::make_unique<ReadWindow>())
{
    setObjectName("253");
    m_list = new CXListCtrl(this);
    m_list->setObjectName("1280");
    // Rows come whole, one per answer, and are never rewritten: the list
    // sorts on a title's click and keeps that order as answers come.
    m_list->SetSortable(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // The order has to match the cells OnPosted puts into a row: the name, then values 6, 7, 3 and
    // 1.
    const int headings[] = {39784, 68003, 68004, 68005, 68006};
    const int widths[] = {100, 130, 130, 110, 110};
    for (int i = 0; i < 5; ++i)
        m_list->InsertColumn(i, T(headings[i]), CXListCtrl::LVCFMT_LEFT, widths[i]);
    // Rows leave these two hidden columns unfilled, but they are part of the model that OnExport
    // hands over.
    m_list->InsertColumn(5, "0", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->InsertColumn(6, "0", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->setColumnHidden(5, true);
    m_list->setColumnHidden(6, true);
    m_export = Button(this, "1089", 35016);
    QPushButton* close = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(T(68002), this);
    label->setObjectName("1287");
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(700, 480);
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgDev3gFlowStatistic::~CDlgDev3gFlowStatistic()
{
    // A reply being delivered holds its command until it returns: once
    // every handle is back no answer reaches the window or the requests.
    m_window->Close(); // the handles it returns are given back here, outside its lock
    // The keys point to the objects m_requests owns, so the map is emptied before they are freed.
    m_known.clear();
    m_requests.clear();
}

int CDlgDev3gFlowStatistic::Pending() const
{
    // With 100 requests, 2 refused sends and 30 answers taken in, 68 are pending. An answer that
    // is posted but not yet handled still counts here, though InFlight has already dropped it. The
    // lock is for failed; the other two are used on the user-interface thread alone.
    std::lock_guard<std::mutex> guard(m_window->lock);
    return static_cast<int>(m_requests.size()) - m_window->failed - m_answered;
}

int CDlgDev3gFlowStatistic::InFlight() const
{
    std::lock_guard<std::mutex> guard(m_window->lock);
    return m_window->inFlight;
}

int CDlgDev3gFlowStatistic::PeakInFlight() const
{
    std::lock_guard<std::mutex> guard(m_window->lock);
    return m_window->peak;
}

int CDlgDev3gFlowStatistic::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgDev3gFlowStatistic::OnInitDialog()
{
    setWindowTitle(T(68000));
    m_export->setEnabled(false);
    CVMgrDevice* model = &m_model.devices;
    ReadWindow* window = m_window.get();
    std::vector<std::unique_ptr<CDevGet3gInfo>> added;
    for (const auto& [id, info] : m_devices) {
        CVDvsDevice* device = model->FindDevice(id);
        // A device the model no longer knows gets no request and so no row.
        if (!device)
            continue;
        auto request = std::make_unique<CDevGet3gInfo>();
        request->Prepare(device, CDevGet3gInfo::Owner(this));
        // Set before the request can be sent. The raw pointers hold because the destructor closes
        // the window before the requests and the window itself are freed.
        request->SetAnswered([window, read = request.get()] { window->Answered(read); });
        m_known.emplace(request.get(), id);
        added.push_back(std::move(request));
    }
    {
        std::lock_guard<std::mutex> guard(window->lock);
        for (auto& request : added) {
            // Moving the unique_ptr leaves the request where it is, so the pointers in reads, in
            // m_known and in the callback stay valid.
            window->reads.push_back(request.get());
            m_requests.push_back(std::move(request));
        }
        // Sends the first reads, up to kReadsInFlight; the later ones go out from Answered.
        window->SendMore();
    }
    m_export->setEnabled(true);
}

bool CDlgDev3gFlowStatistic::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgDev3gFlowStatistic::OnPosted(NetFlowReply posted)
{
    const _IDNMngCmdMsg* reply = posted.message.get();
    // The request's pointer serves as a key only and is not followed.
    const auto known = m_known.find(posted.request);
    if (known == m_known.end() || !reply)
        return;
    // Counted ahead of the tests below, so an answer that makes no row still lowers Pending().
    ++m_answered; // its handle went back as it was answered
    FlowRecord r;
    // The device as the model knows it now (it may have gone meanwhile).
    CVDvsDevice* device = m_model.devices.FindDevice(known->second);
    // Answers of recorders (video devices) make rows, in the order they
    // come; failures make none.
    if (reply->errorCode != 0 || !device || device->GetDevType() == 0x6201 ||
        !ReadFlowRecord(reinterpret_cast<const uint8_t*>(reply->result[0]), 32, &r))
        return;
    const QString name = Q(device->GetName());
    m_list->InsertRow(m_list->GetItemCount(),
                      {name, Q(Hundredths(r.values[6])), Q(Hundredths(r.values[7])), QString::number(r.values[3]),
                       QString::number(r.values[1])},
                      DeviceTreeIcons().value(devimg::kDeviceOnline));
    // The names' column grows to a long vehicle name (its icon beside it),
    // up to a limit; it never shrinks.
    constexpr int kWidestNamePx = 320;
    const int icon = m_list->iconSize().isValid() ? m_list->iconSize().width()
                                                  : m_list->style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_nameFit.SetFont(m_list->font());
    // Width is asked only when this test cannot already tell that the name fits.
    if (m_nameFit.SurelyWithin(name, m_list->columnWidth(0) - icon - 24))
        return;
    // With a 16-pixel icon, a name 200 wide needs 200 + 16 + 24 = 240, so the initial column of
    // 100 grows to 240; a name 400 wide needs 440 and is held at 320.
    const int needed = m_nameFit.Width(name) + icon + 24;
    if (needed > m_list->columnWidth(0))
        m_list->setColumnWidth(0, std::min(needed, kWidestNamePx));
}

void CDlgDev3gFlowStatistic::OnExport()
{
    // The export works on the list's own model and does not wait for reads still out: a device
    // that has not answered yet has no row in it.
    CExportData exporter;
    exporter.Export(m_list->model(), T(68043), this);
}
