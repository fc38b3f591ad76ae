// The property sheet of the settings dialogs: pages in tabs, one OK button
// at the bottom right (10 px from the right edge, its top 28 px above the
// bottom), no Cancel button. Return presses OK; a cancel command closes the
// sheet. User-interface thread only.
#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

class CPPSheet : public QDialog {
public:
    CPPSheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);

    void AddPage(QWidget* page, const QString& title);
    int GetPageCount() const;
    int GetActiveIndex() const;
    QWidget* GetPage(int index) const;

    // Stores the caption and, once the sheet exists, sets it on OK.
    void SetOkButtonText(const QString& caption);
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceOkButton();

    QTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QString m_okCaption;
    int m_selectPage;
    bool m_initialised = false;
};
