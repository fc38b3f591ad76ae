// Converts and scales decoded pictures with libswscale (through
// zuq_ffmpeg_calls, bilinear): the context is kept and made anew only when
// a size or a format changes.
//
// A 4:2:0 picture shown lower than it was decoded (sixteen CIF cells: 288
// rows into about 120) is first brought down to the shown height here:
// each row the area-weighted mean of the decoded rows it covers, in 16-bit
// sums the compiler turns into vector code. libswscale then scales only
// the fewer rows across and converts them; scaling the height itself, it
// filters every decoded row across first, which costs twice as much.
//
// Threads: one thread at a time.
#pragma once

#include "base/ondemand/FfmpegCalls.h"

#include <cstdint>
#include <vector>

class CPictureScaler {
public:
    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // The whole of `frame` (its own size and format) into width x height
    // pixels of `format`, in the caller's planes. False when libswscale
    // cannot make that conversion (nothing is written then).
    bool Scale(const AVFrame& frame, int width, int height, AVPixelFormat format, uint8_t* const planes[],
               const int strides[]);

private:
    // How the rows of one plane are averaged down: for each shown row, the
    // first decoded row it covers and `taps` weights in 256ths (summing to
    // 256, zero past the rows it covers).
    struct CRowFilter {
        int from = 0, to = 0, taps = 0;
        std::vector<int> first;
        std::vector<uint16_t> weights;
        void Make(int fromRows, int toRows);
    };
    // The planes of `frame` brought down to `height` rows in m_planes.
    void ReduceRows(const AVFrame& frame, int height);

    SwsContext* m_sws = nullptr;
    CRowFilter m_filters[2];          // luma, chroma
    std::vector<uint8_t> m_planes[3]; // the picture at the shown height
    int m_planeStrides[3] = {0, 0, 0};
    std::vector<uint16_t> m_sums; // one row's weighted sums
};
