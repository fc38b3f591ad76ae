// The local account list the login dialog's account button opens. The
// dialog's creator hands it one (the client's start: the local account
// dialog); tests answer with a fake. The null object picks nothing, so the
// button does nothing.
//
// User-interface thread only.
#pragma once

#include <string>

class QWidget;

// One entry of the local account list, as the account list hands it.
struct LoginAccount {
    std::string user;
    std::string server; // host or host:port
    std::string password;
    int linkType = 0;
    int version = 0; // 1: the older protocol
};

class IAccountPicker {
public:
    virtual ~IAccountPicker() = default;
    // Runs the account list modally over parent; true with the chosen
    // account in *account, false when the operator chose none.
    virtual bool PickAccount(QWidget* parent, LoginAccount* account) = 0;
};
