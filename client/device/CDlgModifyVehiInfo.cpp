#include "client/device/CDlgModifyVehiInfo.h"

#include "client/device/DeviceDialogKit.h"
#include "client/device/VehicleFields.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace devkit;

namespace {

constexpr int kNameEmpty = 91060;
constexpr int kTooLong = 91061;
constexpr int kNotStorable = 91062;
constexpr int kSimDigits = 91063;
constexpr int kPhoneDigits = 91064;
constexpr int kNothingSent = 91065;

// Why a field cannot be stored, naming it by its label.
QString FaultText(int control, VehicleFieldFault fault, const QString& character)
{
    QString label;
    for (const RecordField& f : kRecordFields)
        if (f.control == control)
            label = T(f.label);
    switch (fault) {
    case VehicleFieldFault::kEmpty:
        return T(kNameEmpty).arg(label);
    case VehicleFieldFault::kTooLong:
        return T(kTooLong).arg(label).arg(kVehicleFieldBytes).arg(kVehicleFieldBytes / 2);
    case VehicleFieldFault::kNotStorable:
        return T(kNotStorable).arg(label, character);
    case VehicleFieldFault::kNotNumber:
        return T(control == 1136 ? kSimDigits : kPhoneDigits).arg(label);
    case VehicleFieldFault::kNone:
        break;
    }
    return QString();
}

} // namespace

CDlgModifyVehiInfo::CDlgModifyVehiInfo(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("279");
    auto* box = new QGroupBox(T(39806), this);
    auto* form = new QFormLayout(box);
    AddRecordFields(form, true);
    m_status = new QLabel(this);
    m_status->setObjectName("1252");
    // A refusal wraps inside the dialog: the line never sets its width.
    m_status->setWordWrap(true);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A refusal is about what was typed: once a field changes it is gone.
    for (const RecordField& f : kRecordFields)
        if (QLineEdit* edit = Edit(f.control))
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (m_refused)
                    m_status->clear();
                m_refused = false;
            });
    m_send = Button(this, "1005", 60007);
    QPushButton* close = Button(this, "2", 10003);
    // The status line has a row of its own, as wide as the dialog: beside
    // the buttons a Chinese refusal took a character a line.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgModifyVehiInfo::SetStatus(const QString& text)
{
    m_status->setText(text);
    // The dialog grows to hold the whole text, never narrower or wider, so
    // no field is squeezed and no line is cut.
    QLayout* own = layout();
    if (!own)
        return;
    own->activate();
    const int needed = own->hasHeightForWidth() ? own->totalHeightForWidth(width()) : own->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

CDlgModifyVehiInfo::~CDlgModifyVehiInfo()
{
    m_live.Release();
    m_handle.Reset();
}

QLineEdit* CDlgModifyVehiInfo::Edit(int control) const
{
    return findChild<QLineEdit*>(QString::number(control));
}

int CDlgModifyVehiInfo::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDlgModifyVehiInfo::OnInitDialog()
{
    setWindowTitle(T(80162));
    if (m_pDevice)
        FillRecordFields(this, m_pDevice->GetInfo());
    m_status->clear();
}

void CDlgModifyVehiInfo::SetEditing(bool on)
{
    for (const RecordField& f : kRecordFields)
        if (f.control != 1134)
            Edit(f.control)->setEnabled(on);
    m_send->setText(T(on ? 60007 : 60012));
}

void CDlgModifyVehiInfo::OnSend()
{
    if (!m_pDevice)
        return;
    if (m_handle) {
        if (AskLangOkCancel(80163, this) != IDOK)
            return;
        m_handle.Reset();
        SetStatus(T(80165));
        SetEditing(true);
        return;
    }
    // Every field is checked before anything is sent: a field that cannot
    // be stored as typed is named, and the record stays as it is.
    _tagDeviceInfo record = m_pDevice->GetInfo();
    for (const VehicleField& f : VehicleFields()) {
        QLineEdit* edit = Edit(f.control);
        std::string stored, character;
        const VehicleFieldFault fault = CheckVehicleField(f.control, edit->text().toStdString(), &stored, &character);
        if (fault != VehicleFieldFault::kNone) {
            const QString text = FaultText(f.control, fault, Q(character)) + "\n" + T(kNothingSent);
            SetStatus(text);
            m_refused = true;
            ShowMessage(text, this);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        SetVehicleField(&record, f.offset, stored);
    }
    m_ids[0] = static_cast<uint32_t>(m_pDevice->GetId());
    const int code = VADERID_MCSetDevNomalInfo(m_ids, 1, &record, m_live.User(), &OnSetInfoCB, m_handle.Receive());
    if (code != 0) {
        SetStatus(CodeText(code));
        return;
    }
    SetStatus(T(80166));
    SetEditing(false);
}

void CDlgModifyVehiInfo::OnSetInfoCB(_IDNMngCmdMsg* message, void* user)
{
    PostReplyTo<CDlgModifyVehiInfo, CDlgModifyVehiInfo>(message, user);
}

bool CDlgModifyVehiInfo::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgModifyVehiInfo::OnPosted(CCommandReply<CDlgModifyVehiInfo> posted)
{
    const _IDNMngCmdMsg* reply = posted.message.get();
    m_handle.Reset();
    SetEditing(true);
    if (!reply)
        return;
    if (reply->errorCode != 0) {
        SetStatus(CodeText(reply->errorCode));
        ShowMessage(CodeText(reply->errorCode), this);
        return;
    }
    SetStatus(T(80164));
    ShowMessage(T(80164), this);
    const auto* ids = reinterpret_cast<const uint32_t*>(reply->result[0]);
    const size_t count = reply->result[1];
    const auto* info = reinterpret_cast<const _tagDeviceInfo*>(reply->result[2]);
    CVMgrDevice* model = &m_model.devices;
    for (size_t i = 0; ids && info && i < count && i < 4096; ++i)
        if (CVDvsDevice* known = model->FindDevice(static_cast<int>(ids[i]))) {
            // The model replaces the record of that id (and keeps its index).
            _tagDeviceInfo record = *info;
            record.deviceId = static_cast<int32_t>(ids[i]);
            record.online = known->GetInfo().online;
            model->AddDevice(record);
            model->UpdateViews(model->FindDevice(static_cast<int>(ids[i])), 0, 0);
        }
}
