// How long a record file's path may be. The search hands each file's path
// to the host in the legacy code page in 260 bytes, and the host keeps it
// in its record entries in 256 (255 and the NUL): a path goes whole or the
// file is not written. The limit holds in both forms, every character
// must have a legacy form, and nothing is ever cut.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kMaxRecPathBytes = 255;

// The bytes a record file takes below a recording root (the root ending in
// "/"): the record root without its leading "/" ("ZUQ_MEDIA/RECORD/"), the
// day folder ("YYYY-MM-DD/"), the longest device folder (63 bytes and
// "/") and a file's name ("CH01_<start>_<end>_N.zrec", 41 bytes).
size_t RecPathTailBytes(const std::string& recordRoot);

// Whether a record file's path (UTF-8) keeps to the limits above.
bool RecPathFits(const std::string& path);

// The bytes of a device name the library keeps (its 64-byte fields hold
// 63 and the NUL); also the longest device folder.
constexpr size_t kMaxRecDeviceNameBytes = 63;

// A device name as the library keeps it: at most kMaxRecDeviceNameBytes,
// cut between whole UTF-8 characters, so a long name still makes a folder
// whose path has a legacy form. Empty for null.
std::string RecDeviceName(const char* name);
