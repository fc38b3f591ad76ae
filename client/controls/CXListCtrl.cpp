#include "client/controls/CXListCtrl.h"

#include "client/controls/CAsciiCollation.h"
#include "client/controls/CCollatorKeys.h"
#include "client/controls/ColorRef.h"

#include <QCollator>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The longest unit a number may carry ("km/h", "%", "号车").
constexpr qsizetype kMaxUnitLength = 8;

// The number a text begins with: digits with at most one point, after an
// optional minus sign; an empty view when the text is not a number. A
// number may be followed by a short unit without digits ("45.6km/h",
// "12 %"); a unit needs a digit before it, and so does a minus sign (a lone
// "-" is a text). The empty text and "." are numbers (0).
QStringView NumberPart(QStringView text, bool* isNumber)
{
    *isNumber = false;
    qsizetype end = text.startsWith(u'-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; end < text.size(); ++end) {
        if (text[end] == u'.' && !point)
            point = true;
        else if (IsDigit(text[end]))
            digits = true;
        else
            break;
    }
    const QStringView unit = text.mid(end);
    if ((!digits && (end > 0 && text[0] == u'-')) || (!digits && !unit.isEmpty()))
        return {};
    if (unit.size() > kMaxUnitLength || std::any_of(unit.begin(), unit.end(), IsDigit))
        return {};
    *isNumber = true;
    return text.left(end);
}

bool IsNumberText(QStringView text)
{
    bool isNumber = false;
    NumberPart(text, &isNumber);
    return isNumber;
}

// "yy-mm-dd hh:mm:ss" or "yyyy-mm-dd hh:mm:ss".
bool IsDateTimeText(QStringView text)
{
    if (text.size() == 19) {
        if (!text[0].isDigit() || text[0] >= u'\x80' || !text[1].isDigit() || text[1] >= u'\x80')
            return false;
        text = text.mid(2);
    }
    if (text.size() != 17)
        return false;
    for (int i = 0; i < 17; ++i) {
        const QChar c = text[i];
        const bool ok = i == 2 || i == 5     ? c == u'-'
                        : i == 8             ? c == u' '
                        : i == 11 || i == 14 ? c == u':'
                                             : c.isDigit() && c < u'\x80';
        if (!ok)
            return false;
    }
    return true;
}

// The value of a number text (digits and at most one point, as
// IsNumberText found it); the empty text and "." are 0. Read whatever the
// locale's decimal point.
double NumberValue(QStringView text)
{
    if (text.startsWith(u'-'))
        return -NumberValue(text.mid(1));
    bool isNumber = false;
    if (const QStringView number = NumberPart(text, &isNumber); number.size() != text.size())
        return NumberValue(number);
    // Up to 15 digits: the digits as a whole number over a power of ten,
    // both exact in a double, so the one division rounds as reading the
    // text does.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (text.size() <= 16) {
        quint64 whole = 0;
        int digits = 0;
        int decimals = -1;
        for (QChar c : text) {
            if (c == u'.') {
                decimals = 0;
            } else {
                whole = whole * 10 + quint64(c.unicode() - u'0');
                ++digits;
                if (decimals >= 0)
                    ++decimals;
            }
        }
        if (digits <= 15)
            return double(whole) / kTens[std::max(decimals, 0)];
    }
    char digits[64] = {};
    std::string longer;
    char* chars = digits;
    if (text.size() >= qsizetype(sizeof digits)) {
        longer.resize(size_t(text.size()));
        chars = longer.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        chars[i] = char(text[i].unicode());
    double value = 0.0;
    if (std::from_chars(chars, chars + text.size(), value).ec == std::errc::result_out_of_range) {
        // Too long a number: past the largest double when a digit before
        // the point is not 0, below the smallest otherwise.
        bool large = false;
        for (qsizetype i = 0; i < text.size() && text[i] != u'.' && !large; ++i)
            large = text[i] != u'0';
        value = large ? HUGE_VAL : 0.0;
    }
    return value;
}

