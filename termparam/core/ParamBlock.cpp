/*
 * Converts between a binary terminal parameter block and a store of value texts held by group and
 * id. Decoding looks each item's id up in one sorted table, which gives both the group to file it
 * under and the width to read. Encoding walks the store and uses the same table to turn each text
 * back into bytes. Values stay text in between, so the integer parser is shared by the integer
 * getter and the encoder. Both directions stop at the first item that breaks a limit and return
 * -1.
 */
#include "termparam/core/ParamBlock.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

using T = ParamType;

} // namespace

// Entries must stay in ascending id order because the lookup is a binary search; one out of place
// could make itself or others unfindable. The group name decides where a decoded value is stored,
// and the type decides its width in both directions.
const std::array<ParamDef, 80> kParamTable = {{
    {0x0001, "Net", T::Dword},      {0x0002, "Net", T::Dword},      {0x0003, "Net", T::Dword},
    {0x0004, "Net", T::Dword},      {0x0005, "Net", T::Dword},      {0x0006, "Net", T::Dword},
    {0x0007, "Net", T::Dword},      {0x0010, "Server", T::Text},    {0x0011, "Server", T::Text},
    {0x0012, "Server", T::Text},    {0x0013, "Server", T::Text},    {0x0014, "Server", T::Text},
    {0x0015, "Server", T::Text},    {0x0016, "Server", T::Text},    {0x0017, "Server", T::Text},
    {0x0018, "Server", T::Dword},   {0x0019, "Server", T::Dword},   {0x001A, "Road", T::Text},
    {0x001B, "Road", T::Dword},     {0x001C, "Road", T::Dword},     {0x001D, "Road", T::Text},
    {0x0020, "Report", T::Dword},   {0x0021, "Report", T::Dword},   {0x0022, "Report", T::Dword},
    {0x0027, "Report", T::Dword},   {0x0028, "Report", T::Dword},   {0x0029, "Report", T::Dword},
    {0x002C, "Report", T::Dword},   {0x002D, "Report", T::Dword},   {0x002E, "Report", T::Dword},
    {0x002F, "Report", T::Dword},   {0x0030, "Report", T::Dword},   {0x0031, "Report", T::Dword},
    {0x0040, "Phone", T::Text},     {0x0041, "Phone", T::Text},     {0x0042, "Phone", T::Text},
    {0x0043, "Phone", T::Text},     {0x0044, "Phone", T::Text},     {0x0045, "Phone", T::Dword},
    {0x0046, "Phone", T::Dword},    {0x0047, "Phone", T::Dword},    {0x0048, "Phone", T::Text},
    {0x0049, "Phone", T::Text},     {0x0050, "Alarm", T::Dword},    {0x0051, "Alarm", T::Dword},
    {0x0052, "Alarm", T::Dword},    {0x0053, "Alarm", T::Dword},    {0x0054, "Alarm", T::Dword},
    {0x0055, "Travel", T::Dword},   {0x0056, "Travel", T::Dword},   {0x0057, "Travel", T::Dword},
    {0x0058, "Travel", T::Dword},   {0x0059, "Travel", T::Dword},   {0x005A, "Travel", T::Dword},
    {0x005B, "Travel", T::Word},    {0x005C, "Travel", T::Word},    {0x005D, "Travel", T::Word},
    {0x005E, "Travel", T::Word},    {0x0064, "Capture", T::Dword},  {0x0065, "Capture", T::Dword},
    {0x0070, "Image", T::Dword},    {0x0071, "Image", T::Dword},    {0x0072, "Image", T::Dword},
    {0x0073, "Image", T::Dword},    {0x0074, "Image", T::Dword},    {0x0080, "Transport", T::Dword},
    {0x0081, "Transport", T::Word}, {0x0082, "Transport", T::Word}, {0x0083, "Transport", T::Text},
    {0x0084, "Transport", T::Byte}, {0x0090, "Position", T::Byte},  {0x0091, "Position", T::Byte},
    {0x0092, "Position", T::Byte},  {0x0093, "Position", T::Dword}, {0x0094, "Position", T::Byte},
    {0x0095, "Position", T::Dword}, {0x0100, "CANBus", T::Dword},   {0x0101, "CANBus", T::Word},
    {0x0102, "CANBus", T::Dword},   {0x0103, "CANBus", T::Word},
}};

