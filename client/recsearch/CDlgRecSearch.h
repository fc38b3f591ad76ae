// The record search panel (panel 2 of the main window): the operator
// searches the recordings or pictures of one vehicle channel for one day
// and time window on the vehicle's recorder, the storage server, the
// download server or the local disks; the results list sorted by begin
// time; remote results are queued for download on the downloads page (one
// file at a time, with status and progress), dragged as "V_FILE_DRAG"
// blocks or exported; local results show in the file manager.
//
// What the panel needs of other windows (the device picker, the picture
// viewer, the export, the pop-up notices and the event pane) comes through
// IRecSearchHost, which the client's start implements over its windows and
// tests answer; the devices come from the client's model the panel is made
// with. User-interface thread only; the workers reach the panel through
// posted messages.
#pragma once

#include "client/model/CClientModel.h"
#include "client/recsearch/CRecDownloadQueue.h"
#include "client/recsearch/RecSearchRows.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "client/services/IPaneWindow.h"
#include "client/services/IPreviewSelection.h"
#include "client/services/IRecSearchHost.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDragListCtrl;
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
struct _tagEventInfo;

// What the remote playback opens with: the device and channel, and the day
// and span (seconds of the day) of the selected recording, or else of the
// panel's search conditions.
struct RecPlaybackSpan {
    int deviceId = 0;
    int channel = -1;
    int year = 0;
    int month = 0;
    int day = 0;
    int beginSecond = 0;
    int endSecond = 0;
};

// How the panel makes its searches and downloads: the real ones unless a
// test puts its fakes in.
struct RecSearchFactories {
    std::function<CSearch*(int location, int fileType)> createSearch = &CreateSearch;
    std::function<CDownFile*(int fileKind)> createDownload = [](int kind) { return new CDownFile(kind); };
};

class CDlgRecSearch : public QWidget, public IPaneWindow, public ISelectionFollower {
public:
    // model and host: kept, not owned; they outlive the panel.
    CDlgRecSearch(const CClientModel& model, IRecSearchHost& host, RecSearchFactories factories = {},
                  QWidget* parent = nullptr);
    ~CDlgRecSearch() override;

    // IPaneWindow
    QWidget* Window() override { return this; }
    void RecalcLayout() override;
    // ISelectionFollower: the tree's device and channel, unless a search runs.
    void OnDeviceSelected(CVDvsDevice* device, int channel) override;
    void UseSelectedDevice(int deviceId, int channel);

    // Conditions (as the controls would set them).
    void SetDevice(int deviceId, int channel);
    void SetLocation(int location);
    void SetFileType(int fileType);
    void SetDay(int year, int month, int day);
    void SetTimes(int beginSecond, int endSecond);
    int Location() const { return m_location; }

    // Commands.
    void OnSearch(); // 1127: start, or stop after asking
    void StartSearch();
    void EndSearch();
    bool IsSearching() const { return m_search != nullptr; }
    void OnDownload();          // 1014, 32863: the selected results
    void OnStopDownload();      // 32857
    void OnContinueDownload();  // 32858
    void OnDeleteDownload();    // 32860, 1006
    void OnOpenFolder();        // 32859, 1004
    void OnSetDownloadFolder(); // 32881, 1005
    void OnExport();            // 1230
    void OnDblclkResults();
    void OnDblclkDownloads();
    void ShowTabPage(int page);
    void OnPlayRecord(); // 1089
    // What the playback opens with: the first selected recording's device,
    // channel, day and span; without one, the search conditions.
    RecPlaybackSpan PlaybackSpan() const;

    // Lists and controls, for the window's tests.
    QTreeWidget* Results() const;
    QTreeWidget* Downloads() const;
    QPushButton* SearchButton() const { return m_searchButton; }
    QPushButton* DownloadButton() const { return m_downloadButton; }
    QPushButton* ExportButton() const { return m_exportButton; }
    QPushButton* DeleteButton() const { return m_deleteButton; }
    QPushButton* PlayButton() const { return m_playButton; }
    QRadioButton* LocationButton(int location) const;
    // The menu a right click on a list would show (command ids); empty
    // when none.
    std::vector<int> ResultsMenuCommands() const;
    std::vector<int> DownloadsMenuCommands() const;
    const _IDNRecFileInfo* ResultEntry(int row) const;
    const RecDownloadItem* DownloadItem(int row) const;
    int RunningDownloadRow() const;
    // A press-and-hold on the results list: the selected entry's 360 bytes
    // in a "V_FILE_DRAG" drag (the bytes are returned for tests).
    std::vector<uint8_t> DragBytesOfSelection() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetTexts();
    void BuildControls();
    void RefreshVehicleText();
    void OnSelectVehicle();
    void EnableControls(bool on);
    void ClearResults();
    void RenumberResults();
    // The workers' posts (RecSearchWorkers.h).
    friend class CPostedAccess;
    void OnPosted(std::unique_ptr<_IDNRecFileInfo> entry);
    void OnPosted(RecSearchState state) { OnSearchState(state.type, state.code); }
    void OnPosted(RecDownloadState state);
    void OnSearchState(int type, int code);
    void OnFileType(int fileType);
    // The record-type box's title and the normal and alarm buttons' texts
    // for the file type: recordings or pictures.
    void SetTypeTexts();
    bool PictureSelected() const;
    void EnablePlayButton();
    void ReadPickers(int* year, int* month, int* day, int* begin, int* end) const;
    void OnDragResult();
    void OnResultsMenu(const QPoint& at);
    void OnDownloadsMenu(const QPoint& at);

    CClientModel m_model;
    IRecSearchHost& m_host;
    RecSearchFactories m_factories;
    // Conditions.
    int m_deviceId = 0;
    int m_channel = -1;
    int m_location = kRecLocationDevice;
    int m_fileType = 2;
    int m_recordType = -1;
    std::string m_searchIdNo;
    int m_searchLocation = kRecLocationDevice; // where the listed results were found
    CSearch* m_search = nullptr;
    // The downloads page's queue over m_downloads.
    std::unique_ptr<CRecDownloadQueue> m_queue;

    QLineEdit* m_vehicleText = nullptr;
    QPushButton* m_vehicleButton = nullptr;
    QGroupBox* m_typeGroup = nullptr;
    QRadioButton* m_recordingsButton = nullptr;
    QRadioButton* m_picturesButton = nullptr;
    QRadioButton* m_storageButton = nullptr;
    QRadioButton* m_deviceButton = nullptr;
    QRadioButton* m_localButton = nullptr;
    QRadioButton* m_downloadServerButton = nullptr;
    QRadioButton* m_normalButton = nullptr;
    QRadioButton* m_alarmButton = nullptr;
    QRadioButton* m_allButton = nullptr;
    QDateEdit* m_day = nullptr;
    QTimeEdit* m_begin = nullptr;
    QTimeEdit* m_end = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_playButton = nullptr;
    QTabBar* m_tabs = nullptr;
    CDragListCtrl* m_results = nullptr;
    CDragListCtrl* m_downloads = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QPushButton* m_folderButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    std::vector<std::pair<QWidget*, int>> m_texts; // control, text id
};
