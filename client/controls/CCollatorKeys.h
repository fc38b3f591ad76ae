// The sort keys of Qt's case-sensitive collator of a locale, made by the
// collation library Qt's collator is built on (ICU), with Qt's settings,
// and written one after another into one buffer of bytes.
//
// A QCollatorSortKey holds its bytes in memory of its own: two allocations
// to make one, and two pointers to follow into memory scattered over the
// heap for each comparison of a sort. These are the same bytes, appended
// to the caller's buffer: keys compare byte by byte (a shorter key that is
// the start of a longer one first) as the collator compares the texts.
//
// Qt's collator opens the library's collation of the locale's BCP 47 name
// and sets canonical normalisation on, the locale's own strength (tertiary:
// case counts), no numeric order and punctuation not ignored; so does this.
// For() checks the keys against Qt's collator over a set of texts that tell
// those settings apart and gives none when they disagree (a Qt built
// another way): the list then asks Qt's collator.
//
// Not for the C locale, whose collator compares code points without the
// library (For() gives none).
//
// User-interface thread only (the collations are kept for the process).
#pragma once

#include <QLocale>
#include <QStringView>

#include <cstdint>
#include <vector>

struct UCollator;

class CCollatorKeys {
public:
    // The keys of the locale, opened at the first call; null for the C
    // locale and for one whose keys would not order as Qt's collator.
    static const CCollatorKeys* For(const QLocale& locale);

    ~CCollatorKeys();
    CCollatorKeys(const CCollatorKeys&) = delete;
    CCollatorKeys& operator=(const CCollatorKeys&) = delete;

    // Appends the key of text to out, without the key's closing zero (the
    // bytes before it are never zero). The empty text's key is empty: Qt's
    // collator puts it before any other text, also one of characters of no
    // weight, whose key holds the level separators.
    void AppendKey(QStringView text, std::vector<uint8_t>& out) const;
    std::vector<uint8_t> Key(QStringView text) const;

private:
    explicit CCollatorKeys(UCollator* collator);
    // Whether the keys order the probe texts as Qt's collator of the locale.
    bool OrdersAsQt(const QLocale& locale) const;

    UCollator* m_collator;
};
