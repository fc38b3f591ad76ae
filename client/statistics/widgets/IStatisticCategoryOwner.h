// What the statistics' category tree asks of the window it sits in.
//
// User-interface thread only.
#pragma once

class IStatisticCategoryOwner {
public:
    virtual ~IStatisticCategoryOwner() = default;
    // Shows the condition host of the kind alone and makes it the current
    // kind; nothing when the window has no host of that kind.
    virtual void ShowConditionHost(int kind) = 0;
    // Shows the named page of the kind alone (none without one).
    virtual void ShowNamedPage(int kind) = 0;
};
