// The UI configuration: defaults, limits and forcing rules, texts in the
// legacy code page, and the map viewer's option block as golden bytes.
#include "base/AppFolders.h"
#include "client/core/CUIConfig.h"
#include "client/core/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class UIConfigTest : public ::testing::Test {
protected:
    // Goes through a real file, so reading and decoding are covered as well. The file stays at
    // m_path afterwards, which lets a test load it a second time or change it through the returned
    // config.
    CUIConfig Load(const std::string& bytes)
    {
        WriteFileBytes(m_path, bytes);
        CUIConfig config;
        config.Load(m_path);
        return config;
    }

    CTempFolder m_tmp;
    // Built from m_tmp, so m_tmp has to stay declared above it: members are initialised in
    // declaration order.
    std::string m_path = m_tmp.Path() + "ZuqClientUserSet.ini";
};

TEST_F(UIConfigTest, MissingFileGivesEveryDefault)
{
    CUIConfig config;
    EXPECT_EQ(config.m_applySkin, 1);
    EXPECT_EQ(config.UI_LiveViewDlgCount, 0); // zero until loaded
    // A file that does not exist is no error for Load; it still fills the fields with their
    // defaults.
    config.Load(m_tmp.Path() + "missing.ini");
    EXPECT_EQ(config.UI_DevTreeControl_MenuSendTTS, 1);
    EXPECT_EQ(config.UI_DevTreeControl_MenuFormatDisk, 0);
    EXPECT_EQ(config.UI_StatisticControl_StatisticsOnOffLine, 1);
    EXPECT_EQ(config.UI_ParseAddress_VEHIListTimer, 30);
    EXPECT_EQ(config.UI_ParseAddress_GpsTrackJGMiddle, 1);
    EXPECT_EQ(config.UI_FEFAULT_WND_MODE, 3);
    EXPECT_EQ(config.UI_LiveViewDlgCount, 4);
    EXPECT_EQ(config.UI_DefaultLunXunSecond, 300);
    EXPECT_EQ(config.UI_JiaXiao_BListInfoCount, 1000);
    EXPECT_EQ(config.EnableExternCenterServer, 1);
    EXPECT_EQ(config.track_line_color, 0xFF0000);
    EXPECT_EQ(config.position_all_vehicle_mapload_waittime, 10);
    EXPECT_EQ(config.alarmlist_show_rowcount_max, 200);
    EXPECT_EQ(config.monitor_label_text_font_name, "宋体");
    EXPECT_EQ(config.UI_StatusBarDevOnlineRatio, "");
    EXPECT_EQ(config.GetProtocolVersion(), "V3.6.x.x 140710");
}

TEST_F(UIConfigTest, LimitsAndForcingRules)
{
    struct Case {
        const char* file;
        int CUIConfig::*field;
        int expected;
    } cases[] = {
        {"[UI_CONFIG]\nUI_LiveViewDlgCount=0\n", &CUIConfig::UI_LiveViewDlgCount, 1},
        {"[UI_CONFIG]\nUI_LiveViewDlgCount=20\n", &CUIConfig::UI_LiveViewDlgCount, 16},
        {"[UI_CONFIG]\nUI_LiveViewDlgCount=9\n", &CUIConfig::UI_LiveViewDlgCount, 9},
        {"[other]\nalarmlist_show_rowcount_max=1001\n", &CUIConfig::alarmlist_show_rowcount_max, 200},
        {"[other]\nalarmlist_show_rowcount_max=-1\n", &CUIConfig::alarmlist_show_rowcount_max, 200},
        {"[other]\nalarmlist_show_rowcount_max=1000\n", &CUIConfig::alarmlist_show_rowcount_max, 1000},
        {"[UI_ParseAddress]\nUI_ParseAddress_VEHIListOpen=1\nUI_ParseAddress_HisSpeedOpen=1\n",
         &CUIConfig::UI_ParseAddress_VEHIListOpen, 0},
        {"[UI_ParseAddress]\nUI_ParseAddress_Type=0\nUI_ParseAddress_HisSpeedOpen=1\nUI_ParseAddress_GpsTrackType=1\n",
         &CUIConfig::UI_ParseAddress_GpsTrackType, 1},
        {"[UI_ParseAddress]\nUI_ParseAddress_Type=2\nUI_ParseAddress_VEHIListOpen=1\n",
         &CUIConfig::UI_ParseAddress_VEHIListOpen, 1},
        {"[map]\ntrack_line_color=255\n", &CUIConfig::track_line_color, 255},
    };
    // The two limits act differently. The dialog count is pulled to the nearest end of 1 to 16, so
    // 0 gives 1 and 20 gives 16, while a row count of 1001 or -1 falls back to the default 200.
    // VEHIListOpen=1 becomes 0 when HisSpeedOpen=1 stands beside it, but stays 1 in the row with
    // Type=2 and no HisSpeedOpen.
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.file).*c.field, c.expected) << c.file;
}

