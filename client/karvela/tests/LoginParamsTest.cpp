/*
 * Checks the texts and bytes the client prepares for a login: the init record built from a version
 * text, a server text split into host and port, and login texts cut to length. The functions are
 * called directly with fixed inputs, so neither a server nor a window is needed. The tests share
 * no state and can run in any order.
 */
#include "client/karvela/LoginParams.h"

#include "serverclient/include/VaderId.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LoginParams, InitParamGoldenBytes)
{
    // The 15 characters of the version start at offset 8, after two 4-byte numbers with the low
    // byte first; the rest of the 40 bytes must be zero.
    const uint8_t golden[kInitParamBytes] = {
        0,   0,   0,   0,   1,   0,   0,   0,                                         // livrane 0, abonix 1
        'V', '3', '.', '6', '.', 'x', '.', 'x', ' ', '1', '4', '0', '7', '1', '0', 0, // version
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
    const auto record = MakeInitParam("V3.6.x.x 140710");
    EXPECT_EQ(0, std::memcmp(record.data(), golden, kInitParamBytes));

    const auto empty = MakeInitParam("");
    for (size_t i = 8; i < kInitParamBytes; ++i)
        EXPECT_EQ(empty[i], 0) << i;
    const auto longText = MakeInitParam(std::string(40, 'A'));
    EXPECT_EQ(longText[8 + 30], 'A');
    EXPECT_EQ(longText[8 + 31], 0); // at most 31 bytes, terminated

    _IDNInitParam param;
    // Filled with 0xCC first, so a byte FillInitParam leaves unwritten cannot pass for a zero.
    std::memset(&param, 0xCC, sizeof(param));
    FillInitParam("V3.2.0.1 130912", &param);
    EXPECT_EQ(param.livraneParam, 0u);
    EXPECT_EQ(param.abonixParam, 1u);
    EXPECT_STREQ(param.version, "V3.2.0.1 130912");
    EXPECT_EQ(param.version[sizeof(param.version) - 1], 0);
}

TEST(LoginParams, ServerTextTable)
{
    struct Case {
        const char* text;
        ServerTextResult result;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"10.0.0.5:6000", ServerTextResult::WithPort, "10.0.0.5", 6000},
        {"host:6000", ServerTextResult::WithPort, "host", 6000},
        {"host", ServerTextResult::NoPort, "host", 4321},
        {" host : 80 ", ServerTextResult::WithPort, "host", 80},
        {"host:65535", ServerTextResult::WithPort, "host", 65535},
        {"host:0", ServerTextResult::BadPort, "host", 4321},
        {"host:65536", ServerTextResult::BadPort, "host", 4321},
        {"host:", ServerTextResult::BadPort, "host", 4321},
        {"host:abc", ServerTextResult::BadPort, "host", 4321},
        {"host:-1", ServerTextResult::BadPort, "host", 4321},
        {"host:99999999999", ServerTextResult::BadPort, "host", 4321},
    };
    for (const Case& c : cases) {
        std::string host;
        // 4321 marks an untouched port: without a valid port the host is still filled in, but the
        // port keeps the caller's value.
        uint16_t port = 4321;
        EXPECT_EQ(SplitServerText(c.text, &host, &port), c.result) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(LoginParams, LoginTextsAreCutToTheLegacyLimit)
{
    EXPECT_EQ(CutLoginText("abc"), "abc");
    EXPECT_EQ(CutLoginText(std::string(300, 'x')).size(), 259u);
    // Two legacy bytes per Chinese character: 129 characters fit.
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "中";
    // 259 bytes hold 129 two-byte characters with one byte over, which must not become half a
    // character; in UTF-8 the result is 387 bytes.
    EXPECT_EQ(CutLoginText(chinese).size(), 129u * 3);
    EXPECT_EQ(MakeRecordHostFolder("alice_server1"), "\\ZUQClient\\alice_server1");
}
