// What the video cells and pages ask of the main window: the alarm-video
// routing, sound and voice, notices and event lines, full screen, the
// snapshot dialogs and the PTZ request. The client's start installs the
// main window's; the defaults do nothing visible (an event line goes back
// to its pool), so the pages run the same with and without a main window.
//
// User-interface thread only.
#pragma once

#include "client/core/CObjPool.h"
#include "client/services/VoiceKind.h"

#include <string>

class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;
    // 1: the PTZ and colour panes address the alarm video window's page.
    virtual void SetAlarmVideoMode(int flag) { (void)flag; }
    // Sound off in every cell of every page and of the alarm video window.
    virtual void MuteAllCells() {}
    // Ends talk-back and voice monitoring; 0 when the operator declined.
    virtual int StopTalkAndMonitor() { return 1; }
    // The volume a cell's sound starts with (0..100).
    virtual int GetVolume() { return 100; }
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) { (void)text, (void)title; }
    // Takes a line of the event-line pool over (the event pane lists it).
    virtual void AddSystemEvent(_tagEventInfo* line) { EventInfoPool().PutObj(line); }
    virtual void ToggleFullScreen() {}
    virtual bool IsFullScreen() { return false; }
    virtual bool IsPreviewPoppedOut() { return false; }
    // The device takes the picture (downloaded through the server).
    virtual void CaptureSnapshot(int deviceId, int channel) { (void)deviceId, (void)channel; }
    // The snapshot dialog over a picture file the cell wrote; the file is
    // the dialog's afterwards. Without one the file is deleted.
    virtual void ShowSnapshot(const std::string& file, int deviceId, int channel);
    // Every cell of all pages re-applies the ratio or the play mode.
    virtual void ApplyAspectToAllCells() {}
    virtual void ApplyPlayModeToAllCells() {}
    // The event pane brings the vehicle's monitoring row into view.
    virtual void SelectMonitorVehicle(int deviceId, bool select) { (void)deviceId, (void)select; }
    virtual void InvalidateCamPane() {}
    // Whether the work area's map is the street map (MAPTYPE 1).
    virtual bool HasStreetMap() { return false; }
    // Sends a PTZ command to a device's channel through the server.
    virtual void SendPtz(const std::string& idno, int channel, int action, int speed, int value)
    {
        (void)idno, (void)channel, (void)action, (void)speed, (void)value;
    }
    // Voice with a device; monitoring listens to the channel.
    virtual void StartVoice(VoiceKind kind, int deviceId, int channel) { (void)kind, (void)deviceId, (void)channel; }
    virtual void StopVoice(VoiceKind kind, int deviceId, int channel) { (void)kind, (void)deviceId, (void)channel; }
};

// The host of the pages; a do-nothing one until the client sets its own.
IPreviewHost* GetPreviewHost();
void SetPreviewHost(IPreviewHost* host);
