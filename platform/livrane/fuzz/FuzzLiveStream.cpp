// Fuzz entry of the live stream: the stream-packet parser and the voice
// frames the packets carry. The first input byte picks what the rest is:
//   even: stream bytes as a recorder sends them. Parsed whole and again in
//         pieces whose sizes follow from the second byte: both give the
//         same packets, each lying inside what was received; every media
//         frame also goes through the voice decoder.
//   odd:  frames for our writers (byte: kind, byte: length, data ...). The
//         packets they build, cut in pieces, parse back exactly, and voice
//         blocks coded from the samples decode to as many samples.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "media/audio/VoiceCodec.h"
#include "platform/livrane/LiveProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Seen {
    uint16_t type;
    uint32_t sequence;
    std::vector<uint8_t> body;
    uint32_t tag;
    uint32_t timeLow, timeHigh;
    std::vector<uint8_t> frame;
    bool operator==(const Seen&) const = default;
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Every packet of the bytes, fed in pieces of the sizes `piece` gives.
std::vector<Seen> Parse(const uint8_t* data, size_t size, uint8_t pieceSeed, CStreamPacketParser* parser)
{
    parser->Reset();
    std::vector<Seen> out;
    size_t offset = 0;
    unsigned step = 0;
    while (offset < size) {
        size_t piece = size - offset;
        if (pieceSeed != 0)
            piece = std::min<size_t>(piece, 1 + (pieceSeed * (step++ + 7)) % 41);
        Check(parser->Append(data + offset, piece) == piece, "a small input fits the buffer");
        offset += piece;
        CStreamPacketParser::Packet p;
        while (parser->Next(&p)) {
            Seen s{p.type,     p.sequence, std::vector<uint8_t>(p.body, p.body + p.bodyLength), p.tag, p.timeLow,
                   p.timeHigh, {}};
            if (p.type == kStreamMedia) {
                Check(p.frame >= p.body && p.frame + p.frameLength <= p.body + p.bodyLength,
                      "the frame lies inside its packet");
                s.frame.assign(p.frame, p.frame + p.frameLength);
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

void FuzzStreamBytes(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    static CStreamPacketParser parser; // its buffer is large: one for every run
    const std::vector<Seen> whole = Parse(data + 1, size - 1, 0, &parser);
    const std::vector<Seen> pieces = Parse(data + 1, size - 1, data[0] | 1, &parser);
    Check(whole == pieces, "the same packets whole or in pieces");
    CVoiceDecoder decoder;
    for (const Seen& s : whole) {
        if (s.type != kStreamMedia)
            continue;
        // The frame in an allocation of its own size, so a read past it shows.
        std::unique_ptr<uint8_t[]> frame(new uint8_t[s.frame.size() + 1]);
        if (!s.frame.empty())
            std::memcpy(frame.get(), s.frame.data(), s.frame.size());
        std::vector<int16_t> pcm;
        const size_t samples = decoder.DecodeFrame(frame.get(), s.frame.size(), &pcm);
        Check(samples == pcm.size() && samples <= s.frame.size() * 2, "at most two samples a byte");
    }
}

void FuzzWriters(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream, packet;
    std::vector<Seen> expected;
    CVoiceEncoder g726(VoiceCodec::G726_40), ima(VoiceCodec::ImaAdpcm);
    CVoiceDecoder decoder;
    uint32_t sequence = 0;
    size_t offset = 0;
    while (offset + 2 <= size) {
        const uint8_t kind = data[offset];
        const size_t length = std::min<size_t>(data[offset + 1] * 4u, size - offset - 2);
        const uint8_t* payload = data + offset + 2;
        offset += 2 + length;
        switch (kind % 4) {
        case 0: {
            const uint64_t time = uint64_t(kind) << 33 | length;
            BuildMediaPacket(sequence, 0x63643030u + kind, time, payload, uint32_t(length), &packet);
            std::vector<uint8_t> body(packet.begin() + kStreamHeadBytes, packet.end());
            expected.push_back({kStreamMedia, sequence, body, 0x63643030u + kind, uint32_t(time), uint32_t(time >> 32),
                                std::vector<uint8_t>(payload, payload + length)});
            break;
        }
        case 1: {
            packet = BuildSmallStreamPacket(kind & 4 ? kStreamEnd : kStreamKeepAlive, sequence, int32_t(length));
            std::vector<uint8_t> body(packet.begin() + kStreamHeadBytes, packet.end());
            expected.push_back({uint16_t(kind & 4 ? kStreamEnd : kStreamKeepAlive), sequence, body, 0, 0, 0, {}});
            break;
        }
        case 2: {
            BuildSnapshotPiece(sequence, kind, payload, uint32_t(length), &packet);
            std::vector<uint8_t> body(packet.begin() + kStreamHeadBytes, packet.end());
            expected.push_back({kStreamSnapshotPiece, sequence, body, 0, 0, 0, {}});
            break;
        }
        default: {
            // Samples for one voice block of either codec.
            std::vector<int16_t> pcm(length / 2);
            if (!pcm.empty())
                std::memcpy(pcm.data(), payload, pcm.size() * 2);
            const size_t samples = pcm.size() & ~size_t{7};
            std::vector<uint8_t> block;
            CVoiceEncoder& encoder = kind & 4 ? ima : g726;
            if (samples && encoder.EncodeBlock(pcm.data(), samples, &block)) {
                std::vector<int16_t> out;
                Check(decoder.DecodeFrame(block.data(), block.size(), &out) == samples,
                      "a coded voice block decodes to as many samples");
            }
            packet.clear();
            continue;
        }
        }
        stream.insert(stream.end(), packet.begin(), packet.end());
        ++sequence;
    }
    static CStreamPacketParser parser;
    const uint64_t droppedBefore = parser.Dropped();
    const std::vector<Seen> got = Parse(stream.data(), stream.size(), size ? data[0] : 1, &parser);
    Check(got == expected, "the packets our writers build parse back exactly");
    Check(parser.Dropped() == droppedBefore, "no byte of our writers' packets is dropped");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        FuzzStreamBytes(data + 1, size - 1);
    else
        FuzzWriters(data + 1, size - 1);
    return 0;
}
