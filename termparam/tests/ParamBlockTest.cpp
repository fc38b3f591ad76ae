// The parameter block codec and the store against golden bytes.
#include "termparam/core/ParamBlock.h"

#include "termparam/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One value flattened out of the store. The group name is a plain pointer, so it must not be used
// after the string it points to is gone.
struct StoredValue {
    const char* group;
    uint32_t id;
    std::string text;
};

// Decodes block into a fresh store, compares the contents and encodes that store again. The second
// block often differs from the first, because the encoder writes only what was kept, with the full
// width of each type and a closing zero after each text.
struct CodecCase {
    const char* name;
    Bytes block;
    int decodeResult;
    std::vector<StoredValue> stored; // the whole store after decoding
    Bytes encoded;                   // the store encoded again; empty: encoding fails
};

std::vector<StoredValue> Contents(const ParamStore& store)
{
    std::vector<StoredValue> values;
    for (const auto& [name, group] : store.Groups()) {
        for (const auto& [id, text] : group->Values())
            values.push_back({name.c_str(), id, text});
    }
    return values;
}

// Turns the values into one line of text, so that a failed comparison prints both lists in
// readable form.
std::string Describe(const std::vector<StoredValue>& values)
{
    std::string out;
    for (const StoredValue& v : values)
        out += std::string(v.group) + "/" + std::to_string(v.id) + "=" + v.text + "; ";
    return out;
}

// Encodes with a stated buffer size, which the tests vary to find the point where a block no
// longer fits.
Bytes Encode(const ParamStore& store, int size, int* result)
{
    // At least one byte, so that data() gives a usable pointer even for size 0, while the encoder
    // still gets the size as passed.
    Bytes buffer(static_cast<size_t>(std::max(size, 1)));
    int length = -7;
    *result = EncodeParamBlock(&store, buffer.data(), size, &length);
    // Failure gives an empty result, which is what CodecCase::encoded holds for a refused store.
    if (*result != 0)
        return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

// The longest text that fits: with its closing zero it fills the 255 a length byte can hold. One
// byte more, as in k255, would need 256.
const std::string k254(254, 'a');
const std::string k255(255, 'b');

// A block is a count byte followed by items of a four-byte id, high byte first, a length byte and
// the value. "01 00000001 04 0000001E" is one item, id 1, four bytes, value 30. Values too short
// for their type and unknown ids are skipped without an error; an item cut off by the end of the
// block gives -1, but items read before it stay in the store.
std::vector<CodecCase> Cases()
{
    return {
        {"empty block", Hex("00"), 0, {}, Hex("00")},
        {"count 2, one item",
         [] {
             // The count promises a second item that is not there: the result is -1, yet the first
             // item is kept.
             Bytes b = Block({Item(0x0001, Dword(30))});
             b[0] = 2;
             return b;
         }(),
         -1,
         {{"Net", 1, "30"}},
         Hex("01 00000001 04 0000001E")},
        {"count 1, two items",
         [] {
             // The count decides, not the size: the second item is present but never read, and
             // that is no error.
             Bytes b = Block({Item(0x0001, Dword(30)), Item(0x0002, Dword(5))});
             b[0] = 1;
             return b;
         }(),
         0,
         {{"Net", 1, "30"}},
         Hex("01 00000001 04 0000001E")},
        {"unknown id skipped",
         Block({Item(0x0200, Hex("01 02 03")), Item(0x005B, Hex("FF FF"))}),
         0,
         {{"Travel", 0x5B, "65535"}},
         Hex("01 0000005B 02 FFFF")},
        {"dword -1", Block({Item(0x0001, Hex("FF FF FF FF"))}), 0, {{"Net", 1, "-1"}}, Hex("01 00000001 04 FFFFFFFF")},
        {"plate of eight characters",
         Block({Item(0x0083, TextValue("ABC12345"))}),
         0,
         {{"Transport", 0x83, "ABC12345"}},
         Hex("01 00000083 09 4142433132333435 00")},
        {"text of 254 bytes",
         Block({Item(0x0010, TextValue(k254))}),
         0,
         {{"Server", 0x10, k254}},
         Block({Item(0x0010, TextValue(k254))})},
        {"text of length 0", Block({Item(0x0083, {})}), 0, {{"Transport", 0x83, ""}}, Hex("01 00000083 01 00")},
        {"text of 5 bytes without zero",
         Block({Item(0x0083, Hex("41 42 43 44 45"))}),
         0,
         {{"Transport", 0x83, "ABCDE"}},
         Hex("01 00000083 06 4142434445 00")},
        {"text ends at its first zero",
         Block({Item(0x0083, Hex("41 00 42"))}),
         0,
         {{"Transport", 0x83, "A"}},
         Hex("01 00000083 02 41 00")},
        // Its length byte cannot hold 255 bytes plus the zero: encoding refuses.
        {"text of 255 bytes", Block({Item(0x0010, Bytes(k255.begin(), k255.end()))}), 0, {{"Server", 0x10, k255}}, {}},
        {"short dword skipped",
         Block({Item(0x0001, Hex("00 1E")), Item(0x0002, Dword(7))}),
         0,
         {{"Net", 2, "7"}},
         Hex("01 00000002 04 00000007")},
        {"short word skipped", Block({Item(0x005B, Hex("01"))}), 0, {}, Hex("00")},
        {"long dword reads its first four bytes",
         Block({Item(0x0001, Hex("00 00 00 1E 99 99"))}),
         0,
         {{"Net", 1, "30"}},
         Hex("01 00000001 04 0000001E")},
        {"byte value", Block({Item(0x0084, Hex("FF"))}), 0, {{"Transport", 0x84, "255"}}, Hex("01 00000084 01 FF")},
        {"first of a repeated id stays",
         Block({Item(0x0001, Dword(1)), Item(0x0001, Dword(2))}),
         0,
         {{"Net", 1, "1"}},
         Hex("01 00000001 04 00000001")},
        {"bytes after the last item ignored",
         [] {
             Bytes b = Block({Item(0x0001, Dword(1))});
             b.push_back(0xEE);
             return b;
         }(),
         0,
         {{"Net", 1, "1"}},
         Hex("01 00000001 04 00000001")},
        {"item header cut", Hex("01 00 00 00 01"), -1, {}, Hex("00")},
        {"item value cut", Hex("01 00000001 04 0000"), -1, {}, Hex("00")},
        {"CANBus between Alarm and Capture",
         Block({Item(0x0064, Dword(1)), Item(0x0100, Dword(2)), Item(0x0050, Dword(3))}),
         0,
         {{"Alarm", 0x50, "3"}, {"CANBus", 0x100, "2"}, {"Capture", 0x64, "1"}},
         Block({Item(0x0050, Dword(3)), Item(0x0100, Dword(2)), Item(0x0064, Dword(1))})},
    };
}

} // namespace

