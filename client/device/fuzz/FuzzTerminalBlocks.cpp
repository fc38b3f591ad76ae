// libFuzzer target over what the terminal parameter dialogs read from
// outside: a "*.808" file and a terminal's block, joined so that the file's
// items go without the terminal's own ones and the terminal's own ones are
// taken from its block, and the block without the own items. The input is
// split at its first byte: that many bytes (at most the rest) are the
// terminal's block, the rest the file. Beside crashes it checks that a
// result is a block whose every item lies inside it, that the file's own
// items never come through, and that the items of both are kept in order.
#include "client/device/JT808Command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

bool IsOwn(uint32_t id)
{
    return std::find(std::begin(jt808::kTerminalOwnParams), std::end(jt808::kTerminalOwnParams), id) !=
           std::end(jt808::kTerminalOwnParams);
}

// The ids of a well-formed block; aborts when an item passes its end.
std::vector<uint32_t> Ids(const std::vector<uint8_t>& block)
{
    std::vector<uint32_t> ids;
    if (block.empty())
        abort();
    size_t at = 1;
    for (unsigned i = 0; i < block[0]; ++i) {
        if (block.size() < at + 5 || block.size() < at + 5 + block[at + 4])
            abort();
        ids.push_back(uint32_t{block[at]} << 24 | uint32_t{block[at + 1]} << 16 | uint32_t{block[at + 2]} << 8 |
                      block[at + 3]);
        at += 5 + block[at + 4];
    }
    if (at != block.size())
        abort();
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    const uint8_t* terminal = data + 1;
    const uint8_t* file = data + 1 + split;
    const size_t fileLength = size - 1 - split;

    std::vector<uint8_t> shared;
    int removed = 0;
    if (WithoutTerminalOwnParams(file, fileLength, &shared, &removed)) {
        for (uint32_t id : Ids(shared))
            if (IsOwn(id))
                abort();
    } else if (!shared.empty()) {
        abort();
    }

    std::vector<uint8_t> joined;
    if (!WithTerminalOwnParamsOf(file, fileLength, terminal, split, &joined)) {
        if (!joined.empty())
            abort();
        return 0;
    }
    const std::vector<uint32_t> ids = Ids(joined);
    // The file's items without its own come first, as WithoutTerminalOwnParams gives them.
    const std::vector<uint32_t> fileIds = Ids(shared);
    if (ids.size() < fileIds.size() || !std::equal(fileIds.begin(), fileIds.end(), ids.begin()))
        abort();
    for (size_t i = fileIds.size(); i < ids.size(); ++i)
        if (!IsOwn(ids[i]))
            abort();
    return 0;
}
