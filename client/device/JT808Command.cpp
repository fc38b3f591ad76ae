/*
 * Builds command bodies in a fixed-size record and takes replies apart again. The Put methods all
 * end in one bounded append, where bodyLength is both the count of valid bytes and the next write
 * position. The parameter functions walk a block made of a count byte and items of id, length and
 * value, and hand a result over only once the walk has succeeded. For replies, ReadCommandReply
 * finds the payload record, which ReadParamReply or TextOfRecord can then open.
 */
#include "client/device/JT808Command.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Zeroing the record also sets bodyLength to 0, so a reused record is written from the start of
// its body again.
void CJT808Record::Reset(uint32_t messageId)
{
    memset(&m_data, 0, sizeof(m_data));
    m_data.messageId = messageId;
}

bool CJT808Record::PutBytes(const void* bytes, size_t length)
{
    // Comparing with the room left avoids a sum that could overflow. With 1020 bytes used, 4 more
    // fit and 5 are refused; this relies on bodyLength never being over 1024.
    if (length > jt808::kMaxBodyBytes - m_data.bodyLength)
        return false;
    // An empty append may come with a null pointer, which memcpy must not get even for zero bytes.
    if (length)
        memcpy(m_data.body + m_data.bodyLength, bytes, length);
    m_data.bodyLength += static_cast<uint32_t>(length);
    return true;
}

bool CJT808Record::PutU16(uint16_t value)
{
    // High byte first, whatever the machine's own order: 0x8103 is stored as 0x81, 0x03.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(bytes, 2);
}

bool CJT808Record::PutU32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(bytes, 4);
}

bool CJT808Record::PutText(std::string_view utf8, size_t maxBytes)
{
    const std::string ansi = Utf8ToAnsi(utf8);
    // The limit applies to the converted bytes, not the UTF-8 ones, and leaves out the zero byte:
    // a text of 259 bytes passes and takes 260 in the body.
    if (ansi.size() > maxBytes || ansi.size() + 1 > jt808::kMaxBodyBytes - m_data.bodyLength)
        return false;
    // The text and its terminating zero byte.
    return PutBytes(ansi.c_str(), ansi.size() + 1);
}

bool BuildTextMessage(uint8_t flags, std::string_view utf8, CJT808Record* out)
{
    out->Reset(jt808::kText);
    if (out->PutU8(flags) && out->PutText(utf8))
        return true;
    // The flags byte may already be in the body when the text is refused, so the record is emptied
    // again.
    out->Reset(jt808::kText);
    return false;
}

bool BuildSetParams(const void* block, size_t length, CJT808Record* out)
{
    out->Reset(jt808::kSetParams);
    return block && length > 0 && out->PutBytes(block, length);
}

namespace {

bool IsTerminalOwnParam(uint32_t id)
{
    return std::find(std::begin(jt808::kTerminalOwnParams), std::end(jt808::kTerminalOwnParams), id) !=
           std::end(jt808::kTerminalOwnParams);
}

// Appends to out (count byte first) the items of block that keep(id)
// accepts; false, out as it was, when an item passes the block's end or
// the count would pass 255. *skipped (optional) counts the others.
template <class Keep>
bool AppendItems(const uint8_t* bytes, size_t length, Keep keep, std::vector<uint8_t>* out, int* skipped)
{
    // The count byte must exist before it is read, and a length of 0 would make the unsigned
    // subtraction below wrap.
    if (!bytes || length == 0)
        return false;
    // The work is done on a copy, so a fault halfway leaves out unchanged. The copy must already
    // hold its count byte.
    std::vector<uint8_t> kept = *out;
    size_t at = 1;
    for (unsigned i = 0; i < bytes[0]; ++i) {
        // Id (4 bytes), value length (1 byte), value.
        if (length - at < 5 || length - at - 5 < bytes[at + 4])
            return false;
        const size_t itemBytes = 5 + size_t{bytes[at + 4]};
        const uint32_t id =
            uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (!keep(id)) {
            if (skipped)
                ++*skipped;
        } else {
            // The count is a single byte; one more item would turn 255 into 0.
            if (kept[0] == 255)
                return false;
            kept.insert(kept.end(), bytes + at, bytes + at + itemBytes);
            ++kept[0];
        }
        // Skipped items are stepped over too, as the next item starts right after this one's
        // value.
        at += itemBytes;
    }
    *out = std::move(kept);
    return true;
}

} // namespace

