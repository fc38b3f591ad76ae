// How command replies and session messages travel from the server client
// library's threads to the dialog that asked.
//
// Each dialog registers itself as a live target (platform/ui) while it can
// take posts. The callbacks below take the dialog as user pointer and only
// post; a reply whose dialog is gone is given back to the library at once,
// and a posted reply is given back when its event is destroyed, delivered
// or not. So every reply is released exactly once.
#pragma once

#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

// Posts (message handle, 0) as number to the dialog of user.
void PostCommandReply(_IDNMngCmdMsg* message, void* user, UINT number);
// Posts (type, value) as number to the dialog of user.
void PostSessionMessage(int type, int value, void* user, UINT number);

// Registers a dialog as live target for its lifetime (unregistered first in
// the destructor of its owner's member).
using CLiveTargetScope = CLiveTarget;
