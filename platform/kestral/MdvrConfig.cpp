/*
 * Reads, edits and writes a sectioned key=value text whose first line must be kMagic. Sections and
 * keys stay in order of first appearance in m_sections, while m_sectionIndex and m_keyIndex map
 * names to positions there, so every change has to keep all three in step. Parse and Set both
 * store through SectionOf and SetIn, and Merge and ChangesTo build on Set. Serialize writes the
 * sections back in their stored order.
 */
#include "platform/kestral/MdvrConfig.h"

#include "base/AtomicFile.h"

#include <fstream>
#include <sstream>

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0xE4 >> 4 is 14, so two. 99
        // marks a byte that cannot start a character.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        // A character cut off at the end is refused: with i = 0, n = 2 and only two bytes, 2 >= 2
        // holds.
        if (n == 99 || i + n >= text.size())
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += n + 1;
    }
    return true;
}

} // namespace

bool CMdvrConfig::IsName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool CMdvrConfig::IsValue(const std::string& value)
{
    return value.size() <= kMaxValueBytes && value.find_first_of("\r\n") == std::string::npos &&
           value.find('\0') == std::string::npos && IsUtf8(value);
}

// Replaces the whole contents. Any failure clears them again, so a caller never sees half a file,
// and error names the line.
bool CMdvrConfig::Parse(const std::string& text, std::string* error)
{
    Clear();
    auto fail = [&](size_t line, const char* why) {
        Clear();
        if (error)
            *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    if (text.size() > kMaxFileBytes)
        return fail(1, "the file is larger than 1 MiB");
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    // No section yet; a key that comes while this is negative is refused.
    long current = -1;
    while (std::getline(in, line)) {
        ++number;
        // Accepts files with CR LF line ends; getline removes only the LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            if (line != kMagic)
                return fail(1, "not a recorder configuration (first line)");
            continue;
        }
        if (!IsUtf8(line))
            return fail(number, "not UTF-8");
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        if (trimmed[0] == '[') {
            if (trimmed.back() != ']' || !IsName(trimmed.substr(1, trimmed.size() - 2)))
                return fail(number, "bad section name");
            current = SectionOf(trimmed.substr(1, trimmed.size() - 2), true);
            continue;
        }
        // Splits the untrimmed line at its first equals sign. Only the key is trimmed, so "a =
        // b=c" gives key "a" and value " b=c" with its leading space.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail(number, "neither a section nor key=value");
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = line.substr(equals + 1);
        if (current < 0)
            return fail(number, "a key before any section");
        if (!IsName(key))
            return fail(number, "bad key name");
        if (value.size() > kMaxValueBytes)
            return fail(number, "value longer than 1023 bytes");
        // The length 2 is needed because the literal holds a NUL, at which the string would
        // otherwise end.
        if (value.find_first_of(std::string("\r\0", 2)) != std::string::npos)
            return fail(number, "a value holds a carriage return or a NUL byte");
        SetIn(static_cast<size_t>(current), key, value);
    }
    if (number == 0)
        return fail(1, "empty file");
    return true;
}

// The recorder's number, the firmware it runs and the channels it has.
const std::array<MdvrOwnKey, 3> kMdvrDeviceOwnKeys = {{
    {"Device", "IdNo", 10201, "Device number"},
    {"Device", "Firmware", 10202, "Firmware version"},
    {"Record", "Channels", 10213, "Channels"},
}};

bool CMdvrConfig::Load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot be read";
        return false;
    }
    // Reads at most one byte more than the limit: enough for Parse to see that the file is too
    // large, without taking all of it into memory.
    std::string text(kMaxFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return Parse(text, error);
}

// Comments and blank lines of a parsed file are not written back, as Parse does not keep them.
std::string CMdvrConfig::Serialize() const
{
    std::string out = std::string(kMagic) + "\n";
    for (const MdvrSection& section : m_sections) {
        out += "[" + section.name + "]\n";
        for (const auto& [key, value] : section.keys)
            out += key + "=" + value + "\n";
    }
    return out;
}

