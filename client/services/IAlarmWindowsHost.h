// What the alarm windows of a login session (the alarm pane, the alarm
// video window and the acknowledgement dialog) ask of the main window, in
// one object the client's start hands to them. User-interface thread only.
#pragma once

#include "client/services/IAlarmAckHost.h"
#include "client/services/IAlarmPaneHost.h"
#include "client/services/IAlarmVideoHost.h"

class IAlarmWindowsHost : public IAlarmPaneHost, public IAlarmVideoHost, public IAlarmAckHost {};
