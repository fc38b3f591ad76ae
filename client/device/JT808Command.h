// The JT/T 808 command record of the client (_tagJT808ConfigData, 1040
// bytes) and the bodies the device commands build, and what the replies
// give back.
//
// Bodies follow JT/T 808: numbers big-endian, texts in the legacy code page
// with their terminating zero byte counted in the body length, at most 1024
// body bytes. A builder that would pass that limit fails and leaves the
// record's body length where it was, so nothing is ever cut silently.
// Plain functions, any thread.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jt808 {
constexpr uint32_t kSetParams = 0x8103;
constexpr uint32_t kQueryParams = 0x8104;
constexpr uint32_t kText = 0x8300;
constexpr size_t kMaxBodyBytes = 1024;
// A parameter block of a terminal, as the pages save it.
constexpr size_t kMaxParamBlockBytes = 1000;
// A text of a command goes through a 260-byte buffer with its zero byte.
constexpr size_t kMaxTextBytes = 259;
// Flags of the 0x8300 text.
constexpr uint8_t kTextUrgent = 1;
constexpr uint8_t kTextDisplay = 4;
constexpr uint8_t kTextSpeech = 8;
constexpr uint8_t kTextAdvertising = 16;
// The parameters of one terminal's own vehicle (odometer reading,
// province and city ids, plate number, plate colour): a block sent to
// several terminals never carries them (docs/formats/jt808-param-block.md).
constexpr uint32_t kTerminalOwnParams[] = {0x0080, 0x0081, 0x0082, 0x0083, 0x0084};
} // namespace jt808

class CJT808Record {
public:
    // A zeroed record with this message id.
    explicit CJT808Record(uint32_t messageId = 0) { Reset(messageId); }
    void Reset(uint32_t messageId);

    bool PutU8(uint8_t value) { return PutBytes(&value, 1); }
    bool PutU16(uint16_t value);
    bool PutU32(uint32_t value);
    bool PutBytes(const void* bytes, size_t length);
    // The text in the legacy code page and its zero byte; false when the
    // encoded text is over maxBytes or would pass the body's end.
    bool PutText(std::string_view utf8, size_t maxBytes = jt808::kMaxTextBytes);

    size_t BodyLength() const { return m_data.bodyLength; }
    const _tagJT808ConfigData& Data() const { return m_data; }
    _tagJT808ConfigData* MutableData() { return &m_data; }

private:
    _tagJT808ConfigData m_data;
};

// 0x8300: flags byte, then the text with its zero byte. False when the
// text's legacy bytes are over 259 (nothing is cut).
bool BuildTextMessage(uint8_t flags, std::string_view utf8, CJT808Record* out);
// 0x8103 with a parameter block of 1 to 1024 bytes as body.
bool BuildSetParams(const void* block, size_t length, CJT808Record* out);
// The block without the items of jt808::kTerminalOwnParams, its count byte
// set to the items left (bytes after the last counted item are dropped);
// *removed (optional) counts the items taken out. False, out empty, for an
// empty block or one whose items pass its end.
bool WithoutTerminalOwnParams(const void* block, size_t length, std::vector<uint8_t>* out, int* removed = nullptr);
// The block's items without those of jt808::kTerminalOwnParams, then the
// terminal's own items taken from terminal (the block read from it): what
// a file of another terminal becomes before this one's pages show it.
// False, out empty, for an empty block or one whose items pass its end (a
// faulty terminal block only gives no own items).
bool WithTerminalOwnParamsOf(const void* block, size_t length, const void* terminal, size_t terminalLength,
                             std::vector<uint8_t>* out);

// What a 0x8104 query's reply gives: the parameter block after the two
// serial bytes of the 0x0104 reply held in the payload record.
enum class ParamReplyError { None, NoRecord, TooShort, TooLong };
ParamReplyError ReadParamReply(const _tagJT808ConfigData* reply, std::vector<uint8_t>* block);

// The text of a 0x8300 record as sent (after its flags byte), UTF-8; empty
// when the record is no text.
std::string TextOfRecord(const _tagJT808ConfigData* record);

// The fields of a command's reply message the dialogs read.
struct CommandReply {
    int kind = 0;
    int code = 0;
    std::string idno;
    // kind 20: the payload record; kinds 2 and 17: the text sent.
    const _tagJT808ConfigData* record = nullptr;
    std::string text;
};
CommandReply ReadCommandReply(const _IDNMngCmdMsg* message);
