// Object pools, base64, and the free helpers of the client.
#include "client/core/Base64.h"
#include "client/core/CObjPool.h"
#include "client/core/ClientHelpers.h"
#include "client/core/tests/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Objects are made in batches of the step: the first 1024 use up one batch, and one more request
// adds a second, leaving 2048 - 1025 = 1023 free. The set proves that no object was handed out
// twice.
TEST(ObjPoolTest, GrowsByItsStepWhenEmpty)
{
    CObjPool<_tagEventInfo> pool(1024, true, false, 0);
    std::set<_tagEventInfo*> taken;
    for (int i = 0; i < 1024; ++i)
        taken.insert(pool.GetObj());
    EXPECT_EQ(pool.TotalCount(), 1024);
    EXPECT_EQ(pool.FreeCount(), 0);
    taken.insert(pool.GetObj()); // the 1025th makes 1024 more
    EXPECT_EQ(pool.TotalCount(), 2048);
    EXPECT_EQ(pool.FreeCount(), 1023);
    EXPECT_EQ(taken.size(), 1025u);
    EXPECT_EQ(taken.count(nullptr), 0u);
}

TEST(ObjPoolTest, LastReturnedIsHandedOutFirstWithItsOldContent)
{
    CObjPool<_tagEventInfo> pool(4, true, false, 0);
    _tagEventInfo* a = pool.GetObj();
    _tagEventInfo* b = pool.GetObj();
    a->kind = 101;
    a->text = "offline";
    // Returned objects form a stack: a goes back last and so comes out first.
    pool.PutObj(b);
    pool.PutObj(a);
    EXPECT_EQ(pool.GetObj(), a);
    EXPECT_EQ(a->kind, 101); // content stays until its new holder overwrites it
    EXPECT_EQ(a->text, "offline");
    EXPECT_EQ(pool.GetObj(), b);
}

TEST(ObjPoolTest, FixedPoolsRunDry)
{
    // The first pool may not grow at all. The second may, but its limit of 8 is already reached by
    // its first batch. Both then answer with null, which a caller must expect from such pools.
    CObjPool<_tagEventInfo> fixed(8, false, false, 0);
    CObjPool<_tagEventInfo> limited(8, true, true, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(fixed.GetObj(), nullptr);
        EXPECT_NE(limited.GetObj(), nullptr);
    }
    EXPECT_EQ(fixed.GetObj(), nullptr);
    EXPECT_EQ(limited.GetObj(), nullptr);
    EXPECT_EQ(limited.TotalCount(), 8);
}

TEST(ObjPoolTest, ProcessPoolsStartWith1024AndAreSafeAcrossThreads)
{
    CObjPool<VehicleRunningStorage>& pool = VehicleRunningPool();
    // At least, not exactly: the pools are shared by the whole process and may have grown in
    // earlier use.
    EXPECT_GE(pool.TotalCount(), 1024);
    EXPECT_GE(EventInfoPool().TotalCount(), 1024);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                _IDNVehicleRunning* record = GetVehicleRunningObj();
                ASSERT_NE(record, nullptr);
                // Writes the last byte of the 132-byte record, so the storage behind the pointer
                // must reach its full size.
                reinterpret_cast<VehicleRunningStorage*>(record)->bytes[131] = 1;
                PutVehicleRunningObj(record);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Holds only after the joins, once each thread has put back what it took. A lost or doubly
    // linked object would break the equality.
    EXPECT_EQ(pool.FreeCount(), pool.TotalCount());
}

