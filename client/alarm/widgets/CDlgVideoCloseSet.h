// Whether, and after how many seconds (5 to 1800), the video an alarm
// opened closes by itself (application settings ALARMCKCLOSE and
// ALARMCOLSESEC). Opened modally from the alarm linkage dialog.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CDlgVideoCloseSet : public QDialog {
public:
    explicit CDlgVideoCloseSet(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return m_check; }
    QLineEdit* SecondsEdit() const { return m_seconds; }

    // Reads the controls; an out-of-range value shows its message and
    // keeps the dialog open.
    void accept() override;

private:
    void OnCheck();

    QCheckBox* m_check;
    QLineEdit* m_seconds;
};
