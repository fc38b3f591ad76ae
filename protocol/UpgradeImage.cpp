/*
 * Builds firmware images and reads their header fields, with one running CRC that goes over the
 * body first and then over header bytes 8 to 91. UpgradeChecksum continues the value UpgradeCrc
 * gave for the body, so a long body can be summed in pieces. The header readers get a bare pointer
 * and need all 92 bytes behind it.
 */
#include "protocol/UpgradeImage.h"

#include "protocol/WireBytes.h"

#include <array>
#include <cctype>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight steps, one per bit, lowest first: for i = 128 seven shifts bring c down to 1 and
        // the eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

std::string Lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

uint32_t UpgradeCrc(uint32_t crc, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t UpgradeChecksum(uint32_t bodyCrc, const uint8_t header[kUpgradeHeaderBytes])
{
    // Header bytes 8-11, 12-31, 32-51, 52-71 and 72-91, in this order.
    return UpgradeCrc(bodyCrc, header + 8, kUpgradeHeaderBytes - 8);
}

uint32_t UpgradeHeaderMagic(const uint8_t header[kUpgradeHeaderBytes])
{
    return GetU32(header, 0);
}

uint32_t UpgradeHeaderChecksum(const uint8_t header[kUpgradeHeaderBytes])
{
    return GetU32(header, 4);
}

std::string UpgradeHeaderName(const uint8_t header[kUpgradeHeaderBytes])
{
    return GetText(header, kUpgradeNameOffset, kUpgradeNameBytes);
}

bool UpgradeKindByFileName(const std::string& path, uint32_t* kindCode)
{
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return false;
    const std::string name = Lower(path.substr(cut + 1));
    // rfind from position 0 can match nowhere but at the start, so this is a prefix test and the
    // rest of the name is free.
    if (name == "hi3512-zuqmdvr.crc" || name.rfind("dvr-v12", 0) == 0) {
        *kindCode = 0x6001;
        return true;
    }
    if (name == "hi3515-zuqmdvr.crc" || name.rfind("dvr-v15", 0) == 0) {
        *kindCode = 0x6101;
        return true;
    }
    return false;
}

std::vector<uint8_t> BuildUpgradeImage(const std::string& name, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> image(kUpgradeHeaderBytes + body.size(), 0);
    uint8_t* header = image.data();
    PutU32(header, 0, kUpgradeMagic);
    PutU32(header, 8, 1);
    PutText(header, kUpgradeNameOffset, name, kUpgradeNameBytes);
    if (!body.empty())
        memcpy(image.data() + kUpgradeHeaderBytes, body.data(), body.size());
    // Comes last because the sum covers the field at 8 and the name; bytes 0 to 7 lie outside it,
    // so storing the result does not change it.
    PutU32(header, 4, UpgradeChecksum(UpgradeCrc(0, body.data(), body.size()), header));
    return image;
}
