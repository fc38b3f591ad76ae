/*
 * Exercises the recorder configuration class through short literal texts. Most tests parse a text,
 * change or combine the result, and compare the written form byte by byte, so the order of
 * sections and keys is checked along with the values. The refusal test runs a table of bad texts
 * against the line each one is blamed on. The later tests check that look-ups by name still agree
 * with the stored keys after removals, repeated keys and copies.
 */
#include "platform/kestral/MdvrConfig.h"

#include <gtest/gtest.h>

TEST(MdvrConfig, ParsesAndWritesBack)
{
    CMdvrConfig config;
    std::string error;
    // A carriage return before the line feed belongs to the line end, and spaces around a key name
    // are dropped. Only the first "=" splits a line, so Server holds "a=b". Resolution and
    // Channels occur in both sections and must stay separate.
    ASSERT_TRUE(config.Parse("ZUQ-MDVR-CONFIG 1\r\n# c\n\n[Record]\nResolution=D1\n Channels =4\n[Net.1]\nServer=a=b\n"
                             "Resolution=x\nChannels=5\n",
                             &error))
        << error;
    ASSERT_EQ(config.Sections().size(), 2u);
    EXPECT_EQ(*config.Find("Record", "Channels"), "4");
    EXPECT_EQ(*config.Find("Net.1", "Server"), "a=b");
    EXPECT_EQ(config.Serialize(), "ZUQ-MDVR-CONFIG 1\n[Record]\nResolution=D1\nChannels=4\n[Net.1]\nServer=a=b\n"
                                  "Resolution=x\nChannels=5\n");
}

TEST(MdvrConfig, RefusesNamingTheFirstBadLine)
{
    const std::string ok = "ZUQ-MDVR-CONFIG 1\n[S]\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "line 1: "},
        {"ZUQ-MDVR-CONFIG 2\n", "line 1: "},
        {"ZUQ-MDVR-CONFIG 1\nk=v\n", "line 2: "},
        {ok + "k\n", "line 3: "},
        {ok + "bad key=v\n", "line 3: "},
        {ok + std::string(64, 'k') + "=v\n", "line 3: "},
        {ok + "k=" + std::string(1024, 'v') + "\n", "line 3: "},
        {ok + "k=\xff\n", "line 3: "},
        {ok + "[bad/name]\n", "line 3: "},
        {ok + "[S\n", "line 3: "},
        {ok + "k=a\rb\n", "line 3: a value holds a carriage return or a NUL byte"},
        {ok + "k=ab\r\r\n", "line 3: a value holds a carriage return or a NUL byte"},
        {ok + std::string("k=a\0b\n", 6), "line 3: a value holds a carriage return or a NUL byte"},
        {ok + std::string(1024 * 1024, '#'), "line 1: "},
    };
    for (const Case& c : cases) {
        CMdvrConfig config;
        std::string error;
        EXPECT_FALSE(config.Parse(c.text, &error)) << c.text.substr(0, 40);
        // Only as much of the message as the case lists is compared: the line number for most, the
        // full reason for the carriage return and NUL cases.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        EXPECT_TRUE(config.Sections().empty());
    }
    // The longest allowed name (63) and value (1023) pass, one byte below the refused cases; the
    // error pointer may be null.
    CMdvrConfig config;
    EXPECT_TRUE(config.Parse(ok + std::string(63, 'k') + "=" + std::string(1023, 'v') + "\n", nullptr));
}

TEST(MdvrConfig, ChangesHoldOnlyChangedKeysAndMergeBack)
{
    CMdvrConfig base;
    ASSERT_TRUE(base.Parse("ZUQ-MDVR-CONFIG 1\n[A]\nx=1\ny=2\n[B]\nz=3\n", nullptr));
    CMdvrConfig edited = base;
    EXPECT_TRUE(base.ChangesTo(edited).Empty());
    edited.Set("A", "y", "20");
    edited.Set("C", "w", "new");
    // Refused calls must leave no trace: the changes compared below hold neither key.
    EXPECT_FALSE(edited.Set("C", "bad key", "v"));
    EXPECT_FALSE(edited.Set("C", "k", "two\nlines"));
    const CMdvrConfig changes = base.ChangesTo(edited);
    EXPECT_EQ(changes.Serialize(), "ZUQ-MDVR-CONFIG 1\n[A]\ny=20\n[C]\nw=new\n");
    // Merging the changes into the base gives the edited configuration, with the new section C at
    // the end as in edited.
    CMdvrConfig device = base;
    device.Merge(changes);
    EXPECT_EQ(device.Serialize(), edited.Serialize());
}

