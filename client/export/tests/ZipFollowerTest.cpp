// The zip package followed while it is written: the part asked for is
// unpacked and handed over as its bytes reach the file, and what was seen
// of it is what the finished package's directory says, or the follow fails.
#include "client/export/CSheetCheck.h"
#include "client/export/CZipFollower.h"
#include "client/export/ExcelPackage.h"
#include "client/export/tests/ExcelTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A part large enough to come in many pieces, rows that differ.
std::string SheetLikePart()
{
    std::string xml = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    for (int r = 1; r <= 6000; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" +
               std::to_string(r * 7919 % 100003) + " text " + std::to_string(r % 97) + "</t></is></c></row>";
    return xml + "</sheetData></worksheet>";
}

const std::vector<std::pair<std::string, std::string>>& Parts()
{
    static const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"xl/worksheets/sheet1.xml", SheetLikePart()},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook/>"},
    };
    return parts;
}

// Where the part's local header starts in a package's bytes.
size_t LocalHeaderOf(const std::string& bytes, const std::string& part)
{
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 1))
        if (bytes.compare(at + 30, part.size(), part) == 0)
            return at;
    return std::string::npos;
}

struct Followed {
    bool ok = false;
    std::string taken; // what the taker was handed, whole
    xlsxpkg::PartSeen seen;
};

// Follows part in a file that gets bytes (up to cutAt of them) in pieces of
// piece bytes, from another thread, as a writer would add them.
Followed Follow(const std::string& path, const std::string& bytes, const std::string& part, size_t piece,
                bool refuse = false, size_t cutAt = std::string::npos, long long maxPartBytes = kExcelMaxPartBytes)
{
    Followed out;
    const int writeFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int readFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(writeFd, 0);
    EXPECT_GE(readFd, 0);
    {
        CZipFollower follower(readFd, part, maxPartBytes, [&](std::string& pending, bool) {
            out.taken += pending;
            pending.clear();
            return !refuse;
        });
        // The follower finds the file empty first, then again and again at
        // its end before the writer is done.
        std::thread writer([&] {
            const size_t end = std::min(cutAt, bytes.size());
            for (size_t at = 0, count = 0; at < end; at += piece, ++count) {
                if (count % 8 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const size_t n = std::min(piece, end - at);
                EXPECT_EQ(::write(writeFd, bytes.data() + at, n), ssize_t(n));
            }
        });
        writer.join();
        out.ok = follower.Finish(&out.seen);
    }
    ::close(writeFd);
    ::close(readFd);
    return out;
}

class ZipFollowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(WritePackage(folder + "/made.zip", Parts()));
        package = FileBytes(folder + "/made.zip");
        ASSERT_FALSE(package.empty());
        path = folder + "/followed.zip";
    }
    void TearDown() override { QDir(QString::fromStdString(folder)).removeRecursively(); }
    std::string folder, package, path;
};

