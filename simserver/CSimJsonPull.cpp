/*
 * Walks JSON text once from front to back and hands out its values as they are met. The caller
 * starts with Begin, then asks NextMember or NextElement, and after a true result reads, enters or
 * skips exactly one value before asking again. These calls share the bytes between m_pos and
 * m_end, which Have refills from the source. m_open holds the nesting, and m_first tells whether a
 * comma is due. The first fault stays in m_error; from then on NextMember, NextElement, the Read
 * and Enter calls, Skip and End return false.
 */
#include "simserver/CSimJsonPull.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Objects and arrays nest at most this deep (the outer one is the first).
constexpr size_t kMaxDepth = 1024;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The low bits go six at a time into the trailing bytes: 0xE9 gives C3 A9, and 0x1F600 gives F0 9F
// 98 80. Surrogates are not checked for here, so ParseEscape pairs or replaces them first.
void AppendUtf8(std::string* out, uint32_t c)
{
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Shifts the digits read so far up by four bits and adds this one, so four calls on "00e9"
// starting from 0 give 0xE9. On false *value is already shifted and of no use.
bool HexDigit(char c, uint32_t* value)
{
    *value <<= 4;
    if (c >= '0' && c <= '9')
        *value |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        *value |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        *value |= static_cast<uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// Numbers are written with a point whatever the process's locale says.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

// m_sourceEnded stays true, so Have does not call the empty m_source. The whole text counts as
// read from the start, which makes BytesLeft come down to m_end - m_pos.
CSimJsonPull::CSimJsonPull(const char* data, size_t size)
    : m_pos(data), m_end(data + size), m_sizeBytes(size), m_sourceRead(size)
{
}

CSimJsonPull::CSimJsonPull(Source source, size_t pieceBytes, size_t sizeBytes)
    : m_source(std::move(source)), m_pieceBytes(pieceBytes < 16 ? 16 : pieceBytes), m_sourceEnded(false),
      m_sizeBytes(sizeBytes)
{
    // The minimum piece and the 16 spare bytes leave room for the longest look-ahead, which is
    // five bytes ("alse" and the byte after it).
    m_window.resize(m_pieceBytes + 16);
    m_pos = m_end = m_window.data();
}

size_t CSimJsonPull::BytesLeft() const
{
    // Bytes given by the source but still unread in the window are not counted as read: of 1000
    // bytes, with 400 given and 150 of them unread, 750 are left.
    const size_t read = m_sourceRead - static_cast<size_t>(m_end - m_pos);
    return m_sizeBytes > read ? m_sizeBytes - read : 0;
}

const char* CSimJsonPull::ErrorText(Error error)
{
    switch (error) {
    case Error::kNone:
        return "no error occurred";
    case Error::kUnterminatedObject:
        return "unterminated object";
    case Error::kMissingNameSeparator:
        return "missing name separator";
    case Error::kUnterminatedArray:
        return "unterminated array";
    case Error::kMissingValueSeparator:
        return "missing value separator";
    case Error::kIllegalValue:
        return "illegal value";
    case Error::kTerminationByNumber:
        return "invalid termination by number";
    case Error::kIllegalNumber:
        return "illegal number";
    case Error::kIllegalEscapeSequence:
        return "invalid escape sequence";
    case Error::kIllegalUtf8String:
        return "invalid UTF8 string";
    case Error::kUnterminatedString:
        return "unterminated string";
    case Error::kMissingObject:
        return "object is missing after a comma";
    case Error::kDeepNesting:
        return "too deeply nested document";
    case Error::kGarbageAtEnd:
        return "garbage at the end of the document";
    }
    return "illegal value";
}

// Keeps the first fault, so a caller that fails because an inner call failed does not overwrite
// the cause.
bool CSimJsonPull::Fail(Error error)
{
    if (m_error == Error::kNone)
        m_error = error;
    return false;
}

// A refill changes m_pos and m_end, so a pointer taken into the window before the call is stale
// after it. On false the remaining bytes, fewer than n, can still be read.
bool CSimJsonPull::Have(size_t n)
{
    if (static_cast<size_t>(m_end - m_pos) >= n)
        return true;
    if (m_sourceEnded)
        return false;
    // The bytes not yet read move to the window's start; the source fills
    // the rest (n is a few bytes: a token's look-ahead).
    const size_t kept = static_cast<size_t>(m_end - m_pos);
    std::memmove(m_window.data(), m_pos, kept);
    m_pos = m_window.data();
    m_end = m_pos + kept;
    // A source may give fewer bytes than there is room for, so it is asked until n are there. Its
    // 0 is remembered and it is not called again.
    while (static_cast<size_t>(m_end - m_pos) < n) {
        const size_t filled = static_cast<size_t>(m_end - m_window.data());
        const size_t room = m_window.size() - filled;
        const size_t got = m_source(m_window.data() + filled, room);
        if (got == 0) {
            m_sourceEnded = true;
            return false;
        }
        m_end += got < room ? got : room;
        m_sourceRead += got < room ? got : room;
    }
    return true;
}

bool CSimJsonPull::EatSpace()
{
    while (m_pos < m_end || Have(1)) {
        if (!IsSpace(*m_pos))
            return true;
        ++m_pos;
    }
    return false;
}

// The next structural character, consumed; 0 at the end or for any other
// character (consumed too).
char CSimJsonPull::NextToken()
{
    if (!EatSpace())
        return 0;
    const char token = *m_pos++;
    return std::strchr("[{:,]}\"", token) && token ? token : 0;
}

bool CSimJsonPull::Begin(Kind* kind)
{
    // A UTF-8 byte order mark is skipped.
    if (Have(4) && !std::memcmp(m_pos, "\xEF\xBB\xBF", 3))
        m_pos += 3;
    const char token = NextToken();
    if (token != '{' && token != '[')
        return Fail(Error::kIllegalValue);
    *kind = token == '{' ? Kind::kObject : Kind::kArray;
    return Open(token == '{');
}

// Called once the bracket is consumed. With 1024 containers open the next one is refused, which
// also bounds the recursion of SkipValue.
bool CSimJsonPull::Open(bool object)
{
    if (m_open.size() >= kMaxDepth)
        return Fail(Error::kDeepNesting);
    m_open.push_back(object);
    m_first = true;
    return true;
}

bool CSimJsonPull::NextMember(std::string* key)
{
    if (Failed())
        return false;
    char token = NextToken();
    // In {"a":1,"b":2} the first call finds a quote while m_first is set, the second a comma and
    // then a quote, the third the closing brace. A comma before the first member is a fault, and
    // one before the closing brace has its own error, kMissingObject.
    if (!m_first && token == ',') {
        token = NextToken();
        if (token == '}')
            return Fail(Error::kMissingObject);
        if (token != '"')
            return Fail(Error::kUnterminatedObject);
    } else if (token == '}') {
        m_open.pop_back();
        // The container just closed was itself a value of the outer one, so a comma is due there.
        m_first = false;
        return false;
    } else if (!m_first || token != '"') {
        return Fail(Error::kUnterminatedObject);
    }
    m_first = false;
    if (!ParseString(key))
        return false;
    if (NextToken() != ':')
        return Fail(Error::kMissingNameSeparator);
    // Moves to the value's first byte, which Peek and the Read calls look at without asking Have.
    if (!EatSpace())
        return Fail(Error::kUnterminatedObject);
    return true;
}

bool CSimJsonPull::NextElement()
{
    if (Failed())
        return false;
    if (m_first) {
        m_first = false;
        if (!EatSpace())
            return Fail(Error::kUnterminatedArray);
        // A comma in the first place passes as an element here; reading that value then fails with
        // kIllegalValue.
        if (*m_pos != ']')
            return true;
        ++m_pos;
    } else {
        const char token = NextToken();
        // In [1,] the comma gives true, and the value read next meets the bracket, which SkipValue
        // reports as kMissingObject.
        if (token == ',')
            return EatSpace() || Fail(Error::kUnterminatedArray);
        // The wrong character is already consumed, so what follows it decides: [1 2] lacks a
        // separator, while [1 2 with nothing after it is unterminated.
        if (token != ']')
            return Fail(EatSpace() ? Error::kMissingValueSeparator : Error::kUnterminatedArray);
    }
    m_open.pop_back();
    m_first = false;
    return false;
}

CSimJsonPull::Kind CSimJsonPull::Peek()
{
    switch (*m_pos) {
    case '{':
        return Kind::kObject;
    case '[':
        return Kind::kArray;
    case '"':
        return Kind::kString;
    case 't':
        return Kind::kTrue;
    case 'f':
        return Kind::kFalse;
    case 'n':
        return Kind::kNull;
    default:
        return Kind::kNumber; // or a fault, found when it is read
    }
}

bool CSimJsonPull::ReadString(std::string* text)
{
    if (Failed() || *m_pos != '"')
        return SkipOther();
    ++m_pos;
    if (!ParseString(text))
        return false;
    DropByteOrderMark(text);
    return true;
}

// Has to come before another string is parsed, since m_lastEscaped belongs to the latest one,
// skipped strings included. An escape anywhere in that string keeps the mark.
void CSimJsonPull::DropByteOrderMark(std::string* text) const
{
    if (!m_lastEscaped && text->compare(0, 3, "\xEF\xBB\xBF") == 0)
        text->erase(0, 3);
}

// Peek answers kNumber for whatever it does not know, so the letter in [x] gets as far as
// ParseNumber, which takes no character and fails with kIllegalNumber.
bool CSimJsonPull::ReadNumber(Number* number)
{
    // A comma or a closing bracket in a value's place is a fault that Skip
    // names.
    if (Failed() || Peek() != Kind::kNumber || std::strchr(",]}", *m_pos))
        return SkipOther();
    return ParseNumber(number);
}

bool CSimJsonPull::ReadBool(bool* value)
{
    // After a fault kNull stands in, so that Peek does not look at m_pos.
    const Kind kind = Failed() ? Kind::kNull : Peek();
    if (kind != Kind::kTrue && kind != Kind::kFalse)
        return SkipOther();
    ++m_pos;
    if (!ParseLiteral(kind == Kind::kTrue ? "rue" : "alse"))
        return false;
    *value = kind == Kind::kTrue;
    return true;
}

// After true, NextMember has to be called until it gives false before the outer container goes on,
// because m_first and the last entry of m_open now describe the inner one.
bool CSimJsonPull::EnterObject()
{
    if (Failed() || *m_pos != '{')
        return SkipOther();
    ++m_pos;
    return Open(true);
}

bool CSimJsonPull::EnterArray()
{
    if (Failed() || *m_pos != '[')
        return SkipOther();
    ++m_pos;
    return Open(false);
}

// A value of another kind than asked for: skipped; the reading goes on.
bool CSimJsonPull::SkipOther()
{
    Skip();
    return false;
}

bool CSimJsonPull::Skip()
{
    return !Failed() && SkipValue();
}

bool CSimJsonPull::End()
{
    if (Failed())
        return false;
    return !EatSpace() || Fail(Error::kGarbageAtEnd);
}

// Skipped text goes through the same parsers as text that is read, so its faults are found too.
// Nested values recurse, and the levels share m_skippedKey because no key is needed once it is
// read.
bool CSimJsonPull::SkipValue()
{
    switch (*m_pos++) {
    case 'n':
        return ParseLiteral("ull");
    case 't':
        return ParseLiteral("rue");
    case 'f':
        return ParseLiteral("alse");
    case '"':
        return ParseString(nullptr);
    case '[':
        if (!Open(false))
            return false;
        while (NextElement())
            if (!SkipValue())
                return false;
        return !Failed();
    case '{':
        if (!Open(true))
            return false;
        while (NextMember(&m_skippedKey))
            if (!SkipValue())
                return false;
        return !Failed();
    case ',': // a member's value missing after its colon
        return Fail(Error::kIllegalValue);
    case '}':
    case ']':
        return Fail(Error::kMissingObject);
    default:
        // The first byte belongs to the number, so it is given back.
        --m_pos;
        Number number;
        return ParseNumber(&number);
    }
}

// "null", "true", "false" after their first letter; the text goes on after
// them (it must: the outer object or array still has to close).
bool CSimJsonPull::ParseLiteral(const char* rest)
{
    const size_t length = std::strlen(rest);
    // The extra byte is the one after the literal, so [true with nothing behind it is refused.
    // That byte is judged later: truex passes here and fails at the next NextToken.
    if (!Have(length + 1))
        return Fail(Error::kIllegalValue);
    for (size_t i = 0; i < length; ++i)
        if (*m_pos++ != rest[i])
            return Fail(Error::kIllegalValue);
    return true;
}

// After the opening quote, up to and past the closing one; the text, UTF-8,
// into *text unless null. A \u escape of half a surrogate pair without its
// other half stands as "?".
bool CSimJsonPull::ParseString(std::string* text)
{
    if (text)
        text->clear();
    uint32_t high = 0; // a \u escape's high surrogate waiting for its low one
    auto settle = [&] {
        if (high && text)
            text->push_back('?');
        high = 0;
    };
    m_lastEscaped = false;
    while (m_pos < m_end || Have(1)) {
        const char c = *m_pos;
        if (c == '"')
            break;
        if (c == '\\') {
            // A first backslash that ends the text leaves the string open.
            if (!m_lastEscaped && !Have(2))
                return Fail(Error::kUnterminatedString);
            m_lastEscaped = true;
            if (!ParseEscape(text, &high))
                return false;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            settle();
            // The run stops at the window's end and is appended before Have can move the bytes,
            // since start would not survive that. A longer run goes on in the next round.
            const char* start = m_pos;
            while (m_pos < m_end && static_cast<unsigned char>(*m_pos) < 0x80 && *m_pos != '"' && *m_pos != '\\')
                ++m_pos;
            if (text)
                text->append(start, static_cast<size_t>(m_pos - start));
        } else {
            settle();
            if (!ParseUtf8(text))
                return false;
        }
    }
    settle();
    if (m_pos == m_end)
        return Fail(Error::kUnterminatedString);
    ++m_pos;
    // The closing quote is never the text's last byte.
    return Have(1) || Fail(Error::kUnterminatedString);
}

bool CSimJsonPull::ParseEscape(std::string* text, uint32_t* high)
{
    if (!Have(2))
        return Fail(Error::kIllegalEscapeSequence);
    m_pos += 2;
    uint32_t c = static_cast<unsigned char>(m_pos[-1]);
    switch (c) {
    case 'b':
        c = 0x8;
        break;
    case 'f':
        c = 0xC;
        break;
    case 'n':
        c = 0xA;
        break;
    case 'r':
        c = 0xD;
        break;
    case 't':
        c = 0x9;
        break;
    case 'u':
        if (!Have(4))
            return Fail(Error::kIllegalEscapeSequence);
        c = 0;
        for (int i = 0; i < 4; ++i)
            if (!HexDigit(*m_pos++, &c))
                return Fail(Error::kIllegalEscapeSequence);
        break;
    default: // '"', '\\', '/' and any other character stand for themselves
        break;
    }
    if (!text)
        return true;
    if (c >= 0xDC00 && c <= 0xDFFF && *high) {
        AppendUtf8(text, 0x10000 + ((*high - 0xD800) << 10) + (c - 0xDC00));
        *high = 0;
        return true;
    }
    // What came is no low half, so the waiting high one is replaced. Two high halves in a row give
    // one question mark and leave the second waiting.
    if (*high)
        text->push_back('?');
    *high = 0;
    if (c >= 0xD800 && c <= 0xDBFF)
        *high = c;
    else if (c >= 0xDC00 && c <= 0xDFFF)
        text->push_back('?');
    else
        AppendUtf8(text, c);
    return true;
}

// One character of two to four bytes: well-formed UTF-8 (no overlong form,
// no surrogate, nothing above U+10FFFF) or the string is refused.
bool CSimJsonPull::ParseUtf8(std::string* text)
{
    const auto lead = static_cast<unsigned char>(*m_pos);
    size_t length = 0;
    uint32_t c = 0, least = 0;
    // Bytes 0x80 to 0xBF can only continue a character, 0xC0 and 0xC1 would start overlong forms,
    // and 0xF5 upwards lies beyond U+10FFFF.
    if (lead <= 0xC1 || lead >= 0xF5)
        return Fail(Error::kIllegalUtf8String);
    if (lead < 0xE0)
        length = 2, c = lead & 0x1Fu, least = 0x80;
    else if (lead < 0xF0)
        length = 3, c = lead & 0x0Fu, least = 0x800;
    else
        length = 4, c = lead & 0x07u, least = 0x10000;
    if (!Have(length))
        return Fail(Error::kIllegalUtf8String);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(m_pos[i]);
        if ((next & 0xC0) != 0x80)
            return Fail(Error::kIllegalUtf8String);
        c = (c << 6) | (next & 0x3Fu);
    }
    // Catches what the byte checks let through: E0 80 AF gives 0x2F, below the 0x800 where three
    // bytes begin; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return Fail(Error::kIllegalUtf8String);
    if (text)
        text->append(m_pos, length);
    m_pos += length;
    return true;
}

bool CSimJsonPull::ParseNumber(Number* number)
{
    // The characters are copied because a refill may fall inside the number, and because strtod_l
    // needs a text that ends in a zero byte.
    m_number.clear();
    auto more = [this] { return m_pos < m_end || Have(1); };
    auto take = [this] { m_number.push_back(*m_pos++); };
    bool plain = true; // digits only, perhaps after a minus
    if (more() && *m_pos == '-')
        take();
    // No digits are taken after a leading zero: [01] reads as 0, and NextElement then reports the
    // 1 as a missing separator.
    if (more() && *m_pos == '0')
        take();
    else
        while (more() && IsDigit(*m_pos))
            take();
    if (more() && *m_pos == '.') {
        plain = false;
        take();
        while (more() && IsDigit(*m_pos))
            take();
    }
    if (more() && (*m_pos == 'e' || *m_pos == 'E')) {
        plain = false;
        take();
        if (more() && (*m_pos == '-' || *m_pos == '+'))
            take();
        while (more() && IsDigit(*m_pos))
            take();
    }
    if (!more())
        return Fail(Error::kTerminationByNumber);
    const char* first = m_number.data();
    const char* last = first + m_number.size();
    *number = {};
    if (plain) {
        // 9223372036854775807 is kept exactly here; 9223372036854775808 is out of range and goes
        // on to strtod_l, which makes it a real.
        const auto [end, status] = std::from_chars(first, last, number->integer);
        if (status == std::errc() && end == last) {
            number->whole = true;
            return true;
        }
    }
    // ".5" and "1." read as numbers; a value beyond the double range, or a
    // non-zero one that comes out as zero, does not.
    char* end = nullptr;
    const double value = strtod_l(first, &end, CLocale());
    // An empty m_number would pass the end test, as strtod_l then stops where it began; a lone
    // minus fails it.
    if (m_number.empty() || end != last || std::isinf(value))
        return Fail(Error::kIllegalNumber);
    // 1e-400 comes out as 0 although it holds a 1, so it is refused. 0e5 is a true zero, because
    // the scan stops at the exponent.
    if (value == 0) {
        for (const char* p = first; p < last && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9')
                return Fail(Error::kIllegalNumber);
    }
    // 1e3 and 12.0 become whole numbers. The upper bound is 2 to the power 63, which int64_t
    // cannot hold, so it is excluded; the lower bound fits and is included.
    if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        number->whole = true;
        number->integer = static_cast<int64_t>(value);
    } else {
        number->real = value;
    }
    return true;
}
