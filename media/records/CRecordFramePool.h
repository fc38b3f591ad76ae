// The frames a record reader hands out, from a small pool so that reading
// allocates nothing in the steady state: a fixed number of frames, each
// grown when a longer one comes (to the length and 512 bytes more), handed
// out oldest-freed first. Any thread may give a frame back.
//
// Storage says how a frame of the caller's type holds its bytes:
//   static uint32_t Capacity(const Frame&);
//   static void Allocate(Frame&, size_t bytes); // zeroed bytes
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <mutex>

template <class Frame, class Storage>
class CRecordFramePool {
public:
    static constexpr int kFrames = 5;
    static constexpr uint32_t kFrameBytes = 20480;

    CRecordFramePool()
    {
        for (int i = 0; i < kFrames; ++i) {
            m_all.emplace_back();
            Storage::Allocate(m_all.back(), kFrameBytes);
            m_free.push_back(&m_all.back());
        }
    }
    CRecordFramePool(const CRecordFramePool&) = delete;
    CRecordFramePool& operator=(const CRecordFramePool&) = delete;

    // A free frame with room for size bytes; null when all are out.
    Frame* Take(uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty())
            return nullptr;
        Frame* frame = m_free.front();
        m_free.pop_front();
        if (Storage::Capacity(*frame) < size)
            Storage::Allocate(*frame, size_t(size) + 512);
        return frame;
    }

    // Gives a frame back; null is ignored.
    void Give(Frame* frame)
    {
        if (!frame)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(frame);
    }

private:
    std::mutex m_mutex;        // guards m_free
    std::list<Frame> m_all;    // every frame; addresses stay put
    std::deque<Frame*> m_free; // frames not handed out, oldest freed first
};
