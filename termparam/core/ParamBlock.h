// The JT/T 808 terminal parameter block and the parameter store it decodes
// into. Plain C++, no widgets; user-interface thread only.
//
// Block (docs/formats/jt808-param-block.md): one count byte, then items of
// a big-endian 32-bit id, a length byte and the value. "*.808" files are
// exactly one block.
//
// The store maps a group name to a ParamGroup, which maps an id to its
// value text: dword values as signed decimal (0xFFFFFFFF is "-1"), word and
// byte values as unsigned decimal, texts as their legacy-code-page bytes
// without the terminating zero.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

enum class ParamType { Dword, Word, Byte, Text };

struct ParamDef {
    uint32_t id;
    const char* group;
    ParamType type;
};

// The 80 known parameters, ascending by id. Ids outside it never enter the
// store and are never written.
extern const std::array<ParamDef, 80> kParamTable;
// The table entry of id, or null.
const ParamDef* FindParamDef(uint32_t id);

// A text value holds at most this many legacy bytes, so that its length
// byte (text plus terminating zero) stays within 255.
constexpr size_t kMaxParamTextBytes = 254;
// Group names are at most this many bytes.
constexpr size_t kMaxGroupNameBytes = 31;

class ParamGroup {
public:
    bool HasParam(uint32_t id) const { return m_values.count(id) != 0; }
    // The value as a decimal integer (leading sign allowed, text that is not
    // a number gives 0); -1 when the id has no value.
    int GetParamInt(uint32_t id) const;
    // The signed decimal text of a 32-bit value, replacing or inserting.
    void SetParamInt(uint32_t id, int32_t value);
    // UTF-8 text converted to the legacy code page, replacing or inserting.
    void SetParamText(uint32_t id, const std::string& utf8);
    // The value converted to UTF-8; empty when absent.
    std::string GetParamText(uint32_t id) const;
    // Inserts only when the id has no value yet.
    void InsertParam(uint32_t id, const std::string& legacyText);
    // Drops the id's value; nothing happens when it has none.
    void RemoveParam(uint32_t id) { m_values.erase(id); }
    // The raw value text (legacy bytes), or null.
    const std::string* FindValue(uint32_t id) const;
    const std::map<uint32_t, std::string>& Values() const { return m_values; }

private:
    std::map<uint32_t, std::string> m_values;
};

class ParamStore {
public:
    // std::string compares its bytes as unsigned characters, shorter prefix
    // first: the order groups are written in.
    using GroupMap = std::map<std::string, std::unique_ptr<ParamGroup>>;

    ParamGroup* FindGroup(const std::string& name) const;
    // Inserts a new empty group (or returns the existing one). The name is
    // cut to kMaxGroupNameBytes.
    ParamGroup* AddGroup(const std::string& name);
    void RemoveGroup(const std::string& name);
    const GroupMap& Groups() const { return m_groups; }

private:
    GroupMap m_groups;
};

// The decimal integer of a value text: optional sign then digits, read as
// far as they go and cut to 32 bits; 0 when the text does not start with a
// number.
int64_t ParseParamInteger(const std::string& text);

// Decodes a block into store (expected empty). 0 on success; -1 for a null
// block or store, a length of 0 or less, or an item that passes the end of
// the block before the count is reached (the values read before stay in
// store). Unknown ids and known ids whose value is shorter than their type
// are skipped; the first value of an id given twice stays.
int DecodeParamBlock(const uint8_t* block, int length, ParamStore* store);

// Encodes store: groups in name order, ids ascending, ids outside the table
// skipped. 0 on success with *outLength (optional) the block's length; -1
// for a null store or buffer, a size of 0 or less, a block that does not fit
// (buffer content undefined) or a text of more than kMaxParamTextBytes
// bytes.
int EncodeParamBlock(const ParamStore* store, uint8_t* buffer, int size, int* outLength);
