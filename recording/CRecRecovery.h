// The recovery of recordings a client left open: a file is written under
// its start time twice and renamed with its end time once closed, so a
// file whose client ended without closing it (a crash, a kill, a power
// cut) keeps a name that says it lasted no time, and its container has no
// index. The record manager walks every recording root at its start (on
// a thread of its own) and renames each such file from its last whole
// frame: the frames' span is counted by the container reader, which reads
// a file cut in the middle of a frame up to the frame before.
//
// A file is left as it is when its name does not carry the start twice,
// when it was closed (its index says how long it is: a recording of less
// than a second), when a writer of any process holds it (its advisory
// lock), when its frames span less than a second, or when a file of the
// new name exists: a file is renamed in one step and never replaces one.
//
// Threads: one walk at a time per object; files of different folders may
// be recovered from any threads.
#pragma once

#include <functional>
#include <string>

class CRecRecovery {
public:
    explicit CRecRecovery(void* mediaContext) : m_context(mediaContext) {}

    // One record file (its full path). True when it was renamed; *renamed
    // (when given) gets the new path.
    bool RecoverFile(const std::string& path, std::string* renamed = nullptr);
    // Every record file of a record folder's day folders and their device
    // folders ("<record folder>YYYY-MM-DD/<device>/", the folder ending in
    // "/"); stop is asked before each folder and file and ends the walk
    // when true. How many files were renamed.
    int RecoverRecordFolder(const std::string& recordFolder, const std::function<bool()>& stop);

private:
    static bool RenameNoReplace(const char* from, const char* to);
    int RecoverDeviceFolder(const std::string& folder, const std::function<bool()>& stop);

    void* m_context;
};