TEST(Base64Test, Rfc4648VectorsAndErrors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        std::string p = plain;
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(p.data()), p.size()), encoded);
        uint8_t out[16] = {};
        int n = Base64Decode(encoded, out, sizeof(out));
        // Must stop the test on a mismatch: the next line uses n as a length, and -1 would become
        // a huge size.
        ASSERT_EQ(n, static_cast<int>(p.size())) << encoded;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), p);
    }
    uint8_t out[16] = {};
    // A group cut off after one character carries 6 bits, less than a byte, so it is an error. A
    // character outside the alphabet is an error inside a group, but at the start of one it ends
    // the decoding and the bytes so far count: "Zm9v" gives 3.
    EXPECT_EQ(Base64Decode("Zm9vY", out, sizeof(out)), -1);   // five characters
    EXPECT_EQ(Base64Decode("Z m9v", out, sizeof(out)), -1);   // a blank second
    EXPECT_EQ(Base64Decode("Zm=v", out, sizeof(out)), -1);    // text after "="
    EXPECT_EQ(Base64Decode("Z===", out, sizeof(out)), -1);    // three "="
    EXPECT_EQ(Base64Decode("Zm9v!xyz", out, sizeof(out)), 3); // stops at a bad group start
    // The text decodes to 6 bytes, one more than the given room, and is refused rather than cut.
    EXPECT_EQ(Base64Decode("Zm9vYmFy", out, 5), -1);          // would not fit
    EXPECT_EQ(Base64CharIndex('/'), 63);
    EXPECT_EQ(Base64CharIndex('='), -1);
}

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s, int ms = 0, int dow = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wMilliseconds = static_cast<WORD>(ms);
    t.wDayOfWeek = static_cast<WORD>(dow);
    return t;
}

TEST(HelpersTest, CompareDateTime)
{
    // The earlier date has the larger month, day and time, so the year must decide before them.
    // The last check does the same for month before day.
    EXPECT_EQ(CompareDateTime(Time(2013, 12, 31, 23, 59, 59), Time(2014, 1, 1, 0, 0, 0)), -1);
    EXPECT_EQ(CompareDateTime(Time(2014, 1, 1, 0, 0, 0), Time(2013, 12, 31, 23, 59, 59)), 1);
    // Milliseconds and day of week differ here but do not count.
    EXPECT_EQ(CompareDateTime(Time(2014, 1, 1, 0, 0, 0, 1, 3), Time(2014, 1, 1, 0, 0, 0, 999, 5)), 0);
    EXPECT_EQ(CompareDateTime(Time(2014, 2, 1, 0, 0, 0), Time(2014, 1, 31, 23, 0, 0)), 1);
}

TEST(HelpersTest, PadRightCountsLegacyBytes)
{
    // The width counts bytes of the legacy code page, two for each of these characters, so 4 bytes
    // need two blanks. Counted in UTF-8 they would be 6 bytes and get none. A text longer than the
    // width is not cut.
    EXPECT_EQ(PadRight("中文", 6), "中文  ");
    EXPECT_EQ(PadRight("abc", 6), "abc   ");
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadRight("", 0), "");
}

TEST(HelpersTest, NumbersAndTexts)
{
    EXPECT_EQ(TextToInt("  42abc"), 42);
    EXPECT_EQ(TextToInt("abc"), 0);
    EXPECT_EQ(TextToInt("-7"), -7);
    // A number too large for int stops at the limit instead of wrapping.
    EXPECT_EQ(TextToInt("99999999999"), INT32_MAX);
    EXPECT_EQ(TextToInt(QString(" 12")), 12);
    EXPECT_DOUBLE_EQ(TextToDouble(" 1.5e2x"), 150.0);
    EXPECT_DOUBLE_EQ(TextToDouble("x"), 0.0);
    // An empty text passes, so a caller that needs at least one digit must check for that itself.
    EXPECT_TRUE(IsDigitsText(""));
    EXPECT_TRUE(IsDigitsText("0123"));
    EXPECT_FALSE(IsDigitsText("12 "));
    EXPECT_FALSE(IsDigitsText("１２")); // full-width digits are no digits
    unsigned v = 0;
    EXPECT_TRUE(ParseDigits("65535", 65535, &v));
    EXPECT_EQ(v, 65535u);
    // 4294967297 is 2^32 + 1 and would become 1 in 32 bits, so the range has to be checked before
    // the value can wrap.
    EXPECT_FALSE(ParseDigits("4294967297", 65535, &v)); // no wrap into range
    EXPECT_TRUE(IsResolvableAddress("127.0.0.1"));
    EXPECT_TRUE(IsResolvableAddress("localhost"));
    EXPECT_FALSE(IsResolvableAddress(""));
    // Well formed as an IPv4 address, yet refused.
    EXPECT_FALSE(IsResolvableAddress("0.0.0.0"));
}

