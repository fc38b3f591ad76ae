/*
 * Checks both outcomes of on-demand loading: a library that does not exist yields null functions
 * and a single report, while the FFmpeg and GDAL wrappers reach the real libraries. The second
 * test therefore needs both installed in the versions built against.
 */
#include "base/ondemand/FfmpegCalls.h"
#include "base/ondemand/GdalCalls.h"
#include "base/ondemand/OnDemandLibrary.h"

#include <gtest/gtest.h>

#include <string>

TEST(OnDemandLibrary, AMissingLibraryGivesNoFunctionsAndSaysSoOnce)
{
    COnDemandLibrary missing("libzuq-no-such-library.so.7", "nothing works");
    testing::internal::CaptureStderr();
    // Three requests follow, one direct and two through Symbol, and they share one attempt to open
    // the library.
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(nullptr, missing.Symbol("anything"));
    EXPECT_EQ(nullptr, OnDemandSymbol<int (*)()>(missing, "other"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("libzuq-no-such-library.so.7")) << said;
    EXPECT_NE(std::string::npos, said.find("nothing works")) << said;
    // The first and last positions are equal only if the text does not occur twice.
    EXPECT_EQ(said.find("cannot load"), said.rfind("cannot load")) << "reported once: " << said;
}

TEST(OnDemandLibrary, FfmpegAndGdalAnswerThroughTheirLibraries)
{
    ASSERT_TRUE(ffcall::Load());
    AVFrame* frame = ffcall::av_frame_alloc();
    ASSERT_NE(nullptr, frame);
    ffcall::av_frame_free(&frame);
    // FFmpeg nulls the caller's pointer on freeing, which shows that the call really got through.
    EXPECT_EQ(nullptr, frame);
    const AVCodec* h264 = ffcall::avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(nullptr, h264);
    AVCodecContext* context = ffcall::avcodec_alloc_context3(h264);
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(0, ffcall::avcodec_open2(context, h264, nullptr));
    ffcall::avcodec_free_context(&context);
    EXPECT_EQ(nullptr, context);

    gdalcall::GDALAllRegister();
    // Null is also the wrapper's answer without GDAL, so the flattening check below is what proves
    // the library was reached.
    EXPECT_EQ(nullptr, gdalcall::GDALOpenEx("/nonexistent/zuq.tab", GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                            nullptr));
    EXPECT_EQ(wkbLineString, gdalcall::OGR_GT_Flatten(wkbLineString25D));
}
