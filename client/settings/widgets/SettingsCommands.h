// The main window's commands of this folder: system settings (32908) and
// password change (32910), as the command dialogs the main window keeps by
// id. User-interface thread.
#pragma once

#include "CDlgSystemSet.h"
#include "ICommandDialog.h"

class CSystemSettingsCommand : public ICommandDialog {
public:
    explicit CSystemSettingsCommand(SystemSetHooks hooks = {}) : m_hooks(std::move(hooks)) {}
    void Run(QWidget* parent) override;

private:
    SystemSetHooks m_hooks;
};

class CPasswordCommand : public ICommandDialog {
public:
    void Run(QWidget* parent) override;
};
