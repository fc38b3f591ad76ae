/*
 * Sends zone settings, or deletions by number range, to a list of terminals over an asynchronous
 * command, with one request open at a time. The base dialog owns the device rows, the result list
 * and the run; the two derived dialogs build the records, then hand them to StartRun. Step sends
 * one record and returns; the reply comes back through OnConfigResultCB, event and OnPosted, which
 * writes the result line, advances and calls Step again. Rows, shape and chosen areas are read by
 * index during a run, so the handlers that change them are blocked while it lasts. Closing the
 * dialog drops the open request and ends the run.
 */
#include "client/device/CDlgJt808ZoneLine.h"

#include "client/device/CDlgDevList.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace devkit;

namespace {

constexpr int kZoneSetText = 83120;
constexpr int kUnknownDevice = 18;

// One checkable property: the text number for its label and the bit it sets in an area's flags.
struct Property {
    int text;
    uint16_t flag;
};
const Property kAreaProperties[] = {{83180, 0x0001}, {83181, 0x0002}, {83182, 0x0004}, {83183, 0x0008},
                                    {83184, 0x0010}, {83185, 0x0020}, {83186, 0x4000}, {83187, 0x8000}};
// The bits do not follow the position in the list: the second route entry is 0x0004, while the
// second area entry is 0x0002. The flag therefore travels with the list item as its data and is
// not worked out from the row.
const Property kRouteProperties[] = {{83190, 0x0001}, {83191, 0x0004}, {83192, 0x0008}, {83193, 0x0010},
                                     {83194, 0x0020}, {83195, 0x4000}, {83196, 0x8000}};
const std::pair<int, int> kShapes[] = {
    {zone::kCircle, 83200}, {zone::kRectangle, 83201}, {zone::kPolygon, 83202}, {zone::kRoute, 83203}};

// Takes year, month, day, hour, minute, second, the order TimeOf produces. {2024, 3, 5, 7, 0, 9}
// reads "2024-03-05 07:00:09".
QString TimeText(const std::array<int, 6>& t)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
}

std::array<int, 6> TimeOf(const QDate& d, const QTime& t)
{
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// Code 0 gets this dialog's own success text; other codes go through the general code texts.
QString CodeResult(int code)
{
    return code == 0 ? T(kZoneSetText) : CodeText(code);
}

} // namespace

// ---- CZoneRunDialog ---------------------------------------------------------------------------

