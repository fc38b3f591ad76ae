// The import's bounds: workbooks of a few kilobytes that unpack to parts
// of empty items, cells and rows, or to rows that each name one long
// string, are refused without a row handed on and within a few hundred MB;
// a part is read only when its size, checksum and packing match its
// headers. (Their time and memory are in bench/SpreadsheetImportBench.)
#include "client/export/ExcelOperate.h"
#include "client/export/ExcelPackage.h"
#include "client/export/ExcelParts.h"
#include "client/export/tests/ExcelTestSupport.h"
#include "client/export/tests/HostileWorkbooks.h"

#include <QString>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace bounds {

QString Path(const std::string& s)
{
    return QString::fromStdString(s);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long long kb = 0;
    while (status >> name) {
        if (name == std::string(field) + ":" && status >> kb)
            return kb * 1024;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

struct ChildRead {
    int result = -1;
    int calls = -1;
    long long peakGrowth = -1; // the most the read held above what the process held before it
};

// Reads path in a child process (the same code): the result, the rows
// handed on, and the peak of its resident memory above what it held when
// the read began (the peak is reset there: /proc/self/clear_refs).
ChildRead ReadInChild(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long long before = StatusBytes("VmRSS");
        std::vector<ReadCall> calls;
        const int result = ExcelOperate().ReadWorkbook(Path(path), RecordRow, &calls, 0);
        const long long out[3] = {result, static_cast<long long>(calls.size()), StatusBytes("VmHWM") - before};
        (void)!write(fds[1], out, sizeof out);
        _exit(0);
    }
    close(fds[1]);
    ChildRead read;
    long long in[3] = {-1, -1, -1};
    if (child > 0 && ::read(fds[0], in, sizeof in) == ssize_t(sizeof in)) {
        read.result = int(in[0]);
        read.calls = int(in[1]);
        read.peakGrowth = in[2];
    }
    close(fds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return read;
}

class ExcelBoundsTest : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

TEST_F(ExcelBoundsTest, HostileWorkbooksAreRefusedWithinAFewHundredMegabytes)
{
    struct Expected {
        const char* name;
        int result;
    };
    const Expected expected[] = {
        {"empty_items", kExcelTooMuch},   // more items than an import takes
        {"wide_row", kExcelUnreadable},   // more columns than the format has
        {"empty_rows", kExcelUnreadable}, // more rows than the format has
        {"long_strings", kExcelTooMuch},  // more characters than an import hands on
        {"attribute_cells", 0},           // cells of the most attributes, read
    };
    const std::vector<HostileWorkbook> books = HostileWorkbooks();
    ASSERT_EQ(books.size(), std::size(expected));
    for (size_t i = 0; i < books.size(); ++i) {
        ASSERT_STREQ(books[i].name, expected[i].name);
        const std::string path = folder + "/" + books[i].name + ".xlsx";
        ASSERT_TRUE(WritePackage(path, books[i].parts));
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        EXPECT_LT(static_cast<long long>(file.tellg()), 300 * 1024) << books[i].name << " is small on disk";
        const ChildRead read = ReadInChild(path);
        EXPECT_EQ(read.result, expected[i].result) << books[i].name;
        EXPECT_EQ(read.calls, 0) << books[i].name;
        EXPECT_GE(read.peakGrowth, 0) << books[i].name;
        EXPECT_LT(read.peakGrowth, 500LL << 20) << books[i].name;
    }
}

// A workbook of count empty items and a sheet of one row naming the last.
std::vector<std::pair<std::string, std::string>> ItemsWorkbook(long long count)
{
    auto parts = MinimalWorkbook("<row r=\"2\"><c r=\"B2\" t=\"s\"><v>" + std::to_string(count - 1) +
                                 "</v></c><c r=\"C2\" t=\"s\"><v>0</v></c></row>");
    parts.back().second = "<sst><si><t>first</t></si>" + Repeated("<si/>", size_t(count - 2)) +
                          "<si><r><t>la</t></r><r><t>st</t></r></si></sst>";
    return parts;
}

TEST_F(ExcelBoundsTest, EachBoundTakesWhatIsAtItAndRefusesOneMore)
{
    // The bounds made small (the hostile workbooks above meet the real
    // ones): 1,000 items, 20,000 cells, 320,000 characters.
    constexpr long long kItems = 1000, kCells = 20000, kChars = 320000;
    SetExcelBoundsForTest(kItems, kCells, kChars);
    // Cells that name one string of 32,000 characters, up to the bound of
    // the characters handed on (the header row's cell counts too).
    auto longRows = [](long long rows) {
        auto parts = MinimalWorkbook(Repeated("<row><c t=\"s\"><v>0</v></c></row>", size_t(rows)));
        parts.back().second = "<sst><si><t>" + std::string(32000, 'x') + "</t></si></sst>";
        return parts;
    };
    // Cells, empty ones included: rows of 16,384 empty cells and one more
    // row of the cells left, its last cell a text.
    auto cells = [](long long count) {
        const long long rows = (count - 1) / 16384, left = count - rows * 16384;
        std::string data = Repeated("<row>" + Repeated("<c/>", 16384) + "</row>", size_t(rows));
        data += "<row>" + Repeated("<c/>", size_t(left - 1)) + "<c t=\"str\"><v>end</v></c></row>";
        return MinimalWorkbook(data);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> parts;
        int result;
        size_t calls;
    };
    const Case cases[] = {
        {"the most items", ItemsWorkbook(kItems), 0, 1},
        {"one item more", ItemsWorkbook(kItems + 1), kExcelTooMuch, 0},
        {"the most characters", longRows(kChars / 32000), 0, size_t(kChars / 32000 - 1)},
        {"more characters", longRows(kChars / 32000 + 1), kExcelTooMuch, 0},
        {"the most cells", cells(kCells), 0, size_t((kCells - 1) / 16384)},
        {"one cell more", cells(kCells + 1), kExcelTooMuch, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/bound.xlsx";
        ASSERT_TRUE(WritePackage(path, c.parts)) << c.what;
        std::vector<ReadCall> calls;
        EXPECT_EQ(ExcelOperate().ReadWorkbook(Path(path), RecordRow, &calls, 0), c.result) << c.what;
        EXPECT_EQ(calls.size(), c.calls) << c.what;
    }
    SetExcelBoundsForTest();
    // Under the real bounds, a million empty items cost nothing, and the
    // ones around them keep their place.
    const std::string path = folder + "/items.xlsx";
    ASSERT_TRUE(WritePackage(path, ItemsWorkbook(1000000)));
    auto [result, calls] = ReadAll(Path(path));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[1], "last");
    EXPECT_EQ(calls[0].cells[2], "first");
}

TEST_F(ExcelBoundsTest, ElementsOfManyAttributesOrDeepNestingAreRefusedAtOnce)
{
    // The stream reader compares each attribute of an element with every
    // other: 200,000 of them would take minutes; the element is refused at
    // its 33rd. What only looks like an attribute (in a comment, a CDATA
    // section, a processing instruction, a quoted value) is not counted.
    auto attributes = [](int count) {
        std::string cell = "<c r=\"A2\" t=\"str\"";
        for (int i = 2; i < count; ++i)
            cell += " a" + std::to_string(i) + "=\"\"";
        return "<row r=\"2\">" + cell + "><v>x</v></c></row>";
    };
    auto nested = [](int depth) {
        // The root, sheetData, row and c are the first four levels.
        return "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>x</v>" + Repeated("<x>", size_t(depth - 4)) +
               Repeated("</x>", size_t(depth - 4)) + "</c></row>";
    };
    const std::string equals = Repeated("a=b ", 100);
    const struct Case {
        const char* what;
        std::string sheetData;
        int result;
    } cases[] = {
        {"32 attributes", attributes(32), 0},
        {"33 attributes", attributes(33), kExcelUnreadable},
        {"200,000 attributes", attributes(200000), kExcelUnreadable},
        {"nested 256 deep", nested(256), 0},
        {"nested 257 deep", nested(257), kExcelUnreadable},
        {"nested a million deep", nested(1000000), kExcelUnreadable},
        {"what only looks like attributes",
         "<!-- " + equals + " --><?note " + equals + "?><row r=\"2\" x=\"" + equals + "> '\" y='" + equals +
             "\"'><c r=\"A2\" t=\"str\"><v><![CDATA[" + equals + "]]></v></c></row><!---->",
         0},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/attributes.xlsx";
        ASSERT_TRUE(WritePackage(path, MinimalWorkbook(c.sheetData))) << c.what;
        std::vector<ReadCall> calls;
        EXPECT_EQ(ExcelOperate().ReadWorkbook(Path(path), RecordRow, &calls, 0), c.result) << c.what;
        EXPECT_EQ(calls.size(), c.result == 0 ? 1u : 0u) << c.what;
        if (c.result == 0 && !calls.empty()) {
            EXPECT_FALSE(calls[0].cells[0].isEmpty()) << c.what;
        }
    }
}

// A zip of one part whose bytes (packed as method says) and headers are
// given as they are: the stated size and checksum need not be the bytes'.
bool WriteRawPart(zipFile zip, const std::string& name, const std::string& packed, int method,
                  unsigned long long statedSize, unsigned long statedCrc)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   Z_DEFAULT_COMPRESSION, 1, 0) == ZIP_OK &&
           zipWriteInFileInZip(zip, packed.data(), unsigned(packed.size())) == ZIP_OK &&
           zipCloseFileInZipRaw64(zip, statedSize, statedCrc) == ZIP_OK;
}

