// The XML wrapper, the local account list and the settings rules.
#include "client/core/CLocalUserList.h"
#include "client/core/CXml.h"
#include "client/core/CZuqClientApp.h"
#include "client/settings/SettingsRules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// Reads a whole file in binary mode, so line ends come back as stored and tests can compare bytes.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Owns a fresh folder for one test: QTemporaryDir creates it with the object and removes it with
// its contents when the object goes, so tests do not see each other's files.
class TempDir {
public:
    std::string Path(const std::string& name = {}) const { return m_dir.path().toStdString() + "/" + name; }

private:
    QTemporaryDir m_dir;
};

// An account file with no accounts, 71 bytes, laid out with the tab and line feeds a save writes.
// It serves as the template, as a sound file to load and as the expected bytes after a failed
// save.
constexpr char kEmptyList[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n\t<userlist/>\n</config>\n";

} // namespace

TEST(XmlTest, ReadsAndWritesChildTexts)
{
    TempDir dir;
    WriteBytes(dir.Path("a.xml"), "<config><userlist>"
                                  "<userinfo><name><![CDATA[甲 <one>]]></name><n>12</n><h>0x10</h><t>abc</t>"
                                  "<e></e></userinfo>"
                                  "<userinfo><name>two</name></userinfo></userlist></config>");
    XmlExtern xml;
    ASSERT_EQ(xml.Load(dir.Path("a.xml").c_str()), 1);
    const XmlNodeList nodes = xml.SelectNodes("config//userlist//userinfo");
    ASSERT_EQ(CXml::GetCount(nodes), 2);
    XmlNode first = CXml::GetItem(nodes, 0);
    std::string text = "untouched";
    struct Case {
        const char* key;
        size_t size;
        const char* def;
        int found;
        const char* text;
    } cases[] = {
        {"name", 128, nullptr, 1, "甲 <one>"}, // CDATA only
        {"name", 3, nullptr, 1, "甲 "},        // cut in characters, never inside one
        {"e", 10, "dflt", 1, "dflt"},          // empty text takes the default
        {"missing", 10, "dflt", 0, "dflt"},    // no child: out untouched (last value)
    };
    // The size counts one place more than the characters kept: size 3 leaves two, the 甲 and the
    // blank, though these take four bytes in UTF-8. The return value tells whether the child
    // exists, not whether it had text, so the empty e gives 1 together with the default.
    for (const Case& c : cases) {
        EXPECT_EQ(CXml::GetValue(first, c.key, &text, c.size, c.def), c.found) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
    }
    EXPECT_EQ(CXml::GetValueInt(first, "n", 7), 12);
    EXPECT_EQ(CXml::GetValueInt(first, "h", 7), 16);
    // A text that is no decimal number is read as hexadecimal digits even without 0x: abc gives 10
    // * 256 + 11 * 16 + 12 = 2748, so the default 7 is not used for it.
    EXPECT_EQ(CXml::GetValueInt(first, "t", 7), 2748);
    EXPECT_EQ(CXml::GetValueInt(first, "missing", 7), 7);

    // CDATA twice leaves one section.
    ASSERT_EQ(CXml::SetValue(first, "name", "x", true), 1);
    ASSERT_EQ(CXml::SetValue(first, "name", "y", true), 1);
    XmlNode name = CXml::FindChild(first, "name");
    EXPECT_EQ(std::distance(name.children().begin(), name.children().end()), 1);
    EXPECT_EQ(name.first_child().type(), pugi::node_cdata);
    EXPECT_EQ(CXml::FindChild(first, "NAME"), XmlNode()); // names are case-sensitive

    // Removing past the end removes nothing; a node goes from its own parent.
    EXPECT_EQ(xml.RemoveNode("config//userlist//userinfo", 2), 0);
    EXPECT_EQ(xml.RemoveNode("config//userinfo", 1), 1);
    EXPECT_EQ(CXml::GetCount(xml.SelectNodes("config//userlist//userinfo")), 1);
    EXPECT_EQ(xml.RemoveNode(std::string(300, 'a').c_str(), 0), 0);
}

TEST(XmlTest, FailedLoadsAndSavesKeepWhatWasThere)
{
    TempDir dir;
    WriteBytes(dir.Path("good.xml"), kEmptyList);
    WriteBytes(dir.Path("bad.xml"), "<config><userlist>");
    XmlExtern xml;
    ASSERT_EQ(xml.Load(dir.Path("good.xml").c_str()), 1);
    EXPECT_EQ(xml.Load(dir.Path("nothing.xml").c_str()), 0);
    EXPECT_EQ(xml.Load(dir.Path("bad.xml").c_str()), 0);
    // The name kept is still the one that parsed, so a save never
    // overwrites a file that could not be read.
    EXPECT_EQ(xml.GetFileName(), dir.Path("good.xml"));
    EXPECT_EQ(ReadBytes(dir.Path("bad.xml")), "<config><userlist>");

    mkdir(dir.Path("ro").c_str(), 0555);
    if (geteuid() != 0) { // root writes anywhere
        EXPECT_EQ(xml.Save(dir.Path("ro/x.xml").c_str()), 0);
    }
    EXPECT_EQ(xml.Save(dir.Path("missing-folder/x.xml").c_str()), 0);
    // Save without a path uses the name kept from a load. Had a failed save left
    // missing-folder/x.xml as that name, this would fail too.
    EXPECT_EQ(xml.Save(), 1);
}

