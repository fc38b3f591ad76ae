// The map marks pane (page 2 of the navigation pane): lists the operator's
// map marks, shows and hides them on the map panes, finds one, and adds,
// changes and deletes marks on the server, downloading the whole table
// again after each change.
//
// The download and upload callbacks run on the server client library's
// threads: the download adds to the pane's own collection (touched by
// nothing else while a download runs) and posts the end; the upload posts
// its code with the upload's own number, so the reply of a released upload
// is never taken for the running one's. Destruction releases the upload
// and stops the download (the library waits for its threads), so no late
// callback reaches a destroyed pane.
//
// User-interface thread only (but the two callbacks).
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/services/IMapMarkHost.h"
#include "client/services/IPaneWindow.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CXListCtrl;
class CDlgOpMapTabFind;
class QTreeWidgetItem;

// The pane's own choices a test may replace; unset members take the
// defaults.
struct MapMarkPaneOptions {
    // Runs the map-mark dialog on the record (mode 0 add, 1 change); true on
    // OK. Unset: the real dialog.
    std::function<bool(_tagMyMapInfo* record, int mode)> runMarkDialog;
    // The display filter (map_custom_object_display); unset: the setting.
    std::function<unsigned()> displayMask;
};

class CDlgPaneMyMapInfo : public QWidget, public IPaneWindow {
public:
    enum Command {
        kShowAll = 33008,
        kHideAll = 33009,
        kChange = 33012,
        kDelete = 33013,
        kImport = 33102,
        kFind = 33103
    };

    // model and maps: kept, not owned; they outlive the pane.
    CDlgPaneMyMapInfo(const CClientModel& model, IMapMarkHost& maps, MapMarkPaneOptions options = {},
                      QWidget* parent = nullptr);
    ~CDlgPaneMyMapInfo() override;

    QWidget* Window() override { return this; }
    // Columns, rows from the manager, the hidden find dialog.
    void OnInitDialog();

    void AddDrawnMark(const _tagMyMapInfo& record);
    int FindNextMark(int start, const QString& text);
    void UploadMapMark(int operation, const _tagMyMapInfo& record);
    void ReloadMarks();
    void OnCommand(int command);
    // The menu's command ids, as the right click builds them.
    std::vector<int> MenuCommands() const;

    CXListCtrl* List() const { return m_list; }
    CDlgOpMapTabFind* FindDialog() const { return m_find; }
    bool IsUploading() const { return static_cast<bool>(m_upload); }
    bool IsDownloading() const { return static_cast<bool>(m_download); }
    bool IsLoaded() const { return m_loaded; }
    bool IsRowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    QString RowName(int row) const;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct UploadContext {
        CDlgPaneMyMapInfo* pane;
        int number;
    };
    static void DownloadCallback(int kind, const void* recordOrCode, void* user);
    static void UploadCallback(int kind, const void* recordOrCode, void* user);
    void FillList();
    void StopDownload();
    void ReleaseUpload();
    void OnSetReply(int code, int number);
    // The library's posts: an upload's answer (its code and number), the
    // marks' list downloaded whole, or its download failed (the code).
    struct SetReply {
        int code = 0;
        int number = 0;
    };
    struct ListReady {};
    struct ListFailed {
        int code = 0;
    };
    friend class CPostedAccess;
    void OnPosted(SetReply reply) { OnSetReply(reply.code, reply.number); }
    void OnPosted(ListReady) { OnListReady(); }
    void OnPosted(ListFailed failed);
    void OnListReady();
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void ShowOnAllMaps(const std::string& name, int show);
    unsigned DisplayMask() const;
    bool RunMarkDialog(_tagMyMapInfo* record, int mode);

    CClientModel m_model;
    IMapMarkHost& m_maps;
    MapMarkPaneOptions m_options;
    CXListCtrl* m_list;
    CDlgOpMapTabFind* m_find = nullptr;
    CVMgrMyMapInfomation::MarkMap m_collection; // filled by the download thread
    CMapTabDownHandle m_download;
    CTcpRequestHandle m_upload;
    int m_operation = 0;
    int m_uploadNumber = 0;
    std::vector<std::unique_ptr<UploadContext>> m_contexts;
    bool m_loaded = false;
    bool m_filling = false;
};
