// Which local file a download of a remote file may write into. The server
// client library resumes a download into whatever file its local name
// holds, from that file's size on; so a download is only ever handed a
// file it made itself. When a download claims its local name, the file is
// created exclusively (never one that exists) and marked, on the file
// itself, as this source's download: an extended attribute of the file
// ("user.zuq.download") holding the device, the server's path, the size,
// the day and times of the entry, and whether the download is still under
// way or whole. The mark lives and goes with the
// file: a file deleted and made again under the name, whatever its inode
// number, has none, and nothing is left beside the file.
//
// A later start of the same source resumes into its own partial file; any
// other file of the name (an operator's, another device's whose name
// cleans alike, a partial of another source, the file of a finished
// download) is left untouched and the download takes a free name,
// "<name>_2.<ext>", "_3", ... A finished download keeps its mark, so its
// file is found again under whatever name it took, and "Delete with files"
// removes only a file a download of the row's source wrote.
//
// A file system without user extended attributes takes no mark: its
// downloads run, but are neither resumed nor found again nor deleted.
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

// Whether target holds a file a download of this source made, whole or
// not (a plain file carrying this source's mark).
bool IsOwnDownload(const _IDNRecFileInfo& file, const std::string& target);

// Whether target holds this source's partial file: its own download, not
// marked whole, and shorter than the source (of any length when the
// source's size is not known).
bool IsOwnPartialDownload(const _IDNRecFileInfo& file, const std::string& target);

// The first of wanted and its numbered names ("_2", "_3", ... up to the
// first name no file holds) that holds this source's download marked whole
// and as long as the source; empty when none does.
std::string FindWholeDownload(const _IDNRecFileInfo& file, const std::string& wanted);

// Takes back a claim whose download never wrote: removes target when it is
// this source's partial file and still empty.
void ReleaseDownloadClaim(const _IDNRecFileInfo& file, const std::string& target);

// Marks this source's partial file at target whole: it is never resumed
// into again (a file written over in place keeps its mark), only found.
void MarkDownloadWhole(const _IDNRecFileInfo& file, const std::string& target);