TEST(XmlTest, ReadsAFileDeclaringGb2312AndSavesUtf8)
{
    TempDir dir;
    // "中文" in GB2312.
    WriteBytes(dir.Path("gb.xml"), "<?xml version=\"1.0\" encoding=\"GB2312\"?><config><userlist><userinfo>"
                                   "<name>\xD6\xD0\xCE\xC4</name></userinfo></userlist></config>");
    XmlExtern xml;
    ASSERT_EQ(xml.Load(dir.Path("gb.xml").c_str()), 1);
    std::string name;
    CXml::GetValue(xml.SelectNode("config//userinfo"), "name", &name, 128);
    EXPECT_EQ(name, "中文");
    // The save goes over gb.xml itself. Bytes and declaration have to change together: UTF-8 text
    // under a declaration still saying GB2312 would be decoded wrongly by the next load.
    ASSERT_EQ(xml.Save(), 1);
    const std::string saved = ReadBytes(dir.Path("gb.xml"));
    EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(saved.find("中文"), std::string::npos);
}

TEST(XmlTest, DeeplyNestedFilesAreRefusedWithoutDeepWalks)
{
    TempDir dir;
    // A million nested elements (7 MB, under the size limit): refused with
    // a reason, the account list not loaded, nothing walked recursively.
    std::string deep = "<config><userlist><userinfo><name>";
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";
    for (int i = 0; i < 1000000; ++i)
        deep += "</a>";
    deep += "</name></userinfo></userlist></config>";
    WriteBytes(dir.Path("LocalUser.xml"), deep);
    XmlExtern xml;
    EXPECT_EQ(xml.Load(dir.Path("LocalUser.xml").c_str()), 0);
    EXPECT_EQ(xml.LoadError(), "elements nested deeper than 256");
    CLocalUserList list;
    // The account list is tried on the same file through its own call. Unreadable and the
    // unchanged bytes below show that it gave up without writing over the file.
    EXPECT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Unreadable);
    EXPECT_EQ(ReadBytes(dir.Path("LocalUser.xml")), deep);

    // At the limit the file loads, and an element's text gathers its
    // descendants' texts in order.
    std::string atLimit = "<config><name>a";
    // config and name are the first two levels, so starting at 2 adds two elements fewer than the
    // limit and the innermost b sits exactly at it: with 256, that is 254 of them.
    for (size_t i = 2; i < CXml::kMaxDepth; ++i)
        atLimit += "<b>";
    atLimit += "z";
    for (size_t i = 2; i < CXml::kMaxDepth; ++i)
        atLimit += "</b>";
    atLimit += "<![CDATA[c]]></name></config>";
    ASSERT_EQ(xml.LoadBytes(atLimit), 1) << xml.LoadError();
    std::string text;
    // Size 10 leaves room for nine characters, so azc arrives uncut: the a before the nested
    // elements, the z inside the innermost, the c of the CDATA after them.
    CXml::GetValue(xml.SelectNode("config"), "name", &text, 10);
    EXPECT_EQ(text, "azc");
}

