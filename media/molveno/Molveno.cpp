/*
 * Puts C-style reader calls over CRecContainerReader. ASF_CreateReader hands the object out as an
 * opaque handle, the other reader calls cast it back, and ASF_DestroyReader deletes it. Frames and
 * head data go out as pointers into the reader, not as copies, so they must not be used after the
 * reader is destroyed.
 */
#include "media/molveno/Molveno.h"

#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/RecContainerFormat.h"

#include <cstring>
#include <new>

namespace {

void FillFrame(const RecFrame& f, _tagContainerFrame* out)
{
    out->time = f.timeMs;
    out->data = f.data;
    out->length = f.length;
    out->stream = f.stream;
    out->key = f.key ? 1 : 0;
}

CRecContainerReader* Reader(ASF_READER h)
{
    return static_cast<CRecContainerReader*>(h);
}

} // namespace

extern "C" {

int ASF_CreateReader(ASF_READER* out, const char* path)
{
    if (!out || !path)
        return 1;
    // The nothrow form turns a failed allocation into a result code instead of an exception
    // leaving the C interface.
    auto* reader = new (std::nothrow) CRecContainerReader;
    if (!reader)
        return 1;
    // On failure the reader is deleted here and *out keeps its old value, so the caller has
    // nothing to destroy.
    if (!reader->Open(path)) {
        delete reader;
        return 1;
    }
    *out = reader;
    return 0;
}

int ASF_ReadFileInfo(ASF_READER reader, _tagContainerInfo* out)
{
    if (!reader || !out)
        return 1;
    using namespace RecContainer;
    const uint8_t* record = Reader(reader)->InfoRecord();
    // The record is copied into the caller's struct and outlives the reader, unlike headData
    // below.
    std::memcpy(out->record, record, sizeof out->record);
    out->hours = Get32(record + kInfoHours);
    out->minutes = Get32(record + kInfoMinutes);
    out->seconds = Get32(record + kInfoSeconds);
    out->videoStream = Reader(reader)->VideoStream();
    out->audioStream = Reader(reader)->AudioStream();
    out->dataStream = Reader(reader)->DataStream();
    const auto& head = Reader(reader)->HeadData();
    out->headData = head.empty() ? nullptr : head.data();
    out->headLength = static_cast<uint32_t>(head.size());
    return 0;
}

int ASF_ReadFrame(ASF_READER reader, _tagContainerFrame* out)
{
    RecFrame f;
    // The checks run left to right, so a null argument never reaches the reader, and a failed read
    // leaves *out as it was.
    if (!reader || !out || !Reader(reader)->ReadFrame(&f))
        return 1;
    FillFrame(f, out);
    return 0;
}

int ASF_BackwardIFrame(ASF_READER reader, _tagContainerFrame* out)
{
    RecFrame f;
    if (!reader || !out || !Reader(reader)->BackwardKeyFrame(&f))
        return 1;
    FillFrame(f, out);
    return 0;
}

int ASF_FreeFrame(_tagContainerFrame* frame)
{
    // The data lives in the reader's buffer; the record only lets go of it.
    if (frame) {
        frame->data = nullptr;
        frame->length = 0;
    }
    return 0;
}

int ASF_SeekFrame(ASF_READER reader, uint32_t stream, uint64_t timeMs, uint32_t)
{
    if (!reader)
        return 1;
    Reader(reader)->Seek(static_cast<uint16_t>(stream), timeMs);
    return 0;
}

int ASF_DestroyReader(ASF_READER reader)
{
    // Deleting a null handle does nothing, so that also returns 0.
    delete Reader(reader);
    return 0;
}
}
