/*
 * Each command builds its modal dialog on the stack and returns once the user closes it.
 */
#include "client/settings/widgets/SettingsCommands.h"

#include "client/settings/widgets/CDlgModifyUsrPsw.h"

void CSystemSettingsCommand::Run(QWidget* parent)
{
    CDlgSystemSet sheet(parent, m_host);
    sheet.exec();
}

void CPasswordCommand::Run(QWidget* parent)
{
    CDlgModifyUsrPsw dialog(parent);
    dialog.exec();
}
