/*
 * Reads media files back through FFmpeg so that tests can check them independently of the code
 * that wrote them. One path only demultiplexes, counting packets, bytes and key flags per stream;
 * the other decodes the best video stream and keeps the planes of its last picture. Both return a
 * default result when the file cannot be opened, so callers check for that first.
 */
#include "decoder/tests/AvProbe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

AvProbe ProbeMedia(const std::string& path)
{
    AvProbe probe;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return probe;
    // Reads ahead to fill in what the headers lack, such as the frame rate. Packets read here are
    // buffered and come again from av_read_frame, so the counts below stay complete.
    avformat_find_stream_info(ctx, nullptr);
    probe.opened = true;
    // FFmpeg counts the duration in microseconds; an unknown one is negative and becomes 0.
    probe.durationSeconds = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        AvStreamProbe sp;
        sp.type = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
                  : s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                                  : "other";
        sp.codec = avcodec_get_name(s->codecpar->codec_id);
        sp.width = s->codecpar->width;
        sp.height = s->codecpar->height;
        sp.sampleRate = s->codecpar->sample_rate;
        sp.channels = s->codecpar->ch_layout.nb_channels;
        sp.fps = s->avg_frame_rate.den ? av_q2d(s->avg_frame_rate) : 0;
        probe.streams.push_back(sp);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        // The entries were added in the order of ctx->streams, so the packet's stream index fits
        // both.
        AvStreamProbe& sp = probe.streams[size_t(packet->stream_index)];
        ++sp.packets;
        sp.bytes += packet->size;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        sp.keyPackets += key ? 1 : 0;
        if (sp.type == "video")
            probe.videoKeys.push_back(key);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return probe;
}

AvPicture DecodeLastPicture(const std::string& path)
{
    AvPicture out;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(ctx, nullptr);
    const int vs = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0) {
        avformat_close_input(&ctx);
        return out;
    }
    const AVCodec* codec = avcodec_find_decoder(ctx->streams[vs]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ctx->streams[vs]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may give no picture or several, so this takes pictures until the decoder has none
    // ready. Each overwrites the planes, which leaves the last one.
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            ++out.pictures;
            out.width = frame->width;
            out.height = frame->height;
            // The copy expects 8-bit 4:2:0 planes: a 352 x 288 picture has U and V of 176 x 144.
            const int cw = frame->width / 2, ch = frame->height / 2;
            out.y.resize(size_t(frame->width) * frame->height);
            out.u.resize(size_t(cw) * ch);
            out.v.resize(size_t(cw) * ch);
            // FFmpeg may pad its rows, so linesize can exceed the width; copying by row packs the
            // planes without gaps.
            for (int r = 0; r < frame->height; ++r)
                std::copy_n(frame->data[0] + r * frame->linesize[0], frame->width, &out.y[size_t(r) * frame->width]);
            for (int r = 0; r < ch; ++r) {
                std::copy_n(frame->data[1] + r * frame->linesize[1], cw, &out.u[size_t(r) * cw]);
                std::copy_n(frame->data[2] + r * frame->linesize[2], cw, &out.v[size_t(r) * cw]);
            }
        }
    };
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == vs && avcodec_send_packet(dec, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, and it hands out the pictures it
    // held back for reordering. Without it the last pictures could be missing.
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return out;
}
