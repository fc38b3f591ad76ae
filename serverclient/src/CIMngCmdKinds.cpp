/*
 * Lays out the request body of each command kind and takes in the answers of the kinds that keep
 * one. The constructors copy the caller's data, so nothing the caller passed in is read once they
 * return. CIMngCmdMgr::Send then calls FillBody once, before the command is queued, and counts the
 * returned length into the packet length; resends repeat the stored packet and never build the
 * body again. TakeAnswer runs later on the manager thread, after the reply has been matched to its
 * command, and the kept record is what the outcome message points into.
 */
#include "serverclient/src/CIMngCmdKinds.h"

#include "protocol/WireBytes.h"

#include <cstring>

// ---- Kinds ------------------------------------------------------------------

bool FitsDatagram(int kind, int count)
{
    const MngCmdKindInfo* info = FindMngCmdKind(kind);
    // Without the count test, -1 would become 4294967295 in the cast below.
    if (!info || count < 0)
        return false;
    // Each list entry adds 4 bytes to the kind's own size. The sum is taken in 64 bits: a count of
    // 0x40000000 times 4 would wrap to 0 in 32 bits and pass as an empty list.
    return info->bodyBytes + uint64_t{static_cast<uint32_t>(count)} * 4 <= kMngCmdMaxBodyBytes;
}

CIMngCmdSMS::CIMngCmdSMS(const char* idNo, int value, const char* number, const char* text)
    : CIMngCmd(1, idNo), m_value(value), m_number(CommandText(number)), m_text(CommandText(text))
{
}

// m_value has no place in this body; it only comes back to the caller as Result2.
size_t CIMngCmdSMS::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);        // id-no
    PutText(dest, 32, 32, m_number);     // number
    // The limit counts encoded bytes, so a character that takes two bytes counts twice. The field
    // still occupies 148 bytes, which gives the returned 64 + 148 = 212.
    PutText(dest, 64, 148, m_text, 140); // text, at most 140 characters
    return 212;
}

CIMngCmdText::CIMngCmdText(const char* idNo, const char* text, int kind)
    : CIMngCmd(kind, idNo), m_text(CommandText(text))
{
}

size_t CIMngCmdText::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutText(dest, 32, 256, m_text);
    return 288;
}

CIMngCmdPtz::CIMngCmdPtz(const char* idNo, int channel, int action, int speed, int value)
    : CIMngCmd(3, idNo), m_channel(channel), m_action(action), m_speed(speed), m_value(value)
{
}

// Negative arguments go out as their two's complement bits, so -1 is sent as 0xFFFFFFFF.
size_t CIMngCmdPtz::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_channel));
    PutU32(dest, 36, static_cast<uint32_t>(m_action));
    PutU32(dest, 40, static_cast<uint32_t>(m_speed));
    PutU32(dest, 44, static_cast<uint32_t>(m_value));
    return 48;
}

CIMngCmdCtrl::CIMngCmdCtrl(const char* idNo, int code, const char* text, const char* password)
    : CIMngCmd(4, idNo), m_code(code), m_text(CommandText(text)), m_digest(PasswordDigest(password))
{
}

size_t CIMngCmdCtrl::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_code));
    PutText(dest, 36, 256, m_text);
    // A digest fills 32 of the 256 bytes; an empty or null password gives an empty text here.
    PutText(dest, 292, 256, m_digest); // password digest
    return 548;
}

size_t CIMngCmdReadStatus::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    return 32;
}

bool CIMngCmdReadStatus::TakeAnswer(const uint8_t* body, size_t length)
{
    // Only an exact record is kept. On any other length m_answer keeps its zeros, and
    // HandleDatagram reports kBadReply unless the server's result is already an error.
    if (length != sizeof(m_answer))
        return false;
    memcpy(m_answer, body, length);
    return true;
}

CIMngCmdChangeUsrPwd::CIMngCmdChangeUsrPwd(const char* oldPassword, const char* newPassword)
    : CIMngCmd(6, nullptr), m_old(CommandText(oldPassword)), m_new(CommandText(newPassword))
{
}

