// The texts the record search panel and its download queue show for a
// found file, and the small pieces of their notices.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <string>
#include <vector>

// "%02d:%02d:%02d" of a second of the day.
std::string FormatSeconds(int seconds);
// The time column: the begin second for pictures (file kind 1), else
// begin and end joined by " - ".
std::string FormatEntryTime(const _IDNRecFileInfo& entry);
// "%.2fMB" of bytes / 1024 / 1024.
std::string FormatSizeMB(uint64_t bytes);
// 1 vehicle recorder, 2 storage server, 3 download server, anything else
// (local files carry 0) local disk.
std::string GetRecLocationText(int sourceKind);
// The names of at most three files joined by ";", "..." after the third.
std::string JoinFileNames(const std::vector<std::string>& names);
// received × 100 / size as "%0.2f" in 64 bits; "0.00" for size 0.
std::string FormatProgress(uint64_t received, uint64_t size);
// The prefix a name gets when the file it would replace cannot be
// deleted: "%02d_%02d_%02d_%04d_" of the local time.
std::string TimePrefixNow();
