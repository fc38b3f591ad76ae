// The collator's keys against Qt's collator: the keys of texts of every kind
// an operator's list holds (Chinese, Chinese beside ASCII, digits, case,
// accents composed and not, marks out of order, characters past U+FFFF,
// the empty text) compare as the collator compares the texts, and a list
// sorts them exactly as a stable sort by the collator's compare() does in
// the C, en_US and zh_CN locales.
#include "client/controls/CCollatorKeys.h"
#include "client/controls/CXListCtrl.h"

#include <QCollator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

QStringList FleetTextTable()
{
    return {// The demo fleets' plates and names, other provinces, lines.
            "粤B·00035", "粤B·00305", "粤B·10035", "粤B00035", "粤b·00035", "京A12345", "京A1234", "京a12345",
            "沪C00001", "KV-00001", "KV-00010", "kv-00001", "Bus 12", "bus 12", "Bus 2", "2路", "12路", "2路大道",
            "总站", "王伟", "王伟 12路", "李芳", "张磊", "车场", "北门", "中", "北", "一", "乙", "车辆 京A1", "Bus 京",
            "京 Bus",
            // Digits, case, spaces and punctuation.
            "a", "A", "b", "B", "ab", "aB", "Ab", "a b", "a-b", "a_b", "a.b", "1a", "10a", "2a", "a1", "a10", "a2", " ",
            "-", "_", ".", "·", "：", "（1）", "(1)",
            // Accents, composed and decomposed, and marks out of their
            // canonical order; other scripts; past U+FFFF; controls.
            "café", "cafe\u0301", "cafe", "Café", "Äpfel", "Apfel", "apfel", "ä", "a\u0308", "a\u0301\u0323",
            "a\u0323\u0301", "ḁ", "Ω", "ω", "Я", "я", "한국", "かな", "カナ", "ไทย", "\U0001F600", "a\U0001F600",
            "\U00020000", "𠀀b", "a\u0001b", "\u0001", "\t",
            // Long texts that share their first sixteen key bytes and more.
            "粤B·00035 王伟 2路 总站 北门", "粤B·00035 王伟 2路 总站 北门 1", "粤B·00035 王伟 2路 总站 南门",
            "Bus 12 line 4 depot north gate A", "Bus 12 line 4 depot north gate a", "Bus 12 line 4 depot north gate"};
}

// Random texts over the letters of the table.
QStringList RandomFleetTexts(int count)
{
    QString letters;
    for (const QString& text : FleetTextTable())
        for (QChar c : text)
            if (!c.isSurrogate() && !letters.contains(c))
                letters += c;
    std::mt19937 random(70);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int size = 1 + int(random() % 9);
        for (int k = 0; k < size; ++k)
            text += letters[int(random() % letters.size())];
        texts << text;
    }
    return texts;
}

int SignOf(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

const QLocale kUsEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kChinaChinese(QLocale::Chinese, QLocale::China);

struct DefaultLocaleKept {
    QLocale before;
    ~DefaultLocaleKept() { QLocale::setDefault(before); }
};

} // namespace

// Two texts' keys compare as the collator compares the texts, also the
// empty text (before any other, also one of characters of no weight).
TEST(CollatorKeys, KeysCompareAsTheCollatorDoes)
{
    const QStringList texts = FleetTextTable() + RandomFleetTexts(300) + QStringList{QString()};
    for (const QLocale& locale : {kUsEnglish, kChinaChinese, QLocale(QLocale::Chinese, QLocale::Taiwan),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        const CCollatorKeys* keys = CCollatorKeys::For(locale);
        ASSERT_NE(nullptr, keys) << locale.name().toStdString();
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        std::vector<std::vector<uint8_t>> key;
        for (const QString& text : texts)
            key.push_back(keys->Key(text));
        int wrong = 0;
        for (int a = 0; a < texts.size() && wrong < 10; ++a)
            for (int b = 0; b < texts.size() && wrong < 10; ++b) {
                const int expected = SignOf(collator.compare(texts[a], texts[b]));
                const auto& x = key[size_t(a)];
                const auto& y = key[size_t(b)];
                const int got = x < y ? -1 : y < x ? 1 : 0;
                if (got != expected) {
                    ++wrong;
                    ADD_FAILURE() << locale.name().toStdString() << ": \"" << texts[a].toStdString() << "\" vs \""
                                  << texts[b].toStdString() << "\": collator " << expected << ", keys " << got;
                }
            }
    }
    EXPECT_EQ(nullptr, CCollatorKeys::For(QLocale::c()));
}

// A list of texts sorted is exactly the stable sort of the texts by the
// collator's compare(), both ways and after a few cells changed, in the
// C, en_US and zh_CN locales; with ASCII texts only (the ASCII table's
// keys) and with texts past ASCII (the collator's keys). In the C locale
// only texts of U+FFFF and below: past it the C collator's compare()
// orders by UTF-16 units, its sort keys (and the list, as before) by code
// points.
TEST(XListCtrl, SortsExactlyAsTheCollatorComparesInEachLocale)
{
    DefaultLocaleKept kept;
    QStringList all;
    for (const QString& text : FleetTextTable() + RandomFleetTexts(1500))
        if (CXListCtrl::ClassifyText(text) == CXListCtrl::SortKind::Text)
            all << text;
    const QStringList ascii = all.filter(QRegularExpression("^[\\x00-\\x7f]*$"));
    QStringList bmp;
    for (const QString& text : all)
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
            bmp << text;
    for (const QLocale& locale : {QLocale::c(), kUsEnglish, kChinaChinese}) {
        QLocale::setDefault(locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const bool c = locale.language() == QLocale::C;
        for (const QStringList& texts : {ascii, c ? bmp : all}) {
            CXListCtrl list;
            list.InsertColumn(0, "text");
            for (int r = 0; r < texts.size(); ++r)
                list.InsertItem(r, texts[r]);
            auto column = [&list] {
                QStringList out;
                for (int r = 0; r < list.GetItemCount(); ++r)
                    out << list.GetItemText(r, 0);
                return out;
            };
            // Up, down (by the keys kept), and up again after a few cells
            // changed (their keys read again, one past ASCII among them):
            // each time the stable sort of the rows in their order before.
            for (int step = 0; step < 3; ++step) {
                if (step == 2) {
                    const QStringList changed = {"粤B·0003", "京A1", "a", "Ω", "王伟 3路"};
                    for (int i = 0; i < changed.size(); ++i)
                        list.SetItemText((i * 37) % list.GetItemCount(), 0, changed[i]);
                }
                const bool ascending = step != 1;
                QStringList expected = column();
                std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
                    return ascending ? collator.compare(a, b) < 0 : collator.compare(b, a) < 0;
                });
                list.SortByColumn(0, ascending);
                const QStringList got = column();
                ASSERT_EQ(expected.size(), got.size());
                for (int r = 0; r < got.size(); ++r)
                    ASSERT_EQ(expected[r].toStdString(), got[r].toStdString())
                        << locale.name().toStdString() << " step " << step << " row " << r << " of " << texts.size();
            }
        }
    }
}
