// The settings the client's start hands down as values, read from the
// settings store (theApp, theUIConfig): the logic below the start reads no
// process-wide settings itself. Read at the start and again whenever the
// operator changed one of them (the main window is handed
// ReadSessionSettings for that).
#pragma once

#include "client/session/SessionSettings.h"

// The login session's settings as the client's settings files hold them now.
CSessionSettings ReadSessionSettings();
