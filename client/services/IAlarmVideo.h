// The alarm video window: shows one channel of an alarming device at the
// front. The alarms-and-events subsystem implements it.
#pragma once

class CVDvsDevice;
class IPreviewPage;

class IAlarmVideo {
public:
    virtual ~IAlarmVideo() = default;
    virtual void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) = 0;
    // The window's page of cells; null while it has none.
    virtual IPreviewPage* GetPage() { return nullptr; }
};
