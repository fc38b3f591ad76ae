/*
 * Stores a sheet's cells as offsets into text buffers and normalises escaped texts and stored
 * numbers. Set and SetShared append cells in the order found and charge their lengths against a
 * process-wide bound; Sort then orders them and drops duplicates. Offsets survive a buffer's
 * growth, but a view from Text or At must not be used after its buffer changes.
 */
#include "client/export/ExcelParts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <system_error>

namespace {

std::atomic<long long> g_items{kExcelMaxStringItems};
std::atomic<long long> g_cells{kExcelMaxSheetCells};
std::atomic<long long> g_chars{kExcelMaxHandedChars};

} // namespace

ExcelImportBounds ExcelBounds()
{
    return {g_items.load(), g_cells.load(), g_chars.load()};
}

void SetExcelBoundsForTest(long long items, long long cells, long long chars)
{
    // Bounds can only be lowered: 10 gives 10, a value above the constant is clamped to it, and
    // zero or less puts the constant back.
    g_items = items > 0 ? std::min(items, kExcelMaxStringItems) : kExcelMaxStringItems;
    g_cells = cells > 0 ? std::min(cells, kExcelMaxSheetCells) : kExcelMaxSheetCells;
    g_chars = chars > 0 ? std::min(chars, kExcelMaxHandedChars) : kExcelMaxHandedChars;
}

QStringView ExcelStrings::At(long long item) const
{
    auto found = std::lower_bound(spans.begin(), spans.end(), item,
                                  [](const Span& span, long long wanted) { return span.item < wanted; });
    // An item without a text has no span, so the search may stop at a later item.
    if (found == spans.end() || found->item != item)
        return {};
    return QStringView(texts).mid(found->from, found->length);
}

bool ExcelSheetData::Set(int row, int column, const QString& text)
{
    if (row < 1 || column < 1 || text.isEmpty())
        return true;
    // Raised before the column check, so a text too far right to be kept still makes its row a
    // used one.
    if (row > lastRow)
        lastRow = row;
    if (column > kExcelRowCells)
        return true;
    // The sum stays raised after a refusal, so further texts are refused too.
    handedChars += text.size();
    if (handedChars > g_chars.load(std::memory_order_relaxed))
        return false;
    cells.push_back({row, column, false, uint32_t(texts.size()), uint32_t(text.size())});
    texts += text;
    return true;
}

bool ExcelSheetData::SetShared(int row, int column, long long item)
{
    if (!strings || row < 1 || column < 1)
        return true;
    auto found = std::lower_bound(strings->spans.begin(), strings->spans.end(), item,
                                  [](const ExcelStrings::Span& span, long long wanted) { return span.item < wanted; });
    if (found == strings->spans.end() || found->item != item)
        return true; // an empty item, or none
    if (row > lastRow)
        lastRow = row;
    if (column > kExcelRowCells)
        return true;
    // Charged for each cell, though the text is stored once: a 1000-character item used by 50
    // cells counts 50000.
    handedChars += found->length;
    if (handedChars > g_chars.load(std::memory_order_relaxed))
        return false;
    cells.push_back({row, column, true, found->from, found->length});
    return true;
}

QStringView ExcelSheetData::Text(const Cell& cell) const
{
    const QString& from = cell.shared ? strings->texts : texts;
    return QStringView(from).mid(cell.from, cell.length);
}

QString ExcelSheetData::CellText(int row, int column) const
{
    // Backwards, so the last found wins even before Sort has run.
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
        if (cell->row == row && cell->column == column)
            return Text(*cell).toString();
    return {};
}

void ExcelSheetData::Sort()
{
    // Must be stable: the loop below takes the later of two equal places as the last found.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    // Of cells at one place, the last found.
    size_t kept = 0;
    // Compacts in place; kept never passes i, so no unread cell is overwritten.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].column == cells[i].column)
            cells[kept - 1] = cells[i];
        else
            cells[kept++] = cells[i];
    }
    cells.resize(kept);
}

namespace {

bool IsOoxmlEscapeAt(const QString& text, qsizetype i)
{
    if (i + 6 >= text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    // Non-ASCII units become 0, because isxdigit is undefined for values outside unsigned char.
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isxdigit(text[k].unicode() < 128 ? int(text[k].unicode()) : 0))
            return false;
    return true;
}

} // namespace

QString UnescapeOoxml(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsOoxmlEscapeAt(text, i)) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                // With the loop's own step this skips all seven characters. Output is not scanned
                // again, so _x005F_x0041_ becomes _x0041_, not A.
                i += 6;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

QString ExcelNumberText(const QString& stored)
{
    // Numbers as stored in the file, in their shortest exact form.
    const QByteArray utf8 = stored.toUtf8();
    const char* text = utf8.constData();
    const char* end = text + utf8.size();
    while (text < end && *text == ' ')
        ++text;
    double value = 0;
    auto parsed = std::from_chars(text, end, value);
    // Text that is not wholly a number, such as 12abc, or is out of range comes back unchanged
    // except for its leading spaces.
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return QString::fromUtf8(text, end - text);
    if (value == 0)
        value = 0; // no "-0"
    char out[64];
    auto written = std::to_chars(out, out + sizeof out, value);
    return QString::fromUtf8(out, int(written.ptr - out));
}
