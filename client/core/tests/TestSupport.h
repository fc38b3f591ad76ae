// Shared pieces of the core tests: a temporary folder, whole-file reads and
// writes, and a hexdump for byte comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    // The folder, ending in "/".
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string HexDump(const uint8_t* bytes, size_t count);
// Makes line ends visible, for text comparisons.
std::string ShowLineEnds(const std::string& text);