CZoneRunDialog::CZoneRunDialog(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    // The base class creates the shared widgets but gives them no layout: the derived constructor
    // places them and connects m_send, since what is sent differs.
    m_devices = new QTreeWidget(this);
    m_devices->setObjectName("1112");
    m_devices->setRootIsDecorated(false);
    m_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_devices->setHeaderLabels({T(39718)});
    m_devices->header()->resizeSection(0, 140);
    m_rows = std::make_unique<CDeviceRows>(m_model.devices, m_devices);
    // Areas and routes are JT/T 808 messages: only terminals are listed.
    m_rows->SetKeep([](const CVDvsDevice& device) { return IsOfKind(device, DeviceKind::Terminal); });
    m_results = new QListWidget(this);
    m_results->setObjectName("1260");
    m_type = new QComboBox(this);
    m_type->setObjectName("1605");
    // The shape goes along as item data, so Shape() does not depend on the order of the entries.
    for (auto [shape, text] : kShapes)
        m_type->addItem(T(text), shape);
    m_select = Button(this, "1515", 11001);
    m_deleteOne = Button(this, "1512", 26007);
    m_deleteAll = Button(this, "1513", 39912);
    m_send = Button(this, "1514", 83217);
    connect(m_select, &QPushButton::clicked, this, [this] { OnSelectDevices(); });
    connect(m_deleteOne, &QPushButton::clicked, this, [this] { OnDeleteSelected(); });
    connect(m_deleteAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
}

// Runs while the members a reply would use still exist: first the dialog is withdrawn as a reply
// target, then the open request is dropped.
CZoneRunDialog::~CZoneRunDialog()
{
    m_live.Release();
    m_handle.Reset();
}

int CZoneRunDialog::Shape() const
{
    return m_type->currentData().toInt();
}

// Closing in the middle of a run ends it. With m_running false, a reply that was already posted is
// ignored by OnPosted and no further record goes out; devices already served keep what they
// received.
void CZoneRunDialog::reject()
{
    m_handle.Reset();
    m_running = false;
    QDialog::reject();
}

void CZoneRunDialog::FillDeviceRows()
{
    for (int id : m_devIds)
        m_rows->AddDevice(id);
}

// A confirmed choice replaces the whole list, it does not add to it; leaving the picker any other
// way keeps the rows as they are. The ids also go into m_devIds, from which FillDeviceRows fills
// the rows when the dialog opens.
void CZoneRunDialog::OnSelectDevices()
{
    if (m_running)
        return;
    CDlgDevList picker(m_model.devices, this);
    picker.UseCopyOfLive();
    picker.SetDeviceFilter([](const CVDvsDevice& device) { return IsOfKind(device, DeviceKind::Terminal); });
    if (picker.DoModal() != 1)
        return;
    const std::vector<int> ids(picker.GetCheckedDevices().begin(), picker.GetCheckedDevices().end());
    m_rows->Clear();
    m_devIds.clear();
    for (int id : ids) {
        m_devIds.push_back(id);
        m_rows->AddDevice(id);
    }
}

void CZoneRunDialog::OnDeleteSelected()
{
    if (m_running)
        return;
    // From the bottom up, so that a removal does not shift rows still to be looked at. With rows 1
    // and 2 selected, going upwards would remove 1, turn the old 2 into 1 and miss it.
    for (int row = m_rows->RowCount() - 1; row >= 0; --row)
        if (m_devices->topLevelItem(row)->isSelected())
            m_rows->RemoveRow(row);
}

void CZoneRunDialog::OnDeleteAll()
{
    if (!m_running)
        m_rows->Clear();
}

void CZoneRunDialog::AddResult(const QString& line)
{
    m_results->insertItem(0, line);
}

// Does nothing without records or device rows. With perDevice, records[0] goes once to each row;
// otherwise the records go in order to the first row, then to the next. Two devices and three
// records make six sends.
void CZoneRunDialog::StartRun(std::vector<CJT808Record> records, bool perDevice)
{
    if (records.empty() || m_rows->RowCount() == 0)
        return;
    m_records = std::move(records);
    m_perDevice = perDevice;
    m_devIndex = 0;
    m_step = 0;
    m_running = true;
    // Must come before Step: if no send is accepted, Step goes through the whole list at once and
    // calls SetIdle(true) itself. The other way round the buttons would stay disabled after the
    // run.
    SetIdle(false);
    Step();
}

// Moves to the next record of the same device, or to the first record of the next one. With three
// records, step 0 goes to 1, then 2, and then back to 0 with m_devIndex one higher. With perDevice
// the condition is met before ++m_step is reached, so m_step stays 0.
void CZoneRunDialog::Advance()
{
    if (m_perDevice || ++m_step >= static_cast<int>(m_records.size())) {
        m_step = 0;
        ++m_devIndex;
    }
}

// Loops only over devices and sends that fail at once; the first accepted send leaves the function
// with m_running still true, and OnPosted calls it again after the reply. Falling out of the loop
// means the list is done, and the buttons come back.
void CZoneRunDialog::Step()
{
    CVMgrDevice* model = &m_model.devices;
    while (m_running && m_devIndex < m_rows->RowCount()) {
        const int deviceId = m_rows->DeviceOfRow(m_devIndex);
        CVDvsDevice* device = model->FindDevice(deviceId);
        if (!device) {
            // Gone from the model: its line, and the next device.
            AddResult(QString("%1,%2").arg(deviceId).arg(CodeText(kUnknownDevice)));
            // Skips all remaining records for this device, unlike a refused send, after which
            // Advance still tries its next record. The step goes back to 0 so that the next device
            // starts with its first record.
            m_step = 0;
            ++m_devIndex;
            continue;
        }
        if (!IsOfKind(*device, DeviceKind::Terminal)) {
            // Listed as a terminal, its record now says otherwise: nothing
            // goes to it, and its line says why.
            AddResult(T(kTextNotATerminalNothingSent).arg(Q(device->GetName())));
            m_step = 0;
            ++m_devIndex;
            continue;
        }
        CJT808Record& record = m_records[m_perDevice ? 0 : m_step];
        // Lets go of the previous request before the handle receives a new one.
        m_handle.Reset();
        const int code = VADERID_MCConfigData_808(device->GetIdno().c_str(), record.MutableData(), m_live.User(),
                                                  &OnConfigResultCB, m_handle.Receive());
        if (code == 0)
            return; // the reply carries on
        // The line is made before Advance, because ResultLine needs the step that was just tried.
        AddResult(ResultLine(Q(device->GetName()), m_step, code));
        Advance();
    }
    m_running = false;
    SetIdle(true);
}

// Only passes the message on to the dialog given as user; the handling takes place in OnPosted,
// once event() delivers it.
void CZoneRunDialog::OnConfigResultCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CZoneRunDialog, CZoneRunDialog>(message, user);
}