// A date-time text (as IsDateTimeText found it) as the number
// yyyymmddhhmmss, a two-digit year as 20yy: dates compare as their numbers
// do.
double DateValue(QStringView text)
{
    long long value = 20;
    if (text.size() == 19) {
        value = (text[0].unicode() - u'0') * 10 + (text[1].unicode() - u'0');
        text = text.mid(2);
    }
    for (int field = 0; field < 6; ++field)
        value = value * 100 + (text[field * 3].unicode() - u'0') * 10 + (text[field * 3 + 1].unicode() - u'0');
    return double(value); // below 2^53: exact
}

// A row of the list. Its text colour is not stored in every cell: it comes
// from the row's state cell when the row is drawn, so a row costs no brush
// per cell and a change of state repaints the row as one change.
//
// The row keeps its cells' texts a second time, as plain strings sharing
// the cells' characters: a sort reads them without a variant's copy and can
// ask for their memory ahead of reading them. They are set with the cells'
// (setData), before the model tells of the change, and read again from the
// cells where a change may have passed setData by (a row read from a
// stream, a change the model tells of without its roles).
class CXListItem final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 0x5843; // "XC"

    CXListItem() : QTreeWidgetItem(kType) {}
    CXListItem(const CXListItem&) = default;
    CXListItem& operator=(const CXListItem&) = delete;

    QVariant data(int column, int role) const override
    {
        if (role == Qt::ForegroundRole) {
            if (const auto* list = dynamic_cast<const CXListCtrl*>(treeWidget()))
                return QBrush(ColorFromRef(list->RowTextColor(this)));
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0)
            KeepText(column, value);
        QTreeWidgetItem::setData(column, role, value);
    }
    void read(QDataStream& in) override
    {
        QTreeWidgetItem::read(in);
        m_texts.clear();
        m_plain = true;
        ReadTexts(0, columnCount() - 1);
        // The model is not told of a row read: the view shows the new
        // texts and the list reads the row's sort key again.
        emitDataChanged();
    }
    QTreeWidgetItem* clone() const override { return new CXListItem(*this); }

    // The kept texts of columns from to to, read again from the cells.
    void ReadTexts(int from, int to)
    {
        for (int c = std::max(from, 0); c <= to && c < columnCount(); ++c)
            KeepText(c, QTreeWidgetItem::data(c, Qt::DisplayRole));
    }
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
    // PlaceInOrder), its rows compare by their places; otherwise as any
    // item. A list places its rows so only when every row is its own, and
    // gives each its place with the placing's number: a row with the number
    // of the placing under way is one of the rows placed, and so is any row
    // it is compared with (the rows compared are siblings). The check reads
    // only the memory of the places.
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
    void KeepText(int column, const QVariant& value)
    {
        if (m_texts.size() <= column)
            m_texts.resize(column + 1);
        m_texts[column] = value.toString();
        m_plain = m_plain && (!value.isValid() || value.metaType() == QMetaType::fromType<QString>());
    }
    // The place and its placing share a line of memory.
    int m_place = 0;
    bool m_plain = true;
    quint64 m_placing = 0;
    QList<QString> m_texts;
};

quint64 CXListItem::s_placing = 1;

CXListCtrl::SortKind KindOf(QStringView text)
{
    if (IsNumberText(text))
        return CXListCtrl::SortKind::Number;
    if (IsDateTimeText(text))
        return CXListCtrl::SortKind::DateTime;
    return CXListCtrl::SortKind::Text;
}

// A UTF-16 unit as a number that orders units as the code points they are
// part of: surrogates (of code points past U+FFFF) after U+E000..U+FFFF.
// Texts compared unit by unit with it, up to the first unit that differs,
// compare by code points, when neither holds a lone surrogate.
quint16 CodePointOrder(char16_t unit)
{
    return unit >= 0xE000 ? quint16(unit - 0x800) : unit >= 0xD800 ? quint16(unit + 0x2000) : quint16(unit);
}

