// How command replies and session messages travel from the server client
// library's threads to the dialog that asked.
//
// Each dialog registers itself as a live target (platform/ui) while it can
// take posts. The callbacks below take the dialog's registration number
// (CLiveTarget::User(), never the dialog's address) as user value and only
// post; a reply whose dialog is gone is given back to the library at once,
// and a posted reply is given back when its event is destroyed, delivered
// or not (or when the handler lets its owner go). So every reply is
// released exactly once.
//
// The typed callbacks (PostedEvent.h) are instances of a template made for
// the dialog and a tag naming the command, given to the library as they
// are: &PostReplyTo<CDlgMine, ReadTag>. The dialog takes the reply in its
// handler `void OnPosted(CCommandReply<ReadTag>)`; a callback whose dialog
// has no handler for its tag does not compile.
#pragma once

#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

// A command's reply, its owner; Tag names the command.
template <class Tag>
struct CCommandReply {
    CMngCmdMsgPtr message;
};
// A session's message (type, value); Tag names the session.
template <class Tag>
struct CSessionNotice {
    int type = 0;
    int value = 0;
};

// The library's reply callback: posts the reply to the Dialog registered
// for user (gives it back when none is).
template <class Dialog, class Tag>
void PostReplyTo(_IDNMngCmdMsg* message, void* user)
{
    if (message)
        PostToLiveTarget<Dialog>(user, CCommandReply<Tag>{CMngCmdMsgPtr(message)});
}
// The library's session-message callback: posts (type, value) to the
// Dialog registered for user.
template <class Dialog, class Tag>
void PostNoticeTo(int type, int value, void* user)
{
    PostToLiveTarget<Dialog>(user, CSessionNotice<Tag>{type, value});
}

// Registers a dialog as live target for its lifetime (unregistered first in
// the destructor of its owner's member).
using CLiveTargetScope = CLiveTarget;