size_t CIMngCmdChangeUsrPwd::FillBody(uint8_t* dest) const
{
    // The digests are made here and not in the constructor, because the message has to give back
    // the plain texts from m_old and m_new.
    PutText(dest, 0, 256, PasswordDigest(m_old.c_str()));   // digest of the old password
    PutText(dest, 256, 256, PasswordDigest(m_new.c_str())); // digest of the new password
    return 512;
}

CIMngCmdGpsInterval::CIMngCmdGpsInterval(const char* idNo, int v1, int v2, int v3, int v4)
    : CIMngCmd(7, idNo), m_values{static_cast<uint32_t>(v1), static_cast<uint32_t>(v2), static_cast<uint32_t>(v3),
                                  static_cast<uint32_t>(v4)}
{
}

size_t CIMngCmdGpsInterval::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    for (int i = 0; i < 4; ++i)
        PutU32(dest, 32 + 4 * i, m_values[i]);
    return 48;
}

CIMngCmdCheckCtrlUsr::CIMngCmdCheckCtrlUsr(const char* userName, const char* password)
    : CIMngCmd(8, nullptr), m_userName(CommandText(userName)), m_digest(PasswordDigest(password))
{
}

size_t CIMngCmdCheckCtrlUsr::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_userName);
    PutText(dest, 32, 256, m_digest);
    return 288;
}

size_t CIMngCmdReadMotionParam::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_value));
    return 36;
}

bool CIMngCmdReadMotionParam::TakeAnswer(const uint8_t* body, size_t length)
{
    if (length != sizeof(m_answer))
        return false;
    memcpy(m_answer, body, length);
    return true;
}

CIMngCmdSetMotionParam::CIMngCmdSetMotionParam(const char* idNo, int value, const void* params)
    : CIMngCmd(10, idNo), m_value(value)
{
    // Reads exactly 44 bytes from the caller; for null, the zeros of the member initializer are
    // sent.
    if (params)
        memcpy(m_params, params, sizeof(m_params));
}

size_t CIMngCmdSetMotionParam::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_value));
    memcpy(dest + 36, m_params, sizeof(m_params));
    return 80;
}

size_t CIMngCmdReadNetFlowStatistics::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    return 32;
}

bool CIMngCmdReadNetFlowStatistics::TakeAnswer(const uint8_t* body, size_t length)
{
    if (length != sizeof(m_answer))
        return false;
    memcpy(m_answer, body, length);
    return true;
}

CIMngCmdSetNetFlowParam::CIMngCmdSetNetFlowParam(const char* idNo, const uint32_t* params) : CIMngCmd(12, idNo)
{
    // The caller must supply all six values, 24 bytes; null sends six zeros.
    if (params)
        memcpy(m_params, params, sizeof(m_params));
}

size_t CIMngCmdSetNetFlowParam::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    memcpy(dest + 32, m_params, sizeof(m_params));
    return 56;
}

size_t CIMngCmdClearNetFlowStatistics::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    return 32;
}

size_t CIMngCmdAdjustNetFlowStatistics::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_value));
    return 36;
}

CIMngCmdList::CIMngCmdList(int kind, const uint32_t* list, int count) : CIMngCmd(kind, nullptr)
{
    // A null list or a count of zero or less leaves the list empty, and the body then carries a
    // count of 0.
    if (list && count > 0)
        m_list.assign(list, list + count);
}

// Returns the end of the list, which is the whole body length because the list comes last: three
// entries at offset 4 give 4 + 3 * 4 = 16. There is no bounds check here, so FitsDatagram must
// have accepted the count first.
size_t CIMngCmdList::PutList(uint8_t* dest, size_t offset) const
{
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!m_list.empty())
        memcpy(dest + offset, m_list.data(), m_list.size() * 4);
    return offset + m_list.size() * 4;
}

size_t CIMngCmdSetUsrAlarmShield::FillBody(uint8_t* dest) const
{
    PutU32(dest, 0, static_cast<uint32_t>(m_list.size())); // count, then the types
    return PutList(dest, 4);
}