TEST(XmlTest, CutsCountWholeCharactersAndStrayBytes)
{
    // max counts characters, not bytes: 3 keeps the seven bytes of 中文a. The literal before b is
    // split because a hex escape takes every hex digit that follows, and b is one.
    const struct Case {
        std::string text;
        size_t max;
        std::string cut;
    } cases[] = {
        {"中文ab", 1, "中"},
        {"中文ab", 3, "中文a"},
        {"\x80\x80\x80\x80", 2, "\x80\x80"}, // stray continuation bytes count one each
        {"a\xE4\xB8", 1, "a"},               // a cut-off character is one
        {"a\xE4\xB8"
         "b",
         2, "a\xE4\xB8"},
        {"\xF0\x9F\x98\x80\x80x", 2, "\xF0\x9F\x98\x80\x80"}, // a 4-byte one, then a stray byte
        {"\xFF\xFEzz", 2, "\xFF\xFE"},
        {"abc", 0, ""},
        {"abc", 9, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8CutChars(c.text, c.max), c.cut) << c.text << " " << c.max;
    // A name of stray bytes is held to the account name's limit: each
    // byte is read as U+FFFD, one character.
    TempDir dir;
    WriteBytes(dir.Path("a.xml"), "<config><n>" + std::string(1000, '\x80') + "</n></config>");
    XmlExtern xml;
    ASSERT_EQ(xml.Load(dir.Path("a.xml").c_str()), 1);
    std::string text;
    // Size 128 keeps 127 characters. Each takes three bytes as U+FFFD, so the text comes out at
    // 381 bytes.
    CXml::GetValue(xml.SelectNode("config"), "n", &text, 128);
    std::string limit;
    for (int i = 0; i < 127; ++i)
        limit += "\xEF\xBF\xBD";
    EXPECT_EQ(text.size(), limit.size());
    EXPECT_EQ(text, limit);
}

// XML turns a carriage return written in a file into a line feed, but one given as a reference or
// set by a call could survive in memory and then change after a save and load. Here it reads as a
// line feed from the start, so both documents give the same texts.
TEST(XmlTest, ACarriageReturnReadsAsTheSavedFileGivesItBack)
{
    XmlExtern xml;
    ASSERT_EQ(xml.LoadBytes("<config><n>a&#13;b</n><c><![CDATA[c\r\nd]]></c></config>"), 1);
    ASSERT_EQ(CXml::SetValue(xml.SelectNode("config"), "s", "e\rf", true), 1);
    XmlExtern again;
    ASSERT_EQ(again.LoadBytes(xml.SavedBytes()), 1);
    for (XmlExtern* doc : {&xml, &again}) {
        std::string n, c, set;
        CXml::GetValue(doc->SelectNode("config"), "n", &n, 10);
        CXml::GetValue(doc->SelectNode("config"), "c", &c, 10);
        CXml::GetValue(doc->SelectNode("config"), "s", &set, 10);
        EXPECT_EQ(n, "a\nb");
        EXPECT_EQ(c, "c\nd");
        EXPECT_EQ(set, "e\nf");
    }
}

// Covers declarations that a simple search for the word encoding would misjudge: single quotes
// with blanks round the equals sign, x-encoding, encoding twice, the word inside the version's
// value, and no declaration at all.
TEST(XmlTest, OddDeclarationsAreWrittenAnewSoSavedFilesLoadAgain)
{
    // "中文" in GB2312; each file loads, saves with the one declaration and
    // loads again to the same name.
    const std::string name = "<config><userlist><userinfo><name>\xD6\xD0\xCE\xC4</name></userinfo></userlist></config>";
    const struct Case {
        std::string declaration;
        std::string saved;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"<?xml version='1.0' encoding = 'gbk' standalone='yes'?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"},
        {"<?xml version=\"1.0\" x-encoding=\"GB2312\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"<?xml version=\"1.0\" encoding=\"GB2312\" encoding=\"GB2312\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"<?xml version=\"1.0 encoding='gbk'\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Path("LocalUser.xml");
        WriteBytes(path, c.declaration + name);
        XmlExtern xml;
        ASSERT_EQ(xml.Load(path.c_str()), 1) << c.declaration;
        std::string first;
        // Later names are compared with this first reading and not with 中文, since without a
        // declared encoding the four bytes are not valid UTF-8 and read as something else. What
        // must hold is that a save keeps the reading.
        CXml::GetValue(xml.SelectNode("config//userinfo"), "name", &first, 128);
        ASSERT_EQ(xml.Save(), 1);
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved.substr(0, c.saved.size()), c.saved) << c.declaration;
        XmlExtern again;
        ASSERT_EQ(again.Load(path.c_str()), 1) << c.declaration;
        std::string second;
        CXml::GetValue(again.SelectNode("config//userinfo"), "name", &second, 128);
        EXPECT_EQ(second, first) << c.declaration;
        CLocalUserList list;
        // The template path does not exist, so Loaded can only come from the saved file.
        EXPECT_EQ(list.Open(path, dir.Path("none")), CLocalUserList::OpenResult::Loaded);
        ASSERT_EQ(list.Accounts().size(), 1u);
        EXPECT_EQ(list.Accounts()[0].name, first);
    }
}

