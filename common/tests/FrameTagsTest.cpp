/*
 * Checks that 32-bit frame tags sort into video, audio and user data in both their spellings, and
 * that a key frame counts as video too. Tags outside the set, zero among them, must fail all four
 * tests.
 */
#include "common/FrameTags.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FrameTagsTest, BothSpellingsClassifyByKindByte)
{
    // The four characters as they lie in a stream, read little-endian.
    uint32_t fromText = 0;
    // Copies the characters without their terminator. On a little-endian machine '0' '0' 'd' 'c'
    // reads as 0x63643030, the first character in the lowest byte.
    memcpy(&fromText, "00dc", 4);
    EXPECT_EQ(fromText, FrameTag::kKeyVideo);

    struct Case {
        uint32_t tag;
        bool key, video, audio, user;
    };
    const Case cases[] = {
        {FrameTag::kKeyVideo, true, true, false, false},        {FrameTag::kLiveKeyVideo, true, true, false, false},
        {FrameTag::kVideo, false, true, false, false},          {FrameTag::kLiveVideo, false, true, false, false},
        {FrameTag::kAudio, false, false, true, false},          {FrameTag::kLiveAudio, false, false, true, false},
        {FrameTag::kUserMarker, false, false, false, true},     {FrameTag::kLiveUserData, false, false, false, true},
        {0x62643030u /* "00db" */, false, false, false, false}, {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(FrameTag::IsKeyVideo(c.tag), c.key);
        EXPECT_EQ(FrameTag::IsVideo(c.tag), c.video);
        EXPECT_EQ(FrameTag::IsAudio(c.tag), c.audio);
        EXPECT_EQ(FrameTag::IsUserData(c.tag), c.user);
    }
}
