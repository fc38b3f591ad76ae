// A picture as a 24-bit BMP file: the 54-byte header (14-byte file head,
// 40-byte information head), then the rows bottom-up, each B, G, R per
// pixel and padded with zeros to a multiple of 4 bytes.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> EncodeBmp24(const QImage& picture);
// Writes whole or not at all (WriteFileAtomically); false on any failure
// (nothing left behind).
bool WriteBmp24(const QImage& picture, const std::string& path);
