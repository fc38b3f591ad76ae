#include "client/controls/CCollatorKeys.h"

#include <QCollator>
#include <QString>
#include <QStringList>

#include <unicode/ucol.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

const CCollatorKeys* CCollatorKeys::For(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return nullptr;
    // Null kept too: a locale whose keys failed is not opened again.
    static std::map<QString, std::unique_ptr<CCollatorKeys>> opened;
    const QString name = locale.bcp47Name();
    const auto found = opened.find(name);
    if (found != opened.end())
        return found->second.get();
    std::unique_ptr<CCollatorKeys>& keys = opened[name];
    // Qt's settings (see the header); the library spells the name with '_'.
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator =
        ucol_open(QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    keys.reset(new CCollatorKeys(collator));
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status) || !keys->OrdersAsQt(locale))
        keys.reset();
    return keys.get();
}

CCollatorKeys::CCollatorKeys(UCollator* collator) : m_collator(collator) {}

CCollatorKeys::~CCollatorKeys()
{
    ucol_close(m_collator);
}

bool CCollatorKeys::OrdersAsQt(const QLocale& locale) const
{
    // Case (strength), accents composed and not, combining marks out of
    // canonical order (normalisation), numbers (no numeric order), spaces
    // and dashes (punctuation weighed), Chinese (the locale's own order of
    // Han characters: by pinyin in Chinese, not in English) and a character
    // of no weight.
    const QStringList probes = {QString(),
                                QStringLiteral("a"),
                                QStringLiteral("A"),
                                QStringLiteral("á"),
                                QStringLiteral("a\u0301"),
                                QStringLiteral("ä"),
                                QStringLiteral("b"),
                                QStringLiteral("ab"),
                                QStringLiteral("a b"),
                                QStringLiteral("a-b"),
                                QStringLiteral("2"),
                                QStringLiteral("10"),
                                QStringLiteral("中"),
                                QStringLiteral("北"),
                                QStringLiteral("粤B·00035"),
                                QStringLiteral("京A12345"),
                                QStringLiteral("KV-00001"),
                                QStringLiteral("a\u0301\u0323"),
                                QStringLiteral("a\u0323\u0301"),
                                QString(QChar(1))};
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<std::vector<uint8_t>> keys;
    for (const QString& text : probes)
        keys.push_back(Key(text));
    auto sign = [](int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; };
    for (size_t a = 0; a < keys.size(); ++a)
        for (size_t b = 0; b < keys.size(); ++b) {
            const int byKeys = keys[a] < keys[b] ? -1 : keys[b] < keys[a] ? 1 : 0;
            if (byKeys != sign(collator.compare(probes[int(a)], probes[int(b)])))
                return false;
        }
    return true;
}

void CCollatorKeys::AppendKey(QStringView text, std::vector<uint8_t>& out) const
{
    if (text.isEmpty())
        return;
    const size_t at = out.size();
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const auto size = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
    // Room for most keys at once (a Han character takes about four bytes);
    // the library says how much a longer one needs.
    size_t room = 4 * size_t(size) + 16;
    for (;;) {
        if (out.capacity() < at + room)
            out.reserve(std::max(2 * out.capacity(), at + room));
        out.resize(at + room);
        const int32_t needed = ucol_getSortKey(m_collator, units, size, out.data() + at, int32_t(room));
        if (needed <= 0) {
            out.resize(at);
            return;
        }
        if (size_t(needed) <= room) {
            // Without the closing zero.
            out.resize(at + size_t(needed) - 1);
            return;
        }
        room = size_t(needed);
    }
}

std::vector<uint8_t> CCollatorKeys::Key(QStringView text) const
{
    std::vector<uint8_t> key;
    AppendKey(text, key);
    return key;
}
