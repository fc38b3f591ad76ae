// Dorvik's conversion dialog: choose a recording (.264), see its duration
// and picture size, choose the output folder, convert to AVI through
// Quillan with a progress bar, and show the folder or the result in the
// file manager.
//
// Quillan's conversion callback runs on its conversion thread and only
// posts a ConvertProgress (code, value) to the dialog.
#pragma once

#include "decoder/include/Quillan.h"
#include "platform/ui/PostedEvent.h"

#include <QDialog>

#include <functional>
#include <string>

class CConvertApp;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QLabel;

// The conversion's progress, posted from its thread: code 0 the position
// (value ms), code 1 the end (value -1 failed).
struct ConvertProgress {
    int code = 0;
    intptr_t value = 0;
};

// Shows folders and files to the operator: the freedesktop file manager
// over D-Bus, else the desktop's handler for the folder.
class IShellView {
public:
    virtual ~IShellView() = default;
    virtual void ShowFolder(const QString& folder) = 0;
    virtual void ShowItem(const QString& file) = 0;
};
IShellView& GetShellView();
void SetShellView(IShellView* view); // null restores the default

class CConvertDlg : public QDialog {
    Q_OBJECT
public:
    CConvertDlg(CConvertApp* app, QWidget* parent = nullptr);
    ~CConvertDlg() override;

    // The operator's actions, as the buttons run them.
    void OnBrowseSource();
    void OnChangeFolder();
    void OnOpenFolder();
    void OnShowTarget();
    void OnStartStop();
    // Opens a source as the browse button does after the file box.
    void OpenSource(const QString& path);

    bool IsRunning() const { return m_running; }
    QString TargetPath() const { return m_target; }
    ASF_HANDLE Handle() const { return m_handle; }
    // "%02d:%02d:%02d" of whole seconds.
    static QString FormatDuration(int seconds);
    // The first free name: folder + base + ".avi", else base + "_n.avi".
    static QString PickTarget(const QString& folder, const QString& source);
    // Moves a finished conversion's file to the first name of that
    // sequence no file holds, never over one; the name it took, empty when
    // none did (the file then stays where it is).
    static QString PlaceResult(const QString& working, const QString& folder, const QString& source);
    // The numbered names tried before the result stays under its working name.
    static constexpr int kMaxTargetNumber = 10000;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class CPostedAccess;
    void OnPosted(ConvertProgress progress) { OnProgress(progress.code, progress.value); }
    void OnProgress(int code, intptr_t value);
    // Stops and closes the conversion and places its file; false when no
    // file was kept under the result's name.
    bool StopConversion();
    // A hidden file of folder made for this conversion alone; empty when
    // the folder takes none.
    static QString ClaimWorkingFile(const QString& folder);
    // Gives the closed conversion's file its name (PlaceResult) and shows
    // it; false when the library wrote nothing or no name took the file.
    bool FinishWorkingFile();
    void ShowAbout();
    static void ConvertCallback(int code, intptr_t value, void* user);

    CConvertApp* m_app;
    QString m_source;
    _tagConvertFileInfo m_info{};
    QString m_target;  // the result's name: planned at the start, taken at the end
    QString m_working; // the file the library writes while a conversion runs
    ASF_HANDLE m_handle = nullptr;
    bool m_running = false;
    QLineEdit* m_sourceEdit;
    QLineEdit* m_durationEdit;
    QLineEdit* m_sizeEdit;
    QLineEdit* m_folderEdit;
    QLineEdit* m_targetEdit;
    QPushButton* m_browse;
    QPushButton* m_change;
    QPushButton* m_openFolder;
    QPushButton* m_showTarget;
    QPushButton* m_start;
    QProgressBar* m_progress;
};
