// MakeLiveClip: writes the simulator's live test clips at build time.
//
//   MakeLiveClip OUT.h264 WIDTH HEIGHT CHANNEL FRAMES
//
// An H.264 elementary stream (Annex B, one access unit per frame, each
// opened by an access-unit delimiter, SPS and PPS before every key frame)
// at 25 frames a second with a key frame every second, made with
// libavcodec's libx264 encoder. The test picture: a dark background, six
// colour bars in the lower half (white, yellow, cyan, green, magenta,
// red), a white square moving across the upper half, and in the top-left
// corner the channel ("CH1") and a running clock of the clip ("SS.FF").
//
//   MakeLiveClip OUT.jpg WIDTH HEIGHT CHANNEL 1
//
// writes the clip's first picture as one JPEG instead (libavcodec's mjpeg
// encoder): the device snapshot the simulator sends.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The colour bars of the lower half, left to right.
constexpr Rgb kBars[6] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                          {16, 235, 16},   {235, 16, 235}, {235, 16, 16}};
constexpr Rgb kBackground = {40, 40, 40};
constexpr Rgb kWhite = {235, 235, 235};

// A 5 × 7 font of the characters the picture needs; one byte per row,
// bit 4 the leftmost pixel.
const uint8_t* Glyph(char c)
{
    static const uint8_t digits[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},    {14, 17, 1, 2, 4, 8, 31},   {31, 2, 4, 2, 1, 17, 14},
        {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
        {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
    static const uint8_t letterC[7] = {14, 17, 16, 16, 16, 17, 14};
    static const uint8_t letterH[7] = {17, 17, 17, 31, 17, 17, 17};
    static const uint8_t dot[7] = {0, 0, 0, 0, 0, 12, 12};
    static const uint8_t blank[7] = {0, 0, 0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    if (c == 'C')
        return letterC;
    if (c == 'H')
        return letterH;
    if (c == '.')
        return dot;
    return blank;
}

class Picture {
public:
    Picture(int w, int h) : m_w(w), m_h(h), m_rgb(static_cast<size_t>(w) * h) {}

    void Fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, m_h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, m_w); ++x)
                m_rgb[static_cast<size_t>(y) * m_w + x] = c;
    }

    void Text(int x, int y, int scale, const std::string& text)
    {
        for (char c : text) {
            const uint8_t* rows = Glyph(c);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (rows[row] & (16 >> col))
                        Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, kWhite);
            x += 6 * scale;
        }
    }

    // BT.601 limited range, chroma averaged over 2 × 2 pixels.
    void ToYuv(AVFrame* frame) const
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const Rgb c = m_rgb[static_cast<size_t>(y) * m_w + x];
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(16 + (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256);
            }
        for (int y = 0; y < m_h / 2; ++y)
            for (int x = 0; x < m_w / 2; ++x) {
                int r = 0, g = 0, b = 0;
                for (int k = 0; k < 4; ++k) {
                    const Rgb c = m_rgb[static_cast<size_t>(2 * y + k / 2) * m_w + 2 * x + k % 2];
                    r += c.r, g += c.g, b += c.b;
                }
                r /= 4, g /= 4, b /= 4;
                frame->data[1][y * frame->linesize[1] + x] =
                    static_cast<uint8_t>(128 + (-38 * r - 74 * g + 112 * b + 128) / 256);
                frame->data[2][y * frame->linesize[2] + x] =
                    static_cast<uint8_t>(128 + (112 * r - 94 * g - 18 * b + 128) / 256);
            }
    }

private:
    int m_w, m_h;
    std::vector<Rgb> m_rgb;
};

void DrawFrame(Picture* p, int w, int h, int channel, int index)
{
    p->Fill(0, 0, w, h, kBackground);
    const int barTop = h / 2, barBottom = h * 15 / 16;
    for (int i = 0; i < 6; ++i)
        p->Fill(w * i / 6, barTop, w * (i + 1) / 6, barBottom, kBars[i]);
    const int side = h / 8;
    const int x = (index * w / 50) % (w - side);
    p->Fill(x, h / 4, x + side, h / 4 + side, kWhite);
    const int scale = std::max(2, h / 96);
    char clock[16];
    snprintf(clock, sizeof(clock), "%02d.%02d", index / 25, index % 25 * 4);
    p->Text(scale * 2, scale * 2, scale, "CH" + std::to_string(channel) + " " + clock);
}

bool Drain(AVCodecContext* ctx, AVPacket* packet, FILE* out)
{
    int rc;
    while ((rc = avcodec_receive_packet(ctx, packet)) == 0) {
        fwrite(packet->data, 1, static_cast<size_t>(packet->size), out);
        av_packet_unref(packet);
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: MakeLiveClip OUT.h264 WIDTH HEIGHT CHANNEL FRAMES\n");
        return 2;
    }
    const int w = atoi(argv[2]), h = atoi(argv[3]), channel = atoi(argv[4]), frames = atoi(argv[5]);
    if (w < 64 || h < 64 || w > 1920 || h > 1080 || w % 2 || h % 2 || frames < 1 || frames > 1000)
        return 2;
    const std::string outName = argv[1];
    const bool jpeg = outName.size() > 4 && outName.compare(outName.size() - 4, 4, ".jpg") == 0;
    const AVCodec* codec = jpeg ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        fprintf(stderr, "MakeLiveClip: libavcodec has no libx264 encoder\n");
        return 1;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = {1, 25};
    ctx->framerate = {25, 1};
    ctx->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    ctx->gop_size = 25;
    ctx->max_b_frames = 0;
    if (jpeg) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 3;
    } else {
        ctx->bit_rate = static_cast<int64_t>(w) * h * 4; // about 400 kbit/s for CIF
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", "aud=1:repeat-headers=1:scenecut=0:keyint=25:min-keyint=25", 0);
    }
    if (avcodec_open2(ctx, codec, nullptr) != 0) {
        fprintf(stderr, "MakeLiveClip: cannot open the encoder\n");
        return 1;
    }
    const std::string temp = std::string(argv[1]) + ".tmp";
    FILE* out = fopen(temp.c_str(), "wb");
    if (!out)
        return 1;
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    Picture picture(w, h);
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        av_frame_make_writable(frame);
        DrawFrame(&picture, w, h, channel, i);
        picture.ToYuv(frame);
        frame->pts = i;
        frame->pict_type = i % 25 == 0 || jpeg ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame->quality = ctx->global_quality;
        ok = avcodec_send_frame(ctx, frame) == 0 && Drain(ctx, packet, out);
    }
    ok = ok && avcodec_send_frame(ctx, nullptr) == 0 && Drain(ctx, packet, out);
    ok = fclose(out) == 0 && ok;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (!ok || rename(temp.c_str(), argv[1]) != 0) {
        remove(temp.c_str());
        fprintf(stderr, "MakeLiveClip: encoding failed\n");
        return 1;
    }
    return 0;
}