// -1, 0 or 1 as text a is before, equal to or after text b in the order of
// their code points (neither holds a lone surrogate).
int CompareCodePoints(const char16_t* a, size_t aSize, const char16_t* b, size_t bSize)
{
    const size_t size = std::min(aSize, bSize);
    size_t i = 0;
    // Four units at a time up to the block where they differ.
    for (; i + 4 <= size; i += 4) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < size; ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x != y)
            return CodePointOrder(x) < CodePointOrder(y) ? -1 : 1;
    }
    return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}

} // namespace

// ---- CSortHeaderCtrl ----------------------------------------------------------------

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

std::vector<int> CSortHeaderCtrl::SaveWidths() const
{
    std::vector<int> stored{count()};
    for (int i = 0; i < count(); ++i)
        stored.push_back(sectionSize(i));
    return stored;
}

bool CSortHeaderCtrl::LoadWidths(const std::vector<int>& stored)
{
    if (stored.empty() || stored[0] != count() || static_cast<int>(stored.size()) != count() + 1)
        return false;
    for (int i = 0; i < count(); ++i)
        resizeSection(i, std::max(stored[i + 1], 0));
    return true;
}

// ---- CXListCtrl ---------------------------------------------------------------------

CXListCtrl::SortKind CXListCtrl::ClassifyText(const QString& text)
{
    return KindOf(text);
}

CXListCtrl::CXListCtrl(QWidget* parent) : QTreeWidget(parent), m_header(new CSortHeaderCtrl(this))
{
    setHeader(m_header);
    // The list sorts itself on a click once its owner makes it sortable;
    // until then its titles take no click.
    m_header->setSectionsClickable(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(0);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    WatchForChanges();
}

CXListCtrl::~CXListCtrl()
{
    // The rows go after this part of the list is gone: no word of them.
    disconnect(model(), nullptr, this, nullptr);
}

void CXListCtrl::WatchForChanges()
{
    QAbstractItemModel* rows = model();
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // A change told without its roles may have passed the rows'
                // setData by (the model clearing a cell): their kept texts
                // are read again.
                if (roles.isEmpty() && !from.parent().isValid()) {
                    for (int r = std::max(from.row(), 0); r <= to.row() && r < topLevelItemCount(); ++r) {
                        QTreeWidgetItem* item = topLevelItem(r);
                        if (item->type() == CXListItem::kType)
                            static_cast<CXListItem*>(item)->ReadTexts(from.column(), to.column());
                    }
                }
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                    return;
                if (m_sorted && !m_placing && !m_sorting && !from.parent().isValid() && from.column() <= m_sortColumn &&
                    to.column() >= m_sortColumn)
                    PostResort();
                if (!m_sortKeys.Have() || m_placing || from.column() > m_sortKeys.column ||
                    to.column() < m_sortKeys.column)
                    return;
                // A few rows' texts (a state or a figure that changed) are
                // read again; the text keys they leave are dropped with the
                // rest once there are too many of them.
                constexpr int kFewRows = 64;
                SortKeys& keys = m_sortKeys;
                const int count = int(keys.rows.size());
                if (from.parent().isValid() || from.row() < 0 || to.row() >= count ||
                    to.row() - from.row() >= kFewRows || keys.Worn()) {
                    m_sortKeys.Start(-1);
                    return;
                }
                for (int r = from.row(); r <= to.row(); ++r)
                    keys.ReadAgain(topLevelItem(r), r);
                // A text past the ASCII table's: the next sort reads the
                // column by collation keys.
                if (keys.needCollator)
                    m_sortKeys.Start(-1);
            });
    auto drop = [this] {
        if (!m_placing)
            m_sortKeys.Start(-1);
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this, drop](const QModelIndex& parent) {
        drop();
        if (m_sorted && !m_placing && !parent.isValid())
            PostResort();
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, drop);
    connect(rows, &QAbstractItemModel::rowsMoved, this, drop);
    connect(rows, &QAbstractItemModel::columnsInserted, this, drop);
    connect(rows, &QAbstractItemModel::columnsRemoved, this, drop);
    connect(rows, &QAbstractItemModel::columnsMoved, this, drop);
    connect(rows, &QAbstractItemModel::layoutChanged, this, drop);
    connect(rows, &QAbstractItemModel::modelReset, this, drop);
}

