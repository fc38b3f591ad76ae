// What the alarm linkage dialog asks of the window that runs it: the alarm
// sound folder and a test play of a sound, the device picker of its
// save-and-copy, and showing the sound folder in the desktop's file manager.
// The alarm windows implement it over the main window; tests implement it
// with a fake that records the calls. User-interface thread only.
#pragma once

#include <string>
#include <vector>

class QWidget;

class IAlarmSetupHost {
public:
    virtual ~IAlarmSetupHost() = default;
    // The program's alarm-sound folder, ending in '/'.
    virtual std::string AlarmWavFolder() = 0;
    // Plays a file once; false with the reason when it cannot play.
    virtual bool PlayAlarmSound(const std::string& path, std::string* error) = 0;
    // The device picker over a fresh copy of the device model: true on OK,
    // with the chosen device ids.
    virtual bool PickDevices(QWidget* parent, std::vector<int>* ids) = 0;
    // Shows the folder in the desktop's file manager.
    virtual void OpenFolder(const std::string& folder) = 0;
};
