/*
 * Drives ExcelOperate's export and import with real files and compares what comes back cell by
 * cell. Most tests either write a table model with WriteList and read the workbook back through
 * ReadAll and separate Python readers, or pack hand-made sheet XML with WritePackage and check the
 * result code and the row calls. The .xls tests go through a separate reading program, which some
 * of them swap for a fake or a missing one. File-size limits, signal handlers and the chosen
 * reading program belong to the whole process, so a test that changes one puts it back before it
 * ends.
 */
#include "client/export/ExcelOperate.h"

#include "client/export/ExcelParts.h"
#include "client/export/tests/ExcelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A file that cannot be opened gives an empty string, the same as an empty file. The tests that
// compare old bytes therefore write a text that is not empty, so a file that has vanished shows up
// as a mismatch.
std::string ReadFileBytes(const std::string& path)
{
    QFile f(Q(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The ASSERT leaves only this helper, not the test that called it: the test is marked as failed
// but runs on. The macro needs a function returning void, which is why nothing is handed back.
void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

// Builds a row in the shape the read callback gets it, filled up with empty texts to
// kExcelRowCells. Comparing a whole row this way also proves that the cells after the listed ones
// are empty; Cells({}) stands for a row with no text at all.
QStringList Cells(std::initializer_list<const char*> first)
{
    QStringList out;
    for (const char* t : first)
        out << QString::fromUtf8(t);
    while (out.size() < kExcelRowCells)
        out << QString();
    return out;
}

// What one independent reader found in a written workbook: whether it read
// it, and its rows (each a list of cell texts from column A).
struct IndependentRead {
    std::string reader;
    // Stays false unless the script ended normally with exit code 0, so a reader that failed can
    // be told from one that found no rows.
    bool read = false;
    std::vector<QStringList> rows;
};

// The workbook read by the independent readers at hand: Python's zipfile
// and XML parser (read_xlsx.py) wherever there is a python3, and openpyxl
// (read_xlsx_openpyxl.py) with the first python3 that has it.
std::vector<IndependentRead> ReadIndependently(const std::string& path)
{
    std::vector<IndependentRead> out;
    // Runs one script on the workbook and returns 0 on success, the script's own exit code when
    // that is not 0, or 1 when it did not finish normally. The result is filled in only on
    // success, so after a failure it keeps read as false and has no rows.
    auto run = [&](const QString& python, const char* script, IndependentRead* result) {
        QProcess reader;
        reader.start(python, {QString(ZUQ_EXCEL_TEST_DATA "/../") + script, Q(path)});
        // waitForFinished is also false when the program could not be started, so a failed start,
        // a run of over two minutes and a crash all end as 1. That differs from 3, the code the
        // caller takes to mean that openpyxl is not there.
        if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit)
            return 1;
        if (reader.exitCode() != 0)
            return reader.exitCode();
        result->read = true;
        // The script prints a JSON array of rows, each an array of texts. toString gives an empty
        // text for a JSON value that is not a string, so a cell reported as a number would not
        // match the text expected of it.
        for (const QJsonValue& row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
            QStringList cells;
            for (const QJsonValue& cell : row.toArray())
                cells << cell.toString();
            result->rows.push_back(cells);
        }
        return 0;
    };
    const QString python = QStandardPaths::findExecutable("python3");
    if (!python.isEmpty()) {
        // The entry goes into the list before the script runs, so a failed run stays there with
        // read still false and the tests' ASSERT_TRUE(read) catches it. Without a python3 on the
        // path no such entry is made, and the loops over the readers have less to check, or
        // nothing.
        out.push_back({"read_xlsx.py", false, {}});
        run(python, "read_xlsx.py", &out.back());
    }
    // Debian's openpyxl belongs to Debian's python3, which another python3
    // on the path may hide.
    for (const QString& candidate : {python, QStringLiteral("/usr/bin/python3")}) {
        if (candidate.isEmpty() || !QFile::exists(candidate))
            continue;
        IndependentRead openpyxl{"openpyxl", false, {}};
        // Exit code 3 moves on to the next python3. Every other outcome, a failure included, is
        // recorded and ends the search, so a broken run with the first interpreter is not hidden
        // by a good one with the second.
        if (run(candidate, "read_xlsx_openpyxl.py", &openpyxl) == 3)
            continue; // no openpyxl for this one
        out.push_back(openpyxl);
        break;
    }
    return out;
}

// Gives each test a folder of its own. Several tests count the files in it, hidden ones included,
// to prove that no temporary file was left, so whatever else a test puts there changes the number
// it must expect.
class ExcelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { QDir(Q(folder)).removeRecursively(); }
    std::string folder;
};

TEST_F(ExcelTest, RoundTripKeepsTextsAndLeavesOutTheLastTwoColumns)
{
    // The export drops the model's last two columns, so of these five headers Name, Place and Note
    // are written. A test model needs two filler columns at the end, or its real data would be cut
    // off.
    CTextTableModel list({"Name", "Place", "Note", "Relation", "Status"},
                         {{"车辆 京A12345", "O'Hare", "it's 'quoted'", "r1", "s1"},
                          {"007", " spaced ", "line\rbreak_x0041_", "r2", "s2"},
                          {"", "3.50", "=1+1", "r3", "s3"}});
    std::string path = folder + "/out.xlsx";
    ExcelOperate excel;
    QString error;
    ASSERT_EQ(excel.WriteList(&list, MakeExcelSheetName("Fuel report"), Q(path), &error), kExcelWritten)
        << error.toStdString();

    auto [result, calls] = ReadAll(Q(path));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].cells, Cells({"车辆 京A12345", "O'Hare", "it's 'quoted'"}));
    // Both halves of the last text need escaping. An XML parser turns a bare carriage return into
    // a line feed, so it has to be stored as _x000D_. The literal _x0041_ already looks like such
    // an escape and would come back as "A" if it were written as it stands.
    EXPECT_EQ(calls[1].cells, Cells({"007", " spaced ", "line\rbreak_x0041_"}));
    EXPECT_EQ(calls[2].cells, Cells({"", "3.50", "=1+1"}));
    for (size_t i = 0; i < calls.size(); ++i) {
        // The row count includes the header, hence 4 for three rows of data, while the index
        // starts at 0 with the first row after the header.
        EXPECT_EQ(calls[i].rowCount, 4);
        EXPECT_EQ(calls[i].rowIndex, int(i));
        EXPECT_EQ(calls[i].argument, 7);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Every reader gives back every cell as the same text (numbers, dates
    // and formulas among them stay texts).
    const std::vector<QStringList> expected = {{"Name", "Place", "Note"},
                                               {"车辆 京A12345", "O'Hare", "it's 'quoted'"},
                                               {"007", " spaced ", "line\rbreak_x0041_"},
                                               {"", "3.50", "=1+1"}};
    for (const auto& [reader, read, rows] : ReadIndependently(path)) {
        ASSERT_TRUE(read) << reader << " cannot read the workbook";
        EXPECT_EQ(rows, expected) << reader;
    }
}

// Any name the file system holds: Chinese, spaces, a folder path far over
// 260 bytes, a file name of the full 255 bytes (its temporary name too).
TEST_F(ExcelTest, ChineseSpacedAndLongNamesAreWrittenWhole)
{
    // Each folder name carries the path's length so far, and the path grows past 700 bytes while
    // each single name stays far below the 255 bytes a file system allows.
    std::string deep = folder + "/导出 报表";
    while (deep.size() < 700)
        deep += "/车队 统计 fleet " + std::to_string(deep.size());
    ASSERT_TRUE(QDir().mkpath(Q(deep)));
    CTextTableModel list({"Plate", "Speed", "Relation", "Status"}, {{"京A 1", "60", "", ""}});
    // The start takes 13 bytes: four characters of three bytes and a blank. The loop adds three
    // bytes at a time up to 250, which is 79 more characters, and the five bytes of ".xlsx" make
    // 255. The filling with 'x' adds nothing here, but keeps the total right if the start is
    // changed to another length.
    std::string longest = "里程报表 ";
    while (longest.size() + 3 <= 255 - 5)
        longest += "表";
    longest += std::string(255 - 5 - longest.size(), 'x') + ".xlsx";
    ASSERT_EQ(longest.size(), 255u);
    for (const std::string& name : {std::string("油耗 报表 2026.xlsx"), longest}) {
        const std::string path = deep + "/" + name;
        QString error;
        ASSERT_EQ(ExcelOperate().WriteList(&list, "S", Q(path), &error), kExcelWritten)
            << name << ": " << error.toStdString();
        EXPECT_EQ(ReadPart(path, "xl/workbook.xml").empty(), false) << name;
    }
    // One file for each of the two names: a temporary file left by either write would raise the
    // count.
    EXPECT_EQ(QDir(Q(deep)).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ExcelTest, TheHeaderRowAndTheSheetNameAreWritten)
{
    CTextTableModel list({"Plate", "Speed", "Relation", "Status"}, {{"A1", "60", "rel", "st"}});
    std::string path = folder + "/h.xlsx";
    ASSERT_EQ(ExcelOperate().WriteList(&list, "Fuel_report", Q(path)), kExcelWritten);
    std::string book = ReadPart(path, "xl/workbook.xml");
    EXPECT_NE(book.find("name=\"Fuel_report\""), std::string::npos) << book;
    // The texts are in the book, in its cells or its shared strings,
    // whichever the writer uses; the last two columns' texts nowhere.
    std::string texts = ReadPart(path, "xl/worksheets/sheet1.xml") + ReadPart(path, "xl/sharedStrings.xml");
    for (const char* text : {">Plate<", ">Speed<", ">A1<", ">60<"})
        EXPECT_NE(texts.find(text), std::string::npos) << text;
    // "Relation" and "Status" are looked for without the surrounding brackets, so they would be
    // found as part of a longer text too. The short "rel" and "st" need the brackets, since such
    // letters can also occur inside the XML's own names.
    for (const char* text : {"Relation", "Status", ">rel<", ">st<"})
        EXPECT_EQ(texts.find(text), std::string::npos) << text;
    // Every reader gives the header row and the row back, texts as texts.
    const std::vector<QStringList> expected = {{"Plate", "Speed"}, {"A1", "60"}};
    for (const auto& [reader, read, rows] : ReadIndependently(path)) {
        ASSERT_TRUE(read) << reader << " cannot read the workbook";
        EXPECT_EQ(rows, expected) << reader;
    }
}

// The deflate options a zip's central directory gives for each deflated
// part (bits 1 and 2 of its flags: 0 normal, 1 maximum, 2 fast, 3 the
// fastest), by the part's name; empty when the directory cannot be read.
std::map<std::string, int> DeflateOptions(const std::string& path)
{
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    const auto u16 = [&zip](qsizetype at) { return uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8; };
    const auto u32 = [&u16](qsizetype at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // The end record is searched for from the back because it closes the archive. Its fixed part
    // is 22 bytes, and the check keeps the reads at offsets 10 (number of entries) and 16 (where
    // the directory starts) inside the file.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return {};
    std::map<std::string, int> options;
    qsizetype at = u32(end + 16);
    for (int entry = 0; entry < u16(end + 10); ++entry) {
        // 46 bytes is the fixed part of a directory entry. A wrong signature means that the walk
        // has lost its place, and the empty map returned then makes the calling test fail instead
        // of judging half a list.
        if (at + 46 > zip.size() || u32(at) != 0x02014b50)
            return {};
        const int nameSize = u16(at + 28);
        // Method 8 is deflate; stored parts have no such options and are left out. The shift is
        // done before the mask, so flags of 6 (binary 110) give 3.
        if (u16(at + 10) == 8)
            options[zip.mid(at + 46, nameSize).toStdString()] = u16(at + 8) >> 1 & 3;
        // The name, the extra field and the comment follow the fixed part, each of its own length.
        // All three have to be skipped to land on the next entry.
        at += 46 + nameSize + u16(at + 30) + u16(at + 32);
    }
    return options;
}

TEST_F(ExcelTest, AnExportIsPackedAtTheFastestLevelAndOtherZipsKeepTheirs)
{
    CTextTableModel list({"Plate", "Speed", "Relation", "Status"}, {{"A1", "60", "rel", "st"}});
    const std::string path = folder + "/fast.xlsx";
    ASSERT_EQ(ExcelOperate().WriteList(&list, "Sheet", Q(path)), kExcelWritten);
    const std::map<std::string, int> exported = DeflateOptions(path);
    // Needed before the loop: with an empty map the loop below would check nothing and the test
    // would pass.
    ASSERT_TRUE(exported.count("xl/worksheets/sheet1.xml"));
    for (const auto& [part, option] : exported)
        EXPECT_EQ(option, 3) << part;
    // A zip this thread writes afterwards through minizip, at level 6, keeps
    // it: the export's level held only for its own packing.
    const std::string other = folder + "/other.zip";
    ASSERT_TRUE(WritePackage(other, MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")));
    const std::map<std::string, int> kept = DeflateOptions(other);
    ASSERT_FALSE(kept.empty());
    for (const auto& [part, option] : kept)
        EXPECT_EQ(option, 0) << part;
}

TEST_F(ExcelTest, NothingToWriteMakesNoFile)
{
    ExcelOperate excel;
    std::string path = folder + "/none.xlsx";
    CTextTableModel empty({"A", "B", "C", "D"}, {});
    // Both columns are among the last two, which an export leaves out, so there is a row but no
    // column to write. This counts as nothing to write, just like a model without rows or no model
    // at all.
    CTextTableModel narrow({"A", "B"}, {{"1", "2"}});
    EXPECT_EQ(excel.WriteList(&empty, "S", Q(path)), kExcelNothingToWrite);
    EXPECT_EQ(excel.WriteList(&narrow, "S", Q(path)), kExcelNothingToWrite);
    EXPECT_EQ(excel.WriteList(nullptr, "S", Q(path)), kExcelNothingToWrite);
    EXPECT_FALSE(QFile::exists(Q(path)));
}

TEST_F(ExcelTest, AFailedWriteNamesTheReasonAndKeepsTheOldFile)
{
    ExcelOperate excel;
    CTextTableModel list({"A", "B", "x", "y"}, {{"1", "2", "", ""}});
    QString error;
    // A folder nobody may write in, root included.
    EXPECT_EQ(excel.WriteList(&list, "S", "/proc/zuq_export.xlsx", &error), kExcelNotWritten);
    EXPECT_FALSE(error.isEmpty());

    // A write cut short (the file-size limit) leaves the replaced file whole.
    std::string path = folder + "/old.xlsx";
    WriteFileBytes(path, "the old file");
    std::vector<QStringList> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({QString("row %1 with some text").arg(i), QString::number(i * 7919), "", ""});
    CTextTableModel big({"A", "B", "x", "y"}, rows);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the file-size limit raises SIGXFSZ, which by default ends the process. With
    // the signal ignored the write fails with an error instead, and that is the failure WriteList
    // has to handle here.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = excel.WriteList(&big, "S", Q(path), &error);
    // The limit is lifted before any check, since it would also hold for whatever else this
    // process writes to a file. The signal handler is put back after it, so that no write meets
    // the small limit with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, kExcelNotWritten);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), "the old file");
    EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ExcelTest, ARowTheWriterRefusesStopsTheWriteAndKeepsTheOldFile)
{
    // One column more than a sheet has: the writer refuses the header's
    // last cell, on its own thread, while the rows are read.
    QStringList headers;
    // A sheet has 16,384 columns. The 16,387 headers made here lose the last two on export, which
    // leaves 16,385, one more than fits.
    for (int i = 0; i < 16384 + 1 + 2; ++i)
        headers << QString("H%1").arg(i);
    std::vector<QStringList> rows(300, headers);
    CTextTableModel wide(headers, rows);
    const std::string path = folder + "/old.xlsx";
    WriteFileBytes(path, "the old file");
    QString error;
    EXPECT_EQ(ExcelOperate().WriteList(&wide, "S", Q(path), &error), kExcelNotWritten);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), "the old file");
    EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ExcelNames, SheetAndDefaultFileNames)
{
    struct Case {
        const char* title;
        const char* sheet;
    } cases[] = {
        {"Fuel report", "Fuel_report"},
        {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
        {"'quoted'", "_quoted_"},
        {"", "Sheet1"},
        {"An exceedingly long title of a statistics report", "An_exceedingly_long_title_of_a_"},
        {"车辆 报警", "车辆_报警"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeExcelSheetName(QString::fromUtf8(c.title)), QString::fromUtf8(c.sheet)) << c.title;
    // The limit counts characters, not bytes: 31 of these take 93 bytes in UTF-8 and are still
    // kept.
    EXPECT_EQ(MakeExcelSheetName(QString(40, QChar(0x4e2d))).size(), 31);

    // Month, day, hour, minute and second are padded to two digits, so 3, 4, 5, 6, 7 become
    // 0304050607 and the stamp has 14 digits whatever the time is.
    QString name = MakeExcelDefaultFileName("Fuel report", 2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(name, "Fuel report---20260304050607.xlsx");
    EXPECT_TRUE(QRegularExpression("^Fuel report---\\d{14}\\.xlsx$").match(name).hasMatch());
    EXPECT_FALSE(MakeExcelDefaultFileName("a/b", 2026, 1, 1, 0, 0, 0).contains('/'));
    EXPECT_FALSE(ExcelOperate::GetExcelDriver().isEmpty());
}

// Makes rows whose cells each hold their own reference as text, so cell B3 reads "B3". A test can
// then tell from a text alone which cell it came from, and a shift by a row or a column is seen at
// once.
std::string RowsXml(int rows, int columns, int firstRow = 1, int firstColumn = 1)
{
    std::string xml;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            std::string ref;
            // Column letters count from A = 1 and have no zero, hence the n - 1 in both places.
            // For column 32, 31 % 26 = 5 gives F, then n becomes 31 / 26 = 1, which gives A in
            // front: "AF".
            for (int n = c; n > 0; n = (n - 1) / 26)
                ref.insert(ref.begin(), char('A' + (n - 1) % 26));
            xml += "<c r=\"" + ref + std::to_string(r) + "\" t=\"str\"><v>" + ref + std::to_string(r) + "</v></c>";
        }
        xml += "</row>";
    }
    return xml;
}

TEST_F(ExcelTest, RowCountsAndIndexes)
{
    std::string five = folder + "/five.xlsx", header = folder + "/header.xlsx";
    ASSERT_TRUE(WritePackage(five, MinimalWorkbook(RowsXml(5, 2))));
    ASSERT_TRUE(WritePackage(header, MinimalWorkbook(RowsXml(1, 2))));
    auto [result, calls] = ReadAll(Q(five));
    EXPECT_EQ(result, 0);
    // Row 1 is the header and is not handed on, so five rows make four calls, and call i holds
    // sheet row i + 2. The row count still says 5.
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[size_t(i)].rowCount, 5);
        EXPECT_EQ(calls[size_t(i)].rowIndex, i);
        EXPECT_EQ(calls[size_t(i)].cells[0], QString("A%1").arg(i + 2));
        EXPECT_TRUE(calls[size_t(i)].cells[2].isEmpty());
    }
    // A sheet with a header alone is a success without calls, not an error.
    auto [headerResult, none] = ReadAll(Q(header));
    EXPECT_EQ(headerResult, 0);
    EXPECT_TRUE(none.empty());
    // No callback: read, nothing called.
    EXPECT_EQ(ExcelOperate().ReadWorkbook(Q(five), nullptr, nullptr, 0), 0);
}

TEST_F(ExcelTest, WideSheetsAndRangesAwayFromA1)
{
    std::string wide = folder + "/wide.xlsx", offset = folder + "/c3.xlsx";
    ASSERT_TRUE(WritePackage(wide, MinimalWorkbook(RowsXml(3, 40))));
    ASSERT_TRUE(WritePackage(offset, MinimalWorkbook(RowsXml(4, 3, 3, 3))));
    auto [r1, wideCalls] = ReadAll(Q(wide));
    // The sheet has 40 columns. Index 31 is the 32nd cell, whose reference is AF2; the columns
    // beyond what a row hands on do not make the read fail.
    ASSERT_EQ(wideCalls.size(), 2u);
    EXPECT_EQ(wideCalls[0].cells[0], "A2");
    EXPECT_EQ(wideCalls[0].cells[31], "AF2");

    // Used range C3:E6: sheet rows 2 to 6, columns from A.
    auto [r2, calls] = ReadAll(Q(offset));
    // Rows are counted from the top of the sheet, not from the first used one. The last used row
    // is 6, so the row count is 6 and rows 2 to 6 make five calls. Row 2 comes as an empty row,
    // and C3 lands at index 2 behind two empty cells.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].rowCount, 6);
    EXPECT_EQ(calls[0].cells, Cells({}));
    EXPECT_EQ(calls[1].cells, Cells({"", "", "C3", "D3", "E3"}));
    EXPECT_EQ(calls[4].rowIndex, 4);
    EXPECT_EQ(calls[4].cells, Cells({"", "", "C6", "D6", "E6"}));
}

TEST_F(ExcelTest, ValueKindsAsTheOperatorSeesThem)
{
    // One row with a cell of each kind. The cell without a reference follows M2 and so has to be
    // taken as N2. The cell naming shared string 99 points past the three strings there are and
    // must read as empty, without failing the whole workbook.
    std::string sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"2\">"
                        "<c r=\"A2\" t=\"s\"><v>1</v></c>"
                        "<c r=\"B2\"><v>0.1</v></c>"
                        "<c r=\"C2\"><v>1.0000000000000000E-5</v></c>"
                        "<c r=\"D2\" t=\"n\"><v>42</v></c>"
                        "<c r=\"E2\" t=\"b\"><v>1</v></c>"
                        "<c r=\"F2\" t=\"b\"><v>0</v></c>"
                        "<c r=\"G2\"><f>1+2</f><v>3</v></c>"
                        "<c r=\"H2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                        "<c r=\"I2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> in line </t></is></c>"
                        "<c r=\"J2\" t=\"s\"><v>2</v></c>"
                        "<c r=\"K2\" t=\"e\"><v>#DIV/0!</v></c>"
                        "<c r=\"L2\" t=\"s\"><v>99</v></c>"
                        "<c r=\"M2\" s=\"3\"/>"
                        "<c t=\"str\"><v>after M</v></c>"
                        "</row>";
    // The second text holds an escaped carriage return. The third is split into runs that have to
    // be joined to "rich text", while the phonetic text in its rPh element is left out.
    std::vector<std::string> strings = {"<t>Header</t>", "<t>line_x000D_end</t>",
                                        "<r><t>rich </t></r><r><rPr/><t>text</t></r><rPh><t>skip</t></rPh>"};
    std::string path = folder + "/kinds.xlsx";
    ASSERT_TRUE(WritePackage(path, MinimalWorkbook(sheet, strings)));
    auto [result, calls] = ReadAll(Q(path));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 1u);
    // Numbers are not passed on as stored: 1.0000000000000000E-5 is shown as 1e-05. A formula cell
    // gives the value stored beside the formula, as G2 gives 3, and an error cell gives its error
    // text.
    EXPECT_EQ(calls[0].cells, Cells({"line\rend", "0.1", "1e-05", "42", "TRUE", "FALSE", "3", "ab", " in line ",
                                     "rich text", "#DIV/0!", "", "", "after M"}));
}

TEST_F(ExcelTest, TheActiveSheetIsRead)
{
    std::string path = folder + "/active.xlsx";
    ASSERT_TRUE(WritePackage(path, MinimalWorkbook(RowsXml(2, 1), {}, 1, 3)));
    auto [result, calls] = ReadAll(Q(path));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0], "A2");
}

