// The configuration device picker: a check-box tree of every group and
// device (no channels). In list mode the checked devices extend the
// caller's list of device ids in place and the parent gets
// WM_DEVICES_SELECTED (0x1D06, WPARAM the list) when at least one device was
// checked. User-interface thread only.
#pragma once

#include "CDlgDevList.h"

class CDlgPrarmerConfDevSel : public CDlgDevList {
public:
    static constexpr unsigned WM_DEVICES_SELECTED = 0x1D06;

    explicit CDlgPrarmerConfDevSel(QWidget* parent = nullptr);
    // List mode: the caller's list, extended at OK (each id once).
    void SetCallerList(std::list<int>* list) { m_callerList = list; }
    // The devices checked at the last OK, listed before or not.
    int GetCheckedCount() const { return m_checkedCount; }

    void OnOK() override;

private:
    std::list<int>* m_callerList = nullptr;
    int m_checkedCount = 0;
};
