/*
 * Draws a synthetic moving picture frame by frame, encodes it with libx264 and collects each
 * packet as one H264TestFrame; a separate function computes sine samples. One AVFrame and one
 * AVPacket are reused for the whole run, with packets drained after each frame sent and once more
 * after the final flush. If a frame is refused, the frames encoded so far are still returned.
 */
#include "platform/testmedia/H264TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>

std::vector<H264TestFrame> MakeH264Frames(int width, int height, int count, int gop, TestPicture picture)
{
    std::vector<H264TestFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = {1, 25};
    ctx->framerate = {25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // Private options must be set before avcodec_open2, which reads them.
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // With scene-cut detection off, key frames fall only on the gop grid: for gop 25, frames 0,
    // 25, 50.
    av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:keyint-min=1:scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            // The bytes are copied because av_packet_unref releases the packet's data.
            out.push_back(
                {std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is redrawn.
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The gradient wraps at 256: x 200, y 50, frame 2 gives 256, stored as 0.
                uint8_t luma = static_cast<uint8_t>(x + y + i * 3);
                if (picture == TestPicture::Textured) {
                    // A fixed texture panning two pixels a frame, plus a little noise.
                    const uint32_t sx = static_cast<uint32_t>(x + 2 * i),
                                   h = (sx * 2654435761u) ^ (uint32_t(y) * 40503u);
                    // The texture adds 0 to 127 and the noise 0 to 7, so luma stays within 64 to
                    // 198 and never wraps.
                    luma = static_cast<uint8_t>(64 + (h >> 25) + ((h * 31 + uint32_t(i) * 7) >> 29));
                }
                frame->data[0][y * frame->linesize[0] + x] = luma;
            }
        // In YUV420P the chroma planes have half the width and height.
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + y / 2 + i);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + x / 2);
            }
        frame->pts = i;
        if (avcodec_send_frame(ctx, frame) < 0)
            break;
        drain();
    }
    // A null frame starts the flush, so the drain after it gets packets still held back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

std::vector<int16_t> MakeTone(double hz, int samples, double amplitude)
{
    std::vector<int16_t> pcm(static_cast<size_t>(samples));
    // At 1000 Hz a period is 8 samples, and sample 2 is the peak. An amplitude above 32767 does
    // not fit the sample type.
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 8000.0)));
    return pcm;
}
