// The demo fleet: a fleet file (see CSimFleet.h) of buses in lines of a
// city, written by one call so that the demo's start does not wait on it.
//
// User admin (password 123456) and guest (no password); groups "Line 1",
// "Line 2", ... of perGroup buses each (the last may hold fewer); every
// bus drives a small loop of four corners of its own; every tenth starts
// offline, every seventeenth drops off and comes back every 300 s, every
// seventh raises an alarm now and then that lasts half its period, the
// first within the first minute; every thirteenth is offline and damaged,
// every nineteenth out of service and every twenty-third reports a
// hard-disk error; each carries company, line, SIM, driver, phone and
// serial texts. The same arguments give the same bytes.
#pragma once

#include <string>

constexpr int kDemoFleetMaxVehicles = 100000;

// The fleet file's text; empty when vehicles is not 1 ... kDemoFleetMaxVehicles
// or perGroup is below 1.
std::string MakeDemoFleet(int vehicles, int perGroup = 25);
