// The client's own address map (address source 2), as the address lists
// ask it: a position's address. The client's start implements it over the
// address manager, which holds the main window's map while it answers, so
// a lookup never reaches a map that has gone; tests answer with a fake.
//
// Any thread: the address lists' workers call it while their window lives.
#pragma once

#include <string>

class IAddressMap {
public:
    virtual ~IAddressMap() = default;
    // The address at (longitude, latitude) in degrees; empty when none is
    // found or no map is open.
    virtual std::string AddressAt(double longitude, double latitude) = 0;
};
