/*
 * Scales a picture with libswscale, but for 4:2:0 pictures that lose height it first does the
 * vertical part itself. Scale chooses the path, ReduceRows averages rows into m_planes with the
 * weights Make prepared, and libswscale is left with the width and the pixel format. Filters,
 * buffers and the libswscale context are kept between calls, so frames of unchanged size reuse
 * them.
 */
#include "media/video/CPictureScaler.h"

#include <algorithm>
#include <cmath>

CPictureScaler::~CPictureScaler()
{
    ffcall::sws_freeContext(m_sws);
}

// Each output row becomes the average of the input rows it covers, weighted by coverage in 256ths.
// For 5 rows to 2 the ratio is 2.5: row 0 covers [0, 2.5) and gets 102, 102, 51, 0, which sums to
// 255, so the first weight is raised to 103.
void CPictureScaler::CRowFilter::Make(int fromRows, int toRows)
{
    from = fromRows;
    to = toRows;
    const double ratio = static_cast<double>(fromRows) / toRows;
    // A span that starts part way into a row can touch one row more than its rounded-up length: at
    // ratio 2.7, row 1 covers [2.7, 5.4) and touches rows 2 to 5.
    taps = std::min(fromRows, static_cast<int>(std::ceil(ratio)) + 1);
    first.assign(static_cast<size_t>(toRows), 0);
    weights.assign(static_cast<size_t>(toRows) * static_cast<size_t>(taps), 0);
    for (int row = 0; row < toRows; ++row) {
        // The shown row covers decoded rows [top, bottom).
        const double top = row * ratio, bottom = (row + 1) * ratio;
        // The upper limit keeps all taps inside the picture. With 5 rows to 2 and 4 taps, row 1
        // would start at 2 and read row 5, so it starts at 1 and its first weight is 0.
        const int start = std::clamp(static_cast<int>(std::floor(top)), 0, fromRows - taps);
        first[static_cast<size_t>(row)] = start;
        uint16_t* weight = &weights[static_cast<size_t>(row) * static_cast<size_t>(taps)];
        int sum = 0, largest = 0;
        for (int tap = 0; tap < taps; ++tap) {
            const int source = start + tap;
            const double covered = std::min<double>(bottom, source + 1) - std::max<double>(top, source);
            weight[tap] = covered > 0 ? static_cast<uint16_t>(std::lround(covered / ratio * 256)) : 0;
            sum += weight[tap];
            if (weight[tap] > weight[largest])
                largest = tap;
        }
        // Rounding leaves the sum a little off 256: the largest weight takes
        // the difference, so a flat area stays exactly as it was.
        weight[largest] = static_cast<uint16_t>(weight[largest] + 256 - sum);
    }
}

void CPictureScaler::ReduceRows(const AVFrame& frame, int height)
{
    // Chroma has half the columns and rows, rounded up, so 5 luma rows go with 3 chroma rows.
    const int lumaWidth = frame.width, chromaWidth = (frame.width + 1) / 2;
    const int chromaFrom = (frame.height + 1) / 2, chromaTo = (height + 1) / 2;
    if (m_filters[0].from != frame.height || m_filters[0].to != height)
        m_filters[0].Make(frame.height, height);
    if (m_filters[1].from != chromaFrom || m_filters[1].to != chromaTo)
        m_filters[1].Make(chromaFrom, chromaTo);
    m_sums.resize(static_cast<size_t>(lumaWidth));
    for (int plane = 0; plane < 3; ++plane) {
        const CRowFilter& filter = m_filters[plane == 0 ? 0 : 1];
        const int width = plane == 0 ? lumaWidth : chromaWidth;
        const ptrdiff_t stride = frame.linesize[plane];
        // The reduced planes are packed without padding, unlike the source rows, which are stepped
        // by linesize.
        m_planeStrides[plane] = width;
        m_planes[plane].resize(static_cast<size_t>(width) * static_cast<size_t>(filter.to));
        uint16_t* sums = m_sums.data();
        for (int row = 0; row < filter.to; ++row) {
            const uint8_t* source = frame.data[plane] + filter.first[static_cast<size_t>(row)] * stride;
            const uint16_t* weight = &filter.weights[static_cast<size_t>(row) * static_cast<size_t>(filter.taps)];
            // Weights of at most 256 over bytes: every sum fits 16 bits.
            for (int x = 0; x < width; ++x)
                sums[x] = static_cast<uint16_t>(weight[0] * source[x]);
            for (int tap = 1; tap < filter.taps; ++tap) {
                const uint16_t w = weight[tap];
                if (w == 0)
                    continue;
                const uint8_t* line = source + tap * stride;
                for (int x = 0; x < width; ++x)
                    sums[x] = static_cast<uint16_t>(sums[x] + w * line[x]);
            }
            uint8_t* out = &m_planes[plane][static_cast<size_t>(row) * static_cast<size_t>(width)];
            // Adding 128 rounds to the nearest value. The largest sum, 255 * 256 = 65280, still
            // gives 255.
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<uint8_t>((sums[x] + 128u) >> 8);
        }
    }
}

bool CPictureScaler::Scale(const AVFrame& frame, int width, int height, AVPixelFormat format, uint8_t* const planes[],
                           const int strides[])
{
    const auto source = static_cast<AVPixelFormat>(frame.format);
    // Other formats, heights that do not shrink and frames with negative strides go straight to
    // libswscale.
    const bool reduce = (source == AV_PIX_FMT_YUV420P || source == AV_PIX_FMT_YUVJ420P) && height > 0 &&
                        height < frame.height && frame.width > 0 && frame.linesize[0] > 0 && frame.linesize[1] > 0 &&
                        frame.linesize[2] > 0;
    const int sourceHeight = reduce ? height : frame.height;
    // After a reduction both heights are equal: 1920x1080 to 640x360 asks for a context from
    // 1920x360. The call may free the old context, so its answer must replace m_sws even when
    // null.
    m_sws = ffcall::sws_getCachedContext(m_sws, frame.width, sourceHeight, source, width, height, format, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    if (!reduce) {
        ffcall::sws_scale(m_sws, frame.data, frame.linesize, 0, frame.height, planes, strides);
        return true;
    }
    ReduceRows(frame, height);
    const uint8_t* const rows[4] = {m_planes[0].data(), m_planes[1].data(), m_planes[2].data(), nullptr};
    const int rowStrides[4] = {m_planeStrides[0], m_planeStrides[1], m_planeStrides[2], 0};
    ffcall::sws_scale(m_sws, rows, rowStrides, 0, height, planes, strides);
    return true;
}