// The bytes of an ASCII text as UTF-16LE with its byte order mark.
std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    // The braces make a string of exactly two characters, so the zero high byte is kept; a plain
    // literal would end at it.
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// The cases set apart forms that look alike. A written \r\n is one line feed, but &#xD;&#10; are
// two characters and give two. &#13; inside CDATA is plain text and stays five characters. A lone
// blank is dropped as element text, even written as a reference, but kept in CDATA.
TEST(XmlTest, AFileReadsAsItsBytesAndLineEndsAndReferencesReadAsSaved)
{
    // Each file is loaded from disk and from its bytes: the same result, the
    // same document saved, and these texts of <n> and <c> (a line end of
    // any form reads as a line feed; a text of white space alone is none).
    const struct Case {
        const char* what;
        std::string bytes;
        int loads;
        const char* n;
        const char* c;
    } cases[] = {
        {"line ends written", "<config><n>a\r\nb\rc</n><c><![CDATA[d\r\ne\rf]]></c></config>", 1, "a\nb\nc", "d\ne\nf"},
        {"white space alone", "<config><n> \r\n\t</n><c><![CDATA[ ]]></c></config>", 1, "", " "},
        {"references", "<config><n>a&#13;b&#xD;&#10;c</n><c>&#32;&#9;&#10;</c></config>", 1, "a\nb\n\nc", ""},
        {"references and line ends", "<config><n>&#x41;\r\n</n><c><![CDATA[&#13;]]></c></config>", 1, "A\n", "&#13;"},
        {"UTF-16", Utf16Le("<config><n>a&#13;b\r\nc</n><c>&#32;</c></config>"), 1, "a\nb\nc", ""},
        {"UTF-16 without references", Utf16Le("<config><n>a\rb</n><c><![CDATA[x\r\ny]]></c></config>"), 1, "a\nb",
         "x\ny"},
        {"GB2312", "<?xml version=\"1.0\" encoding=\"GB2312\"?><config><n>\xD6\xD0&#13;</n><c>&#32;</c></config>", 1,
         "\xE4\xB8\xAD\n", ""},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config><n>\xE9&#13;</n><c>\r</c></config>", 1,
         "\xC3\xA9\n", ""},
        {"empty", "", 0, "", ""},
        {"not XML", "<config><n>&#13;</config>", 0, "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir.Path("f.xml"), c.bytes);
        XmlExtern fromFile, fromBytes;
        ASSERT_EQ(fromFile.Load(dir.Path("f.xml").c_str()), c.loads) << c.what;
        ASSERT_EQ(fromBytes.LoadBytes(c.bytes), c.loads) << c.what;
        // Compared before the failed cases leave the loop, so they too must give the same reason
        // either way.
        EXPECT_EQ(fromFile.LoadError(), fromBytes.LoadError()) << c.what;
        if (!c.loads)
            continue;
        EXPECT_EQ(fromFile.SavedBytes(), fromBytes.SavedBytes()) << c.what;
        for (XmlExtern* xml : {&fromFile, &fromBytes}) {
            std::string n, text;
            CXml::GetValue(xml->SelectNode("config"), "n", &n, 64);
            CXml::GetValue(xml->SelectNode("config"), "c", &text, 64);
            EXPECT_EQ(n, c.n) << c.what;
            EXPECT_EQ(text, c.c) << c.what;
        }
    }
}

// Opening a FIFO for reading normally blocks until a writer opens it, so a loader that did so
// would hang the whole test run rather than fail one check. The folder and the empty path are
// other names that give no regular file.
TEST(XmlTest, APipeOrAFolderIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    XmlExtern xml;
    EXPECT_EQ(xml.Load(dir.Path("pipe").c_str()), 0); // no writer: a wait would never end
    EXPECT_FALSE(xml.LoadError().empty());
    EXPECT_EQ(xml.Load(dir.Path().c_str()), 0);
    EXPECT_EQ(xml.Load(""), 0);
}

