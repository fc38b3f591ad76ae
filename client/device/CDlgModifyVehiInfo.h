// The base information of a vehicle (name, SIM, plate, company, driver...)
// as the server keeps it in the device record: a changed copy of the
// record is sent; on success the device model takes it over and the device
// tree shows the new name. User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <functional>

class CVDvsDevice;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgModifyVehiInfo : public QDialog {
public:
    explicit CDlgModifyVehiInfo(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgModifyVehiInfo() override;

    CVDvsDevice* m_pDevice = nullptr;
    int DoModal();
    void OnInitDialog();
    void OnSend();
    bool IsPending() const { return static_cast<bool>(m_handle); }
    QLineEdit* Edit(int control) const;
    QLabel* Status() const { return m_status; }

    static void OnSetInfoCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;

private:
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlgModifyVehiInfo> posted);
    void SetEditing(bool on);
    // The status line's text; the dialog grows in height to hold it.
    void SetStatus(const QString& text);

    CClientModel m_model;
    CCommandRequestHandle m_handle;
    uint32_t m_ids[1] = {};
    QLabel* m_status;
    QPushButton* m_send;
    bool m_refused = false; // the status line says why nothing was sent
    CLiveTargetScope m_live;
};
