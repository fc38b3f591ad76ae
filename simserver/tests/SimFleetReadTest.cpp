// The fleet file reader: what each key of a device, group, user and mark
// reads as, values of another type, repeated keys, escapes, files larger than
// the reader's piece, and the faults it refuses (from memory and from a file).
#include "simserver/CSimFleet.h"
#include "simserver/SimDemoFleet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Loads fleet texts into CSimFleet, through LoadJson from memory and through LoadFile from disk,
// and checks what its companies, devices and marks then hold. FleetFile puts a text on disk for
// LoadFile and deletes it when it goes out of scope, so it has to outlive the load. The tests go
// from a well-formed fleet through odd values to refused texts and a file of megabytes. Where a
// load is refused after a good one, they also check that the earlier fleet is still there. The
// last test works on SimTexts alone, without the reader.
class FleetFile {
public:
    // The process id keeps test processes that run side by side apart, and the counter separates
    // the files of one process, so a test can hold two at once, as FileOfManyPieces does.
    explicit FleetFile(const std::string& text)
        : m_path((std::filesystem::temp_directory_path() /
                  ("zuq-fleetread-" + std::to_string(getpid()) + "-" + std::to_string(++s_count) + ".json"))
                     .string())
    {
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before a test can open the path. Binary mode keeps the bytes as given, including
        // the invalid UTF-8 of the refused cases.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~FleetFile() { std::filesystem::remove(m_path); }
    const std::string& Path() const { return m_path; }

private:
    static inline int s_count = 0;
    std::string m_path;
};

TEST(SimFleetRead, ReadsEveryKey)
{
    // The first device, user and mark carry the full set of keys; the second of each gives only a
    // few, so that its other fields show the defaults.
    const char kFleet[] = R"({"companies": [{"name": "zuq",
        "users": [{"name": "admin", "password": "1", "shields": [7, 8]}, {"name": "guest"}],
        "groups": [{"id": 3, "name": "Line 3", "parent": 1, "route": [[114.1, 22.5], [114.2, 22.6]]}],
        "devices": [{"id": 1001, "name": "Bus 1", "idNo": "10001", "group": 3, "channels": 4, "type": 25089,
                     "paramBlock": "0a0b", "damage": 2, "damageS": 3600, "maintenance": true, "status1": 2147483905,
                     "texts": {"driver": "Wang", "channel": "通道"}, "online": false, "obd": true,
                     "commandResult": 1, "offlineEveryS": 300, "alarmEveryS": 60, "alarmType": 6, "alarmForS": 30,
                     "alarmFirstS": 5, "phaseS": 42, "route": [[1.5, 2.5]]},
                    {"id": 1002, "idNo": "10002", "group": 3}]}],
        "marks": [{"name": "Depot", "type": 2, "kind": 3, "longitudes": "1,2", "latitudes": "3,4",
                   "colour": "00FF00", "address": "Gate", "remark": "r"}, {"name": "Plain"}]})";
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error)) << error;
    ASSERT_EQ(1u, fleet.Companies().size());
    const SimCompany& company = fleet.Companies()[0];
    EXPECT_EQ("zuq", company.name);
    ASSERT_EQ(2u, company.users.size());
    EXPECT_EQ((std::vector<int32_t>{7, 8}), company.users[0].shields);
    EXPECT_EQ((std::vector<int32_t>{2, 5, 19}), company.users[1].shields); // none given: the default
    EXPECT_EQ("", company.users[1].password);
    ASSERT_EQ(1u, company.groups.size());
    EXPECT_EQ(3, company.groups[0].id);
    EXPECT_EQ(1, company.groups[0].parent);
    EXPECT_EQ((SimRoute{{114.1, 22.5}, {114.2, 22.6}}), company.groups[0].route);

    ASSERT_EQ(2u, company.devices.size());
    const SimDevice& bus = company.devices[0];
    EXPECT_EQ(1001, bus.id);
    EXPECT_EQ("Bus 1", bus.name);
    EXPECT_EQ("10001", bus.idNo);
    EXPECT_EQ(3, bus.group);
    EXPECT_EQ(4, bus.channels);
    // 25089 in the file: 6 * 4096 + 2 * 256 + 1.
    EXPECT_EQ(0x6201, bus.type);
    EXPECT_EQ("0a0b", bus.paramBlockHex);
    EXPECT_EQ(2, bus.damage);
    EXPECT_EQ(3600, bus.damageS);
    EXPECT_EQ(1, bus.maintenance);
    // 2147483905 is 2^31 + 257, more than a signed 32-bit int holds; a field narrowed to that
    // would come out negative and fail here.
    EXPECT_EQ(2147483905, bus.status1);
    EXPECT_EQ("Wang", bus.texts.at("driver"));
    EXPECT_EQ("通道", bus.texts.at("channel"));
    EXPECT_EQ(0u, bus.texts.count("sim"));
    EXPECT_FALSE(bus.online);
    EXPECT_TRUE(bus.obd);
    EXPECT_EQ(1, bus.commandResult);
    EXPECT_EQ(300, bus.offlineEveryS);
    EXPECT_EQ(60, bus.alarmEveryS);
    EXPECT_EQ(6, bus.alarmType);
    EXPECT_EQ(30, bus.alarmForS);
    EXPECT_EQ(5, bus.alarmFirstS);
    EXPECT_EQ(42, bus.phaseS);
    EXPECT_EQ((SimRoute{{1.5, 2.5}}), bus.route); // its own route before its line's

    // Missing keys read as their defaults; the line's route is shared, not copied.
    const SimDevice& plain = company.devices[1];
    // Not every default is zero: maintenance and status1 use -1 for a missing key, which keeps it
    // apart from the 1 that true gives, online starts as true and alarmType as 2.
    EXPECT_EQ("", plain.name);
    EXPECT_EQ(0, plain.channels);
    EXPECT_EQ(0, plain.type);
    EXPECT_EQ(-1, plain.maintenance);
    EXPECT_EQ(-1, plain.status1);
    EXPECT_TRUE(plain.online);
    EXPECT_FALSE(plain.obd);
    EXPECT_EQ(2, plain.alarmType);
    EXPECT_TRUE(plain.texts.empty());
    // Compares addresses, because comparing contents would pass for a copy as well.
    EXPECT_EQ(&company.groups[0].route.Get(), &plain.route.Get());

    ASSERT_TRUE(fleet.HasMarks());
    ASSERT_EQ(2u, fleet.Marks().size());
    const SimMark& depot = fleet.Marks()[0];
    EXPECT_EQ("Depot", depot.name);
    EXPECT_EQ(2, depot.type);
    EXPECT_EQ(3, depot.kind);
    EXPECT_EQ("1,2", depot.longitudes);
    EXPECT_EQ("3,4", depot.latitudes);
    EXPECT_EQ("00FF00", depot.colour);
    EXPECT_EQ("Gate", depot.address);
    EXPECT_EQ("r", depot.remark);
    EXPECT_EQ("FF0000", fleet.Marks()[1].colour);
    EXPECT_EQ(1, fleet.Marks()[1].type);
}

