// The report list of the parameter pages: every cell is drawn from its own
// record (text and background colours, bold, image, tool tip, check box,
// progress bar, drop-down choice, enabled state), with a CXHeaderCtrl that
// can show a check box per column. Separate from the client's list control
// of the same name. User-interface thread only; rows and columns count from
// 0 and out-of-range indexes do nothing and give 0.
#pragma once

#include "termparam/controls/CXComboList.h"

#include <QBasicTimer>
#include <QPointer>
#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace sollenta {

class CXHeaderCtrl;

// One cell's record; cell 0's also carries the row's enabled flag and data.
struct XLISTCTRLDATA {
    bool bEnabled = true;
    bool bBold = false;
    int nImage = -1;
    QString strToolTip;
    bool bCombo = false;
    bool bComboPressed = false;
    const QStringList* psaComboList = nullptr; // owned by the caller
    int nComboListHeight = 10;
    int nInitialComboSel = 0;
    QColor crText;
    QColor crBackground;
    bool bShowProgress = false;
    int nProgressPercent = 0;
    QString strProgressMessage;
    bool bShowProgressMessage = true;
    int nCheckedState = -1; // -1 none, 0 unchecked, 1 checked
    uintptr_t dwItemData = 0;
};

class CXListCtrl : public QTableWidget {
    Q_OBJECT

public:
    using CursorSource = std::function<QPoint()>;

    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    CXHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    // Appends (or inserts at column) a column; alignment of its texts.
    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int widthPx);
    int GetColumnCount() const;

    // Inserts a row at index 0 with text in column 0 and cell 0's colours;
    // the row gets one default record per column. The row index.
    int InsertRow(const QString& text, const QColor& textColour, const QColor& backColour);
    void DeleteAllItems();

    int SetCellText(int row, int column, const QString& text);
    QString GetCellText(int row, int column) const;
    int SetCellCheck(int row, int column, int state);
    int GetCellCheck(int row, int column) const;
    int CountCheckedCells(int column) const;
    int GetHeaderCheck(int column) const;
    void SetHeaderCheck(int column, int state);
    int SetCellColours(int row, int column, const QColor& text, const QColor& background);
    int SetCellBold(int row, int column, bool bold);
    int SetCellImage(int row, int column, int image);
    int SetCellToolTip(int row, int column, const QString& text);
    int SetCellProgress(int row, int column, int percent, const QString& message = QString(), bool showText = true);
    // Makes the cell a drop-down choice; choices stay the caller's.
    int SetCellCombo(int row, int column, const QStringList* choices, int lines = 10, int initial = 0);
    int SetRowEnabled(int row, bool enabled);
    bool IsRowEnabled(int row) const;
    int SetRowData(int row, uintptr_t data);
    uintptr_t GetRowData(int row) const;
    const XLISTCTRLDATA* CellData(int row, int column) const;

    void RedrawCell(int row, int column);
    QRect GetCellRect(int row, int column) const;

    void SetSmallImageList(std::vector<QPixmap> images) { m_images = std::move(images); }
    void EnableToolTips(bool enable) { m_toolTips = enable; }
    void SetShowSelectionAlways(bool on) { m_showSelectionAlways = on; }
    void SetCursorSource(CursorSource cursor) { m_cursor = std::move(cursor); }
    CXComboList* ComboList() const { return m_comboList; }

    // Draws one cell (the list's own drawing; also used by tests).
    void DrawCell(QPainter* painter, const QRect& rect, int row, int column);

signals:
    // The operator toggled a check box / chose an item of a drop-down cell.
    void WM_XLISTCTRL_CHECKBOX_CLICKED(int row, int column);
    void WM_XLISTCTRL_COMBO_SELECTION(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Colours {
        QColor face, highlight, shadow, face2, shadow2, btnText, grayText, selection, selectionText, window, windowText;
    };

    XLISTCTRLDATA* Cell(int row, int column);
    const XLISTCTRLDATA* Cell(int row, int column) const;
    void ReadColours();
    void UpdateHeaderCheck(int column);
    void OnColumnClick(int column);
    void CellColours(int row, int column, QColor* text, QColor* background) const;

    void DrawText(QPainter* p, const QRect& rect, int row, int column, const QColor& text, const QColor& back);
    void DrawImage(QPainter* p, QRect* rect, int image, const QColor& back);
    void DrawCheckBox(QPainter* p, const QRect& rect, int row, int column, const QColor& text, const QColor& back);
    void DrawProgress(QPainter* p, const QRect& rect, int row, int column, const QColor& text, const QColor& back);
    void DrawComboBox(QPainter* p, const QRect& rect, int row, int column);

    void OnComboClick(int row, int column, const QPoint& point);
    void OpenComboList();
    void DestroyComboList();
    void UnpressComboButton();
    void OnComboEscape();
    void OnComboAccept();

    CXHeaderCtrl* m_header = nullptr;
    std::vector<std::vector<XLISTCTRLDATA>> m_rows; // parallel to the rows
    Colours m_colours;
    std::vector<QPixmap> m_images;
    bool m_toolTips = false;
    bool m_showSelectionAlways = false;
    CursorSource m_cursor;

    // The drop-down state.
    bool m_comboPressed = false;
    int m_comboRow = -1;
    int m_comboColumn = -1;
    QRect m_comboButtonRect;
    QRect m_comboListRect;
    QPointer<CXComboList> m_comboList;
    QFont m_comboFont;
    bool m_comboFontMade = false;
    QString m_comboSavedText;
    // 1: button tracking and first show, 2: close, 3: accept, 4: preview.
    QBasicTimer m_timers[5];
};

} // namespace sollenta
