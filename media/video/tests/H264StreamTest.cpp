#include "media/video/CH264Stream.h"
#include "media/video/CKeptFrame.h"
#include "media/video/CPictureScaler.h"
#include "media/video/YuvConvert.h"
#include "platform/testmedia/H264TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A frame followed by the decoder's zero padding.
std::vector<uint8_t> Padded(const H264TestFrame& frame)
{
    std::vector<uint8_t> bytes = frame.data;
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    return bytes;
}

TEST(H264Stream, EachFrameGivesItsPictureOnlyOnceOpen)
{
    const auto frames = MakeH264Frames(352, 288, 6, 3);
    ASSERT_EQ(frames.size(), 6u);
    CH264Stream stream;
    int pictures = 0;
    auto count = [&](const AVFrame& picture) {
        ++pictures;
        EXPECT_EQ(&picture, stream.Frame()); // the decoder's own frame, not a copy
        EXPECT_EQ(picture.width, 352);
        EXPECT_EQ(picture.height, 288);
    };
    std::vector<uint8_t> key = Padded(frames[0]);
    EXPECT_FALSE(stream.Decode(key.data(), int(frames[0].data.size()), 0, count)); // nothing made yet
    ASSERT_TRUE(stream.Prepare());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Decode(key.data(), int(frames[0].data.size()), 0, count)); // not open
    ASSERT_TRUE(stream.Open());
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> bytes = Padded(frames[i]);
        ASSERT_TRUE(stream.Decode(bytes.data(), int(frames[i].data.size()), int64_t(i), count));
        EXPECT_EQ(pictures, int(i) + 1) << "no reordering delay: frame " << i;
    }
    // After a flush the stream starts again at a key frame.
    stream.Flush();
    std::vector<uint8_t> again = Padded(frames[3]);
    ASSERT_TRUE(stream.Decode(again.data(), int(frames[3].data.size()), 7, count));
    EXPECT_EQ(pictures, 7);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
}

// The kept picture, taken over or referenced, stays the picture it was while
// the decoder goes on; taking leaves the decoder's frame blank.
TEST(KeptFrame, TakenOrReferencedPictureOutlivesTheNextPictures)
{
    const auto frames = MakeH264Frames(352, 288, 8, 4);
    ASSERT_EQ(frames.size(), 8u);
    for (const bool take : {true, false}) {
        CH264Stream stream;
        ASSERT_TRUE(stream.Prepare() && stream.Open());
        CKeptFrame kept;
        EXPECT_EQ(kept.Get(), nullptr);
        std::vector<uint8_t> luma; // the first picture's top rows as decoded
        for (size_t i = 0; i < frames.size(); ++i) {
            std::vector<uint8_t> bytes = Padded(frames[i]);
            ASSERT_TRUE(stream.Decode(bytes.data(), int(frames[i].data.size()), int64_t(i), [&](AVFrame& picture) {
                if (i != 0)
                    return;
                for (int y = 0; y < 16; ++y)
                    luma.insert(luma.end(), picture.data[0] + y * picture.linesize[0],
                                picture.data[0] + y * picture.linesize[0] + picture.width);
                if (take) {
                    ASSERT_TRUE(kept.Take(&picture));
                    EXPECT_EQ(picture.data[0], nullptr) << "the decoder's frame is left blank";
                    EXPECT_EQ(picture.buf[0], nullptr);
                } else {
                    ASSERT_TRUE(kept.Keep(picture));
                    EXPECT_NE(picture.data[0], nullptr) << "the decoder's frame keeps its picture";
                }
            })) << i;
        }
        const AVFrame* held = kept.Get();
        ASSERT_NE(held, nullptr) << take;
        EXPECT_EQ(held->width, 352);
        EXPECT_EQ(held->height, 288);
        std::vector<uint8_t> now;
        for (int y = 0; y < 16; ++y)
            now.insert(now.end(), held->data[0] + y * held->linesize[0], held->data[0] + y * held->linesize[0] + 352);
        EXPECT_EQ(now, luma) << "the kept picture was written over (take " << take << ")";
        kept.Forget();
        EXPECT_EQ(kept.Get(), nullptr);
    }
}

