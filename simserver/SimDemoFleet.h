// The demo fleet: a fleet file (see CSimFleet.h) of buses in lines of a
// city, written by one call so that the demo's start does not wait on it.
//
// User admin (password 123456) and guest (no password); groups are the
// bus lines of perGroup buses each (the last may hold fewer). Each line
// has a route of stations along a street of a grid city (lines of even
// number run west-east, the others south-north; the city grows with the
// number of lines, about 29 by 18 km for 40 lines); its buses drive it
// at a bus's pace, spread evenly along it ("phaseS", see SimRoutePlan.h).
// Up to 40 lines each has a street of its own; in a larger city lines share
// streets kept a kilometre or more apart, and the streets of lines of near
// numbers lie far apart, so the first lines spread over the whole city.
// Every tenth bus starts offline, every seventeenth drops off and comes
// back every 300 s, every seventh raises an alarm now and then that lasts
// half its period, the first within the first minute; every thirteenth is
// offline and damaged, every nineteenth out of service and every
// twenty-third reports a hard-disk error; each carries company, line, SIM,
// driver, phone and serial texts. The map marks lie spread over the city.
// The same arguments give the same bytes.
//
// Names: kNumbered (the default, which tests rely on) calls the lines
// "Line 1", "Line 2", ... and bus k of line g "Bus g-k"; kEnglish and
// kChinese name the buses by plate number (bus n "KV-0000n", "粤B·0000n")
// and the lines, marks and texts in that language ("Line 1" or "1路").
#pragma once

#include <string>

constexpr int kDemoFleetMaxVehicles = 100000;

enum class DemoFleetNames { kNumbered, kEnglish, kChinese };

// The fleet file's text; empty when vehicles is not 1 ... kDemoFleetMaxVehicles
// or perGroup is below 1.
std::string MakeDemoFleet(int vehicles, int perGroup = 25, DemoFleetNames names = DemoFleetNames::kNumbered);

// The demo's address layers name each line's street and district after
// the line, in the fleet's language: "Line 1 Road", "Line 1 District";
// "1路大道", "1路片区" (kNumbered names them as kEnglish does).
std::string DemoRoadName(DemoFleetNames names, const std::string& line);
std::string DemoDistrictName(DemoFleetNames names, const std::string& line);
// The country of the simulator's reverse-geocoding answers in that language.
std::string DemoCountryName(DemoFleetNames names);
