// The keys of one recorder's own (its device number, firmware version and
// channels: kMdvrDeviceOwnKeys) never leave the client in a configuration
// file: every file written to a recorder, one or several, from its pages or
// from an imported file, goes without them, and the recorder, which merges
// what it gets, keeps its own values. User-interface thread only.
#pragma once

#include <QString>

#include <string>

enum class OwnKeysResult { Ready, Unreadable, NothingLeft, Unwritable };

// Rewrites the configuration file at path without those keys. Ready when
// something is left to send; *error names what failed otherwise (the file's
// first bad line, or the path).
OwnKeysResult LeaveOutDeviceOwnKeys(const std::string& path, std::string* error);

// "Each device keeps its own ...": textId's text with the pages' names of
// the keys in place of %1.
QString KeptOwnKeysText(int textId);
