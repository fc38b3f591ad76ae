// The map-mark record's fields at their offsets, the texts within their
// fields, and the manager reading the name within its own field.
#include "base/CodePage.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/MyMapInfoRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills map-mark records through the mapmark setters and checks the raw bytes, then reads them
// back through the getters and CVMgrMyMapInfomation. Each record starts from the zeroed memory
// this helper returns, so a byte that is not 0 was put there by a setter or by the test's own
// memset. The gap and terminator checks depend on that. The last test needs no record: it checks
// the number, mask and text helpers directly.
_tagMyMapInfo Zero()
{
    _tagMyMapInfo mark;
    memset(&mark, 0, sizeof mark);
    return mark;
}

TEST(MapMarkRecord, FieldsLandAtTheirOffsets)
{
    _tagMyMapInfo mark = Zero();
    mapmark::SetType(&mark, 7);
    mapmark::SetName(&mark, "depot");
    mapmark::SetAddress(&mark, "North road 1");
    mapmark::SetMarkId(&mark, 0x01020304);
    mapmark::SetLongitudes(&mark, "113.1,113.2");
    mapmark::SetLatitudes(&mark, "22.1,22.2");
    mapmark::SetColour(&mark, 255, 10, 171);
    mapmark::SetKind(&mark, 11);
    mapmark::SetRemark(&mark, "note");
    // Numbers lie in the record low byte first: 7 becomes 07 00 00 00, and the mark id 0x01020304
    // further down becomes 04 03 02 01.
    EXPECT_EQ(0, memcmp(mark.raw + 0, "\x07\0\0\0", 4));
    EXPECT_STREQ("depot", reinterpret_cast<const char*>(mark.raw + 4));
    EXPECT_STREQ("North road 1", reinterpret_cast<const char*>(mark.raw + 104));
    EXPECT_EQ(0, memcmp(mark.raw + 264, "\x04\x03\x02\x01", 4));
    EXPECT_STREQ("113.1,113.2", reinterpret_cast<const char*>(mark.raw + 304));
    EXPECT_STREQ("22.1,22.2", reinterpret_cast<const char*>(mark.raw + 2304));
    EXPECT_STREQ("FF0AAB", reinterpret_cast<const char*>(mark.raw + 4304));
    EXPECT_EQ(0, memcmp(mark.raw + 4316, "\x0b\0\0\0", 4));
    EXPECT_STREQ("note", reinterpret_cast<const char*>(mark.raw + 4320));
    // Bytes 268 to 303 and 4500 to 4519 belong to none of the fields set above, so they must still
    // hold the zeros from Zero().
    for (size_t i = 268; i < 304; ++i)
        EXPECT_EQ(0, mark.raw[i]) << i;
    for (size_t i = 4500; i < 4520; ++i)
        EXPECT_EQ(0, mark.raw[i]) << i;
    EXPECT_EQ("depot", mapmark::GetName(mark));
    EXPECT_EQ("FF0AAB", mapmark::GetColour(mark));
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(mapmark::ParseColour(mapmark::GetColour(mark), &r, &g, &b));
    EXPECT_EQ(255, r);
    EXPECT_EQ(10, g);
    EXPECT_EQ(171, b);
    EXPECT_FALSE(mapmark::ParseColour("FFZZ00", &r, &g, &b));
}

TEST(MapMarkRecord, ANameFillsItsFieldAndNeverTheAddress)
{
    _tagMyMapInfo mark = Zero();
    mapmark::SetName(&mark, std::string(150, 'n'));
    mapmark::SetAddress(&mark, "addr");
    EXPECT_EQ(std::string(99, 'n'), mapmark::GetName(mark));
    // The name field is raw[4] to raw[103], and the address starts at 104. Of 150 characters 99
    // are kept, so the terminator is its last byte.
    EXPECT_EQ(0, mark.raw[4 + 99]);
    // A full 100-byte field without a terminator still ends at the field.
    memset(mark.raw + 4, 'x', 100);
    EXPECT_EQ(std::string(100, 'x'), mapmark::GetName(mark));
    CVMgrMyMapInfomation manager;
    mapmark::SetMarkId(&mark, 5);
    manager.AddMark(mark);
    EXPECT_EQ(std::string(100, 'x'), manager.GetMarkText(5));
    EXPECT_EQ(1u, manager.GetMapTabList().count(std::string(100, 'x')));
}

TEST(MapMarkRecord, AChineseNameIsCutOnACharacter)
{
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    _tagMyMapInfo mark = Zero();
    // 50 characters of two GBK bytes each: 49 fit in 99 bytes.
    std::string name;
    for (int i = 0; i < 50; ++i)
        name += "站";
    mapmark::SetName(&mark, name);
    // 49 characters take 98 bytes. A 50th would need bytes 98 and 99, but 99 is kept for the
    // terminator, so the text ends one byte earlier instead of keeping half a character.
    EXPECT_EQ(0, mark.raw[4 + 98]);
    std::string expect;
    for (int i = 0; i < 49; ++i)
        expect += "站";
    EXPECT_EQ(expect, mapmark::GetName(mark));
    EXPECT_EQ(static_cast<uint8_t>(0xD5), mark.raw[4]) << "GBK bytes in the record";
}

TEST(MapMarkRecord, KindsAndTexts)
{
    EXPECT_EQ(80022, mapmark::TypeTextId(1));
    EXPECT_EQ(80027, mapmark::TypeTextId(6));
    EXPECT_EQ(80446, mapmark::TypeTextId(7));
    EXPECT_EQ(0, mapmark::TypeTextId(8));
    EXPECT_TRUE(mapmark::KindShownAtStart(1, 1));
    // Bit kind - 1 of the mask decides: 0x1F has bits 0 to 4, for kinds 1 to 5, and kind 6 needs
    // bit 5, which is 0x20.
    EXPECT_FALSE(mapmark::KindShownAtStart(6, 0x1F));
    EXPECT_TRUE(mapmark::KindShownAtStart(6, 0x20));
    EXPECT_DOUBLE_EQ(113.5, mapmark::FirstNumber("113.5,114"));
}

} // namespace
