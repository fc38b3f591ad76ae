/*
 * Collects checked devices for one of two uses: adding their ids to a caller's list, or handing
 * them to a runner that serves several devices. OnOK gathers the ids and closes the dialog;
 * RunSeveralDevices has to come after that, since it reads result() and the ids OnOK kept. The
 * temporary file made by SetConfigSource is deleted on cancel, after the run and at destruction.
 */
#include "client/device/CDlgPrarmerConfDevSel.h"

#include "client/device/ClientTempFiles.h"
#include "client/device/DeviceTypes.h"
#include "client/device/KestralApi.h"
#include "client/model/CVDvsDevice.h"

#include <algorithm>

CDlgPrarmerConfDevSel::CDlgPrarmerConfDevSel(CVMgrDevice& live, QWidget* parent) : CDlgDevList(live, parent)
{
    setObjectName("216");
    m_titleText = 11001;
    SetMultiSelect(true);
    SetShowChannels(false);
}

void CDlgPrarmerConfDevSel::SetKind(DeviceKind kind)
{
    if (kind != DeviceKind::Any)
        SetDeviceFilter([kind](const CVDvsDevice& device) { return IsOfKind(device, kind); });
}

CDlgPrarmerConfDevSel::~CDlgPrarmerConfDevSel()
{
    DeleteClientTempFile(&m_tempPath);
}

void CDlgPrarmerConfDevSel::SetConfigSource(const std::string& source, const std::string& outgoing)
{
    if (source.empty() || outgoing.empty())
        return;
    DeleteClientTempFile(&m_tempPath);
    m_tempPath = MakeClientTempFile();
    m_outgoing = outgoing;
    m_configMode = true;
}

void CDlgPrarmerConfDevSel::RunSeveralDevices(const SeveralRunner& runSeveral)
{
    if (!m_configMode || result() != QDialog::Accepted || m_ownList.empty()) {
        DeleteClientTempFile(&m_tempPath);
        return;
    }
    if (Kestral().SaveLocalCfgFileOld(m_tempPath.c_str(), 1) && Kestral().ActivePage())
        runSeveral(&m_ownList, m_outgoing);
    DeleteClientTempFile(&m_tempPath);
}

void CDlgPrarmerConfDevSel::OnCancel()
{
    DeleteClientTempFile(&m_tempPath);
    CDlgDevList::OnCancel();
}

void CDlgPrarmerConfDevSel::OnOK()
{
    CollectCheckedDevices();
    m_checkedCount = static_cast<int>(m_lstDevId.size());
    if (m_configMode)
        m_ownList = m_lstDevId;
    // An id already in the caller's list is not added twice but still counts as checked: with 3
    // listed and 3 and 5 checked, the list becomes 3, 5 and the count is 2.
    if (m_callerList) {
        for (int id : m_lstDevId) {
            if (std::find(m_callerList->begin(), m_callerList->end(), id) == m_callerList->end())
                m_callerList->push_back(id);
        }
    }
    Detach();
    QDialog::accept();
}
