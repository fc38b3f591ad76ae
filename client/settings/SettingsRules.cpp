/*
 * Turns plain values into what the settings windows show next: text ids, button states, query
 * times and refusals. A check stops at its first failed rule, so the caller gets one reason at a
 * time. Nothing is kept between calls except the close-time list, which is built on first use and
 * searched by FindCloseTimeEntry.
 */
#include "client/settings/SettingsRules.h"

#include "base/LocalPath.h"

#include <cstring>

namespace settings {

const std::vector<CloseTimeEntry>& CloseTimeEntries()
{
    static const std::vector<CloseTimeEntry> entries = [] {
        std::vector<CloseTimeEntry> list{{0, 0}};
        for (int minutes : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 30, 45, 60})
            list.push_back({minutes, minutes * 60});
        return list;
    }();
    return entries;
}

int FindCloseTimeEntry(int seconds)
{
    // The index counts the never entry: 900 seconds is 15 minutes, entry 11.
    const auto& entries = CloseTimeEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].data == seconds)
            return static_cast<int>(i);
    return -1;
}

namespace {

bool InRange(const std::u16string& text)
{
    // Lengths are in UTF-16 units, so a character outside the basic plane counts as two.
    return text.size() >= static_cast<size_t>(kPasswordMinChars) &&
           text.size() <= static_cast<size_t>(kPasswordMaxChars);
}

} // namespace

Refusal CheckPasswordChange(const std::u16string& oldPassword, const std::u16string& newPassword,
                            const std::u16string& confirmation)
{
    // The fields in the order the dialog shows them: the old password first.
    if (oldPassword.empty())
        return {33045, false};
    if (!InRange(oldPassword))
        return {33046, true};
    if (newPassword.empty())
        return {33043, false};
    if (!InRange(newPassword))
        return {33047, true};
    if (confirmation.empty())
        return {33044, false};
    if (!InRange(confirmation))
        return {33048, true};
    if (newPassword != confirmation)
        return {33038, false};
    return {};
}

int UserLogTypeTextId(int type)
{
    if (type >= 2 && type <= 11)
        return 35201 + (type - 2);
    if (type == 12)
        return 35211;
    return 35212;
}

UserLogTime MakeUserLogTime(int year, int month, int day, int hour, int minute, int second)
{
    // The casts keep only the low bits, so callers pass values already in range: a month of 257
    // would become 1.
    UserLogTime time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint8_t>(month);
    time.day = static_cast<uint8_t>(day);
    time.hour = static_cast<uint8_t>(hour);
    time.minute = static_cast<uint8_t>(minute);
    time.second = static_cast<uint8_t>(second);
    return time;
}

namespace {

uint64_t Key(const UserLogTime& t)
{
    // Larger units sit in higher bits, so one comparison orders whole times: the 8th at 07:00
    // beats the 7th at 08:00.
    return (uint64_t{t.year} << 40) | (uint64_t{t.month} << 32) | (uint64_t{t.day} << 24) | (uint64_t{t.hour} << 16) |
           (uint64_t{t.minute} << 8) | t.second;
}

} // namespace

bool IsReversedRange(const UserLogTime& begin, const UserLogTime& end)
{
    return Key(begin) >= Key(end);
}

void UserLogTimePair(const UserLogTime& time, uint32_t pair[2])
{
    // The copy keeps memory order: on a little-endian machine 7 December 2026 gives pair[0] =
    // 0x070C07EA, which is day, month, then year.
    static_assert(sizeof(UserLogTime) == 2 * sizeof(uint32_t));
    std::memcpy(pair, &time, sizeof time);
}

PageButtons PageButtonsAfterQuery(bool failed, bool paging, bool nextAsked, int page, int rows)
{
    if (failed) {
        if (!paging)
            return {false, false};
        // The page asked for never came, so only the way back stays.
        if (nextAsked)
            return {true, false};
        if (page == 0)
            return {false, true};
        return {true, true};
    }
    if (paging) {
        if (page == 0)
            return {false, true};
        // A last page of exactly 100 rows still lights next, as the count alone cannot show the
        // end.
        if (rows != kUserLogPageRows)
            return {true, false};
        return {true, true};
    }
    if (rows == kUserLogPageRows)
        return {false, true};
    return {false, false};
}

int ControlCommandTextId(int kind)
{
    if (kind >= 1 && kind <= 6)
        return 16070 + (kind - 1);
    if (kind == 7 || kind == 8)
        return 80186 + (kind - 7);
    if (kind == 9 || kind == 10)
        return 80329 + (kind - 9);
    return 0;
}

FolderRefusal CheckMediaFolder(const std::string& folder)
{
    FolderRefusal refusal;
    if (folder.find_first_not_of(" \t") == std::string::npos) {
        refusal.textId = 91176;
        return refusal;
    }
    if (folder.size() > kMaxMediaFolderBytes || CheckLocalPath(folder) != LocalPathFit::Fits) {
        refusal.textId = 24044;
        return refusal;
    }
    // Reached only when the path fits, so a folder that is both too long and unkeepable reports
    // 24044.
    refusal.character = FirstCharWithoutLegacyForm(folder);
    if (!refusal.character.empty())
        refusal.textId = 24045;
    return refusal;
}

} // namespace settings
