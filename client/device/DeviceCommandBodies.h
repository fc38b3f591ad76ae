// The bodies and reply readers of the device command dialogs, as plain
// functions: areas and routes of JT/T 808 terminals, the terminal attribute
// and driver identity replies, the terminal control parameters, the reply
// to a superior platform, the disk format text, the SMS texts, the recorder
// status record, the traffic counters, the motion area and the small checks
// of the interval and login dialogs (the vehicle information fields are
// VehicleFields.h's).
//
// Numbers inside JT/T 808 bodies are big-endian; recorder records are
// little-endian. Texts cross in the legacy code page. Any thread.
#pragma once

#include "client/device/JT808Command.h"
#include "serverclient/include/VaderId.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _tagJT809Message;

// ---- Areas and routes ---------------------------------------------------------
namespace zone {

// Shape types of a map mark (its drawing kind).
constexpr int kCircle = 11;
constexpr int kRectangle = 2;
constexpr int kPolygon = 3;
constexpr int kRoute = 6;

constexpr uint16_t kByTime = 0x0001;
constexpr uint16_t kSpeedLimit = 0x0002;
constexpr uint16_t kPointThresholds = 0x4000;
constexpr uint16_t kPointSpeed = 0x8000;

// The set and delete message ids of a shape; 0 for another value.
uint32_t SetMessageOf(int shape);
uint32_t DeleteMessageOf(int shape);

// A decimal degree text read exactly to millionths (digits past the sixth
// decimal are dropped, never rounded): "114.123456" is 114123456. False for
// anything but an optional sign, digits and one point, or a value past
// 180 degrees.
bool ParseMillionths(std::string_view text, int32_t* out);
// A comma-separated list as a map mark keeps it ("1.5,2.25,"): false when a
// value cannot be read. An empty text is an empty list.
bool ParseCoordinateList(std::string_view text, std::vector<int32_t>* out);

struct Point {
    int32_t lat = 0; // millionths of a degree, signed
    int32_t lng = 0;
};

// A map mark as the area dialog reads it.
struct Mark {
    int id = 0;
    int shape = 0;
    std::string name;
    std::vector<Point> points;
    bool readable = true; // false: a coordinate text could not be read
};
// The mark's fields from its 4520-byte record (id, name, drawing kind,
// longitude and latitude lists). Points come in pairs; a list longer than
// the other makes the mark unreadable.
Mark ReadMark(const uint8_t* record, size_t length);

// One chosen area or route (a row of the chosen list).
struct Area {
    int markId = 0;
    int64_t number = 0;
    int64_t maxSpeed = 0;  // km/h, 16 bits
    int64_t overspeed = 0; // s, 8 bits
    int64_t tooLong = 0;   // s, 16 bits (routes)
    int64_t tooShort = 0;  // s, 16 bits (routes)
    std::array<int, 6> start{};
    std::array<int, 6> end{};
    uint16_t flags = 0;
    int64_t roadWidth = 0; // m, 8 bits (routes)
    std::vector<Point> points;
};

enum class AreaError { None, Unreadable, TooFewPoints, OutOfRange };
// Whether a mark may become a chosen row of this shape with these values.
AreaError CheckArea(int shape, const Mark& mark, const Area& area);

// The circle radius in whole metres from the first to the second point.
uint32_t CircleRadius(const Point& centre, const Point& edge);

// The set message of the shape: circles and rectangles carry all areas,
// polygons and routes exactly one. attribute: 0 update, 1 append, 2 modify.
// False (record reset) when the body would pass 1024 bytes; *badRow then
// names the first row that does not fit.
bool BuildSetMessage(int shape, int attribute, const std::vector<Area>& areas, CJT808Record* out, int* badRow);
// The area numbers of the delete range: from < to gives from..to-1, else
// from..126 then 0..to-1.
std::vector<uint32_t> DeleteNumbers(int from, int to);
bool BuildDeleteMessage(int shape, const std::vector<uint32_t>& numbers, CJT808Record* out);

// A body as read back from a terminal: the areas of a set message, one
// line per area "number:attribute:lat,lng;lat,lng..." with the points as
// the body carries them (magnitudes). Used by the simulator and tests.
struct ParsedArea {
    uint32_t number = 0;
    uint16_t attribute = 0;
    std::vector<std::pair<uint32_t, uint32_t>> points; // lat, lng
    uint32_t radius = 0;
    std::vector<uint8_t> segmentAttributes;
};
// False for a body that does not hold what the message id says.
bool ParseSetMessage(uint32_t messageId, const uint8_t* body, size_t length, int* attribute,
                     std::vector<ParsedArea>* areas);

} // namespace zone

