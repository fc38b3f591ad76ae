// The rules of the settings and account windows that do not need a window:
// the close-time choices, the user log's type texts, query times and page
// buttons, the password change's checks and the control password's caption.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace settings {

// ---- Close-time choices of the video page ---------------------------------------
struct CloseTimeEntry {
    int minutes; // 0: the "never" entry (text 39040)
    int data;    // seconds
};
// Never, then 1-10, 15, 30, 45 and 60 minutes.
const std::vector<CloseTimeEntry>& CloseTimeEntries();
// The entry whose data equals seconds, or -1 (no selection).
int FindCloseTimeEntry(int seconds);

// ---- Password change -----------------------------------------------------------
constexpr int kPasswordMinChars = 4, kPasswordMaxChars = 16;
struct Refusal {
    int textId = 0;      // 0: accepted
    bool ranged = false; // its text takes the bounds 4 and 16 (%1, %2)
};
// Checks trimmed texts field by field in the dialog's order, top to bottom:
// the old password empty or its length outside 4..16 (characters), then the
// new one, then the confirmation; last, new differs from confirmation.
Refusal CheckPasswordChange(const std::u16string& oldPassword, const std::u16string& newPassword,
                            const std::u16string& confirmation);

// ---- User log ---------------------------------------------------------------------
constexpr int kUserLogPageRows = 100;
// The text id of a log type: 2..11 give 35201..35210, 12 gives 35211,
// 13 and anything else 35212.
int UserLogTypeTextId(int type);

// The 8-byte query time: 16-bit year, month, day, hour, minute, second, 0.
struct UserLogTime {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, unused = 0;
};
static_assert(sizeof(UserLogTime) == 8);
// A date's year, month and day with a time of day's hour, minute, second.
UserLogTime MakeUserLogTime(int year, int month, int day, int hour, int minute, int second);
// Begin not before end, compared as full date-times (the query is refused).
bool IsReversedRange(const UserLogTime& begin, const UserLogTime& end);
// The two 32-bit values the query call takes for a time.
void UserLogTimePair(const UserLogTime& time, uint32_t pair[2]);

struct PageButtons {
    bool previous = false;
    bool next = false;
};
// The page buttons after a query ended. failed: the query failed (type 1);
// paging: a page button started it; nextAsked: it was the next button.
PageButtons PageButtonsAfterQuery(bool failed, bool paging, bool nextAsked, int page, int rows);

// ---- Control password dialog --------------------------------------------------------
// The text id of a vehicle control command kind's name, 0 for none.
int ControlCommandTextId(int kind);

// ---- Snapshot folder -----------------------------------------------------------------
// The longest snapshot folder kept: the rest of the file system's 4,095
// bytes is room for a snapshot's own folders and name below it (device,
// ID-number, date, channel, time).
constexpr size_t kMaxMediaFolderBytes = 3583;
struct FolderRefusal {
    int textId = 0;        // 0: accepted
    std::string character; // the character the settings file cannot keep (text 24045)
};
// Whether a folder can be kept as the snapshot folder: a folder named
// (empty or blanks only: text 91176, the snapshots would go to a default
// folder the operator did not choose), its path (UTF-8) within
// kMaxMediaFolderBytes and each folder name within 255 bytes
// (text 24044), and every character one the settings file keeps, which
// writes the legacy code page (text 24045).
FolderRefusal CheckMediaFolder(const std::string& folder);

} // namespace settings
