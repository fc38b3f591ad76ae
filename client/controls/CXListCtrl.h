// The report list of the client's panes and dialogs: sorting by a clicked
// column with the direction shown in the header, per-row integer data that
// survives sorting, and a per-row warning state that colours the row.
//
// A list sorts on a title's click only when its owner makes it sortable
// (SetSortable): the owner of a list that keeps an order of its own (newest
// first) or that finds its rows by their places leaves it unsortable, and
// its titles take no click and show no arrow. A sorted list keeps the order
// its arrow shows: rows inserted and cells of the sorted column changed
// later are sorted into place once the owner's change is done (on the
// event loop's next turn), and the owner hears of each sort (afterSort).
//
// Owners append two hidden trailing columns and name them with
// SetHiddenColumns: the data column holds the row data as "%d" text, the
// state column "" (normal), "Warning" or "ConfirmedWarning". Row data is an
// int: owners store ids or indexes in it, never pointers.
//
// Sorting is a stable sort over a total order: number texts (digits and at
// most one point, after an optional minus sign; the empty text counts as 0)
// before date-time texts ("yyyy-mm-dd hh:mm:ss", or "yy-mm-dd hh:mm:ss" of
// the years 20yy) before any other text; numbers compare by value, dates
// field by field, other texts locale-aware and case-sensitive. Equal rows
// keep their order.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CAsciiCollation;
class CCollatorKeys;

class CSortHeaderCtrl : public QHeaderView {
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    // The item count followed by each item's width.
    std::vector<int> SaveWidths() const;
    // Sets the widths when the stored count equals the current count;
    // false (and nothing changed) otherwise.
    bool LoadWidths(const std::vector<int>& stored);
};

class CXListCtrl : public QTreeWidget {
public:
    // Column formats (justification).
    static constexpr int LVCFMT_LEFT = 0;
    static constexpr int LVCFMT_RIGHT = 1;
    static constexpr int LVCFMT_CENTER = 2;

    // What a text is for the sort: the rank of its kind comes first.
    enum class SortKind { Number = 0, DateTime = 1, Text = 2 };
    static SortKind ClassifyText(const QString& text);

    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // ---- The platform list's vocabulary ---------------------------------
    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = 80);
    int GetColumnCount() const { return columnCount(); }
    // Inserts a row at index (appended past the end); returns its index.
    int InsertItem(int row, const QString& text);
    // Inserts a row with the texts of its first columns (and the row data
    // when given), built whole before it joins the list: the view hears of
    // the row once, not once per cell. Returns its index.
    int InsertRow(int row, const QStringList& texts);
    int InsertRow(int row, const QStringList& texts, int rowData);
    // The same with the icon of the row's first cell.
    int InsertRow(int row, const QStringList& texts, const QIcon& icon);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems();

    // ---- Additions ------------------------------------------------------
    // Widens a column (never narrows it) so the widest of the texts and its
    // title show whole in the list's font; shownOnly: a column of width 0
    // (hidden) stays as it is. Nothing for a column the list lacks.
    void WidenColumnToTexts(int column, const QStringList& texts, bool shownOnly = false);
    void SetHiddenColumns(int dataColumn, int stateColumn);
    void SetRowData(int row, int value);
    // 0 when the cell is empty, not a number or the data column is unset.
    int GetRowData(int row) const;
    void SetRowWarning(int row, BOOL on);
    void SetRowConfirmed(int row);
    void SetRowColors(COLORREF normal, COLORREF warning, COLORREF confirmed);
    // The text colour the row is drawn in (from its state cell).
    COLORREF GetRowTextColor(int row) const;
    // The same for a row's item (the list's own rows ask it as they are drawn).
    COLORREF RowTextColor(const QTreeWidgetItem* item) const;
    // Sorts the rows by the column and shows the arrow; a sortable list
    // keeps that order from now on.
    void SortByColumn(int column, BOOL ascending);
    // Whether a click on a title sorts the list (off at the start). Off:
    // the arrow goes and the rows stay as they are.
    void SetSortable(bool sortable);
    bool IsSortable() const { return m_sortable; }
    // A column a click does not sort (a column of tick boxes).
    void SetColumnSortable(int column, bool sortable);
    // Whether the rows are in the order of a sort (the arrow is shown).
    bool IsSorted() const { return m_sorted; }
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_ascending; }
    CSortHeaderCtrl* GetSortHeader() const { return m_header; }
    // The owner sets it directly: no horizontal scroll bar.
    bool m_bHideHScroll = false;
    // Called before a sort reads the texts: an owner that fills cells
    // lazily fills them first.
    std::function<void()> beforeSort;
    // Called after each sort (a click, SortByColumn, or the list's own
    // sort of rows that came or changed): an owner that keeps the rows'
    // order elsewhere takes the new one.
    std::function<void()> afterSort;

protected:
    // Position and size changes hide the horizontal scroll bar while the
    // owner's flag is set.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void ApplyHScrollFlag();
    // A click on a column header: ascending for a new column, the other
    // direction for the current one.
    void OnColumnClick(int column);
    void ApplyRowColor(int row);