TEST(ExcelXls, TheCommittedWorkbookReadsBack)
{
    auto [result, calls] = ReadAll(ZUQ_EXCEL_TEST_DATA "/sample.xls");
    ASSERT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].rowCount, 5);
    EXPECT_EQ(calls[0].cells, Cells({"alpha", "1", "0.5", "北京"}));
    EXPECT_EQ(calls[1].cells, Cells({"beta", "22", "1.25", "O'Hare"}));
    EXPECT_EQ(calls[2].cells, Cells({"gamma", "333", "-7"}));
    // The small number has the same form, 1e-05, as one read from an .xlsx file, so the two
    // formats agree on how a number is shown.
    EXPECT_EQ(calls[3].cells, Cells({"delta", "4444", "1e-05", "end"}));
    EXPECT_EQ(calls[3].rowIndex, 3);
}

TEST_F(ExcelTest, UnreadableFilesGiveFourAndNoCall)
{
    std::string good = folder + "/good.xlsx";
    ASSERT_TRUE(WritePackage(good, MinimalWorkbook(RowsXml(3, 2))));
    std::string bytes = ReadFileBytes(good);

    // An empty content means that the file is not created at all, which is how missing.xlsx comes
    // to be missing.
    std::vector<std::pair<std::string, std::string>> files = {
        {"missing.xlsx", ""},
        {"text.xlsx", "just some text, not a workbook"},
        {"cut.xlsx", bytes.substr(0, bytes.size() / 2)},
        {"ole.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')},
    };
    // A damaged part: one byte of compressed data changed (the checksum fails).
    std::string flipped = bytes;
    // XOR with a value that is not 0 changes the byte whatever it was, so the damage cannot be
    // lost by chance.
    flipped[60] = char(flipped[60] ^ 0x5a);
    files.push_back({"flipped.xlsx", flipped});
    for (const auto& [name, content] : files) {
        std::string path = folder + "/" + name;
        if (!content.empty())
            WriteFileBytes(path, content);
        auto [result, calls] = ReadAll(Q(path));
        EXPECT_EQ(result, kExcelUnreadable) << name;
        EXPECT_TRUE(calls.empty()) << name;
    }

    // Not XML, no sheets, a sheet part missing.
    auto noSheet = MinimalWorkbook(RowsXml(3, 2));
    // Takes out the first part, which is the sheet itself, and leaves the rest of the package as
    // it was.
    noSheet.erase(noSheet.begin());
    std::string broken = folder + "/broken.xlsx", nosheet = folder + "/nosheet.xlsx";
    // The cell is not closed before its row ends, so the package unpacks without trouble and the
    // failure comes from the XML.
    ASSERT_TRUE(WritePackage(broken, MinimalWorkbook("<row><c><v>1</v></row>")));
    ASSERT_TRUE(WritePackage(nosheet, noSheet));
    for (const std::string& path : {broken, nosheet}) {
        auto [result, calls] = ReadAll(Q(path));
        EXPECT_EQ(result, kExcelUnreadable) << path;
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(ExcelTest, AnOversizedPartIsSaidToBeTooLarge)
{
    auto parts = MinimalWorkbook(RowsXml(3, 2));
    parts.push_back({"xl/media/huge.bin", std::string(size_t(kExcelMaxPartBytes) + 1, ' ')});
    // The sheet itself above the limit: a row padded with blanks.
    parts[0].second.insert(parts[0].second.size() - 25, std::string(size_t(kExcelMaxPartBytes), ' '));
    std::string path = folder + "/huge.xlsx";
    ASSERT_TRUE(WritePackage(path, parts));
    auto [result, calls] = ReadAll(Q(path));
    EXPECT_EQ(result, kExcelTooLarge);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ExcelTest, TheImportRefusesEachPartAboveItsLimitAsTooLarge)
{
    // An import whose limit is the size of the sheet part: a part one byte
    // above it, sheet or shared strings, is too large; the sheet at it reads.
    const std::string sheetData = RowsXml(40, 3) + "<row r=\"41\"><c r=\"A41\" t=\"s\"><v>0</v></c></row>";
    const auto parts = MinimalWorkbook(sheetData, {"<t>shared</t>"});
    const long long sheetBytes = static_cast<long long>(parts[0].second.size());
    const long long stringsBytes = static_cast<long long>(parts.back().second.size());
    // With the limit one byte below the sheet, the shared strings have to fit under it still.
    // Otherwise the second case could be refused because of them and would say nothing about the
    // sheet.
    ASSERT_GT(sheetBytes, stringsBytes);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> parts;
        long long limit;
        int result;
    };
    auto bigStrings = parts;
    // Six characters from the end is just before the closing tag of the shared strings. As many
    // blanks as the sheet has bytes put this part above a limit of the sheet's size, while the
    // sheet itself remains exactly at it.
    bigStrings.back().second.insert(bigStrings.back().second.size() - 6, std::string(size_t(sheetBytes), ' '));
    const Case cases[] = {
        {"the sheet at the limit", parts, sheetBytes, 0},
        {"the sheet above it", parts, sheetBytes - 1, kExcelTooLarge},
        {"the shared strings above it", bigStrings, sheetBytes, kExcelTooLarge},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/limit.xlsx";
        ASSERT_TRUE(WritePackage(path, c.parts));
        std::vector<ReadCall> calls;
        EXPECT_EQ(ExcelOperate(c.limit).ReadWorkbook(Q(path), RecordRow, &calls, 0), c.result) << c.what;
        EXPECT_EQ(calls.size(), c.result == 0 ? 40u : 0u) << c.what;
    }
    // An .xls file above the limit is not handed to its reading program.
    const qint64 xlsBytes = QFileInfo(ZUQ_EXCEL_TEST_DATA "/sample.xls").size();
    std::vector<ReadCall> calls;
    EXPECT_EQ(ExcelOperate(xlsBytes - 1).ReadWorkbook(ZUQ_EXCEL_TEST_DATA "/sample.xls", RecordRow, &calls, 0),
              kExcelTooLarge);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ExcelOperate(xlsBytes).ReadWorkbook(ZUQ_EXCEL_TEST_DATA "/sample.xls", RecordRow, &calls, 0), 0);
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ExcelTest, AnExportWhoseSheetIsLargerThanAnImportTakesIsWrittenAndCheckedWhole)
{
    // The import's limit made small (256 KiB) so the sheet part passes it
    // many times over without writing what the real one takes: the export
    // writes and checks the whole part all the same (its bound is what it
    // wrote), and an import of the file says it is too large.
    constexpr long long kSmallImport = 256 * 1024;
    std::vector<QStringList> rows;
    for (int i = 0; i < 6000; ++i)
        rows.push_back({QString("vehicle %1").arg(i * 7919 % 100003),
                        QString("2026-12-15 00:%1:%2 alarm & <note>")
                            .arg(i % 60, 2, 10, QChar('0'))
                            .arg(i % 59, 2, 10, QChar('0')),
                        QString::number(i), "", ""});
    CTextTableModel list({"Vehicle", "Time", "No.", "x", "y"}, rows);
    const std::string path = folder + "/large.xlsx";
    WriteFileBytes(path, "the old file");
    ExcelOperate excel(kSmallImport);
    QString error;
    ASSERT_EQ(excel.WriteList(&list, "S", Q(path), &error), kExcelWritten) << error.toStdString();
    const std::string sheet = ReadPart(path, "xl/worksheets/sheet1.xml");
    // Makes sure the test still tests something. If the rows packed into a sheet below three times
    // 256 KiB, or 786,432 bytes, the import's limit might no longer be passed and the export would
    // prove nothing.
    ASSERT_GT(static_cast<long long>(sheet.size()), 3 * kSmallImport) << "the sheet is not above the import's limit";
    EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);

    std::vector<ReadCall> calls;
    // The same object that has just written the file refuses to import it, so its limit holds for
    // imports and not for checking its own export.
    EXPECT_EQ(excel.ImportExcel(Q(path), RecordRow, &calls, 0), kExcelTooLarge);
    EXPECT_TRUE(calls.empty());
    auto [result, all] = ReadAll(Q(path));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(all.size(), rows.size());
    // The model's row has five values and the row read back is filled up with empty cells, so only
    // the three exported columns can be compared.
    EXPECT_EQ(all.back().cells.mid(0, 3), rows.back().mid(0, 3));
}

