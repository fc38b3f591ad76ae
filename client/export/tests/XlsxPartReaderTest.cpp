// The streaming reader of workbook parts gives one verdict for a part,
// however it is cut in pieces as it unpacks: the part whole, and in pieces
// of 1, 7 and 65,536 bytes (the size of the pieces the package unpacks).
// What follows the root's end is judged with the bytes that come after it:
// blanks, comments and processing instructions are fine, anything else
// makes the part malformed; a part that ends inside its root is malformed.
#include "client/export/CXlsxPartReader.h"
#include "client/export/ExcelLimits.h"
#include "client/export/ExcelParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace {

constexpr size_t kPackagePiece = 65536;

struct Verdict {
    int result = -1;
    long long items = 0;
    QString texts;
    size_t cells = 0;
    bool operator==(const Verdict& other) const
    {
        return result == other.result && items == other.items && texts == other.texts && cells == other.cells;
    }
};

void PrintTo(const Verdict& verdict, std::ostream* out)
{
    *out << "result " << verdict.result << ", " << verdict.items << " items, " << verdict.cells << " cells";
}

enum class Kind { Strings, Sheet };

// The part fed as the package feeds it: each piece added to what the reader
// left, then the end (piece 0: the part in one piece).
Verdict Feed(Kind kind, const std::string& part, size_t piece)
{
    ExcelStrings strings;
    ExcelSheetData sheet;
    std::unique_ptr<CXlsxPartReader> reader = kind == Kind::Strings
                                                  ? std::make_unique<CXlsxPartReader>(&strings)
                                                  : std::make_unique<CXlsxPartReader>(strings, &sheet);
    const size_t size = piece == 0 ? std::max<size_t>(part.size(), 1) : piece;
    std::string pending;
    for (size_t at = 0; at < part.size(); at += size) {
        pending.append(part, at, size);
        if (!reader->Take(pending, false))
            break;
    }
    pending.clear();
    reader->Take(pending, true);
    Verdict verdict;
    verdict.result = reader->Result();
    if (verdict.result == 0) {
        verdict.items = strings.items;
        verdict.texts = strings.texts + sheet.texts;
        verdict.cells = sheet.cells.size();
    }
    return verdict;
}

// The whole part in one call, as ReadExcelSharedStrings and
// ReadExcelSheetPart take it.
int ReadWhole(Kind kind, const std::string& part)
{
    ExcelStrings strings;
    ExcelSheetData sheet;
    return kind == Kind::Strings ? ReadExcelSharedStrings(part, &strings) : ReadExcelSheetPart(part, strings, &sheet);
}

const std::string kStringsHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 "count=\"3\" uniqueCount=\"3\"><si><t>Bus 1</t></si><si><t>车辆 7</t></si>";
const std::string kStringsEnd = "</sst>";
const std::string kSheetHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet><sheetData><row r=\"1\">"
                               "<c r=\"A1\" t=\"inlineStr\"><is><t>Depot</t></is></c><c r=\"B1\"><v>12</v></c></row>";
const std::string kSheetEnd = "</sheetData></worksheet>";

// The head, one more item (or row) whose text makes the root's end close
// at `rootEnd` bytes when rootEnd is given, and the root's end.
std::string Body(Kind kind, size_t rootEnd)
{
    const std::string& head = kind == Kind::Strings ? kStringsHead : kSheetHead;
    const std::string& end = kind == Kind::Strings ? kStringsEnd : kSheetEnd;
    const std::string open = kind == Kind::Strings ? "<si><t>" : "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>";
    const std::string close = kind == Kind::Strings ? "</t></si>" : "</t></is></c></row>";
    const size_t frame = head.size() + open.size() + close.size() + end.size();
    const size_t fill = rootEnd > frame ? rootEnd - frame : 1;
    return head + open + std::string(fill, 'x') + close + end;
}