// A block with items 0x0001 and 0x0083 comes out with count 1 and only the first item, and
// *removed is 1.
bool WithoutTerminalOwnParams(const void* block, size_t length, std::vector<uint8_t>* out, int* removed)
{
    out->clear();
    if (removed)
        *removed = 0;
    std::vector<uint8_t> kept{0};
    if (!AppendItems(
            static_cast<const uint8_t*>(block), length, [](uint32_t id) { return !IsTerminalOwnParam(id); }, &kept,
            removed))
        return false;
    *out = std::move(kept);
    return true;
}

bool WithTerminalOwnParamsOf(const void* block, size_t length, const void* terminal, size_t terminalLength,
                             std::vector<uint8_t>* out)
{
    out->clear();
    std::vector<uint8_t> merged{0};
    if (!AppendItems(
            static_cast<const uint8_t*>(block), length, [](uint32_t id) { return !IsTerminalOwnParam(id); }, &merged,
            nullptr))
        return false;
    // The terminal's own block was read from it: a fault there only means
    // it has no own items to keep.
    std::vector<uint8_t> own = merged;
    // This pass continues the same count byte, so 3 items kept and 2 own ones give a count of 5,
    // the own ones last.
    if (AppendItems(static_cast<const uint8_t*>(terminal), terminalLength, IsTerminalOwnParam, &own, nullptr))
        merged = std::move(own);
    *out = std::move(merged);
    return true;
}

ParamReplyError ReadParamReply(const _tagJT808ConfigData* reply, std::vector<uint8_t>* block)
{
    block->clear();
    if (!reply)
        return ParamReplyError::NoRecord;
    // Serial number (2 bytes), then at least the block's count byte.
    const uint32_t length = reply->bodyLength;
    // The upper limit keeps the copy below inside the record's body, whatever length the reply
    // claims.
    if (length < 3 || length > jt808::kMaxBodyBytes)
        return ParamReplyError::TooShort;
    // A body of 1002 bytes gives a block of 1000 and passes; 1003 is too long.
    if (length - 2 > jt808::kMaxParamBlockBytes)
        return ParamReplyError::TooLong;
    block->assign(reply->body + 2, reply->body + length);
    return ParamReplyError::None;
}

// The search for the zero byte stops at the body's end, so a text without one is still read within
// bounds.
std::string TextOfRecord(const _tagJT808ConfigData* record)
{
    if (!record || record->messageId != jt808::kText || record->bodyLength < 2 ||
        record->bodyLength > jt808::kMaxBodyBytes)
        return {};
    const char* text = reinterpret_cast<const char*>(record->body + 1);
    return AnsiToUtf8(std::string_view(text, strnlen(text, record->bodyLength - 1)));
}

// The kind decides what the second result value points to, so it is read first. The record is not
// copied: it points into the message's data and must not be used after that is freed, while idno
// and text are copies. A null message gives the default fields.
CommandReply ReadCommandReply(const _IDNMngCmdMsg* message)
{
    CommandReply reply;
    if (!message)
        return reply;
    reply.kind = static_cast<int>(message->kind);
    reply.code = message->errorCode;
    // The id-no is cut at 32 bytes, as its field may be full and have no zero byte.
    if (const char* idno = reinterpret_cast<const char*>(message->result[0]))
        reply.idno.assign(idno, strnlen(idno, 32));
    if (reply.kind == 20)
        reply.record = reinterpret_cast<const _tagJT808ConfigData*>(message->result[1]);
    else if ((reply.kind == 2 || reply.kind == 17) && message->result[1])
        reply.text = reinterpret_cast<const char*>(message->result[1]);
    return reply;
}
