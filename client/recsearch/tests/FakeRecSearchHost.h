// The record search panel's host for tests: each answer a test sets, and
// nothing visible for the rest (an event line goes back to its pool, the
// pickers and dialogs are cancelled).
#pragma once

#include "client/core/CObjPool.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/services/IRecSearchHost.h"

#include <functional>
#include <string>
#include <vector>

// Each override forwards to the std::function of the matching name when a test has set it. An
// unset one does nothing, answers false, or, for an event line, hands the line back. The functions
// run directly inside the panel's call, so whatever they capture by reference has to outlive the
// panel's use of the host.
class CFakeRecSearchHost : public IRecSearchHost {
public:
    std::function<void(const std::string& text, const std::string& title)> popup;
    // A test that sets this takes over the line and has to return it to the pool itself, since the
    // override then leaves it alone.
    std::function<void(_tagEventInfo* line)> addSystemEvent;
    std::function<bool(QWidget* parent, int* deviceId, int* channel)> chooseDevice;
    std::function<void(QWidget* parent, const std::string& path)> showPicture;
    std::function<void(QWidget* parent, const std::vector<_IDNRecFileInfo>& rows, int row)> previewPictures;
    std::function<void(const std::string& path)> showInFolder;
    std::function<bool(QWidget* parent, const std::string& names, std::string* folder)> askDownloadFolder;
    std::function<void(QWidget* parent, QTreeWidget* list, const std::string& title)> exportList;
    std::function<void(const RecPlaybackSpan& span)> openPlayback;

    void Popup(const std::string& text, const std::string& title) override
    {
        if (popup)
            popup(text, title);
    }
    void AddSystemEvent(_tagEventInfo* line) override
    {
        if (addSystemEvent)
            addSystemEvent(line);
        else
            EventInfoPool().PutObj(line);
    }
    bool ChooseDevice(QWidget* parent, int* deviceId, int* channel) override
    {
        // An unset function ends the expression at false, which the panel reads as a cancelled
        // choice, and the two outputs stay as the caller left them.
        return chooseDevice && chooseDevice(parent, deviceId, channel);
    }
    void ShowPicture(QWidget* parent, const std::string& path) override
    {
        if (showPicture)
            showPicture(parent, path);
    }
    void PreviewPictures(QWidget* parent, const std::vector<_IDNRecFileInfo>& rows, int row) override
    {
        if (previewPictures)
            previewPictures(parent, rows, row);
    }
    void ShowInFolder(const std::string& path) override
    {
        if (showInFolder)
            showInFolder(path);
    }
    bool AskDownloadFolder(QWidget* parent, const std::string& names, std::string* folder) override
    {
        // As with the device choice, no function means false and an untouched folder; a test that
        // accepts must fill in the folder and return true.
        return askDownloadFolder && askDownloadFolder(parent, names, folder);
    }
    void ExportList(QWidget* parent, QTreeWidget* list, const std::string& title) override
    {
        if (exportList)
            exportList(parent, list, title);
    }
    void OpenPlayback(const RecPlaybackSpan& span) override
    {
        // The span is passed by reference, so a test that wants to check it after the call keeps a
        // copy.
        if (openPlayback)
            openPlayback(span);
    }
};
