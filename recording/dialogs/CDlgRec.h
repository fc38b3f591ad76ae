// The recording library's dialogs: the recording settings (CDlgRec), the
// same in the frameless skin of a web-control host (CDlgRecOCX), and the
// list of recording channels (CDlgInfo). Modal, without a parent window.
//
// Threads: user-interface thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

class CLabel;
class CVxSkinButton;

// Enter never presses the default button of these dialogs.
class CRecDialogBase : public QDialog {
protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CDlgRec : public CRecDialogBase {
public:
    // dialogOut (may be null) receives the dialog while it exists.
    explicit CDlgRec(void** dialogOut, int topOffset = 0);
    // Selects the item equal to the running split minutes; without one,
    // "30", which is stored at once.
    void SelectSplitTime();
    void accept() override;

protected:
    void SetTexts();
    QGroupBox* m_disk;
    QGroupBox* m_record;
    QLabel* m_splitLabel;
    QLabel* m_minutesLabel;
    QComboBox* m_split;
    QPushButton* m_ok;
    int m_view = 0;
};

class CDlgRecOCX : public CDlgRec {
public:
    explicit CDlgRecOCX(void** dialogOut);
    CLabel* Title() const { return m_title; }
    CVxSkinButton* CloseButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CLabel* m_title;
    CVxSkinButton* m_close;
    QPoint m_dragFrom;
    bool m_dragging = false;
};

class CDlgInfo : public CRecDialogBase {
public:
    explicit CDlgInfo(void** dialogOut);
    // One row per recording channel.
    void Refresh();
    QTreeWidget* List() const { return m_list; }

private:
    void OnDblclkList(QTreeWidgetItem* item);
    QTreeWidget* m_list;
    QPushButton* m_ok;
};