const ParamDef* FindParamDef(uint32_t id)
{
    // Finds the first entry whose id is not below the key, so a gap still lands on an entry:
    // 0x0008 stops at 0x0010. The id comparison afterwards turns that into null.
    auto it = std::lower_bound(kParamTable.begin(), kParamTable.end(), id,
                               [](const ParamDef& def, uint32_t key) { return def.id < key; });
    return it != kParamTable.end() && it->id == id ? &*it : nullptr;
}

int64_t ParseParamInteger(const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    // Kept within 64 bits whatever the length; only the low 32 bits count.
    uint64_t value = 0;
    // Unsigned arithmetic wraps modulo 2^64, which leaves the low 32 bits correct for any number
    // of digits.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    // The sign is applied in unsigned arithmetic, and the cut to 32 bits makes both spellings of a
    // dword agree: "4294967295" and "-1" each become 0xFFFFFFFF and return -1.
    const uint32_t low = static_cast<uint32_t>(negative ? 0 - value : value);
    return static_cast<int32_t>(low);
}

int ParamGroup::GetParamInt(uint32_t id) const
{
    const std::string* value = FindValue(id);
    // A stored "-1" and a missing id give the same result; HasParam tells them apart.
    return value ? static_cast<int>(ParseParamInteger(*value)) : -1;
}

void ParamGroup::SetParamInt(uint32_t id, int32_t value)
{
    m_values[id] = std::to_string(value);
}

void ParamGroup::SetParamText(uint32_t id, const std::string& utf8)
{
    // Neither length nor type is checked here. A text over the limit is stored and makes the later
    // encoding fail.
    m_values[id] = Utf8ToAnsi(utf8);
}

std::string ParamGroup::GetParamText(uint32_t id) const
{
    const std::string* value = FindValue(id);
    return value ? AnsiToUtf8(*value) : std::string();
}

void ParamGroup::InsertParam(uint32_t id, const std::string& legacyText)
{
    // emplace leaves an existing entry untouched, which is what keeps the first value when a block
    // repeats an id.
    m_values.emplace(id, legacyText);
}

const std::string* ParamGroup::FindValue(uint32_t id) const
{
    auto it = m_values.find(id);
    return it == m_values.end() ? nullptr : &it->second;
}

ParamGroup* ParamStore::FindGroup(const std::string& name) const
{
    // The name is cut exactly as when adding, so a longer name still finds the group it created.
    // Names that share their first 31 bytes mean the same group.
    auto it = m_groups.find(name.substr(0, kMaxGroupNameBytes));
    return it == m_groups.end() ? nullptr : it->second.get();
}

ParamGroup* ParamStore::AddGroup(const std::string& name)
{
    // Indexing creates an empty slot for a new name, which is then filled. The group lives on the
    // heap, so its pointer stays valid while other groups come and go, until its own is removed.
    auto& slot = m_groups[name.substr(0, kMaxGroupNameBytes)];
    if (!slot)
        slot = std::make_unique<ParamGroup>();
    return slot.get();
}

void ParamStore::RemoveGroup(const std::string& name)
{
    m_groups.erase(name.substr(0, kMaxGroupNameBytes));
}

namespace {

uint32_t ReadBig32(const uint8_t* p)
{
    // The casts come before the shifts because a byte would otherwise promote to signed int, and a
    // top byte of 0x80 or more would not fit after shifting by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

size_t TypeWidth(ParamType type)
{
    switch (type) {
    case ParamType::Dword:
        return 4;
    case ParamType::Word:
        return 2;
    case ParamType::Byte:
        return 1;
    case ParamType::Text:
        // Zero lets a text with an empty value field pass the decoder's width check and be stored
        // as an empty string.
        return 0;
    }
    return 0;
}

// The value text of a known item whose value field is value[0, length).
std::string ValueText(ParamType type, const uint8_t* value, size_t length)
{
    switch (type) {
    case ParamType::Dword:
        return std::to_string(static_cast<int32_t>(ReadBig32(value)));
    case ParamType::Word:
        return std::to_string((unsigned(value[0]) << 8) | value[1]);
    case ParamType::Byte:
        return std::to_string(value[0]);
    case ParamType::Text: {
        // The text ends at the first zero byte, or at the end of the field if there is none, so a
        // missing terminator is accepted.
        const void* zero = memchr(value, 0, length);
        const size_t textBytes = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - value) : length;
        return std::string(reinterpret_cast<const char*>(value), textBytes);
    }
    }
    return {};
}

} // namespace

