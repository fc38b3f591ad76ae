// The 22 command kinds. Each constructor copies what the caller gave; the
// list kinds are refused by the export before construction when their
// body would not fit one datagram (see FitsDatagram).
#pragma once

#include "serverclient/src/CIMngCmd.h"

#include <vector>

// Whether a body of this kind with count list entries fits one datagram.
bool FitsDatagram(int kind, int count);

// Result1 stays the id-no of the base; the caller's value and the two texts follow it.
class CIMngCmdSMS : public CIMngCmd { // kind 1
public:
    CIMngCmdSMS(const char* idNo, int value, const char* number, const char* text);
    size_t FillBody(uint8_t* dest) const override;
    // Widening an int keeps its sign, so -1 fills all bits of the result and the receiver gets it
    // back by casting to int.
    uintptr_t Result2() const override { return static_cast<uintptr_t>(m_value); }
    // Points into the command itself. It stays valid until the message is given back through
    // ReleaseMsg, since the message holds a reference on the command; the same goes for the other
    // kinds' pointers to their own fields.
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(m_number.c_str()); }
    uintptr_t Result4() const override { return reinterpret_cast<uintptr_t>(m_text.c_str()); }

private:
    int m_value;
    std::string m_number, m_text;
};

// Kinds 2 (text) and 17 (text to speech): id-no[32], text[256].
class CIMngCmdText : public CIMngCmd {
public:
    // The kind is a parameter so that CIMngCmdTTS can share the body layout and results; it
    // selects which command the packet header names.
    CIMngCmdText(const char* idNo, const char* text, int kind = 2);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_text.c_str()); }

private:
    std::string m_text;
};

// Differs from the text command only in the kind number passed to the base.
class CIMngCmdTTS : public CIMngCmdText { // kind 17
public:
    CIMngCmdTTS(const char* idNo, const char* text) : CIMngCmdText(idNo, text, 17) {}
};

class CIMngCmdPtz : public CIMngCmd { // kind 3
public:
    CIMngCmdPtz(const char* idNo, int channel, int action, int speed, int value);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return static_cast<uintptr_t>(m_channel); }
    uintptr_t Result3() const override { return static_cast<uintptr_t>(m_action); }
    uintptr_t Result4() const override { return static_cast<uintptr_t>(m_speed); }

private:
    // m_value is sent with the other three but is not among the results.
    int m_channel, m_action, m_speed, m_value;
};

class CIMngCmdCtrl : public CIMngCmd { // kind 4
public:
    CIMngCmdCtrl(const char* idNo, int code, const char* text, const char* password);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return static_cast<uintptr_t>(m_code); }
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(m_text.c_str()); }
    // Gives back the digest as it went on the wire; the plain password is not kept in this class.
    uintptr_t Result4() const override { return reinterpret_cast<uintptr_t>(m_digest.c_str()); }

private:
    int m_code;
    std::string m_text, m_digest;
};

class CIMngCmdReadStatus : public CIMngCmd { // kind 5
public:
    explicit CIMngCmdReadStatus(const char* idNo) : CIMngCmd(5, idNo) {}
    size_t FillBody(uint8_t* dest) const override;
    // Never null: after a refusal or a timeout it points to 380 zero bytes, so the message's code
    // must be checked before the record is used.
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_answer); }
    bool TakeAnswer(const uint8_t* body, size_t length) override;

private:
    uint8_t m_answer[380] = {};
};

// Has no id-no, so both results are the passwords. The manager sends this kind once and never
// repeats it, so a lost datagram ends in a timeout.
class CIMngCmdChangeUsrPwd : public CIMngCmd { // kind 6
public:
    CIMngCmdChangeUsrPwd(const char* oldPassword, const char* newPassword);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result1() const override { return reinterpret_cast<uintptr_t>(m_old.c_str()); }
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_new.c_str()); }

private:
    // Plain UTF-8 texts, kept for the life of the command; only their digests are put into the
    // body.
    std::string m_old, m_new;
};

