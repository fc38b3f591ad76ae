// Whether a text fits a width in a font, asked for every cell of long
// lists whose columns grow to their texts. Laying a text out (shaping) costs
// microseconds; adding up its characters' advances costs a few table
// look-ups. A text is laid out only when that sum does not already leave
// room for it, so a list of 30,000 rows does not shape every cell of it.
//
// The sum stands for the laid-out width of texts of the scripts drawn one
// character after another (Latin, Greek, Cyrillic, Chinese and their
// punctuation), where kerning only narrows a pair; a text with any other
// character is always laid out.
//
// Threads: the user-interface thread.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <optional>

class CTextFit {
public:
    // Measures in `font` from now on (the kept advances go when it changes).
    void SetFont(const QFont& font);
    // True when the sum of the text's advances, rounded, is at most
    // `width`; false when it may need more (Width() tells).
    bool SurelyWithin(const QString& text, int width);
    // The text's laid-out width in pixels, as QFontMetrics gives it.
    int Width(const QString& text) const;

private:
    qreal Advance(char16_t c);

    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
    std::array<qreal, 256> m_latin1{};
    std::array<bool, 256> m_latin1Known{};
    QHash<char16_t, qreal> m_others;
};
