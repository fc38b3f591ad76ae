// The configuration device picker: a check-box tree of every group and
// device (no channels). In list mode the checked devices extend the
// caller's list of device ids in place; the caller reads GetCheckedCount
// after an IDOK from DoModal to know whether any device was checked. In
// configuration mode (from a recorder's parameters) the checked
// devices become the targets of the several-device dialog
// (CDlgParamerMutConf), which RunSeveralDevices has its caller run after
// this dialog has closed.
// User-interface thread only.
#pragma once

#include "client/device/CDlgDevList.h"
#include "client/device/DeviceTypes.h"

#include <functional>
#include <list>
#include <string>

class CDlgPrarmerConfDevSel : public CDlgDevList {
public:
    explicit CDlgPrarmerConfDevSel(CVMgrDevice& live, QWidget* parent = nullptr);
    // Only devices of this kind are listed and can be checked (before
    // DoModal).
    void SetKind(DeviceKind kind);
    // List mode: the caller's list, extended at OK (each id once).
    void SetCallerList(std::list<int>* list) { m_callerList = list; }
    // Configuration mode: the configuration's file and the outgoing file of
    // the recorder's dialog; nothing when either is empty.
    void SetConfigSource(const std::string& source, const std::string& outgoing);
    // After an OK in configuration mode: runs the several-device dialog
    // (runSeveral, given the checked devices and the outgoing file) when
    // devices were checked and the pages wrote the whole configuration.
    using SeveralRunner = std::function<void(std::list<int>* devices, const std::string& outgoing)>;
    void RunSeveralDevices(const SeveralRunner& runSeveral);
    ~CDlgPrarmerConfDevSel() override;
    // The devices checked at the last OK, listed before or not.
    int GetCheckedCount() const { return m_checkedCount; }

    void OnOK() override;

    void OnCancel() override;

private:
    std::list<int>* m_callerList = nullptr;
    std::list<int> m_ownList;
    std::string m_tempPath;
    std::string m_outgoing;
    bool m_configMode = false;
    int m_checkedCount = 0;
};
