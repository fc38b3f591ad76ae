/*
 * Plays the device side of the command protocol: it takes a command's raw body, changes the state
 * kept for that device and builds the bytes the device would answer. The constructor copies what
 * it needs from the fleet; HandleCommand then picks a branch by command kind, passing area
 * messages to HandleAreaMessage and recorder commands to RecorderAnswer. SetResult stores steering
 * that HandleCommand looks up first, since a steered error code can keep a change from being
 * applied. The private helpers work on the shared maps without locking, so a public method has to
 * hold m_mutex when it calls them.
 */
#include "simserver/CSimDevices.h"

#include "base/CodePage.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimFleet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kQueryParams = 0x8104;
constexpr uint32_t kSetParams = 0x8103;
constexpr uint32_t kText = 0x8300;
constexpr uint32_t kParamReply = 0x0104;
constexpr size_t kIdnoBytes = 32;
// The command log stops growing at this many entries; later commands still run but are not logged.
constexpr size_t kMaxLog = 100000;

// Lower-case digits, as in the keys SteerFor looks up. An id above 0xffff prints more than four
// digits, and 16 characters still hold the longest.
std::string Hex4(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", id);
    return text;
}

// Two digits make a byte, so "0a1f" gives 0x0a, 0x1f; an odd last digit is dropped. A pair that
// does not read as hex empties the whole result, which the constructor takes as no block given.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned byte = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &byte) != 1)
            return {};
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return bytes;
}

// High byte first, the order parameter blocks use: 6608 (0x19d0) is written as 00 00 19 d0.
void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(v >> shift));
}

using ParamItems = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

// The items of a parameter block: a count byte, then per item a big-endian
// 32-bit id, a length byte and the value. False when an item passes the end.
bool ReadParamItems(const uint8_t* block, size_t length, ParamItems* items)
{
    items->clear();
    // An empty block has no count byte to read, so it is refused; a block of one zero byte reads
    // as no items.
    if (length == 0)
        return false;
    size_t at = 1;
    for (unsigned i = 0; i < block[0]; ++i) {
        // at stays within length, so these subtractions cannot wrap, and the first test has to
        // come before block[at + 4] is read. An item with a 4-byte value takes 9 bytes, so with 8
        // bytes left it is refused.
        if (length - at < 5 || length - at - 5 < block[at + 4])
            return false;
        const uint8_t* value = block + at + 5;
        items->emplace_back(static_cast<uint32_t>(block[at]) << 24 | static_cast<uint32_t>(block[at + 1]) << 16 |
                                static_cast<uint32_t>(block[at + 2]) << 8 | block[at + 3],
                            std::vector<uint8_t>(value, value + block[at + 4]));
        at += 5 + block[at + 4];
    }
    return true;
}

// A terminal applies 0x8103 item by item, as JT/T 808 terminals do: every
// item given takes its value (added when the terminal had none), the
// others keep theirs. False, nothing changed, for a body whose items pass
// its end or a result of more than 255 items or maxBytes bytes.
bool MergeParamBlock(const uint8_t* body, size_t length, size_t maxBytes, std::vector<uint8_t>* stored)
{
    ParamItems given, kept;
    if (!ReadParamItems(body, length, &given))
        return false;
    // A stored block that does not read counts as empty, and the given items alone make up the new
    // one.
    if (!ReadParamItems(stored->data(), stored->size(), &kept))
        kept.clear();
    // Items are matched by id and keep their stored place; new ids go to the end. With 0x0001 and
    // 0x0029 stored, a body giving 0x0029 and 0x0030 leaves 0x0001, the new 0x0029, then 0x0030.
    // An id given twice takes the later value.
    for (auto& item : given) {
        auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == item.first; });
        if (same == kept.end())
            kept.push_back(std::move(item));
        else
            same->second = std::move(item.second);
    }
    // The count is written as one byte, which cannot hold 256.
    if (kept.size() > 255)
        return false;
    std::vector<uint8_t> merged{static_cast<uint8_t>(kept.size())};
    for (const auto& [id, value] : kept) {
        PutU32(&merged, id);
        merged.push_back(static_cast<uint8_t>(value.size()));
        merged.insert(merged.end(), value.begin(), value.end());
    }
    // stored is replaced after this last test, so a refused merge leaves the old block whole.
    if (merged.size() > maxBytes)
        return false;
    *stored = std::move(merged);
    return true;
}

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// Copies the bytes as they lie, which gives a little-endian value on a little-endian host; memcpy
// also allows an unaligned p.
int32_t Le32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
void SetLe32(uint8_t* p, int32_t v)
{
    memcpy(p, &v, 4);
}

