// A row of the report list (CXListCtrl). Its text colour is not stored in
// every cell: it comes from the row's state cell when the row is drawn, so a
// row costs no brush per cell and a change of state repaints the row as one
// change.
//
// The row keeps its cells' texts a second time, as plain strings sharing
// the cells' characters: a sort reads them without a variant's copy and can
// ask for their memory ahead of reading them. They are set with the cells'
// (setData), before the model tells of the change, and read again from the
// cells where a change may have passed setData by (a row read from a
// stream, a change the model tells of without its roles).
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QList>
#include <QString>
#include <QTreeWidgetItem>
#include <QVariant>

// The text colour of a row as the report list it is in draws it (from the
// row's state cell); false when the row is in no report list. Defined with
// the list (CXListCtrl.cpp), so a row asks its list without knowing its
// class.
bool XListRowTextColor(const QTreeWidgetItem* row, COLORREF* color);

class CXListItem final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 0x5843; // "XC"

    CXListItem() : QTreeWidgetItem(kType) {}
    CXListItem(const CXListItem&) = default;
    CXListItem& operator=(const CXListItem&) = delete;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    void read(QDataStream& in) override;
    QTreeWidgetItem* clone() const override;

    // The kept texts of columns from to to, read again from the cells.
    void ReadTexts(int from, int to);
    // False when a cell holds a value other than a text: text() converts
    // it, the sort then reads text().
    bool PlainTexts() const { return m_plain; }
    // The text of a cell, as text() gives it when PlainTexts().
    const QString& Text(int column) const
    {
        static const QString kNone;
        return column < m_texts.size() ? m_texts[column] : kNone;
    }
    // Asks for the memory of the row's texts, of a cell's text or of its
    // characters ahead of their use.
    void PrefetchTexts() const { __builtin_prefetch(&m_texts); }
    void PrefetchCell(int column) const
    {
        if (column < m_texts.size())
            __builtin_prefetch(m_texts.constData() + column);
    }
    void PrefetchChars(int column) const
    {
        if (column < m_texts.size())
            __builtin_prefetch(m_texts[column].constData());
    }

    // Tells the view that every cell of the row changed (its colour).
    void RowChanged() { emitDataChanged(); }

    // While a list places its rows in the order it sorted them (see
    // CXListCtrl::PlaceInOrder), its rows compare by their places; otherwise
    // as any item. A list places its rows so only when every row is its own,
    // and gives each its place with the placing's number: a row with the
    // number of the placing under way is one of the rows placed, and so is
    // any row it is compared with (the rows compared are siblings). The check
    // reads only the memory of the places.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        if (m_placing == s_placing)
            return m_place < static_cast<const CXListItem&>(other).m_place;
        return QTreeWidgetItem::operator<(other);
    }
    // Sets the row's place for the placing under way.
    void SetPlace(int place)
    {
        m_place = place;
        m_placing = s_placing;
    }
    // Asks for the memory of the row's place ahead of setting it.
    void PrefetchPlace() { __builtin_prefetch(&m_place, 1); }
    // The number of the placing under way, even; odd (a number no row has:
    // rows have 0 or the even number of a placing) while no list places its
    // rows.
    static quint64 s_placing;

private:
    void KeepText(int column, const QVariant& value);
    // The place and its placing share a line of memory.
    int m_place = 0;
    bool m_plain = true;
    quint64 m_placing = 0;
    QList<QString> m_texts;
};
