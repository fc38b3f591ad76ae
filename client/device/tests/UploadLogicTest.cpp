/*
 * Checks the upload and download helpers against exact bytes and real files in temporary folders.
 * On the upload side, a record is compared byte for byte, then a folder walk is checked for its
 * order, its device paths and the names it refuses. On the download side, pieces are written at
 * given offsets and the file is read back. Each test makes its own folder, so the tests share no
 * state and can run in any order.
 */
#include "client/device/ClientTempFiles.h"
#include "client/device/UploadFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(UploadFilesTest, GoldenRecord)
{
    _tagUploadFileRecord record = MakeUploadRecord("map.bin", "/random/pack/map.bin", kFileKindLast);
    record.info.fileSize = 0x1234;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // The record is compared whole, 564 bytes, so whatever is not set below must be zero in it,
    // the tails of the two texts included.
    std::vector<uint8_t> golden(564, 0);
    memcpy(golden.data(), "map.bin", 7);
    // Two little-endian 32-bit fields follow the 32-byte name: the kind code 0x6504 at offset 32,
    // then the file size at 36, where 0x1234 is stored as 34 12 00 00.
    const uint8_t kindAndSize[8] = {0x04, 0x65, 0, 0, 0x34, 0x12, 0, 0};
    memcpy(golden.data() + 32, kindAndSize, 8);
    memcpy(golden.data() + 40, "/random/pack/map.bin", 20);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 564), golden);

    // A long name is cut to 31 legacy bytes, never inside a character.
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "图";
    const _tagUploadFileRecord cut = MakeUploadRecord(chinese, "", kFileKindPos);
    // Each character takes two bytes in GBK: 15 of them make 30, a sixteenth would need 32, so
    // byte 31 is left unused.
    EXPECT_EQ(strnlen(cut.info.name, 32), 30u);
    EXPECT_EQ(cut.info.kindCode, kFileKindPos);
}

// The order of the walk matters beyond looks, as the kind code of a record depends on its place:
// the last file carries another code than those before it.
TEST(UploadFilesTest, TheWalkIsSortedFollowsNoLinksAndRefusesLongPaths)
{
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "pack";
    fs::create_directories(root / "a");
    for (const char* name : {"b.txt", "a/z.txt", "a/b.txt"})
        std::ofstream(root / name) << name;
    fs::create_directories(fs::path(dir.path().toStdString()) / "outside");
    std::ofstream(fs::path(dir.path().toStdString()) / "outside" / "secret.txt") << "x";
    // One link to a folder and one to a file: following either would bring the count below above
    // three.
    fs::create_directory_symlink(fs::path(dir.path().toStdString()) / "outside", root / "link");
    fs::create_symlink(root / "b.txt", root / "c.txt");
    std::vector<std::string> tooLong;
    // The trailing slash must not cost the folder its name: the relative paths still begin with
    // "pack/".
    const std::vector<UploadFile> files = WalkUploadFolder(root.string() + "/", &tooLong);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(tooLong.empty());
    const char* expected[] = {"pack/a/b.txt", "pack/a/z.txt", "pack/b.txt"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i].relativePath, expected[i]);
        EXPECT_EQ(std::string(files[i].record.devicePath), std::string("/random/") + expected[i]);
        EXPECT_EQ(files[i].record.info.kindCode, i == 2 ? kFileKindLast : kFileKindMore);
    }
    // "/random/" and "pack/" leave 86 bytes: a name of 87 is one too many.
    std::ofstream(root / (std::string(86, 'n'))) << "ok";
    // 8 + 5 + 86 = 99 bytes still fit the device path.
    EXPECT_EQ(WalkUploadFolder(root.string(), &tooLong).size(), 4u);
    std::ofstream(root / (std::string(87, 'n'))) << "long";
    // A single path that is too long empties the whole result, the four good files included, so a
    // folder is never taken in part.
    EXPECT_TRUE(WalkUploadFolder(root.string(), &tooLong).empty());
    ASSERT_EQ(tooLong.size(), 1u);
    EXPECT_EQ(tooLong[0], "pack/" + std::string(87, 'n'));
}

