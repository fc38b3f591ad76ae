// The files of an upload to devices: the 564-byte record each file row owns
// and the walk of a chosen folder.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One uploaded file: its information (name, kind, size), its path on the
// device, and the server's name and value for it once uploaded.
struct _tagUploadFileRecord {
    _IDNUpgradeFileInfo info; // name[32] (legacy, zero-terminated), kind, size
    char devicePath[260];     // legacy, "/random/<relative path>" (mode 1)
    char serverName[260];     // legacy, from the upload's destination
    uint32_t serverValue;
};
#pragma pack(pop)
static_assert(sizeof(_tagUploadFileRecord) == 564, "record size");

constexpr uint32_t kFileKindPos = 0x6501;
constexpr uint32_t kFileKindMore = 0x6503;
constexpr uint32_t kFileKindLast = 0x6504;
// Legacy bytes a device path may have.
constexpr size_t kMaxDevicePathBytes = 99;

struct UploadFile {
    std::string localPath;    // UTF-8
    std::string relativePath; // from the chosen folder's own name, "/"-separated
    _tagUploadFileRecord record;
};

// The record of a file: its name cut to 31 legacy bytes on a character
// boundary, the device path from the relative path (empty: none), the kind.
_tagUploadFileRecord MakeUploadRecord(const std::string& fileName, const std::string& devicePath, uint32_t kind);

// The first character of a UTF-8 name that the legacy code page cannot
// carry (it would reach the server as something else) or that is a control
// character; empty when every character goes as it is.
std::string UnsendableCharacter(const std::string& utf8);
// A file name and the character it cannot send, as the operator reads
// them: "name: X (U+XXXX)" (the code point, since a font may lack X).
std::string UnsendableLine(const std::string& name, const std::string& character);

// Every regular file below folder (symbolic links are not followed or
// taken), sorted by relative path; every file has kind 0x6503 but the last,
// 0x6504. Files whose device path would pass 99 legacy bytes are named in
// tooLong, files whose relative path holds a character the legacy code
// page cannot carry in unsendable ("path: character"); either leaves the
// result empty.
std::vector<UploadFile> WalkUploadFolder(const std::string& folder, std::vector<std::string>* tooLong,
                                         std::vector<std::string>* unsendable = nullptr);
