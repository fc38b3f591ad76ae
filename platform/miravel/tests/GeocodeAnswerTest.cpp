// The reverse-geocoding answer reader: what it takes from an answer, what
// it refuses, and the committed fuzz corpus replayed.
#include "platform/miravel/GeocodeAnswer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Parsed {
    bool ok;
    std::string text;
    GeocodeAnswer answer;
    std::string reason;
};

Parsed Parse(const std::string& bytes)
{
    Parsed p;
    p.ok = ParseGeocodeAnswer(bytes.data(), bytes.size(), &p.answer, &p.reason);
    p.text = GeocodeAddressText(p.answer);
    return p;
}

} // namespace

TEST(GeocodeAnswer, AddressTextsOfAnswers)
{
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        // Nominatim's jsonv2 answer: the display name.
        {R"({"place_id":7,"lat":"22.5","display_name":"Shennan Road, Futian, Shenzhen",)"
         R"("address":{"road":"Shennan Road","suburb":"Futian"},"boundingbox":["1","2"]})",
         "Shennan Road, Futian, Shenzhen"},
        // Without a display name: the parts in order, without the codes.
        {R"({"address":{"house_number":"12","road":"Main St","ISO3166-2-lvl4":"CN-GD","country_code":"cn"}})",
         "12, Main St"},
        // Escapes: \u as UTF-8 (a pair as one character), control
        // characters as spaces, a lone half as the replacement character.
        {R"({"display_name":"\u6df1\u5733 \ud83d\ude00\tA\u0001B \ud800x \"q\" a\/b"})",
         "深圳 \xF0\x9F\x98\x80 A B \xEF\xBF\xBDx \"q\" a/b"},
        // Invalid UTF-8 bytes become replacement characters.
        {"{\"display_name\":\"\xC3\x28\xE6\xB7\xB1\"}", "\xEF\xBF\xBD(深"},
        // Nothing found: an error as a text or as an object.
        {R"({"error":"Unable to geocode"})", ""},
        {R"({"error":{"code":400,"message":"lat missing"},"display_name":"x"})", ""},
        // Members of other types and nesting are skipped.
        {R"({"display_name":5,"address":[1,{"road":"R"}],"x":{"display_name":"inner"}})", ""},
        {R"(  {"a":[true,false,null,-0.5e-3,{"b":[[]]}],"display_name":"  Padded  "} )", "Padded"},
        {"{}", ""},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.json);
        EXPECT_TRUE(p.ok) << c.json << ": " << p.reason;
        EXPECT_EQ(c.text, p.text) << c.json;
    }
}

TEST(GeocodeAnswer, RefusesWhatIsNotOneBoundedObject)
{
    const std::string deep =
        std::string(kGeocodeAnswerMaxDepth + 1, '[') + std::string(kGeocodeAnswerMaxDepth + 1, ']');
    const std::string cases[] = {
        "",
        "[1,2]",
        "\"text\"",
        "{\"display_name\":\"cut",
        "{\"display_name\":\"a\"",
        "{\"display_name\":\"a\"} trailing",
        "{\"a\":tru}",
        "{\"a\":01x}",
        "{\"a\":1.}",
        "{\"a\":\"\\x\"}",
        "{\"a\":\"\\u12G4\"}",
        std::string("{\"a\":\"raw\ncontrol\"}"),
        "{a:1}",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{\"a\":" + deep + "}",
        std::string(kGeocodeAnswerMaxBytes + 1, ' '),
    };
    for (const std::string& bytes : cases) {
        const Parsed p = Parse(bytes);
        EXPECT_FALSE(p.ok) << bytes.substr(0, 80);
        EXPECT_FALSE(p.reason.empty()) << bytes.substr(0, 80);
    }
    // Just inside the depth bound is read.
    const std::string inside = "{\"a\":" + std::string(kGeocodeAnswerMaxDepth - 1, '[') +
                               std::string(kGeocodeAnswerMaxDepth - 1, ']') + ",\"display_name\":\"ok\"}";
    EXPECT_EQ("ok", Parse(inside).text);
    // The address keeps at most its bound of parts.
    std::string many = "{\"address\":{";
    for (size_t i = 0; i < kGeocodeMaxAddressParts + 10; ++i)
        many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    many += "}}";
    const Parsed p = Parse(many);
    ASSERT_TRUE(p.ok) << p.reason;
    EXPECT_EQ(kGeocodeMaxAddressParts, p.answer.address.size());
}

TEST(GeocodeAnswerFuzzCorpus, ReplaysCleanly)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GEOCODE_FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 5u);
}
