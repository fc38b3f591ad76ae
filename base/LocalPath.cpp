/*
 * Tests UTF-8 texts without touching the disk. A path is measured in bytes, first whole and then
 * name by name, while a character's legacy form is tested by converting it there and back and
 * comparing.
 */
#include "base/LocalPath.h"

#include "base/CodePage.h"

#include <algorithm>

LocalPathFit CheckLocalPath(std::string_view path)
{
    if (path.size() > kMaxLocalPathBytes)
        return LocalPathFit::PathTooLong;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        // Counts bytes, not characters; a leading or doubled slash gives an empty name, which
        // passes.
        if (slash - start > kMaxLocalNameBytes)
            return LocalPathFit::NameTooLong;
        start = slash + 1;
    }
    return LocalPathFit::Fits;
}

namespace {

// Never 0, so the caller's loop advances even on a stray continuation byte.
size_t CharBytes(unsigned char c)
{
    return c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC0 && c <= 0xDF ? 2 : 1;
}

} // namespace

std::string FirstCharWithoutLegacyForm(std::string_view utf8)
{
    // The common case in one conversion; characters one by one only when
    // the whole text does not come back.
    if (AnsiToUtf8(Utf8ToAnsi(utf8)) == utf8)
        return std::string();
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = std::min(CharBytes(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string_view one = utf8.substr(i, length);
        if (AnsiToUtf8(Utf8ToAnsi(one)) != one)
            return std::string(one);
        i += length;
    }
    return std::string();
}
