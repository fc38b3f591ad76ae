// Temporary files of the client ("zuqclientbmp" prefix, in the system's
// temporary folder) and the configuration file a recorder's download is
// written into.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Creates an empty file with a unique name; empty when that fails.
std::string MakeClientTempFile();
// Deletes the file (a failure is ignored) and empties the path.
void DeleteClientTempFile(std::string* path);

// A download written piece by piece from a library thread: a piece lands at
// its offset (a gap before it stays zero, a piece at a lower offset
// overwrites). A piece at a negative offset or ending past 16 MiB fails the
// download; so does a failed write. Any thread; one lock.
class CDownloadFile {
public:
    static constexpr int64_t kMaxBytes = 16 * 1024 * 1024;
    ~CDownloadFile() { Close(); }
    bool Open(const std::string& path);
    // False once the download has failed.
    bool Write(const void* data, int length, int offset);
    void Close();
    bool Failed() const;
    bool IsOpen() const;

private:
    mutable std::mutex m_lock;
    FILE* m_file = nullptr;
    bool m_failed = false;
};