// ---- Terminal attributes and driver identity ---------------------------------
namespace jt808 {
constexpr uint32_t kTerminalControl = 0x8105;
constexpr uint32_t kQueryAttributes = 0x8107;
constexpr uint32_t kAttributesReply = 0x0107;
constexpr uint32_t kTrack = 0x8202;
constexpr uint32_t kAckAlarm = 0x8203;
constexpr uint32_t kCallBack = 0x8400;
constexpr uint32_t kVehicleControl = 0x8500;
constexpr uint32_t kQueryDriver = 0x8702;
constexpr uint32_t kDriverReply = 0x0702;
} // namespace jt808

enum class ReplyError {
    None,
    NoRecord, // no payload record
    Echo,     // the request came back (no answer body)
    TooShort, // the body ends before its fixed fields
    PastEnd,  // a length byte reaches past the body's end
};

struct TerminalAttributes {
    uint16_t type = 0;
    std::string maker, model, terminalId, iccid, hardware, firmware;
    uint8_t gnss = 0;
    uint8_t comm = 0;
};
ReplyError ReadTerminalAttributes(const _tagJT808ConfigData* reply, TerminalAttributes* out);
// The text ids of a terminal type, a GNSS and a communication byte, each
// shown followed by ", ".
std::vector<int> TerminalTypeTextIds(uint16_t type);
std::vector<int> GnssTextIds(uint8_t value);
std::vector<int> CommTextIds(uint8_t value);

struct DriverIdentity {
    uint8_t state = 0;
    std::array<int, 6> time{};
    uint8_t result = 0;
    bool hasDriver = false; // read result 0: the fields below are read
    std::string name, certificate, authority;
    std::array<int, 6> validity{};
};
ReplyError ReadDriverIdentity(const _tagJT808ConfigData* reply, DriverIdentity* out);

// "%04d-%02d-%02d %02d:%02d:%02d" of a six-byte time (year plus 2000).
std::string FormatBodyTime(const std::array<int, 6>& time, bool yearPlus2000 = true);

// The parameters the terminal control dialog collects.
struct DeviceControlInput {
    int command = 0;    // 0..6
    int connection = 0; // 0 a given server, 1 back to the regular one
    std::string dialName, dialUser, dialPassword, address, maker, authCode, hardware, firmware, url;
    int64_t tcpPort = 0, udpPort = 0, timeLimit = 0;
};
enum class ControlError { None, Separator, OutOfRange };
// The parameter text of the command; refuses a field holding ";" (it
// separates the fields) and numbers past their 16-bit body fields.
ControlError BuildDeviceControlText(const DeviceControlInput& input, std::string* out);
// The 0x8105 body: command word (index + 1), then the text and its zero.
bool BuildDeviceControl(int command, std::string_view text, CJT808Record* out);
bool BuildVehicleControl(uint8_t flag, CJT808Record* out);
// flag 0 call-back, 1 listen; the number at most 20 bytes.
bool BuildCallBack(uint8_t flag, std::string_view number, CJT808Record* out);
// Interval u16 seconds, validity u32 seconds; false past the fields.
bool BuildTrack(int64_t interval, int64_t validity, CJT808Record* out);
bool BuildAckAlarm(uint16_t serial, uint32_t mask, CJT808Record* out);
// The alarm bits an operator may acknowledge, in the dialog's order, with
// their text ids.
const std::vector<std::pair<int, int>>& AckAlarmBits();

// ---- Superior platform ----------------------------------------------------------
namespace jt809 {
constexpr size_t kReplyBytes = 285;
constexpr size_t kCopiedBytes = 25;
constexpr size_t kTextOffset = 29;
constexpr size_t kBodyBytes = 284;
constexpr size_t kMaxReplyText = 259;
// The request's content, ending at the body's end.
std::string RequestText(const _tagJT809Message& message);
// The 285-byte reply: false (nothing built) for a text over 259 legacy
// bytes.
bool BuildReply(const _tagJT809Message& message, std::string_view utf8, std::vector<uint8_t>* out);
} // namespace jt809

