// One device command of the command channel and its 22 kinds.
//
// A command holds its packet (header and body, one datagram), the state
// the command manager keeps on it (sequence number, sends, answered and
// delivered flags, references) and the fields of its kind, which the
// message of its outcome points into. Texts given in UTF-8 go on the wire
// in the legacy code page, cut to one less than their field; the message
// values that are texts give back the UTF-8 text as the caller gave it.
//
// Threads: the manager's fields are guarded by the manager's lock; the
// callback pair by the command's own lock; the reference count is atomic.
// The kind fields are written only before the command is queued, except a
// kept answer, which the manager thread writes under the manager's lock
// before the outcome is delivered.
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"
#include "protocol/MngCmdPackets.h"
#include "serverclient/include/VaderId.h"

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CIMngCmd {
public:
    CIMngCmd(int kind, const char* idNo);
    virtual ~CIMngCmd() = default;
    CIMngCmd(const CIMngCmd&) = delete;
    CIMngCmd& operator=(const CIMngCmd&) = delete;

    int Kind() const { return m_kind; }
    uint8_t MainType() const;
    uint16_t Command() const;

    // Writes the body into dest (kMngCmdMaxBodyBytes bytes) and returns its
    // length.
    virtual size_t FillBody(uint8_t* dest) const = 0;
    // The six values of the message; the base's first is the id-no text.
    virtual uintptr_t Result1() const { return reinterpret_cast<uintptr_t>(m_idNo.c_str()); }
    virtual uintptr_t Result2() const { return 0; }
    virtual uintptr_t Result3() const { return 0; }
    virtual uintptr_t Result4() const { return 0; }
    virtual uintptr_t Result5() const { return 0; }
    virtual uintptr_t Result6() const { return 0; }
    // Keeps the answer of a reply body where the kind has one. False when
    // the kind keeps an answer and the body is not exactly its record: the
    // reply cannot be read.
    virtual bool TakeAnswer(const uint8_t* body, size_t length) { return (void)body, (void)length, true; }

    // The command's own callback pair, under the command's lock.
    void SetCallback(void* user, MngCmdMsgCallback function);
    void ClearCallback();
    // Calls the own callback under the command's lock; false when none.
    bool CallOwnCallback(_IDNMngCmdMsg* message);
    void FillMessage(_IDNMngCmdMsg* message, int code) const;

    // ---- kept by the command manager (under its lock) ----
    uint16_t m_sequence = 0;
    std::atomic<int> m_refs{0};
    int m_sends = 0;
    DWORD m_lastSendTick = 0;
    int m_maxSends = 1;
    bool m_answered = false;
    bool m_delivered = false;
    bool m_handleHeld = false; // the caller holds the command handle
    uint8_t m_packet[1460] = {};
    size_t m_packetLength = 0;
    sockaddr_in m_target{}; // where the last send went: only it may answer

protected:
    const int m_kind;
    std::string m_idNo; // UTF-8, at most 31 bytes on the wire

private:
    CMutexLock m_lock; // guards the callback pair
    void* m_user = nullptr;
    MngCmdMsgCallback m_callback = nullptr;
};

// A UTF-8 text into a legacy-code-page field: at most fieldBytes - 1
// encoded bytes (or maxBytes when smaller), never a split character.
void PutText(uint8_t* dest, size_t offset, size_t fieldBytes, const std::string& utf8, size_t maxBytes = SIZE_MAX);
// The caller's text up to its terminator, at most maxBytes bytes; empty for
// null.
std::string CommandText(const char* text, size_t maxBytes = 1024);
// The 32 lower-case hexadecimal digits of the password's MD5 digest;
// empty for an empty or null text.
std::string PasswordDigest(const char* password);