TEST(XlsxPartReaderTest, TheVerdictIsTheSameHoweverThePartIsCut)
{
    struct Case {
        const char* what;
        Kind kind;
        bool whole;       // the root's end is in the part
        std::string tail; // after it (or after the body cut inside the root)
        int result;
        int added = 0; // the items (or cells) the tail holds
    };
    const Case cases[] = {
        {"well-formed", Kind::Strings, true, "", 0},
        {"trailing blanks", Kind::Strings, true, "\r\n \t\n", 0},
        {"a trailing comment", Kind::Strings, true, "\n<!-- written by hand -->\n", 0},
        {"a trailing processing instruction", Kind::Strings, true, "<?note x?>", 0},
        {"a trailing '<'", Kind::Strings, true, "<", kExcelUnreadable},
        {"blanks, then a trailing '<'", Kind::Strings, true, "\n\n<", kExcelUnreadable},
        {"trailing text", Kind::Strings, true, "x", kExcelUnreadable},
        {"a second root", Kind::Strings, true, "<sst/>", kExcelUnreadable},
        {"a second end of the root", Kind::Strings, true, "</sst>", kExcelUnreadable},
        {"a trailing comment not closed", Kind::Strings, true, "<!-- written", kExcelUnreadable},
        {"a trailing document type", Kind::Strings, true, "<!DOCTYPE x>", kExcelUnreadable},
        {"cut inside the root", Kind::Strings, false, "", kExcelUnreadable},
        {"cut inside the root's end", Kind::Strings, false, "</ss", kExcelUnreadable},
        {"a sheet, well-formed", Kind::Sheet, true, "\n", 0},
        {"a sheet, a trailing '<'", Kind::Sheet, true, "<", kExcelUnreadable},
        {"a sheet, trailing text", Kind::Sheet, true, "0", kExcelUnreadable},
        {"a sheet cut inside the root", Kind::Sheet, false, "</sheetData>", kExcelUnreadable},
        // "]]>" ends a CDATA section and nothing else: in text it makes
        // the part malformed, even when a piece ends inside it.
        {"']]>' in an item's text", Kind::Strings, false, "<si><t>a]]>b</t></si></sst>", kExcelUnreadable},
        {"']]]>' in a run's text", Kind::Strings, false, "<si><r><t>a]]]>b</t></r></si></sst>", kExcelUnreadable},
        {"']]>' between items", Kind::Strings, false, "]]></sst>", kExcelUnreadable},
        {"']]' and ']>' in an item's text", Kind::Strings, false, "<si><t>a]]b]>c] ]>]]</t></si></sst>", 0, 1},
        {"']]>' in a CDATA section, a comment and a value", Kind::Strings, false,
         "<si><t a=\"]]>\"><![CDATA[a]]]]><![CDATA[>b]]><!-- ]]> --></t></si></sst>", 0, 1},
        {"a sheet, ']]>' in a cell's text", Kind::Sheet, false,
         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>a]]>b</t></is></c></row></sheetData></worksheet>",
         kExcelUnreadable},
        {"a sheet, ']]>' in a value", Kind::Sheet, false,
         "<row r=\"3\"><c r=\"A3\" t=\"str\"><v>]]></v></c></row></sheetData></worksheet>", kExcelUnreadable},
        {"a sheet, ']]' in a value", Kind::Sheet, false,
         "<row r=\"3\"><c r=\"A3\" t=\"str\"><v>]]</v></c></row></sheetData></worksheet>", 0, 1},
        // No character is NUL: the stream reader lets one pass after a "]"
        // seen in one piece.
        {"a NUL after ']'", Kind::Strings, false, std::string("<si><t>a]") + '\0' + "b</t></si></sst>",
         kExcelUnreadable},
        {"a sheet, a NUL", Kind::Sheet, false, std::string("<row r=\"3\"><c><v>1") + '\0' + "</v></c></row>",
         kExcelUnreadable},
    };
    for (const Case& c : cases) {
        // Small, and with the root's end at the end of the package's first
        // piece (what follows it in the next).
        for (const size_t rootEnd : {size_t{0}, kPackagePiece}) {
            std::string part = Body(c.kind, rootEnd);
            if (rootEnd != 0) {
                ASSERT_EQ(part.size(), kPackagePiece) << c.what;
            }
            if (!c.whole)
                part.resize(part.size() - (c.kind == Kind::Strings ? kStringsEnd : kSheetEnd).size());
            part += c.tail;
            const std::string what = std::string(c.what) + (rootEnd ? ", 64 KiB" : "");
            const Verdict whole = Feed(c.kind, part, 0);
            EXPECT_EQ(whole.result, c.result) << what;
            EXPECT_EQ(ReadWhole(c.kind, part), c.result) << what;
            if (c.result == 0) {
                EXPECT_EQ(whole.items, c.kind == Kind::Strings ? 3 + c.added : 0) << what;
                EXPECT_EQ(whole.cells, c.kind == Kind::Sheet ? 3u + c.added : 0u) << what;
            }
            for (const size_t piece : {size_t{1}, size_t{7}, kPackagePiece})
                EXPECT_EQ(Feed(c.kind, part, piece), whole) << what << ", in pieces of " << piece;
        }
    }
}

// A part in UTF-16, either byte order, gives one verdict and the same
// texts however it is cut, inside a unit too (the stream reader, given
// half a unit after the declaration, loses its way).
TEST(XlsxPartReaderTest, AUtf16PartGivesOneVerdictHoweverItIsCut)
{
    struct Case {
        const char* what;
        Kind kind;
        bool bigEndian;
        std::u16string xml;
        int result;
        QStringView texts;
    };
    const std::u16string declaration = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    const Case cases[] = {
        {"shared strings", Kind::Strings, false, declaration + u"<sst><si><t>车辆 7</t></si><si><t>a]]b</t></si></sst>",
         0, u"车辆 7a]]b"},
        {"a sheet", Kind::Sheet, true,
         declaration + u"<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Depot</t></is></c></row>"
                       u"</sheetData></worksheet>",
         0, u"Depot"},
        {"']]>' in text",
         Kind::Strings,
         false,
         declaration + u"<sst><si><t>a]]>b</t></si></sst>",
         kExcelUnreadable,
         {}},
        {"a NUL after ']'",
         Kind::Strings,
         true,
         declaration + u"<sst><si><t>a]" + char16_t(0) + u"b</t></si></sst>",
         kExcelUnreadable,
         {}},
    };
    for (const Case& c : cases) {
        std::string part = c.bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : c.xml) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            part += c.bigEndian ? std::string{high, low} : std::string{low, high};
        }
        const Verdict whole = Feed(c.kind, part, 0);
        EXPECT_EQ(whole.result, c.result) << c.what;
        EXPECT_EQ(whole.texts, c.texts.toString()) << c.what;
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}})
            EXPECT_EQ(Feed(c.kind, part, piece), whole) << c.what << ", in pieces of " << piece;
    }
}

} // namespace
