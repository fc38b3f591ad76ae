/*
 * Keeps one table row per device command and answers lookups from it by kind number, by request
 * and by reply. ParseMngCmdRequest finds the row, checks the body against its size, then asks
 * HasIdNo and ListLayout what to read. No kind has both an id-no and a list, and some have
 * neither.
 */
#include "protocol/MngCmdPackets.h"

#include <cstring>

// Body sizes: fixed ones as they are; for the list kinds the part before
// the u32 list.
const MngCmdKindInfo kMngCmdKinds[kMngCmdKindCount] = {
    {1, 2, 3, 212, 0, "CIMngCmdSMS"},
    {2, 2, 5, 288, 0, "CIMngCmdText"},
    {3, 2, 9, 48, 0, "CIMngCmdPtz"},
    {4, 2, 7, 548, 0, "CIMngCmdCtrl"},
    {5, 2, 11, 32, 380, "CIMngCmdReadStatus"},
    {6, 1, 9, 512, 0, "CIMngCmdChangeUsrPwd"},
    {7, 2, 15, 48, 0, "CIMngCmdGpsInterval"},
    {8, 2, 17, 288, 0, "CIMngCmdCheckCtrlUsr"},
    {9, 2, 19, 36, 44, "CIMngCmdReadMotionParam"},
    {10, 2, 21, 80, 0, "CIMngCmdSetMotionParam"},
    {11, 2, 23, 32, 32, "CIMngCmdReadNetFlowStatistics"},
    {12, 2, 25, 56, 0, "CIMngCmdSetNetFlowParam"},
    {13, 2, 27, 32, 0, "CIMngCmdClearNetFlowStatistics"},
    {14, 2, 29, 36, 0, "CIMngCmdAdjustNetFlowStatistics"},
    {15, 6, 1, 4, 0, "CIMngCmdSetUsrAlarmShield"},
    {16, 6, 7, 260, 0, "CIMngCmdSetDevIOName"},
    {17, 2, 31, 288, 0, "CIMngCmdTTS"},
    {18, 6, 11, 8, 0, "CIMngCmdSetDevMaintain"},
    {19, 6, 13, 1312, 0, "CIMngCmdSetDevNomalInfo"},
    {20, 2, 37, 1072, 1040, "CIMngCmdConfigData808"},
    {21, 6, 20, 240, 0, "CIMngCmdAckAlarmInfo"},
    {22, 2, 33, 1068, 0, "CIMngCmdTransparent"},
};

const MngCmdKindInfo* FindMngCmdKind(int kind)
{
    if (kind < 1 || kind > kMngCmdKindCount)
        return nullptr;
    // Relies on the rows standing in order of kind without gaps: kind 15 is at index 14.
    return &kMngCmdKinds[kind - 1];
}

const MngCmdKindInfo* FindMngCmdKindByRequest(uint8_t mainType, uint16_t command)
{
    // Both values must match, as command numbers repeat between main types: command 7 is kind 4
    // under main type 2 and kind 16 under 6.
    for (const auto& info : kMngCmdKinds)
        if (info.mainType == mainType && info.command == command)
            return &info;
    return nullptr;
}

bool IsMngCmdReply(uint8_t mainType, uint16_t command)
{
    // Every kind's reply, and the map-mark store's reply 6 / 17.
    if (mainType == 6 && command == 17)
        return true;
    // Request 2 / 11 is answered by 2 / 12, for example.
    for (const auto& info : kMngCmdKinds)
        if (info.mainType == mainType && info.command + 1 == command)
            return true;
    return false;
}

namespace {

// Kinds whose body opens with the id-no of one device.
bool HasIdNo(int kind)
{
    // Kinds 16, 18, 19 and 21 carry a list instead, described by ListLayout; for 6, 8 and 15 the
    // parser reads neither.
    switch (kind) {
    case 6:
    case 8:
    case 15:
    case 16:
    case 18:
    case 19:
    case 21:
        return false;
    default:
        return true;
    }
}

// Where the u32 count and the u32 id list sit in the list kinds.
bool ListLayout(int kind, size_t* countOffset, size_t* listOffset)
{
    // Each list offset equals the bodyBytes of the same kind in kMngCmdKinds. The two must change
    // together, because the parser's length check against bodyBytes is what keeps length -
    // listOffset from wrapping.
    switch (kind) {
    case 16:
        *countOffset = 0;
        *listOffset = 260;
        return true;
    case 18:
        *countOffset = 0;
        *listOffset = 8;
        return true;
    case 19:
        *countOffset = 0;
        *listOffset = 1312;
        return true;
    case 21:
        *countOffset = 0;
        *listOffset = 240;
        return true;
    default:
        return false;
    }
}

} // namespace

bool ParseMngCmdRequest(uint8_t mainType, uint16_t command, const void* body, size_t length, MngCmdRequest* request)
{
    const MngCmdKindInfo* info = FindMngCmdKindByRequest(mainType, command);
    const auto* bytes = static_cast<const uint8_t*>(body);
    // A null body passes the middle test when length is 0 but fails the last one, since the
    // smallest bodyBytes is 4.
    if (!info || (length && !bytes) || length < info->bodyBytes)
        return false;
    request->info = info;
    // Clears what a reused request object may still hold from an earlier parse.
    request->idNo.clear();
    request->ids.clear();
    if (HasIdNo(info->kind)) {
        const char* field = reinterpret_cast<const char*>(bytes);
        // An id-no may fill all 32 bytes without a terminator. Every kind that gets here has a
        // body of at least 32 bytes.
        request->idNo.assign(field, strnlen(field, 32));
    }
    size_t countOffset = 0;
    size_t listOffset = 0;
    if (ListLayout(info->kind, &countOffset, &listOffset)) {
        uint32_t count;
        memcpy(&count, bytes + countOffset, 4);
        // Checked before resize, so a false count allocates nothing, and in 64 bits, where
        // 0x40000001 * 4 does not wrap to 4. A kind 18 body of 20 bytes has room for (20 - 8) / 4
        // = 3 ids.
        if (uint64_t{count} * 4 > length - listOffset)
            return false;
        request->ids.resize(count);
        if (count)
            memcpy(request->ids.data(), bytes + listOffset, size_t{count} * 4);
    }
    return true;
}
