// What the record search panel asks of the other windows: pop-up notices
// and event lines through the main window, the device picker, the picture
// viewers, the file manager, the download folder dialogs, the export and
// the remote playback. The client's start implements it over its windows;
// tests answer with a fake.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

class QTreeWidget;
class QWidget;
struct _IDNRecFileInfo;
struct _tagEventInfo;
struct RecPlaybackSpan;

class IRecSearchHost {
public:
    virtual ~IRecSearchHost() = default;
    // A pop-up notice (text with "\r" line breaks, title).
    virtual void Popup(const std::string& text, const std::string& title) = 0;
    // An event line of the event-line pool for the event pane, which takes
    // it over (or gives it back to the pool).
    virtual void AddSystemEvent(_tagEventInfo* line) = 0;
    // The device and channel picker; false when the operator cancelled.
    virtual bool ChooseDevice(QWidget* parent, int* deviceId, int* channel) = 0;
    // A downloaded picture, shown modally.
    virtual void ShowPicture(QWidget* parent, const std::string& path) = 0;
    // The picture preview over the found pictures, from the row (modal).
    virtual void PreviewPictures(QWidget* parent, const std::vector<_IDNRecFileInfo>& rows, int row) = 0;
    // Shows a file (selected) or a folder in the file manager.
    virtual void ShowInFolder(const std::string& path) = 0;
    // The download save dialog: shows the names and the download folder;
    // false unless the operator left it with OK and a folder.
    virtual bool AskDownloadFolder(QWidget* parent, const std::string& names, std::string* folder) = 0;
    // Exports the list to a spreadsheet with the title.
    virtual void ExportList(QWidget* parent, QTreeWidget* list, const std::string& title) = 0;
    // Runs the remote playback dialog modally for the device, channel, day
    // and span.
    virtual void OpenPlayback(const RecPlaybackSpan& span) = 0;
};