void CXListCtrl::SortKeys::Start(int sortColumn, bool collatorOnly)
{
    column = sortColumn;
    locale = QLocale();
    table = nullptr;
    collatorKeys = nullptr;
    order = Order::CodePoint;
    if (sortColumn >= 0 && locale.language() != QLocale::C) {
        table = collatorOnly ? nullptr : CAsciiCollation::For(locale);
        collatorKeys = table ? nullptr : CCollatorKeys::For(locale);
        order = table ? Order::Table : collatorKeys ? Order::Keys : Order::Collator;
    }
    needCollator = false;
    ownRows = true;
    rows.clear();
    chars.clear();
    bytes.clear();
    texts.clear();
    collator.reset();
    leftKeys = 0;
    leftChars = 0;
}

void CXListCtrl::SortKeys::FinishCharsKey(SortKey& key, size_t at) const
{
    key.textAt = quint32(at);
    // Units in the order of the code points they are part of (the table's
    // units are below the surrogates: the same numbers).
    const char16_t* first = chars.data() + at;
    const size_t count = chars.size() - at;
    quint64 head[2] = {0, 0};
    for (size_t i = 0; i < std::min<size_t>(count, 8); ++i)
        head[i / 4] |= quint64(CodePointOrder(first[i])) << (48 - 16 * (i % 4));
    key.head = head[0];
    key.head2 = head[1];
    key.textSize = quint32(count);
}

void CXListCtrl::SortKeys::FinishBytesKey(SortKey& key, size_t at) const
{
    key.textAt = quint32(at);
    // The first sixteen bytes as two numbers that compare as the bytes do
    // (a key that ends sooner has zeros there, below any byte of a key).
    const uint8_t* first = bytes.data() + at;
    const size_t count = bytes.size() - at;
    quint64 head[2] = {0, 0};
    for (size_t i = 0; i < std::min<size_t>(count, 16); ++i)
        head[i / 8] |= quint64(first[i]) << (56 - 8 * (i % 8));
    key.head = head[0];
    key.head2 = head[1];
    key.textSize = quint32(count);
}

CXListCtrl::SortKey CXListCtrl::SortKeys::KeyOf(const QString& text, int row)
{
    const SortKind kind = KindOf(text);
    SortKey key{};
    key.rank = static_cast<int>(kind);
    key.row = row;
    if (kind == SortKind::Number) {
        key.value = NumberValue(text);
    } else if (kind == SortKind::DateTime) {
        key.value = DateValue(text);
    } else if (order == Order::Table) {
        const size_t at = chars.size();
        if (!table->AppendKey(text, chars)) {
            needCollator = true;
            return key;
        }
        FinishCharsKey(key, at);
    } else if (order == Order::CodePoint) {
        // The characters the C locale's collator compares: its key is the
        // text's UTF-8, which ends at a U+0000 and holds "?" for a lone
        // surrogate.
        const size_t at = chars.size();
        const qsizetype size = text.size();
        if (chars.capacity() < at + size_t(size))
            chars.reserve(std::max(2 * chars.capacity(), at + size_t(size)));
        chars.resize(at + size_t(size));
        const char16_t* units = QStringView(text).utf16();
        char16_t* out = chars.data() + at;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            if (unit == 0)
                break;
            if ((unit & 0xF800) != 0xD800) {
                *out++ = unit;
            } else if (unit < 0xDC00 && i + 1 < size && (units[i + 1] & 0xFC00) == 0xDC00) {
                *out++ = unit;
                *out++ = units[++i];
            } else {
                *out++ = u'?';
            }
        }
        chars.resize(size_t(out - chars.data()));
        FinishCharsKey(key, at);
    } else if (order == Order::Keys) {
        const size_t at = bytes.size();
        collatorKeys->AppendKey(text, bytes);
        FinishBytesKey(key, at);
    } else {
        // Collation keys only for the texts that are neither numbers nor
        // dates: a column of numbers or dates sorts without the collator.
        if (!collator) {
            collator.emplace(locale);
            collator->setCaseSensitivity(Qt::CaseSensitive);
        }
        key.textAt = quint32(texts.size());
        texts.push_back(collator->sortKey(text));
    }
    return key;
}

