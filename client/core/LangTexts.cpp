/*
 * Serves texts by id from one current language, held in an atomic pointer, and builds error
 * messages and formatted texts on that lookup. The pointer does not own the language, which must
 * stay alive while a GetLangText call may be using it. A language text acts as a printf format
 * only after FormatSpecsMatch has compared it with the program's own format, because a differing
 * conversion would read the arguments wrongly.
 */
#include "client/core/LangTexts.h"

#include "client/core/ILangTexts.h"
#include "common/CommonHelpers.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

// The language handed in; read from any thread.
std::atomic<const ILangTexts*> g_texts{nullptr};

// Result codes 0 ... 86 and their text ids; 10534 is the general text.
constexpr int kErrorCodeTextIds[] = {
    10534,                                                                // 0
    10526, 10527, 10528, 10530, 10529,                                    // 1-5
    10531, 10532, 10533, 10534, 10535, 10536, 10537,                      // 6-12
    10543,                                                                // 13
    10538, 10539, 10540, 10541, 10542,                                    // 14-18
    10544, 10545,                                                         // 19-20
    10548, 10547, 10546,                                                  // 21-23
    10550, 10551,                                                         // 24-25
    10553, 10552,                                                         // 26-27
    10554, 10555, 10556, 10557, 10558, 10559, 10560, 10561, 10562, 10563, // 28-37
    10564, 10565, 10566, 10567, 10568, 10569, 10570, 10571, 10572, 10573, // 38-47
    10534, 10534,                                                         // 48-49
    10574, 10575,                                                         // 50-51
    10534,                                                                // 52
    10576,                                                                // 53
    10534, 10534, 10534, 10534, 10534, 10534, 10534, 10534,               // 54-61
    39925,                                                                // 62
    40002, 40003, 40004, 40005, 40006, 40007, 40008, 40009, 40010,        // 63-71
    10114,                                                                // 72
    39926, 39927, 39928, 39929, 39930, 39931,                             // 73-78
    10534,                                                                // 79
    40011, 40012, 40013,                                                  // 80-82
    80321, 80322, 80323, 80324,                                           // 83-86
};
// Ties the table to codes 0 to 86. GetErrorCodeTextId tests the same bound by number, so a new
// code means changing the table, this count and that test together.
static_assert(sizeof(kErrorCodeTextIds) / sizeof(kErrorCodeTextIds[0]) == 87);

constexpr int kGeneralErrorTextId = 10534;
constexpr int kErrorPrefixTextId = 10525;

// The kinds of a format's conversions, one letter each; false for a format
// that must never be used with outside text.
bool ConversionKinds(const char* format, std::string* kinds)
{
    // The result lists what the format takes from the arguments, in order: "%-5s %ld%%" gives
    // "sli".
    kinds->clear();
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // Flags do not change which argument is taken, so they are skipped. strchr also finds the
        // terminating zero, hence the test of *p before it.
        while (*p && strchr("-+ #0", *p))
            ++p;
        // A star takes an int argument of its own: "%*d" gives "ii" and so does not match "%5d",
        // which gives "i".
        if (*p == '*') {
            *kinds += 'i';
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
        // Digits before a dollar sign are an argument's position, not a width. Kinds listed in
        // text order would then not show the order in which arguments are read.
        if (*p == '$')
            return false; // positional arguments
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                *kinds += 'i';
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // The length modifier belongs to the kind because it sets the argument's size: "%ld" gives
        // "li", "%d" gives "i".
        std::string length;
        while (*p && strchr("hlLqjzt", *p))
            length += *p++;
        // At the end of the text c is zero and falls through to the last branch, so "100%" is
        // refused and p does not run past the terminator.
        char c = *p;
        char kind = 0;
        if (c == 'd' || c == 'i')
            kind = 'i';
        else if (c == 'u' || c == 'x' || c == 'X' || c == 'o')
            kind = 'u';
        else if (c && strchr("fFeEgGaA", c))
            kind = 'f';
        else if (c == 's')
            kind = 's';
        else if (c == 'c')
            kind = 'c';
        else if (c == 'p')
            kind = 'p';
        else
            return false; // %n, a cut-off format or an unknown conversion
        *kinds += length;
        *kinds += kind;
    }
    return true;
}

} // namespace

void SetLangTexts(const ILangTexts* texts)
{
    g_texts.store(texts);
}

void ForgetLangTexts(const ILangTexts* texts)
{
    // Clears the pointer only while it still holds this language. If a new language was set before
    // the old one takes itself back, the new one stays; the failed exchange merely overwrites the
    // local parameter.
    g_texts.compare_exchange_strong(texts, nullptr);
}

std::string GetLangText(int id)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread sets
    // a new language in between.
    const ILangTexts* texts = g_texts.load();
    return texts ? texts->GetText(id) : std::string();
}

int GetErrorCodeTextId(int code)
{
    if (code < 0 || code > 86)
        return kGeneralErrorTextId;
    return kErrorCodeTextIds[code];
}

std::string GetErrorCodeText(int code)
{
    return GetLangText(GetErrorCodeTextId(code));
}

std::string GetErrorMessage(int code)
{
    return GetLangText(kErrorPrefixTextId) + GetErrorCodeText(code);
}

bool FormatSpecsMatch(const std::string& text, const char* format)
{
    std::string textKinds;
    std::string formatKinds;
    // A null format is refused before it is read. The strings must be equal in order as well as in
    // content: "%s %d" does not match "%d %s".
    return format && ConversionKinds(text.c_str(), &textKinds) && ConversionKinds(format, &formatKinds) &&
           textKinds == formatKinds;
}

std::string FormatLangText(int id, const char* format, ...)
{
    std::string text = GetLangText(id);
    // A missing text is empty and would match a format without conversions, so emptiness is tested
    // separately. The chosen pointer may point into text, which therefore has to live until the
    // formatting is done.
    const char* used = FormatSpecsMatch(text, format) && !text.empty() ? text.c_str() : format;
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(used, args);
    va_end(args);
    return out;
}

std::string LangLabelValue(int labelId, const std::string& value)
{
    // A translation may change the separator, but has to keep two plain %s conversions, or the
    // built-in format is used.
    return FormatLangText(91192, "%s: %s", GetLangText(labelId).c_str(), value.c_str());
}
