// What a drag out of the device tree carries: a channel as
// "V_DEV_CHN_DRAG" (device id, channel), any other node as
// "V_DEV_NODE_DRAG" (kind 1 all, 2 group, 3 device; its id); 8 bytes,
// two 32-bit values each.
#pragma once

struct _tagTreeDragBlock;

// The kinds of a dragged node.
enum DevTreeDragKind { kDragChannel = 0, kDragAll = 1, kDragGroup = 2, kDragDevice = 3 };

// Fills the block (its 8 bytes allocated with new[], owned by the block's
// taker): id is the device of a channel, else the group or device id.
void FillDevTreeDrag(_tagTreeDragBlock* block, DevTreeDragKind kind, int id, int channel);
