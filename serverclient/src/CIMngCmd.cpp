/*
 * Holds what management commands share: helpers that turn caller text into bounded, ANSI or digest
 * form, the lookup of main type and command by kind, and the delivery of a result message.
 * FillMessage fills the message and CallOwnCallback hands it over when a callback is set.
 */
#include "serverclient/src/CIMngCmd.h"

#include "base/CodePage.h"
#include "common/CAutoLock.h"
#include "protocol/Md5.h"
#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>

// ---- Field writers ----------------------------------------------------------

void PutText(uint8_t* dest, size_t offset, size_t fieldBytes, const std::string& utf8, size_t maxBytes)
{
    memset(dest + offset, 0, fieldBytes);
    // In a 32-byte field a maximum of 20 gives a limit of 21 and a maximum of 32 gives 32, so the
    // limit never exceeds the field.
    const size_t limit = maxBytes < fieldBytes ? maxBytes + 1 : fieldBytes; // room for the terminator
    Utf8ToAnsiField(utf8, reinterpret_cast<char*>(dest + offset), limit);
}

std::string PasswordDigest(const char* password)
{
    if (!password || !*password)
        return {};
    // The digest is taken over the ANSI bytes, not over the UTF-8 input.
    return Md5HexText(Utf8ToAnsi(password));
}

std::string CommandText(const char* text, size_t maxBytes)
{
    if (!text)
        return {};
    std::string s(text, strnlen(text, maxBytes));
    return s;
}

// ---- Base -------------------------------------------------------------------

CIMngCmd::CIMngCmd(int kind, const char* idNo) : m_kind(kind), m_idNo(CommandText(idNo, 31)) {}

uint8_t CIMngCmd::MainType() const
{
    return FindMngCmdKind(m_kind)->mainType;
}

uint16_t CIMngCmd::Command() const
{
    return FindMngCmdKind(m_kind)->command;
}

void CIMngCmd::SetCallback(void* user, MngCmdMsgCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_callback = function;
}

void CIMngCmd::ClearCallback()
{
    SetCallback(nullptr, nullptr);
}

bool CIMngCmd::CallOwnCallback(_IDNMngCmdMsg* message)
{
    // Held through the call, so ClearCallback waits for a running callback and none starts after
    // it returns.
    CAutoLock lock(&m_lock);
    if (!m_callback)
        return false;
    m_callback(message, m_user);
    return true;
}

void CIMngCmd::FillMessage(_IDNMngCmdMsg* message, int code) const
{
    message->kind = static_cast<uint32_t>(m_kind);
    message->errorCode = code;
    message->result[0] = Result1();
    message->result[1] = Result2();
    message->result[2] = Result3();
    message->result[3] = Result4();
    message->result[4] = Result5();
    message->result[5] = Result6();
    message->command = const_cast<CIMngCmd*>(this);
}
