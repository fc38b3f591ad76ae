/*
 * Implements the file and text helpers of the core tests: a temporary folder that lives as long as
 * its object, whole-file access, and dumps that make differences readable.
 */
#include "client/core/tests/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

CTempFolder::CTempFolder()
{
    char tmpl[] = "/tmp/zuq_core_XXXXXX";
    // If no folder can be made, the path stays empty and the destructor removes nothing.
    if (mkdtemp(tmpl))
        m_path = std::string(tmpl) + "/";
}

CTempFolder::~CTempFolder()
{
    if (!m_path.empty())
        std::filesystem::remove_all(m_path);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A missing file reads as an empty text, not as an error.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string HexDump(const uint8_t* bytes, size_t count)
{
    std::string out;
    char line[32];
    for (size_t i = 0; i < count; ++i) {
        if (i % 16 == 0) {
            snprintf(line, sizeof(line), "\n%04zx:", i);
            out += line;
        }
        snprintf(line, sizeof(line), " %02x", bytes[i]);
        out += line;
    }
    return out;
}

std::string ShowLineEnds(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A real line break follows the visible "\n", so the output still splits into lines.
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else
            out += c;
    }
    return out;
}
