// The limit on the vehicles the map shows from the monitoring list: which
// vehicle comes onto the map at once, which is asked about and which waits
// off the map, and which leave the map to make room or when the limit is
// lowered. The rules only (plain C++); the event pane applies them to its
// rows and markers. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

class CMapLimit {
public:
    // What a vehicle that would come onto the map gets.
    enum class Place {
        Now,  // a place is free
        Ask,  // the map is full and the operator asked for the vehicle:
              // the question whether the vehicle shown longest leaves
        Wait, // the map is full and nobody asked (a vehicle came online,
              // an alarm's linkage): the vehicle waits off the map
    };
    // shown: the vehicles on the map; operatorAct: the operator's own act
    // (a tick, the device tree's menu, a drop) asks for the vehicle. A
    // question only ever answers the operator's act.
    static Place Decide(int shown, int limit, bool operatorAct);

    // A vehicle on the map, the place in the order it came onto it, and
    // whether the operator sees it (inside the map's view).
    struct Shown {
        int deviceId = 0;
        uint64_t order = 0;
        bool inView = true;
    };
    // The vehicles to take off, so that room more fit under the limit (none
    // when they already do; at most all): those out of the view first, the
    // one shown longest first among each.
    static std::vector<int> TakeOff(std::vector<Shown> shown, int limit, int room);

    // The next place in the order vehicles come onto the map.
    uint64_t NextOrder() { return ++m_order; }

private:
    uint64_t m_order = 0;
};
