// MPEG-4 encoding of the conversion mosaic with xvidcore: I420 pictures of
// one size in, one compressed picture out per call.
#pragma once

#include <cstdint>

class CXvidEncoder {
public:
    // Initialises xvidcore for the process (once).
    static void GlobalInit();

    CXvidEncoder() = default;
    ~CXvidEncoder() { Destroy(); }
    CXvidEncoder(const CXvidEncoder&) = delete;
    CXvidEncoder& operator=(const CXvidEncoder&) = delete;

    // fps with a fraction uses 1001ths; keyInterval below 1 gives 10 x fps.
    bool Create(int width, int height, double fps, int keyInterval = 250);
    void Destroy();
    // Encodes one I420 picture (null: flushes) into out; the bytes written
    // (0 when the encoder held the picture back), -1 on failure.
    int Encode(const uint8_t* yuv, uint8_t* out, int capacity, bool* key);

private:
    void* m_handle = nullptr;
    int m_width = 0;
};
