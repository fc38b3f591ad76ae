/*
 * Keeps named channel groups in a list in memory and mirrors them to one binary file. Load passes
 * the file's bytes to Parse, which checks entries against the device model; Save writes what
 * Serialize builds from the list. The manager's editing calls find a group by name, let the group
 * change its own entries, and save only when something changed. The file path must be set and the
 * device model filled before Load, because entries the model cannot confirm are dropped.
 */
#include "client/model/CMgrChannelGroup.h"

#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "base/DebugOutput.h"
#include "client/model/CVMgrDevice.h"
#include "common/CSingletonSlot.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>

namespace {

CSingletonSlot<CMgrChannelGroup> g_instance;

CMgrChannelGroup::MessageSink& Sink()
{
    // Built on first use, so a sink can be set or a message shown without depending on the order
    // in which static objects are initialised.
    static CMgrChannelGroup::MessageSink sink;
    return sink;
}

int32_t ReadLe32(const unsigned char* p)
{
    // Bytes are widened to unsigned before shifting, so a high byte of 0x80 or more cannot
    // overflow a signed int. The bytes 2C 01 00 00 give 300, and FF FF FF FF give -1.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void AppendLe32(std::string* out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out->append(bytes, 4);
}

// The legacy form of a name the caller passes, as lookups compare it.
std::string LookupName(const std::string& utf8)
{
    // The limit lies above the 32 bytes a name from the file can fill. Cutting to StoredName's 31
    // here would make a group loaded with a full 32-byte name impossible to find.
    return Utf8ToAnsi(utf8, 259);
}

bool IsValidEntry(CVMgrDevice* model, int deviceId, int channel)
{
    // Without a device model no entry passes, so Parse then returns groups with names but no
    // channels. For a device with 4 channels the valid numbers are 0 to 3.
    if (!model || channel < 0)
        return false;
    CVDvsDevice* device = model->FindDevice(deviceId);
    return device && channel < device->GetChannelCount();
}

} // namespace

// ---- One group ------------------------------------------------------------------

std::string _tagChannelGroup::GetName() const
{
    return AnsiToUtf8(nameAnsi);
}

int _tagChannelGroup::Contains(int deviceId, int channel) const
{
    for (const _tagGroupChannel& entry : entries) {
        if (entry.deviceId == deviceId && entry.channel == channel)
            return 1;
    }
    return 0;
}

int _tagChannelGroup::Add(int deviceId, int channel)
{
    if (Contains(deviceId, channel))
        return 0;
    entries.push_back({deviceId, channel});
    return 1;
}

int _tagChannelGroup::Remove(int deviceId, int channel)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->deviceId == deviceId && it->channel == channel) {
            // Erasing invalidates the iterator, so the loop must return here. One removal is
            // enough, since Add never lets a pair in twice.
            entries.erase(it);
            return 1;
        }
    }
    return 0;
}

int _tagChannelGroup::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return 0;
    // Later entries move down by one: after removing index 1 of three, the former index 2 is at 1.
    // Callers that hold indexes must refresh them.
    entries.erase(entries.begin() + index);
    return 1;
}

void _tagChannelGroup::GetOnlineChannels(std::vector<_tagGroupChannel>* list) const
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!list || !model)
        return;
    // The list is appended to and not cleared, so a caller that reuses one must empty it first.
    // The online state is the one at the moment of the call.
    for (const _tagGroupChannel& entry : entries) {
        CVDvsDevice* device = model->FindDevice(entry.deviceId);
        if (device && device->GetOnline() != 0)
            list->push_back(entry);
    }
}

// ---- The manager ----------------------------------------------------------------

CMgrChannelGroup* CMgrChannelGroup::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CMgrChannelGroup(); });
}

void CMgrChannelGroup::ReleaseInstance()
{
    g_instance.Release();
}

void CMgrChannelGroup::SetMessageSink(MessageSink sink)
{
    Sink() = std::move(sink);
}

void CMgrChannelGroup::ShowMessage(const std::string& text)
{
    if (Sink())
        Sink()(text);
    else
        OutputDebugStringA(("channel groups: " + text + "\n").c_str());
}

std::string CMgrChannelGroup::StoredName(const std::string& utf8)
{
    return Utf8ToAnsi(utf8, kMaxNameBytes);
}

