// What the re-login dialog asks of the other windows: a home for its
// offline event lines, and a word before it closes the old user's dialogs
// when the operator switches user. Its creator hands it one; tests answer
// with a fake. The null object gives the lines back to their pool and does
// nothing before a switch.
//
// User-interface thread only.
#pragma once

struct _tagEventInfo;

class IReloginHost {
public:
    virtual ~IReloginHost() = default;
    // An event line of the event-line pool, which the host takes over (or
    // gives back to the pool).
    virtual void AddSystemEvent(_tagEventInfo* line) = 0;
    // Runs before the dialogs of the old user are closed.
    virtual void BeforeSwitchUser() = 0;
};
