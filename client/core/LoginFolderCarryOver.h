// The settings of a login whose name the path cleaning changes (a reserved
// character, as in an IPv6 server address or a user with a slash). Its
// per-login folder carries a tag of the original name; it used to be the
// folder of the cleaned name alone. On the first login into the tagged
// folder the untagged folder's whole tree is copied over, so no setting is
// lost (the alarm actions, the recording settings, the preview cells, the
// poll groups and every other file in its subfolders).
//
// A copy, not a move: another login whose name cleaned alike may own the
// untagged folder, which stays as it is.
#pragma once

#include <string>

// The deepest folder below the untagged folder that is copied, and the most
// files and folders: a tree beyond either is not carried over at all.
constexpr int kMaxCarryOverDepth = 16;
constexpr int kMaxCarryOverEntries = 100000;

// Copies the untagged folder of login (user "_" server, as given) in
// dataFolder into the login's tagged folder, when the cleaning changes the
// login's name, the tagged folder does not exist and the untagged one is a
// folder (not a link). Only plain files and folders are copied, with their
// modes; links and every other kind of file stay behind, and none is
// followed.
//
// Whole or not at all: the copy is made in a temporary folder beside it
// and moved into place without replacing anything; a tagged folder that
// appeared meanwhile is kept and the copy dropped, and so is any copy that
// failed (a read error, a full disk, a tree past the bounds above). True
// when the tagged folder was made here with the copy.
bool CarryOverUntaggedFolder(const std::string& dataFolder, const std::string& login);
