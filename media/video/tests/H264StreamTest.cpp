#include "media/video/CH264Stream.h"
#include "media/video/CKeptFrame.h"
#include "media/video/CPictureScaler.h"
#include "media/video/YuvConvert.h"
#include "platform/testmedia/H264TestStream.h"

#include <gtest/gtest.h>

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

} // namespace
