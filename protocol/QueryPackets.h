// Requests of the query sessions (TCP to the login server, main type 4) and
// the row kinds their replies carry. Both the client library and the
// simulator build and read them here, so both sides share one layout.
//
// Every request is the 52-byte header followed by a body whose offsets are
// counted from the start of the header. Begin and end times are 16-byte
// SYSTEMTIME records copied as given. Id-nos are 32-byte NUL-padded fields
// (at most 31 bytes of text). Pure byte functions, no state.
#pragma once

#include "base/WinTypes.h"
#include "protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum QueryCommand : uint16_t {
    kQueryTrack = 1,          // reply 2
    kQueryAlarm = 3,          // reply 4
    kQuerySearchFile = 5,     // reply 6
    kQueryAlarmExtended = 17, // reply 18
    kQueryAckAlarm = 27,      // reply 28
};

// Row kinds in the Data frame sub-header of query replies.
constexpr uint32_t kRowKindAlarm = 4;
constexpr uint32_t kRowKindTrack = 6;
constexpr uint32_t kRowKindFileEntry = 1;   // vehicle file search
constexpr uint32_t kRowKindServerFile2 = 2; // server file search
constexpr uint32_t kRowKindServerFile3 = 3;

// How the body of an other-normal request is laid out.
enum class OtherNomalLayout {
    Plain,     // count, begin, end, page, page size, id-nos
    WithValue, // count, begin, end, value, page, page size, id-nos
    UserLog,   // count, begin, end, user-log values 3, 1, 2, page, page size, id-nos
};

struct OtherNomalKind {
    uint32_t kind;
    uint16_t request;
    uint16_t reply;
    uint32_t rowBytes; // the row size the client reads
    OtherNomalLayout layout;
};

// The other-normal kinds that have a request; every other kind is refused.
constexpr OtherNomalKind kOtherNomalKinds[] = {
    {5, 21, 22, 1108, OtherNomalLayout::WithValue}, {17, 7, 8, 68, OtherNomalLayout::Plain},
    {18, 9, 10, 68, OtherNomalLayout::Plain},       {19, 11, 12, 72, OtherNomalLayout::Plain},
    {20, 13, 14, 176, OtherNomalLayout::Plain},     {21, 19, 20, 28, OtherNomalLayout::Plain},
    {22, 23, 24, 88, OtherNomalLayout::WithValue},  {23, 25, 26, 1112, OtherNomalLayout::UserLog},
};
constexpr uint32_t kOtherNomalUserLogKind = 23;

// Null for a kind without a request.
const OtherNomalKind* FindOtherNomalKind(uint32_t kind);
// The kind whose request command this is; null when none.
const OtherNomalKind* FindOtherNomalByRequest(uint16_t command);

// Conditions of every query, as a request carries them.
struct QueryConditions {
    std::vector<std::string> idNos; // raw bytes, at most 31 each
    std::vector<uint32_t> types;    // alarm types
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
    uint32_t page = 0;
    uint32_t pageSize = 0;
    uint32_t selection = 0;          // acknowledged alarms
    uint32_t value = 0;              // other-normal kinds 5 and 22
    uint32_t userLog[3] = {0, 0, 0}; // other-normal kind 23: values 1, 2, 3
};

struct TrackConditions {
    std::string idNo;
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t third = 0;
    uint8_t fourth = 0;
};

// Server file search: the location selector, id-no, channel, recording
// type and the begin and end date-time records.
struct ServerSearchConditions {
    uint32_t selector = 0;
    std::string idNo;
    uint32_t channel = 0;
    uint32_t recordType = 0;
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
};
constexpr size_t kServerSearchRequestBytes = 128;
constexpr size_t kTrackRequestBytes = 128;

std::vector<uint8_t> BuildAlarmQueryRequest(const char* sessionId, bool extended, const QueryConditions& c);
std::vector<uint8_t> BuildAckAlarmQueryRequest(const char* sessionId, const QueryConditions& c);
// Empty for a kind without a request.
std::vector<uint8_t> BuildOtherNomalQueryRequest(const char* sessionId, uint32_t kind, const QueryConditions& c);
std::vector<uint8_t> BuildTrackQueryRequest(const char* sessionId, const TrackConditions& c);
std::vector<uint8_t> BuildServerSearchRequest(const char* sessionId, const ServerSearchConditions& c);

// The server side: each reads a whole request (header included) and fails
// when it is shorter than its counts announce. Counts above kMaxQueryItems
// are refused.
constexpr uint32_t kMaxQueryItems = 100000;
bool ParseAlarmQueryRequest(const uint8_t* data, size_t length, QueryConditions* c);
bool ParseAckAlarmQueryRequest(const uint8_t* data, size_t length, QueryConditions* c);
bool ParseOtherNomalQueryRequest(const uint8_t* data, size_t length, uint32_t kind, QueryConditions* c);
bool ParseTrackQueryRequest(const uint8_t* data, size_t length, TrackConditions* c);
bool ParseServerSearchRequest(const uint8_t* data, size_t length, ServerSearchConditions* c);