TEST_F(ExcelTest, BriefFuzzOfTheReader)
{
    // Random changes to a written workbook's bytes and to its sheet's XML:
    // every read ends with 0 or 4 and stays inside its buffers.
    CTextTableModel list({"A", "B", "C", "x", "y"}, {{"1", "two", "3.5", "", ""}, {"北京", "'q'", "", "", ""}});
    std::string path = folder + "/seed.xlsx";
    ASSERT_EQ(ExcelOperate().WriteList(&list, "S", Q(path)), kExcelWritten);
    const std::string seed = ReadFileBytes(path);
    const std::string sheet = RowsXml(4, 3) + "<row r=\"9\"><c r=\"B9\" t=\"s\"><v>0</v></c></row>";
    // A fixed seed gives the same series of numbers in each run, which helps to meet a failing
    // round again.
    std::mt19937 random(1234);
    std::string fuzzed = folder + "/fuzzed.xlsx";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Even rounds damage the package's bytes, which the zip headers and checksums mostly
        // catch. Odd rounds damage the XML first and pack it properly afterwards, so the damage
        // gets past the unpacking and reaches the XML parser.
        if (round % 2 == 0) {
            bytes = seed;
            for (int n = 1 + int(random() % 8); n > 0; --n)
                bytes[random() % bytes.size()] = char(random());
            WriteFileBytes(fuzzed, bytes);
        } else {
            std::string xml = sheet;
            for (int n = 1 + int(random() % 6); n > 0; --n) {
                size_t at = random() % xml.size();
                switch (random() % 3) {
                case 0:
                    // The string has 27 characters, so the remainder picks any of them but not the
                    // terminating zero. They are the characters sheet XML is made of, which gives
                    // more near misses than random bytes would.
                    xml[at] = "<>\"/=0123456789ABZrcvts:x_ "[random() % 27];
                    break;
                case 1:
                    xml.erase(at, 1 + random() % 8);
                    break;
                default:
                    xml.insert(at, xml.substr(random() % xml.size(), 1 + random() % 20));
                    break;
                }
                // Erasing can take the last characters away, and the next round of this loop would
                // then divide by a size of 0.
                if (xml.empty())
                    xml = "<";
            }
            ASSERT_TRUE(WritePackage(fuzzed, MinimalWorkbook(xml, {"<t>s</t>"})));
        }
        auto [result, calls] = ReadAll(Q(fuzzed));
        ASSERT_TRUE(result == 0 || result == kExcelUnreadable);
        // A refused workbook must not have handed on any row, even when the damage lies behind
        // rows that are in order. A caller can rely on getting all the rows or none.
        if (result == kExcelUnreadable) {
            ASSERT_TRUE(calls.empty());
        }
        for (size_t i = 0; i < calls.size(); ++i)
            ASSERT_EQ(calls[i].rowIndex, int(i));
    }
}