// Positions are formatted without printf: the text is printf's "%f" to the
// last digit, halfway cases and signs included, in the C locale and in one
// with a decimal comma.
TEST(HelpersTest, FormatFixed6IsPrintfsText)
{
    // Decimals such as 0.0000005 have no exact binary form, so rounding has to follow the stored
    // value as printf does. Negative values that round to zero keep their sign: -1e-300 prints as
    // "-0.000000".
    std::vector<double> values = {0.0,   -0.0, 1.0,   -1.0,   0.0000005, 0.0000015, 0.0000025,           -0.0000005,
                                  114.2, 22.6, 180.0, -180.0, 1e300,     -1e-300,   123456789.123456789, 0.1234565};
    // Coordinates as the records hold them, in millionths of a degree. The smallest int is written
    // as a subtraction because the literal 2147483648 does not fit an int, and the list needs one
    // type.
    for (int32_t raw : {114200000, 22600000, -33868820, 2147483647, -2147483647 - 1, 1, -1, 999999, 5})
        values.push_back(raw / 1000000.0);
    // Spreads values over -180 to 180 in steps of a thousandth; the added i * 1e-7 puts digits
    // past the sixth decimal, so rounding matters.
    for (int i = 0; i < 2000; ++i)
        values.push_back((i * 7919 % 360001 - 180000) / 1000.0 + i * 1e-7);
    auto printed = [](double value) {
        // 1e300 prints 301 digits before the point, so a small buffer would cut the expected text.
        char text[512];
        snprintf(text, sizeof text, "%f", value);
        return std::string(text);
    };
    for (double value : values)
        EXPECT_EQ(printed(value), FormatFixed6(value)) << value;
    const char* before = setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = before ? before : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        // A locale that is not installed on the machine is skipped, not failed.
        if (!setlocale(LC_NUMERIC, name))
            continue;
        for (double value : {114.2, -0.5, 22.600001})
            EXPECT_EQ(printed(value), FormatFixed6(value)) << name;
    }
    // The locale belongs to the whole process, so later tests would otherwise inherit the last one
    // set.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(HelpersTest, RunProgramReportsWhatItStarted)
{
    CTempFolder tmp;
    EXPECT_EQ(RunProgram(tmp.Path() + "missing.sh", ""), 0);
    EXPECT_EQ(RunProgram("", ""), 0);
    EXPECT_EQ(RunProgram(tmp.Path(), ""), 0); // a folder is no program

    const std::string script = tmp.Path() + "tool/run.sh";
    // The script writes its first two arguments to a file in its working folder, so the file's
    // place shows where it ran and its text how the arguments were split.
    WriteFileBytes(script, "#!/bin/sh\necho \"$1 $2\" > \"$(pwd)/ran.txt\"\n");
    // Without the execute bit the script could not be started as a program.
    chmod(script.c_str(), 0755);
    // "\" separates folders as "/" does.
    std::string backslashed = script;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // The quotes keep "two words" together as the second argument and are not passed on.
    EXPECT_EQ(RunProgram(backslashed, "one \"two words\""), 1);
    const std::string marker = tmp.Path() + "tool/ran.txt";
    // The script runs on its own after RunProgram returns, so its output is awaited for up to
    // about 5 seconds. A file not yet there reads as empty and keeps the loop waiting.
    for (int i = 0; i < 500 && ReadFileBytes(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFileBytes(marker), "one two words\n"); // ran in its own folder
}

} // namespace
