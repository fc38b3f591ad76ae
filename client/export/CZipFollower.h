// Reads a zip package while its writer writes it, on a thread of its own,
// so a part is unpacked and checked at the same time as the writer packs
// the parts after it (a sheet part unpacks about as fast as it is packed).
//
// The file is read from its start through a descriptor of its own: each
// part from its local header as its bytes reach the file (a read never
// returns bytes not written yet), the deflated ones unpacked to find where
// they end, until the part asked for has unpacked whole; its bytes go to a
// taker piece by piece. What was seen (where its deflated bytes lie, their
// size, the unpacked size and checksum) is for the caller to compare with
// the finished package's directory: the sizes and checksum in a local
// header are filled in only after its part (the writer goes back for them),
// so they are not read here. Anything else than local headers of deflated,
// unencrypted parts without a trailing descriptor ends the follow as a
// failure, and the caller checks the finished file itself. Internal to
// zuq_client_excel.
#pragma once

#include "client/export/ExcelPackage.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CZipFollower {
public:
    // take(pending, last): the part's bytes unpacked and not taken yet (it
    // erases those it takes; last when the part is whole); false stops the
    // follow as a failure.
    using Take = std::function<bool(std::string& pending, bool last)>;

    // Starts following the file open as fd (left open: the caller closes it
    // after Finish) for the part named part, which may unpack to
    // maxPartBytes at most (the follower holds a piece of it at a time).
    CZipFollower(int fd, std::string part, long long maxPartBytes, Take take);
    // Finish, when not done yet.
    ~CZipFollower();
    CZipFollower(const CZipFollower&) = delete;
    CZipFollower& operator=(const CZipFollower&) = delete;

    // The writer is done with the file (or gave up): the rest is read and
    // the thread ends. True when the part unpacked whole, within
    // maxPartBytes, and take accepted every piece; seen then says where it
    // lies.
    bool Finish(xlsxpkg::PartSeen* seen);

private:
    bool Follow();
    // At least count bytes not used yet in m_in; false when the file ends
    // before them and the writer is done.
    bool Have(size_t count);
    bool ReadMore();
    // Unpacks the deflated bytes from m_in; to take when they are the part.
    bool Inflate(bool isPart);

    int m_fd;
    std::string m_part;
    long long m_maxPartBytes;
    Take m_take;

    std::vector<unsigned char> m_in; // bytes read, m_inUsed of them used
    size_t m_inUsed = 0;
    unsigned long long m_inAt = 0; // the file offset of m_in[0]
    xlsxpkg::PartSeen m_seen;

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_writerDone = false; // under m_lock
    bool m_followed = false;
    bool m_finished = false;
    std::thread m_thread;
};
