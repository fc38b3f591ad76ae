#include "client/device/CDeviceDialogs.h"

#include "client/core/LangMessageBox.h"
#include "client/device/CDlgDevInfo.h"
#include "client/device/CDlgDevList.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgEquipmentPromote.h"
#include "client/device/CDlgJT808Param.h"
#include "client/device/CDlgJT809Event.h"
#include "client/device/CDlgParamerConf.h"
#include "client/device/CDlgTextCommand.h"
#include "client/device/CDlgUploadDevFile.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/ICommandDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

void ShowCentred(QWidget* window, QWidget* parent)
{
    if (window->isHidden()) {
        const QRect area = parent ? parent->geometry() : window->screen()->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

CDeviceDialogs::CDeviceDialogs(const CClientModel& model, IDeviceDialogsHost* host) : m_model(model), m_host(host) {}

std::pair<int, int> CDeviceDialogs::TreeSelection() const
{
    return m_host ? m_host->DeviceTreeSelection() : std::pair<int, int>{0, 0};
}

CDeviceDialogs::~CDeviceDialogs()
{
    delete m_cmdSend[0];
    delete m_cmdSend[1];
    delete m_promote;
    delete m_devInfo;
    delete m_jt809;
    delete m_sendMessage;
}

void CDeviceDialogs::AddJT809Message(_tagJT809Message* message)
{
    CDlgJT809Event* window = JT809Event();
    window->AddMessage(message);
    ShowCentred(window, m_parent);
}

namespace {

class CSuperiorMessagesCommand : public ICommandDialog {
public:
    explicit CSuperiorMessagesCommand(CDeviceDialogs* dialogs) : m_dialogs(dialogs) {}
    void Run(QWidget* parent) override
    {
        CDlgJT809Event* window = m_dialogs->JT809Event();
        if (window->isVisible())
            window->hide();
        else
            ShowCentred(window, parent);
    }
    bool IsVisible() override { return m_dialogs->IsJT809Shown(); }

private:
    CDeviceDialogs* m_dialogs;
};

} // namespace

bool CDeviceDialogs::IsJT809Shown() const
{
    return m_jt809 && m_jt809->isVisible();
}

ICommandDialog* CDeviceDialogs::SuperiorMessagesCommand()
{
    if (!m_superiorCommand)
        m_superiorCommand = std::make_unique<CSuperiorMessagesCommand>(this);
    return m_superiorCommand.get();
}

bool CDeviceDialogs::IsUploadDialogOpen()
{
    return CDlgUploadDevFile::OpenPosDialog() != nullptr;
}

void CDeviceDialogs::OnUploadAlarmInfo(const _IDNAlarmInfo* record)
{
    if (CDlgUploadDevFile* dialog = CDlgUploadDevFile::OpenPosDialog())
        dialog->OnAlarmInfo(record);
}

void CDeviceDialogs::RunJT808Param(int deviceId)
{
    CDlgJT808Param dialog(m_model, m_parent);
    dialog.m_nDevId = deviceId;
    dialog.DoModal();
}

void CDeviceDialogs::RunParamConf(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgParamerConf dialog(m_model, m_parent);
    dialog.m_nDevId = device->GetId();
    dialog.DoModal();
}

void CDeviceDialogs::OpenParamConfig(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    if (device->GetDevType() == kDevTypeJT808)
        RunJT808Param(deviceId);
    else
        RunParamConf(device);
}

CDlgCmdSend* CDeviceDialogs::CmdSend(int tts)
{
    QPointer<CDlgCmdSend>& window = m_cmdSend[tts ? 1 : 0];
    if (!window) {
        window = new CDlgCmdSend(m_model, tts ? 1 : 0, m_parent);
        window->setWindowFlag(Qt::Window);
    }
    return window.data();
}

CDlgEquipmentPromote* CDeviceDialogs::EquipmentPromote()
{
    if (!m_promote) {
        m_promote = new CDlgEquipmentPromote(m_model, m_parent);
        m_promote->setWindowFlag(Qt::Window);
    }
    return m_promote.data();
}

void CDeviceDialogs::AddCmdSendTarget(int tts, int kind, int id)
{
    CDlgCmdSend* window = CmdSend(tts);
    window->AddDevices(kind, id);
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::SendText(CVDvsDevice* device, const std::string& data)
{
    CDlgCmdSend* window = CmdSend(0);
    if (device)
        window->AddDevice(device->GetId());
    if (!data.empty())
        window->TextEdit()->setText(QString::fromStdString(data));
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::SendSpeech(CVDvsDevice* device, const std::string& data)
{
    CDlgCmdSend* window = CmdSend(1);
    if (device)
        window->AddDevice(device->GetId());
    if (!data.empty())
        window->TextEdit()->setText(QString::fromStdString(data));
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::RunJT808SendText(int kind, int id)
{
    CDlgJT808SendTextInfo dialog(m_model, m_parent);
    dialog.m_nInitKind = kind;
    dialog.m_nInitId = id;
    dialog.DoModal();
}

void CDeviceDialogs::RunUploadDevFile(int mode, int kind, int id)
{
    CDlgUploadDevFile dialog(m_model, mode == 1 ? 2 : 1, m_parent);
    dialog.m_nInitKind = kind;
    dialog.m_nInitId = id;
    dialog.DoModal();
}

void CDeviceDialogs::AddToEquipmentPromote(int kind, int id)
{
    EquipmentPromote()->AddDevices(kind, id);
}

bool CDeviceDialogs::ShowEquipmentPromote()
{
    CDlgEquipmentPromote* window = EquipmentPromote();
    const bool wasVisible = window->isVisible();
    ShowCentred(window, m_parent);
    return wasVisible;
}

int CDeviceDialogs::GetEquipmentPromoteDevType()
{
    const int type = EquipmentPromote()->ModelType();
    return type < 0 ? 0 : type;
}

void CDeviceDialogs::ResetEquipmentPromote()
{
    if (!EquipmentPromote()->IsRunning())
        EquipmentPromote()->OnRemoveAll();
}

// ---- The Devices menu ---------------------------------------------------------------------------

void InstallDeviceMenu(QMainWindow* window, CDeviceDialogs* dialogs)
{
    if (!window || !dialogs || window->menuBar()->findChild<QMenu*>("devicesMenu"))
        return;
    QMenu* menu = new QMenu(LangText(83340), window->menuBar());
    menu->setObjectName("devicesMenu");
    // Before the last (help) menu.
    const QList<QAction*> actions = window->menuBar()->actions();
    window->menuBar()->insertMenu(actions.isEmpty() ? nullptr : actions.back(), menu);
    auto add = [&](const char* name, int text, std::function<void()> run) {
        QAction* action = menu->addAction(LangText(text));
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, window, std::move(run));
    };
    add("deviceText", 83341, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->AddCmdSendTarget(0, kind, id);
    });
    add("deviceSpeech", 83342, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->AddCmdSendTarget(1, kind, id);
    });
    add("deviceJT808Text", 83343, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->RunJT808SendText(kind, id);
    });
    menu->addSeparator();
    add("deviceParams", 83344, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        if (kind != 3) {
            // No device chosen in the tree: the picker asks for one.
            CDlgDevList picker(dialogs->Model().devices, window);
            picker.UseCopyOfLive();
            picker.SetMultiSelect(false);
            picker.SetShowChannels(false);
            if (picker.DoModal() != 1)
                return;
            id = picker.GetDevId();
        }
        dialogs->OpenParamConfig(id);
    });
    menu->addSeparator();
    add("deviceUpload", 83345, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->RunUploadDevFile(0, kind, id);
    });
    add("devicePos", 83346, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->RunUploadDevFile(1, kind, id);
    });
    add("deviceUpgrade", 83347, [=] {
        auto [kind, id] = dialogs->TreeSelection();
        dialogs->AddToEquipmentPromote(kind, id);
        dialogs->ShowEquipmentPromote();
    });
}
