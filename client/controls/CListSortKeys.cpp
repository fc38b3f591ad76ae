#include "client/controls/CListSortKeys.h"

#include "client/controls/CAsciiCollation.h"
#include "client/controls/CCollatorKeys.h"
#include "client/controls/CXListItem.h"

#include <QCollator>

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

CListSortKeys::Kind TextKind(QStringView text)
{
    if (IsNumberText(text))
        return CListSortKeys::Kind::Number;
    if (IsDateTimeText(text))
        return CListSortKeys::Kind::DateTime;
    return CListSortKeys::Kind::Text;
}

} // namespace

CListSortKeys::Kind CListSortKeys::KindOf(QStringView text)
{
    return TextKind(text);
}

void CListSortKeys::Start(int sortColumn, bool collatorOnly)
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

void CListSortKeys::FinishCharsKey(SortKey& key, size_t at) const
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

void CListSortKeys::FinishBytesKey(SortKey& key, size_t at) const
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

CListSortKeys::SortKey CListSortKeys::KeyOf(const QString& text, int row)
{
    const Kind kind = TextKind(text);
    SortKey key{};
    key.rank = static_cast<int>(kind);
    key.row = row;
    if (kind == Kind::Number) {
        key.value = NumberValue(text);
    } else if (kind == Kind::DateTime) {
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

CListSortKeys::SortKey CListSortKeys::KeyOf(const QTreeWidgetItem* item, int row)
{
    if (item->type() == CXListItem::kType && static_cast<const CXListItem*>(item)->PlainTexts())
        return KeyOf(static_cast<const CXListItem*>(item)->Text(column), row);
    return KeyOf(item->text(column), row);
}

int CListSortKeys::CompareTexts(const SortKey& a, const SortKey& b) const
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

void CListSortKeys::ReadAgain(const QTreeWidgetItem* item, int row)
{
    SortKey& key = rows[size_t(row)];
    if (key.rank == static_cast<int>(Kind::Text)) {
        ++leftKeys;
        leftChars += key.textSize;
    }
    key = KeyOf(item, row);
}

bool CListSortKeys::Worn() const
{
    constexpr size_t kLeftKeys = 1024;
    return leftKeys > kLeftKeys || leftChars > std::max<size_t>((chars.size() + bytes.size()) / 2, 64 * kLeftKeys);
}

void CListSortKeys::Read(int sortColumn, const std::vector<QTreeWidgetItem*>& items)
{
    Read(sortColumn, items, false);
    // A text the ASCII table has no key for: the column's texts compare by
    // collation keys, all of them.
    if (needCollator)
        Read(sortColumn, items, true);
}

void CListSortKeys::Read(int sortColumn, const std::vector<QTreeWidgetItem*>& items, bool collatorOnly)
{
    Start(sortColumn, collatorOnly);
    const size_t count = items.size();
    rows.reserve(count);
    for (const QTreeWidgetItem* item : items)
        ownRows = ownRows && item->type() == CXListItem::kType;
    if (!ownRows) {
        for (size_t r = 0; r < count && !needCollator; ++r)
            rows.push_back(KeyOf(items[r], int(r)));
        return;
    }
    // The rows lie scattered in memory: each row's item, then its cell, then
    // the cell's characters are asked for from memory some rows ahead of the
    // row being read, so the waits for memory overlap.
    constexpr size_t kAhead = 8;
    auto row = [&items](size_t r) { return static_cast<const CXListItem*>(items[r]); };
    for (size_t r = 0; r < count && !needCollator; ++r) {
        if (r + 3 * kAhead < count)
            row(r + 3 * kAhead)->PrefetchTexts();
        if (r + 2 * kAhead < count)
            row(r + 2 * kAhead)->PrefetchCell(sortColumn);
        if (r + kAhead < count)
            row(r + kAhead)->PrefetchChars(sortColumn);
        rows.push_back(KeyOf(items[r], int(r)));
    }
}

void CListSortKeys::Sort(bool ascending, std::vector<int>& places)
{
    std::vector<SortKey>& keys = rows;
    const CListSortKeys& sortKeys = *this;
    // -1, 0 or 1 as row a's key is before, equal to or after row b's.
    auto compare = [&sortKeys](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank ? -1 : 1;
        if (a.rank != static_cast<int>(Kind::Text))
            return a.value < b.value ? -1 : b.value < a.value ? 1 : 0;
        return sortKeys.CompareTexts(a, b);
    };
    // Equal keys by their rows' places before: the stable order.
    if (ascending)
        std::sort(keys.begin(), keys.end(), [&compare](const SortKey& a, const SortKey& b) {
            const int c = compare(a, b);
            return c != 0 ? c < 0 : a.row < b.row;
        });
    else
        std::sort(keys.begin(), keys.end(), [&compare](const SortKey& a, const SortKey& b) {
            const int c = compare(a, b);
            return c != 0 ? c > 0 : a.row < b.row;
        });
    places.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        places[i] = keys[i].row;
}
