// The windows that library callbacks may post to.
//
// A callback gets its window as an untyped user pointer and may run on a
// library thread while the window is being destroyed. A window registers
// itself (user pointer and object) while it can take posts and takes
// itself out first when it goes; PostToLiveTarget looks the user pointer up
// and posts under one lock, so a post either reaches a registered window or
// does not happen. When nothing was posted the caller still owns the
// payload and releases it.
//
// Any thread.
#pragma once

#include "platform/ui/WindowMessage.h"

class QObject;

// Registers (target not null) or unregisters (null) the window of a user
// pointer.
void SetLiveTarget(const void* user, QObject* target);
// Posts to the window registered for user; false (release not run, the
// caller frees the payload) when none is registered.
bool PostToLiveTarget(const void* user, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                      std::function<void()> release = {});
