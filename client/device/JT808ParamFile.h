// "*.808" files of the terminal parameter dialog: where an export goes and
// what a load takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The chosen path as it stands, with ".808" appended unless its name
// already ends in ".808" (in any case).
std::string ExportPath808(const std::string& chosen);

// A file of 1 to 1023 bytes, read whole; false for a file that cannot be
// read, is empty or is longer.
constexpr size_t kMax808FileBytes = 1023;
bool Read808File(const std::string& path, std::vector<uint8_t>* bytes);
