// The notice shown before a newly opened live video replaces the video of
// the selected cell (no cell of the page was free). OK lets it replace,
// Cancel keeps the cell; with "No longer prompt" checked the answer is
// remembered (PREVIDEOCOVERTIP 0 and PREVIDEOCOVER 1 after OK, 0 and 0
// after Cancel) and the notice no longer shows. Unchecked, nothing is
// stored. User-interface thread only.
#pragma once

#include <QDialog>

class QCheckBox;

class CDlgVideoCoverTip : public QDialog {
public:
    explicit CDlgVideoCoverTip(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return m_check; }
    // The check box's state as OK or Cancel read it (0 at construction).
    int GetCheck() const { return m_checked; }

    void accept() override;
    void reject() override;

    // Runs the notice modally over parent; true when it ended with OK.
    static bool Ask(QWidget* parent);

private:
    QCheckBox* m_check;
    int m_checked = 0;
};
