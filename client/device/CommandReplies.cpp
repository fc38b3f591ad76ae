#include "client/device/CommandReplies.h"

void PostCommandReply(_IDNMngCmdMsg* message, void* user, UINT number)
{
    if (!message)
        return;
    if (!PostToLiveTarget(user, number, reinterpret_cast<WPARAM>(message), 0,
                          [message] { VADERID_MCReleaseMsg(message); }))
        VADERID_MCReleaseMsg(message);
}

void PostSessionMessage(int type, int value, void* user, UINT number)
{
    PostToLiveTarget(user, number, static_cast<WPARAM>(type), static_cast<LPARAM>(value));
}
