// The main window's commands of this folder: system settings
// (cmd::kSystemSettings) and password change (cmd::kPassword), as the
// command dialogs the main window keeps by id. User-interface thread.
#pragma once

#include "client/services/ICommandDialog.h"
#include "client/settings/widgets/CDlgSystemSet.h"

class CSystemSettingsCommand : public ICommandDialog {
public:
    // host: handed to the sheet (not owned; null: none).
    explicit CSystemSettingsCommand(ISystemSetHost* host = nullptr) : m_host(host) {}
    void Run(QWidget* parent) override;

private:
    ISystemSetHost* m_host;
};

class CPasswordCommand : public ICommandDialog {
public:
    void Run(QWidget* parent) override;
};
