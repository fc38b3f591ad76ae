#include "CDlgPrarmerConfDevSel.h"

#include "WindowMessage.h"

#include <QCoreApplication>

#include <algorithm>

CDlgPrarmerConfDevSel::CDlgPrarmerConfDevSel(QWidget* parent) : CDlgDevList(parent)
{
    setObjectName("216");
    m_titleText = 11001;
    SetMultiSelect(true);
    SetShowChannels(false);
}

void CDlgPrarmerConfDevSel::OnOK()
{
    CollectCheckedDevices();
    m_checkedCount = static_cast<int>(m_lstDevId.size());
    if (m_callerList) {
        for (int id : m_lstDevId) {
            if (std::find(m_callerList->begin(), m_callerList->end(), id) == m_callerList->end())
                m_callerList->push_back(id);
        }
        // Sent, not posted: the list is valid only during the call.
        if (m_checkedCount > 0 && parentWidget()) {
            CWindowMessageEvent message(WM_DEVICES_SELECTED, reinterpret_cast<WPARAM>(m_callerList), 0, {});
            QCoreApplication::sendEvent(parentWidget(), &message);
        }
    }
    Detach();
    QDialog::accept();
}