bool CMdvrConfig::Save(const std::string& path) const
{
    return WriteFileAtomically(path, Serialize());
}

void CMdvrConfig::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_keyIndex.clear();
}

// Finds a section or appends it. m_keyIndex grows together with m_sections, so the same position
// serves both. A section header met twice in a file continues the first one.
long CMdvrConfig::SectionOf(const std::string& name, bool create)
{
    const auto found = m_sectionIndex.find(name);
    if (found != m_sectionIndex.end())
        return static_cast<long>(found->second);
    if (!create)
        return -1;
    m_sections.push_back({name, {}});
    m_keyIndex.emplace_back();
    m_sectionIndex.emplace(name, m_sections.size() - 1);
    return static_cast<long>(m_sections.size() - 1);
}

void CMdvrConfig::SetIn(size_t section, const std::string& key, const std::string& value)
{
    auto& keys = m_sections[section].keys;
    // emplace leaves an existing entry alone and returns its position, so a repeated key takes the
    // last value but keeps its first place.
    const auto [where, added] = m_keyIndex[section].emplace(key, keys.size());
    if (added)
        keys.emplace_back(key, value);
    else
        keys[where->second].second = value;
}

// The pointer leads into m_sections and is good only until the configuration is next changed.
const std::string* CMdvrConfig::Find(const std::string& section, const std::string& key) const
{
    const auto s = m_sectionIndex.find(section);
    if (s == m_sectionIndex.end())
        return nullptr;
    const auto k = m_keyIndex[s->second].find(key);
    if (k == m_keyIndex[s->second].end())
        return nullptr;
    return &m_sections[s->second].keys[k->second].second;
}

bool CMdvrConfig::Set(const std::string& section, const std::string& key, const std::string& value)
{
    // Checked before SectionOf can create anything, so a refused call leaves no empty section
    // behind.
    if (!IsName(section) || !IsName(key) || !IsValue(value))
        return false;
    SetIn(static_cast<size_t>(SectionOf(section, true)), key, value);
    return true;
}

bool CMdvrConfig::Remove(const std::string& section, const std::string& key)
{
    const auto s = m_sectionIndex.find(section);
    if (s == m_sectionIndex.end())
        return false;
    auto& index = m_keyIndex[s->second];
    const auto k = index.find(key);
    if (k == index.end())
        return false;
    auto& keys = m_sections[s->second].keys;
    // Copied out because erasing the index entry below invalidates k.
    const size_t at = k->second;
    keys.erase(keys.begin() + static_cast<long>(at));
    index.erase(k);
    // Later keys have moved up by one: with a, b, c at 0, 1, 2, removing b must make c 1, or Find
    // would read the wrong key. The section itself stays, even without keys.
    for (auto& entry : index)
        if (entry.second > at)
            --entry.second;
    return true;
}

int CMdvrConfig::RemoveDeviceOwnKeys()
{
    int removed = 0;
    for (const MdvrOwnKey& own : kMdvrDeviceOwnKeys)
        removed += Remove(own.section, own.key) ? 1 : 0;
    return removed;
}

// Values of other win over those here, and keys found only here stay. Sections without keys are
// not carried over.
void CMdvrConfig::Merge(const CMdvrConfig& other)
{
    for (const MdvrSection& s : other.m_sections)
        for (const auto& [k, v] : s.keys)
            Set(s.name, k, v);
}

// Collects keys that are new or differ in edited. A key missing from edited leaves no trace in the
// result.
CMdvrConfig CMdvrConfig::ChangesTo(const CMdvrConfig& edited) const
{
    CMdvrConfig changes;
    for (const MdvrSection& s : edited.m_sections)
        for (const auto& [k, v] : s.keys) {
            const std::string* old = Find(s.name, k);
            if (!old || *old != v)
                changes.Set(s.name, k, v);
        }
    return changes;
}

// Sections without keys do not count, since Parse and Remove can leave such sections.
bool CMdvrConfig::Empty() const
{
    for (const MdvrSection& s : m_sections)
        if (!s.keys.empty())
            return false;
    return true;
}
