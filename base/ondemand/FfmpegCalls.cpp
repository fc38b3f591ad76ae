/*
 * Forwards calls to FFmpeg through function pointers, so the program carries no link-time need for
 * its libraries. A wrapper asks one of three library objects for the symbol of its own name, keeps
 * the pointer in a function-local static, and either calls it or returns a fixed failure value.
 * The first wrapper used for a library opens it. Load() opens all three ahead of time, for callers
 * that want to know beforehand whether video can work.
 */
#include "base/ondemand/FfmpegCalls.h"

#include "base/ondemand/OnDemandLibrary.h"

#include <cerrno>

namespace {

// The major version is macro-expanded before AV_STRINGIFY quotes it, while #name is quoted as
// written: avcodec with major 59 gives "libavcodec.so.59". Tying the name to the headers' major
// version matters because the structs passed through here have the layout of those headers.
#define ZUQ_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)

// The libraries of the FFmpeg the program was built with.
COnDemandLibrary g_avcodec(ZUQ_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), "video is not decoded");
// The constructor is constexpr and gets literals, so these objects are ready before dynamic
// initialisers run in other source files.
COnDemandLibrary g_avutil(ZUQ_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), "video is not decoded");
COnDemandLibrary g_swscale(ZUQ_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), "video pictures are not converted");

#undef ZUQ_SONAME

} // namespace

// The function of FFmpeg of the same name, looked up once.
#define ZUQ_FF(library, name) static const auto fn = OnDemandSymbol<decltype(&::name)>(library, #name)

namespace ffcall {

const AVCodec* avcodec_find_decoder(AVCodecID id)
{
    // The macro's "::" picks FFmpeg's global declaration; without it the name would find this
    // wrapper. The static is initialised once even with several threads, and a null result is kept
    // too, so a failed look-up is not tried again.
    ZUQ_FF(g_avcodec, avcodec_find_decoder);
    return fn ? fn(id) : nullptr;
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    ZUQ_FF(g_avcodec, avcodec_alloc_context3);
    return fn ? fn(codec) : nullptr;
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    ZUQ_FF(g_avcodec, avcodec_open2);
    // AVERROR makes the errno value negative, so a caller's usual "< 0" test catches a missing
    // library.
    return fn ? fn(context, codec, options) : AVERROR(ENOSYS);
}

void avcodec_free_context(AVCodecContext** context)
{
    ZUQ_FF(g_avcodec, avcodec_free_context);
    // Without the library no context can have come from avcodec_alloc_context3, so skipping the
    // call leaks nothing; the caller's pointer is then left as it is.
    if (fn)
        fn(context);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    ZUQ_FF(g_avcodec, avcodec_send_packet);
    return fn ? fn(context, packet) : AVERROR(ENOSYS);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    ZUQ_FF(g_avcodec, avcodec_receive_frame);
    // Differs from AVERROR(EAGAIN) and AVERROR_EOF, so a decoding loop does not take a missing
    // library for "send more" or for the end of the stream.
    return fn ? fn(context, frame) : AVERROR(ENOSYS);
}

void avcodec_flush_buffers(AVCodecContext* context)
{
    ZUQ_FF(g_avcodec, avcodec_flush_buffers);
    if (fn)
        fn(context);
}

AVPacket* av_packet_alloc()
{
    ZUQ_FF(g_avcodec, av_packet_alloc);
    return fn ? fn() : nullptr;
}

void av_packet_free(AVPacket** packet)
{
    ZUQ_FF(g_avcodec, av_packet_free);
    if (fn)
        fn(packet);
}

AVFrame* av_frame_alloc()
{
    ZUQ_FF(g_avutil, av_frame_alloc);
    return fn ? fn() : nullptr;
}

void av_frame_free(AVFrame** frame)
{
    ZUQ_FF(g_avutil, av_frame_free);
    if (fn)
        fn(frame);
}

int av_frame_ref(AVFrame* dst, const AVFrame* src)
{
    ZUQ_FF(g_avutil, av_frame_ref);
    return fn ? fn(dst, src) : AVERROR(ENOSYS);
}

void av_frame_unref(AVFrame* frame)
{
    ZUQ_FF(g_avutil, av_frame_unref);
    if (fn)
        fn(frame);
}

void av_frame_move_ref(AVFrame* dst, AVFrame* src)
{
    // Returns nothing, so a caller cannot see that no move took place: without the library both
    // frames stay unchanged.
    ZUQ_FF(g_avutil, av_frame_move_ref);
    if (fn)
        fn(dst, src);
}

SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                 AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                 const double* param)
{
    ZUQ_FF(g_swscale, sws_getCachedContext);
    // FFmpeg may free the context passed in and return another, so the caller must replace its
    // pointer with the result.
    return fn ? fn(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param) : nullptr;
}

int sws_scale(SwsContext* context, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
              uint8_t* const dst[], const int dstStride[])
{
    ZUQ_FF(g_swscale, sws_scale);
    // On success this is the height of the output slice, so the negative error cannot be mistaken
    // for one.
    return fn ? fn(context, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride) : AVERROR(ENOSYS);
}

void sws_freeContext(SwsContext* context)
{
    ZUQ_FF(g_swscale, sws_freeContext);
    if (fn)
        fn(context);
}

bool Load()
{
    // The three results are taken before they are combined; chaining the calls with && would stop
    // at the first failure and leave the other libraries untried and unreported.
    const bool codec = g_avcodec.Load();
    const bool util = g_avutil.Load();
    const bool scale = g_swscale.Load();
    return codec && util && scale;
}

} // namespace ffcall
