// The record search panel's downloads: the queue of found remote files on
// the downloads page, downloaded one at a time into the download folder
// (a row's status and progress show in the list), stopped, continued,
// deleted (with or without the file) and opened from there. The panel
// owns the queue and its list; the running download posts its states to
// the panel, which hands them to OnDownloadState.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "client/services/IRecSearchHost.h"

#include <functional>
#include <string>
#include <vector>

class CDragListCtrl;
class QWidget;

// A row of the downloads list.
struct RecDownloadItem {
    _IDNRecFileInfo file;
    std::string target;
    int state = 2; // 0 finished, 1 downloading, 2 waiting, 3 stopped, 4 failed
};

class CRecDownloadQueue {
public:
    // model, host, panel and list: kept, not owned; they outlive the queue.
    // The panel parents the questions; posts receives the download's posts.
    CRecDownloadQueue(const CClientModel& model, IRecSearchHost& host,
                      std::function<CDownFile*(int fileKind)> createDownload, QWidget* panel, CRecDownloadTarget posts,
                      CDragListCtrl* list);

    const RecDownloadItem* Item(int row) const;
    int RunningRow() const { return m_downRow; }
    // The file (device, source and path) is listed already.
    bool Contains(const _IDNRecFileInfo& file) const;
    // The notice that the files are queued already.
    void ReportAlreadyQueued(const std::vector<_IDNRecFileInfo>& files);
    // Asks the download folder and queues the files (a complete file of the
    // name there is replaced or kept as the operator answers); false when
    // the operator cancelled. A download writes only into a file it started
    // (DownloadPartial.h): another, smaller file of the name is kept and
    // the download takes a free name when it starts.
    bool Queue(const std::vector<_IDNRecFileInfo>& files);
    // The running download's state post (type, code).
    void OnDownloadState(int type, int code);
    // Ends the running download (failed: the row shows failed, else
    // stopped unless finished).
    void FinishDownload(bool failed);
    // Deletes every row and its record (the panel's end).
    void Clear();

    // Commands on the selected rows.
    void StopSelected();
    void ContinueSelected();
    // Asks, then deletes the rows (and on Yes the files their downloads
    // wrote); false when nothing was selected or the operator cancelled.
    bool DeleteSelected();
    // The selected row's file in the file manager, else the folder.
    void OpenFolder();
    void ChooseFolder();
    // A double click: a downloaded picture opens, else the folder.
    void OpenSelected();
    // The commands of the list's context menu.
    std::vector<int> MenuCommands() const;

private:
    bool ResolveNameCollision(const std::string& folder, std::string* name, uint32_t fileSize, int* answer);
    void AddDownload(const _IDNRecFileInfo& file, const std::string& target);
    void StartDownload(int row);
    void StartNextDownload();
    void OnDownloadDone();
    void ReportDownloadError(const std::string& text);
    void SetRowState(int row, int state);
    void Popup(const std::string& text, const std::string& title);
    std::string DeviceNameOf(const std::string& idNo) const;

    CClientModel m_model;
    IRecSearchHost& m_host;
    std::function<CDownFile*(int)> m_createDownload;
    QWidget* m_panel;
    CRecDownloadTarget m_posts;
    CDragListCtrl* m_list;
    CDownFile* m_down = nullptr;
    int m_downRow = -1;
    uint64_t m_downSize = 0;
    bool m_progressShown = false; // the running download's progress shown once
    DWORD m_progressTick = 0;     // when it was last shown
};
