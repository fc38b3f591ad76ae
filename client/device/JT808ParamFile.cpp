/*
 * Settles the name an export is written under and loads a file whole under a size cap, without
 * looking at what the bytes mean.
 */
#include "client/device/JT808ParamFile.h"

#include <cctype>
#include <fstream>

std::string ExportPath808(const std::string& chosen)
{
    const std::string ext = ".808";
    // Keeps the subtraction below from wrapping when the name is shorter than four characters.
    if (chosen.size() >= ext.size()) {
        std::string tail = chosen.substr(chosen.size() - ext.size());
        for (char& c : tail)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ext)
            return chosen;
    }
    return chosen + ext;
}

bool Read808File(const std::string& path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // One byte more than allowed tells a longer file apart.
    bytes->resize(kMax808FileBytes + 1);
    file.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const size_t got = static_cast<size_t>(file.gcount());
    // A short read sets the stream's fail state as well, so bad() and the count decide: 1023 bytes
    // pass, 1024 mean a longer file.
    if (file.bad() || got == 0 || got > kMax808FileBytes) {
        bytes->clear();
        return false;
    }
    bytes->resize(got);
    return true;
}