TEST_F(UIConfigTest, XieHuoNamesOnlyWhenSwitchedOn)
{
    // Name 2 is absent, which shows below that a gap stays empty and name 3 keeps its own number.
    const std::string names = "UI_StatisticControl_XieHuoName_1=\xD0\xB6\xBB\xF5\n" // GBK "卸货"
                              "UI_StatisticControl_XieHuoName_3=third\n";
    CUIConfig off = Load("[UI_StatisticControl]\n" + names);
    EXPECT_EQ(off.GetXieHuoName(1), "");
    CUIConfig on = Load("[UI_StatisticControl]\nUI_StatisticControl_CHUANFFXHStatistic=1\n" + names);
    EXPECT_EQ(on.GetXieHuoName(1), "卸货");
    EXPECT_EQ(on.GetXieHuoName(2), "");
    EXPECT_EQ(on.GetXieHuoName(3), "third");
    EXPECT_EQ(on.GetXieHuoName(0), "");
    EXPECT_EQ(on.GetXieHuoName(11), "");
    // If a repeated load appended to the list, a number past its old end could start to return a
    // name.
    on.Load(m_path); // a second load does not repeat the names
    EXPECT_EQ(on.GetXieHuoName(11), "");
}

TEST_F(UIConfigTest, AlarmImagesParseAddressAndProtocolVersion)
{
    CUIConfig config = Load("[UI_DevTreeControl]\nUI_DevTreeControl_DevTreeNoDispAlarmImage=0100\n"
                            "[UI_ParseAddress]\nUI_ParseAddress_MapPath=maps/city.gst\n"
                            "UI_ParseAddress_MapLayerCount=2\nUI_ParseAddress_MapLayerName_1=roads\n");
    // The character at position n decides for image n, and '1' hides it: in "0100" only image 1 is
    // hidden. Positions past the end, such as 4, and negative ones count as shown.
    EXPECT_FALSE(config.IsAlarmImageHidden(0));
    EXPECT_TRUE(config.IsAlarmImageHidden(1));
    EXPECT_FALSE(config.IsAlarmImageHidden(2));
    EXPECT_FALSE(config.IsAlarmImageHidden(4));
    EXPECT_FALSE(config.IsAlarmImageHidden(-1));

    std::string mapPath;
    std::vector<std::string> layers;
    int distance = 0;
    config.ReadParseAddressConfig(&mapPath, &layers, &distance);
    // A relative map path is taken from the program folder. The layer list is as long as the count
    // says, so the unnamed second layer comes back as an empty string.
    EXPECT_EQ(mapPath, GetProgramFolder() + "maps/city.gst");
    EXPECT_EQ(layers, (std::vector<std::string>{"roads", ""}));
    EXPECT_EQ(distance, 50);

    ASSERT_TRUE(config.SetProtocolVersion("V4.0 150101"));
    EXPECT_EQ(config.GetProtocolVersion(), "V4.0 150101");
    EXPECT_EQ(config.UI_DevTreeControl_DevTreeNoDispAlarmImage, "0100"); // the rest of the file stays
}

