/*
 * Carries library callbacks to live targets as numbered posts. A posted reply belongs to the post;
 * one that could not be posted is released on return.
 */
#include "client/device/CommandReplies.h"

void PostCommandReply(_IDNMngCmdMsg* message, void* user, UINT number)
{
    if (!message)
        return;
    CMngCmdMsgPtr reply(message);
    if (PostToLiveTarget(user, number, reinterpret_cast<WPARAM>(message), 0,
                         [message] { CMngCmdMsgPtr dropped(message); }))
        reply.release(); // the posted message owns it now
}

void PostSessionMessage(int type, int value, void* user, UINT number)
{
    PostToLiveTarget(user, number, static_cast<WPARAM>(type), static_cast<LPARAM>(value));
}