std::string RawDeflate(const std::string& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

unsigned long Crc(const std::string& bytes)
{
    return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
}

TEST_F(ExcelBoundsTest, APartIsReadOnlyWhenItsSizeChecksumAndPackingMatchItsHeaders)
{
    const auto parts = MinimalWorkbook("<row r=\"2\"><c r=\"A2\" t=\"str\"><v>handed on</v></c></row>");
    const std::string sheetName = parts.front().first, sheet = parts.front().second;
    struct Case {
        const char* what;
        std::string packed;
        int method;
        unsigned long long size;
        unsigned long crc;
        bool reads;
    };
    const std::string deflated = RawDeflate(sheet);
    const Case cases[] = {
        {"deflated, as stated", deflated, Z_DEFLATED, sheet.size(), Crc(sheet), true},
        {"stored, as stated", sheet, 0, sheet.size(), Crc(sheet), true},
        {"a wrong checksum and a size one byte larger", deflated, Z_DEFLATED, sheet.size() + 1, Crc(sheet) ^ 1, false},
        {"its checksum and a size one byte larger", deflated, Z_DEFLATED, sheet.size() + 1, Crc(sheet), false},
        {"deflated bytes labelled stored", deflated, 0, sheet.size(), Crc(sheet), false},
        {"deflated bytes labelled stored, their own size", deflated, 0, deflated.size(), Crc(sheet), false},
        {"stored bytes labelled deflated", sheet, Z_DEFLATED, sheet.size(), Crc(sheet), false},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/part.xlsx";
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        bool written = WriteRawPart(zip, sheetName, c.packed, c.method, c.size, c.crc);
        for (size_t i = 1; i < parts.size(); ++i)
            written = written && WriteRawPart(zip, parts[i].first, RawDeflate(parts[i].second), Z_DEFLATED,
                                              parts[i].second.size(), Crc(parts[i].second));
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
        ASSERT_TRUE(written) << c.what;

        xlsxpkg::ZipReader reader(QByteArray::fromStdString(path), kExcelMaxPartBytes);
        std::string bytes;
        const auto part = reader.Read(sheetName, bytes);
        EXPECT_EQ(part == xlsxpkg::ZipReader::Part::Read, c.reads) << c.what;
        if (part == xlsxpkg::ZipReader::Part::Read) {
            EXPECT_EQ(bytes, sheet) << c.what;
        }
        std::vector<ReadCall> calls;
        EXPECT_EQ(ExcelOperate().ReadWorkbook(Path(path), RecordRow, &calls, 0), c.reads ? 0 : kExcelUnreadable)
            << c.what;
        EXPECT_EQ(calls.size(), c.reads ? 1u : 0u) << c.what;
    }
}

} // namespace bounds