TEST(LocalUserListTest, FieldsFoundInOnePassAreWhatALookUpByNameFinds)
{
    // Odd entries: fields twice (the first counts), texts in parts, fields
    // missing, names that only begin like a field's, texts past the limits.
    const std::string longName(140, 'n'), longUser = std::string(30, 'u') + "\xE7\x94\xB2\xE4\xB9\x99";
    const std::string entries[] = {
        "<name>plain</name><user>op</user><server>h:1</server><logintype>2</logintype><version>1</version>"
        "<password>" +
            ScramblePassword("secret") + "</password>",
        "<name>first</name><name>second</name><user>u1</user><user>u2</user><logintype>3</logintype>"
        "<logintype>1</logintype>",
        "<server>a<b>c</b><![CDATA[d]]>e</server><name><![CDATA[in]]> parts</name><logintype> 0x2 </logintype>"
        "<version>abc</version>",
        "<name>only a name</name>",
        "<names>x</names><nam>y</nam><n/><name>z</name><users>w</users><passwordx>S0dCQlBe</passwordx>"
        "<versions>1</versions><logintypes>1</logintypes><servers>s</servers>",
        "<name>" + longName + "</name><user>" + longUser + "</user><password>" + std::string(400, 'A') + "</password>",
        "<user>nameless</user>",
        "<name></name><user>empty name</user>",
        "<name><x/></name><user>empty element</user>",
        "<user>late</user><name>late name</name><logintype>-1</logintype><version>99999999999</version>",
    };
    std::string file = "<?xml version=\"1.0\"?><config><userlist>";
    for (const std::string& entry : entries)
        file += "<userinfo>" + entry + "</userinfo>";
    file += "</userlist></config>";
    TempDir dir;
    WriteBytes(dir.Path("LocalUser.xml"), file);
    CLocalUserList list;
    ASSERT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Loaded);

    XmlExtern xml;
    ASSERT_EQ(xml.Load(dir.Path("LocalUser.xml").c_str()), 1);
    std::vector<LocalAccount> expected;
    for (XmlNode node : xml.SelectNodes("config//userlist//userinfo")) {
        // The list's limits count characters, and GetValue's size needs one place more, hence the
        // + 1.
        auto text = [&](const char* key, size_t chars) {
            std::string value;
            CXml::GetValue(node, key, &value, chars + 1);
            return value;
        };
        LocalAccount account;
        account.name = text("name", CLocalUserList::kNameChars);
        // The list leaves out entries without a name text, so the expected accounts have to skip
        // them too: the nameless one, the empty name and the name holding just an empty element.
        if (account.name.empty())
            continue;
        account.user = text("user", CLocalUserList::kUserChars);
        account.server = text("server", CLocalUserList::kServerChars);
        // The limit applies to the scrambled text as the file holds it, so the cut comes before
        // unscrambling.
        account.password = UnscramblePassword(text("password", CLocalUserList::kPasswordChars));
        account.linkType = CXml::GetValueInt(node, "logintype", 0);
        account.version = CXml::GetValueInt(node, "version", 0);
        expected.push_back(account);
    }
    // Ten entries less the three without a name. Without this fixed count, two equally wrong
    // readings could agree on an empty list.
    ASSERT_EQ(expected.size(), 7u);
    ASSERT_EQ(list.Accounts().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const LocalAccount& got = list.Accounts()[i];
        EXPECT_EQ(got.name, expected[i].name) << i;
        EXPECT_EQ(got.user, expected[i].user) << i;
        EXPECT_EQ(got.server, expected[i].server) << i;
        EXPECT_EQ(got.password, expected[i].password) << i;
        EXPECT_EQ(got.linkType, expected[i].linkType) << i;
        EXPECT_EQ(got.version, expected[i].version) << i;
    }
    // A few by hand, so the look-up by name above is pinned too.
    EXPECT_EQ(list.Accounts()[0].password, "secret");
    EXPECT_EQ(list.Accounts()[1].name, "first");
    EXPECT_EQ(list.Accounts()[1].user, "u1");
    EXPECT_EQ(list.Accounts()[1].linkType, 3);
    EXPECT_EQ(list.Accounts()[2].name, "in parts");
    EXPECT_EQ(list.Accounts()[2].server, "acde");
    EXPECT_EQ(list.Accounts()[2].linkType, 2);
    EXPECT_EQ(list.Accounts()[2].version, 2748);
    EXPECT_EQ(list.Accounts()[4].name, "z");
    // The entry has users but no user; a match on the beginning of the element's name would give w
    // here.
    EXPECT_EQ(list.Accounts()[4].user, "");
    EXPECT_EQ(list.Accounts()[5].name, longName.substr(0, CLocalUserList::kNameChars));
    EXPECT_EQ(list.Accounts()[5].user, std::string(30, 'u') + "\xE7\x94\xB2");
    EXPECT_EQ(list.Accounts()[6].linkType, -1);
    // 99999999999 does not fit an int and is held at the largest one instead of wrapping.
    EXPECT_EQ(list.Accounts()[6].version, INT32_MAX);
}

