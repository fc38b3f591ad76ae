// One H.264 decoder of libavcodec (through zuq_ffmpeg_calls): one thread
// and no frame reordering delay, so a picture leaves the decoder with the
// frame that made it.
//
// Threads: one thread at a time (the thread that decodes).
#pragma once

#include "base/ondemand/FfmpegCalls.h"

#include <cstdint>

class CH264Stream {
public:
    CH264Stream() = default;
    ~CH264Stream();
    CH264Stream(const CH264Stream&) = delete;
    CH264Stream& operator=(const CH264Stream&) = delete;

    // Finds the codec and makes the frame and the packet; false when
    // libavcodec has no H.264 decoder or memory ran out. Cheap.
    bool Prepare();
    // Opens the codec (after Prepare). Making the codec's context costs a
    // millisecond or more (it is large and zeroed), so a caller that must
    // stay quick does it on its decoding thread. False when it cannot open.
    bool Open();
    bool IsOpen() const { return m_ctx != nullptr; }
    // Closes the codec and frees the frame and the packet.
    void Close();
    // Forgets the frames under way (a new stream follows).
    void Flush();

    // Decodes one frame of `length` bytes, followed by at least
    // AV_INPUT_BUFFER_PADDING_SIZE readable bytes (read in place, never
    // written), and calls onPicture(AVFrame&) for every picture the decoder
    // gives back; the call may take the frame's reference (CKeptFrame::Take),
    // else it is unreferenced after the call. False when the codec is not
    // open or refused the frame.
    template <typename OnPicture>
    bool Decode(const uint8_t* data, int length, int64_t pts, OnPicture&& onPicture)
    {
        if (!m_ctx || !m_frame || !m_packet)
            return false;
        m_packet->data = const_cast<uint8_t*>(data);
        m_packet->size = length;
        m_packet->pts = pts;
        // Any negative answer (needs more data, no picture, a broken frame)
        // ends the frame.
        if (ffcall::avcodec_send_packet(m_ctx, m_packet) < 0)
            return false;
        while (ffcall::avcodec_receive_frame(m_ctx, m_frame) == 0) {
            onPicture(*m_frame);
            ffcall::av_frame_unref(m_frame);
        }
        return true;
    }

    // The decoder's own frame while onPicture runs (to tell it from a copy).
    const AVFrame* Frame() const { return m_frame; }

private:
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};