class CIMngCmdGpsInterval : public CIMngCmd { // kind 7
public:
    CIMngCmdGpsInterval(const char* idNo, int v1, int v2, int v3, int v4);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return static_cast<uintptr_t>(m_values[0]); }
    uintptr_t Result3() const override { return static_cast<uintptr_t>(m_values[1]); }
    uintptr_t Result4() const override { return static_cast<uintptr_t>(m_values[2]); }
    uintptr_t Result5() const override { return static_cast<uintptr_t>(m_values[3]); }

private:
    // Held unsigned, so a negative argument comes back zero-extended: -1 is returned as
    // 4294967295, unlike the int fields of other kinds.
    uint32_t m_values[4];
};

// Has no id-no: the user name takes the first 32 bytes of the body and also replaces it as
// Result1.
class CIMngCmdCheckCtrlUsr : public CIMngCmd { // kind 8
public:
    CIMngCmdCheckCtrlUsr(const char* userName, const char* password);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result1() const override { return reinterpret_cast<uintptr_t>(m_userName.c_str()); }
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_digest.c_str()); }

private:
    std::string m_userName, m_digest;
};

// The id-no is sent but not given back, because Result1 is the value that went with the request.
class CIMngCmdReadMotionParam : public CIMngCmd { // kind 9
public:
    CIMngCmdReadMotionParam(const char* idNo, int value) : CIMngCmd(9, idNo), m_value(value) {}
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result1() const override { return static_cast<uintptr_t>(m_value); }
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_answer); }
    bool TakeAnswer(const uint8_t* body, size_t length) override;

private:
    int m_value;
    // Zero until TakeAnswer accepts a reply of exactly this size, which happens before the outcome
    // is delivered.
    uint8_t m_answer[44] = {};
};

// Mirrors the results of the read command, value first and then a 44-byte record, but here the
// record is the copy of what was sent. The kind has no TakeAnswer of its own, so a reply body is
// ignored.
class CIMngCmdSetMotionParam : public CIMngCmd { // kind 10
public:
    CIMngCmdSetMotionParam(const char* idNo, int value, const void* params);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result1() const override { return static_cast<uintptr_t>(m_value); }
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(m_params); }

private:
    int m_value;
    uint8_t m_params[44] = {};
};

// Result1 is the answer record in place of the id-no, so a callback must look at the kind before
// it reads Result1 as text.
class CIMngCmdReadNetFlowStatistics : public CIMngCmd { // kind 11
public:
    explicit CIMngCmdReadNetFlowStatistics(const char* idNo) : CIMngCmd(11, idNo) {}
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result1() const override { return reinterpret_cast<uintptr_t>(m_answer); }
    bool TakeAnswer(const uint8_t* body, size_t length) override;

private:
    uint8_t m_answer[32] = {};
};

class CIMngCmdSetNetFlowParam : public CIMngCmd { // kind 12
public:
    CIMngCmdSetNetFlowParam(const char* idNo, const uint32_t* params);
    size_t FillBody(uint8_t* dest) const override;
    // The six results are the numbers themselves, not pointers, and they use up every value the
    // message has.
    uintptr_t Result1() const override { return m_params[0]; }
    uintptr_t Result2() const override { return m_params[1]; }
    uintptr_t Result3() const override { return m_params[2]; }
    uintptr_t Result4() const override { return m_params[3]; }
    uintptr_t Result5() const override { return m_params[4]; }
    uintptr_t Result6() const override { return m_params[5]; }

private:
    uint32_t m_params[6] = {};
};

// Adds no results, so the message carries just the id-no from the base.
class CIMngCmdClearNetFlowStatistics : public CIMngCmd { // kind 13
public:
    explicit CIMngCmdClearNetFlowStatistics(const char* idNo) : CIMngCmd(13, idNo) {}
    size_t FillBody(uint8_t* dest) const override;
};

class CIMngCmdAdjustNetFlowStatistics : public CIMngCmd { // kind 14
public:
    CIMngCmdAdjustNetFlowStatistics(const char* idNo, int value) : CIMngCmd(14, idNo), m_value(value) {}
    size_t FillBody(uint8_t* dest) const override;
    // Replaces the id-no, which is sent but not given back.
    uintptr_t Result1() const override { return static_cast<uintptr_t>(m_value); }

private:
    int m_value;
};

