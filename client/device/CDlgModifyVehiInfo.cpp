#include "client/device/CDlgModifyVehiInfo.h"

#include "client/device/DeviceDialogKit.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace devkit;

CDlgModifyVehiInfo::CDlgModifyVehiInfo(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this, this)
{
    setObjectName("279");
    auto* box = new QGroupBox(T(39806), this);
    auto* form = new QFormLayout(box);
    AddRecordFields(form, true);
    m_status = new QLabel(this);
    m_status->setObjectName("1252");
    m_send = Button(this, "1005", 60007);
    QPushButton* close = Button(this, "2", 10003);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_send);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgModifyVehiInfo::~CDlgModifyVehiInfo()
{
    m_live.Release();
    ReleaseRequest(&m_handle);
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
        ReleaseRequest(&m_handle);
        m_status->setText(T(80165));
        SetEditing(true);
        return;
    }
    _tagDeviceInfo record = m_pDevice->GetInfo();
    for (const VehicleField& f : VehicleFields())
        SetVehicleField(&record, f.offset, Edit(f.control)->text().toStdString());
    m_ids[0] = static_cast<uint32_t>(m_pDevice->GetId());
    const int code = VADERID_MCSetDevNomalInfo(m_ids, 1, &record, this, &OnSetInfoCB, &m_handle);
    if (code != 0) {
        m_status->setText(CodeText(code));
        return;
    }
    m_status->setText(T(80166));
    SetEditing(false);
}

void CDlgModifyVehiInfo::OnSetInfoCB(_IDNMngCmdMsg* message, void* user)
{
    PostCommandReply(message, user, WM_DEVINFO_SET_RESULT);
}

bool CDlgModifyVehiInfo::event(QEvent* event)
{
    CWindowMessageEvent* message = AsWindowMessage(event);
    if (!message)
        return QDialog::event(event);
    if (message->Message() != WM_DEVINFO_SET_RESULT)
        return true;
    const auto* reply = reinterpret_cast<const _IDNMngCmdMsg*>(message->WParam());
    ReleaseRequest(&m_handle);
    SetEditing(true);
    if (!reply)
        return true;
    if (reply->errorCode != 0) {
        m_status->setText(CodeText(reply->errorCode));
        ShowMessage(CodeText(reply->errorCode), this);
        return true;
    }
    m_status->setText(T(80164));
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
            CVDvsDevice* device = model->FindDevice(static_cast<int>(ids[i]));
            model->UpdateViews(device, 0, 0);
            if (m_changed)
                m_changed(device->GetId());
        }
    return true;
}