TEST_F(ExcelTest, TextsXmlCannotCarryAndLiteralEscapesReadBackAsWritten)
{
    // XML 1.0 allows neither of these two characters, and most of the control characters in the
    // next line are barred as well, so they can only travel as escapes.
    const QString nonCharacters = QString(QChar(0xFFFE)) + "a" + QChar(0xFFFF);
    const QString controls = QString("b") + QChar(1) + QChar(0x1F) + "\r\n\t" + QChar(0x7F);
    // Half a surrogate pair has no valid UTF-8 form. Each of the two halves comes back as U+FFFD,
    // the one change to the texts that is expected here.
    const QString lone = QString("c") + QChar(0xD800) + "d" + QChar(0xDC00);
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // "_x0041" completed by the escape of the character after it.
    const QString partial = QChar(0xFEFF) + pair + "_x005F_" + "_x0041" + QChar(0xFFFF);
    // The last cell is the hard one. Its end, "_x0041" and U+FFFF, would be stored as
    // "_x0041_xFFFF_" if just the last character were escaped, and a reader would take the first
    // seven characters for "A". The underscore in front has to be escaped too.
    CTextTableModel list({"_x0041_", "H" + QString(QChar(0xFFFF)), "x", "y"},
                         {{nonCharacters, controls, "", ""}, {lone, partial, "", ""}});
    const std::string path = folder + "/chars.xlsx";
    QString error;
    ASSERT_EQ(ExcelOperate().WriteList(&list, "S", Q(path), &error), kExcelWritten) << error.toStdString();
    const std::vector<QStringList> expected = {
        {"_x0041_", "H" + QString(QChar(0xFFFF))},
        {nonCharacters, controls},
        {QString("c") + QChar(0xFFFD) + "d" + QChar(0xFFFD), partial},
    };
    auto [result, calls] = ReadAll(Q(path));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 2u);
    // ReadAll does not hand on the header, so its first call is matched with the second expected
    // row. The independent readers return the header as well and are compared with the whole list.
    EXPECT_EQ(calls[0].cells.mid(0, 2), expected[1]);
    EXPECT_EQ(calls[1].cells.mid(0, 2), expected[2]);
    for (const auto& [reader, read, rows] : ReadIndependently(path)) {
        ASSERT_TRUE(read) << reader << " cannot read the workbook";
        EXPECT_EQ(rows, expected) << reader;
    }
}