CXListCtrl::SortKey CXListCtrl::SortKeys::KeyOf(const QTreeWidgetItem* item, int row)
{
    if (item->type() == CXListItem::kType && static_cast<const CXListItem*>(item)->PlainTexts())
        return KeyOf(static_cast<const CXListItem*>(item)->Text(column), row);
    return KeyOf(item->text(column), row);
}

int CXListCtrl::SortKeys::CompareTexts(const SortKey& a, const SortKey& b) const
{
    if (order == Order::Keys) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        if (a.head2 != b.head2)
            return a.head2 < b.head2 ? -1 : 1;
        // The first sixteen bytes are the same (a shorter key has no more).
        const quint32 aHead = std::min<quint32>(a.textSize, 16);
        const quint32 bHead = std::min<quint32>(b.textSize, 16);
        const quint32 aRest = a.textSize - aHead;
        const quint32 bRest = b.textSize - bHead;
        const quint32 both = std::min(aRest, bRest);
        const int c =
            both == 0 ? 0 : std::memcmp(bytes.data() + a.textAt + aHead, bytes.data() + b.textAt + bHead, both);
        return c != 0 ? (c < 0 ? -1 : 1) : aRest < bRest ? -1 : aRest > bRest ? 1 : 0;
    }
    if (order != Order::Collator) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        if (a.head2 != b.head2)
            return a.head2 < b.head2 ? -1 : 1;
        // The first eight units are the same (a shorter text has no more).
        const quint32 aHead = std::min<quint32>(a.textSize, 8);
        const quint32 bHead = std::min<quint32>(b.textSize, 8);
        return CompareCodePoints(chars.data() + a.textAt + aHead, a.textSize - aHead, chars.data() + b.textAt + bHead,
                                 b.textSize - bHead);
    }
    const int c = texts[a.textAt].compare(texts[b.textAt]);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CXListCtrl::SortKeys::ReadAgain(const QTreeWidgetItem* item, int row)
{
    SortKey& key = rows[size_t(row)];
    if (key.rank == static_cast<int>(SortKind::Text)) {
        ++leftKeys;
        leftChars += key.textSize;
    }
    key = KeyOf(item, row);
}

bool CXListCtrl::SortKeys::Worn() const
{
    constexpr size_t kLeftKeys = 1024;
    return leftKeys > kLeftKeys || leftChars > std::max<size_t>((chars.size() + bytes.size()) / 2, 64 * kLeftKeys);
}

void CXListCtrl::ReadSortKeys(int column)
{
    ReadSortKeys(column, false);
    // A text the ASCII table has no key for: the column's texts compare by
    // collation keys, all of them.
    if (m_sortKeys.needCollator)
        ReadSortKeys(column, true);
}