TEST(LocalUserListTest, CopiesTheTemplateAndWritesAccounts)
{
    TempDir dir;
    WriteBytes(dir.Path("LocalUser.xml.default"), kEmptyList);
    CLocalUserList list;
    EXPECT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("LocalUser.xml.default")),
              CLocalUserList::OpenResult::FromTemplate);
    EXPECT_TRUE(list.CanAdd());
    // The braces give name, user, password, server and two numbers, while the file puts the server
    // before the password, so the expected text also shows that the two did not change places.
    ASSERT_TRUE(list.Add({"Depot", "admin", "123456", "host:9000", 1, 1}));
    ASSERT_TRUE(list.Add({"Night", "op", "", "host", 0, 0}));
    // Compares every byte, so any change to indentation, element order or the use of CDATA shows
    // up here. The password is stored scrambled, and an empty one as an empty CDATA section, not a
    // left-out element.
    EXPECT_EQ(ReadBytes(dir.Path("LocalUser.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n\t<userlist>\n\t\t<userinfo>\n"
              "\t\t\t<name><![CDATA[Depot]]></name>\n\t\t\t<user><![CDATA[admin]]></user>\n"
              "\t\t\t<server><![CDATA[host:9000]]></server>\n\t\t\t<logintype>1</logintype>\n"
              "\t\t\t<version>1</version>\n\t\t\t<password><![CDATA[S0dCQlBe]]></password>\n\t\t</userinfo>\n"
              "\t\t<userinfo>\n\t\t\t<name><![CDATA[Night]]></name>\n\t\t\t<user><![CDATA[op]]></user>\n"
              "\t\t\t<server><![CDATA[host]]></server>\n\t\t\t<logintype>0</logintype>\n"
              "\t\t\t<version>0</version>\n\t\t\t<password><![CDATA[]]></password>\n\t\t</userinfo>\n"
              "\t</userlist>\n</config>\n");
    CLocalUserList again;
    EXPECT_EQ(again.Open(dir.Path("LocalUser.xml"), dir.Path("LocalUser.xml.default")),
              CLocalUserList::OpenResult::Loaded);
    ASSERT_EQ(again.Accounts().size(), 2u);
    EXPECT_EQ(again.Accounts()[0].server, "host:9000");
    EXPECT_EQ(again.Accounts()[0].password, "123456");
    EXPECT_EQ(again.Accounts()[0].version, 1);
}

TEST(LocalUserListTest, PasswordsRoundTripWhole)
{
    TempDir dir;
    WriteBytes(dir.Path("t"), kEmptyList);
    for (size_t length : {21u, 30u, 100u}) {
        CLocalUserList list;
        // The three lengths go into one file: the first open takes the template, later ones find
        // the accounts added before. A new account goes to the end, so back() below is the one
        // just added.
        list.Open(dir.Path("LocalUser.xml"), dir.Path("t"));
        const std::string password(length, 'p');
        ASSERT_TRUE(list.Add({std::string("n").append(std::to_string(length)), "u", password, "s", 0, 0}));
        CLocalUserList read;
        read.Open(dir.Path("LocalUser.xml"), dir.Path("t"));
        EXPECT_EQ(read.Accounts().back().password, password) << length;
    }
}

TEST(LocalUserListTest, DeleteRemovesEachRowsOwnEntry)
{
    TempDir dir;
    // A nameless entry between the accounts is not listed, and must not
    // shift which entry a row removes.
    std::string file = "<?xml version=\"1.0\"?><config><userlist>";
    for (int i = 1; i <= 5; ++i) {
        file += "<userinfo><name>a" + std::to_string(i) + "</name></userinfo>";
        if (i == 1)
            file += "<userinfo><user>nameless</user></userinfo>";
    }
    file += "</userlist></config>";
    WriteBytes(dir.Path("LocalUser.xml"), file);
    CLocalUserList list;
    ASSERT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Loaded);
    ASSERT_EQ(list.Accounts().size(), 5u);
    // Rows count from 0 over the listed accounts, so 1 and 3 are a2 and a4. In the file these are
    // entries 2 and 4, because the nameless one is entry 1; using the rows as file positions would
    // remove nameless and a3. Taking out a2 first would also move a4 up to entry 3, which the
    // deletion has to allow for.
    ASSERT_TRUE(list.Delete({1, 3}));
    CLocalUserList read;
    read.Open(dir.Path("LocalUser.xml"), dir.Path("none"));
    ASSERT_EQ(read.Accounts().size(), 3u);
    EXPECT_EQ(read.Accounts()[0].name, "a1");
    EXPECT_EQ(read.Accounts()[1].name, "a3");
    EXPECT_EQ(read.Accounts()[2].name, "a5");
    EXPECT_NE(ReadBytes(dir.Path("LocalUser.xml")).find("nameless"), std::string::npos);
}

TEST(LocalUserListTest, AStrayByteCostsOneCharacterAndTheRestOfTheFileLoads)
{
    // An account name with a byte its encoding does not hold, between two
    // sound accounts: the byte is read as U+FFFD, never as it came, and
    // the accounts around it load as written. A save writes the repaired
    // text, so the file loads the same again.
    const std::string replacement = "\xEF\xBF\xBD";
    // Bad bytes are replaced one for one: the two bytes of the cut character give two U+FFFD and
    // the three of the surrogate give three. The names are split where a letter that is also a hex
    // digit follows an escape.
    const struct Case {
        const char* what;
        std::string declaration;
        std::string name; // in the file's encoding
        std::string read;
    } cases[] = {
        {"UTF-8, a stray continuation byte", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "De\x80pot",
         "De" + replacement + "pot"},
        {"UTF-8, a byte no UTF-8 holds", "<?xml version=\"1.0\"?>",
         "\xFF"
         "Depot",
         replacement + "Depot"},
        {"UTF-8, a cut character", "", "Depot\xE4\xB8", "Depot" + replacement + replacement},
        {"UTF-8, a surrogate", "", "D\xED\xA0\x80", "D" + replacement + replacement + replacement},
        {"GB2312, a lone lead byte", "<?xml version=\"1.0\" encoding=\"GB2312\"?>",
         "\xD6\xD0\xCE"
         "Depot",
         "\xE4\xB8\xAD" + replacement + "Depot"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Every case also ends the middle user with C0. In the GB2312 case that is a lead byte, so
        // the decoder must not take the < after it as its second byte, or the closing tag would be
        // lost.
        WriteBytes(dir.Path("LocalUser.xml"), c.declaration +
                                                  "<config><userlist><userinfo><name>Before</name>"
                                                  "<user>a</user></userinfo><userinfo><name>" +
                                                  c.name +
                                                  "</name><user>b\xC0</user></userinfo>"
                                                  "<userinfo><name>After</name></userinfo>"
                                                  "</userlist></config>");
        CLocalUserList list;
        ASSERT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Loaded) << c.what;
        ASSERT_EQ(list.Accounts().size(), 3u) << c.what;
        EXPECT_EQ(list.Accounts()[0].name, "Before") << c.what;
        EXPECT_EQ(list.Accounts()[0].user, "a") << c.what;
        EXPECT_EQ(list.Accounts()[1].name, c.read) << c.what;
        EXPECT_EQ(list.Accounts()[1].user, "b" + replacement) << c.what;
        EXPECT_EQ(list.Accounts()[2].name, "After") << c.what;
        // Adding an account saves the whole file, and with it the repaired names; the list opened
        // next reads them as ordinary UTF-8, now among four accounts.
        ASSERT_TRUE(list.Add({"New", "n", "p", "s", 0, 0})) << c.what;
        CLocalUserList again;
        ASSERT_EQ(again.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Loaded)
            << c.what;
        ASSERT_EQ(again.Accounts().size(), 4u) << c.what;
        EXPECT_EQ(again.Accounts()[1].name, c.read) << c.what;
    }
    // UTF-16 with a lone surrogate in a name.
    std::u16string utf16 = u"<config><userlist><userinfo><name>X";
    // A lone surrogate cannot be written in the literal, since universal character names exclude
    // surrogates, so it is appended as a number.
    utf16 += char16_t(0xD800);
    utf16 += u"Y</name></userinfo></userlist></config>";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : utf16)
        bytes += {char(unit & 0xFF), char(unit >> 8)};
    WriteBytes(dir.Path("LocalUser.xml"), bytes);
    CLocalUserList list;
    ASSERT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("none")), CLocalUserList::OpenResult::Loaded);
    ASSERT_EQ(list.Accounts().size(), 1u);
    const std::string name = list.Accounts()[0].name;
    // Only the letters on both sides are fixed; what stands between them is left open.
    EXPECT_EQ(name.front(), 'X');
    EXPECT_EQ(name.back(), 'Y');
    XmlExtern check;
    ASSERT_EQ(check.LoadBytes("<n>" + name + "</n>"), 1);
    EXPECT_EQ(check.RepairedTexts(), 0u) << "the name read is valid UTF-8";
}

