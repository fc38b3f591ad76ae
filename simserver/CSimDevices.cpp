#include "CSimDevices.h"

#include "CSimFleet.h"
#include "CodePage.h"
#include "VaderId.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kQueryParams = 0x8104;
constexpr uint32_t kSetParams = 0x8103;
constexpr uint32_t kText = 0x8300;
constexpr uint32_t kParamReply = 0x0104;
constexpr size_t kIdnoBytes = 32;
constexpr size_t kMaxLog = 100000;

std::string Hex4(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", id);
    return text;
}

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

void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(v >> shift));
}

} // namespace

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

CSimDevices::CSimDevices(const CSimFleet& fleet)
{
    for (const SimCompany& company : fleet.Companies())
        for (const SimDevice& device : company.devices) {
            if (device.type != 0x6201)
                continue;
            std::vector<uint8_t> block = FromHex(device.paramBlockHex);
            m_paramBlocks[device.idNo] = block.empty() ? DefaultParamBlock() : block;
        }
}

bool CSimDevices::SetResult(const std::string& idNo, const std::string& what, const std::string& behaviour)
{
    const bool knownWhat = what == "setcfg" || what == "upgrade" || what == "2" || what == "17" || what == "20" ||
                           (what.size() == 6 && what.rfind("0x", 0) == 0);
    if (!knownWhat)
        return false;
    std::string key = idNo + " " + what;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(m_mutex);
    if (behaviour == "off") {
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
        if (behaviour.empty() || *end || code < 0 || code > 255)
            return false;
        steer.code = static_cast<int>(code);
    }
    m_steer[key] = steer;
    return true;
}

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

CSimDevices::Outcome CSimDevices::HandleCommand(int kind, const std::string& idNo, const uint8_t* body, size_t length)
{
    Outcome outcome;
    std::lock_guard lock(m_mutex);
    std::string what = std::to_string(kind);
    Steer steer = SteerFor(idNo, what);
    if (kind == 2 || kind == 17) {
        // id-no[32], text[256] in the legacy code page.
        if (length >= kIdnoBytes + 256) {
            const char* text = reinterpret_cast<const char*>(body + kIdnoBytes);
            m_texts[idNo].push_back((kind == 17 ? "tts:" : "text:") +
                                    AnsiToUtf8(std::string(text, strnlen(text, 256))));
        }
    } else if (kind == 20 && length >= kIdnoBytes + sizeof(_tagJT808ConfigData)) {
        _tagJT808ConfigData request;
        memcpy(&request, body + kIdnoBytes, sizeof(request));
        what = Hex4(request.messageId);
        const Steer byId = SteerFor(idNo, what);
        if (byId.code != -1 || byId.shortAnswer)
            steer = byId;
        const uint32_t bodyLength = std::min<uint32_t>(request.bodyLength, sizeof(request.body));
        _tagJT808ConfigData answer = request;
        const bool applies = steer.code <= 0 && !steer.shortAnswer;
        if (request.messageId == kQueryParams) {
            auto it = m_paramBlocks.find(idNo);
            const std::vector<uint8_t> block = it == m_paramBlocks.end() ? std::vector<uint8_t>{0} : it->second;
            memset(&answer, 0, sizeof(answer));
            answer.messageId = kParamReply;
            ++m_serial;
            answer.body[0] = static_cast<uint8_t>(m_serial >> 8);
            answer.body[1] = static_cast<uint8_t>(m_serial);
            const size_t n = std::min(block.size(), sizeof(answer.body) - 2);
            memcpy(answer.body + 2, block.data(), n);
            answer.bodyLength = static_cast<uint32_t>(n + 2);
        } else if (request.messageId == kSetParams && applies && bodyLength > 0) {
            m_paramBlocks[idNo].assign(request.body, request.body + bodyLength);
        } else if (request.messageId == kText && applies && bodyLength >= 2) {
            const char* text = reinterpret_cast<const char*>(request.body + 1);
            m_texts[idNo].push_back("0x8300/" + std::to_string(request.body[0]) + ":" +
                                    AnsiToUtf8(std::string(text, strnlen(text, bodyLength - 1))));
        }
        const auto* p = reinterpret_cast<const uint8_t*>(&answer);
        outcome.answer.assign(p, p + sizeof(answer));
    }
    if (m_log.size() < kMaxLog)
        m_log.push_back(idNo + ":" + what);
    if (steer.code == -2)
        outcome.reply = Reply::Silent;
    else
        outcome.result = steer.code;
    outcome.shortAnswer = steer.shortAnswer;
    return outcome;
}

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
