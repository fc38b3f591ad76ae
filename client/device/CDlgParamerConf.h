// The whole configuration of one recorder: downloaded into a temporary
// file, shown in the recorder configuration pages inside frame 1198, the
// changes (or an imported file) written to a second file without the
// recorder's own keys (RecorderOwnKeys.h), uploaded, then set on the
// recorder. From here the configuration also goes to several
// recorders (CDlgPrarmerConfDevSel, CDlgParamerMutConf).
//
// Every session is stopped and closed and both temporary files deleted
// when the dialog closes or is destroyed. User-interface thread only.
#pragma once

#include "client/device/ClientTempFiles.h"
#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QDialog>

#include <functional>
#include <map>

class QGroupBox;
class QLabel;
class QPushButton;

class CDlgParamerConf : public QDialog {
public:
    explicit CDlgParamerConf(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgParamerConf() override;

    int m_nDevId = 0;
    int DoModal();
    void OnInitDialog();
    void OnConfigure();     // 1005
    void OnSaveToSeveral(); // 1004
    void OnExport();        // 1089
    void OnImport();        // 1090
    // Close with the questions; false when the operator kept the dialog.
    bool OnClose();

    // What a test looks at.
    QLabel* Status() const { return m_status; }
    QLabel* Hint() const { return m_hint; }
    QPushButton* ConfigureButton() const { return m_configure; }
    QWidget* PageWindow() const { return m_pageWnd; }
    const std::string& DownloadPath() const { return m_downPath; }
    const std::string& OutgoingPath() const { return m_outPath; }
    bool IsDownloading() const { return static_cast<bool>(m_hDown); }
    bool IsUploading() const { return static_cast<bool>(m_hUpload); }
    bool IsSetting() const { return static_cast<bool>(m_hSet); }
    bool ButtonsEnabled() const;
    // Replaces how the several-device step runs (a test drives it).
    void SetSeveralRunner(std::function<void(const std::string& source, const std::string& outgoing)> runner)
    {
        m_severalRunner = std::move(runner);
    }

    static void OnGetCfgMsgCB(int type, int value, void* user);
    static void OnCfgDataCB(const void* data, int length, int offset, void* user);
    static void OnUploadMsgCB(int type, int value, void* user);
    static void OnSetCfgMsgCB(int type, int value, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override { OnClose(); }
    void closeEvent(QCloseEvent* event) override;

private:
    // The sessions' messages, posted from the library's threads: the
    // download's, the upload's and the set's, each its own type.
    struct DownloadSession;
    struct UploadSession;
    struct SetSession;
    friend class CPostedAccess;
    void OnPosted(CSessionNotice<DownloadSession> notice) { OnDownloadMsg(notice.type, notice.value); }
    void OnPosted(CSessionNotice<UploadSession> notice) { OnUploadMsg(notice.type, notice.value); }
    void OnPosted(CSessionNotice<SetSession> notice) { OnSetMsg(notice.type, notice.value); }
    void OnDownloadMsg(int type, int value);
    void OnUploadMsg(int type, int value);
    void OnSetMsg(int type, int value);
    void StartUpload();
    void StartSet();
    // The set failed with the code: the dialog idles again and says why.
    void SetFailed(int code);
    void StopDownload();
    void StopUpload();
    void StopSet();
    void EnableButtons(bool on);
    void SetPagesEnabled(bool on);
    // The hint follows the pages' edits: "nothing was changed" only while
    // every value is as first shown. takeShown: the values now shown are
    // the first shown ones.
    void FollowEdits(bool takeShown);
    void UpdateHint();
    void CloseLater();
    void Cleanup();
    std::string Idno() const;

    CClientModel m_model;
    QGroupBox* m_frame;
    QLabel* m_status;
    QLabel* m_hint;
    QPushButton* m_several;
    QPushButton* m_configure;
    QPushButton* m_export;
    QPushButton* m_import;
    QPushButton* m_close;
    std::string m_downPath;
    CDownloadFile m_downFile;
    std::string m_outPath;
    CGetDevCfgHandle m_hDown;
    CUploadHandle m_hUpload;
    CSetDevCfgHandle m_hSet;
    uint32_t m_setValue = 0;
    std::string m_destName;
    QWidget* m_pageWnd = nullptr;
    bool m_setPaused = false;
    bool m_uploadPaused = false;
    int m_importResult = 0;
    std::map<QString, QString> m_shownTexts; // edit's name -> text first shown
    bool m_cleaned = false;
    std::function<void(const std::string&, const std::string&)> m_severalRunner;
    CLiveTargetScope m_live;
};
