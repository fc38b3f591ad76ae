// The order Qt's collator gives ASCII texts, without the collator: a key of
// small numbers per text that compares, unit by unit (a shorter key that is
// the start of a longer one first), as the collator compares the texts.
//
// The collator compares texts level by level: first the primary weights of
// their characters (letters, digits, punctuation; case left out), then, when
// those are all equal, the case of each character. In the locales this
// serves every ASCII character has one weight at each level, whatever its
// neighbours (no two letters that collate as one), and characters of no
// weight (most control characters) count for nothing. The key of a text is
// therefore its characters' primary ranks, a separator below any rank, then
// their case ranks. The ranks are read from the collator itself, one
// character at a time, when the table of a locale is first asked for.
//
// Only for the languages whose order of ASCII texts is known to be so
// (English and Chinese, as the tests show against the collator over a table
// of texts); For() gives none for any other, whose texts then go to the
// collator.
//
// User-interface thread only (the tables are kept for the process).
#pragma once

#include <QLocale>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

class CAsciiCollation {
public:
    // The table of the locale, made at the first call; null for a locale
    // it does not serve.
    static const CAsciiCollation* For(const QLocale& locale);

    // Appends the key of text to out and returns true; false (out as it
    // was) for a text with a character past ASCII.
    bool AppendKey(QStringView text, std::vector<char16_t>& out) const;
    // The key of a text (empty for a text past ASCII and for the empty
    // text: ask IsAscii to tell them apart).
    std::vector<char16_t> Key(QStringView text) const;
    static bool IsAscii(QStringView text);

private:
    explicit CAsciiCollation(const QLocale& locale);
    // 0: no weight; otherwise 2 and up, equal for characters the collator
    // tells apart only by case.
    std::array<uint8_t, 128> m_primary{};
    // 1 and up: the order of the characters of one primary rank.
    std::array<uint8_t, 128> m_case{};
};
