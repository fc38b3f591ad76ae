// What the main window asks of the login windows when the link is lost: the
// re-login dialog, and the login dialog in its re-login mode when the
// operator switches user. The client's start implements it over the real
// dialogs; tests answer with a fake. The null object cancels (the client
// closes).
//
// User-interface thread only.
#pragma once

// What the re-login road ended with.
enum class ReloginOutcome {
    LoggedIn,   // the re-login dialog logged in again (same user)
    SwitchUser, // the operator chose to switch user (the login dialog runs next)
    Cancelled,  // the operator left: the client closes
};

class ILoginDialogs {
public:
    virtual ~ILoginDialogs() = default;
    // Runs the re-login dialog modally.
    virtual ReloginOutcome RunRelogin() = 0;
    // Runs the login dialog in its re-login mode; true when it logged in.
    virtual bool RunLoginAgain() = 0;
};
