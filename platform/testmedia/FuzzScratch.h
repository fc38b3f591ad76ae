// What the fuzz targets of the file readers share: a broken rule aborts, so
// the fuzzer reports it like a crash; files go to memory where the system
// has a shared-memory folder (a run writes and reads a file each time).
// Header-only: the fuzz targets compile their sources without libraries.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void FuzzCheck(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

inline std::string FuzzScratchFolder()
{
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
}

// "zuq-fuzz-<name>-<process id><extension>" in the scratch folder.
inline std::string FuzzScratchPath(const char* name, const char* extension)
{
    return FuzzScratchFolder() + "zuq-fuzz-" + name + "-" + std::to_string(getpid()) + extension;
}

inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    FuzzCheck(f != nullptr, "the scratch file opens");
    FuzzCheck(size == 0 || std::fwrite(data, 1, size, f) == size, "the scratch file is written");
    std::fclose(f);
}

// The file's bytes; none when it cannot be opened.
inline std::vector<uint8_t> FuzzReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}