TEST(PictureScaler, ConvertsAndScalesTheWholePicture)
{
    const auto frames = MakeH264Frames(352, 288, 1, 1);
    ASSERT_FALSE(frames.empty());
    CH264Stream stream;
    ASSERT_TRUE(stream.Prepare() && stream.Open());
    CPictureScaler scaler;
    struct Case {
        int width, height;
    } cases[] = {{352, 288}, {176, 144}, {500, 300}};
    int checked = 0;
    std::vector<uint8_t> bytes = Padded(frames[0]);
    stream.Decode(bytes.data(), int(frames[0].data.size()), 0, [&](const AVFrame& picture) {
        for (const Case& c : cases) {
            // A guard row past the last one stays untouched.
            std::vector<uint32_t> out(size_t(c.width) * (c.height + 1), 0xDEADBEEF);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
            const int strides[4] = {c.width * 4, 0, 0, 0};
            ASSERT_TRUE(scaler.Scale(picture, c.width, c.height, AV_PIX_FMT_BGRA, planes, strides)) << c.width;
            EXPECT_NE(out[size_t(c.width) * c.height - 1], 0xDEADBEEFu) << c.width;
            EXPECT_EQ(out[size_t(c.width) * c.height], 0xDEADBEEFu) << c.width;
            if (c.width == 352) {
                // At the video's own size the colours are near the tables'.
                const int x = 100, y = 50;
                uint8_t bgr[3];
                YuvConvert::Pixel24(picture.data[0][y * picture.linesize[0] + x],
                                    picture.data[1][y / 2 * picture.linesize[1] + x / 2],
                                    picture.data[2][y / 2 * picture.linesize[2] + x / 2], bgr);
                const uint32_t pixel = out[size_t(y) * c.width + x];
                EXPECT_LE(std::abs(int(pixel & 0xFF) - bgr[0]), 8);
                EXPECT_LE(std::abs(int(pixel >> 8 & 0xFF) - bgr[1]), 8);
                EXPECT_LE(std::abs(int(pixel >> 16 & 0xFF) - bgr[2]), 8);
            }
            ++checked;
        }
    });
    EXPECT_EQ(checked, 3);
}

// A synthetic 4:2:0 picture of the given size: smooth gradients, a slow
// wave and a bright bar with sharp edges, or one flat colour.
struct SyntheticPicture {
    std::vector<uint8_t> planes[3];
    AVFrame frame{};
    SyntheticPicture(int width, int height, bool flat)
    {
        const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const int strides[3] = {width + 32, chromaWidth + 16, chromaWidth + 16}; // padded rows
        const int rows[3] = {height, chromaHeight, chromaHeight};
        for (int p = 0; p < 3; ++p) {
            planes[p].assign(size_t(strides[p]) * rows[p], 0);
            for (int y = 0; y < rows[p]; ++y)
                for (int x = 0; x < (p == 0 ? width : chromaWidth); ++x) {
                    int value = p == 0 ? 90 : p == 1 ? 110 : 150;
                    if (!flat && p == 0)
                        value = 30 + x * 120 / width + y * 60 / height + int(20 * std::sin(x * 0.05 + y * 0.03)) +
                                (y >= height / 3 && y < height / 3 + height / 8 ? 60 : 0);
                    else if (!flat)
                        value = 128 + (p == 1 ? 1 : -1) * (x * 50 / chromaWidth - y * 30 / chromaHeight);
                    planes[p][size_t(y) * strides[p] + x] = uint8_t(value);
                }
            frame.data[p] = planes[p].data();
            frame.linesize[p] = strides[p];
        }
        frame.width = width;
        frame.height = height;
        frame.format = AV_PIX_FMT_YUV420P;
    }
};