TEST_F(ExcelTest, LongCellsAreCutWithoutSplittingACharacter)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // A pair across the limit, a pair ending at it, an escape across it.
    const QString across = QString(32766, 'a') + pair + "tail";
    // The limit is 32,767 UTF-16 units. Here 32,765 and the pair's two units fill it exactly, so
    // the pair stays. In the text before, 32,766 and two make 32,768, so the whole pair is
    // dropped. In the one after, the seven characters of _x0001_ do not fit behind 32,764, so none
    // of them is written.
    const QString ending = QString(32765, 'b') + pair + "tail";
    const QString escaped = QString(32764, 'c') + QChar(1) + "tail";
    CTextTableModel list({"A", "B", "C", "x", "y"}, {{across, ending, escaped, "", ""}});
    const std::string path = folder + "/long.xlsx";
    QString error;
    ASSERT_EQ(ExcelOperate().WriteList(&list, "S", Q(path), &error), kExcelWritten) << error.toStdString();
    auto [result, calls] = ReadAll(Q(path));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0], QString(32766, 'a'));
    EXPECT_EQ(calls[0].cells[1], QString(32765, 'b') + pair);
    EXPECT_EQ(calls[0].cells[2], QString(32764, 'c'));
    // ExcelShownText has to predict the same cut for the model's text as the one found in the
    // file, or the two would disagree about what was exported.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(calls[0].cells[i], ExcelShownText(list.data(list.index(0, i), Qt::DisplayRole).toString()));
}

