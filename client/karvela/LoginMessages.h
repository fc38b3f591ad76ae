// Posts and helpers the login, re-login and main dialogs share.
#pragma once

#include "platform/ui/LiveTargets.h"

#include <QString>

// The login status the library reported, posted to the dialog.
struct LoginStatusReport {
    int status = 0;
};

// The login-status callback a dialog registers with VADERID_RegLoginMsg,
// its live-target number as user value (the dialog registers itself for
// its lifetime, CLiveTarget): posts the status to it while it is a live
// target. Runs on the
// server client library's login thread and only posts; a callback the
// library already took when the dialog went finds no target, so nothing is
// posted.
template <class Dialog>
void OnLoginMsg(int status, void* window)
{
    PostToLiveTarget<Dialog>(window, LoginStatusReport{status});
}

// The application's name (the program file's name without extension): the
// name of the single-instance guard and of the property its windows carry.
QString GetAppName();
// Puts (on) or removes the application's property on a window.
void MarkAppWindow(class QWidget* window, bool on);