TEST(LocalUserListTest, CorruptFileAndFailedSavesLeaveTheFile)
{
    TempDir dir;
    WriteBytes(dir.Path("t"), kEmptyList);
    WriteBytes(dir.Path("LocalUser.xml"), "<config><userlist><userinfo>");
    CLocalUserList list;
    // The template is at hand here, yet a damaged account file is not taken for a missing one. It
    // is reported as Unreadable and adding is refused, so no save can overwrite what is left in
    // it.
    EXPECT_EQ(list.Open(dir.Path("LocalUser.xml"), dir.Path("t")), CLocalUserList::OpenResult::Unreadable);
    EXPECT_FALSE(list.CanAdd());
    EXPECT_FALSE(list.Add({"x", "u", "p", "s", 0, 0}));
    EXPECT_EQ(ReadBytes(dir.Path("LocalUser.xml")), "<config><userlist><userinfo>");

    // A save that fails (here: past a file-size limit) leaves the file and
    // shows what it still holds.
    WriteBytes(dir.Path("small.xml"), kEmptyList);
    CLocalUserList small;
    ASSERT_EQ(small.Open(dir.Path("small.xml"), dir.Path("t")), CLocalUserList::OpenResult::Loaded);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, the write
    // fails with an error instead, which is the failure wanted here.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // The empty file is 71 bytes and fits; the file with an account in it does not fit in 128.
    // Only the soft limit is lowered, so it can be raised again without privileges.
    limit.rlim_cur = 128;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool added = small.Add({"x", "u", "p", "s", 0, 0});
    // Put back before the first check, as the limit holds for the whole process and would also hit
    // a report file the test program writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(added);
    EXPECT_TRUE(small.Accounts().empty());
    EXPECT_TRUE(small.CanAdd());
    EXPECT_EQ(ReadBytes(dir.Path("small.xml")), kEmptyList);
}

