// The answer of a reverse-geocoding web service in the JSON form of
// Nominatim's reverse look-up (docs/formats/reverse-geocoding.md):
//
//   {"display_name": "Shennan Road, Futian, Shenzhen",
//    "address": {"road": "Shennan Road", "suburb": "Futian", ...}, ...}
//
// or {"error": ...} when the service found nothing. Only those members are
// read; every other member, at any depth, is skipped. The bytes come from a
// server: the parser takes at most kGeocodeAnswerMaxBytes, nests at most
// kGeocodeAnswerMaxDepth levels, keeps at most kGeocodeMaxAddressParts
// address parts and turns invalid UTF-8 and control characters into
// replacement characters and spaces. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kGeocodeAnswerMaxBytes = 64 * 1024;
constexpr int kGeocodeAnswerMaxDepth = 32;
constexpr size_t kGeocodeMaxAddressParts = 64;

struct GeocodeAnswer {
    std::string displayName;
    // The "address" object's string members, in the answer's order.
    std::vector<std::pair<std::string, std::string>> address;
    // True when the answer carries an "error" member (nothing found).
    bool error = false;
};

// False with a reason for bytes that are not one JSON object (or exceed the
// bounds); true otherwise, with the members found.
bool ParseGeocodeAnswer(const char* data, size_t size, GeocodeAnswer* answer, std::string* reason);

// The address text of an answer: the display name, or, without one, the
// address parts joined with ", "; empty for an error answer.
std::string GeocodeAddressText(const GeocodeAnswer& answer);
