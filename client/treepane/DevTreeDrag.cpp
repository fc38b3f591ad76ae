/*
 * Packs the dragged tree node into two 32-bit values and picks the clipboard format that tells a
 * drop target how to read them.
 */
#include "client/treepane/DevTreeDrag.h"

#include "client/controls/CDGTreeCtrl.h"
#include "client/controls/ClipboardFormats.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kDevChnDragFormat = "V_DEV_CHN_DRAG";
constexpr const char* kDevNodeDragFormat = "V_DEV_NODE_DRAG";

} // namespace

void FillDevTreeDrag(_tagTreeDragBlock* block, DevTreeDragKind kind, int id, int channel)
{
    block->size = 8;
    block->data = new uint8_t[8];
    int32_t values[2] = {0, 0};
    if (kind == kDragChannel) {
        block->format = RegisterClipboardFormat(kDevChnDragFormat);
        values[0] = id;
        values[1] = channel;
    } else {
        block->format = RegisterClipboardFormat(kDevNodeDragFormat);
        values[0] = kind;
        // A drag of all ignores the id given: it carries 1 and 0, while group 5 gives 2 and 5.
        values[1] = kind == kDragAll ? 0 : id;
    }
    std::memcpy(block->data, values, 8);
}
