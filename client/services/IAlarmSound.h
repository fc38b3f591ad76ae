// The wave sound player the main window plays alarm sounds with. The
// alarms-and-events subsystem implements it over the sound backend; the
// player reports the end of a file to the notify callback with code 1
// (played to the end) on the user-interface thread.
#pragma once

#include <functional>
#include <string>

class IAlarmSound {
public:
    using NotifyFn = std::function<void(int code)>;
    virtual ~IAlarmSound() = default;
    // Opens and plays a wave file; false when it cannot be played.
    virtual bool Play(const std::string& file, NotifyFn notify) = 0;
    // Stops and closes the playing file.
    virtual void Stop() = 0;
    virtual void CloseDevice() = 0;
    // Why the last Play failed (empty after a successful one).
    virtual std::string LastError() const { return {}; }
};
