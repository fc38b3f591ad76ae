#include "client/alarm/core/AlarmShieldRows.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/tests/TestLanguage.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ShieldRowsTest, RowsTickedByAShieldList)
{
    struct Case {
        std::vector<int32_t> list;
        std::vector<int> rows;
    } cases[] = {
        {{7, 57}, {6}},
        {{57}, {}},
        {{128}, {41}},
        {{300}, {}},
        {{101, 112}, {28, 39}},
        {{127, 200, 1}, {0, 40, 42}},
        {{2, 5, 19}, {1, 4, 18}},
    };
    for (const Case& c : cases) {
        const std::vector<bool> ticks = ShieldTicksFromList(c.list);
        ASSERT_EQ(43u, ticks.size());
        std::vector<int> rows;
        for (size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i])
                rows.push_back(static_cast<int>(i));
        EXPECT_EQ(c.rows, rows) << c.list.size();
    }
}

TEST(ShieldRowsTest, TypesSentForTickedRows)
{
    const auto& rows = AlarmShieldRows();
    ASSERT_EQ(43u, rows.size());
    EXPECT_EQ(69020, rows[0].textId);
    EXPECT_EQ(69072, rows[39].textId);
    EXPECT_EQ(69075, rows[42].textId);
    std::vector<bool> ticks(43, false);
    for (int row : {0, 27, 28, 42})
        ticks[row] = true;
    EXPECT_EQ((std::vector<uint32_t>{1, 51, 28, 78, 101, 200}), ShieldTypesToSend(ticks));
    EXPECT_TRUE(ShieldTypesToSend(std::vector<bool>(43, false)).empty());
    // A list read back from what was sent ticks the same rows.
    std::vector<int32_t> sent;
    for (uint32_t t : ShieldTypesToSend(ticks))
        sent.push_back(static_cast<int32_t>(t));
    EXPECT_EQ(ticks, ShieldTicksFromList(sent));
}

// With the shipped texts, a row of the shield list names the alarm type it
// shields as the alarm's own title does (the emergency button is type 2),
// in both languages. Over-speed (11), whose title follows its sub value, and
// the ACC and online pairs (16, 17), whose rows name both ends, are left out.
TEST(ShieldRowsTest, EachRowNamesTheAlarmItShieldsAsItsTitleDoes)
{
    const auto& rows = AlarmShieldRows();
    for (const char* language : {"english", "chinese"}) {
        const CTestLanguage texts(GetProgramFolder() + "Language/" + language);
        for (int type = 1; type <= 18; ++type) {
            if (type == 11 || type == 16 || type == 17)
                continue;
            _IDNAlarmInfo alarm{};
            alarm.alarmType = static_cast<uint16_t>(type);
            const int32_t temperatures[] = {3000, 1000, 5000}; // between the limits: the alarm's own title
            std::memcpy(reinterpret_cast<uint8_t*>(&alarm) + 140, temperatures, sizeof temperatures);
            std::string title, description;
            GetAlarmDescText(alarm, &title, &description, nullptr, NoFormatLookup(), CurrentFormatSettings());
            const std::string name = GetLangText(rows[static_cast<size_t>(type - 1)].textId);
            EXPECT_EQ(name + " " + GetLangText(31019), title.substr(0, name.size() + 1 + GetLangText(31019).size()))
                << language << " type " << type << ": " << title;
        }
        EXPECT_EQ(GetLangText(62035), GetLangText(rows[1].textId)) << language << ": the emergency button";
    }
}
