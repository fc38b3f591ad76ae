#include "base/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_pageMutex;
std::string g_page = "GBK";
unsigned g_generation = 1; // bumped on every change, guarded by g_pageMutex

std::string CurrentPage(unsigned* generation)
{
    std::lock_guard<std::mutex> lock(g_pageMutex);
    *generation = g_generation;
    return g_page;
}

// A converter cached per thread, since an iconv_t is not safe to share.
class CConverter {
public:
    ~CConverter() { Close(); }

    // asciiSame (when given) is set when the conversion leaves every ASCII
    // character as it is (as the code pages of the ANSI world do).
    iconv_t Get(bool toUtf8, bool* asciiSame = nullptr)
    {
        unsigned generation = 0;
        std::string page = CurrentPage(&generation);
        if (generation != m_generation) {
            Close();
            m_generation = generation;
        }
        iconv_t& cd = toUtf8 ? m_toUtf8 : m_fromUtf8;
        bool& same = toUtf8 ? m_toUtf8Ascii : m_fromUtf8Ascii;
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            cd = toUtf8 ? iconv_open("UTF-8", page.c_str()) : iconv_open(page.c_str(), "UTF-8");
            same = KeepsAscii(cd);
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
        if (asciiSame)
            *asciiSame = same;
        return cd;
    }

private:
    // Whether cd gives every ASCII character (but NUL) back unchanged.
    static bool KeepsAscii(iconv_t cd)
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        char ascii[127];
        for (int i = 0; i < 127; ++i)
            ascii[i] = static_cast<char>(i + 1);
        char converted[sizeof ascii * 4];
        char* in = ascii;
        size_t inLeft = sizeof ascii;
        char* out = converted;
        size_t outLeft = sizeof converted;
        const bool whole = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return whole && sizeof converted - outLeft == sizeof ascii && std::memcmp(ascii, converted, sizeof ascii) == 0;
    }

    void Close()
    {
        if (m_toUtf8 != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_toUtf8);
        if (m_fromUtf8 != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_fromUtf8);
        m_toUtf8 = m_fromUtf8 = reinterpret_cast<iconv_t>(-1);
    }

    unsigned m_generation = 0;
    iconv_t m_toUtf8 = reinterpret_cast<iconv_t>(-1);
    iconv_t m_fromUtf8 = reinterpret_cast<iconv_t>(-1);
    bool m_toUtf8Ascii = false;
    bool m_fromUtf8Ascii = false;
};

thread_local CConverter t_converter;

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Converts in with cd into at most maxBytes bytes. iconv never writes part of
// a character, so stopping on E2BIG leaves a whole-character prefix. An
// undecodable input byte becomes '?' and is skipped. ASCII text through a
// conversion that keeps ASCII (asciiSame) is taken as it is.
std::string Convert(iconv_t cd, std::string_view in, size_t maxBytes, bool asciiSame)
{
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1) || (asciiSame && IsAscii(in))) {
        out.assign(in.substr(0, std::min(in.size(), maxBytes)));
        return out;
    }
    size_t capacity = std::min(maxBytes, in.size() * 4 + 4);
    out.resize(capacity);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = capacity;
    while (inLeft > 0) {
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;
        // EILSEQ or EINVAL (a character cut off at the end of the input).
        if (outLeft == 0)
            break;
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    out.resize(capacity - outLeft);
    return out;
}

} // namespace

bool SetLegacyCodePage(const std::string& name)
{
    iconv_t probe = iconv_open("UTF-8", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(probe);
    std::lock_guard<std::mutex> lock(g_pageMutex);
    g_page = name;
    ++g_generation;
    return true;
}

std::string GetLegacyCodePage()
{
    unsigned generation = 0;
    return CurrentPage(&generation);
}

std::string AnsiToUtf8(std::string_view ansi, size_t maxBytes)
{
    bool asciiSame = false;
    const iconv_t cd = t_converter.Get(true, &asciiSame);
    return Convert(cd, ansi, maxBytes, asciiSame);
}

std::string AnsiFieldToUtf8(const char* field, size_t fieldBytes)
{
    if (!field)
        return {};
    const void* zero = memchr(field, 0, fieldBytes);
    size_t len = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : fieldBytes;
    return AnsiToUtf8(std::string_view(field, len));
}

std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes)
{
    bool asciiSame = false;
    const iconv_t cd = t_converter.Get(false, &asciiSame);
    return Convert(cd, utf8, maxBytes, asciiSame);
}

size_t Utf8ToAnsiField(std::string_view utf8, char* field, size_t fieldBytes)
{
    if (!field || fieldBytes == 0)
        return 0;
    std::string encoded = Utf8ToAnsi(utf8, fieldBytes - 1);
    memcpy(field, encoded.data(), encoded.size());
    memset(field + encoded.size(), 0, fieldBytes - encoded.size());
    return encoded.size();
}

size_t AnsiLength(std::string_view utf8)
{
    return Utf8ToAnsi(utf8).size();
}

size_t Utf8PrefixBytes(std::string_view utf8, size_t maxBytes)
{
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > utf8.size())
            len = 1;
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return i;
}
