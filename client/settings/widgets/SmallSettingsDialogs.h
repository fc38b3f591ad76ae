// Three small modal dialogs other windows run to ask for one set of values:
// CDlgPathSet (the save folder of a recording download),
// CDlgXieHuoSelAlarmType (the loading and unloading event kinds of the
// unloading statistic) and CDlgSendCtrlSet (the operator's password before
// a vehicle control command). Built on the caller's stack, given their
// input through members, read after OK. Controls carry their resource ids
// as object names. User-interface thread.
#pragma once

#include <QDialog>
#include <QString>

class CVMgrDevice;
class QCheckBox;
class QLineEdit;

class CDlgPathSet : public QDialog {
    Q_OBJECT
public:
    explicit CDlgPathSet(QWidget* parent = nullptr);
    void SetFileName(const QString& name) { m_fileName = name; }
    QString GetSavePath() const { return m_savePath; }
    int exec() override;
    // Button 1004: the folder browser.
    void OnBrowse();
    // Button 1014: takes the texts and ends with OK.
    void OnDownload();

    QString m_fileName;
    QString m_savePath;

private:
    QLineEdit* m_fileEdit;
    QLineEdit* m_pathEdit;
};

// The folder a picked one becomes: a "/" appended unless it ends in one.
QString WithTrailingSeparator(const QString& folder);

class CDlgXieHuoSelAlarmType : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXieHuoSelAlarmType(QWidget* parent = nullptr);
    int exec() override;
    void accept() override;

    // Abnormal unloading, abnormal loading, normal unloading, normal
    // loading, near the place, leaving the place.
    int m_flags[6] = {};

private:
    QCheckBox* m_checks[6];
};

class CDlgSendCtrlSet : public QDialog {
    Q_OBJECT
public:
    // model: where the caption finds the device's name.
    explicit CDlgSendCtrlSet(CVMgrDevice& model, QWidget* parent = nullptr);
    int exec() override;
    void accept() override;
    QString GetPassword() const { return m_password; }

    int m_deviceId = -1;
    int m_commandKind = -1;
    QString m_password;

private:
    CVMgrDevice& m_model;
    QLineEdit* m_passwordEdit;
};
