// The record search panel's ties to the other windows: pop-ups and event
// lines through the main window, the download save dialog, the device
// picker over a copy of the device model, the remote playback, and the
// snapshot dialog over a downloaded picture.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IPlaybackHost.h"
#include "client/services/IRecSearchHost.h"

class CZuqClientDlg;
struct CMainServices;

class CRecSearchHost : public IRecSearchHost {
public:
    // current: the main window while it exists (null before and after);
    // services: the event pane. Both are kept, not owned, and outlive the
    // host, as does the model.
    CRecSearchHost(const CClientModel& model, CZuqClientDlg** current, CMainServices* services)
        : m_model(model), m_current(current), m_services(services)
    {
    }

    void Popup(const std::string& text, const std::string& title) override;
    void AddSystemEvent(_tagEventInfo* line) override;
    bool ChooseDevice(QWidget* parent, int* deviceId, int* channel) override;
    void ShowPicture(QWidget* parent, const std::string& path) override;
    void PreviewPictures(QWidget* parent, const std::vector<_IDNRecFileInfo>& rows, int row) override;
    void ShowInFolder(const std::string& path) override;
    bool AskDownloadFolder(QWidget* parent, const std::string& names, std::string* folder) override;
    void ExportList(QWidget* parent, QTreeWidget* list, const std::string& title) override;
    void OpenPlayback(const RecPlaybackSpan& span) override;

private:
    // The remote playback's device picker, which asks for a channel.
    class CPlaybackHost : public IPlaybackHost {
    public:
        explicit CPlaybackHost(CRecSearchHost& owner) : m_owner(owner) {}
        bool ChooseDevice(QWidget* parent, int* deviceId, int* channel) override
        {
            return m_owner.Choose(parent, true, deviceId, channel);
        }

    private:
        CRecSearchHost& m_owner;
    };

    // The device picker over a private copy of the device model; a channel
    // must be picked when channelRequired.
    bool Choose(QWidget* parent, bool channelRequired, int* deviceId, int* channel);

    CClientModel m_model;
    CZuqClientDlg** m_current;
    CMainServices* m_services;
    CPlaybackHost m_playbackHost{*this};
};
