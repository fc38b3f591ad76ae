// The picture preview: pages through the pictures a record search found
// on a device or on the storage server, one at a time. A picture not yet
// in its local place (the download folder's tree the download queue uses)
// is downloaded there first while a placeholder shows; one download runs
// at a time. The dialog reads a copy of the results, never changes them.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "serverclient/include/VaderId.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class CDownFile;
class IFormatLookup;
class CStPicture;
class QLabel;
class QPushButton;
class QSpinBox;

class CDlgPicPreview : public QDialog {
public:
    // Makes the download worker for a file kind (tests give fakes).
    using DownloadFactory = std::function<CDownFile*(int fileKind)>;

    // lookup: the device and channel names of the captions and the local
    // places; it outlives the dialog.
    explicit CDlgPicPreview(const IFormatLookup& lookup, QWidget* parent = nullptr, DownloadFactory factory = {});
    ~CDlgPicPreview() override;

    // The results and the row to show first (row 0 when out of range).
    void SetList(const std::vector<_IDNRecFileInfo>& rows, int row);
    void OnInitDialog();
    int DoModal();

    void ShowPicture(int row);
    void OnNext();
    void OnPrevious();
    // The go button with the number typed (1-based).
    void OnGo(int number);
    void OnOpenFolder();

    int CurrentRow() const { return m_row; }
    std::string CurrentPath() const { return m_path; }
    bool IsDownloading() const { return m_download != nullptr; }
    int DownloadRow() const { return m_downloadRow; }
    bool ButtonsEnabled() const;
    QString PositionText() const;
    // The local place of a found picture.
    static std::string LocalPath(const IFormatLookup& lookup, const _IDNRecFileInfo& record);

protected:
    bool event(QEvent* event) override;

private:
    // The download worker's posts (RecSearchWorkers.h).
    friend class CPostedAccess;
    void OnPosted(RecDownloadState state) { OnDownloadState(state.type, state.code); }
    void OnDownloadState(int type, int code);
    // Stops and frees the running download; one that did not finish takes
    // back an empty claim of its file.
    void CloseDownload(bool finished = false);
    void EnableButtons(bool enable);
    void ShowFile(const std::string& path);

    const IFormatLookup& m_lookup;
    DownloadFactory m_factory;
    std::vector<_IDNRecFileInfo> m_rows;
    int m_row = 0;
    std::string m_path;         // the current row's local path (empty after a failed download)
    std::string m_downloadPath; // the file the running download writes
    std::string m_placeholder;  // the picture shown while a download runs
    CDownFile* m_download = nullptr;
    int m_downloadRow = -1;
    CStPicture* m_picture;
    QLabel* m_position;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_openFolder;
    QLabel* m_goLabel;
    QSpinBox* m_goNumber;
    QPushButton* m_go;
};
