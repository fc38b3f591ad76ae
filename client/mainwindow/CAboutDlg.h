// The about box: caption, program name with version and copyright from the
// language's title file, each with a language text as default.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The program's version text.
    static QString ProgramVersion();
    QString NameText() const;
    QString OkText() const;

private:
    QLabel* m_name; // control 1077
    QPushButton* m_ok;
};
