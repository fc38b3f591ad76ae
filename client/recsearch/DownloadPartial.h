// Which local file a download of a remote file may write into. The server
// client library resumes a download into whatever file its local name
// holds, from that file's size on; so a download is only ever handed a
// file it started itself. When a download claims its local name, the file
// is created exclusively (never one that exists) and a small record of the
// source is written beside it: a hidden file of the folder
// (".zuq-partial-" and a hash of the file's name) with the device, the
// server's path, the size, the day and times of the entry and the local
// file's identity. A later start of the same source finds its own partial
// file by that record and resumes; any other file of the name (an
// operator's, another device's whose name cleans alike, a partial of
// another source) is left untouched and the download takes a free name,
// "<name>_2.<ext>", "_3", ... The record goes once the file is whole.
//
// Any thread; nothing shared but the files.
#pragma once

#include "serverclient/include/VaderId.h"

#include <string>

// Claims a local name for the download of file at *target (its folder
// made already): keeps *target when it holds this source's partial file
// (a resume) or when a new file could be created there, else sets it to
// the first numbered free name that could. False when no name could be
// claimed (the folder refuses files, or a thousand names are taken).
bool ClaimDownloadTarget(const _IDNRecFileInfo& file, std::string* target);

// Whether target holds this source's partial file (its record beside it
// names this source and this very file, and it is no longer than the
// source).
bool IsOwnPartialDownload(const _IDNRecFileInfo& file, const std::string& target);

// Removes the record of target's source (the download ended whole, or the
// file went); a record of another source, or none, is left alone.
void ForgetPartialDownload(const _IDNRecFileInfo& file, const std::string& target);

// The path of target's record (for tests).
std::string PartialDownloadRecordPath(const std::string& target);