TEST_F(ExcelTest, AWriteCutAtAnyPointFailsAndKeepsTheOldFile)
{
    // Rows enough that the writer's parts and the package pass each limit
    // at a different step. Each write either fails, leaving the old file
    // and no temporary file, or gives a workbook both readers read whole.
    std::vector<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({QString("row %1 text %2").arg(i).arg(i * 7919), QString::number(i), "", ""});
    CTextTableModel big({"A", "B", "x", "y"}, rows);
    const std::string path = folder + "/old.xlsx";
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    int failures = 0;
    for (rlim_t limit : {rlim_t(1000), rlim_t(6000), rlim_t(20000), rlim_t(40000), rlim_t(60000), rlim_t(90000),
                         rlim_t(120000), rlim_t(200000), rlim_t(400000)}) {
        // The old file is written anew for each limit, since a write that succeeded has replaced
        // it. This comes before setrlimit, so the limit applies to the export alone.
        WriteFileBytes(path, "the old file");
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const int result = ExcelOperate().WriteList(&big, "S", Q(path), &error);
        // Child processes inherit the limit, so it has to be lifted before the Python readers are
        // started below.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1) << limit;
        if (result != kExcelWritten) {
            ++failures;
            EXPECT_EQ(result, kExcelNotWritten) << limit;
            EXPECT_FALSE(error.isEmpty()) << limit;
            EXPECT_EQ(ReadFileBytes(path), "the old file") << limit;
            continue;
        }
        auto [read, calls] = ReadAll(Q(path));
        ASSERT_EQ(read, 0) << limit;
        ASSERT_EQ(calls.size(), rows.size()) << limit;
        EXPECT_EQ(calls.back().cells[0], rows.back()[0]) << limit;
        for (const auto& [reader, read, sheet] : ReadIndependently(path)) {
            EXPECT_TRUE(read) << reader << " " << limit;
            // These readers include the header row, which the import's calls leave out, hence one
            // row more.
            ASSERT_EQ(sheet.size(), rows.size() + 1) << reader << " " << limit;
            EXPECT_EQ(sheet.back().value(0), rows.back()[0]) << reader << " " << limit;
        }
    }
    std::signal(SIGXFSZ, oldHandler);
    // At least four of the nine limits must cut the write short. If smaller output let nearly all
    // of them pass, the test would no longer cover the failures it is meant for.
    EXPECT_GT(failures, 3);
}