void CXListCtrl::ReadSortKeys(int column, bool collatorOnly)
{
    SortKeys& keys = m_sortKeys;
    keys.Start(column, collatorOnly);
    const size_t count = m_items.size();
    keys.rows.reserve(count);
    for (const QTreeWidgetItem* item : m_items)
        keys.ownRows = keys.ownRows && item->type() == CXListItem::kType;
    if (!keys.ownRows) {
        for (size_t r = 0; r < count && !keys.needCollator; ++r)
            keys.rows.push_back(keys.KeyOf(m_items[r], int(r)));
        return;
    }
    // The rows lie scattered in memory: each row's item, then its cell, then
    // the cell's characters are asked for from memory some rows ahead of the
    // row being read, so the waits for memory overlap.
    constexpr size_t kAhead = 8;
    auto row = [this](size_t r) { return static_cast<const CXListItem*>(m_items[r]); };
    for (size_t r = 0; r < count && !keys.needCollator; ++r) {
        if (r + 3 * kAhead < count)
            row(r + 3 * kAhead)->PrefetchTexts();
        if (r + 2 * kAhead < count)
            row(r + 2 * kAhead)->PrefetchCell(column);
        if (r + kAhead < count)
            row(r + kAhead)->PrefetchChars(column);
        keys.rows.push_back(keys.KeyOf(m_items[r], int(r)));
    }
}

QTreeWidgetItem* CXListCtrl::Row(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CXListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << headerItem()->text(i);
    labels.insert(column, heading);
    setColumnCount(count + 1);
    // Shift the cells of the later columns one to the right.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = count; c > column; --c)
            item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    setHeaderLabels(labels);
    const Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                                : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
    headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
    // A shown column is never narrower than its title, whatever the
    // language: a title cut by its column reads as a fault.
    setColumnWidth(column, width > 0 ? std::max(width, header()->sectionSizeHint(column)) : 0);
    return column;
}

int CXListCtrl::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new CXListItem;
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

QTreeWidgetItem* CXListCtrl::NewRow(const QStringList& texts, const int* rowData) const
{
    auto* item = new CXListItem;
    if (rowData && m_dataColumn >= 0 && m_dataColumn < columnCount())
        item->setText(m_dataColumn, QString::number(*rowData));
    // The last cell first: the item sizes its cells once.
    for (int c = static_cast<int>(std::min<qsizetype>(texts.size(), columnCount())) - 1; c >= 0; --c)
        item->setText(c, texts[c]);
    return item;
}

int CXListCtrl::InsertNewRow(int row, QTreeWidgetItem* item)
{
    row = std::clamp(row, 0, topLevelItemCount());
    insertTopLevelItem(row, item);
    return row;
}

int CXListCtrl::InsertRow(int row, const QStringList& texts)
{
    return InsertNewRow(row, NewRow(texts, nullptr));
}

int CXListCtrl::InsertRow(int row, const QStringList& texts, int rowData)
{
    return InsertNewRow(row, NewRow(texts, &rowData));
}

int CXListCtrl::InsertRow(int row, const QStringList& texts, const QIcon& icon)
{
    QTreeWidgetItem* item = NewRow(texts, nullptr);
    item->setIcon(0, icon);
    return InsertNewRow(row, item);
}

bool CXListCtrl::SetItemText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = Row(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    if (column == m_stateColumn)
        ApplyRowColor(row);
    return true;
}

QString CXListCtrl::GetItemText(int row, int column) const
{
    QTreeWidgetItem* item = Row(row);
    return item && column >= 0 && column < columnCount() ? item->text(column) : QString();
}

bool CXListCtrl::DeleteItem(int row)
{
    QTreeWidgetItem* item = Row(row);
    delete item;
    return item != nullptr;
}

void CXListCtrl::DeleteAllItems()
{
    clear();
}

