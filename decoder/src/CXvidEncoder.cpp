/*
 * Wraps one xvidcore encoder handle: Create sets it up, Encode feeds it a picture per call, and
 * Destroy frees it. The library is initialised once per process before the first handle is made.
 * Encode without a successful Create returns -1.
 */
#include "decoder/src/CXvidEncoder.h"

#include <xvid.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {
constexpr int kVersion = 0x010202;
}

void CXvidEncoder::GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xvid_gbl_init_t init;
        std::memset(&init, 0, sizeof init);
        init.version = kVersion;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
}

bool CXvidEncoder::Create(int width, int height, double fps, int keyInterval)
{
    // Lets Create be called again: the earlier encoder is freed first, and a failure below leaves
    // no handle.
    Destroy();
    GlobalInit();
    xvid_enc_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = kVersion;
    create.profile = 3;
    create.width = width;
    create.height = height;
    if (fps <= 0)
        fps = 25;
    // The rate is fbase / fincr. 25 gives 25/1, while 29.97 gives 30000/1001, as 29.97 x 1001
    // rounds to 30000.
    if (std::fabs(fps - std::round(fps)) > 1e-6) {
        create.fincr = 1001;
        create.fbase = int(std::lround(fps * 1001));
    } else {
        create.fincr = 1;
        create.fbase = int(std::lround(fps));
    }
    // Uses the corrected rate, so fps 0 with keyInterval 0 gives 10 x 25 = 250.
    create.max_key_interval = keyInterval < 1 ? int(10 * fps) : keyInterval;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        return false;
    m_handle = create.handle;
    m_width = width;
    return true;
}

void CXvidEncoder::Destroy()
{
    if (m_handle)
        xvid_encore(m_handle, XVID_ENC_DESTROY, nullptr, nullptr);
    m_handle = nullptr;
}

int CXvidEncoder::Encode(const uint8_t* yuv, uint8_t* out, int capacity, bool* key)
{
    if (!m_handle)
        return -1;
    xvid_enc_frame_t frame;
    std::memset(&frame, 0, sizeof frame);
    frame.version = kVersion;
    if (yuv) {
        frame.input.csp = XVID_CSP_I420;
        frame.input.plane[0] = const_cast<uint8_t*>(yuv);
        // Only the first plane is given: for I420 xvidcore finds the chroma planes behind it, so
        // the picture must be contiguous with rows exactly m_width bytes apart.
        frame.input.stride[0] = m_width;
    } else {
        frame.input.csp = XVID_CSP_NULL;
    }
    frame.type = XVID_TYPE_AUTO;
    frame.quant = 3;
    frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
    frame.motion = 0x3053;
    frame.bitstream = out;
    frame.length = -1;
    xvid_enc_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = kVersion;
    const int n = xvid_encore(m_handle, XVID_ENC_ENCODE, &frame, &stats);
    (void)capacity; // the caller's buffer holds a raw picture, more than any coded one
    if (key)
        *key = (frame.out_flags & XVID_KEYFRAME) != 0;
    return n;
}