// Set and delete ids differ in bit 0, so clearing it gives both one name: 0x8602 and 0x8603 are
// "rectangle". The name is part of the m_areas key, which is how a delete finds what a set stored.
const char* ShapeName(uint32_t setOrDelete)
{
    switch (setOrDelete & ~1u) {
    case 0x8600:
        return "circle";
    case 0x8602:
        return "rectangle";
    case 0x8604:
        return "polygon";
    default:
        return "route";
    }
}

// One area of a set message from at: its line, or empty when the body
// ends early; at moves past it.
std::string ReadArea(uint32_t id, const uint8_t* b, size_t length, size_t* at, uint32_t* number)
{
    size_t p = *at;
    // Bytes are tested for before they are read, with p as the local position; the caller's at
    // moves when the whole area has been read.
    const auto need = [&](size_t n) { return p + n <= length; };
    if (!need(6))
        return {};
    *number = Be32(b + p);
    const uint16_t attribute = Be16(b + p + 4);
    p += 6;
    char head[64];
    std::snprintf(head, sizeof(head), "%s:%u:0x%04x:", ShapeName(id), *number, attribute);
    std::string line = head;
    const auto point = [&](size_t q) { return std::to_string(Be32(b + q)) + "," + std::to_string(Be32(b + q + 4)); };
    const auto timeSpeed = [&](bool speed) {
        // Bit 0 of the attribute means 12 bytes of times follow, bit 1 means 3 bytes of speed
        // limits. They are stepped over and not put into the line: attribute 0x0003 moves p by 15.
        if (attribute & 1) {
            if (!need(12))
                return false;
            p += 12;
        }
        if (speed && (attribute & 2)) {
            if (!need(3))
                return false;
            p += 3;
        }
        return true;
    };
    if (id == 0x8600 || id == 0x8602) {
        // A circle is a centre and a radius, 12 bytes; a rectangle is two points, 16 bytes.
        const size_t n = id == 0x8600 ? 12 : 16;
        if (!need(n))
            return {};
        line += point(p);
        if (id == 0x8600)
            line += " r=" + std::to_string(Be32(b + p + 8));
        else
            line += ";" + point(p + 8);
        p += n;
        if (!timeSpeed(true))
            return {};
    } else {
        // A route has no speed field at this level, so bit 1 is passed over for it; its segments
        // bring their own.
        if (!timeSpeed(id == 0x8604) || !need(2))
            return {};
        const int count = Be16(b + p);
        p += 2;
        for (int i = 0; i < count; ++i) {
            if (id == 0x8604) {
                if (!need(8))
                    return {};
                line += (i ? ";" : "") + point(p);
                p += 8;
                continue;
            }
            if (!need(18))
                return {};
            const uint8_t segment = b[p + 17];
            line += (i ? ";" : "") + point(p + 8) + "/" + std::to_string(segment);
            // Bit 0 of the segment's flags adds 4 bytes and bit 1 adds 3, so flags 0x03 make a
            // turn of 25 bytes. These extra bytes are not tested before the step, hence the check
            // of p after it.
            p += 18 + ((segment & 1) ? 4 : 0) + ((segment & 2) ? 3 : 0);
            if (p > length)
                return {};
        }
    }
    *at = p;
    return line;
}

} // namespace

