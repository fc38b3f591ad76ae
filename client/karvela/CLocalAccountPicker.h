// The login dialog's account list in the running client: the local account
// dialog of the settings windows.
//
// User-interface thread only.
#pragma once

#include "client/services/IAccountPicker.h"

class CLocalAccountPicker : public IAccountPicker {
public:
    bool PickAccount(QWidget* parent, LoginAccount* account) override;
};
