/*
 * Walks a zip file that is still growing, on a second thread, and hands one deflated entry to a
 * callback as it unpacks. Follow steps from local header to local header; Have and ReadMore keep
 * the bytes not used yet in m_in, and Inflate runs through each entry's data, because only the end
 * of the deflate stream tells where the next header starts. Finish sets m_writerDone, which turns
 * running out of bytes from a reason to wait into the end.
 */
#include "client/export/CZipFollower.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr size_t kPiece = 65536;
// The writer gives no sign when it adds bytes to the file: the follower
// looks again after this long (the writer adds a piece every few
// milliseconds while it packs a large part), or at once when it is done.
constexpr auto kLookAgain = std::chrono::milliseconds(1);

constexpr uint32_t kLocalHeaderMark = 0x04034b50;
constexpr size_t kLocalHeaderBytes = 30;
constexpr unsigned kEncrypted = 1;
constexpr unsigned kTrailingDescriptor = 8;

unsigned Le16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

CZipFollower::CZipFollower(int fd, std::string part, long long maxPartBytes, Take take)
    : m_fd(fd), m_part(std::move(part)), m_maxPartBytes(maxPartBytes), m_take(std::move(take))
{
    m_thread = std::thread([this] { m_followed = Follow(); });
}

CZipFollower::~CZipFollower()
{
    // A std::thread destroyed while joinable ends the process, so it is joined here; after an
    // earlier Finish this does nothing.
    Finish(nullptr);
}

bool CZipFollower::Finish(xlsxpkg::PartSeen* seen)
{
    if (!m_finished) {
        m_finished = true;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_writerDone = true;
        }
        m_changed.notify_all();
        // After the join m_followed and m_seen can be read without the lock: only the thread
        // writes them.
        m_thread.join();
    }
    if (m_followed && seen)
        *seen = m_seen;
    return m_followed;
}

bool CZipFollower::Follow()
{
    for (;;) {
        if (!Have(kLocalHeaderBytes))
            return false;
        const unsigned char* header = m_in.data() + m_inUsed;
        if (Le32(header) != kLocalHeaderMark)
            return false; // the package's directory, or not a package: the part is not there
        const unsigned flags = Le16(header + 6);
        const unsigned method = Le16(header + 8);
        const size_t nameBytes = Le16(header + 26);
        const size_t extraBytes = Le16(header + 28);
        // Deflated data marks its own end, and a descriptor after it would stand where the next
        // header is looked for.
        if ((flags & (kEncrypted | kTrailingDescriptor)) != 0 || method != Z_DEFLATED)
            return false;
        if (!Have(kLocalHeaderBytes + nameBytes + extraBytes))
            return false;
        // The second Have may have moved the bytes of m_in, so header is stale here and the name
        // is located afresh.
        const char* name = reinterpret_cast<const char*>(m_in.data() + m_inUsed + kLocalHeaderBytes);
        const bool isPart = std::string_view(name, nameBytes) == m_part;
        m_inUsed += kLocalHeaderBytes + nameBytes + extraBytes;
        if (isPart) {
            m_seen.name = m_part;
            // For a first entry with a 24-byte name and no extra field: 0 + 30 + 24 = 54.
            m_seen.dataOffset = m_inAt + m_inUsed;
        }
        if (!Inflate(isPart))
            return false;
        if (isPart)
            return true;
    }
}

bool CZipFollower::Have(size_t count)
{
    while (m_in.size() - m_inUsed < count)
        if (!ReadMore())
            return false;
    return true;
}

bool CZipFollower::ReadMore()
{
    // Dropping used bytes moves m_inAt by as much: with 65536 read and 65000 used, 536 stay,
    // m_inAt is 65000 and the next read is at 65536.
    if (m_inUsed > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(m_inUsed));
        m_inAt += m_inUsed;
        m_inUsed = 0;
    }
    for (;;) {
        // Whether the writer was done is known before the read: a read
        // that finds no more bytes after it has seen them all.
        bool done = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            done = m_writerDone;
        }
        const size_t at = m_in.size();
        m_in.resize(at + kPiece);
        const ssize_t n = ::pread(m_fd, m_in.data() + at, kPiece, off_t(m_inAt + at));
        m_in.resize(at + size_t(std::max<ssize_t>(n, 0)));
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || done)
            return false;
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, kLookAgain, [this] { return m_writerDone; });
    }
}

bool CZipFollower::Inflate(bool isPart)
{
    z_stream stream{};
    // Negative window bits select raw deflate, as a zip holds it, with no zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    struct Ender {
        z_stream& stream;
        ~Ender() { inflateEnd(&stream); }
    } ender{stream};
    std::vector<unsigned char> out(kPiece);
    std::string pending;
    uLong crc = crc32(0, nullptr, 0);
    unsigned long long bytes = 0;
    for (;;) {
        if (m_inUsed == m_in.size() && !ReadMore())
            return false;
        stream.next_in = m_in.data() + m_inUsed;
        stream.avail_in = uInt(m_in.size() - m_inUsed);
        int result = Z_OK;
        // A full output buffer can mean inflate holds back more, so it is called again even with
        // no input left; Z_BUF_ERROR then only says that nothing could be done.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const size_t made = out.size() - stream.avail_out;
            if (isPart && made > 0) {
                crc = crc32(crc, out.data(), uInt(made));
                bytes += made;
                if (bytes > static_cast<unsigned long long>(m_maxPartBytes))
                    return false;
                pending.append(reinterpret_cast<const char*>(out.data()), made);
                if (!m_take(pending, false))
                    return false;
            }
        } while (result != Z_STREAM_END && stream.avail_out == 0);
        // What inflate left belongs to the next entry: with 1000 bytes in m_in and 200 left,
        // m_inUsed becomes 800.
        m_inUsed = m_in.size() - stream.avail_in;
        if (result == Z_STREAM_END)
            break;
        if (stream.avail_in != 0)
            return false; // no way on with these bytes
    }
    if (isPart) {
        if (!m_take(pending, true))
            return false;
        // total_in counts across all refills of m_in, so it is the entry's whole deflated size.
        m_seen.packedBytes = stream.total_in;
        m_seen.bytes = bytes;
        m_seen.crc = crc;
    }
    return true;
}
