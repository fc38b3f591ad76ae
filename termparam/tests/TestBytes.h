// Byte helpers of the tests: blocks written as hex text, hexdumps on
// failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "01 00 00 00 01 04 FF FF FF FF" -> bytes; spaces are ignored.
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\n')
            continue;
        digits += c;
        if (digits.size() == 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

inline std::string HexDump(const Bytes& bytes)
{
    std::string out;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(cell, sizeof cell, "%02X", bytes[i]);
        out += (i % 16 == 0 ? (i ? "\n  " : "  ") : " ");
        out += cell;
    }
    return out;
}

// One item of a block: big-endian id, length byte, value.
inline Bytes Item(uint32_t id, const Bytes& value)
{
    Bytes item = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), uint8_t(value.size())};
    for (uint8_t byte : value)
        item.push_back(byte);
    return item;
}

inline Bytes TextValue(const std::string& text)
{
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return value;
}

inline Bytes Dword(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes Word(uint16_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

// A block of the items in the order given.
inline Bytes Block(const std::vector<Bytes>& items)
{
    Bytes block = {uint8_t(items.size())};
    for (const Bytes& item : items)
        block.insert(block.end(), item.begin(), item.end());
    return block;
}

// A block of all 80 known ids, in the order the encoder writes them (group
// names in byte order, ids ascending), with values the pages show as they
// are: displayed, applied and saved it comes back byte for byte.
inline Bytes AllParamsBlock()
{
    return Block({
        // Alarm
        Item(0x0050, Dword(0x80000001)),
        Item(0x0051, Dword(3)),
        Item(0x0052, Dword(0x40000004)),
        Item(0x0053, Dword(5)),
        Item(0x0054, Dword(0xFFFFFFFF)),
        // CANBus
        Item(0x0100, Dword(1000)),
        Item(0x0101, Word(10)),
        Item(0x0102, Dword(2000)),
        Item(0x0103, Word(20)),
        // Capture: channels 1 and 2 on, channel 1 stored, minutes, 17; channel 3 on and stored, 100.
        Item(0x0064, Dword(0x3 | 0x100 | 0x10000 | (17u << 17))),
        Item(0x0065, Dword(0x4 | 0x400 | (100u << 17))),
        // Image
        Item(0x0070, Dword(5)),
        Item(0x0071, Dword(128)),
        Item(0x0072, Dword(64)),
        Item(0x0073, Dword(64)),
        Item(0x0074, Dword(255)),
        // Net
        Item(0x0001, Dword(30)),
        Item(0x0002, Dword(10)),
        Item(0x0003, Dword(3)),
        Item(0x0004, Dword(20)),
        Item(0x0005, Dword(4)),
        Item(0x0006, Dword(60)),
        Item(0x0007, Dword(5)),
        // Phone
        Item(0x0040, TextValue("13800000001")),
        Item(0x0041, TextValue("13800000002")),
        Item(0x0042, TextValue("13800000003")),
        Item(0x0043, TextValue("10086")),
        Item(0x0044, TextValue("10010")),
        Item(0x0045, Dword(1)),
        Item(0x0046, Dword(0xFFFFFFFF)),
        Item(0x0047, Dword(36000)),
        Item(0x0048, TextValue("13900000000")),
        Item(0x0049, TextValue("95588")),
        // Position: bit 4 of 0x0090 has no check box.
        Item(0x0090, {0x13}),
        Item(0x0091, {1}),
        Item(0x0092, {0}),
        Item(0x0093, Dword(1)),
        Item(0x0094, {12}),
        Item(0x0095, Dword(30)),
        // Report
        Item(0x0020, Dword(2)),
        Item(0x0021, Dword(1)),
        Item(0x0022, Dword(60)),
        Item(0x0027, Dword(300)),
        Item(0x0028, Dword(10)),
        Item(0x0029, Dword(30)),
        Item(0x002C, Dword(500)),
        Item(0x002D, Dword(1000)),
        Item(0x002E, Dword(2000)),
        Item(0x002F, Dword(100)),
        Item(0x0030, Dword(15)),
        Item(0x0031, Dword(200)),
        // Road
        Item(0x001A, TextValue("ic.example.com")),
        Item(0x001B, Dword(7001)),
        Item(0x001C, Dword(7002)),
        Item(0x001D, TextValue("ic2.example.com")),
        // Server
        Item(0x0010, TextValue("cmnet")),
        Item(0x0011, TextValue("user")),
        Item(0x0012, TextValue("secret")),
        Item(0x0013, TextValue("10.0.0.1")),
        Item(0x0014, TextValue("cmnet2")),
        Item(0x0015, TextValue("user2")),
        Item(0x0016, TextValue("secret2")),
        Item(0x0017, TextValue("backup.example.com")),
        Item(0x0018, Dword(7611)),
        Item(0x0019, Dword(7612)),
        // Transport: the plate in GBK.
        Item(0x0080, Dword(123456)),
        Item(0x0081, Word(44)),
        Item(0x0082, Word(100)),
        Item(0x0083, TextValue("\xBE\xA9"
                               "A12345")),
        Item(0x0084, {2}),
        // Travel
        Item(0x0055, Dword(120)),
        Item(0x0056, Dword(10)),
        Item(0x0057, Dword(14400)),
        Item(0x0058, Dword(28800)),
        Item(0x0059, Dword(1200)),
        Item(0x005A, Dword(3600)),
        Item(0x005B, Word(50)),
        Item(0x005C, Word(1800)),
        Item(0x005D, Word(0x0A14)),
        Item(0x005E, Word(30)),
    });
}