// Posted replies are tried first; whatever DeliverPosted does not take gets the normal dialog
// handling.
bool CZoneRunDialog::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

// Finishes the step that Step left open. m_devIndex and m_step still mean the record that was
// sent, because the row buttons do nothing during a run.
void CZoneRunDialog::OnPosted(CCommandReply<CZoneRunDialog> posted)
{
    if (!m_running)
        return;
    m_handle.Reset();
    const CommandReply reply = ReadCommandReply(posted.message.get());
    CVDvsDevice* device = m_model.devices.FindDevice(m_rows->DeviceOfRow(m_devIndex));
    // If the device has left the model since the send, the line shows the identifier from the
    // reply in place of the name.
    AddResult(ResultLine(device ? Q(device->GetName()) : Q(reply.idno), m_step, reply.code));
    Advance();
    Step();
}

// ---- CDlgJt808ZoneLine ------------------------------------------------------------------------

CDlgJt808ZoneLine::CDlgJt808ZoneLine(const CClientModel& model, QWidget* parent) : CZoneRunDialog(model, parent)
{
    setObjectName("296");
    m_attribute = new QComboBox(this);
    m_attribute->setObjectName("1495");
    for (int value = 0; value <= 2; ++value)
        m_attribute->addItem(T(83150) + QString::number(value), value);
    // Preselects value 1, the same value OnSend passes for polygons and routes, where this box is
    // hidden.
    m_attribute->setCurrentIndex(1);
    m_candidates = new QListWidget(this);
    m_candidates->setObjectName("1258");
    m_properties = new QListWidget(this);
    m_properties->setObjectName("1259");
    m_candidates->setMinimumWidth(220);
    m_properties->setMinimumWidth(220);
    m_chosen = new QTreeWidget(this);
    m_chosen->setObjectName("1257");
    m_chosen->setRootIsDecorated(false);
    auto* form = new QFormLayout;
    form->addRow(T(83211), m_type);
    form->addRow(T(83150), m_attribute);
    const std::pair<int, int> edits[] = {{1502, 83160}, {1498, 83165}, {1500, 83166}};
    for (auto [control, label] : edits)
        Field(form, label, std::to_string(control).c_str(), false);
    // The three route fields share one parent widget, so OnTypeChanged shows or hides them with a
    // single call. Edit() still finds them, as findChild also searches nested children.
    m_routeControls = new QWidget(this);
    auto* routeForm = new QFormLayout(m_routeControls);
    routeForm->setContentsMargins(0, 0, 0, 0);
    Field(routeForm, 83167, "1507", false);
    Field(routeForm, 83168, "1508", false);
    Field(routeForm, 83214, "1509", false);
    form->addRow(m_routeControls);
    // The default period is the whole of today, from 00:00:00 to 23:59:59.
    m_startDate = new CDatePicker(QDate::currentDate(), this);
    m_startDate->setObjectName("1489");
    m_startTime = new CTimePicker(QTime(0, 0, 0), this);
    m_startTime->setObjectName("1488");
    m_startTime->setDisplayFormat("HH:mm:ss");
    m_endDate = new CDatePicker(QDate::currentDate(), this);
    m_endDate->setObjectName("1493");
    m_endTime = new CTimePicker(QTime(23, 59, 59), this);
    m_endTime->setObjectName("1492");
    m_endTime->setDisplayFormat("HH:mm:ss");
    for (QDateEdit* date : {m_startDate, m_endDate})
        date->setDisplayFormat("yyyy-MM-dd");
    auto* start = new QHBoxLayout;
    start->addWidget(m_startDate);
    start->addWidget(m_startTime);
    form->addRow(T(83218), start);
    auto* end = new QHBoxLayout;
    end->addWidget(m_endDate);
    end->addWidget(m_endTime);
    form->addRow(T(83219), end);
    m_add = Button(this, "1600", 83215);
    m_remove = Button(this, "1601", 83216);
    QPushButton* close = Button(this, "2", 10003);

    auto* deviceBox = new QVBoxLayout;
    deviceBox->addWidget(m_devices, 1);
    auto* deviceButtons = new QHBoxLayout;
    for (QPushButton* b : {m_select, m_deleteOne, m_deleteAll})
        deviceButtons->addWidget(b);
    deviceBox->addLayout(deviceButtons);
    deviceBox->addWidget(new QLabel(T(83175), this));
    deviceBox->addWidget(m_results, 1);
    auto* markBox = new QVBoxLayout;
    markBox->addWidget(new QLabel(T(83155), this));
    markBox->addWidget(m_candidates, 1);
    markBox->addWidget(new QLabel(T(83171), this));
    markBox->addWidget(m_properties, 1);
    auto* settings = new QVBoxLayout;
    settings->addLayout(form);
    auto* addRemove = new QHBoxLayout;
    addRemove->addWidget(m_add);
    addRemove->addWidget(m_remove);
    settings->addLayout(addRemove);
    settings->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(deviceBox, 1);
    top->addLayout(markBox, 1);
    top->addLayout(settings, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 2);
    layout->addWidget(m_chosen, 1);
    layout->addLayout(buttons);
    resize(960, 620);
    Edit(1502)->setText("1");
    Edit(1498)->setText("60");
    Edit(1500)->setText("10");
    Edit(1507)->setText("0");
    Edit(1508)->setText("0");
    Edit(1509)->setText("25");
    // Connected last, so building the dialog does not run OnTypeChanged; OnInitDialog makes the
    // first call once the marks are read.
    connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnTypeChanged(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

// Looks a field up by the number used as its object name. The callers use the result without a
// check, so the number must belong to a field made in the constructor.
QLineEdit* CDlgJt808ZoneLine::Edit(int control) const
{
    return findChild<QLineEdit*>(QString::number(control));
}

int CDlgJt808ZoneLine::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgJt808ZoneLine::OnInitDialog()
{
    setWindowTitle(T(83210));
    FillDeviceRows();
    // A copy of the marks, read once: their points and shapes.
    m_marks.clear();
    // The map is keyed by mark id; if two records carry the same id, emplace keeps the first.
    for (const auto& [name, record] : m_model.mapMarks.GetMapTabList()) {
        zone::Mark mark = zone::ReadMark(record.raw, sizeof(record.raw));
        m_marks.emplace(mark.id, std::move(mark));
    }
    // Makes a shape other than 0 count as changed, so a dialog opened again starts with empty
    // chosen rows, fresh properties and area number 1.
    m_shownShape = 0;
    OnTypeChanged();
}

// A changed shape empties the chosen rows together with m_areas, since one run sends areas of one
// shape, and rebuilds columns and properties for it. The candidate list is refilled in either
// case.
void CDlgJt808ZoneLine::OnTypeChanged()
{
    const int shape = Shape();
    if (shape != m_shownShape) {
        m_shownShape = shape;
        m_chosen->clear();
        m_areas.clear();
        m_results->clear();
        m_properties->clear();
        Edit(1502)->setText("1");
        const bool route = shape == zone::kRoute;
        // Seven columns, nine for a route. OnAdd builds its row texts in this same order, so a
        // change here needs the same change there.
        QStringList columns{T(83160), T(83161), T(83162), T(83163), T(83164), T(83165), T(83166)};
        if (route)
            columns << T(83167) << T(83168);
        m_chosen->setColumnCount(columns.size());
        m_chosen->setHeaderLabels(columns);
        auto addProperties = [this](const auto& list) {
            for (const Property& p : list) {
                auto* item = new QListWidgetItem(T(p.text), m_properties);
                item->setData(Qt::UserRole, p.flag);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        };
        if (route)
            addProperties(kRouteProperties);
        else
            addProperties(kAreaProperties);
        m_routeControls->setVisible(route);
        // The attribute is sent for circles and rectangles only; OnSend does not read the box for
        // the other shapes.
        m_attribute->setVisible(shape == zone::kCircle || shape == zone::kRectangle);
    }
    m_candidates->setUpdatesEnabled(false);
    m_candidates->clear();
    for (const auto& [id, mark] : m_marks)
        if (mark.shape == shape) {
            auto* item = new QListWidgetItem(Q(mark.name), m_candidates);
            item->setData(Qt::UserRole, id);
        }
    m_candidates->setUpdatesEnabled(true);
}

void CDlgJt808ZoneLine::CheckProperty(uint16_t flag, bool on)
{
    for (int i = 0; i < m_properties->count(); ++i)
        if (m_properties->item(i)->data(Qt::UserRole).toInt() == flag)
            m_properties->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Turns the selected mark into an area with the current settings. If the check fails, a result
// line gives the reason, and the mark stays available with the number unchanged.
void CDlgJt808ZoneLine::OnAdd()
{
    QListWidgetItem* candidate = m_candidates->currentItem();
    if (!candidate || IsRunning())
        return;
    const auto mark = m_marks.find(candidate->data(Qt::UserRole).toInt());
    if (mark == m_marks.end())
        return;
    zone::Area area;
    area.markId = mark->first;
    area.number = Edit(1502)->text().toLongLong();
    QStringList names;
    for (int i = 0; i < m_properties->count(); ++i)
        if (m_properties->item(i)->checkState() == Qt::Checked) {
            // The checked bits are combined: 0x0001 and 0x0008 give 0x0009.
            area.flags = static_cast<uint16_t>(area.flags | m_properties->item(i)->data(Qt::UserRole).toInt());
            names << m_properties->item(i)->text();
        }
    // With no property checked, the limits and times on screen are not taken over and the area
    // keeps its initial values. Otherwise the route fields are read for the other shapes too,
    // although they are hidden there. Text that is not a number becomes 0.
    if (area.flags) {
        area.maxSpeed = Edit(1498)->text().toLongLong();
        area.overspeed = Edit(1500)->text().toLongLong();
        area.tooLong = Edit(1507)->text().toLongLong();
        area.tooShort = Edit(1508)->text().toLongLong();
        area.roadWidth = Edit(1509)->text().toLongLong();
        area.start = TimeOf(m_startDate->date(), m_startTime->time());
        area.end = TimeOf(m_endDate->date(), m_endTime->time());
    }
    area.points = mark->second.points;
    const zone::AreaError error = zone::CheckArea(Shape(), mark->second, area);
    if (error != zone::AreaError::None) {
        const int text = error == zone::AreaError::Unreadable     ? 83220
                         : error == zone::AreaError::TooFewPoints ? 83221
                                                                  : 83222;
        AddResult(Q(mark->second.name) + ": " + T(text));
        return;
    }
    QStringList columns{QString::asprintf("%02d", static_cast<int>(area.number)),
                        Q(mark->second.name),
                        names.join(","),
                        TimeText(area.start),
                        TimeText(area.end),
                        QString::number(area.maxSpeed),
                        QString::number(area.overspeed)};
    if (Shape() == zone::kRoute)
        columns << QString::number(area.tooLong) << QString::number(area.tooShort);
    new QTreeWidgetItem(m_chosen, columns);
    // Columns grow to the rows' texts (the times with their seconds); they
    // never shrink under what the operator made them.
    const QAbstractItemView* view = m_chosen;
    // The width is asked for through the base class pointer because QTreeView makes
    // sizeHintForColumn protected, while it is public in QAbstractItemView.
    for (int column = 0; column < m_chosen->columnCount(); ++column)
        m_chosen->setColumnWidth(column, std::max(m_chosen->columnWidth(column), view->sizeHintForColumn(column)));
    // Appended just like the tree row, so row i and m_areas[i] belong together; OnRemove, OnSend
    // and ResultLine rely on that.
    m_areas.push_back(std::move(area));
    // Deleting the item also takes it out of the list, so the same mark cannot be chosen twice.
    // OnRemove puts it back.
    delete candidate;
    // Proposes the next number: after an area with number 7 the field shows 8.
    Edit(1502)->setText(QString::number(m_areas.back().number + 1));
}

// Gives the mark back to the end of the candidates and drops the area and its row together. The
// mark id is read before the erase, since afterwards the index would mean the following area.
void CDlgJt808ZoneLine::OnRemove()
{
    QTreeWidgetItem* row = m_chosen->currentItem();
    if (!row || IsRunning())
        return;
    const int index = m_chosen->indexOfTopLevelItem(row);
    const int markId = m_areas[static_cast<size_t>(index)].markId;
    const auto mark = m_marks.find(markId);
    if (mark != m_marks.end()) {
        auto* item = new QListWidgetItem(Q(mark->second.name), m_candidates);
        item->setData(Qt::UserRole, markId);
    }
    m_areas.erase(m_areas.begin() + index);
    delete row;
}

// Builds all records before the first send, so an area that cannot be built stops the whole run
// and not just its own part.
void CDlgJt808ZoneLine::OnSend()
{
    if (m_areas.empty() || m_devices->topLevelItemCount() == 0 || IsRunning())
        return;
    const int shape = Shape();
    std::vector<CJT808Record> records;
    int badRow = -1;
    bool built = true;
    if (shape == zone::kCircle || shape == zone::kRectangle) {
        // Circles and rectangles travel together: one record holds all chosen areas, and each
        // device gets it once.
        records.emplace_back();
        built = zone::BuildSetMessage(shape, m_attribute->currentData().toInt(), m_areas, &records.back(), &badRow);
    } else {
        // Other shapes take one record per area, in row order, so that the step of the run is also
        // the index into m_areas.
        for (size_t i = 0; i < m_areas.size() && built; ++i) {
            records.emplace_back();
            built = zone::BuildSetMessage(shape, 1, {m_areas[i]}, &records.back(), &badRow);
            // The builder saw a list with a single area, so the row in the table has to be set
            // from the loop. The message counts from 1: i = 2 is reported as 3.
            if (!built)
                badRow = static_cast<int>(i);
        }
    }
    if (!built) {
        // Nothing is sent: the row that does not fit is named.
        AddResult(QString("%1 %2: %3").arg(T(83224)).arg(badRow + 1).arg(T(83223)));
        return;
    }
    StartRun(std::move(records), shape == zone::kCircle || shape == zone::kRectangle);
}

// Circles and rectangles have one result for all areas, so the line has no number. For the others,
// the step picks the area: with number 7 at step 1, the second reply of a device is reported with
// 7. A step beyond the list shows 0.
QString CDlgJt808ZoneLine::ResultLine(const QString& device, int step, int code) const
{
    const int shape = Shape();
    if (shape == zone::kCircle || shape == zone::kRectangle)
        return QString("%1,%2").arg(device, CodeResult(code));
    const int number = step < static_cast<int>(m_areas.size()) ? static_cast<int>(m_areas[step].number) : 0;
    return QString("%1,%2:%3,%4").arg(device, T(83160)).arg(number).arg(CodeResult(code));
}

// The shape box is locked as well: changing it would clear m_areas, from which ResultLine takes
// the numbers during the run.
void CDlgJt808ZoneLine::SetIdle(bool idle)
{
    for (QWidget* w : {static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_remove),
                       static_cast<QWidget*>(m_deleteOne), static_cast<QWidget*>(m_deleteAll),
                       static_cast<QWidget*>(m_select), static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_type)})
        w->setEnabled(idle);
}

// ---- CDlgJt808ZoneLineDelete ------------------------------------------------------------------

CDlgJt808ZoneLineDelete::CDlgJt808ZoneLineDelete(const CClientModel& model, QWidget* parent)
    : CZoneRunDialog(model, parent)
{
    setObjectName("297");
    m_from = new QComboBox(this);
    m_from->setObjectName("1496");
    m_to = new QComboBox(this);
    m_to->setObjectName("1497");
    // Numbers 0 to 126, where the index equals the value; the preselection covers the full range.
    for (int n = 0; n <= 126; ++n) {
        m_from->addItem(QString::asprintf("%d", n), n);
        m_to->addItem(QString::asprintf("%d", n), n);
    }
    m_from->setCurrentIndex(0);
    m_to->setCurrentIndex(126);
    auto* form = new QFormLayout;
    form->addRow(T(83211), m_type);
    form->addRow(T(83212), m_from);
    form->addRow(T(83213), m_to);
    QPushButton* close = Button(this, "2", 10003);
    auto* deviceButtons = new QHBoxLayout;
    for (QPushButton* b : {m_select, m_deleteOne, m_deleteAll})
        deviceButtons->addWidget(b);
    auto* left = new QVBoxLayout;
    left->addWidget(m_devices, 1);
    left->addLayout(deviceButtons);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(m_results, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

int CDlgJt808ZoneLineDelete::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgJt808ZoneLineDelete::OnInitDialog()
{
    setWindowTitle(T(83100));
    FillDeviceRows();
}

// One delete record is built for the chosen range and sent once to each device. If it cannot be
// built, nothing is sent and no line is added.
void CDlgJt808ZoneLineDelete::OnSend()
{
    if (m_devices->topLevelItemCount() == 0 || IsRunning())
        return;
    std::vector<CJT808Record> records(1);
    if (!zone::BuildDeleteMessage(
            Shape(), zone::DeleteNumbers(m_from->currentData().toInt(), m_to->currentData().toInt()), &records[0]))
        return;
    StartRun(std::move(records), true);
}

// The step is not used, since there is just one record per device.
QString CDlgJt808ZoneLineDelete::ResultLine(const QString& device, int, int code) const
{
    return QString("%1,%2").arg(device, CodeResult(code));
}

// The shape box stays enabled here: the record is already built and the result line does not
// mention the shape, so a change affects only the next send.
void CDlgJt808ZoneLineDelete::SetIdle(bool idle)
{
    for (QWidget* w : {static_cast<QWidget*>(m_deleteOne), static_cast<QWidget*>(m_deleteAll),
                       static_cast<QWidget*>(m_select), static_cast<QWidget*>(m_send)})
        w->setEnabled(idle);
}