// The scaler against libswscale scaling the same picture straight to the
// same size: the shown picture has the same content at cell sizes small
// and large, odd and even, within a small tolerance (its rows are averaged
// over the area they cover rather than filtered bilinearly), and a flat
// picture stays flat.
TEST(PictureScaler, ShownPictureMatchesAStraightScalingAtEveryCellSize)
{
    struct Case {
        int fromWidth, fromHeight, width, height;
        bool flat;
    } cases[] = {
        {352, 288, 338, 119, false}, {352, 288, 337, 119, false}, {352, 288, 176, 144, false},
        {352, 288, 101, 75, false},  {352, 288, 352, 287, false}, {352, 288, 704, 143, false},
        {351, 287, 173, 61, false},  {704, 576, 338, 239, false}, {352, 288, 500, 300, false},
        {352, 288, 338, 119, true},  {351, 287, 173, 61, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " -> " << c.width << "x" << c.height
                                        << (c.flat ? " flat" : ""));
        SyntheticPicture picture(c.fromWidth, c.fromHeight, c.flat);
        const size_t pixels = size_t(c.width) * c.height;
        std::vector<uint32_t> shown(pixels + c.width, 0xDEADBEEF), reference(pixels, 0);
        uint8_t* shownPlanes[4] = {reinterpret_cast<uint8_t*>(shown.data()), nullptr, nullptr, nullptr};
        uint8_t* referencePlanes[4] = {reinterpret_cast<uint8_t*>(reference.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {c.width * 4, 0, 0, 0};
        CPictureScaler scaler;
        ASSERT_TRUE(scaler.Scale(picture.frame, c.width, c.height, AV_PIX_FMT_BGRA, shownPlanes, strides));
        EXPECT_EQ(shown[pixels], 0xDEADBEEFu); // nothing past the picture
        SwsContext* straight =
            ffcall::sws_getCachedContext(nullptr, c.fromWidth, c.fromHeight, AV_PIX_FMT_YUV420P, c.width, c.height,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ASSERT_NE(straight, nullptr);
        ffcall::sws_scale(straight, picture.frame.data, picture.frame.linesize, 0, c.fromHeight, referencePlanes,
                          strides);
        ffcall::sws_freeContext(straight);
        double total = 0;
        int largest = 0;
        for (size_t i = 0; i < pixels; ++i)
            for (int shift = 0; shift < 24; shift += 8) {
                const int difference = std::abs(int(shown[i] >> shift & 0xFF) - int(reference[i] >> shift & 0xFF));
                total += difference;
                largest = std::max(largest, difference);
            }
        const double mean = total / double(pixels * 3);
        EXPECT_LE(mean, c.flat ? 1.0 : 2.5); // libswscale's own rounding differs by one
        EXPECT_LE(largest, c.flat ? 2 : 64); // the bar's edges fall a fraction of a row apart
        if (c.flat) {
            // Flat within libswscale's dither of its colour conversion.
            for (size_t i = 0; i < pixels; ++i)
                for (int shift = 0; shift < 24; shift += 8)
                    ASSERT_LE(std::abs(int(shown[i] >> shift & 0xFF) - int(shown[0] >> shift & 0xFF)), 2)
                        << "pixel " << i << " of a flat picture";
        }
    }
}

// A picture scaled to 4:2:0 (the recorded-file decoder's output) comes
// down to the asked height too, each plane filled.
TEST(PictureScaler, PlanarOutputComesDownToTheAskedHeight)
{
    SyntheticPicture picture(352, 288, false);
    const int width = 176, height = 71, chromaWidth = 88, chromaHeight = 36;
    std::vector<uint8_t> y(size_t(width) * (height + 1), 0xAB), u(size_t(chromaWidth) * (chromaHeight + 1), 0xAB),
        v(size_t(chromaWidth) * (chromaHeight + 1), 0xAB);
    uint8_t* planes[4] = {y.data(), u.data(), v.data(), nullptr};
    const int strides[4] = {width, chromaWidth, chromaWidth, 0};
    CPictureScaler scaler;
    ASSERT_TRUE(scaler.Scale(picture.frame, width, height, AV_PIX_FMT_YUV420P, planes, strides));
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(y[size_t(width) * height + x], 0xAB) << "luma past the last row, column " << x;
    // The bar (luma +60 over a third of the way down) is still there.
    const int above = y[size_t(height / 3 - 4) * width + 80], inside = y[size_t(height / 3 + 3) * width + 80];
    EXPECT_GT(inside - above, 40);
    EXPECT_NEAR(u[size_t(chromaHeight / 2) * chromaWidth + chromaWidth / 2], 128 + 25 - 15, 4);
}
} // namespace