TEST(ParamBlock, GoldenCases)
{
    for (const CodecCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ParamStore store;
        EXPECT_EQ(DecodeParamBlock(c.block.data(), int(c.block.size()), &store), c.decodeResult);
        const std::vector<StoredValue> values = Contents(store);
        EXPECT_EQ(Describe(values), Describe(c.stored));
        int result = 0;
        // 1000 bytes are ample for these cases: the longest block has 1 + 5 + 255 = 261.
        const Bytes encoded = Encode(store, 1000, &result);
        EXPECT_EQ(result, c.encoded.empty() ? -1 : 0);
        EXPECT_EQ(encoded, c.encoded) << "got\n" << HexDump(encoded) << "\nwanted\n" << HexDump(c.encoded);
    }
}

TEST(ParamBlock, RefusesMissingOrEmptyInput)
{
    ParamStore store;
    // With size 1 this byte would be a valid empty block, so the refusals below come from the
    // pointer or the size alone.
    const uint8_t byte = 0;
    EXPECT_EQ(DecodeParamBlock(nullptr, 1, &store), -1);
    EXPECT_EQ(DecodeParamBlock(&byte, 0, &store), -1);
    EXPECT_EQ(DecodeParamBlock(&byte, -5, &store), -1);
    uint8_t buffer[4];
    EXPECT_EQ(EncodeParamBlock(&store, nullptr, 4, nullptr), -1);
    EXPECT_EQ(EncodeParamBlock(&store, buffer, 0, nullptr), -1);
    EXPECT_EQ(EncodeParamBlock(&store, buffer, -1, nullptr), -1);
    // The length pointer may be null, and one byte is enough for an empty store: just the count 0.
    EXPECT_EQ(EncodeParamBlock(&store, buffer, 1, nullptr), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(ParamBlock, BufferOfExactlyTheBlockFits)
{
    ParamStore store;
    store.AddGroup("Net")->SetParamInt(1, 30);
    store.AddGroup("Transport")->SetParamText(0x83, "ABC");
    int result = 0;
    const Bytes whole = Encode(store, 1000, &result);
    // One count byte, then 4 + 1 + 4 for the dword and 4 + 1 + 4 for "ABC" with its closing zero,
    // 19 in all.
    ASSERT_EQ(whole.size(), 1u + 9 + 9);
    EXPECT_EQ(Encode(store, int(whole.size()), &result), whole);
    EXPECT_EQ(result, 0);
    // One byte short must be refused outright, not answered with a shortened block.
    Encode(store, int(whole.size()) - 1, &result);
    EXPECT_EQ(result, -1);
}

TEST(ParamBlock, AllIdsRoundTripInGroupOrder)
{
    const Bytes block = AllParamsBlock();
    ParamStore store;
    ASSERT_EQ(DecodeParamBlock(block.data(), int(block.size()), &store), 0);
    size_t values = 0;
    std::set<std::string> groups;
    for (const auto& [name, group] : store.Groups()) {
        groups.insert(name);
        for (const auto& [id, text] : group->Values()) {
            const ParamDef* def = FindParamDef(id);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(name, def->group) << id;
            ++values;
        }
    }
    // Together with the lookup above this shows that no id of the table is lost on the way through
    // the decoder.
    EXPECT_EQ(values, kParamTable.size());
    EXPECT_EQ(groups.size(), 12u);
    int result = 0;
    const Bytes encoded = Encode(store, 1000, &result);
    // Equal bytes also require equal order, so AllParamsBlock has to list its items group by group
    // as the encoder does.
    EXPECT_EQ(encoded, block) << "got\n" << HexDump(encoded) << "\nwanted\n" << HexDump(block);
    EXPECT_EQ(store.FindGroup("Transport")->GetParamText(0x83), "\xE4\xBA\xAC"
                                                                "A12345");
}

TEST(ParamBlock, TableIsSortedAndEveryIdHasItsType)
{
    // Strictly ascending, so a repeated id fails here as well.
    for (size_t i = 1; i < kParamTable.size(); ++i)
        EXPECT_LT(kParamTable[i - 1].id, kParamTable[i].id);
    // Each type written with its own width, read back to the same text.
    for (const ParamDef& def : kParamTable) {
        ParamStore store;
        ParamGroup* group = store.AddGroup(def.group);
        if (def.type == ParamType::Text)
            group->SetParamText(def.id, "x");
        else
            group->SetParamInt(def.id, 7);
        uint8_t buffer[16];
        int length = 0;
        ASSERT_EQ(EncodeParamBlock(&store, buffer, sizeof buffer, &length), 0);
        // Indexed by the numeric value of ParamType, so the order must follow the enum. The width
        // for a text is 2 because "x" is written with its closing zero.
        const int widths[] = {4, 2, 1, 2};
        // Byte 0 is the count and bytes 1 to 4 are the id, which puts the length of the only item
        // at index 5.
        EXPECT_EQ(buffer[5], widths[static_cast<int>(def.type)]) << def.id;
        ParamStore back;
        ASSERT_EQ(DecodeParamBlock(buffer, length, &back), 0);
        EXPECT_EQ(*back.FindGroup(def.group)->FindValue(def.id), def.type == ParamType::Text ? "x" : "7");
    }
}

TEST(ParamStore, Operations)
{
    ParamStore store;
    EXPECT_EQ(store.FindGroup("Net"), nullptr);
    ParamGroup* net = store.AddGroup("Net");
    EXPECT_EQ(store.AddGroup("Net"), net);
    // An absent id reads as -1, the same as a stored -1; only HasParam tells the two apart.
    EXPECT_EQ(net->GetParamInt(1), -1);
    EXPECT_FALSE(net->HasParam(1));
    net->SetParamInt(1, -5);
    EXPECT_EQ(net->GetParamInt(1), -5);
    // InsertParam never replaces a value, which is why the decoder's first of a repeated id stays.
    // SetParamInt above does write.
    net->InsertParam(1, "9");
    EXPECT_EQ(net->GetParamInt(1), -5);
    // Numbers are read from the front as far as they go: none in "abc" gives 0, and "+12x" gives
    // 12.
    net->InsertParam(2, "abc");
    EXPECT_EQ(net->GetParamInt(2), 0);
    net->InsertParam(3, "+12x");
    EXPECT_EQ(net->GetParamInt(3), 12);
    // SetParamText takes UTF-8 and stores the code page: three bytes in, two kept, and
    // GetParamText turns them back.
    net->SetParamText(4, "\xE4\xBA\xAC");
    EXPECT_EQ(*net->FindValue(4), "\xBE\xA9");
    EXPECT_EQ(net->GetParamText(4), "\xE4\xBA\xAC");
    EXPECT_EQ(net->GetParamText(9), "");
    store.RemoveGroup("Net");
    store.RemoveGroup("Absent");
    EXPECT_EQ(store.FindGroup("Net"), nullptr);
    // The unsigned spelling is folded into 32 signed bits: 4294967295 is 0xFFFFFFFF, hence -1.
    EXPECT_EQ(ParseParamInteger("4294967295"), -1);
    EXPECT_EQ(ParseParamInteger("-2147483648"), INT32_MIN);
}
