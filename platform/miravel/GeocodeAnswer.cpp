/*
 * Reads a reverse-geocoding answer in one forward pass over its bytes and turns it into one line
 * of address text. ParseGeocodeAnswer checks the size and runs a Reader, a recursive-descent JSON
 * parser that keeps the few members it wants and still checks the syntax of those it skips.
 * Strings go through AppendShown on their way in, so the stored texts hold valid UTF-8 without
 * control characters below 0x20. GeocodeAddressText relies on that when it later picks the display
 * name or joins the address parts.
 */
#include "platform/miravel/GeocodeAnswer.h"

#include <cstdint>

namespace {

// Writes one code point as one to four bytes: the lead byte carries the length and the top bits,
// each further byte six bits. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
// The code must already be a valid one; the callers replace surrogates and values above 0x10FFFF
// first.
void AppendUtf8(uint32_t code, std::string* out)
{
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

// A character as the address text shows it: control characters become
// spaces, surrogates and values beyond Unicode the replacement character.
void AppendShown(uint32_t code, std::string* out)
{
    if (code < 0x20 || code == 0x7F)
        code = ' ';
    else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = kReplacement;
    AppendUtf8(code, out);
}

// A cursor over bytes it does not own, so the buffer must outlive it. The reading functions return
// false on the first error, and the callers pass that straight up; the cursor is not put back, so
// a Reader is of no further use after a failure.
class Reader {
public:
    Reader(const char* data, size_t size) : m_p(reinterpret_cast<const uint8_t*>(data)), m_end(m_p + size) {}

    // Keeps the first reason only, which is the innermost one. When String fails inside a member
    // name, its own reason stands and the later "a member name was expected" is ignored. Returning
    // false lets callers write return Fail(...).
    bool Fail(const char* reason)
    {
        if (m_reason.empty())
            m_reason = reason;
        return false;
    }
    const std::string& Reason() const { return m_reason; }

    void SkipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool AtEnd() const { return m_p >= m_end; }
    // Gives -1 at the end, which equals no character, so callers need no end check of their own.
    // Value then falls through to Number, which reports the missing value.
    int Peek() const { return m_p < m_end ? *m_p : -1; }
    bool Take(char c)
    {
        if (m_p < m_end && *m_p == static_cast<uint8_t>(c)) {
            ++m_p;
            return true;
        }
        return false;
    }

    // The top level: one object, then nothing but white space.
    bool Answer(GeocodeAnswer* answer)
    {
        SkipSpace();
        if (Peek() != '{')
            return Fail("the answer is not a JSON object");
        if (!Object(1, answer, nullptr))
            return false;
        SkipSpace();
        return AtEnd() || Fail("bytes after the JSON object");
    }

private:
    // An object. At the top (answer set) its members fill the answer; as
    // the top's "address" (parts set) its string members are the parts;
    // elsewhere it is skipped.
    bool Object(int depth, GeocodeAnswer* answer, std::vector<std::pair<std::string, std::string>>* parts)
    {
        // The top object has depth 1 and each nested value one more, so 32 levels pass and the
        // 33rd is refused. The check comes before any recursion and so bounds the stack that
        // hostile nesting could use.
        if (depth > kGeocodeAnswerMaxDepth)
            return Fail("nested too deeply");
        if (!Take('{'))
            return Fail("an object was expected");
        SkipSpace();
        // An empty object is accepted only here. After a comma the loop demands a name, so
        // {"a":1,} fails.
        if (Take('}'))
            return true;
        for (;;) {
            SkipSpace();
            std::string key;
            if (Peek() != '"' || !String(&key))
                return Fail("a member name was expected");
            SkipSpace();
            if (!Take(':'))
                return Fail("a colon was expected");
            SkipSpace();
            // A display_name that is no string falls through to the last branch and is skipped
            // like an unknown member. A repeated one replaces the earlier text, since String
            // clears its output first.
            if (answer && key == "display_name" && Peek() == '"') {
                if (!String(&answer->displayName))
                    return false;
            } else if (answer && key == "address" && Peek() == '{') {
                // A second "address" object replaces the first instead of adding to it.
                answer->address.clear();
                if (!Object(depth + 1, nullptr, &answer->address))
                    return false;
            } else if (parts && Peek() == '"') {
                std::string value;
                if (!String(&value))
                    return false;
                // Parts beyond the bound are still read, to keep the syntax checked and the cursor
                // right, but not stored.
                if (parts->size() < kGeocodeMaxAddressParts)
                    parts->emplace_back(std::move(key), std::move(value));
            } else {
                // The mere presence of the member counts, whatever its value; the value itself is
                // skipped below.
                if (answer && key == "error")
                    answer->error = true;
                if (!Value(depth + 1))
                    return false;
            }
            SkipSpace();
            if (Take('}'))
                return true;
            if (!Take(','))
                return Fail("a comma or the end of an object was expected");
        }
    }

    bool Array(int depth)
    {
        if (depth > kGeocodeAnswerMaxDepth)
            return Fail("nested too deeply");
        // Cannot fail: Value comes here only after seeing the bracket.
        Take('[');
        SkipSpace();
        if (Take(']'))
            return true;
        for (;;) {
            SkipSpace();
            if (!Value(depth + 1))
                return false;
            SkipSpace();
            if (Take(']'))
                return true;
            if (!Take(','))
                return Fail("a comma or the end of an array was expected");
        }
    }

    // Any value, skipped.
    bool Value(int depth)
    {
        switch (Peek()) {
        case '{':
            return Object(depth, nullptr, nullptr);
        case '[':
            return Array(depth);
        case '"': {
            // Read into a throw-away string so that bad escapes and a missing end are found in
            // skipped members too.
            std::string ignored;
            return String(&ignored);
        }
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
    }

    bool Word(const char* word)
    {
        for (const char* c = word; *c; ++c)
            if (!Take(*c))
                return Fail("an unknown word");
        return true;
    }

    bool Digits()
    {
        if (m_p >= m_end || *m_p < '0' || *m_p > '9')
            return false;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return true;
    }

    bool Number()
    {
        // For -1.5e+3 the steps take the sign, 1, the point with 5, then e, the plus and 3.
        // Fraction and exponent are optional, but once begun they need digits. The value is not
        // computed, as no number is kept.
        Take('-');
        if (!Digits())
            return Fail("a value was expected");
        if (Take('.') && !Digits())
            return Fail("a number without digits after its point");
        if (Take('e') || Take('E')) {
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return Fail("a number without its exponent");
        }
        return true;
    }

    bool Hex4(uint32_t* value)
    {
        // One check for all four digits lets the loop below read without testing the end again.
        if (m_end - m_p < 4)
            return Fail("a cut escape");
        *value = 0;
        // Each digit shifts the value by four bits: 00e9 goes 0, 0, 14, 14 * 16 + 9 = 233.
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = *m_p++;
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return Fail("a bad \\u escape");
            *value = *value * 16 + digit;
        }
        return true;
    }

    // One raw UTF-8 character at m_p (not '"' or '\\'); an invalid sequence
    // counts as one replacement character per byte.
    void RawCharacter(std::string* out)
    {
        const uint8_t lead = *m_p;
        int length = 0;
        uint32_t code = 0, minimum = 0;
        if (lead < 0x80) {
            ++m_p;
            AppendShown(lead, out);
            return;
        }
        // The lead byte's top bits tell the length. A stray continuation byte or a lead from 0xF8
        // up matches no case and leaves the length 0.
        if ((lead & 0xE0) == 0xC0)
            length = 2, code = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, code = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, code = lead & 0x07, minimum = 0x10000;
        if (length == 0 || m_end - m_p < length) {
            ++m_p;
            AppendUtf8(kReplacement, out);
            return;
        }
        for (int i = 1; i < length; ++i) {
            const uint8_t next = m_p[i];
            // Only the lead byte is consumed, so the byte that broke the sequence is read again on
            // its own. With C3 followed by a quote, the quote still ends the string.
            if ((next & 0xC0) != 0x80) {
                ++m_p;
                AppendUtf8(kReplacement, out);
                return;
            }
            code = (code << 6) | (next & 0x3F);
        }
        m_p += length;
        // The bytes C0 AF decode to 0x2F, which is below the minimum 0x80 for two bytes, so they
        // do not pass as a slash.
        if (code < minimum)
            code = kReplacement; // an overlong form
        AppendShown(code, out);
    }

    bool String(std::string* out)
    {
        if (!Take('"'))
            return Fail("a string was expected");
        out->clear();
        for (;;) {
            if (m_p >= m_end)
                return Fail("a string without its end");
            const uint8_t c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            // Raw control characters fail the whole answer, as JSON demands; their escaped forms
            // become spaces below.
            if (c < 0x20)
                return Fail("a control character inside a string");
            if (c != '\\') {
                RawCharacter(out);
                continue;
            }
            ++m_p;
            if (m_p >= m_end)
                return Fail("a string without its end");
            const uint8_t e = *m_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out->push_back(static_cast<char>(e));
                break;
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                out->push_back(' ');
                break;
            case 'u': {
                uint32_t code;
                if (!Hex4(&code))
                    return false;
                // A high half counts only with a complete second escape behind it, six bytes long.
                // D83D with DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                    const uint8_t* back = m_p;
                    m_p += 2;
                    uint32_t low;
                    if (!Hex4(&low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_p = back; // a lone high half; the next escape stands alone
                }
                AppendShown(code, out);
                break;
            }
            default:
                return Fail("an unknown escape");
            }
        }
    }

    // Must stay declared before m_end: members are initialised in this order, and m_end is
    // computed from m_p.
    const uint8_t* m_p;
    const uint8_t* m_end;
    std::string m_reason;
};

} // namespace

bool ParseGeocodeAnswer(const char* data, size_t size, GeocodeAnswer* answer, std::string* reason)
{
    // Filled apart from the caller's answer, which is therefore unchanged when parsing fails.
    GeocodeAnswer parsed;
    if (!data && size)
        size = 0;
    if (size > kGeocodeAnswerMaxBytes) {
        if (reason)
            *reason = "the answer is longer than " + std::to_string(kGeocodeAnswerMaxBytes) + " bytes";
        return false;
    }
    // A null pointer comes here with size 0 and is replaced by an empty text, which then fails as
    // not being an object.
    Reader reader(data ? data : "", size);
    if (!reader.Answer(&parsed)) {
        if (reason)
            *reason = reader.Reason();
        return false;
    }
    if (answer)
        *answer = std::move(parsed);
    return true;
}

std::string GeocodeAddressText(const GeocodeAnswer& answer)
{
    if (answer.error)
        return {};
    // Trimming spaces is enough, because the parser has already turned tabs and line breaks into
    // spaces.
    auto trimmed = [](const std::string& text) {
        size_t begin = 0, end = text.size();
        while (begin < end && text[begin] == ' ')
            ++begin;
        while (end > begin && text[end - 1] == ' ')
            --end;
        return text.substr(begin, end - begin);
    };
    std::string shown = trimmed(answer.displayName);
    // A display name of nothing but spaces counts as missing, and the parts are used.
    if (!shown.empty())
        return shown;
    for (const auto& [key, value] : answer.address) {
        // The codes repeat the country and the region by name.
        if (key == "country_code" || key.rfind("ISO3166", 0) == 0)
            continue;
        const std::string part = trimmed(value);
        if (part.empty())
            continue;
        // The separator is added only before a part that will be shown. "Shennan Road", " " and
        // "Shenzhen" give "Shennan Road, Shenzhen".
        if (!shown.empty())
            shown += ", ";
        shown += part;
    }
    return shown;
}
