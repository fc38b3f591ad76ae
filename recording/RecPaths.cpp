/*
 * Sizes and checks record paths, and cuts device names to the same 63 bytes that the path sizes
 * allow for.
 */
#include "recording/RecPaths.h"

#include "base/CodePage.h"
#include "base/LocalPath.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kDayFolderBytes = 11;                            // "YYYY-MM-DD/"
constexpr size_t kDeviceFolderBytes = kMaxRecDeviceNameBytes + 1; // a device folder and "/"
constexpr size_t kFileNameBytes = 41;                             // "CH01_20261215041536_20261215041536_N.zrec"

} // namespace

size_t RecPathTailBytes(const std::string& recordRoot)
{
    // Drops the leading "/"; the empty test keeps size() - 1 from wrapping. "/ZUQ_MEDIA/RECORD/"
    // gives 17, so the tail is 17 + 11 + 64 + 41 = 133.
    const size_t recordRootBytes = recordRoot.empty() ? 0 : recordRoot.size() - 1;
    return recordRootBytes + kDayFolderBytes + kDeviceFolderBytes + kFileNameBytes;
}

bool RecPathFits(const std::string& path)
{
    return path.size() <= kMaxRecPathBytes && AnsiLength(path) <= kMaxRecPathBytes &&
           FirstCharWithoutLegacyForm(path).empty();
}

std::string RecDeviceName(const char* name)
{
    if (!name)
        return {};
    // Reads at most 67 bytes, enough to see a character that crosses byte 63 whole.
    const std::string_view text(name, strnlen(name, kMaxRecDeviceNameBytes + 4));
    return std::string(text.substr(0, Utf8PrefixBytes(text, kMaxRecDeviceNameBytes)));
}
