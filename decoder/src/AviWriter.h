// A small RIFF AVI writer: one video stream of opaque compressed frames and
// up to 8 PCM audio tracks, chunks in write order, an idx1 index. The first
// 2048 bytes are the header region: written provisionally when the streams
// are declared and finally at close, so the file plays once closed. The
// file is written under a hidden temporary name in the target's folder and
// renamed to the target at close, with the mode the user's umask gives a
// new file; the target name never shows a file being written. A front end
// of the AVI writer core (media/avi/CAviChunkWriter.h), unbuffered: each
// chunk reaches the file in one call, and a failed one leaves it usable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AviWriter;

AviWriter* AviOpenOutput(const char* path);
void AviSetVideo(AviWriter* writer, int width, int height, double fps, const char* compressor);
void AviSetAudio(AviWriter* writer, int channels, long rate, int bits, int format, long byteRateValue);
// 0, or -1 when refused (the file would pass the RIFF limit) or not written.
int AviWriteFrame(AviWriter* writer, const void* data, long length, int key);
int AviWriteAudio(AviWriter* writer, const void* data, long length);
// Writes the index and the final header, cuts the file and frees the
// writer. 0, or -1 when the index or the header could not be written.
int AviClose(AviWriter* writer);
// For tests: the header region as it would be written now.
std::vector<uint8_t> AviHeaderImage(const AviWriter* writer, bool final);
