// The parsers of the fuzz entry, one function each. They live in two
// translation units because some codec headers share constant names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads every byte, so a view that reaches past its buffer is caught.
inline void Touch(const uint8_t* data, size_t length)
{
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = sum + data[i];
}

// The input cut or zero-padded to exactly length bytes, in an allocation
// of its own, so a read past length is caught as well.
inline std::vector<uint8_t> Sized(const uint8_t* data, size_t size, size_t length)
{
    std::vector<uint8_t> out(length, 0);
    for (size_t i = 0; i < length && i < size; ++i)
        out[i] = data[i];
    return out;
}

// FuzzReplies.cpp: what the client reads on the command channel, the
// configuration downloads, the polls and pushed alarm rows.
void FuzzCommandReply(const uint8_t* data, size_t size);
void FuzzConfigReply(const uint8_t* data, size_t size);
void FuzzStatusReply(const uint8_t* data, size_t size);
void FuzzAlarmRow(const uint8_t* data, size_t size);

// FuzzDataPackets.cpp: query requests and rows, data-server frames, file
// entries and blocks, the firmware image and the subscription protocol.
void FuzzQueryRequest(const uint8_t* data, size_t size);
void FuzzQueryRows(const uint8_t* data, size_t size);
void FuzzDataFrames(const uint8_t* data, size_t size);
void FuzzEntriesAndBlocks(const uint8_t* data, size_t size);
void FuzzUpgradeImage(const uint8_t* data, size_t size);
void FuzzSubscription(const uint8_t* data, size_t size);
// The "99dc" user-data block of a playback stream.
void FuzzPlaybackUserData(const uint8_t* data, size_t size);