// ---- Disk format ------------------------------------------------------------------
extern const char kFormatDiskText[];
// 0 to send, else the text id of the refusal (empty, differs).
int CheckFormatPassword(const std::string& typed, const std::string& current);

// ---- SMS -------------------------------------------------------------------------------
namespace sms {
constexpr size_t kMaxBytes = 140;
constexpr int kKindReboot = 11;
constexpr int kKindSet = 9;
std::string Head(std::string_view user, std::string_view password, bool reply, std::string_view phone);
std::string RebootPart(std::string_view shutdownDelay, std::string_view restartDelay);
std::string SetIpPart(std::string_view address, std::string_view port);
// choice -1 none, 0 on, 1 off.
std::string Set3gPart(int choice);
std::string SetNumPart(std::string_view number);
std::string GetStatePart(std::string_view what);
// Whether the text fits what the server carries (140 legacy bytes).
bool Fits(std::string_view utf8);
} // namespace sms

// ---- Recorder status ----------------------------------------------------------------
struct DeviceStatus {
    std::string version;
    uint16_t type = 0;
    int disks = 0;    // as recorded, signed
    int channels = 0; // as recorded, signed
    bool mobile = false;
    int32_t networkType = 0;
    std::string mobileAddress;
    bool wifi = false;
    std::string wifiAddress;
    std::vector<std::pair<int32_t, int32_t>> diskValues; // the rows shown
    uint32_t mask2 = 0;                                  // column 2
    uint32_t mask1 = 0;                                  // column 1
    int32_t transfers = 0;
};
constexpr size_t kDeviceStatusBytes = 380;
bool ReadDeviceStatus(const uint8_t* record, size_t length, DeviceStatus* out);
// "2G" ... "4G-LTE-TDD"; empty for another value.
std::string NetworkTypeText(int32_t type);
// Whether channel i (from 0) has its bit set; channels past the mask read
// as clear.
bool ChannelBit(uint32_t mask, int channel);

// ---- Mobile data traffic -----------------------------------------------------------
struct FlowRecord {
    int32_t values[8] = {};
};
bool ReadFlowRecord(const uint8_t* record, size_t length, FlowRecord* out);
int DaysInMonth(int year, int month);
int DaysToSettlement(int today, int settlement, int daysInMonth);
// The correction's text: digits, or digits with one inner point, within
// 0..10240 MB. *whole takes the whole number part.
bool CheckAdjustText(std::string_view text, int* whole);
std::string Hundredths(int64_t value);

// ---- Motion area ----------------------------------------------------------------------
struct MotionParams {
    uint32_t rows[9] = {};
    uint32_t enabled = 0;
    uint32_t sensitivity = 0;
};
constexpr size_t kMotionBytes = 44;
bool ReadMotionParams(const uint8_t* record, size_t length, MotionParams* out);
void WriteMotionParams(const MotionParams& params, uint8_t* record);
// Grid rectangle: rows 1..7, columns 1..9.
struct MotionRect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool Valid() const { return top > 0; }
};
// Rows 1-7 cleared and the rectangle encoded; rows 0 and 8 stay.
void EncodeMotionArea(const MotionRect& rect, MotionParams* params);
// The rectangle a loaded area shows (first to last non-zero row of 1-7,
// columns of the first non-zero row).
MotionRect DecodeMotionArea(const MotionParams& params);
// The cell (row, column) of a point in a picture of that size; the inner
// grid only, else (-1, -1).
std::pair<int, int> MotionCellAt(int x, int y, int width, int height);

// ---- Interval and login ---------------------------------------------------------------
constexpr int kGpsIntervalMin = 3;
constexpr int kGpsIntervalMax = 3600;
// 0 accepted (*value set), else the text id: 64002 empty, 64003 range.
int CheckGpsInterval(std::string_view text, int* value);
// 0 accepted, else 39735 (characters), 39733 (empty), 39734 (length).
int CheckDevLogin(std::string_view name, std::string_view password);
