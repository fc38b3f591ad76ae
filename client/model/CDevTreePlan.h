// A device tree as a build lays it out, before any item is made: every row
// (the root, the groups, the devices; channels are not rows) in tree order,
// depth first, with the text, image, item data and sort place its item
// shows. The model makes it in one walk over its groups and devices
// (CVMgrDevice::MakeTreePlan); a view then makes its items from it, or, when
// it shows those rows already, only sets on its items what differs.
//
// Kept by its owner from one build to the next, so that the memory of a
// large fleet's rows is reused, not taken and given back every build. The
// device pointers are valid while the model's lock is held by the build.
//
// User-interface thread only, as the trees.
#pragma once

#include "client/model/CDevCtrl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CVDvsDevice;

class CDevTreePlan {
public:
    enum Kind : uint8_t { kRootRow, kGroupRow, kDeviceRow };
    struct Row {
        Kind kind;
        bool channelsDeferrable; // a device with channels
        int id;                  // the item data: group or device id, 0 for the root
        int image;
        // The row after its item's subtree (its next sibling, or where its
        // parent's rows end).
        uint32_t next;
        uint32_t textAt;
        uint32_t textSize;
        DevTreeSortPlace place; // unset for the root
        CVDvsDevice* device;    // a device row's
    };

    const std::vector<Row>& Rows() const { return m_rows; }
    std::string_view Text(const Row& row) const { return std::string_view(m_texts).substr(row.textAt, row.textSize); }
    // The groups open as the build makes them (every group, or the only one).
    bool Expand() const { return m_expand; }

    // ---- Filled by the model's build (CDevTreeBuild) --------------------
    void Clear(bool expand);
    // Appends a text to the plan's store: its place there.
    uint32_t AddText(std::string_view text);
    std::vector<Row>& MutableRows() { return m_rows; }

private:
    friend class CDevTreeBuild;
    // The build's working lists, kept with the plan for their memory: what
    // each device row shows, read from the device once, in the model's
    // order (16 bytes a device: a group's facts are read a step apart).
    struct DeviceFacts {
        int id;
        uint32_t textAt; // in m_deviceTexts
        uint16_t textSize;
        uint8_t nameSize; // the name at the text's start
        uint8_t flags;    // kShownOnline | kOnlineInOrder | kHasChannels | kWideName
    };
    static constexpr uint8_t kShownOnline = 1, kOnlineInOrder = 2, kHasChannels = 4, kWideName = 8;
    std::vector<DeviceFacts> m_facts;
    std::string m_deviceTexts;
    std::vector<int> m_groupOf; // each fact's group id
    // m_facts' indexes, each group's together (in the model's order).
    std::vector<uint32_t> m_byGroup;
    std::unordered_map<int, std::pair<uint32_t, uint32_t>> m_groupRange; // group id -> its range of m_byGroup

    std::vector<Row> m_rows;
    std::string m_texts; // every row's text, one after the other
    bool m_expand = false;
};
