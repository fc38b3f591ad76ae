/*
 * Queues an SMS command for one device or for a walk over many, each under a login. Run picks the
 * devices from the selection and CommandFor handles one of them, asking for the login unless the
 * operator has chosen to keep an earlier one. A kept login lasts as long as this object, so later
 * runs use it without a dialog.
 */
#include "client/treepane/CDevSmsCommands.h"

#include "client/core/LangMessageBox.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/services/CMainServices.h"
#include "client/treepane/DevMenuTarget.h"
#include "client/treepane/IDevTreeSelection.h"

CDevSmsCommands::CDevSmsCommands(IDevTreeSelection& tree, QWidget* window, const CClientModel& model,
                                 const CMainServices* services)
    : m_tree(tree), m_window(window), m_model(model), m_services(services)
{
}

// false when the operator cancelled the login dialog (the walk over a
// group ends there).
bool CDevSmsCommands::CommandFor(CVDvsDevice* device, int command, bool quiet)
{
    IDeviceDialogs* dialogs = m_services->deviceDialogs;
    // A device whose message is still under way is skipped, not failed, so a group walk goes on
    // past it; quiet spares the walk a box for each.
    if (dialogs->IsInDevSendMessage(device->GetId())) {
        if (!quiet)
            ShowLangMessage(61021, m_window);
        return true;
    }
    std::string user;
    std::string password;
    if (m_smsRemembered) {
        user = m_smsUser;
        password = m_smsPassword;
    } else {
        m_model.userInfo.Get(device->GetId(), &user, &password);
        bool applyToOthers = false;
        if (!dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
            return false;
        m_smsUser = user;
        m_smsPassword = password;
        if (applyToOthers)
            m_smsRemembered = true;
    }
    dialogs->AddDevSendMessage(command, device->GetId(), password, user);
    return true;
}

void CDevSmsCommands::Run(int command)
{
    const IDevTreeSelection::ItemKind kind = m_tree.SelectedKind();
    if (kind == IDevTreeSelection::ItemKind::Device || kind == IDevTreeSelection::ItemKind::Channel) {
        if (CVDvsDevice* device = m_tree.GetSelectedDevice(nullptr))
            CommandFor(device, command, false);
        return;
    }
    CVDevGroup* group = m_tree.GetSelectedGroup();
    // Cancelling at the second of three devices leaves the first one's message queued and the
    // third untouched.
    for (CVDvsDevice* device : DevicesOfTarget(m_model.devices, group ? 2 : 1, group ? group->GetId() : 0)) {
        if (!CommandFor(device, command, true))
            break;
    }
}
