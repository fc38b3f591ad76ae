/*
 * Passes the alarm windows' requests on to the main window. The window is read through m_current
 * on each call, so one created or destroyed between two calls is noticed. Acknowledgements take a
 * second step through AlarmList, which is null while there is no window.
 */
#include "client/karvela/CAlarmWindowsHost.h"

#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/services/IAlarmListModel.h"
#include "client/treepane/CDlgPaneDev.h"

void CAlarmWindowsHost::LocateDevice(int deviceId)
{
    CZuqClientDlg* window = *m_current;
    if (!window)
        return;
    // Either pane can be missing on its own, so each is tested. Tab 0 is chosen before the device
    // is selected in the tree.
    if (CDlgPaneNav* nav = window->GetPaneNav())
        nav->SelectTab(0);
    if (CDlgPaneDev* tree = window->GetPaneDev())
        tree->SelectDevice(deviceId);
}

void CAlarmWindowsHost::SetAlarmVideoMode(bool on)
{
    if (CZuqClientDlg* window = *m_current)
        window->Calls().SetAlarmVideoMode(on);
}

void CAlarmWindowsHost::RestoreMainWindow()
{
    CZuqClientDlg* window = *m_current;
    if (window && window->isMinimized())
        window->showNormal();
}

// The alarm list sends it, so the record outlives its row until the reply.
int CAlarmWindowsHost::SendAlarmAck(const _IDNAlarmInfo* record)
{
    IAlarmListModel* list = AlarmList();
    // -1 says there was no list to send through; otherwise the result is the list's own.
    return list ? list->SendAlarmAck(record) : -1;
}

void CAlarmWindowsHost::SetAlarmAckDialog(IAlarmAckDialog* dialog)
{
    if (CZuqClientDlg* window = *m_current)
        window->SetAlarmAckDialog(dialog);
}

std::string CAlarmWindowsHost::AlarmWavFolder()
{
    return *m_current ? (*m_current)->GetAlarmWavPath() : std::string();
}

bool CAlarmWindowsHost::PlayAlarmSound(const std::string& path)
{
    return *m_current ? (*m_current)->PlayAlarmSound(path, 1) : false;
}

IAlarmListModel* CAlarmWindowsHost::AlarmList()
{
    return *m_current ? (*m_current)->GetAlarmList() : nullptr;
}
