// Channel groups: named lists of video channels (device id, channel) that
// the operator keeps per login, polls in a video cell and opens at once.
//
// The groups live in one binary file of the per-login data folder,
// VideoPollGroup/GroupInfo.ini (format: docs/formats/channel-groups.md):
// records one after the other, each a 36-byte head (32-byte legacy-code-page
// name, NUL-terminated unless it fills the field, and a little-endian
// signed 32-bit count) followed by count 8-byte entries (device id,
// channel; little-endian signed 32-bit). The file is rewritten whole after
// every change, through a temporary file and a rename, so a failed write
// keeps the old file.
//
// Names: kept as their legacy bytes (at most 32 from a file, at most 31
// when made here) and compared byte for byte, case-sensitively; callers pass
// UTF-8. User-interface thread only; the manager has no lock. A polling
// cell copies a group's entries (GetOnlineChannels) before its thread runs.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

struct _tagGroupChannel {
    int32_t deviceId = 0;
    int32_t channel = 0;
    bool operator==(const _tagGroupChannel& o) const { return deviceId == o.deviceId && channel == o.channel; }
};

struct _tagChannelGroup {
    static constexpr size_t kNameBytes = 32;
    static constexpr size_t kHeadBytes = 36;
    static constexpr size_t kEntryBytes = 8;

    std::string nameAnsi; // legacy bytes, at most 32, no NUL
    std::vector<_tagGroupChannel> entries;

    // The name as UTF-8.
    std::string GetName() const;
    int Contains(int deviceId, int channel) const;
    // 0 when the entry is already held; else appends it and returns 1.
    int Add(int deviceId, int channel);
    int Remove(int deviceId, int channel);
    int RemoveAt(int index);
    int GetCount() const { return static_cast<int>(entries.size()); }
    // Appends, in group order, every entry whose device the device model
    // knows and reports online.
    void GetOnlineChannels(std::vector<_tagGroupChannel>* list) const;
};

class CMgrChannelGroup {
public:
    // Shown to the operator as they stand (with an OK button).
    static constexpr const char* kMsgSaveFail = "save group file fail";
    static constexpr const char* kMsgNotFound = "not find channel group";
    static constexpr const char* kMsgExists = "channel is already exists";
    static constexpr const char* kMsgAddFail = "add channel fail";
    // The longest name made here, in legacy bytes (the 32nd is the NUL).
    static constexpr size_t kMaxNameBytes = 31;

    using MessageSink = std::function<void(const std::string& text)>;

    CMgrChannelGroup() = default;
    virtual ~CMgrChannelGroup() = default;
    CMgrChannelGroup(const CMgrChannelGroup&) = delete;
    CMgrChannelGroup& operator=(const CMgrChannelGroup&) = delete;

    static CMgrChannelGroup* GetInstance();
    static void ReleaseInstance();
    // Where the fixed messages go (the widgets install a message box); by
    // default the debug output.
    static void SetMessageSink(MessageSink sink);
    static void ShowMessage(const std::string& text);

    // The group file, handed in by whoever shows the groups (the channel
    // group pane: the per-login folder's VideoPollGroup/GroupInfo.ini);
    // without one Load adds nothing and Save fails.
    void SetFilePath(std::string path) { m_path = std::move(path); }
    std::string GetFilePath() const { return m_path; }

    // Appends the groups of the file (a missing or unreadable file adds
    // nothing, silently). Entries of devices the model does not know, of
    // channels at or above the device's count, and repeats within a group
    // are dropped; a truncated record keeps what was read and ends the load.
    void Load();
    // Parses file bytes into groups (the same rules); exposed for tests and
    // benchmarks.
    static std::list<_tagChannelGroup> Parse(const std::string& bytes);
    static std::string Serialize(const std::list<_tagChannelGroup>& groups);
    // Writes the file; false after the message "save group file fail", the
    // old file kept.
    bool Save();

    _tagChannelGroup* FindGroup(const std::string& name);
    // 0 (no message) when a group of that name exists.
    int AddGroup(const std::string& name);
    int RemoveGroup(const std::string& name);
    // 0 after a message when the group is missing or holds the entry.
    int AddChannel(const std::string& name, int deviceId, int channel);
    int RemoveChannel(const std::string& name, int deviceId, int channel);
    int RemoveChannelAt(const std::string& name, int index);
    int ContainsChannel(const std::string& name, int deviceId, int channel);
    // The entry's index; the group's count when it does not hold it; 0
    // without the group.
    int IndexOfChannel(const std::string& name, int deviceId, int channel);
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    const std::list<_tagChannelGroup>& Groups() const { return m_groups; }
    // Drops every group (a new login).
    void Clear() { m_groups.clear(); }

    // The channel-group pane refills its tree when told (another window
    // changed the groups).
    void SetChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    void NotifyChanged()
    {
        if (m_changed)
            m_changed();
    }

    // A name as stored: legacy bytes, cut to 31 on a character boundary.
    static std::string StoredName(const std::string& utf8);

private:
    std::list<_tagChannelGroup> m_groups;
    std::string m_path;
    std::function<void()> m_changed;
};
