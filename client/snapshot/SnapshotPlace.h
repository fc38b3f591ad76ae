// Where a snapshot is kept and how its folder is shown: the capture
// folder's tree "<device name>(<ID-number>)/<date>/" (or "<device id>/<date>/"
// for a device the model lacks), the file "<channel name>-<date>-<time>"
// with ".JPG" for a device's picture and ".BMP" for a cell's capture. The
// names come from the server: each goes through CleanPathComponent, so a
// snapshot never leaves the capture folder's tree.
// User-interface thread.
#pragma once

#include "base/LocalPath.h"
#include "base/WinTypes.h"

#include <functional>
#include <string>

class CVMgrDevice;

struct SnapshotName {
    std::string folder; // ends with a slash
    std::string file;   // folder, name and extension
};

// The place of a snapshot taken at time. The device and channel names come
// from the device model when it holds the device.
SnapshotName MakeSnapshotName(CVMgrDevice& devices, const std::string& captureFolder, int deviceId, int channel,
                              bool downloaded, const SYSTEMTIME& time);

// The name a device's picture is offered under by Save as:
// "<device name>_<channel name>___<date> <time>.jpg", the names cleaned.
std::string MakeSnapshotSaveName(const std::string& deviceName, const std::string& channelName, const SYSTEMTIME& time);

// Moves source into the place (making the folder); a name that exists
// already (a second picture within the second) gets "_2", "_3", ... before
// the extension. The path the picture has now; empty when the move failed
// (the picture then stays at its source). A place the file system cannot
// hold (a path over 4,095 bytes, a name over 255) is refused: *fit (when
// given) says which, Fits for any other failure.
std::string PlaceSnapshot(CVMgrDevice& devices, const std::string& source, const std::string& captureFolder,
                          int deviceId, int channel, bool downloaded, const SYSTEMTIME& time,
                          LocalPathFit* fit = nullptr);

// Shows a file in the desktop's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems over D-Bus); without one, the
// folder opens. A folder path opens the folder.
void ShowFileInFolder(const std::string& path);
// Tests see the requests instead: (path, true when a folder).
void SetShowFileInFolderHook(std::function<void(const std::string& path, bool folder)> hook);