// The first byte is the item count and has to match the calls below; an item added without raising
// it would not be reached by ReadParamItems. Four numbers of 9 bytes and texts of 11 and 15 bytes
// make 63 bytes with the count.
std::vector<uint8_t> CSimDevices::DefaultParamBlock()
{
    // Heartbeat 30 s, TCP time-out 10 s, APN "cmnet", main server
    // "127.0.0.1", TCP port 6608, default report interval 30 s.
    std::vector<uint8_t> block{6};
    auto dword = [&](uint32_t id, uint32_t value) {
        PutU32(&block, id);
        block.push_back(4);
        PutU32(&block, value);
    };
    auto text = [&](uint32_t id, const std::string& value) {
        PutU32(&block, id);
        // The length counts the closing zero byte: "cmnet" is stored with length 6.
        block.push_back(static_cast<uint8_t>(value.size() + 1));
        block.insert(block.end(), value.begin(), value.end());
        block.push_back(0);
    };
    dword(0x0001, 30);
    dword(0x0002, 10);
    text(0x0010, "cmnet");
    text(0x0013, "127.0.0.1");
    dword(0x0018, 6608);
    dword(0x0029, 30);
    return block;
}

// Copies the facts out of the fleet, so later commands do not look into it. When two devices share
// an id-no, the later one's facts stand.
CSimDevices::CSimDevices(const CSimFleet& fleet)
{
    for (const SimCompany& company : fleet.Companies())
        for (const SimDevice& device : company.devices) {
            auto text = [&](const char* key) {
                const auto it = device.texts.find(key);
                return it == device.texts.end() ? std::string() : it->second;
            };
            m_facts[device.idNo] = {device.id,   device.type,    device.channels,
                                    device.name, text("driver"), text("authority")};
            // Other types start without a parameter block; until a set message reaches them, a
            // query is answered with an item count of 0.
            if (device.type != 0x6201)
                continue;
            std::vector<uint8_t> block = FromHex(device.paramBlockHex);
            m_paramBlocks[device.idNo] = block.empty() ? DefaultParamBlock() : block;
        }
}

