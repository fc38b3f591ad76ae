/*
 * Builds the objects behind the alarm windows of a session and runs the modal alarm dialogs on
 * demand. The constructor creates the wave player, the pane and three command objects whose
 * lambdas lead back into RunSetup, RunShield and RunAck. FillServices then publishes them as plain
 * pointers, so this object has to outlive the services' use of them. The video window follows the
 * main window instead: SetMainWindow creates and deletes it, and the services reach it through a
 * proxy that copes with its absence.
 */
#include "client/alarm/widgets/CAlarmDialogs.h"

#include "client/alarm/core/CArmAction.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/widgets/CDlgAlarmAck.h"
#include "client/alarm/widgets/CDlgAlarmSetup.h"
#include "client/alarm/widgets/CDlgAlarmShiledSet.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/alarm/widgets/CDlgPaneAlarm.h"
#include "client/device/CDlgDevList.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"
#include "serverclient/include/VaderId.h"

#include <QDesktopServices>
#include <QUrl>

// Adapts a function to ICommandDialog. The lambdas put into it capture the owner's address, so a
// command must not run after its owner is gone.
class CAlarmDialogs::CCommand : public ICommandDialog {
public:
    CCommand(std::function<void(QWidget*)> run) : m_run(std::move(run)) {}
    void Run(QWidget* parent) override { m_run(parent); }

private:
    std::function<void(QWidget*)> m_run;
};

CAlarmDialogs::CAlarmDialogs(const CClientModel& model, CArmAction& armActions, IAlarmWindowsHost& host,
                             std::function<std::unique_ptr<IAlarmVideoPage>()> makePage)
    : m_model(model), m_armActions(armActions), m_host(host), m_makePage(std::move(makePage)),
      m_sound(std::make_unique<CPlayWav>()), m_pane(new CDlgPaneAlarm(&host))
{
    m_sound->UseTimer(true);
    m_commands.push_back(std::make_unique<CCommand>([this](QWidget* parent) { RunSetup(parent); }));
    m_commands.push_back(std::make_unique<CCommand>([this](QWidget* parent) { RunShield(parent); }));
    m_commands.push_back(std::make_unique<CCommand>([this](QWidget* parent) { RunAck(parent); }));
}

CAlarmDialogs::~CAlarmDialogs()
{
    // The QPointer is already null if the main window deleted its child first, and deleting null
    // does nothing.
    delete m_video;
    m_sound->CloseDevice();
    // The pane's window may still be placed by the navigation pane, which
    // hands it back without deleting it.
    delete m_pane;
}

ICommandDialog* CAlarmDialogs::Command(int id) const
{
    // The indexes follow the order in which the constructor fills m_commands, so both must change
    // together. An unknown id gives null.
    switch (id) {
    case kCommandSetup:
        return m_commands[0].get();
    case kCommandShield:
        return m_commands[1].get();
    case kCommandAck:
        return m_commands[2].get();
    default:
        return nullptr;
    }
}

void CAlarmDialogs::FillServices(CMainServices* services)
{
    services->armActions = &m_armActions;
    services->sound = m_sound.get();
    services->alarmPane = m_pane;
    // The proxy is handed out rather than m_video, which is null until SetMainWindow runs and goes
    // away with the main window.
    services->alarmVideo = &m_videoProxy;
    for (int id : {kCommandSetup, kCommandShield, kCommandAck})
        services->commandDialogs[id] = Command(id);
}

void CAlarmDialogs::CVideoProxy::ShowAlarmVideo(CVDvsDevice* device, int channel, int stream)
{
    if (m_owner.m_video)
        m_owner.m_video->ShowAlarmVideo(device, channel, stream);
}

IPreviewPage* CAlarmDialogs::CVideoProxy::GetPage()
{
    return m_owner.m_video ? m_owner.m_video->GetPage() : nullptr;
}

void CAlarmDialogs::SetMainWindow(QWidget* window)
{
    m_window = window;
    if (!window) {
        delete m_video;
        m_video = nullptr;
        return;
    }
    m_video = new CDlgAlarmVideo(m_makePage(), &m_host, window);
}

std::string CAlarmDialogs::CSetupHost::AlarmWavFolder()
{
    return m_owner.m_host.AlarmWavFolder();
}

bool CAlarmDialogs::CSetupHost::PlayAlarmSound(const std::string& path, std::string* error)
{
    const bool played = m_owner.m_host.PlayAlarmSound(path);
    // error may be null and is written only on failure.
    if (!played && error)
        *error = m_owner.m_sound->LastError();
    return played;
}

bool CAlarmDialogs::CSetupHost::PickDevices(QWidget* parent, std::vector<int>* ids)
{
    CDlgDevList picker(m_owner.m_model.devices, parent);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(true);
    picker.SetShowChannels(false);
    // Any result but 1 leaves ids untouched.
    if (picker.DoModal() != 1)
        return false;
    ids->assign(picker.GetCheckedDevices().begin(), picker.GetCheckedDevices().end());
    return true;
}

void CAlarmDialogs::CSetupHost::OpenFolder(const std::string& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void CAlarmDialogs::RunSetup(QWidget* parent)
{
    CDlgAlarmSetup dialog(m_model.devices, &m_armActions, m_setupHost, parent);
    dialog.exec();
}

void CAlarmDialogs::RunShield(QWidget* parent)
{
    CDlgAlarmShiledSet dialog(m_model.alarmShields, parent);
    dialog.exec();
}

void CAlarmDialogs::RunAck(QWidget* parent)
{
    if (!m_window)
        return;
    // Declared before the dialog, which keeps a reference to it, so it is destroyed after the
    // dialog.
    const CModelFormatLookup lookup(m_model);
    CDlgAlarmAck dialog(m_model.devices, lookup, m_host.AlarmList(), &m_host, parent);
    dialog.exec();
}