CIMngCmdSetDevIOName::CIMngCmdSetDevIOName(const uint32_t* ids, int count, const char* names)
    : CIMngCmdList(16, ids, count)
{
    // Copies the full 256 bytes whatever the count, so the caller's buffer must hold all eight
    // names.
    if (names)
        memcpy(m_names, names, sizeof(m_names));
}

size_t CIMngCmdSetDevIOName::FillBody(uint8_t* dest) const
{
    PutU32(dest, 0, static_cast<uint32_t>(m_list.size()));
    memcpy(dest + 4, m_names, sizeof(m_names)); // 8 names of 32 bytes
    return PutList(dest, 260);
}

size_t CIMngCmdSetDevMaintain::FillBody(uint8_t* dest) const
{
    PutU32(dest, 0, static_cast<uint32_t>(m_list.size()));
    PutU32(dest, 4, static_cast<uint32_t>(m_value));
    return PutList(dest, 8);
}

CIMngCmdSetDevNomalInfo::CIMngCmdSetDevNomalInfo(const uint32_t* ids, int count, const _tagDeviceInfo* info)
    : CIMngCmdList(19, ids, count)
{
    if (info)
        m_info = *info;
}

size_t CIMngCmdSetDevNomalInfo::FillBody(uint8_t* dest) const
{
    PutU32(dest, 0, static_cast<uint32_t>(m_list.size()));
    memcpy(dest + 4, &m_info, sizeof(m_info)); // the 1308-byte device record
    // The record leaves little room for ids: 1460 - 1312 is 148 bytes, so fewer than 37 ids fit
    // once the packet header is counted.
    return PutList(dest, 1312);
}

CIMngCmdConfigData808::CIMngCmdConfigData808(const char* idNo, const _tagJT808ConfigData* data) : CIMngCmd(20, idNo)
{
    if (data)
        m_data = *data;
}

size_t CIMngCmdConfigData808::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    memcpy(dest + 32, &m_data, sizeof(m_data));
    return 1072;
}

bool CIMngCmdConfigData808::TakeAnswer(const uint8_t* body, size_t length)
{
    if (length != sizeof(m_data))
        return false;
    // Overwrites the data that was sent, so Result2 then points to the server's record. The packet
    // is not affected, as the body was copied into it before the first send.
    memcpy(&m_data, body, length);
    return true;
}

CIMngCmdAckAlarmInfo::CIMngCmdAckAlarmInfo(const uint32_t* ids, int count, const _IDNAlarmInfo* info)
    : CIMngCmdList(21, ids, count), m_callerInfo(info)
{
    if (info)
        m_info = *info;
}

size_t CIMngCmdAckAlarmInfo::FillBody(uint8_t* dest) const
{
    PutU32(dest, 0, static_cast<uint32_t>(m_list.size()));
    memcpy(dest + 4, &m_info, sizeof(m_info)); // the 236-byte alarm record, zero when none
    return PutList(dest, 240);
}

// Limits the length to the size of m_data: -5 becomes 0 and 5000 becomes 1024.
CIMngCmdTransparent::CIMngCmdTransparent(const char* idNo, int value, const void* data, int length)
    : CIMngCmd(22, idNo), m_value(value), m_length(length > 0 ? static_cast<uint32_t>(std::min(length, 1024)) : 0)
{
    if (data && m_length)
        memcpy(m_data, data, m_length);
}

size_t CIMngCmdTransparent::FillBody(uint8_t* dest) const
{
    PutText(dest, 0, 32, m_idNo);
    PutU32(dest, 32, static_cast<uint32_t>(m_value));
    PutU32(dest, 36, m_length); // the length, twice
    PutU32(dest, 40, m_length);
    // The whole buffer goes out whatever the length, with zeros after the data, so the body is a
    // constant 44 + 1024 = 1068 bytes.
    memcpy(dest + 44, m_data, sizeof(m_data));
    return 1068;
}
