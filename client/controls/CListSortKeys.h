// The sort keys of the report list (CXListCtrl): what each text of the
// sorted column is to the sort (a number, a date-time or another text), its
// key, the comparison of two keys and the stable sort of the rows by them,
// in the total order CXListCtrl.h describes.
//
// User-interface thread only.
#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CAsciiCollation;
class CCollatorKeys;
class QTreeWidgetItem;

// The keys of the column sorted last, in the rows' present order. Kept
// while no cell's text, no row and no column changes and the locale the
// texts collate in stays: the same column sorted again (the other way)
// reads no cell. Dropped keys leave their memory to the next keys read
// (memory the list had before costs no page faults).
class CListSortKeys {
public:
    // What a text is for the sort: the rank of its kind comes first.
    enum class Kind { Number = 0, DateTime = 1, Text = 2 };
    static Kind KindOf(QStringView text);

    // The sort key of one row: the rank of its kind, then its value (a
    // number or a date) or, for another text, where its key is; the row's
    // place before the sort orders equal keys, so the sort keeps their order.
    struct SortKey {
        int rank;
        int row;
        union {
            double value;
            // A text's first four units or first eight bytes of its key
            // (see CListSortKeys).
            quint64 head;
        };
        quint64 head2;  // the next four units or eight bytes
        quint32 textAt; // texts only: the first character or the collation key
        quint32 textSize;
    };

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

    // The keys of the column read from the cells of the rows' items, in
    // their present order.
    void Read(int sortColumn, const std::vector<QTreeWidgetItem*>& items);
    // Sorts the keys, ascending or descending, and gives the order of the
    // rows (places[i] is the row that goes to place i); equal keys keep
    // their rows' order.
    void Sort(bool ascending, std::vector<int>& places);

private:
    void Read(int sortColumn, const std::vector<QTreeWidgetItem*>& items, bool collatorOnly);
};
