// Runs the client's main window for a login session: the window with the
// services that exist so far, the re-login dialog for a lost link and the
// login dialog for a switch of user. Without a display (offscreen) the
// window is built, shown for a moment, saved as a picture beside the data
// folder and closed, and the session ends. User-interface thread only.
#pragma once

#include <functional>

struct CClientModel;
class CZuqClientDlg;
class IAccountPicker;

// What acts on the window in place of the operator (a test of the whole
// client): called once the window is shown and its device tree tied, from
// within the window's loop, on a display or offscreen alike; the window
// closes as the operator closes it.
using MainWindowDriver = std::function<void(CZuqClientDlg& window)>;

// model: the managers every window is handed; accounts: the login dialog's
// account list when the operator switches user. Both outlive the call.
void RunMainDialog(const CClientModel& model, IAccountPicker& accounts, const MainWindowDriver& drive = nullptr);