std::list<_tagChannelGroup> CMgrChannelGroup::Parse(const std::string& bytes)
{
    std::list<_tagChannelGroup> groups;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 0;
    // pos never passes size, so the unsigned subtraction cannot wrap. Fewer than 36 bytes left
    // cannot hold a head and are ignored.
    while (size - pos >= _tagChannelGroup::kHeadBytes) {
        _tagChannelGroup group;
        const char* name = bytes.data() + pos;
        // strnlen stops at 32 bytes because a name that fills its field has no NUL; an unbounded
        // scan would run on into the count.
        group.nameAnsi.assign(name, strnlen(name, _tagChannelGroup::kNameBytes));
        const int32_t count = ReadLe32(data + pos + _tagChannelGroup::kNameBytes);
        pos += _tagChannelGroup::kHeadBytes;
        bool truncated = false;
        // A zero or negative count runs no pass and leaves an empty group. A count of 3 in a
        // 52-byte file has room for two entries after the 36-byte head; the third finds 0 bytes
        // left and sets truncated.
        for (int32_t i = 0; i < count; ++i) {
            if (size - pos < _tagChannelGroup::kEntryBytes) {
                truncated = true;
                break;
            }
            const int32_t deviceId = ReadLe32(data + pos);
            const int32_t channel = ReadLe32(data + pos + 4);
            // The position moves on even when the entry is then rejected, otherwise every
            // following field would be read from the wrong offset.
            pos += _tagChannelGroup::kEntryBytes;
            if (IsValidEntry(model, deviceId, channel))
                group.Add(deviceId, channel); // a repeat is dropped
        }
        groups.push_back(std::move(group));
        if (truncated)
            break;
    }
    return groups;
}

std::string CMgrChannelGroup::Serialize(const std::list<_tagChannelGroup>& groups)
{
    std::string out;
    for (const _tagChannelGroup& group : groups) {
        char name[_tagChannelGroup::kNameBytes] = {};
        // The array starts zeroed, so a shorter name is padded with NULs, and one of 32 bytes is
        // written whole with no NUL, which Parse accepts.
        std::memcpy(name, group.nameAnsi.data(), std::min(group.nameAnsi.size(), sizeof(name)));
        out.append(name, sizeof(name));
        AppendLe32(&out, group.GetCount());
        for (const _tagGroupChannel& entry : group.entries) {
            AppendLe32(&out, entry.deviceId);
            AppendLe32(&out, entry.channel);
        }
    }
    return out;
}

void CMgrChannelGroup::Load()
{
    std::ifstream file(GetFilePath(), std::ios::binary);
    if (!file)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Groups are added behind those already held, so loading twice without Clear in between leaves
    // each group in the list twice.
    m_groups.splice(m_groups.end(), Parse(bytes));
}

bool CMgrChannelGroup::Save()
{
    if (!WriteFileAtomically(GetFilePath(), Serialize(m_groups))) {
        ShowMessage(kMsgSaveFail);
        return false;
    }
    return true;
}

_tagChannelGroup* CMgrChannelGroup::FindGroup(const std::string& name)
{
    const std::string ansi = LookupName(name);
    // The first match wins. The returned pointer stays valid while other groups are added or
    // removed, as list nodes do not move, but not after this group is removed or the list cleared.
    for (_tagChannelGroup& group : m_groups) {
        if (group.nameAnsi == ansi)
            return &group;
    }
    return nullptr;
}

int CMgrChannelGroup::AddGroup(const std::string& name)
{
    if (FindGroup(name))
        return 0;
    _tagChannelGroup group;
    group.nameAnsi = StoredName(name);
    m_groups.push_back(std::move(group));
    // The result is not passed on: if the write fails, the operator sees Save's message, the group
    // stays in memory and 1 is still returned. The other editing calls treat a failed write alike.
    Save();
    return 1;
}

int CMgrChannelGroup::RemoveGroup(const std::string& name)
{
    const std::string ansi = LookupName(name);
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        if (it->nameAnsi == ansi) {
            m_groups.erase(it);
            Save();
            return 1;
        }
    }
    return 0;
}

int CMgrChannelGroup::AddChannel(const std::string& name, int deviceId, int channel)
{
    _tagChannelGroup* group = FindGroup(name);
    if (!group) {
        ShowMessage(kMsgNotFound);
        return 0;
    }
    if (!group->Add(deviceId, channel)) {
        ShowMessage(kMsgExists);
        return 0;
    }
    Save();
    return 1;
}

int CMgrChannelGroup::RemoveChannel(const std::string& name, int deviceId, int channel)
{
    _tagChannelGroup* group = FindGroup(name);
    if (!group || !group->Remove(deviceId, channel))
        return 0;
    Save();
    return 1;
}

int CMgrChannelGroup::RemoveChannelAt(const std::string& name, int index)
{
    _tagChannelGroup* group = FindGroup(name);
    if (!group || !group->RemoveAt(index))
        return 0;
    Save();
    return 1;
}

int CMgrChannelGroup::ContainsChannel(const std::string& name, int deviceId, int channel)
{
    _tagChannelGroup* group = FindGroup(name);
    return group ? group->Contains(deviceId, channel) : 0;
}

int CMgrChannelGroup::IndexOfChannel(const std::string& name, int deviceId, int channel)
{
    _tagChannelGroup* group = FindGroup(name);
    if (!group)
        return 0;
    for (int i = 0; i < group->GetCount(); ++i) {
        // Aggregate comparison of both fields, so the same channel number on another device does
        // not match.
        if (group->entries[static_cast<size_t>(i)] == _tagGroupChannel{deviceId, channel})
            return i;
    }
    return group->GetCount();
}
