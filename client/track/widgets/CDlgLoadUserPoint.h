// The point import: reads the rows of a spreadsheet (.xls or .xlsx: column
// B longitude, C latitude, E name, from the second row on), lists them and
// uploads one point mark per row, strictly one after the other in the order
// the rows were read (whatever order the operator sorts the list in),
// writing each row's outcome into its row. A row whose position is no number
// within +-180 / +-90, or whose name is empty, is not sent: its outcome
// says why and the next row goes on.
//
// The upload callback runs on the server client library's thread and only
// posts its code with the upload's number; destruction releases a running
// upload first. User-interface thread only (but the callback).
#pragma once

#include "base/WinTypes.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QDialog>

#include <memory>
#include <vector>

class CLogoStatic;
class CXListCtrl;
class QComboBox;
class QPushButton;

class CDlgLoadUserPoint : public QDialog {
public:
    explicit CDlgLoadUserPoint(QWidget* parent = nullptr);
    ~CDlgLoadUserPoint() override;

    // Button 3: asks for a file (the picker service), reads and uploads.
    void OnImport();
    // Reads path into the list and starts the uploads; the reader's result.
    int ImportFile(const QString& path);
    bool UploadStarted() const { return m_started; }
    bool IsUploading() const { return static_cast<bool>(m_upload); }
    int AnsweredRows() const { return m_answered; }
    CXListCtrl* List() const { return m_list; }
    QComboBox* TypeBox() const { return m_type; }
    void SetColour(COLORREF colour);

protected:
    bool event(QEvent* event) override;

private:
    struct Context {
        CDlgLoadUserPoint* dialog;
        int number;
    };
    static void RowCallback(int rowCount, int rowIndex, QString* cells, void* user, int argument);
    static void UploadCallback(int kind, const void* recordOrCode, void* user);
    void UploadNext();
    // The list's row of the row read m_row-th (the one uploading); -1 when
    // the list holds none.
    int UploadRow() const;
    void OnReply(int code, int number);
    // An upload's answer (its code and the upload's number), posted from
    // the library's thread or at once when the start failed.
    struct UploadReply {
        int code = 0;
        int number = 0;
    };
    friend class CPostedAccess;
    void OnPosted(UploadReply reply) { OnReply(reply.code, reply.number); }
    void ReleaseUpload();

    CXListCtrl* m_list;
    QComboBox* m_type;
    CLogoStatic* m_sample;
    COLORREF m_colour = 255;
    // The upload's row, counted in the order the rows were read.
    int m_row = 0;
    // The list's row of each row read, as last found (UploadRow).
    mutable std::vector<int> m_rowOfRead;
    int m_answered = 0;
    CTcpRequestHandle m_upload;
    bool m_started = false;
    int m_number = 0;
    std::vector<std::unique_ptr<Context>> m_contexts;
    _tagMyMapInfo m_record;
};