// Values of another type than a key takes read as the key's default, a key
// given twice takes the later value, and escapes and numbers read as JSON
// writes them.
TEST(SimFleetRead, OtherTypesRepeatedKeysEscapesAndNumbers)
{
    const char kFleet[] = "\xEF\xBB\xBF"
                          R"({"companies": [{"name": 5, "users": {"name": "x"},
        "devices": [{"id": "7", "name": ["Bus"], "channels": 4.0, "alarmType": 2.5, "online": 1,
                     "maintenance": "yes", "group": 2147483648, "texts": {"driver": 3, "sim": "1", "sim": "2"},
                     "route": [[1], 5, [1, 2, 3], ["a", 4]], "status1": 1e30},
                    {"id": 1e2, "damage": -0, "phaseS": 12.0e1, "name": "a\u00e9\ud83d\ude00\/\q\"",
                     "idNo": "\ud800x", "texts": {"driver": "\uFEFFkept", "line": ")"
                          "\xEF\xBB\xBF"
                          R"(L1"}},
                    7, {"name": "first", "name": "second"}]}],
        "marks": 5})";
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error)) << error;
    const SimCompany& company = fleet.Companies().at(0);
    EXPECT_EQ("", company.name);
    EXPECT_TRUE(company.users.empty());
    ASSERT_EQ(4u, company.devices.size());

    const SimDevice& odd = company.devices[0];
    // Digits in quotes are still a string and are not converted, so the id falls back to 0.
    EXPECT_EQ(0, odd.id);
    EXPECT_EQ("", odd.name);
    // A number written with a fraction of zero counts as a whole one.
    EXPECT_EQ(4, odd.channels);
    EXPECT_EQ(2, odd.alarmType);
    EXPECT_TRUE(odd.online);
    EXPECT_EQ(-1, odd.maintenance);
    EXPECT_EQ(-1, odd.group); // beyond an int
    // A text of the wrong type is stored as an empty string, not left out; at() would throw if the
    // key were absent.
    EXPECT_EQ("", odd.texts.at("driver"));
    EXPECT_EQ("2", odd.texts.at("sim"));
    // A bad point is kept, not dropped, so the route still has four: a missing or non-numeric
    // coordinate reads as 0 and a third one is ignored. Thus [1] gives {1, 0}, 5 gives {0, 0} and
    // ["a", 4] gives {0, 4}.
    EXPECT_EQ((SimRoute{{1, 0}, {0, 0}, {1, 2}, {0, 4}}), odd.route);
    EXPECT_EQ(-1, odd.status1); // beyond 64 bits

    const SimDevice& escaped = company.devices[1];
    // Exponents are worked out before the value is taken as an int: 1e2 is 100 and 12.0e1 is 120.
    EXPECT_EQ(100, escaped.id);
    EXPECT_EQ(0, escaped.damage);
    EXPECT_EQ(120, escaped.phaseS);
    EXPECT_EQ("a\xC3\xA9\xF0\x9F\x98\x80/q\"", escaped.name);
    EXPECT_EQ("?x", escaped.idNo); // half a surrogate pair
    // The same character written as an escape stays in the text, unlike the raw bytes in the next
    // check.
    EXPECT_EQ("\xEF\xBB\xBFkept", escaped.texts.at("driver"));
    EXPECT_EQ("L1", escaped.texts.at("line")); // a written byte order mark is dropped

    // The bare 7 still takes its place in the list, so the devices after it keep their index.
    EXPECT_EQ(0, company.devices[2].id); // not an object: a device of defaults
    EXPECT_EQ("second", company.devices[3].name);
    // A "marks" key of the wrong type still counts as given, so HasMarks() can be true while the
    // list is empty.
    EXPECT_TRUE(fleet.HasMarks());
    EXPECT_TRUE(fleet.Marks().empty());
}

