// The map-mark dialog: edits one map-mark record before it is added (mode
// 0) or changed (mode 1) on the server. The owner fills Record() and the
// mode, runs it modally; after OK Record() holds the edited mark.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrMyMapInfomation.h"

#include <QDialog>

#include <functional>

inline int ColourRed(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
inline int ColourGreen(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
inline int ColourBlue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

class CLogoStatic;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgOpMapTabInfo : public QDialog {
public:
    // model: kept, not owned; it outlives the dialog (the names in use).
    explicit CDlgOpMapTabInfo(const CClientModel& model, QWidget* parent = nullptr);

    _tagMyMapInfo& Record() { return m_record; }
    void SetMode(int mode) { m_mode = mode; }
    // Fills the controls from the record (the dialog's start).
    void OnInitDialog();
    // The OK button's checks; true when the dialog closed with OK.
    bool OnOK();
    void SetColour(COLORREF colour);
    COLORREF Colour() const { return m_colour; }

    QComboBox* TypeBox() const { return m_type; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* LongitudeEdit() const { return m_longitude; }
    QLineEdit* LatitudeEdit() const { return m_latitude; }

private:
    CClientModel m_model;
    _tagMyMapInfo m_record;
    int m_mode = 0;
    COLORREF m_colour = 255;
    QComboBox* m_type;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_remark;
    QLineEdit* m_longitude;
    QLineEdit* m_latitude;
    QLabel* m_longitudeLabel;
    QLabel* m_latitudeLabel;
    QLabel* m_colourLabel;
    QLabel* m_hint;
    CLogoStatic* m_sample;
    QPushButton* m_colourButton;
};

// The find dialog of the marks pane: modeless, hidden when closed.
class CDlgOpMapTabFind : public QDialog {
public:
    // find (start row, text) -> row or -1.
    CDlgOpMapTabFind(std::function<int(int, const QString&)> find, QWidget* parent = nullptr);
    void OnFind();
    QLineEdit* TextEdit() const { return m_text; }
    int StartRow() const { return m_start; }

private:
    std::function<int(int, const QString&)> m_find;
    QLineEdit* m_text;
    int m_start = 0;
};
