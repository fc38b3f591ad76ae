// Frees the device lists a re-login hands to the window, on a thread of its
// own. A list of 100,000 devices is 100,000 objects of 1.3 KB made on the
// loader's thread; freeing them on the window's thread held it for 50 to
// 150 ms. The list is the caller's no more once handed here: nothing reads
// it, so the free runs beside the window's work.
//
// Threads: Release and the destructor run on one thread (the window's); the
// free runs on the release's own thread, one list at a time.
#pragma once

#include "client/model/CVMgrDevice.h"

#include <functional>
#include <memory>
#include <thread>

class CLoadedListRelease {
public:
    CLoadedListRelease() = default;
    // Waits for the free in progress.
    ~CLoadedListRelease();
    CLoadedListRelease(const CLoadedListRelease&) = delete;
    CLoadedListRelease& operator=(const CLoadedListRelease&) = delete;

    // Frees list on the release's thread (after the one before it), then
    // calls then there (giving the freed memory back, say).
    void Release(std::unique_ptr<CVMgrDevice> list, std::function<void()> then = {});
    // Returns once every list handed so far is freed.
    void Wait();

private:
    std::thread m_thread;
};