// Each fault is refused with its message, from memory and from a file, and
// the fleet loaded before stays as it was.
TEST(SimFleetRead, RefusesFaultsWithTheirMessage)
{
    const std::string kNotJson = "fleet file is not JSON: ";
    const std::string kNoCompanies = "fleet file has no \"companies\" list";
    // Messages are compared whole, so they are part of what the reader promises, even where the
    // wording is unexpected: "[\"abc\"" has a closed string but reports an unterminated one. A
    // bare number or string is refused as a document, and 1e-400 is refused, not rounded to 0. In
    // the last case the later "companies" replaces the list, as repeated keys do elsewhere.
    const struct {
        std::string text, error;
    } kCases[] = {
        {"", kNotJson + "illegal value"},
        {"  \n", kNotJson + "illegal value"},
        {"5", kNotJson + "illegal value"},
        {"\"text\"", kNotJson + "illegal value"},
        {"{not json", kNotJson + "unterminated object"},
        {"{\"companies\": [1,]}", kNotJson + "object is missing after a comma"},
        {"{\"companies\": [{\"name\": \"x\"},]}", kNotJson + "object is missing after a comma"},
        {"{\"a\": }", kNotJson + "object is missing after a comma"},
        {"{\"a\": ,}", kNotJson + "illegal value"},
        {"{\"companies\": [] } x", kNotJson + "garbage at the end of the document"},
        {"{\"a\" 1}", kNotJson + "missing name separator"},
        {"[1 2]", kNotJson + "missing value separator"},
        {"{\"companies\": [1 2]}", kNotJson + "missing value separator"},
        {"{\"companies\": [{\"devices\": [{\"id\": 1, \"name\": \"B\" \"idNo\": \"1\"}]}]}",
         kNotJson + "unterminated object"},
        {"[tru]", kNotJson + "illegal value"},
        {"[nul]", kNotJson + "illegal value"},
        {"[-]", kNotJson + "illegal number"},
        {"[1e400]", kNotJson + "illegal number"},
        {"[1e-400]", kNotJson + "illegal number"},
        {"[1", kNotJson + "invalid termination by number"},
        {"[\"\\u12G4\"]", kNotJson + "invalid escape sequence"},
        {"[\"\xFF\"]", kNotJson + "invalid UTF8 string"},
        {"[\"\xED\xA0\x80\"]", kNotJson + "invalid UTF8 string"}, // a surrogate
        {"[\"abc", kNotJson + "unterminated string"},
        {"[\"abc\"", kNotJson + "unterminated string"},
        {"[\"\\", kNotJson + "unterminated string"},
        {std::string(1025, '[') + std::string(1025, ']'), kNotJson + "too deeply nested document"},
        {"{\"users\": []}", kNoCompanies},
        {"[{\"companies\": []}]", kNoCompanies},
        {"{\"companies\": {}}", kNoCompanies},
        {"{\"companies\": [], \"companies\": 1}", kNoCompanies},
    };
    for (const auto& c : kCases) {
        CSimFleet fleet;
        std::string error;
        // Each case starts from a fleet of one known company, which both refused loads below must
        // leave alone.
        ASSERT_TRUE(fleet.LoadJson(R"({"companies": [{"name": "kept"}]})", &error));
        EXPECT_FALSE(fleet.LoadJson(c.text, &error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        const FleetFile file(c.text);
        EXPECT_FALSE(fleet.LoadFile(file.Path(), &error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        // A reader that cleared or filled the fleet while still parsing would leave it empty or
        // half read here.
        ASSERT_EQ(1u, fleet.Companies().size());
        EXPECT_EQ("kept", fleet.Companies()[0].name);
    }
    CSimFleet fleet;
    std::string error;
    // A file that cannot be opened gets a message with its path; treated as empty text it would
    // report "illegal value" instead.
    EXPECT_FALSE(fleet.LoadFile("/nonexistent/fleet.json", &error));
    EXPECT_EQ("cannot open fleet file /nonexistent/fleet.json", error);
}

// A file of many of the reader's pieces reads whole: the last device, and a
// fault past the first piece.
TEST(SimFleetRead, FileOfManyPieces)
{
    const std::string text = MakeDemoFleet(5000);
    // Stops the test if the demo text is ever 2 MiB or less, since a small file would not exercise
    // reading in pieces.
    ASSERT_GT(text.size(), 2u << 20);
    const FleetFile file(text);
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadFile(file.Path(), &error)) << error;
    const SimCompany& company = fleet.Companies().at(0);
    ASSERT_EQ(5000u, company.devices.size());
    ASSERT_EQ(200u, company.groups.size());
    const SimDevice& last = company.devices.back();
    EXPECT_EQ(6000, last.id);
    EXPECT_EQ("25000", last.idNo);
    EXPECT_EQ("Bus 200-25", last.name);
    EXPECT_EQ(200, last.group);
    EXPECT_EQ("Driver 5000", last.texts.at("driver"));
    EXPECT_EQ(&company.groups.back().route.Get(), &last.route.Get());
    EXPECT_EQ(8u, fleet.Marks().size());

    std::string broken = text;
    // The added key brings its own comma, so the misspelt literal tru is the only fault. Searching
    // from the end puts it before the last "marks" in the text.
    broken.insert(broken.rfind("\"marks\""), "\"x\": tru, ");
    const FleetFile brokenFile(broken);
    EXPECT_FALSE(fleet.LoadFile(brokenFile.Path(), &error));
    EXPECT_EQ("fleet file is not JSON: illegal value", error);
    // These are the devices of the first, successful load.
    EXPECT_EQ(5000u, fleet.Companies().at(0).devices.size());
}

TEST(SimFleetRead, DeviceTexts)
{
    SimTexts texts;
    texts.Set("driver", "Wang");
    // The length is passed because a plain C string would end at the zero byte and store only "1".
    // The literal is split since "\02" would be read as one octal escape.
    texts.Set("sim", std::string("1\0"
                                 "2",
                                 3));
    // Setting a name again replaces its text, and "sim", set in between, must come through
    // unchanged.
    texts.Set("driver", "Li");
    EXPECT_EQ("Li", texts.at("driver"));
    EXPECT_EQ(std::string("1\0"
                          "2",
                          3),
              texts.find("sim")->second);
    // A missing name is reported as a standard map does it: find() gives end() and at() throws.
    EXPECT_TRUE(texts.find("phone") == texts.end());
    EXPECT_THROW(texts.at("phone"), std::out_of_range);
    texts.clear();
    EXPECT_TRUE(texts.empty());
}

} // namespace