private:
    QTreeWidgetItem* Row(int row) const;
    // A new row item with the texts (and the row data when the data column
    // is set and rowData is given), not yet in the list.
    QTreeWidgetItem* NewRow(const QStringList& texts, const int* rowData) const;
    int InsertNewRow(int row, QTreeWidgetItem* item);
    // Puts the rows in the order given (rows[i] is the row that goes to
    // place i); ownRows when every row is one the list made.
    void PlaceInOrder(const std::vector<int>& rows, bool ownRows);

    // The sort key of one row: the rank of its kind, then its value (a
    // number or a date) or, for another text, where its key is; the row's
    // place before the sort orders equal keys, so the sort keeps their order.
    struct SortKey {
        int rank;
        int row;
        union {
            double value;
            // A text's first four units or first eight bytes of its key
            // (see SortKeys).
            quint64 head;
        };
        quint64 head2;  // the next four units or eight bytes
        quint32 textAt; // texts only: the first character or the collation key
        quint32 textSize;
    };
    // The keys of the column sorted last, in the rows' present order. Kept
    // while no cell's text, no row and no column changes and the locale the
    // texts collate in stays: the same column sorted again (the other way)
    // reads no cell. Dropped keys leave their memory to the next keys read
    // (memory the list had before costs no page faults).
    struct SortKeys {
        int column = -1; // -1: no keys
        QLocale locale;
        // In the C locale texts compare by their code points (the order of
        // their UTF-8 bytes, as that locale's collator compares them): the
        // first eight units of each in its key as two numbers that compare
        // as the units do, the rest from copies of the texts kept one after
        // another. In a locale the ASCII table serves, a column of ASCII
        // texts the same way by the table's keys (CAsciiCollation). A column
        // with any other text, and any other locale, by the collator's keys
        // (CCollatorKeys): their first sixteen bytes in the key, the rest
        // kept one after another; by Qt's own collation keys where those
        // keys are not to be had.
        enum class Order { CodePoint, Table, Keys, Collator };
        Order order = Order::CodePoint;
        const CAsciiCollation* table = nullptr;
        const CCollatorKeys* collatorKeys = nullptr;
        // A text the table has no key for was met: the column's keys are
        // read again by the collator.
        bool needCollator = false;
        bool ownRows = true;
        std::vector<SortKey> rows;
        std::vector<char16_t> chars;
        std::vector<uint8_t> bytes; // the collator's keys
        std::vector<QCollatorSortKey> texts;
        std::optional<QCollator> collator; // made for the first text
        // Text keys and characters of rows read again, no longer used.
        size_t leftKeys = 0;
        size_t leftChars = 0;
        bool Have() const { return column >= 0; }
        // Starts keys of a column in the present locale, or no keys (-1);
        // collatorOnly: texts by the collator's keys whatever the locale
        // (but C).
        void Start(int sortColumn, bool collatorOnly = false);
        // The key of a text, for the row at place row.
        SortKey KeyOf(const QString& text, int row);
        // Ends the key of a text whose units were appended to chars at at.
        void FinishCharsKey(SortKey& key, size_t at) const;
        // Ends the key of a text whose collator's key was appended to bytes
        // at at.
        void FinishBytesKey(SortKey& key, size_t at) const;
        // The key of a row's cell, for the row at place row.
        SortKey KeyOf(const QTreeWidgetItem* item, int row);
        // -1, 0 or 1 as text key a is before, equal to or after b.
        int CompareTexts(const SortKey& a, const SortKey& b) const;
        // Row row's key again (its cell changed).
        void ReadAgain(const QTreeWidgetItem* item, int row);
        // Too much is left behind by rows read again.
        bool Worn() const;
    };
    // The keys of the column read from the cells.
    void ReadSortKeys(int column);
    void ReadSortKeys(int column, bool collatorOnly);
    // Keeps the keys true to the cells: a change of a few rows' texts reads
    // their keys again; a change of more rows, of a row's place or of a
    // column drops the keys (the list's own moves of its rows during a
    // sort excepted).
    void WatchForChanges();

    COLORREF m_warningColor = 0x0000FF;
    COLORREF m_normalColor = 0x000000;
    COLORREF m_confirmedColor = 0xFF0000;
    CSortHeaderCtrl* m_header;
    int m_sortColumn = 0;
    bool m_ascending = false;
    int m_dataColumn = -1;
    int m_stateColumn = -1;
    // The rows' order of a sort (see SortByColumn), kept for its memory.
    std::vector<int> m_order;
    // The rows' items in their order before a sort, during the sort.
    std::vector<QTreeWidgetItem*> m_items;
    SortKeys m_sortKeys;
    bool m_placing = false;
    bool m_sortable = false;
    std::vector<int> m_unsortedColumns;
    bool m_sorted = false;
    bool m_sorting = false;      // inside SortByColumn
    bool m_resortPosted = false; // the sort of rows that came or changed is due
    // Rows came or the sorted column's cells changed: the list sorts
    // again once the change is done.
    void PostResort();
};

// The same list painted on the light background of lists that refresh
// often (Qt's views already paint through one back buffer).
class CXListCtrlEx : public CXListCtrl {
public:
    explicit CXListCtrlEx(QWidget* parent = nullptr);
};
