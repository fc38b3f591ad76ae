/*
 * Composes workbooks whose XML is one short element repeated up to millions of times, so they
 * deflate to very little. Repeated makes the long runs, Sheet and Strings wrap them in their root
 * elements, and Workbook puts both into the package that MinimalWorkbook lays out.
 */
#include "client/export/tests/HostileWorkbooks.h"

#include "client/export/tests/ExcelTestSupport.h"

namespace {

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string Sheet(const std::string& sheetData)
{
    return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>" + sheetData +
           "</sheetData></worksheet>";
}

std::string Strings(const std::string& items)
{
    return std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">" + items + "</sst>";
}

// A minimal workbook of the sheet part and the shared-strings part given.
std::vector<std::pair<std::string, std::string>> Workbook(std::string sheet, std::string strings)
{
    auto parts = MinimalWorkbook("");
    // With the default single sheet, the first part is xl/worksheets/sheet1.xml and the last
    // xl/sharedStrings.xml.
    parts.front().second = std::move(sheet);
    parts.back().second = std::move(strings);
    return parts;
}

} // namespace

std::string Repeated(const std::string& text, size_t count)
{
    std::string out;
    if (count == 0)
        return out;
    out.reserve(text.size() * count);
    out = text;
    // Copies held so far. For count 5 it goes 1, 2, 4 and stops, as 8 would be too many; the
    // append then adds the one copy missing.
    size_t have = 1;
    for (; have * 2 <= count; have *= 2)
        out += out;
    out.append(out, 0, (count - have) * text.size());
    return out;
}

std::vector<HostileWorkbook> HostileWorkbooks()
{
    const std::string header = "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>name</v></c></row>";
    const std::string oneRow = header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>";
    std::vector<HostileWorkbook> books;
    // 13,400,000 items of 5 bytes make 67,000,000 bytes, a little under 64 MiB (67,108,864). The
    // only cell that names a string names item 0, the one with text.
    books.push_back(
        {"empty_items", Workbook(Sheet(oneRow), Strings("<si><t>first</t></si>" + Repeated("<si/>", 13400000)))});
    books.push_back(
        {"wide_row", Workbook(Sheet(header + "<row r=\"2\">" + Repeated("<c/>", 16700000) + "</row>"), Strings(""))});
    books.push_back({"empty_rows", Workbook(Sheet(header + Repeated("<row/>", 11180000)), Strings(""))});
    // With the header this makes 1,048,576 rows, the most an Excel sheet has. The sheet part is
    // only about 33.5 MB, but a text copied out per row would come to some 33.5 billion
    // characters.
    books.push_back({"long_strings", Workbook(Sheet(header + Repeated("<row><c t=\"s\"><v>0</v></c></row>", 1048575)),
                                              Strings("<si><t>" + std::string(32000, 'x') + "</t></si>"))});
    // Rows of 100 cells of 32 attributes each (the most an element may
    // have) up to the part limit: the stream reader compares each
    // attribute of an element with every other.
    std::string cell = "<c";
    // The names differ, a0 to a31, because XML forbids repeating an attribute within an element.
    for (int i = 0; i < 32; ++i)
        cell += " a" + std::to_string(i) + "=\"\"";
    cell += "/>";
    const std::string row = "<row>" + Repeated(cell, 100) + "</row>";
    // The division keeps rows whole: a row is 21,811 bytes, so 3,028 fit in 63 MiB, which leaves
    // room below 64 MiB for the header and the root.
    books.push_back(
        {"attribute_cells", Workbook(Sheet(header + Repeated(row, 63 * 1024 * 1024 / row.size())), Strings(""))});
    return books;
}