TEST_F(UIConfigTest, KeepPreviousValueAsDefault)
{
    CUIConfig config = Load("[map]\nmap_custom_object_display=5\n");
    EXPECT_EQ(config.map_custom_object_display, 5);
    // The same object is loaded again, now without the key. The field's current value serves as
    // the default here, so the 5 survives; a fresh object could not show this.
    WriteFileBytes(m_path, "");
    config.Load(m_path);
    EXPECT_EQ(config.map_custom_object_display, 5);
}

// Little-endian 32-bit value into an expected block.
void Put(uint8_t* block, size_t offset, uint32_t value)
{
    // Lowest byte first: 312 is 0x138 and becomes 38 01 00 00.
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutSongTi(uint8_t* block, size_t offset)
{
    // Writes only the two characters; the terminator is the zero already in the block.
    const uint8_t songTi[] = {0x8B, 0x5B, 0x53, 0x4F}; // U+5B8B U+4F53, UTF-16LE
    memcpy(block + offset, songTi, sizeof(songTi));
}

TEST_F(UIConfigTest, ViewerOptionBlockOfAnEmptyFile)
{
    CUIConfig config = Load("");
    ViewerOptionBlock block = config.BuildViewerOptions();
    // Zeroed first, so the comparison also demands zero in every byte that no call below sets.
    uint8_t expected[kViewerOptionBytes] = {};
    Put(expected, 0, 312);
    Put(expected, 4, 24);         // vehicle marker
    Put(expected, 12, 12);        // vehicle label size
    PutSongTi(expected, 40);      // vehicle label font
    Put(expected, 108, 24);       // map point size
    Put(expected, 112, 12);       // map point label size
    PutSongTi(expected, 136);     // map point label font
    Put(expected, 204, 0xFF0000); // track line colour
    Put(expected, 208, 4);        // track line width
    Put(expected, 220, 12);       // track label size
    PutSongTi(expected, 240);     // track label font
    EXPECT_EQ(memcmp(block.data(), expected, kViewerOptionBytes), 0)
        << "got:" << HexDump(block.data(), block.size()) << "\nexpected:" << HexDump(expected, sizeof(expected));
}

TEST_F(UIConfigTest, ViewerOptionBlockCarriesTheMapKeys)
{
    CUIConfig config = Load("[map]\nmonitor_label_text_color=16777215\nmap_flash_interval=500\n"
                            "label_client_control=1\ntrack_bitmap_size=-2\n"
                            "track_label_text_font_name=\xBA\xDA\xCC\xE5\n" // GBK "黑体"
                            "custom_label_text_font_name=" +
                            std::string(40, 'F') + "\n");
    ViewerOptionBlock block = config.BuildViewerOptions();
    // Reads back what Put would write. The top byte is widened to unsigned before its shift,
    // because a value such as 0xFF moved up 24 bits does not fit a signed int.
    auto at = [&block](size_t offset) {
        return static_cast<uint32_t>(block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
                                     static_cast<uint32_t>(block[offset + 3]) << 24);
    };
    EXPECT_EQ(at(8), 0xFFFFFFu);
    EXPECT_EQ(at(304), 500u);
    EXPECT_EQ(at(308), 1u);
    // A negative size is passed on unchanged, as two's complement: -2 is 0xFFFFFFFE.
    EXPECT_EQ(at(212), 0xFFFFFFFEu);
    EXPECT_EQ(block[240], 0xD1); // U+9ED1
    EXPECT_EQ(block[241], 0x9E);
    // A 40-character font name is kept to 31 characters and a terminator.
    EXPECT_EQ(config.custom_label_text_font_name.size(), 31u);
    // Each character takes two bytes, so the last one kept, index 30, is at 136 + 60 = 196 and the
    // terminator at 198.
    EXPECT_EQ(block[136 + 2 * 30], 'F');
    EXPECT_EQ(block[136 + 2 * 31], 0);
}

} // namespace
