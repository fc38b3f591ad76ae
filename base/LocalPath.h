// Paths of this machine's files as the operator chooses them: UTF-8, the
// way the file system names its files. A path goes whole to the file
// system or is refused; it is never cut, which would name another file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest path the file system opens (PATH_MAX less its NUL) and the
// longest name of one folder or file in it (NAME_MAX).
constexpr size_t kMaxLocalPathBytes = 4095;
constexpr size_t kMaxLocalNameBytes = 255;

enum class LocalPathFit {
    Fits,
    PathTooLong, // more than kMaxLocalPathBytes bytes in all
    NameTooLong, // one folder or file name of more than kMaxLocalNameBytes bytes
};

// Whether the file system can take the path as it is ('/' separates).
LocalPathFit CheckLocalPath(std::string_view path);

// The first character of a UTF-8 text that has no form in the legacy code
// page (it would come back as '?' or not at all), or empty when every
// character has one. A byte that starts no UTF-8 character is returned
// alone.
std::string FirstCharWithoutLegacyForm(std::string_view utf8);