int DecodeParamBlock(const uint8_t* block, int length, ParamStore* store)
{
    if (!block || length <= 0 || !store)
        return -1;
    const size_t size = static_cast<size_t>(length);
    // A count of 0 succeeds and stores nothing, and bytes after the last counted item are ignored.
    // For example, 01 00 00 00 01 04 00 00 00 3C is one item, id 1 with 4 value bytes, stored as
    // "60" in "Net".
    const unsigned count = block[0];
    size_t pos = 1;
    for (unsigned item = 0; item < count; ++item) {
        // The id and length byte take 5 bytes and must lie inside the block before they are read.
        if (pos + 5 > size)
            return -1;
        const uint32_t id = ReadBig32(block + pos);
        const size_t valueBytes = block[pos + 4];
        const size_t next = pos + 5 + valueBytes;
        if (next > size)
            return -1;
        const ParamDef* def = FindParamDef(id);
        // A value shorter than its type is skipped rather than read past its
        // item (or the block).
        if (def && valueBytes >= TypeWidth(def->type))
            store->AddGroup(def->group)->InsertParam(id, ValueText(def->type, block + pos + 5, valueBytes));
        // Advances by the item's own length byte, not the type's width, so unknown ids and
        // oversized values are stepped over correctly.
        pos = next;
    }
    return 0;
}

namespace {

// Appends one item of def with the value text to out; false when a text is
// too long for its length byte.
bool AppendItem(const ParamDef& def, const std::string& text, std::string* out)
{
    const uint32_t id = def.id;
    const char header[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    out->append(header, 4);
    const uint32_t value = static_cast<uint32_t>(ParseParamInteger(text));
    switch (def.type) {
    case ParamType::Dword: {
        const char bytes[5] = {4, char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        out->append(bytes, 5);
        return true;
    }
    case ParamType::Word: {
        // Only the low 16 bits are kept: 65537 is written as 00 01, and -1 as FF FF, which decodes
        // as 65535.
        const char bytes[3] = {2, char(value >> 8), char(value)};
        out->append(bytes, 3);
        return true;
    }
    case ParamType::Byte: {
        const char bytes[2] = {1, char(value)};
        out->append(bytes, 2);
        return true;
    }
    case ParamType::Text:
        if (text.size() > kMaxParamTextBytes)
            return false;
        // The length counts the terminating zero: "abc" gives 4, and the longest allowed text
        // gives 255.
        out->push_back(static_cast<char>(text.size() + 1));
        out->append(text);
        out->push_back('\0');
        return true;
    }
    return false;
}

} // namespace

int EncodeParamBlock(const ParamStore* store, uint8_t* buffer, int size, int* outLength)
{
    if (!store || !buffer || size <= 0)
        return -1;
    const size_t capacity = static_cast<size_t>(size);
    // Position 0 is reserved for the count, so an empty store gives a one-byte block.
    size_t pos = 1;
    unsigned count = 0;
    std::string item;
    for (const auto& [name, group] : store->Groups()) {
        for (const auto& [id, text] : group->Values()) {
            // Only the id is looked up; the group's name is neither compared with the table nor
            // written.
            const ParamDef* def = FindParamDef(id);
            if (!def)
                continue;
            item.clear();
            // The count byte holds at most 255 items; the table has 80 ids.
            if (!AppendItem(*def, text, &item) || pos + item.size() > capacity || count == 255)
                return -1;
            // The item is built separately and copied only after the size check, so nothing is
            // written beyond the capacity.
            memcpy(buffer + pos, item.data(), item.size());
            pos += item.size();
            ++count;
        }
    }
    // Written last, because skipped ids make the count known only after the walk.
    buffer[0] = static_cast<uint8_t>(count);
    if (outLength)
        *outLength = static_cast<int>(pos);
    return 0;
}
