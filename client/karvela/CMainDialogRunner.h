// Runs the client's main window for a login session: the window with the
// services that exist so far, the re-login dialog for a lost link and the
// login dialog for a switch of user. Without a display (offscreen) the
// window is built, shown for a moment, saved as a picture beside the data
// folder and closed, and the session ends. User-interface thread only.
#pragma once

struct CClientModel;
class IAccountPicker;

// model: the managers every window is handed; accounts: the login dialog's
// account list when the operator switches user. Both outlive the call.
void RunMainDialog(const CClientModel& model, IAccountPicker& accounts);