TEST_F(ZipFollowerTest, ThePartIsTakenAsItsBytesArriveAndIsSeenWhereTheDirectorySaysItLies)
{
    const std::string& sheet = Parts()[1].second;
    for (size_t piece : {size_t(61), size_t(4096), size_t(65536), package.size()}) {
        const Followed followed = Follow(path, package, "xl/worksheets/sheet1.xml", piece);
        ASSERT_TRUE(followed.ok) << piece;
        EXPECT_TRUE(followed.taken == sheet) << piece;

        unzFile zip = unzOpen64(path.c_str());
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(unzLocateFile(zip, "xl/worksheets/sheet1.xml", 2), UNZ_OK);
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
        ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        EXPECT_EQ(followed.seen.dataOffset, unzGetCurrentFileZStreamPos64(zip)) << piece;
        unzCloseCurrentFile(zip);
        unzClose(zip);
        EXPECT_EQ(followed.seen.name, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(followed.seen.crc, info.crc) << piece;
        EXPECT_EQ(followed.seen.packedBytes, info.compressed_size) << piece;
        EXPECT_EQ(followed.seen.bytes, sheet.size()) << piece;

        // The finished package holds the part as seen, and nothing else
        // passes for it.
        xlsxpkg::ZipReader reader(QByteArray::fromStdString(path), kExcelMaxPartBytes);
        EXPECT_TRUE(reader.HoldsAsSeen(followed.seen)) << piece;
        EXPECT_EQ(reader.PartsRead().count("xl/worksheets/sheet1.xml"), 1u);
        auto changed = [&](auto change) {
            xlsxpkg::PartSeen other = followed.seen;
            change(other);
            return xlsxpkg::ZipReader(QByteArray::fromStdString(path), kExcelMaxPartBytes).HoldsAsSeen(other);
        };
        EXPECT_FALSE(changed([](xlsxpkg::PartSeen& s) { s.crc ^= 1; }));
        EXPECT_FALSE(changed([](xlsxpkg::PartSeen& s) { s.dataOffset += 1; }));
        EXPECT_FALSE(changed([](xlsxpkg::PartSeen& s) { s.packedBytes -= 1; }));
        EXPECT_FALSE(changed([](xlsxpkg::PartSeen& s) { s.bytes += 1; }));
        EXPECT_FALSE(changed([](xlsxpkg::PartSeen& s) { s.name = "xl/workbook.xml"; }));
    }
}

TEST_F(ZipFollowerTest, AFollowThatCannotSeeThePartWholeFails)
{
    const size_t header = LocalHeaderOf(package, "xl/worksheets/sheet1.xml");
    ASSERT_NE(header, std::string::npos);
    std::string stored = package;
    stored[header + 8] = 0; // the method: stored, not deflated
    std::string described = package;
    described[header + 6] = char(described[header + 6] | 8); // sizes in a descriptor after the data
    std::string encrypted = package;
    encrypted[header + 6] = char(encrypted[header + 6] | 1);
    struct Case {
        const char* what;
        std::string bytes;
        std::string part;
        bool refuse;
        size_t cutAt;
    };
    const Case cases[] = {
        {"no such part", package, "xl/worksheets/sheet2.xml", false, std::string::npos},
        {"the writer stops inside the part", package, "xl/worksheets/sheet1.xml", false, header + 200},
        {"the writer stops inside its header", package, "xl/worksheets/sheet1.xml", false, header + 20},
        {"the taker refuses", package, "xl/worksheets/sheet1.xml", true, std::string::npos},
        {"stored", stored, "xl/worksheets/sheet1.xml", false, std::string::npos},
        {"a trailing descriptor", described, "xl/worksheets/sheet1.xml", false, std::string::npos},
        {"encrypted", encrypted, "xl/worksheets/sheet1.xml", false, std::string::npos},
        {"not a package", std::string(5000, 'x'), "xl/worksheets/sheet1.xml", false, std::string::npos},
        {"an empty file", std::string(), "xl/worksheets/sheet1.xml", false, std::string::npos},
    };
    for (const Case& c : cases) {
        const Followed followed = Follow(path, c.bytes, c.part, 4096, c.refuse, c.cutAt);
        EXPECT_FALSE(followed.ok) << c.what;
    }
}

TEST_F(ZipFollowerTest, APartIsBoundByTheLimitItsReaderIsGivenNotByTheImports)
{
    // The follower and the reader given a bound at the part's size take it,
    // piece by piece; one byte less refuses it. The import's limit plays
    // no part: the part (about 0.6 MB) stands for one above it.
    const std::string& sheet = Parts()[1].second;
    const long long size = static_cast<long long>(sheet.size());
    const QByteArray packagePath = QByteArray::fromStdString(folder + "/made.zip");
    for (long long bound : {size, size - 1}) {
        const bool fits = bound == size;
        const Followed followed =
            Follow(path, package, "xl/worksheets/sheet1.xml", 4096, false, std::string::npos, bound);
        EXPECT_EQ(followed.ok, fits) << bound;
        EXPECT_EQ(xlsxpkg::ZipReader(QByteArray::fromStdString(path), bound).HoldsAsSeen(followed.seen), fits);

        xlsxpkg::ZipReader pieces(packagePath, bound);
        std::string pending;
        size_t taken = 0, mostHeld = 0;
        const auto read = pieces.ReadPieces("xl/worksheets/sheet1.xml", pending, [&](std::string& p, bool) {
            mostHeld = std::max(mostHeld, p.size());
            taken += p.size();
            p.clear();
            return true;
        });
        EXPECT_EQ(read, fits ? xlsxpkg::ZipReader::Part::Read : xlsxpkg::ZipReader::Part::TooLarge) << bound;
        if (fits) {
            EXPECT_EQ(taken, sheet.size());
            EXPECT_LE(mostHeld, size_t(65536)) << "a piece at a time";
        }
        std::string whole;
        EXPECT_EQ(xlsxpkg::ZipReader(packagePath, bound).Read("xl/worksheets/sheet1.xml", whole),
                  fits ? xlsxpkg::ZipReader::Part::Read : xlsxpkg::ZipReader::Part::TooLarge)
            << bound;
    }
}

TEST(SheetCheck, WhatItHoldsStaysWithinThePartsFrameAndOneRow)
{
    // One row of one cell written: a head, a row or a tail longer than the
    // writer makes of it is not the part written, and is refused before it
    // is held whole, however long it goes on.
    WrittenCells written;
    written.rows = 1;
    written.columns = 1;
    written.hashes = {TextHash("a")};
    written.textBytes = written.largestRowBytes = 1;
    const std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    const std::string row = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const std::string tail = "</sheetData></worksheet>";
    const std::string endless(64 * 1024, ' ');
    struct Case {
        const char* what;
        std::string start; // then pieces of blanks until refused
        bool refused;
    };
    const Case cases[] = {
        {"the head", "<?xml version=\"1.0\"?><worksheet>", true},
        {"a row", head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>", true},
        {"the tail", head + row + "</sheetData>", true},
        {"the part written", head + row + tail, false},
    };
    const std::vector<uint64_t> noStrings;
    for (const Case& c : cases) {
        CSheetCheck check(written, noStrings);
        std::string pending = c.start;
        bool taken = check.Take(pending, false);
        for (int piece = 0; piece < 64 && taken && c.refused; ++piece) {
            pending += endless;
            taken = check.Take(pending, false);
            EXPECT_LE(pending.size(), size_t(WrittenRowBound(written)) + endless.size()) << c.what;
        }
        EXPECT_EQ(taken, !c.refused) << c.what;
        if (!c.refused) {
            EXPECT_TRUE(check.Take(pending, true));
            EXPECT_TRUE(check.Finish());
            EXPECT_LE(static_cast<long long>((head + row + tail).size()), WrittenPartBound(written));
        }
    }
}

TEST_F(ZipFollowerTest, DamagedDeflatedBytesAreNeverSeenAsThePartTheDirectoryNames)
{
    const size_t header = LocalHeaderOf(package, "xl/worksheets/sheet1.xml");
    ASSERT_NE(header, std::string::npos);
    for (size_t into : {size_t(60), size_t(500), size_t(3000)}) {
        std::string damaged = package;
        const size_t at = header + 30 + std::string("xl/worksheets/sheet1.xml").size() + into;
        damaged[at] = char(damaged[at] ^ 0x5a);
        const Followed followed = Follow(path, damaged, "xl/worksheets/sheet1.xml", 4096);
        if (followed.ok) {
            EXPECT_FALSE(
                xlsxpkg::ZipReader(QByteArray::fromStdString(path), kExcelMaxPartBytes).HoldsAsSeen(followed.seen))
                << into;
        }
    }
}

} // namespace
