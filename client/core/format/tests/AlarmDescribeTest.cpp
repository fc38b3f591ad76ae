/*
 * Checks the status and alarm texts against exact strings, using records built in memory. In the
 * expected strings "T" and a number stand for the language text with that id, so the tests depend
 * on ids and formats and not on a language. An Alarm fills a zeroed record and Describe runs it
 * through the live model's look-up; one test passes the look-up that finds nothing instead. Marks
 * and students live in shared managers, so a test that adds them releases the manager again before
 * it ends.
 */
#include "client/core/format/AlarmDescribe.h"

#include "client/core/format/TextFormat.h"
#include "client/core/format/tests/FormatTestSupport.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrMyMapInfomation.h"

namespace {

// An alarm record from its status block on (the 204 bytes after the
// identity number).
struct Alarm {
    // Zeroed, so a parameter a case does not list reads as 0.
    _IDNAlarmInfo info{};
    Alarm(int type, int sub = 0, std::initializer_list<int32_t> params = {})
    {
        // The field has 16 bits; type 0xFFFF is stored as 65535 and is later expected in the title
        // as -1.
        info.alarmType = static_cast<uint16_t>(type);
        info.subValue = static_cast<uint16_t>(sub);
        int i = 0;
        // Parameters are consecutive 32-bit values from the start of param1: the third lies at
        // byte 8.
        for (int32_t p : params)
            rec::Put<int32_t>(info.param1, 4 * i++, p);
    }
    std::pair<std::string, std::string> Describe(const CVDvsDevice* device = nullptr,
                                                 const FormatSettings& settings = DefaultFormatSettings()) const
    {
        // Markers, not empty strings: a case that expects "<t>" or "<d>" proves the output was
        // left alone, while "" proves that it was written as empty.
        std::string title = "<t>", desc = "<d>";
        // The describing code takes plain fields, so the model's device is copied into them;
        // without a device it gets null, not an empty FormatDevice.
        FormatDevice fields = device ? MakeFormatDevice(*device) : FormatDevice();
        GetAlarmDescText(info, &title, &desc, device ? &fields : nullptr, ModelLookup(), settings);
        return {title, desc};
    }
};

class AlarmTest : public FormatTest {};

TEST_F(AlarmTest, StatusWordItemsAndSwitches)
{
    _IDNGpsStatus s{};
    // Both values are in hundredths and signed: 1234 shows as 12.34 and -50 as -0.50.
    s.deviceValue = 1234;
    s.vehicleValue = -50;
    FormatSettings settings = DefaultFormatSettings();
    // A zero status word still lists items, as a clear bit can have a text of its own. This list
    // is the baseline for the cases below.
    EXPECT_EQ(GetDevStatusText(s, settings),
              "T63008,T62007,T63011,T80288,T63015,T20072:12.34 T69202,T20074:-0.50 T69202");

    struct Case {
        uint32_t word;
        uint32_t duration;
        std::string expect;
    };
    // A duration follows its text without a space, so "T630241H:2M:5S" is text 63024 and then
    // 1H:2M:5S, from 3725 = 3600 + 120 + 5. Leading units that are zero are dropped: 125 gives
    // 2M:5S and 5 gives 5S. Bit 13 wins over bit 14: with both set only 63024 appears, while bit
    // 14 alone gives 63025. Bit 0 swaps 63008 for 63007.
    const Case cases[] = {
        {0x7F | (1u << 8), 0, "T63007,T62006,T63001,T63002,T63000,T63003,T63004,T63011,T80289,T63015"},
        {(1u << 7) | (3u << 8) | (3u << 24) | (6u << 10), 0, "T63008,T62007,T63010,T80293"},
        {(2u << 24) | (7u << 10), 0, "T63008,T62007,T63011,T80288,T80292"},
        {(1u << 13) | (1u << 14), 3725, "T63008,T62007,T63011,T80288,T63015,T630241H:2M:5S"},
        {1u << 13, 125, "T63008,T62007,T63011,T80288,T63015,T630242M:5S"},
        {1u << 13, 5, "T63008,T62007,T63011,T80288,T63015,T630245S"},
        {1u << 14, 0, "T63008,T62007,T63011,T80288,T63015,T63025"},
    };
    // Without these two the measured values no longer end each line, so the cases show the status
    // word alone.
    settings.deviceValueShown = false;
    settings.vehicleValueShown = false;
    for (const Case& c : cases) {
        // The same status block serves each case, so both fields a case varies must be set every
        // time.
        s.status1 = c.word;
        s.duration = c.duration;
        EXPECT_EQ(GetDevStatusText(s, settings), c.expect) << std::hex << c.word;
    }
    // Every switch off, hard disks on.
    settings.aacStatus = false;
    settings.sdCard1Status = false;
    settings.sdCard2Status = false;
    settings.hardDisk1Status = true;
    settings.hardDisk2Status = true;
    s.status1 = (2u << 30) | (1u << 26) | (1u << 24);
    s.duration = 0;
    // Texts 62007 and 80288 of the baseline are gone with their switches, while 63008, 63011 and
    // 63015 remain.
    EXPECT_EQ(GetDevStatusText(s, settings), "T63008,T63011,T63014,T80033,T63015");
}

TEST_F(AlarmTest, ExtendedValuesAndGpsText)
{
    _IDNGpsStatus s{};
    // The values are written at their byte offsets in the block, with 16-bit and 32-bit fields
    // mixed; the width must match the field or its neighbour is overwritten.
    rec::Put<uint32_t>(s.extended, 0, 1);
    rec::Put<uint16_t>(s.extended, 4, 5050);
    rec::Put<uint16_t>(s.extended, 6, 9000);
    rec::Put<uint32_t>(s.extended, 8, 123456);
    rec::Put<uint16_t>(s.extended, 12, 6000);
    rec::Put<uint16_t>(s.extended, 14, 25);
    rec::Put<uint16_t>(s.extended, 16, 1380);
    rec::Put<uint32_t>(s.extended, 24, 1000000);
    // The raw values are hundredths: 5050 is 50.50% and 1380 is 13.80V. The third is shown whole
    // and cut, not rounded: 123456 gives 1234.
    EXPECT_EQ(GetDevValuesText(s.extended),
              "T20034:50.50%,T20035:90.00 T69202,T20036:1234,T20007:60.00 km/h,T20037:0.25%,T20038:13.80V,"
              "T39631:10000.00T39037,");

    FormatSettings settings = DefaultFormatSettings();
    settings.deviceValueShown = false;
    settings.vehicleValueShown = false;
    settings.aacStatus = false;
    settings.sdCard1Status = false;
    // Bit 0 makes the position valid, 2 at bit 17 names the source GPS, 2 at bit 28 names the link
    // WIFI, and bit 7 swaps 63011 for 63010.
    s.status1 = 1 | (2u << 17) | (2u << 28) | (1u << 7);
    // Heading 90 sits in the top nine bits and falls in sector 2, text 20077 + 2 = 20079.
    s.status2 = 90u << 23;
    // Speed and oil share one word: 605 in the low 14 bits is 60.5 km/h, and 4550 above them is
    // 45.50 of oil. The oil stays out of the first text because its switch is off.
    s.speedOil = 605 | (4550u << 14);
    EXPECT_EQ(GetGpsStatusText(s, false, settings),
              "T80032:WIFI,T80039:GPS,T20076:T20079, T20007:60.50 km/h,T63007,T63010,T63015");
    settings.currentOilShown = true;
    settings.speedUnit = 1;
    // Nothing is set at bit 28 now, so the link item disappears entirely instead of showing an
    // empty name.
    s.status1 = 1 | (3u << 17);
    // 60.5 / 1.6093 is 37.59 mp/h. The extended values are appended as they are: GetDevValuesText
    // takes no settings, so the speed among them stays in km/h.
    EXPECT_EQ(GetGpsStatusText(s, true, settings),
              "T80039:T80038,T20076:T20079, T20007:37.59 mp/h,T80057:45.50T80066,T63007,T63011,T63015," +
                  GetDevValuesText(s.extended));
    s.status1 = 0;
    s.speedOil = 0;
    // Without a valid position the direction becomes text 20085. The oil item is missing although
    // its switch is on, as the oil is 0.
    EXPECT_EQ(GetGpsStatusText(s, false, settings),
              "T80039:T80040,T20076:T20085, T20007:0.00 mp/h,T63008,T63011,T63015");
}

TEST_F(AlarmTest, PairedTypesTitleAndDescription)
{
    _tagDeviceInfo info = MakeDevice(3, "bus", "ID3", -1, 1, 4);
    // Names lie in slots of 32 bytes: this one is channel 2, and the input name below is input 1.
    // Unnamed slots fall back to a numbered label.
    SetText(&info, rec::kDevChnNames + 32 * 2, "rear");
    SetText(&info, rec::kDevMoreNames + 32 * 1, "door");
    SetText(&info, rec::kDevDriver, "Li");
    SetText(&info, rec::kDevPhone, "139");
    CVDvsDevice* dev = AddDevice(info);

    struct Case {
        // Many types come in pairs 50 apart, whose titles end in 31019 and 31020, as 1 and 51 do.
        // Types 19 to 26 and 69 to 76 are inputs: 70 - 50 - 19 = 1 is "door", and 76 gives 7,
        // shown as IO_8.
        int type;
        // What this means depends on the type. For 4 and 15 it is a channel mask: 5 is channels 0
        // and 2, hence "channel 1,rear". For 14 it is the start in seconds of the day: 3725 is
        // 01:02:05. For others it picks the title.
        int sub;
        std::initializer_list<int32_t> params;
        // Without a device the channel list is written as empty, an input's title loses its name,
        // and type 111 leaves the description alone.
        bool withDevice;
        std::string title, desc;
    };
    // Rows with odd sub values fix what happens outside the known kinds. Type 9 with 7 keeps its
    // numbers but has an empty name, type 11 with 2 writes a description and no title, and type
    // 101 with 3 writes neither. Types without a text of their own show their number, as
    // 31001[42].
    const Case cases[] = {
        {1, 0, {}, false, "T31003 T31019", "<d>"},
        {51, 0, {}, false, "T31003 T31020", "<d>"},
        {2, 0, {}, false, "T31004 T31019", "<d>"},
        {3, 0, {}, false, "T31005 T31019", "<d>"},
        {4, 5, {}, true, "T31006 T31019", "channel 1,rear"},
        {54, 5, {}, false, "T31006 T31020", ""},
        {5, 1, {}, true, "T31007 T31019", "channel 1"},
        {6, 0, {}, false, "T31008 T31019", "<d>"},
        {57, 0, {}, false, "T31009 T31020", "<d>"},
        {8, 0, {}, false, "T31010 T31019", "<d>"},
        {9,
         0,
         {3000, 1000, 5000},
         false,
         "T31011 T31019 (T20072)",
         "T20072:30.00 T69202,T31107:10.00 T69202, T31108:50.00 T69202"},
        {9,
         1,
         {1000, 1000, 5000},
         false,
         "T80280 T31019 (T20073)",
         "T20073:10.00 T69202,T31107:10.00 T69202, T31108:50.00 T69202"},
        {9, 7, {5000, 1000, 5000}, false, "T80279 T31019 ()", ":50.00 T69202,T31107:10.00 T69202, T31108:50.00 T69202"},
        {59, 0, {}, false, "T31011 T31020", "<d>"},
        {10, 5, {}, false, "T31012 T31019", "T80283 2"},
        {10, 9, {}, false, "T31012 T31019", "T80284 2"},
        {10, 12, {}, false, "T31012 T31019", "T84400"},
        {10, 2, {}, false, "T31012 T31019", ""},
        {60, 5, {}, false, "T31012 T31020", "<d>"},
        {11,
         0,
         {8000, 6000, 12050},
         false,
         "T31047 T31019",
         "T31110:80.00 km/h, T31111:60.00 km/h, T31112:120.50 km/h"},
        {61, 1, {8000}, false, "T31026 T31020", "<d>"},
        {11, 2, {8000}, false, "<t>", "T31110:80.00 km/h, T31111:0.00 km/h, T31112:0.00 km/h"},
        {12, 0, {42}, false, "T31014 T31019", "T31114, T31116: 42"},
        {12, 3, {42}, false, "T31014 T31019", "T31115, T31116: 42"},
        {62, 0, {42}, false, "T31014 T31020", "<d>"},
        {13, 1, {}, false, "T31015 T31019", "<d>"},
        {14, 3725, {61}, false, "T31023 T31019", "Start: 01:02:05, duration: 00:01:01"},
        {64, 0, {0}, false, "T31023 T31020", "Start: 00:00:00, duration: 00:00:00"},
        {15, 4, {}, true, "T31024 T31019", "rear"},
        {16, 0, {}, false, "T31021", "<d>"},
        {66, 0, {}, false, "T31022", "<d>"},
        {17, 0, {0x0100A8C0, 6605}, false, "T31016", "192.168.0.1:6605"},
        {17, 0, {0, 6605}, false, "T31016", ""},
        {67, 0, {0x0100A8C0, 0}, false, "T31017", ""},
        {18, 0, {}, false, "T31025 T31019", "<d>"},
        {19, 0, {}, false, " T31019", "<d>"},
        {19, 0, {}, true, "T69200IO_1 T31019", "<d>"},
        {70, 0, {}, true, "T69200door T31020", "<d>"},
        {76, 0, {}, true, "T69200IO_8 T31020", "<d>"},
        {101, 5, {}, false, "T80049", "<d>"},
        {101, 6, {}, false, "T80050", "<d>"},
        {101, 3, {}, false, "<t>", "<d>"},
        {102, 0, {77}, false, "T80100", "T80099: 77"},
        {103, 0, {4550, 40}, false, "T80063 ", "T80068, T80057:45.5T80066, T80058:40T80066"},
        {103, 1, {4550, 40, 1000}, false, "T80064 ", "T80069, T80057:45.5T80066, T80058:40T80066, T80062:10.0T80066"},
        {103, 2, {4550, 40, 1000}, false, "T80065 ", "T80070, T80057:45.5T80066, T80058:40T80066, T80061:10.0T80066"},
        {103, 9, {}, false, "T80056 T31020", "<d>"},
        {104, 0, {0}, false, "T80010", "<d>"},
        {104, 1, {5}, false, "T80011", "T80266: (ID:5)"},
        {104, 2, {5}, false, "T80009", "T80266: (ID:5)"},
        {105, 0, {5, 0}, false, "T80013", "T80266: (ID:5), T80304: T80305"},
        {105, 7, {5, 1}, false, "T80012", "T80266: (ID:5), T80304: T80306"},
        {106, 1, {80, 60, 100, 0, 0}, false, "T80017", ", T80018: 80.0 km/h, T80019: 60.0 km/h, T80020: 100.0 km/h"},
        {106,
         0,
         {80, 60, 100, 9, 1},
         false,
         "T80016",
         "T80266: (ID:9), T80304: T80306, T80018: 80.0 km/h, T80019: 60.0 km/h, T80020: 100.0 km/h"},
        {111, 3, {120, 80, 0}, true, "T80171", "T39790:Li, T39791:139, T80090:120 mm, T80091:80 mm"},
        {111, 6, {120, 80, 0}, false, "T80174", "<d>"},
        {200, 0, {}, false, "T80184", "<d>"},
        {42, 0, {}, false, "T31001[42]", "<d>"},
        {128, 0, {}, false, "T31001[128]", "<d>"},
        {0xFFFF, 0, {}, false, "T31001[-1]", "<d>"},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same two checks.
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sub " << c.sub);
        auto [title, desc] = Alarm(c.type, c.sub, c.params).Describe(c.withDevice ? dev : nullptr);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(desc, c.desc);
    }
}

TEST_F(AlarmTest, UnitsMarksStudentsAndUnloadNames)
{
    FormatSettings settings = DefaultFormatSettings();
    settings.speedUnit = 1;
    // The conversion follows the scaling: 12050 is 120.5 km/h, and 120.5 / 1.6093 is 74.88.
    EXPECT_EQ(Alarm(11, 0, {8000, 6000, 12050}).Describe(nullptr, settings).second,
              "T31110:49.71 mp/h, T31111:37.28 mp/h, T31112:74.88 mp/h");
    // Miles print with two decimals here, while the same type prints kilometres with one, as 80.0.
    // The mark is 0, so the text begins at the comma before the first speed.
    EXPECT_EQ(Alarm(106, 0, {80, 0, 0, 0, 0}).Describe(nullptr, settings).second,
              ", T80018: 49.71 mp/h, T80019: 0.00 mp/h, T80020: 0.00 mp/h");
    settings.speedUnit = 3;
    // Type 11 does not treat an unknown unit as kilometres: it writes an empty description, not
    // the "<d>" that an untouched output would show.
    EXPECT_EQ(Alarm(11, 0, {8000}).Describe(nullptr, settings).second, "") << "no description for an unknown unit";

    _tagMyMapInfo mark{};
    SetText(&mark, 4, "depot");
    // The mark's id; it must equal the alarm's first parameter for the name to replace "(ID:5)".
    rec::Put<int32_t>(&mark, 264, 5);
    CVMgrMyMapInfomation::GetInstance()->AddMark(mark);
    EXPECT_EQ(Alarm(104, 0, {5}).Describe().second, "T80266: depot");
    // The manager outlives the test; a mark left in it would break the cases that expect "(ID:5)",
    // whatever order the tests run in.
    CVMgrMyMapInfomation::ReleaseInstance();

    CMgrStudentInfo* students = CMgrStudentInfo::GetInstance();
    _tagStudentInfo student{};
    // The student number is stored as text, and the alarm's parameter 77 has to match it. The
    // other three texts then follow the number in the description.
    SetText(student.texts[0], 0, "77");
    SetText(student.texts[1], 0, "Wang");
    SetText(student.texts[2], 0, "C1");
    SetText(student.texts[3], 0, "2024");
    students->OnStudentRecord(1, &student);
    EXPECT_EQ(Alarm(102, 0, {77}).Describe().second, "T80099: 77, T80101: Wang, T80102: C1, T80103: 2024");
    CMgrStudentInfo::ReleaseInstance();

    settings = DefaultFormatSettings();
    settings.unloadNames = {"sand", "coal"};
    _tagDeviceInfo info = MakeDevice(3, "bus", "ID3", -1);
    SetText(&info, rec::kDevDriver, "Li");
    SetText(&info, rec::kDevPhone, "139");
    CVDvsDevice* dev = AddDevice(info);
    // The third parameter is the unload kind, counted from 1, so 2 is the second name, "coal". In
    // the earlier cases it is 0 and the item is left out.
    EXPECT_EQ(Alarm(111, 0, {120, 80, 2}).Describe(dev, settings).second,
              "T39790:Li, T39791:139, T80281:2 (coal), T80090:120 mm, T80091:80 mm");
    // A kind beyond the list keeps its number and shows empty brackets.
    EXPECT_EQ(Alarm(111, 0, {120, 80, 9}).Describe(dev, settings).second,
              "T39790:Li, T39791:139, T80281:9 (), T80090:120 mm, T80091:80 mm");
}

TEST_F(AlarmTest, NeedNoDeviceModel)
{
    // The texts take what they look up as arguments: with the look-up that
    // finds nothing, marks and students show their numbers, and a device's
    // names come from its fields alone.
    FormatDevice device;
    device.id = 9;
    // Only index 1 is named, so channel 0 has to fall back to "channel 1"; in the same way input 2
    // is named and input 3 is not.
    device.channelNames[1] = "door";
    device.inputNames[2] = "brake";
    struct Case {
        int type;
        int sub;
        std::initializer_list<int32_t> params;
        const FormatDevice* device;
        std::string title;
        std::string desc;
    };
    // Mask 3 covers channels 0 and 1. Type 21 is input 21 - 19 = 2, "brake"; type 22 is input 3,
    // which has no name and becomes IO_4.
    const Case cases[] = {
        {104, 0, {5}, nullptr, "T80010", "T80266: (ID:5)"},
        {105, 1, {6, 1}, nullptr, "T80014", "T80266: (ID:6), T80304: T80306"},
        {102, 0, {77}, nullptr, "T80100", "T80099: 77"},
        {4, 3, {}, &device, "T31006 T31019", "channel 1,door"},
        {21, 0, {}, &device, "T69200brake T31019", "<d>"},
        {22, 0, {}, &device, "T69200IO_4 T31019", "<d>"},
    };
    for (const Case& c : cases) {
        std::string title = "<t>", desc = "<d>";
        GetAlarmDescText(Alarm(c.type, c.sub, c.params).info, &title, &desc, c.device, NoFormatLookup(),
                         DefaultFormatSettings());
        EXPECT_EQ(title, c.title) << c.type;
        EXPECT_EQ(desc, c.desc) << c.type;
    }
    // The id form depends on the look-up and gives an empty text even though a device with id 9
    // exists here; the form below reads the names straight from the fields.
    EXPECT_EQ(GetChannelNamesText(NoFormatLookup(), 9, 3), "");
    EXPECT_EQ(GetChannelNamesText(device, 3), "channel 1,door");
}

TEST_F(AlarmTest, SmallAlarmTexts)
{
    EXPECT_EQ(GetAlarmSourceText(1), "T80250");
    EXPECT_EQ(GetAlarmSourceText(2), "T80251");
    // Codes outside the known ones give an empty text, not a numbered one as an unknown alarm type
    // does.
    EXPECT_EQ(GetAlarmSourceText(3), "");
    EXPECT_EQ(GetAlarmStateText(1), "T80253");
    EXPECT_EQ(GetAlarmStateText(3), "T80255");
    EXPECT_EQ(GetAlarmStateText(0), "");
    // The ids run in step with the sub value: 80168 + 5 = 80173. Type 111 uses the same texts as
    // its titles.
    EXPECT_EQ(GetAlarmSubKindText(0), "T80168");
    EXPECT_EQ(GetAlarmSubKindText(5), "T80173");
    EXPECT_EQ(GetAlarmSubKindText(6), "T80174");
    // For an alarm file the value is an alarm type and gives that alarm's title, except 0, which
    // has a text of its own. For other files only 0 and 1 are seen to have texts, and 2 gives
    // none.
    EXPECT_EQ(GetRecAlarmTypeText(0, true), "T27001");
    EXPECT_EQ(GetRecAlarmTypeText(2, true), "T31004 T31019");
    EXPECT_EQ(GetRecAlarmTypeText(11, true), "T31047 T31019") << "sub value 0 is over speed";
    EXPECT_EQ(GetRecAlarmTypeText(42, true), "T31001[42]");
    EXPECT_EQ(GetRecAlarmTypeText(0, false), "T27001");
    EXPECT_EQ(GetRecAlarmTypeText(1, false), "T27002");
    EXPECT_EQ(GetRecAlarmTypeText(2, false), "");
}

} // namespace
