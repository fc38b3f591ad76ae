// The quick fit of texts to a column: it may send a text to be laid out
// that fits, but never passes one that needs more than the width.
#include "client/controls/CTextFit.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

TEST(TextFit, NeverPassesATextWiderThanTheWidth)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("1"),
        QStringLiteral("Bus 10001"),
        QStringLiteral("2026-12-13 10:00:00"),
        QStringLiteral("AVAVAVAV To Ty Wa"),              // kerning pairs
        QStringLiteral("京A12345 超速报警"),              // Chinese
        QStringLiteral("粤B·88888（备用）"),              // full-width punctuation
        QStringLiteral("Caf\u00E9 e\u0301t\u00E9"),       // a combining accent
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), // Arabic, shaped
        QStringLiteral("emoji \U0001F68C bus"),           // a surrogate pair
        QStringLiteral("\t tab and  spaces "),
    };
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont big = QApplication::font();
    if (big.pointSize() > 0)
        big.setPointSize(big.pointSize() * 2);
    else
        big.setPixelSize(big.pixelSize() * 2);
    for (const QFont& font : {QApplication::font(), bold, big}) {
        CTextFit fit;
        fit.SetFont(font);
        const QFontMetrics metrics(font);
        for (const QString& text : texts) {
            const int laidOut = metrics.horizontalAdvance(text);
            EXPECT_EQ(laidOut, fit.Width(text)) << text.toStdString();
            bool passedAny = false;
            for (int width = 0; width <= laidOut + 40; ++width) {
                const bool within = fit.SurelyWithin(text, width);
                EXPECT_FALSE(within && laidOut > width) << text.toStdString() << " at " << width;
                passedAny = passedAny || within;
            }
            // The quick sum settles the plain texts without a layout.
            if (text == QStringLiteral("Bus 10001") || text == QStringLiteral("京A12345 超速报警")) {
                EXPECT_TRUE(passedAny) << text.toStdString();
            }
        }
    }
}

TEST(TextFit, AskedBeforeAFontItLaysEverythingOut)
{
    CTextFit fit;
    EXPECT_FALSE(fit.SurelyWithin(QStringLiteral("a"), 1000));
    fit.SetFont(QApplication::font());
    EXPECT_TRUE(fit.SurelyWithin(QStringLiteral("a"), 1000));
}