// Stores how one device answers one command, under the lower-cased key "IDNO WHAT" that SteerFor
// builds the same way. A new behaviour replaces the old one whole: "short" followed by "3" leaves
// code 3 and no short answer.
bool CSimDevices::SetResult(const std::string& idNo, const std::string& what, const std::string& behaviour)
{
    // The order of the tests matters: stoi throws on text without digits, so it runs after length
    // and digits are checked. "1" to "22" pass, "0" and "23" do not.
    const bool knownKind = !what.empty() && what.size() <= 2 &&
                           what.find_first_not_of("0123456789") == std::string::npos && std::stoi(what) >= 1 &&
                           std::stoi(what) <= 22;
    const bool knownWhat =
        what == "setcfg" || what == "upgrade" || knownKind || (what.size() == 6 && what.rfind("0x", 0) == 0);
    if (!knownWhat)
        return false;
    std::string key = idNo + " " + what;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(m_mutex);
    if (behaviour == "off") {
        // Removing steering that was not set also counts as done.
        m_steer.erase(key);
        return true;
    }
    Steer steer;
    if (behaviour == "silent")
        steer.code = -2;
    else if (behaviour == "short")
        steer.shortAnswer = true;
    else {
        char* end = nullptr;
        const long code = strtol(behaviour.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
        // refused. 255 passes, 256 does not.
        if (behaviour.empty() || *end || code < 0 || code > 255)
            return false;
        steer.code = static_cast<int>(code);
    }
    m_steer[key] = steer;
    return true;
}

// Takes no lock: HandleCommand and ResultFor call it with m_mutex held, and one thread cannot lock
// a std::mutex twice. Without an entry the result is a default Steer, code -1.
CSimDevices::Steer CSimDevices::SteerFor(const std::string& idNo, const std::string& what) const
{
    std::string key = idNo + " " + what;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    auto it = m_steer.find(key);
    return it == m_steer.end() ? Steer{} : it->second;
}

int CSimDevices::ResultFor(const std::string& idNo, const std::string& what) const
{
    std::lock_guard lock(m_mutex);
    return SteerFor(idNo, what).code;
}

// Works in a fixed order under one lock: look up the steering, apply or answer the command, log
// it, then put the steering into the outcome. A text or JT/T 808 body too short for its record is
// passed over but still logged.
CSimDevices::Outcome CSimDevices::HandleCommand(int kind, const std::string& idNo, const uint8_t* body, size_t length)
{
    Outcome outcome;
    std::lock_guard lock(m_mutex);
    std::string what = std::to_string(kind);
    Steer steer = SteerFor(idNo, what);
    if (kind == 2 || kind == 17) {
        // id-no[32], text[256] in the legacy code page.
        if (length >= kIdnoBytes + 256) {
            // The text may fill its 256 bytes without an end mark, so strnlen bounds it.
            const char* text = reinterpret_cast<const char*>(body + kIdnoBytes);
            m_texts[idNo].push_back((kind == 17 ? "tts:" : "text:") +
                                    AnsiToUtf8(std::string(text, strnlen(text, 256))));
        }
    } else if (kind == 20 && length >= kIdnoBytes + sizeof(_tagJT808ConfigData)) {
        _tagJT808ConfigData request;
        memcpy(&request, body + kIdnoBytes, sizeof(request));
        what = Hex4(request.messageId);
        // Steering by message id goes before steering by kind. With "20" set to 3 and "0x8103" to
        // 0, a 0x8103 message is applied and a 0x8300 one is not.
        const Steer byId = SteerFor(idNo, what);
        if (byId.code != -1 || byId.shortAnswer)
            steer = byId;
        // The record's own length field may exceed the body array, so it is clamped before the
        // readers below use it.
        const uint32_t bodyLength = std::min<uint32_t>(request.bodyLength, sizeof(request.body));
        // A message that gets no answer of its own below is answered with the request's record.
        _tagJT808ConfigData answer = request;
        // Unsteered (-1), silent (-2) and code 0 carry out the change, so a silent device obeys
        // without answering. An error code or a short answer leaves parameters, areas and texts as
        // they were.
        const bool applies = steer.code <= 0 && !steer.shortAnswer;
        if (request.messageId == kQueryParams) {
            auto it = m_paramBlocks.find(idNo);
            const std::vector<uint8_t> block = it == m_paramBlocks.end() ? std::vector<uint8_t>{0} : it->second;
            memset(&answer, 0, sizeof(answer));
            answer.messageId = kParamReply;
            // One counter serves the devices together: the first answer carries 1, and 65535 is
            // followed by 0.
            ++m_serial;
            answer.body[0] = static_cast<uint8_t>(m_serial >> 8);
            answer.body[1] = static_cast<uint8_t>(m_serial);
            // The serial takes two bytes of the body, so a longer block is cut here. Merged blocks
            // were held to this limit; the size of one from the fleet file is not checked when it
            // is loaded.
            const size_t n = std::min(block.size(), sizeof(answer.body) - 2);
            memcpy(answer.body + 2, block.data(), n);
            answer.bodyLength = static_cast<uint32_t>(n + 2);
        } else if (request.messageId == kSetParams && applies) {
            // A block that does not read, or would not fit an answer, is
            // refused and changes nothing.
            if (!MergeParamBlock(request.body, bodyLength, sizeof(answer.body) - 2, &m_paramBlocks[idNo]))
                outcome.result = 1;
        } else if (request.messageId == 0x8107) {
            // Terminal attributes: type, maker, model, terminal id, ICCID,
            // hardware and firmware versions, GNSS and communication bits.
            const DeviceFacts facts = m_facts.count(idNo) ? m_facts.at(idNo) : DeviceFacts{};
            memset(&answer, 0, sizeof(answer));
            answer.messageId = 0x0107;
            uint8_t* b = answer.body;
            b[1] = 0x06; // passenger and dangerous-goods vehicle, with a card reader
            memcpy(b + 2, "ZUQ01", 5);
            memcpy(b + 7, "ZT-808", 6);
            // Cut to the 7 bytes between offsets 27 and 34; the memset above leaves a shorter id
            // padded with zeros.
            const std::string tid = idNo.substr(0, 7);
            memcpy(b + 27, tid.data(), tid.size());
            memcpy(b + 34, "8986012345", 10);
            // From byte 44 on the fields move with the version texts, each led by a length byte.
            // Device 7 has "HW1.7" (5 bytes) and "FW3.2.1" (7), so the two flag bytes are at 58
            // and 59 and the body is 60 bytes long.
            const std::string hw = "HW1." + std::to_string(facts.id), fw = "FW3.2.1";
            b[44] = static_cast<uint8_t>(hw.size());
            memcpy(b + 45, hw.data(), hw.size());
            b[45 + hw.size()] = static_cast<uint8_t>(fw.size());
            memcpy(b + 46 + hw.size(), fw.data(), fw.size());
            b[46 + hw.size() + fw.size()] = 0x03; // GPS and BeiDou
            b[47 + hw.size() + fw.size()] = 0x02; // GSM
            answer.bodyLength = static_cast<uint32_t>(48 + hw.size() + fw.size());
        } else if (request.messageId == 0x8702) {
            // Driver identity: card inserted, read, the driver of the device.
            const DeviceFacts facts = m_facts.count(idNo) ? m_facts.at(idNo) : DeviceFacts{};
            memset(&answer, 0, sizeof(answer));
            answer.messageId = 0x0702;
            uint8_t* b = answer.body;
            const uint8_t head[] = {1, 26, 12, 1, 8, 30, 0, 0};
            memcpy(b, head, sizeof(head));
            // The fleet's names, in the terminal's code page, each within
            // its length byte's field.
            const std::string name =
                Utf8ToAnsi(facts.driver.empty() ? "Driver " + std::to_string(facts.id) : facts.driver, 20);
            // The name's length moves the fields behind it: 20 bytes for the certificate number, a
            // length byte, the authority and 6 bytes of validity. A name of 8 bytes and an
            // authority of 16 put the authority's length at 37 and make a body of 60 bytes.
            b[8] = static_cast<uint8_t>(name.size());
            memcpy(b + 9, name.data(), name.size());
            const std::string cert = "QC" + idNo.substr(0, 18);
            memcpy(b + 9 + name.size(), cert.data(), cert.size());
            const std::string authority =
                Utf8ToAnsi(facts.authority.empty() ? std::string("Transport Office") : facts.authority, 40);
            b[29 + name.size()] = static_cast<uint8_t>(authority.size());
            memcpy(b + 30 + name.size(), authority.data(), authority.size());
            const uint8_t validity[] = {30, 12, 31, 0, 0, 0};
            memcpy(b + 30 + name.size() + authority.size(), validity, 6);
            answer.bodyLength = static_cast<uint32_t>(36 + name.size() + authority.size());
        } else if (request.messageId >= 0x8600 && request.messageId <= 0x8607 && applies) {
            HandleAreaMessage(idNo, request.messageId, request.body, bodyLength);
        } else if (request.messageId == kText && applies && bodyLength >= 2) {
            // The first body byte is kept as a number in front of the text, which takes the other
            // bodyLength - 1 bytes.
            const char* text = reinterpret_cast<const char*>(request.body + 1);
            m_texts[idNo].push_back("0x8300/" + std::to_string(request.body[0]) + ":" +
                                    AnsiToUtf8(std::string(text, strnlen(text, bodyLength - 1))));
        }
        const auto* p = reinterpret_cast<const uint8_t*>(&answer);
        outcome.answer.assign(p, p + sizeof(answer));
    } else if (kind != 2 && kind != 17 && kind != 20) {
        const bool applies = steer.code <= 0 && !steer.shortAnswer;
        // Kinds 5, 9 and 11 are queries, so their answer is built even under an error code; kinds
        // that change state are passed over then.
        if (applies || kind == 5 || kind == 9 || kind == 11)
            RecorderAnswer(kind, idNo, body, length, &outcome);
    }
    // For a whole kind 20 body what holds the message id by now, so the entry reads "IDNO:0x8103"
    // and not "IDNO:20".
    if (m_log.size() < kMaxLog)
        m_log.push_back(idNo + ":" + what);
    if (steer.code == -2)
        outcome.reply = Reply::Silent;
    else
        outcome.result = steer.code;
    outcome.shortAnswer = steer.shortAnswer;
    return outcome;
}

// Runs with m_mutex held by HandleCommand. New areas gather in a local map and reach m_areas when
// the whole body has been read.
void CSimDevices::HandleAreaMessage(const std::string& idNo, uint32_t id, const uint8_t* b, size_t length)
{
    const std::string key = idNo + " " + ShapeName(id);
    if (id & 1) {
        // Delete: count, then the numbers; count 0 deletes all.
        if (length < 1 || length < 1 + 4u * b[0])
            return;
        if (b[0] == 0)
            m_areas[key].clear();
        for (int i = 0; i < b[0]; ++i)
            m_areas[key].erase(Be32(b + 1 + 4 * i));
        return;
    }
    std::map<uint32_t, std::string> areas;
    size_t at = 0;
    // Polygon and route messages carry one area and no such attribute, so they run as an append of
    // one.
    int attribute = 1;
    int count = 1;
    if (id == 0x8600 || id == 0x8602) {
        if (length < 2)
            return;
        attribute = b[0];
        count = b[1];
        at = 2;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t number = 0;
        const std::string line = ReadArea(id, b, length, &at, &number);
        if (line.empty())
            return; // a malformed body changes nothing
        areas[number] = line;
    }
    // With areas 1 and 2 kept and 2 and 3 sent, update leaves 2 and 3, append leaves 1, 2 and 3,
    // and modify changes 2 and drops the sent 3. An update with a count of 0 empties the shape.
    std::map<uint32_t, std::string>& kept = m_areas[key];
    if (attribute == 0)
        kept = areas; // update: replaces the shape's areas
    else if (attribute == 1)
        for (auto& [number, line] : areas)
            kept[number] = line; // append
    else
        for (auto& [number, line] : areas)
            if (kept.count(number))
                kept[number] = line; // modify: only areas the terminal has
}

std::vector<std::string> CSimDevices::Areas(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const char* shape : {"circle", "rectangle", "polygon", "route"}) {
        auto it = m_areas.find(idNo + " " + shape);
        if (it != m_areas.end())
            for (const auto& [number, line] : it->second)
                out.push_back(line);
    }
    return out;
}

