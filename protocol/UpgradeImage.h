// The device firmware image: a 92-byte header, then the image.
//
// Header: u32 magic 0xC9B3BED6 at 0, u32 checksum at 4, u32 at 8 and four
// 20-byte fields at 12, 32, 52 and 72; the field at 72 holds the image's
// name. The checksum is a CRC-32 (reflected polynomial 0xEDB88320, start 0,
// no final inversion) over the image after the header, continued over
// header bytes 8 to 91. Pure functions; reading the file is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kUpgradeHeaderBytes = 92;
constexpr uint32_t kUpgradeMagic = 0xC9B3BED6u;
constexpr size_t kUpgradeNameOffset = 72;
constexpr size_t kUpgradeNameBytes = 20;

// Continues the checksum over more bytes; start with crc 0.
uint32_t UpgradeCrc(uint32_t crc, const void* data, size_t length);
// The checksum of an image whose body (everything after the header) has
// the running crc bodyCrc.
uint32_t UpgradeChecksum(uint32_t bodyCrc, const uint8_t header[kUpgradeHeaderBytes]);
uint32_t UpgradeHeaderMagic(const uint8_t header[kUpgradeHeaderBytes]);
uint32_t UpgradeHeaderChecksum(const uint8_t header[kUpgradeHeaderBytes]);
// The image name out of its 20-byte field only, even when the field has no
// terminator.
std::string UpgradeHeaderName(const uint8_t header[kUpgradeHeaderBytes]);

// Device kind code by image file name: the part after the last "/" or "\"
// compared without regard to case. Returns false (code unchanged) for a
// name without separator or a name it does not know.
bool UpgradeKindByFileName(const std::string& path, uint32_t* kindCode);

// A whole valid image of the given name and body (tests and the simulator).
std::vector<uint8_t> BuildUpgradeImage(const std::string& name, const std::vector<uint8_t>& body);
