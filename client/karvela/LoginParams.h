// Texts and records of a login that several windows build the same way:
// the server text split into host and port, the start record of the server
// client library and the cut of the texts handed to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct _IDNInitParam;

enum class ServerTextResult {
    NoPort, // no ":": the host is the whole text, the port stays as it was
    WithPort,
    BadPort, // a port after ":" that is not 1 ... 65535
};

// "host:port" or "host". The host is the text before the first ":"
// (trimmed); the port, when there is a ":", must be decimal digits only and
// 1 ... 65535. On BadPort *port is left untouched.
ServerTextResult SplitServerText(const std::string& text, std::string* host, uint16_t* port);

// The 40-byte start record the client gives the server client library: a
// 32-bit 0 (for the live-media library), a 32-bit 1 (for the subscription
// library) and the protocol version as 32 bytes of legacy code-page text,
// at most 31 bytes, all zero when the version is empty so the library
// keeps its own. Little-endian.
constexpr size_t kInitParamBytes = 40;
std::array<uint8_t, kInitParamBytes> MakeInitParam(const std::string& version);
// The record in the library's own form (its version field is longer; the
// rest stays zero).
void FillInitParam(const std::string& version, _IDNInitParam* out);

// The longest prefix of a UTF-8 text whose legacy code-page form fits 259
// bytes (the 260-byte buffers of the login texts).
std::string CutLoginText(const std::string& utf8);

// The folder text the local recording library takes for a login: the
// per-login folder's name under "\ZUQClient\".
std::string MakeRecordHostFolder(const std::string& userFolderName);