TEST(SettingsRulesTest, UserLogPagesTypesAndRanges)
{
    using settings::PageButtonsAfterQuery;
    struct Case {
        bool failed, paging, next;
        int page, rows;
        bool previous, nextOn;
    } cases[] = {
        {false, false, false, 0, 100, false, true}, // a full first page: only next
        {false, false, false, 0, 37, false, false},
        {false, true, true, 1, 37, true, false}, // the next page with 37 rows: only previous
        {false, true, true, 1, 100, true, true},
        {false, true, false, 0, 100, false, true},
        {true, true, true, 3, 0, true, false},
        {true, true, false, 0, 0, false, true},
        {true, true, false, 2, 0, true, true},
        {true, false, false, 0, 0, false, false},
    };
    // Pages count from 0. A next that fails on page 3 leaves only previous, but a previous that
    // fails on page 2 leaves both, as there are pages on either side; at page 0 only next remains.
    for (const Case& c : cases) {
        const settings::PageButtons b = PageButtonsAfterQuery(c.failed, c.paging, c.next, c.page, c.rows);
        EXPECT_EQ(b.previous, c.previous) << c.page << " " << c.rows;
        EXPECT_EQ(b.next, c.nextOn) << c.page << " " << c.rows;
    }
    EXPECT_EQ(settings::UserLogTypeTextId(2), 35201);
    EXPECT_EQ(settings::UserLogTypeTextId(11), 35210);
    EXPECT_EQ(settings::UserLogTypeTextId(12), 35211);
    EXPECT_EQ(settings::UserLogTypeTextId(13), 35212);
    EXPECT_EQ(settings::UserLogTypeTextId(-4), 35212);
    // Monday 08:00 to Tuesday 07:00 is a valid range.
    EXPECT_FALSE(settings::IsReversedRange(settings::MakeUserLogTime(2026, 12, 7, 8, 0, 0),
                                           settings::MakeUserLogTime(2026, 12, 8, 7, 0, 0)));
    // The hours alone, 8 and 7, would call the range above reversed and this one valid; the day
    // has to decide first.
    EXPECT_TRUE(settings::IsReversedRange(settings::MakeUserLogTime(2026, 12, 8, 7, 0, 0),
                                          settings::MakeUserLogTime(2026, 12, 7, 8, 0, 0)));
    EXPECT_EQ(settings::FindCloseTimeEntry(900), 11);
    // 61 lies between one and two minutes; there is no rounding to the nearest choice.
    EXPECT_EQ(settings::FindCloseTimeEntry(61), -1);
}

TEST(SettingsRulesTest, PasswordChangeChecks)
{
    // For the new password 3 and 17 characters are refused, 4 and 16 pass. The last row has two
    // faults, a confirmation that is short and also differs; its length is reported because the
    // comparison comes last.
    struct Case {
        const char16_t *oldText, *newText, *confirm;
        int textId;
        bool ranged;
    } cases[] = {
        {u"1234", u"", u"abcd", 33043, false},
        {u"1234", u"abcd", u"", 33044, false},
        {u"", u"abcd", u"abcd", 33045, false},
        {u"123", u"abcd", u"abcd", 33046, true},
        {u"1234", u"abc", u"abc", 33047, true},                             // 3 characters
        {u"1234", u"abcdefghijklmnopq", u"abcdefghijklmnopq", 33047, true}, // 17
        {u"1234", u"abcdefghijklmnop", u"abcdefghijklmnop", 0, false},      // 16 pass
        {u"1234", u"abcd", u"abce", 33038, false},
        {u"1234", u"密码四个", u"密码四个", 0, false}, // characters, not bytes
        // Field by field from the top: the old password is asked for first.
        {u"", u"", u"", 33045, false},
        {u"", u"", u"abcd", 33045, false},
        {u"", u"abc", u"", 33045, false},
        {u"123", u"", u"", 33046, true},
        {u"1234", u"abc", u"", 33047, true},
        {u"1234", u"abcd", u"abc", 33048, true},
    };
    for (const Case& c : cases) {
        const settings::Refusal r = settings::CheckPasswordChange(c.oldText, c.newText, c.confirm);
        EXPECT_EQ(r.textId, c.textId);
        EXPECT_EQ(r.ranged, c.ranged);
    }
}

// The settings keep a snapshot folder the snapshots fit below, whose every
// character the settings file (legacy code page) holds; others are refused
// with the reason's text.
TEST(SnapshotFolderSetting, LongOrUnkeepableFoldersAreRefused)
{
    // 40 bytes in UTF-8, with blanks and with Chinese names the legacy code page holds, so neither
    // may cause a refusal.
    const std::string chinese = "/home/操作员/抓拍 图片 snapshots/";
    std::string longest = chinese;
    while (longest.size() + 11 <= settings::kMaxMediaFolderBytes)
        longest += "车队 抓拍/";
    // Each turn of the loop adds 14 bytes: from 40, 253 turns reach 3582, and a single x brings
    // the path to exactly 3583.
    longest += std::string(settings::kMaxMediaFolderBytes - longest.size(), 'x');
    EXPECT_EQ(settings::CheckMediaFolder(chinese).textId, 0);
    EXPECT_EQ(settings::CheckMediaFolder(longest).textId, 0);
    EXPECT_EQ(settings::CheckMediaFolder(longest + "x").textId, 24044);
    // Far below the limit for the whole path, but one name of 256 bytes is over the 255 allowed
    // for a single folder.
    EXPECT_EQ(settings::CheckMediaFolder("/home/" + std::string(256, 'n') + "/").textId, 24044);
    // The emoji takes four bytes in UTF-8, and the refusal has to hand back all of them as one
    // character. The Chinese characters before it are passed over because the code page has them.
    const settings::FolderRefusal emoji = settings::CheckMediaFolder("/home/抓拍 😀/");
    EXPECT_EQ(emoji.textId, 24045);
    EXPECT_EQ(emoji.character, "😀");
    // No folder at all is refused too: the snapshots would go to a default
    // folder nobody chose.
    for (const char* none : {"", " ", " \t "})
        EXPECT_EQ(settings::CheckMediaFolder(none).textId, 91176) << "'" << none << "'";
}
