#include "client/controls/CAsciiCollation.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>

const CAsciiCollation* CAsciiCollation::For(const QLocale& locale)
{
    if (locale.language() != QLocale::English && locale.language() != QLocale::Chinese)
        return nullptr;
    static std::map<QString, std::unique_ptr<CAsciiCollation>> tables;
    std::unique_ptr<CAsciiCollation>& table = tables[locale.name()];
    if (!table)
        table.reset(new CAsciiCollation(locale));
    return table.get();
}

CAsciiCollation::CAsciiCollation(const QLocale& locale)
{
    // The list's collator (case-sensitive) and one that leaves case out:
    // two characters it finds equal differ only in case.
    QCollator sensitive(locale);
    sensitive.setCaseSensitivity(Qt::CaseSensitive);
    QCollator insensitive(locale);
    insensitive.setCaseSensitivity(Qt::CaseInsensitive);
    auto text = [](int c) { return QString(QChar(char16_t(c))); };
    // A character of no weight leaves a text equal to the text without it
    // (asked inside a text: the collator tells any text from the empty one).
    std::vector<int> weighed;
    for (int c = 0; c < 128; ++c)
        if (sensitive.compare(QStringLiteral("a") + QChar(char16_t(c)) + QStringLiteral("b"), QStringLiteral("ab")) !=
            0)
            weighed.push_back(c);
    std::stable_sort(weighed.begin(), weighed.end(),
                     [&](int a, int b) { return sensitive.compare(text(a), text(b)) < 0; });
    // In the collator's order, a character equal to the one before when
    // case is left out shares its primary rank; the case rank counts the
    // steps within the rank.
    int primary = 1;
    int caseRank = 1;
    for (size_t i = 0; i < weighed.size(); ++i) {
        const int c = weighed[i];
        if (i == 0 || insensitive.compare(text(weighed[i - 1]), text(c)) != 0) {
            ++primary;
            caseRank = 1;
        } else if (sensitive.compare(text(weighed[i - 1]), text(c)) != 0) {
            ++caseRank;
        }
        m_primary[size_t(c)] = uint8_t(primary);
        m_case[size_t(c)] = uint8_t(caseRank);
    }
}

bool CAsciiCollation::IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

bool CAsciiCollation::AppendKey(QStringView text, std::vector<char16_t>& out) const
{
    if (!IsAscii(text))
        return false;
    const size_t at = out.size();
    out.resize(at + 2 * size_t(text.size()) + 1);
    char16_t* primary = out.data() + at;
    for (QChar c : text)
        if (const uint8_t rank = m_primary[c.unicode()])
            *primary++ = rank;
    // Below every primary rank: a text whose ranks begin another's comes
    // first; equal ranks go on to the case.
    *primary++ = 1;
    for (QChar c : text)
        if (m_primary[c.unicode()] != 0)
            *primary++ = m_case[c.unicode()];
    out.resize(size_t(primary - out.data()));
    return true;
}

std::vector<char16_t> CAsciiCollation::Key(QStringView text) const
{
    std::vector<char16_t> key;
    AppendKey(text, key);
    return key;
}
