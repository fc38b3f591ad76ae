// One log file as the project's loggers write it: opened for appending,
// its size known (what it held when opened and every line written since),
// each line written whole and flushed, so a crash loses no line already
// logged. The debug log (Nuvelo.h) and the recorded-file decoder's log
// (Quillan's CLogFile) choose the names, the line format and when to go on
// to a new file; this writes the bytes.
//
// Not thread-safe: the owning logger's lock guards it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class CLogFileWriter {
public:
    CLogFileWriter() = default;
    ~CLogFileWriter() { Close(); }
    CLogFileWriter(const CLogFileWriter&) = delete;
    CLogFileWriter& operator=(const CLogFileWriter&) = delete;

    // Closes the file open before and opens path for appending. False when
    // it cannot be opened (then no file is open).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Writes the bytes and flushes. True when both succeeded; only then do
    // the bytes count in Size().
    bool Write(const char* data, size_t length);
    bool Write(const std::string& line) { return Write(line.data(), line.size()); }

    // Bytes in the file: at opening, plus those written since.
    size_t Size() const { return m_size; }
    // The file open now (empty when none).
    const std::string& Path() const { return m_path; }

private:
    FILE* m_file = nullptr; // the open file, owned
    std::string m_path;     // its name
    size_t m_size = 0;      // its length in bytes
};
