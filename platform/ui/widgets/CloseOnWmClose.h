// Closing a window by a posted message: WM_CLOSE sent through
// PostWindowMessage makes the widget close itself and run its usual close
// handling. User-interface thread.
#pragma once

class QObject;

// Installs the filter on widget (null: nothing); it lives as the widget's
// child.
void InstallCloseOnWmClose(QObject* widget);