void CXListCtrl::WidenColumnToTexts(int column, const QStringList& texts, bool shownOnly)
{
    if (column < 0 || column >= columnCount() || (shownOnly && columnWidth(column) == 0))
        return;
    // A cell draws its text inside the focus frame's margins; the rest is
    // room to spare.
    const QFontMetrics metrics(font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    int wanted = header()->sectionSizeHint(column);
    for (const QString& text : texts)
        wanted = std::max(wanted, metrics.horizontalAdvance(text) + margin);
    if (columnWidth(column) < wanted)
        setColumnWidth(column, wanted);
}

void CXListCtrl::SetHiddenColumns(int dataColumn, int stateColumn)
{
    m_dataColumn = dataColumn;
    m_stateColumn = stateColumn;
    for (int column : {dataColumn, stateColumn}) {
        if (column >= 0 && column < columnCount())
            setColumnHidden(column, true);
    }
}

void CXListCtrl::SetRowData(int row, int value)
{
    SetItemText(row, m_dataColumn, QString::number(value));
}

int CXListCtrl::GetRowData(int row) const
{
    bool ok = false;
    const int value = GetItemText(row, m_dataColumn).toInt(&ok);
    return ok ? value : 0;
}

void CXListCtrl::SetRowWarning(int row, BOOL on)
{
    SetItemText(row, m_stateColumn, on ? QStringLiteral("Warning") : QString());
}

void CXListCtrl::SetRowConfirmed(int row)
{
    SetItemText(row, m_stateColumn, QStringLiteral("ConfirmedWarning"));
}

void CXListCtrl::SetRowColors(COLORREF normal, COLORREF warning, COLORREF confirmed)
{
    m_normalColor = normal;
    m_warningColor = warning;
    m_confirmedColor = confirmed;
    // The list's own rows take the colours as they are drawn.
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (topLevelItem(r)->type() != CXListItem::kType)
            ApplyRowColor(r);
    viewport()->update();
}

COLORREF CXListCtrl::GetRowTextColor(int row) const
{
    return RowTextColor(Row(row));
}

COLORREF CXListCtrl::RowTextColor(const QTreeWidgetItem* item) const
{
    const QString state =
        item && m_stateColumn >= 0 && m_stateColumn < columnCount() ? item->text(m_stateColumn) : QString();
    if (state.isEmpty())
        return m_normalColor;
    return state == QLatin1String("ConfirmedWarning") ? m_confirmedColor : m_warningColor;
}

void CXListCtrl::ApplyRowColor(int row)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return;
    if (item->type() == CXListItem::kType) {
        static_cast<CXListItem*>(item)->RowChanged();
        return;
    }
    // A row an owner made itself carries its colour in its cells.
    const QBrush brush(ColorFromRef(GetRowTextColor(row)));
    for (int c = 0; c < columnCount(); ++c)
        item->setForeground(c, brush);
}

void CXListCtrl::SetSortable(bool sortable)
{
    m_sortable = sortable;
    m_header->setSectionsClickable(sortable);
    if (!sortable) {
        m_sorted = false;
        m_header->m_nSortColumn = -1;
        m_header->setSortIndicatorShown(false);
    }
}

void CXListCtrl::SetColumnSortable(int column, bool sortable)
{
    auto found = std::find(m_unsortedColumns.begin(), m_unsortedColumns.end(), column);
    if (sortable && found != m_unsortedColumns.end())
        m_unsortedColumns.erase(found);
    else if (!sortable && found == m_unsortedColumns.end())
        m_unsortedColumns.push_back(column);
}

void CXListCtrl::PostResort()
{
    if (!m_sortable || m_resortPosted)
        return;
    m_resortPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_resortPosted = false;
        if (m_sorted && m_sortable)
            SortByColumn(m_sortColumn, m_ascending);
    });
}

