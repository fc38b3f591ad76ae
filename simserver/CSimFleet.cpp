/*
 * Reads the fleet file into companies, users, groups, devices and map marks, and looks records up
 * in them. LoadFile feeds a JSON pull parser in pieces and LoadJson hands it a text; both go
 * through Load, which lets CFleetReader fill local lists and moves them into the fleet once the
 * document has passed. The reader walks the document once, its methods taking the value the parser
 * stands at and leaving the parser behind it. SimTexts packs a device's key and text pairs into
 * one string, which its methods walk entry by entry.
 */
#include "simserver/CSimFleet.h"

#include "simserver/CSimJsonPull.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

// The list is made at the first call and lives to the end of the program, so the reference stays
// good.
const SimRoute::Points& SimRoute::Empty()
{
    static const Points none;
    return none;
}

namespace {

// Four raw bytes in the host's order, the form Split copies back.
void PutLength(std::string* block, size_t length)
{
    const auto value = static_cast<uint32_t>(length);
    block->append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

// An entry is a length, the key, a length and the text, without padding: "sim" and "12" take 4 + 3
// + 4 + 2 = 13 bytes, so the entry at 0 gives next = 13. at has to be the start of an entry. The
// views point into m_block and end with its next change.
void SimTexts::Split(size_t at, std::string_view* key, std::string_view* text, size_t* next) const
{
    uint32_t length = 0;
    // Lengths may lie at unaligned offsets, since keys and texts have arbitrary sizes; hence
    // memcpy.
    std::memcpy(&length, m_block.data() + at, sizeof length);
    *key = std::string_view(m_block).substr(at + sizeof length, length);
    at += sizeof length + length;
    std::memcpy(&length, m_block.data() + at, sizeof length);
    *text = std::string_view(m_block).substr(at + sizeof length, length);
    *next = at + sizeof length + length;
}

// Walks the entries from the front, so the cost grows with the block. The iterator holds copies of
// the key and text besides the entry's offset, which Set uses; without a match it stays as
// constructed, which the callers compare with end().
SimTexts::const_iterator SimTexts::find(std::string_view key) const
{
    const_iterator found;
    std::string_view entryKey, text;
    for (size_t at = 0, next = 0; at < m_block.size(); at = next) {
        Split(at, &entryKey, &text, &next);
        if (entryKey == key) {
            found.m_at = at;
            found.m_entry = {std::string(entryKey), std::string(text)};
            break;
        }
    }
    return found;
}

std::string SimTexts::at(std::string_view key) const
{
    const const_iterator it = find(key);
    if (it == end())
        throw std::out_of_range("no device text " + std::string(key));
    return it->second;
}

// Removes the old entry before adding the new one, so a key stands in the block once; a replaced
// key moves to the end. Entries behind the old one shift, so offsets in iterators taken earlier no
// longer fit.
void SimTexts::Set(std::string_view key, std::string_view text)
{
    const const_iterator old = find(key);
    if (old != end()) {
        std::string_view oldKey, oldText;
        size_t next = 0;
        Split(old.m_at, &oldKey, &oldText, &next);
        m_block.erase(old.m_at, next - old.m_at);
    }
    PutLength(&m_block, key.size());
    m_block.append(key);
    PutLength(&m_block, text.size());
    m_block.append(text);
}

namespace {

using Route = SimRoute::Points;

// A device of the demo fleet takes about 540 bytes of the file.
constexpr size_t kDeviceBytesAtLeast = 256;
// Caps the room asked for in advance at 1,048,576 devices, however long the text is.
constexpr size_t kMaxDevicesReserved = 1 << 20;

// The file is read as a stream of values into the fleet's own records: a
// key's value of another type than the key takes reads as the key's default
// ("" for a text, the default number, an empty list), a key given twice takes
// the later value, and keys the simulator does not know are skipped.
class CFleetReader {
public:
    explicit CFleetReader(CSimJsonPull* json) : m_json(*json) {}

    // The whole document; false on a fault of its JSON. *hasCompanies tells
    // whether it has a "companies" list.
    bool Read(std::vector<SimCompany>* companies, bool* hasCompanies, std::vector<SimMark>* marks, bool* hasMarks);

private:
    // Takes whole numbers within int's range and gives fallback for others, so 3000000000 does not
    // go through the cast. No Skip follows a failed read, here or in Double, Bool and Text, so
    // they depend on the parser passing a value of another type itself.
    int Int(int fallback);
    double Double(double fallback);
    bool Bool(bool fallback);
    void Text(std::string* text);
    void ReadRoute(SimRoute* route);
    void ReadUser(SimUser* user);
    void ReadGroup(SimGroup* group);
    void ReadDevice(SimDevice* device);
    void ReadTexts(SimTexts* texts);
    void ReadMark(SimMark* mark);
    void ReadCompany(SimCompany* company);

    CSimJsonPull& m_json;
    // Buffers reused from value to value. A nested Read method overwrites m_key, so a caller must
    // be done with its key before it calls down. ReadTexts uses m_innerKey and leaves m_key alone.
    std::string m_key, m_innerKey, m_text;
    Route m_points;
    SimTexts m_texts;
};

int CFleetReader::Int(int fallback)
{
    CSimJsonPull::Number number;
    if (!m_json.ReadNumber(&number) || !number.whole || number.integer < INT_MIN || number.integer > INT_MAX)
        return fallback;
    return static_cast<int>(number.integer);
}

double CFleetReader::Double(double fallback)
{
    CSimJsonPull::Number number;
    return m_json.ReadNumber(&number) ? number.AsDouble() : fallback;
}

bool CFleetReader::Bool(bool fallback)
{
    bool value = false;
    return m_json.ReadBool(&value) ? value : fallback;
}

void CFleetReader::Text(std::string* text)
{
    // Clearing matters for a repeated key: an earlier good value must not stay behind a later one
    // of another type.
    if (!m_json.ReadString(text))
        text->clear();
}

// "route": [[lon, lat], ...]; a point that is not a pair of numbers reads
// its missing or other values as 0.
void CFleetReader::ReadRoute(SimRoute* route)
{
    route->clear();
    if (!m_json.EnterArray())
        return;
    // m_points keeps its capacity from route to route; the copy at the end is made from the
    // finished list.
    m_points.clear();
    while (m_json.NextElement()) {
        // [5] reads as (5, 0), [1, 2, 3] as (1, 2) with the 3 skipped, and an element that is no
        // list as (0, 0). A point is added in each of these cases, so the positions in the list
        // hold.
        double point[2] = {0, 0};
        if (m_json.EnterArray())
            for (size_t i = 0; m_json.NextElement(); ++i) {
                if (i < 2)
                    point[i] = Double(0);
                else
                    m_json.Skip();
            }
        m_points.emplace_back(point[0], point[1]);
    }
    *route = Route(m_points.begin(), m_points.end());
}

// The caller has already added the record, so an element that is no object stays in the list as a
// user with default fields. Groups, devices, marks and companies are read the same way.
void CFleetReader::ReadUser(SimUser* user)
{
    if (!m_json.EnterObject())
        return;
    while (m_json.NextMember(&m_key)) {
        if (m_key == "name") {
            Text(&user->name);
        } else if (m_key == "password") {
            Text(&user->password);
        } else if (m_key == "shields") {
            // A repeated key replaces the list and does not add to it.
            user->shields.clear();
            if (m_json.EnterArray())
                while (m_json.NextElement())
                    user->shields.push_back(Int(0));
        } else {
            // The unknown value has to be passed before NextMember is called again, or the parser
            // would still stand at it.
            m_json.Skip();
        }
    }
}

void CFleetReader::ReadGroup(SimGroup* group)
{
    if (!m_json.EnterObject())
        return;
    while (m_json.NextMember(&m_key)) {
        if (m_key == "id")
            group->id = Int(0);
        else if (m_key == "name")
            Text(&group->name);
        else if (m_key == "parent")
            group->parent = Int(-1);
        else if (m_key == "route")
            ReadRoute(&group->route);
        else
            m_json.Skip();
    }
}

// The texts gather in one block that is then copied at its size.
void CFleetReader::ReadTexts(SimTexts* texts)
{
    // The buffer still holds the previous device's texts, so it is emptied even when the value
    // turns out to be no object; the copy below then leaves this device without texts.
    m_texts.clear();
    if (m_json.EnterObject())
        while (m_json.NextMember(&m_innerKey)) {
            m_json.DropByteOrderMark(&m_innerKey);
            // A text of another type is kept as an empty entry under its key. For a repeated key,
            // Set lets the later text replace the earlier one.
            Text(&m_text);
            m_texts.Set(m_innerKey, m_text);
        }
    *texts = m_texts;
}

// The device keys with a plain value: which field each one sets, and how.
enum class DeviceKey {
    kId,
    kName,
    kIdNo,
    kGroup,
    kChannels,
    kRoute,
    kPhaseS,
    kOnline,
    kCommandResult,
    kOfflineEveryS,
    kAlarmEveryS,
    kAlarmType,
    kAlarmForS,
    kAlarmFirstS,
    kType,
    kParamBlock,
    kTexts,
    kDamage,
    kDamageS,
    kMaintenance,
    kStatus1,
    kObd,
    // Any key that is not in the table below; ReadDevice skips its value.
    kOther
};

// Compares whole names, case included, so "idno" is kOther. A new key needs an enum value, a row
// here and a case in ReadDevice; without the row its value is skipped and no error is raised.
DeviceKey FindDeviceKey(std::string_view key)
{
    static constexpr std::pair<std::string_view, DeviceKey> kKeys[] = {
        {"id", DeviceKey::kId},
        {"name", DeviceKey::kName},
        {"idNo", DeviceKey::kIdNo},
        {"group", DeviceKey::kGroup},
        {"channels", DeviceKey::kChannels},
        {"route", DeviceKey::kRoute},
        {"phaseS", DeviceKey::kPhaseS},
        {"online", DeviceKey::kOnline},
        {"commandResult", DeviceKey::kCommandResult},
        {"offlineEveryS", DeviceKey::kOfflineEveryS},
        {"alarmEveryS", DeviceKey::kAlarmEveryS},
        {"alarmType", DeviceKey::kAlarmType},
        {"alarmForS", DeviceKey::kAlarmForS},
        {"alarmFirstS", DeviceKey::kAlarmFirstS},
        {"type", DeviceKey::kType},
        {"paramBlock", DeviceKey::kParamBlock},
        {"texts", DeviceKey::kTexts},
        {"damage", DeviceKey::kDamage},
        {"damageS", DeviceKey::kDamageS},
        {"maintenance", DeviceKey::kMaintenance},
        {"status1", DeviceKey::kStatus1},
        {"obd", DeviceKey::kObd},
    };
    for (const auto& [name, field] : kKeys)
        if (name == key)
            return field;
    return DeviceKey::kOther;
}

// The argument of Int and Bool applies when a key is there with a value of another type. A key
// that is absent leaves the field as SimDevice sets it, so the two defaults have to be kept in
// step.
void CFleetReader::ReadDevice(SimDevice* device)
{
    if (!m_json.EnterObject())
        return;
    while (m_json.NextMember(&m_key)) {
        switch (FindDeviceKey(m_key)) {
        case DeviceKey::kId:
            device->id = Int(0);
            break;
        case DeviceKey::kName:
            Text(&device->name);
            break;
        case DeviceKey::kIdNo:
            Text(&device->idNo);
            break;
        case DeviceKey::kGroup:
            device->group = Int(-1);
            break;
        case DeviceKey::kChannels:
            device->channels = Int(0);
            break;
        case DeviceKey::kRoute:
            ReadRoute(&device->route);
            break;
        case DeviceKey::kPhaseS:
            device->phaseS = Int(0);
            break;
        case DeviceKey::kOnline:
            // A value that is no boolean, such as "no" in quotes, reads as online.
            device->online = Bool(true);
            break;
        case DeviceKey::kCommandResult:
            device->commandResult = Int(0);
            break;
        case DeviceKey::kOfflineEveryS:
            device->offlineEveryS = Int(0);
            break;
        case DeviceKey::kAlarmEveryS:
            device->alarmEveryS = Int(0);
            break;
        case DeviceKey::kAlarmType:
            device->alarmType = Int(2);
            break;
        case DeviceKey::kAlarmForS:
            device->alarmForS = Int(0);
            break;
        case DeviceKey::kAlarmFirstS:
            device->alarmFirstS = Int(0);
            break;
        case DeviceKey::kType:
            device->type = Int(0);
            break;
        case DeviceKey::kParamBlock:
            Text(&device->paramBlockHex);
            break;
        case DeviceKey::kTexts:
            ReadTexts(&device->texts);
            break;
        case DeviceKey::kDamage:
            device->damage = Int(0);
            break;
        case DeviceKey::kDamageS:
            device->damageS = Int(0);
            break;
        case DeviceKey::kMaintenance: {
            bool inService = false;
            // Three states: true gives 1, false gives 0, and a value of another type gives -1,
            // which keeps false apart from a value that could not be read.
            device->maintenance = m_json.ReadBool(&inService) ? (inService ? 1 : 0) : -1;
            break;
        }
        case DeviceKey::kStatus1: {
            // A number beyond 64 bits reads as the default (the sound
            // vehicle's word), as a missing one does.
            const double word = Double(-1);
            // Casting a double outside int64_t's range is undefined, so the range is tested first.
            // The upper bound is excluded because 2^63 itself does not fit, while -2^63 does. A
            // fraction is cut off: 5.9 gives 5.
            device->status1 =
                word >= -9223372036854775808.0 && word < 9223372036854775808.0 ? static_cast<int64_t>(word) : -1;
            break;
        }
        case DeviceKey::kObd:
            device->obd = Bool(false);
            break;
        case DeviceKey::kOther:
            m_json.Skip();
            break;
        }
    }
}

// Coordinates stay texts as the file has them; nothing here parses them. A type or kind that is no
// whole number reads as 1.
void CFleetReader::ReadMark(SimMark* mark)
{
    if (!m_json.EnterObject())
        return;
    while (m_json.NextMember(&m_key)) {
        if (m_key == "name")
            Text(&mark->name);
        else if (m_key == "type")
            mark->type = Int(1);
        else if (m_key == "kind")
            mark->kind = Int(1);
        else if (m_key == "longitudes")
            Text(&mark->longitudes);
        else if (m_key == "latitudes")
            Text(&mark->latitudes);
        else if (m_key == "colour")
            Text(&mark->colour);
        else if (m_key == "address")
            Text(&mark->address);
        else if (m_key == "remark")
            Text(&mark->remark);
        else
            m_json.Skip();
    }
}

void CFleetReader::ReadCompany(SimCompany* company)
{
    if (!m_json.EnterObject())
        return;
    while (m_json.NextMember(&m_key)) {
        if (m_key == "name") {
            Text(&company->name);
        } else if (m_key == "users") {
            company->users.clear();
            if (m_json.EnterArray())
                while (m_json.NextElement())
                    ReadUser(&company->users.emplace_back());
        } else if (m_key == "groups") {
            company->groups.clear();
            if (m_json.EnterArray())
                while (m_json.NextElement())
                    ReadGroup(&company->groups.emplace_back());
        } else if (m_key == "devices") {
            // With 540,000 bytes left, the list gets room for 2,109 devices, about twice the 1,000
            // that such a text holds at 540 bytes each.
            company->devices.clear();
            // Room for the devices the rest of the text can hold at a few
            // hundred bytes each: the list is not copied as it grows, and
            // room never used is never touched (it costs no memory).
            company->devices.reserve(std::min<size_t>(m_json.BytesLeft() / kDeviceBytesAtLeast, kMaxDevicesReserved));
            if (m_json.EnterArray())
                while (m_json.NextElement())
                    ReadDevice(&company->devices.emplace_back());
        } else {
            m_json.Skip();
        }
    }
    // A device without a route of its own drives its line's (the last group
    // of its id that has one).
    std::map<int, const SimRoute*> lineRoutes;
    // Done after the whole company is read, because "devices" may stand before "groups" in the
    // file. The map points into company->groups, which must not grow or shrink while it is in use.
    for (const SimGroup& group : company->groups)
        if (!group.route.empty())
            lineRoutes[group.id] = &group.route;
    for (SimDevice& device : company->devices) {
        const auto line = lineRoutes.find(device.group);
        if (device.route.empty() && line != lineRoutes.end())
            device.route = *line->second;
    }
}

// Walks the top level. When the document is a list, its elements are skipped and *hasCompanies
// stays as the caller set it, so Load reports the missing "companies" list and not a JSON fault.
bool CFleetReader::Read(std::vector<SimCompany>* companies, bool* hasCompanies, std::vector<SimMark>* marks,
                        bool* hasMarks)
{
    CSimJsonPull::Kind kind = CSimJsonPull::Kind::kObject;
    if (!m_json.Begin(&kind))
        return false;
    const bool object = kind == CSimJsonPull::Kind::kObject;
    while (object ? m_json.NextMember(&m_key) : m_json.NextElement()) {
        if (object && m_key == "companies") {
            // For a repeated key the last one counts: a later "companies" that is no list drops
            // the earlier companies and sets the flag back to false.
            companies->clear();
            *hasCompanies = m_json.EnterArray();
            if (*hasCompanies)
                while (m_json.NextElement())
                    ReadCompany(&companies->emplace_back());
        } else if (object && m_key == "marks") {
            *hasMarks = true;
            // The flag is set by the key alone, so an empty list, or a value that is no list, is
            // told apart from a file without "marks".
            marks->clear();
            if (m_json.EnterArray())
                while (m_json.NextElement())
                    ReadMark(&marks->emplace_back());
        } else {
            m_json.Skip();
        }
    }
    // The loops above do not tell a fault from the end of a list; End gives the verdict on the
    // document.
    return m_json.End();
}

} // namespace

// Refuses a file at or over kMaxFleetFileBytes by its reported size, then parses it through
// source. The bound is tested again at the end, because the reported size need not be the size
// read.
bool CSimFleet::LoadFile(const std::string& path, std::string* error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = "cannot open fleet file " + path;
        return false;
    }
    if (file.size() >= kMaxFleetFileBytes) {
        *error = "fleet file " + path + " is too large";
        return false;
    }
    // The file is read in pieces as it is parsed, never held whole; a file
    // that grows while it is read (or reports no size) is read only up to
    // the same bound.
    long long total = 0;
    // Fills the parser's buffer and returns the bytes given: 0 at the end, on a read error or once
    // the bound is reached. It works on file and total by reference, so both are declared before
    // json and outlive it.
    auto source = [&file, &total](char* buffer, size_t capacity) -> size_t {
        const qint64 n = file.read(buffer, std::min<qint64>(static_cast<qint64>(capacity), kMaxFleetFileBytes - total));
        if (n <= 0)
            return 0;
        total += n;
        return static_cast<size_t>(n);
    };
    // A negative size is raised to 0 before the cast, which would make a huge number of it.
    CSimJsonPull json(source, 1 << 20, static_cast<size_t>(std::max<qint64>(file.size(), 0)));
    const bool parsed = Load(&json, error);
    // A file at the bound is too large whatever its bytes up to there are.
    if (!parsed) {
        // The parser may stop early at a fault, so the rest is read and thrown away just to count
        // it. An oversized file is then reported as too large and not as bad JSON.
        char rest[1 << 16];
        while (total < kMaxFleetFileBytes && source(rest, sizeof rest) > 0) {
        }
    }
    // source stops at the bound, so total reaches it exactly when the file is at least that long.
    if (total >= kMaxFleetFileBytes) {
        *error = "fleet file " + path + " is too large";
        return false;
    }
    return parsed;
}

bool CSimFleet::LoadJson(const std::string& json, std::string* error)
{
    CSimJsonPull reader(json.data(), json.size());
    return Load(&reader, error);
}

// Reads into locals and moves them in after both checks, so a document refused here leaves the
// fleet as it was. A successful load replaces the lists, and pointers got from FindUser and
// FindDevice before it must not be used any more.
bool CSimFleet::Load(CSimJsonPull* json, std::string* error)
{
    std::vector<SimCompany> companies;
    std::vector<SimMark> marks;
    bool hasCompanies = false, hasMarks = false;
    CFleetReader reader(json);
    if (!reader.Read(&companies, &hasCompanies, &marks, &hasMarks)) {
        *error = std::string("fleet file is not JSON: ") + CSimJsonPull::ErrorText(json->GetError());
        return false;
    }
    if (!hasCompanies) {
        *error = "fleet file has no \"companies\" list";
        return false;
    }
    m_companies = std::move(companies);
    m_marks = std::move(marks);
    m_hasMarks = hasMarks;
    return true;
}

// Goes on to later companies when the user is not found, so companies that share a name are
// searched as one. The pointer leads into m_companies and holds until the next load.
const SimUser* CSimFleet::FindUser(const std::string& company, const std::string& user) const
{
    for (const SimCompany& c : m_companies) {
        if (c.name != company)
            continue;
        for (const SimUser& u : c.users)
            if (u.name == user)
                return &u;
    }
    return nullptr;
}

// Compares the id-no in full, case included, and returns the first match in file order; null means
// the fleet has no such device.
const SimDevice* CSimFleet::FindDevice(const std::string& idNo) const
{
    for (const auto& company : m_companies)
        for (const auto& device : company.devices)
            if (device.idNo == idNo)
                return &device;
    return nullptr;
}
