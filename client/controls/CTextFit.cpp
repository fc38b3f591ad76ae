#include "client/controls/CTextFit.h"

#include <QFontMetrics>

namespace {

// Characters drawn one after another with their own advance (no combining
// marks, joiners or direction controls).
bool IsSimple(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0300) || (c >= 0x0370 && c < 0x0483) ||
           (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F) || (c >= 0x3000 && c < 0x302A) ||
           (c >= 0x3030 && c < 0x3040) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xFF01 && c < 0xFF61);
}

} // namespace

void CTextFit::SetFont(const QFont& font)
{
    if (m_metrics && font == m_font)
        return;
    m_font = font;
    m_metrics.emplace(font);
    m_latin1Known.fill(false);
    m_others.clear();
}

qreal CTextFit::Advance(char16_t c)
{
    if (c < 256) {
        if (!m_latin1Known[c]) {
            m_latin1[c] = m_metrics->horizontalAdvance(QChar(c));
            m_latin1Known[c] = true;
        }
        return m_latin1[c];
    }
    auto it = m_others.constFind(c);
    if (it != m_others.constEnd())
        return *it;
    const qreal advance = m_metrics->horizontalAdvance(QChar(c));
    m_others.insert(c, advance);
    return advance;
}

bool CTextFit::SurelyWithin(const QString& text, int width)
{
    if (!m_metrics)
        return false;
    qreal sum = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!IsSimple(c))
            return false;
        sum += Advance(c);
        if (sum > width + 0.5)
            return false;
    }
    // The laid-out width is rounded as the sum is: a text as wide as the
    // one its column was widened to still fits without a layout.
    return qRound(sum) <= width;
}

int CTextFit::Width(const QString& text) const
{
    return QFontMetrics(m_font).horizontalAdvance(text);
}