TEST_F(ExcelTest, PartsDeclaringADocumentTypeGiveFour)
{
    // The entity is declared but used nowhere, so the refusal has to come from the declaration
    // itself and not from expanding it.
    const std::string doctype = "<!DOCTYPE x [<!ENTITY e \"boom\">]>";
    for (int part = 0; part < 3; ++part) {
        auto parts = MinimalWorkbook(RowsXml(3, 2), {"<t>s</t>"});
        // The sheet, the shared strings and the workbook part in turn.
        auto& target = parts[size_t(part)];
        // An XML declaration has to be the very first thing in a part, so the document type goes
        // right behind its "?>", or to the front when there is none. Put before the declaration,
        // it would make the part malformed and hide what is being tested.
        const size_t declaration = target.second.find("?>");
        target.second.insert(declaration == std::string::npos ? 0 : declaration + 2, doctype);
        const std::string path = folder + "/doctype.xlsx";
        ASSERT_TRUE(WritePackage(path, parts));
        auto [result, calls] = ReadAll(Q(path));
        EXPECT_EQ(result, kExcelUnreadable) << target.first;
        EXPECT_TRUE(calls.empty());
    }
}

TEST(ExcelXls, AReaderThatDiesHangsOrLiesGivesFourAndTheClientRuns)
{
    for (const char* mode : {"crash", "hang", "garbage", "endless"}) {
        SetXlsReaderForTest(XLS_READER_FAKE, mode, 2);
        auto [result, calls] = ReadAll(ZUQ_EXCEL_TEST_DATA "/sample.xls");
        EXPECT_EQ(result, kExcelUnreadable) << mode;
        EXPECT_TRUE(calls.empty()) << mode;
    }
    // The fake stays set from one read to the next. Without this call the read below, and the .xls
    // tests that run after this one, would still use it.
    SetXlsReaderForTest({}, {}, 60);
    auto [result, calls] = ReadAll(ZUQ_EXCEL_TEST_DATA "/sample.xls");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls.size(), 4u);
}

