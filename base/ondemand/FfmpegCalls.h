// FFmpeg's decoding and scaling calls, through libavcodec, libavutil and
// libswscale opened on the first call (COnDemandLibrary): a program that
// plays no video never loads FFmpeg and the fifty libraries it needs.
// Each call is FFmpeg's own of the same name; when a library cannot be
// opened, the allocations and look-ups give null, the calls that return a
// result give AVERROR(ENOSYS), and the freeing calls do nothing.
//
// Threads: as FFmpeg's calls.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace ffcall {

const AVCodec* avcodec_find_decoder(AVCodecID id);
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec);
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);
void avcodec_free_context(AVCodecContext** context);
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet);
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame);
void avcodec_flush_buffers(AVCodecContext* context);
AVPacket* av_packet_alloc();
void av_packet_free(AVPacket** packet);

AVFrame* av_frame_alloc();
void av_frame_free(AVFrame** frame);
int av_frame_ref(AVFrame* dst, const AVFrame* src);
void av_frame_unref(AVFrame* frame);
void av_frame_move_ref(AVFrame* dst, AVFrame* src);

SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                 AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                 const double* param);
int sws_scale(SwsContext* context, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
              uint8_t* const dst[], const int dstStride[]);
void sws_freeContext(SwsContext* context);

// Opens the three libraries now; false when one cannot be opened.
bool Load();

} // namespace ffcall
