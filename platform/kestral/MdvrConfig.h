// A recorder configuration in the project's own text format (FORMAT.md):
// UTF-8, first line "ZUQ-MDVR-CONFIG 1", "[section]" and "key=value" lines,
// "#" comments and empty lines. Names are letters, digits, "_" and "." (1
// to 63 bytes); values at most 1023 bytes; files at most 1 MiB.
//
// Plain data, any thread.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A key that belongs to one recorder alone: its identity or a fact of its
// hardware. A configuration written to several recorders never carries it
// (FORMAT.md lists them). textId and fallback name the key in the pages'
// language (KestralText).
struct MdvrOwnKey {
    const char* section;
    const char* key;
    int textId;
    const char* fallback;
};
extern const std::array<MdvrOwnKey, 3> kMdvrDeviceOwnKeys;

struct MdvrSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // in file order
};

class CMdvrConfig {
public:
    static constexpr const char* kMagic = "ZUQ-MDVR-CONFIG 1";
    static constexpr size_t kMaxNameBytes = 63;
    static constexpr size_t kMaxValueBytes = 1023;
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

    // Parses text; false with a message naming the first bad line (1-based).
    // Whatever parses is what Set accepts, so a merge or a save keeps every
    // key. Each key is found through an index: a file of the largest size
    // parses in linear time.
    bool Parse(const std::string& text, std::string* error);
    bool Load(const std::string& path, std::string* error);
    std::string Serialize() const;
    // Written to a temporary file and renamed into place.
    bool Save(const std::string& path) const;

    const std::vector<MdvrSection>& Sections() const { return m_sections; }
    // Null when absent.
    const std::string* Find(const std::string& section, const std::string& key) const;
    // Sets (adding section and key when missing). False for a bad name or
    // value.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes a key; false when it is absent. Its section stays, empty or not.
    bool Remove(const std::string& section, const std::string& key);
    // Removes every key of kMdvrDeviceOwnKeys; how many were present.
    int RemoveDeviceOwnKeys();
    // Every key of other set here (other's order for new ones).
    void Merge(const CMdvrConfig& other);
    // The keys of edited whose values differ from (or are missing in) this.
    CMdvrConfig ChangesTo(const CMdvrConfig& edited) const;
    bool Empty() const;

    static bool IsName(const std::string& name);
    static bool IsValue(const std::string& value);

private:
    // The index of a section in m_sections; -1 when absent and not created.
    long SectionOf(const std::string& name, bool create);
    void SetIn(size_t section, const std::string& key, const std::string& value);
    void Clear();
    std::vector<MdvrSection> m_sections;
    // Look-ups by name: section name to index, and per section key to index.
    std::unordered_map<std::string, size_t> m_sectionIndex;
    std::vector<std::unordered_map<std::string, size_t>> m_keyIndex;
};