// Runs with m_mutex held. The numbers in these bodies are little-endian, unlike those of JT/T 808
// messages. A device the fleet does not have works with default facts, id 0.
void CSimDevices::RecorderAnswer(int kind, const std::string& idNo, const uint8_t* body, size_t length,
                                 Outcome* outcome)
{
    const DeviceFacts facts = m_facts.count(idNo) ? m_facts.at(idNo) : DeviceFacts{};
    std::vector<int32_t>& flow = m_flow[idNo];
    // Filled at the device's first recorder command. Device 7 starts with 1241 used today and
    // 46378 this month, which is 12.41 MB and 463.78 MB.
    if (flow.empty()) {
        // Monitoring on, 1024 MB a month, settled on the 1st, 50 MB a day,
        // 80 %; used today and this month in hundredths of MB.
        flow = {1, 1024, 1, 50, 0, 80, 1234 + facts.id, 45678 + facts.id * 100};
    }
    switch (kind) {
    case 1:
        if (length >= 64 + 148) {
            const char* text = reinterpret_cast<const char*>(body + 64);
            m_texts[idNo].push_back("sms:" + AnsiToUtf8(std::string(text, strnlen(text, 148))));
        }
        break;
    case 5: {
        // The status record is written by offset over zeros, so fields not set below read as 0.
        std::vector<uint8_t> r(380, 0);
        const std::string version = "V2.3." + std::to_string(facts.id);
        memcpy(r.data(), version.data(), version.size());
        // A fleet entry without a type answers as 0x6001; the low byte goes first, 01 at 128 and
        // 60 at 129.
        const int type = facts.type ? facts.type : 0x6001;
        r[128] = static_cast<uint8_t>(type);
        r[129] = static_cast<uint8_t>(type >> 8);
        r[132] = 2;
        r[133] = static_cast<uint8_t>(facts.channels);
        SetLe32(r.data() + 172, 1);
        SetLe32(r.data() + 176, facts.id % 5);
        const std::string mobile = "10.64.0." + std::to_string(facts.id % 250 + 1);
        memcpy(r.data() + 184, mobile.data(), mobile.size());
        SetLe32(r.data() + 216, facts.id % 2);
        memcpy(r.data() + 256, "192.168.1.20", 12);
        const int32_t disks[] = {93150, 41275, 46575, 30020};
        memcpy(r.data() + 288, disks, sizeof(disks));
        // One bit per channel from bit 0 on: 4 channels give 0xf.
        SetLe32(r.data() + 352, static_cast<int32_t>((1u << facts.channels) - 1));
        SetLe32(r.data() + 356, 0x1);
        SetLe32(r.data() + 360, facts.id);
        outcome->answer = r;
        break;
    }
    case 9:
    case 10: {
        if (length < 36)
            break;
        // Settings are kept per device and channel; the channel is the number behind the id-no.
        const std::string key = idNo + " " + std::to_string(Le32(body + 32));
        std::vector<uint8_t>& motion = m_motion[key];
        if (motion.empty()) {
            motion.assign(44, 0);
            for (int r = 2; r <= 4; ++r)
                SetLe32(motion.data() + 4 * r, 0x0F0); // columns 3 to 6
            SetLe32(motion.data() + 36, 1);
            SetLe32(motion.data() + 40, 1);
        }
        // Kind 10 replaces the 44 bytes whole, taken from behind the channel; a shorter body
        // leaves what was kept.
        if (kind == 10 && length >= 80)
            motion.assign(body + 36, body + 80);
        if (kind == 9)
            outcome->answer = motion;
        break;
    }
    case 11: {
        outcome->answer.resize(32);
        memcpy(outcome->answer.data(), flow.data(), 32);
        break;
    }
    case 12:
        // Takes over the six settings; the used amounts in flow[6] and flow[7] stay.
        if (length >= 56)
            for (int i = 0; i < 6; ++i)
                flow[i] = Le32(body + 32 + 4 * i);
        break;
    case 13:
        flow[6] = flow[7] = 0;
        break;
    case 14:
        // The counter holds hundredths of MB, so a given 500 is kept as 50000.
        if (length >= 36)
            flow[7] = Le32(body + 32) * 100;
        break;
    default:
        break;
    }
}

// Returns a copy, since a reference would be read after the lock is gone. A device without a block
// gives an empty vector.
std::vector<uint8_t> CSimDevices::ParamBlock(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_paramBlocks.find(idNo);
    return it == m_paramBlocks.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<std::string> CSimDevices::Texts(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_texts.find(idNo);
    return it == m_texts.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> CSimDevices::CommandLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}
