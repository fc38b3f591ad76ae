// The small progress dialog over a download object: starts it, waits for
// its end notice and ends with OK once the file is complete, or with
// Cancel after a failure (with the error box) or the operator's stop.
// User-interface thread only.
#pragma once

#include "client/snapshot/CDownObject.h"

#include <QDialog>

class CDownObject;
class QLabel;
class QPushButton;

class CDlgDownload : public QDialog {
public:
    // object is run, not owned.
    explicit CDlgDownload(CDownObject* object, QWidget* parent = nullptr);
    ~CDlgDownload() override;

    // Starts the download and runs the dialog: IDOK (1) when the file is
    // complete, IDCANCEL (2) otherwise. A refused start shows text 24004
    // and gives IDCANCEL without showing the dialog.
    int DoModal();

protected:
    bool event(QEvent* event) override;
    void reject() override;

private:
    // The download's end, posted from the library's thread (CDownObject.h).
    friend class CPostedAccess;
    void OnPosted(DownNotice notice);
    void StopDownload();

    CDownObject* m_object;
    QLabel* m_text;
    QPushButton* m_cancel;
};
