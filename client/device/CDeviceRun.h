// The one-device-at-a-time run of the dialogs that send one command to a
// list of devices: a row is sent, its reply written into the row, then the
// next row is sent.
//
// The dialog supplies what a run needs (IDeviceRunHost), so the run is
// tested without windows or a server. A device the model no longer knows ends the
// run with code 18 in its row (the rows after it are not sent). A send the
// library refuses at once counts as a failed reply with that code, and the
// run goes on. User-interface thread only.
#pragma once

#include "client/device/IDeviceRunHost.h"

class CDeviceRun {
public:
    static constexpr int kUnknownDevice = 18;

    // host: kept, not owned; it outlives the run.
    explicit CDeviceRun(IDeviceRunHost& host) : m_host(host) {}

    // Starts at row 0 (a new start always begins there).
    void Start();
    // The reply of the current row's command.
    void OnReply(int code);
    bool IsRunning() const { return m_running; }
    int CurrentRow() const { return m_row; }
    void Stop() { m_running = false; }

private:
    void Step();
    void Finish();

    IDeviceRunHost& m_host;
    int m_row = 0;
    bool m_running = false;
};