// A configuration for several recorders loses the keys of one recorder's
// own; the keys after a removed one are still found and set in place.
TEST(MdvrConfig, RemovingTheDeviceOwnKeysKeepsTheRest)
{
    CMdvrConfig config;
    ASSERT_TRUE(config.Parse("ZUQ-MDVR-CONFIG 1\n[Device]\nIdNo=20705\nName=x\nFirmware=V1\n[Record]\nQuality=4\n"
                             "Channels=4\nAudio=1\n",
                             nullptr));
    EXPECT_EQ(config.RemoveDeviceOwnKeys(), 3);
    EXPECT_EQ(config.Serialize(), "ZUQ-MDVR-CONFIG 1\n[Device]\nName=x\n[Record]\nQuality=4\nAudio=1\n");
    // Audio moves from position 2 to 1 when Channels goes, so an index left as it was would miss
    // it or point past the end.
    EXPECT_EQ(*config.Find("Record", "Audio"), "1");
    config.Set("Record", "Audio", "0");
    // A removed key that is set again counts as new and goes to the end of its section.
    config.Set("Record", "Channels", "2");
    EXPECT_EQ(config.Serialize(), "ZUQ-MDVR-CONFIG 1\n[Device]\nName=x\n[Record]\nQuality=4\nAudio=0\nChannels=2\n");
    EXPECT_FALSE(config.Remove("Record", "Missing"));
    EXPECT_FALSE(config.Remove("Missing", "Audio"));
    CMdvrConfig none;
    ASSERT_TRUE(none.Parse("ZUQ-MDVR-CONFIG 1\n[Alarm]\nMotion=0\n", nullptr));
    EXPECT_EQ(none.RemoveDeviceOwnKeys(), 0);
    EXPECT_FALSE(none.Empty());
}

TEST(MdvrConfig, WhatParsesMergesAndSavesUnchanged)
{
    // Many sections and keys, set twice in places: the merged and the
    // written configuration hold every key with its last value, in file
    // order.
    std::string text = "ZUQ-MDVR-CONFIG 1\n";
    // Each of the 25 section names comes up twice, so the second round (s from 25 to 49)
    // overwrites the values of the first without adding sections or keys.
    for (int s = 0; s < 50; ++s) {
        text.append("[S").append(std::to_string(s % 25)).append("]\n");
        for (int k = 0; k < 40; ++k)
            text.append("k").append(std::to_string(k)).append("=").append(std::to_string(s * 100 + k)).append("\n");
    }
    CMdvrConfig config;
    std::string error;
    ASSERT_TRUE(config.Parse(text, &error)) << error;
    ASSERT_EQ(config.Sections().size(), 25u);
    for (const MdvrSection& section : config.Sections())
        ASSERT_EQ(section.keys.size(), 40u);
    // S3 is written at s=3 and s=28; the later one wins, 28 * 100 + 7 = 2807.
    EXPECT_EQ(*config.Find("S3", "k7"), "2807");
    EXPECT_EQ(config.Find("S3", "k40"), nullptr);
    EXPECT_EQ(config.Find("S25", "k1"), nullptr);
    CMdvrConfig merged;
    merged.Merge(config);
    EXPECT_EQ(merged.Serialize(), config.Serialize());
    CMdvrConfig again;
    ASSERT_TRUE(again.Parse(config.Serialize(), &error)) << error;
    EXPECT_EQ(again.Serialize(), config.Serialize());
    EXPECT_TRUE(config.ChangesTo(again).Empty());
    // A copy keeps its own look-ups.
    CMdvrConfig copy = config;
    EXPECT_TRUE(copy.Set("S3", "k7", "x"));
    EXPECT_EQ(*copy.Find("S3", "k7"), "x");
    EXPECT_EQ(*config.Find("S3", "k7"), "2807");
}