TEST(ExcelXls, TheReadingProgramLiesBesideTheExecutable)
{
    const std::string program = ExcelReaderProgramPath();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.ends_with("/KarvelaXlsReader")) << program;
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program << " is built beside every program that reads .xls";
}

TEST(ExcelXls, AMissingReadingProgramIsSaidAsSuch)
{
    const std::string missing = MakeTempFolder() + "/KarvelaXlsReader";
    // The folder has just been made and holds no program. The result must be kExcelNoReader and
    // not kExcelUnreadable, so that a missing program is not blamed on the workbook.
    SetXlsReaderForTest(missing, {}, 60);
    auto [result, calls] = ReadAll(ZUQ_EXCEL_TEST_DATA "/sample.xls");
    SetXlsReaderForTest({}, {}, 60);
    EXPECT_EQ(result, kExcelNoReader);
    EXPECT_TRUE(calls.empty());
    // Cuts the program's name off the path and removes the folder that is left. This test has no
    // fixture to do it.
    QDir(QString::fromStdString(missing).section('/', 0, -2)).removeRecursively();
}

// A lock of the client that another thread holds while the .xls file is
// read, and that process creation takes (as libraries guard their locks
// across fork with handlers): a forked reader waited for it until its
// deadline; the spawned program never takes it.
std::mutex g_heldAcrossFork;

TEST(ExcelXls, ReadingWorksWhileAnotherThreadHoldsALock)
{
    // A handler given to pthread_atfork cannot be taken back, so the static keeps a repeated run
    // of the test from adding another. It runs in the forking thread before the fork and lets go
    // of the lock at once, so later forks pass through while nobody holds it.
    static const int registered =
        pthread_atfork([] { std::lock_guard<std::mutex> wait(g_heldAcrossFork); }, nullptr, nullptr);
    ASSERT_EQ(registered, 0);
    std::mutex state;
    std::condition_variable changed;
    bool held = false, readDone = false, released = false;
    // The holder takes the lock, reports it, and then waits on the condition, which frees state in
    // the meantime so that the main thread can go on. It both locks and unlocks g_heldAcrossFork
    // itself, as a mutex must be released by the thread that took it.
    std::thread holder([&] {
        std::unique_lock<std::mutex> lock(state);
        g_heldAcrossFork.lock();
        held = true;
        changed.notify_all();
        // Held until the read is over, or (on a reader that waits for the
        // lock) a generous while.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return readDone; });
        g_heldAcrossFork.unlock();
        released = true;
    });
    {
        std::unique_lock<std::mutex> lock(state);
        changed.wait(lock, [&] { return held; });
    }
    auto [result, calls] = ReadAll(ZUQ_EXCEL_TEST_DATA "/sample.xls");
    bool releasedBeforeTheEnd = false;
    {
        std::lock_guard<std::mutex> lock(state);
        // Read before readDone is set and under the same lock. It can be true only if the holder's
        // 30 seconds ran out first, which means that the read was stuck on the lock.
        releasedBeforeTheEnd = released;
        readDone = true;
        changed.notify_all();
    }
    // The thread is joined before the checks. The ASSERT above comes before the thread is started,
    // since leaving the test with a thread not yet joined would end the process.
    holder.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FALSE(releasedBeforeTheEnd) << "the read waited for the lock another thread held";
}

TEST(ExcelXls, RecordsOfTheReadingProgramAreChecked)
{
    // Builds one record: row in four bytes, column in two, length of the text in four, lowest byte
    // first, then the text itself. The fixed part is ten bytes.
    auto record = [](uint32_t row, uint16_t column, const std::string& text) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += char(row >> (8 * i));
        out += char(column & 0xFF);
        out += char(column >> 8);
        for (int i = 0; i < 4; ++i)
            out += char(uint32_t(text.size()) >> (8 * i));
        return out + text;
    };
    // The closing record has all bits set in row and column, and its text is the number of rows,
    // here 3. The length 4 is given to the string because the zero bytes would otherwise end it
    // after the first byte.
    const std::string end3 = record(0xFFFFFFFF, 0xFFFF, std::string("\x03\0\0\0", 4));
    ExcelSheetData sheet;
    ASSERT_TRUE(DecodeXlsRecords(record(0, 0, "h") + record(2, 31, "z") + end3, &sheet));
    EXPECT_EQ(sheet.lastRow, 3);
    // Records count rows and columns from 0, the sheet data from 1: what was sent as (2, 31) is
    // found at (3, 32).
    EXPECT_EQ(sheet.CellText(3, 32), "z");
    // Each entry breaks one rule of the format. The shortened record keeps 20 bytes, its ten fixed
    // ones and ten of the 100 letters it announces. The last one states 0x200000, or 2,097,152
    // rows, where a sheet has at most 1,048,576.
    const std::string bad[] = {
        "",
        record(0, 0, "h"),                                        // no end
        end3 + "x",                                               // bytes after the end
        record(0, 32, "h") + end3,                                // column beyond the cells handed on
        record(1048576, 0, "h") + end3,                           // row beyond the format
        record(5, 0, "h") + end3,                                 // a row past the stated count
        record(0, 0, std::string(100, 'a')).substr(0, 20),        // a length past the records
        record(0, 0, "") + end3,                                  // an empty cell is never sent
        record(0xFFFFFFFF, 0xFFFF, std::string("\0\0\x20\0", 4)), // a count beyond the format
    };
    for (const std::string& records : bad) {
        ExcelSheetData none;
        EXPECT_FALSE(DecodeXlsRecords(records, &none)) << records.size();
    }
}

} // namespace
