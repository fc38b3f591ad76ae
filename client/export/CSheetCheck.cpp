#include "client/export/CSheetCheck.h"

#include <cstdlib>
#include <cstring>
#include <functional>

using xlsxpkg::Child;
using xlsxpkg::FindSheetParts;
using xlsxpkg::IsNamed;
using xlsxpkg::kSheetMaxRows;
using xlsxpkg::ParseCellRef;
using xlsxpkg::ParseXmlInPlace;
using xlsxpkg::ZipReader;

uint64_t TextHash(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

namespace {

// The writer's markup at the most: the part's head and tail (declaration,
// worksheet, dimension, views, formats, margins) with a column entry for
// each column, a row's tag, and a cell's tag, reference, type and string
// item; each text byte becomes at most the 7 of an _xHHHH_ escape.
constexpr long long kPartFrameBytes = 64 * 1024;
constexpr long long kColumnBytes = 128;
constexpr long long kRowMarkupBytes = 128;
constexpr long long kCellMarkupBytes = 128;
constexpr long long kEscapedTextByteBytes = 8;

// The text of a string item (<si> or <is>) as stored: its <t>, or the <t>
// of each run.
void AppendItemText(const pugi::xml_node& item, std::string& text)
{
    for (pugi::xml_node child : item.children()) {
        if (IsNamed(child, "t")) {
            text += child.child_value();
        } else if (IsNamed(child, "r")) {
            if (pugi::xml_node t = Child(child, "t"))
                text += t.child_value();
        }
    }
}

} // namespace

long long WrittenRowBound(const WrittenCells& written)
{
    return kRowMarkupBytes + written.columns * kCellMarkupBytes + written.largestRowBytes * kEscapedTextByteBytes;
}

long long WrittenPartBound(const WrittenCells& written)
{
    return kPartFrameBytes + written.columns * kColumnBytes + written.rows * kRowMarkupBytes +
           static_cast<long long>(written.hashes.size()) * kCellMarkupBytes + written.textBytes * kEscapedTextByteBytes;
}

CSheetCheck::CSheetCheck(const WrittenCells& written, const std::vector<uint64_t>& strings)
    : m_written(written), m_strings(strings), m_seen(written.hashes.size()),
      m_frameLimit(size_t(kPartFrameBytes + written.columns * kColumnBytes)),
      m_rowLimit(size_t(WrittenRowBound(written)))
{
    for (uint64_t hash : written.hashes)
        m_expected += hash != m_emptyHash;
}

bool CSheetCheck::Take(std::string& pending, bool last)
{
    if (m_stage == Stage::Head) {
        static constexpr std::string_view kOpen = "<sheetData>";
        const size_t open = pending.find(kOpen);
        if (open == std::string::npos) {
            // Keep what may be the start of the tag.
            const size_t keep = last ? 0 : std::min(pending.size(), kOpen.size() - 1);
            m_rest.append(pending, 0, pending.size() - keep);
            pending.erase(0, pending.size() - keep);
            return m_rest.size() <= m_frameLimit;
        }
        m_rest.append(pending, 0, open + kOpen.size());
        pending.erase(0, open + kOpen.size());
        m_stage = Stage::Rows;
    }
    if (m_stage == Stage::Rows) {
        static constexpr std::string_view kRowEnd = "</row>";
        const size_t close = pending.find("</sheetData>");
        const size_t limit = close == std::string::npos ? pending.size() : close;
        const size_t rowEnd =
            limit < kRowEnd.size() ? std::string::npos : pending.rfind(kRowEnd, limit - kRowEnd.size());
        if (rowEnd != std::string::npos) {
            const size_t used = rowEnd + kRowEnd.size();
            if (!TakeRows(pending.data(), used))
                return false;
            pending.erase(0, used);
        }
        if (close == std::string::npos)
            return !last && pending.size() <= m_rowLimit; // a row's start at most
        m_stage = Stage::Tail;
    }
    m_rest += pending;
    pending.clear();
    return m_rest.size() <= m_frameLimit + m_rowLimit;
}

bool CSheetCheck::Finish()
{
    pugi::xml_document doc;
    if (!ParseXmlInPlace(m_rest, doc))
        return false;
    pugi::xml_node root = doc.document_element();
    if (!IsNamed(root, "worksheet"))
        return false;
    for (pugi::xml_node row : Child(root, "sheetData").children())
        if (!CheckRow(row))
            return false;
    return m_found == m_expected;
}

bool CSheetCheck::TakeRows(char* bytes, size_t size)
{
    if (!m_rows.load_buffer_inplace(bytes, size,
                                    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment))
        return false;
    for (pugi::xml_node row : m_rows.children())
        if (!CheckRow(row))
            return false;
    return true;
}

// The names are the writer's own, without a namespace prefix: a book
// written otherwise is not the one written.
bool CSheetCheck::CheckRow(const pugi::xml_node& row)
{
    if (row.type() != pugi::node_element || std::strcmp(row.name(), "row") != 0)
        return true; // what a reader skips
    const int stated = row.attribute("r").as_int();
    m_row = stated >= 1 && stated <= kSheetMaxRows ? stated : m_row + 1;
    int column = 0;
    for (pugi::xml_node c = row.child("c"); c; c = c.next_sibling("c")) {
        int refColumn = 0, refRow = 0;
        pugi::xml_attribute ref = c.attribute("r");
        if (ref && ParseCellRef(ref.value(), refColumn, refRow)) {
            column = refColumn;
            m_row = refRow;
        } else {
            ++column;
        }
        if (m_row > m_written.rows || column > m_written.columns)
            return false;
        const size_t at = size_t(m_row - 1) * size_t(m_written.columns) + size_t(column - 1);
        const char* type = c.attribute("t").value();
        uint64_t hash = m_emptyHash;
        if (std::strcmp(type, "inlineStr") == 0) {
            hash = ItemHash(c.child("is"));
        } else if (std::strcmp(type, "s") == 0) {
            char* end = nullptr;
            const char* value = c.child_value("v");
            const long index = std::strtol(value, &end, 10);
            if (end == value || *end != 0 || index < 0 || index >= long(m_strings.size()))
                return false;
            hash = m_strings[size_t(index)];
        } else {
            hash = TextHash(c.child_value("v"));
        }
        if (m_seen[at] || hash != m_written.hashes[at])
            return false;
        m_seen[at] = 1;
        m_found += hash != m_emptyHash;
    }
    return true;
}

// A string item of one <t> (as the writer makes them) hashed where it
// lies; one of runs put together first.
uint64_t CSheetCheck::ItemHash(const pugi::xml_node& item)
{
    pugi::xml_node first = item.first_child();
    if (first && !first.next_sibling() && IsNamed(first, "t"))
        return TextHash(first.child_value());
    m_text.clear();
    AppendItemText(item, m_text);
    return TextHash(m_text);
}

bool WorkbookHoldsCells(const QByteArray& path, const WrittenCells& written, const xlsxpkg::PartSeen* checked)
{
    ZipReader zip(path, WrittenPartBound(written));
    if (!zip.IsOpen())
        return false;
    std::string sheetPart, stringsPart;
    if (!FindSheetParts(zip, &sheetPart, &stringsPart))
        return false;
    // The sheet checked as it was written: the rest of the package only.
    if (checked && checked->name == sheetPart && zip.HoldsAsSeen(*checked))
        return zip.EveryPartReads(zip.PartsRead());

    std::string bytes;
    std::vector<uint64_t> strings;
    const auto stringsRead = zip.Read(stringsPart, bytes);
    if (stringsRead == ZipReader::Part::Bad)
        return false;
    if (stringsRead == ZipReader::Part::Read) {
        pugi::xml_document sst;
        if (!ParseXmlInPlace(bytes, sst))
            return false;
        std::string text;
        for (pugi::xml_node si : sst.document_element().children()) {
            if (!IsNamed(si, "si"))
                continue;
            text.clear();
            AppendItemText(si, text);
            strings.push_back(TextHash(text));
        }
    }

    CSheetCheck check(written, strings);
    if (zip.ReadPieces(sheetPart, bytes, [&](std::string& pending, bool last) { return check.Take(pending, last); }) !=
            ZipReader::Part::Read ||
        !check.Finish())
        return false;
    // The parts not read yet: whole, and each XML part parses.
    return zip.EveryPartReads(zip.PartsRead());
}
