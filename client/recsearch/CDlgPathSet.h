// The save dialog of a download: shows the file names and lets the
// operator choose the folder they go to. User-interface thread.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CDlgPathSet : public QDialog {
public:
    explicit CDlgPathSet(QWidget* parent = nullptr);
    void SetFileName(const std::string& names);
    // The folder after the dialog ended with OK.
    std::string GetSavePath() const { return m_savePath; }
    // The browse button's work: a picked folder gets a trailing '/'.
    void OnBrowse();
    void OnDownload();
    QLineEdit* FolderEdit() const { return m_folder; }

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_folder = nullptr;
    std::string m_savePath;
};
