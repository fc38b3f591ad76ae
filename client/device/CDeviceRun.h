// The one-device-at-a-time run of the dialogs that send one command to a
// list of devices: a row is sent, its reply written into the row, then the
// next row is sent.
//
// The dialog supplies what a run needs as functions, so the run is tested
// without windows or a server. A device the model no longer knows ends the
// run with code 18 in its row (the rows after it are not sent). A send the
// library refuses at once counts as a failed reply with that code, and the
// run goes on. User-interface thread only.
#pragma once

#include <functional>
#include <string>

class CDeviceRun {
public:
    struct Hooks {
        std::function<int()> rowCount;
        std::function<int(int row)> deviceOfRow;
        // The device's id-no; empty when the model does not know it.
        std::function<std::string(int deviceId)> idnoOf;
        // Sends to the device: 0 when queued (a reply follows), else the
        // library's result code.
        std::function<int(int row, const std::string& idno)> send;
        // The row's result: 0 success, else a result code.
        std::function<void(int row, int code)> showResult;
        // The run ended (after the last row or at a missing device).
        std::function<void()> finished;
    };

    static constexpr int kUnknownDevice = 18;

    explicit CDeviceRun(Hooks hooks) : m_hooks(std::move(hooks)) {}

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

    Hooks m_hooks;
    int m_row = 0;
    bool m_running = false;
};
