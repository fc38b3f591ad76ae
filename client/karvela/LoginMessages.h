// Messages and helpers the login, re-login and main dialogs share.
#pragma once

#include "base/WinTypes.h"

#include <QString>

// Posted by OnLoginMsg: WPARAM the login status code, LPARAM 0.
constexpr UINT WM_LOGIN_STATUS = 0x1400;
// Posted by the start-up loader: WPARAM the stage, LPARAM 0.
constexpr UINT WM_LOAD_PROGRESS = 0x1401;

// The login-status callback the dialogs register with VADERID_RegLoginMsg:
// posts WM_LOGIN_STATUS (status, 0) to the window given as user value.
// Runs on the server client library's login thread and only posts.
void OnLoginMsg(int status, void* window);

// The application's name (the program file's name without extension): the
// name of the single-instance guard and of the property its windows carry.
QString GetAppName();
// Puts (on) or removes the application's property on a window.
void MarkAppWindow(class QWidget* window, bool on);