void CXListCtrl::SortByColumn(int column, BOOL ascending)
{
    // The owner's cells written before the sort are read by it, not sorted
    // again after it.
    const QScopedValueRollback<bool> sorting(m_sorting, true);
    if (beforeSort)
        beforeSort();
    m_sortColumn = column;
    m_ascending = ascending != 0;
    const int count = topLevelItemCount();
    if (column >= 0 && column < columnCount() && count > 1) {
        // The rows' items in their present order.
        m_items.resize(size_t(count));
        for (int r = 0; r < count; ++r)
            m_items[size_t(r)] = topLevelItem(r);
        if (m_sortKeys.column != column || m_sortKeys.locale != QLocale() || m_sortKeys.rows.size() != size_t(count)) {
            ReadSortKeys(column);
        } else {
            // The kept keys are in the rows' present order.
            for (size_t r = 0; r < m_sortKeys.rows.size(); ++r)
                m_sortKeys.rows[r].row = int(r);
        }
        std::vector<SortKey>& keys = m_sortKeys.rows;
        const SortKeys& sortKeys = m_sortKeys;
        // -1, 0 or 1 as row a's key is before, equal to or after row b's.
        auto order = [&sortKeys](const SortKey& a, const SortKey& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank ? -1 : 1;
            if (a.rank != static_cast<int>(SortKind::Text))
                return a.value < b.value ? -1 : b.value < a.value ? 1 : 0;
            return sortKeys.CompareTexts(a, b);
        };
        // Equal keys by their rows' places before: the stable order.
        if (m_ascending)
            std::sort(keys.begin(), keys.end(), [&order](const SortKey& a, const SortKey& b) {
                const int c = order(a, b);
                return c != 0 ? c < 0 : a.row < b.row;
            });
        else
            std::sort(keys.begin(), keys.end(), [&order](const SortKey& a, const SortKey& b) {
                const int c = order(a, b);
                return c != 0 ? c > 0 : a.row < b.row;
            });
        m_order.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            m_order[i] = keys[i].row;
        // The keys, sorted, are in the rows' new order.
        m_placing = true;
        PlaceInOrder(m_order, m_sortKeys.ownRows);
        m_placing = false;
    }
    m_sorted = column >= 0 && column < columnCount();
    m_header->m_nSortColumn = column;
    m_header->m_bSortAscending = m_ascending;
    m_header->setSortIndicatorShown(m_sorted);
    m_header->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (afterSort)
        afterSort();
}

void CXListCtrl::PlaceInOrder(const std::vector<int>& rows, bool ownRows)
{
    // The rows move, the operator's selection stays on its rows, without
    // telling the owner, as nothing changed for it.
    const QSignalBlocker blocker(this);
    if (ownRows) {
        // The list's own rows are moved in place: each learns its new place
        // and the model reorders its rows as one layout change (the view
        // keeps the current row and the selection on their rows).
        auto row = [this, &rows](size_t place) { return static_cast<CXListItem*>(m_items[size_t(rows[place])]); };
        ++CXListItem::s_placing;
        constexpr size_t kAhead = 16;
        for (size_t place = 0; place < rows.size(); ++place) {
            if (place + kAhead < rows.size())
                row(place + kAhead)->PrefetchPlace();
            row(place)->SetPlace(int(place));
        }
        invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
        ++CXListItem::s_placing;
        return;
    }
    // Rows an owner made itself: taken out and put back in order.
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QList<QTreeWidgetItem*> items = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(items.size());
    for (int index : rows)
        sorted.push_back(items[index]);
    invisibleRootItem()->addChildren(sorted);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

void CXListCtrl::OnColumnClick(int column)
{
    if (!m_sortable ||
        std::find(m_unsortedColumns.begin(), m_unsortedColumns.end(), column) != m_unsortedColumns.end()) {
        // The header moved its arrow to the column clicked: it goes back to
        // the order the rows are in.
        m_header->setSortIndicatorShown(m_sorted);
        m_header->setSortIndicator(m_sorted ? m_sortColumn : -1,
                                   m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    const bool ascending = column != m_sortColumn ? true : !m_ascending;
    SortByColumn(column, ascending);
}

void CXListCtrl::ApplyHScrollFlag()
{
    if (m_bHideHScroll && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CXListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    ApplyHScrollFlag();
}

void CXListCtrl::moveEvent(QMoveEvent* event)
{
    QTreeWidget::moveEvent(event);
    ApplyHScrollFlag();
}

// ---- CXListCtrlEx -------------------------------------------------------------------

CXListCtrlEx::CXListCtrlEx(QWidget* parent) : CXListCtrl(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorFromRef(0xF3ECE4));
    setPalette(pal);
}
