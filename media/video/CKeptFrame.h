// The last decoded picture, kept by holding a reference to the decoder's
// frame rather than by copying it. Not locked: the owner's picture lock
// guards it.
#pragma once

#include "base/ondemand/FfmpegCalls.h"

class CKeptFrame {
public:
    CKeptFrame() = default;
    ~CKeptFrame();
    CKeptFrame(const CKeptFrame&) = delete;
    CKeptFrame& operator=(const CKeptFrame&) = delete;

    // Holds a reference to `frame` in place of the one held; false, holding
    // none, when memory ran out.
    bool Keep(const AVFrame& frame);
    // Takes over the reference `frame` holds (leaving it blank) in place of
    // the one held: nothing is allocated; false, holding none, when memory
    // ran out for the kept frame itself (the frame is then left as it was).
    bool Take(AVFrame* frame);
    // Lets the held picture go (the frame itself stays for the next one).
    void Forget();
    // The picture held, or null.
    const AVFrame* Get() const { return m_frame && m_frame->data[0] ? m_frame : nullptr; }

private:
    AVFrame* m_frame = nullptr;
};
