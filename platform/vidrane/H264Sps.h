// Reads the picture size from the first sequence parameter set of an H.264
// access unit in Annex B form (start codes 00 00 01 / 00 00 00 01), with
// the frame cropping applied. The first four bytes may be a start code or
// any 4-byte prefix that a recorder puts there.
#pragma once

#include <cstddef>
#include <cstdint>

// False when no SPS is found or it is malformed; never reads beyond length.
bool ParseH264PictureSize(const uint8_t* data, size_t length, int* width, int* height);