TEST(UploadFilesTest, NamesTheCodePageCannotCarryAreRefused)
{
    struct Case {
        const char* name;
        const char* character; // empty: the name goes as it is
    } cases[] = {
        {"参数五.conf", ""}, {"my maps (2).txt", ""}, {"地图🚌.txt", "🚌"}, {"tab\there", "\t"}, {"bad\xff.txt", "\xff"},
    };
    // The offending character comes back whole: four UTF-8 bytes for the bus, one for the tab, and
    // the raw byte itself where the name is not valid UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(UnsendableCharacter(c.name), c.character) << c.name;

    // One such name in a folder: nothing of it is taken, the file is named.
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "车队";
    fs::create_directories(root);
    for (const char* name : {"参数五.conf", "地图🚌.txt"})
        std::ofstream(root / name) << name;
    std::vector<std::string> tooLong, unsendable;
    EXPECT_TRUE(WalkUploadFolder(root.string(), &tooLong, &unsendable).empty());
    // A character that decodes is shown with its U+ number, a byte that does not with its hex
    // value alone.
    EXPECT_EQ(UnsendableLine("a\tb", "\t"), "a\tb: \t (U+0009)");
    EXPECT_EQ(UnsendableLine("bad\xff", "\xff"), "bad\xff: (0xFF)");
    EXPECT_TRUE(tooLong.empty());
    EXPECT_EQ(unsendable, std::vector<std::string>{"车队/地图🚌.txt: 🚌 (U+1F68C)"});
    fs::remove(root / "地图🚌.txt");
    const std::vector<UploadFile> files = WalkUploadFolder(root.string(), &tooLong, &unsendable);
    ASSERT_EQ(files.size(), 1u);
    // The list still held the bus line from the walk before, so this also shows that a walk
    // empties the lists it is given.
    EXPECT_TRUE(unsendable.empty());
    // The device path goes in the legacy code page (GBK).
    EXPECT_EQ(std::string(files[0].record.devicePath), "/random/\xB3\xB5\xB6\xD3/\xB2\xCE\xCA\xFD\xCE\xE5.conf");
}

TEST(DownloadFileTest, PiecesLandAtTheirOffsets)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/down";
    struct Piece {
        int offset;
        std::string bytes;
        bool taken;
    };
    // The last two cases sit on the limit: one byte at kMaxBytes - 1 ends exactly on it and is
    // taken, two bytes there end one past it and are refused.
    struct Case {
        std::vector<Piece> pieces;
        std::string file; // empty: failed
    } cases[] = {
        {{{0, "abcd", true}, {6, "ef", true}}, std::string("abcd\0\0ef", 8)}, // a gap stays zero
        {{{0, "abcd", true}, {2, "XY", true}}, "abXY"},                       // an overlap overwrites
        {{{0, "ab", true}, {-1, "c", false}, {2, "d", false}}, ""},           // a negative offset fails for good
        {{{CDownloadFile::kMaxBytes - 1, "z", true}}, std::string(CDownloadFile::kMaxBytes - 1, '\0') + "z"},
        {{{CDownloadFile::kMaxBytes - 1, "zz", false}}, ""}, // ends past 16 MiB
    };
    for (const Case& c : cases) {
        CDownloadFile file;
        // All cases use the same path, so Open has to start from an empty file: "abXY" would
        // otherwise keep the tail of the eight bytes written before it.
        ASSERT_TRUE(file.Open(path));
        for (const Piece& p : c.pieces)
            EXPECT_EQ(file.Write(p.bytes.data(), static_cast<int>(p.bytes.size()), p.offset), p.taken) << p.offset;
        file.Close();
        EXPECT_EQ(file.Failed(), c.file.empty());
        if (c.file.empty())
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compared by hand because EXPECT_EQ would print both strings on a failure, and one of
        // them is 16 MiB long.
        EXPECT_TRUE(got == c.file) << got.size();
    }
    std::string temp = MakeClientTempFile();
    EXPECT_NE(temp.find("zuqclientbmp"), std::string::npos);
    EXPECT_TRUE(fs::exists(temp));
    // Takes the string by pointer to empty it, so the caller keeps no path to a deleted file.
    DeleteClientTempFile(&temp);
    EXPECT_TRUE(temp.empty());
}
