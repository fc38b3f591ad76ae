// The device model's settings as the client's settings files hold them now:
// the client's start hands them to the process's model (CMainDialogRun).
#pragma once

#include "client/model/DevModelSettings.h"

CDevModelSettings ReadDevModelSettings();
