// The data of a node dragged from the device tree pane, and the rule that
// turns a (kind, id) selection into device ids.
//
// The pane offers the 8-byte record under the MIME type "V_DEV_NODE_DRAG";
// anything of another size is not a device node and is ignored.
// User-interface thread (the device model's look-ups take its lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CVMgrDevice;

// A dragged device-tree node: kind 1 all devices (the root), 2 a group
// (id = group id), 3 a device (id = device id).
struct _tagDevDragData {
    int32_t kind;
    int32_t id;
};
static_assert(sizeof(_tagDevDragData) == 8, "drag data size");

constexpr const char* kDevNodeDragFormat = "V_DEV_NODE_DRAG";

enum DevSelKind : int { kDevSelAll = 1, kDevSelGroup = 2, kDevSelDevice = 3 };

// Reads the record from exactly 8 bytes; false for any other size.
bool ParseDevDragData(const void* bytes, size_t length, _tagDevDragData* out);

// The devices a selection names, in the model's order: kind 1 every device,
// 2 the devices of the group and of all its descendant groups (none when the
// model has no such group), 3 the device when the model knows it, any other
// kind none.
std::vector<int> CollectDevices(CVMgrDevice* model, int kind, int id);