// The kinds that carry a u32 list.
class CIMngCmdList : public CIMngCmd {
public:
    CIMngCmdList(int kind, const uint32_t* list, int count);
    // Points to the command's own copy of the list. For an empty list the pointer may be null and
    // must not be read; Result2 is then 0.
    uintptr_t Result1() const override { return reinterpret_cast<uintptr_t>(m_list.data()); }
    uintptr_t Result2() const override { return m_list.size(); }

protected:
    // Writes the entries at offset and returns the offset after them.
    size_t PutList(uint8_t* dest, size_t offset) const;
    std::vector<uint32_t> m_list;
};

// Sent once only, like the password change: the manager sets m_maxSends to 1 for this kind.
class CIMngCmdSetUsrAlarmShield : public CIMngCmdList { // kind 15
public:
    CIMngCmdSetUsrAlarmShield(const uint32_t* types, int count) : CIMngCmdList(15, types, count) {}
    size_t FillBody(uint8_t* dest) const override;
};

class CIMngCmdSetDevIOName : public CIMngCmdList { // kind 16
public:
    CIMngCmdSetDevIOName(const uint32_t* ids, int count, const char* names);
    size_t FillBody(uint8_t* dest) const override;
    // Points to all 256 bytes of names, however many ids the list holds.
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(m_names); }

private:
    // Eight fixed slots of 32 bytes, copied raw: unlike the texts of other kinds they are not
    // converted to the legacy code page.
    char m_names[8 * 32] = {};
};

class CIMngCmdSetDevMaintain : public CIMngCmdList { // kind 18
public:
    CIMngCmdSetDevMaintain(const uint32_t* ids, int count, int value) : CIMngCmdList(18, ids, count), m_value(value) {}
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result3() const override { return static_cast<uintptr_t>(m_value); }

private:
    int m_value;
};

// One device record applies to the whole list of ids; it is sent once, in front of them.
class CIMngCmdSetDevNomalInfo : public CIMngCmdList { // kind 19
public:
    CIMngCmdSetDevNomalInfo(const uint32_t* ids, int count, const _tagDeviceInfo* info);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(&m_info); }

private:
    // Stays all zero when the caller gives no record, and is sent that way.
    _tagDeviceInfo m_info{};
};

// Request and answer share one record, so Result2 shows the server's data after a readable reply
// and the caller's own data after a timeout.
class CIMngCmdConfigData808 : public CIMngCmd { // kind 20
public:
    CIMngCmdConfigData808(const char* idNo, const _tagJT808ConfigData* data);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return reinterpret_cast<uintptr_t>(&m_data); }
    bool TakeAnswer(const uint8_t* body, size_t length) override;

private:
    _tagJT808ConfigData m_data{};
};

class CIMngCmdAckAlarmInfo : public CIMngCmdList { // kind 21
public:
    CIMngCmdAckAlarmInfo(const uint32_t* ids, int count, const _IDNAlarmInfo* info);
    size_t FillBody(uint8_t* dest) const override;
    // The command's own copy, the one that was sent; it remains valid when the caller's record is
    // gone.
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(&m_info); }
    uintptr_t Result4() const override { return reinterpret_cast<uintptr_t>(m_callerInfo); }

private:
    _IDNAlarmInfo m_info{};
    // The caller's pointer, kept only to be handed back as Result4. It is never read after the
    // constructor, and the caller answers for its lifetime.
    const _IDNAlarmInfo* m_callerInfo;
};

class CIMngCmdTransparent : public CIMngCmd { // kind 22
public:
    // length: 0..1024 (the export refuses more).
    CIMngCmdTransparent(const char* idNo, int value, const void* data, int length);
    size_t FillBody(uint8_t* dest) const override;
    uintptr_t Result2() const override { return static_cast<uintptr_t>(m_value); }
    uintptr_t Result3() const override { return reinterpret_cast<uintptr_t>(m_data); }
    // The length after limiting, which tells how much of the 1024 bytes at Result3 is data.
    uintptr_t Result4() const override { return m_length; }

private:
    int m_value;
    uint8_t m_data[1024] = {};
    // Never above sizeof(m_data), which the constructor's copy relies on.
    uint32_t m_length;
};
