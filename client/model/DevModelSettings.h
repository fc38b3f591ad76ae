// The settings the device model follows, handed in as a value by whoever
// makes the model (CVMgrDevice::SetSettings): the client's start hands the
// process's model those of the client's settings files; a private copy
// takes its source's (CVMgrDevice::CopyTo); a test hands its own. The
// model reads no process-wide settings itself.
#pragma once

#include <cstddef>
#include <string>

// How the children of a tree's parent are ordered: the devices and the
// groups each by name (0) or by id (1); any other value keeps them in the
// order the list has them.
struct DevTreeSortOrder {
    int devices = 0;
    int groups = 0;
};

struct CDevModelSettings {
    // A status without a valid position is refused (the device keeps its
    // last valid one).
    bool lastValidPosition = false;
    // One character per alarm image (device part missing, storage faults,
    // ...); one that is not '0' leaves that class of alarm out of the
    // devices counted as alarming.
    std::string hiddenAlarmImages;
    // The order of the trees' children.
    DevTreeSortOrder treeSort;
    // A device's row in a tree shows its traffic after its name.
    bool trafficShown = false;
    // A built tree opens every group (else only the root).
    bool groupsExpanded = false;

    // Whether the index-th alarm image is hidden.
    bool IsAlarmImageHidden(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < hiddenAlarmImages.size() &&
               hiddenAlarmImages[static_cast<size_t>(index)] != '0';
    }
};
