// The host entries of the public map service: at start, when the
// GOOGLE_HOST_CHECK setting is on, the hosts file gets a line for each of
// the service's two host names that no line names yet. The names and
// addresses are the program's own reserved ones (example.com names,
// 192.0.2.x documentation addresses), so the entries never redirect a real
// host.
#pragma once

#include <string>

constexpr const char* kMapServiceHost = "maps.example.com";
constexpr const char* kMapServiceAddress = "192.0.2.10";
constexpr const char* kMapStaticHost = "maps-static.example.com";
constexpr const char* kMapStaticAddress = "192.0.2.11";
constexpr const char* kSystemHostsFile = "/etc/hosts";
// A hosts file larger than this is left alone.
constexpr size_t kMaxHostsFileBytes = 4u << 20;

enum class HostEntriesResult {
    Unchanged, // both names were there (the .bak copy is still made)
    Appended,  // one or both lines appended
    NotOpened, // missing, unreadable, not writable or too large: untouched
};

// Copies path to path + ".bak" (overwriting), then appends "\n<address>\t<host>\n"
// for the service host and "\n<address>\t\t<host>\n" for the static host when
// no line of the file contains that name.
HostEntriesResult WriteHostEntries(const std::string& path);
