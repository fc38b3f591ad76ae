// The report list's order as its arrow shows it: the ASCII collation keys
// against Qt's collator, the kinds of texts (numbers with units, negative
// numbers, dates with four-digit years), a sorted list that keeps its order
// as rows come and cells change, and a list that offers no sort.
#include "client/controls/CAsciiCollation.h"
#include "client/controls/CXListCtrl.h"
#include "testsupport/EventLoopWait.h"

#include <QCollator>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Texts of every kind of ASCII character the collator weighs apart: case,
// digits, punctuation and symbols, spaces and controls (weighed and not),
// prefixes, and Chinese texts (no key).
QStringList CollationTable()
{
    QStringList texts = {
        "Bus 12", "bus 12", "BUS 12",   "Bus12",    "Bus-12",   "Bus_12",   "bus-12", "Bus 2", "Bus 1 2", "a",
        "A",      "b",      "B",        "ab",       "aB",       "Ab",       "AB",     "abc",   "a b",     "a-b",
        "a_b",    "a.b",    "a,b",      "",         " ",        "  ",       "\t",     "\n",    "x\ty",    "-",
        "_",      ".",      "0",        "1",        "10",       "9",        "09",     "1.5",   "a1",      "a10",
        "a2",     "A1",     "KV-00001", "KV-00010", "kv-00001", "KV 00001", "z",      "Z",     "zz",      "Zz"};
    for (char c = 0x20; c < 0x7F; ++c)
        texts << QString(QChar(c)) << QStringLiteral("a") + QChar(c) + QStringLiteral("b");
    for (int c : {0x00, 0x01, 0x08, 0x0B, 0x0C, 0x0D, 0x1F, 0x7F})
        texts << QString(QChar(c)) << QStringLiteral("a") + QChar(c) + QStringLiteral("b");
    texts << QStringLiteral("车辆 京A1") << QStringLiteral("京A12345") << QStringLiteral("粤B 00001")
          << QStringLiteral("Bus 京") << QStringLiteral("Äpfel") << QStringLiteral("café");
    return texts;
}

// Random texts over the whole ASCII range, mostly printable.
QStringList RandomAsciiTexts(int count)
{
    std::mt19937 random(70);
    const QString common = QStringLiteral("aAbBzZ019 -_.,:/()");
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int size = int(random() % 7);
        for (int k = 0; k < size; ++k)
            text += random() % 4 ? common[int(random() % common.size())] : QChar(char16_t(random() % 128));
        texts << text;
    }
    return texts;
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

const QLocale kLocales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                            QLocale(QLocale::English, QLocale::UnitedKingdom),
                            QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Chinese, QLocale::Taiwan)};

struct LocaleKept {
    QLocale before;
    ~LocaleKept() { QLocale::setDefault(before); }
};

} // namespace

// Two ASCII texts' keys compare as the collator compares the texts, in
// every locale the table serves; texts past ASCII have no key.
TEST(AsciiCollation, KeysCompareAsTheCollatorDoes)
{
    const QStringList texts = CollationTable() + RandomAsciiTexts(300);
    for (const QLocale& locale : kLocales) {
        const CAsciiCollation* table = CAsciiCollation::For(locale);
        ASSERT_NE(nullptr, table) << locale.name().toStdString();
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        // The collator's sort keys, by which the list sorted every text
        // (its compare() puts the empty text before any other, even one of
        // characters without weight).
        std::vector<std::vector<char16_t>> keys;
        std::vector<QCollatorSortKey> collated;
        QStringList ascii;
        for (const QString& text : texts) {
            if (!CAsciiCollation::IsAscii(text)) {
                EXPECT_TRUE(table->Key(text).empty()) << text.toStdString();
                continue;
            }
            ascii << text;
            keys.push_back(table->Key(text));
            collated.push_back(collator.sortKey(text));
        }
        int wrong = 0;
        for (int a = 0; a < ascii.size() && wrong < 10; ++a)
            for (int b = 0; b < ascii.size() && wrong < 10; ++b) {
                const int expected = Sign(collated[size_t(a)].compare(collated[size_t(b)]));
                if (!ascii[a].isEmpty() && !ascii[b].isEmpty()) {
                    EXPECT_EQ(expected, Sign(collator.compare(ascii[a], ascii[b])));
                }
                const auto& x = keys[size_t(a)];
                const auto& y = keys[size_t(b)];
                const int got = x == y                                                                 ? 0
                                : std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()) ? -1
                                                                                                       : 1;
                if (got != expected) {
                    ++wrong;
                    ADD_FAILURE() << locale.name().toStdString() << ": \"" << ascii[a].toStdString() << "\" vs \""
                                  << ascii[b].toStdString() << "\": collator " << expected << ", keys " << got;
                }
            }
    }
    // Other languages (some tailor ASCII letters: "aa" in Danish) go to the
    // collator.
    EXPECT_EQ(nullptr, CAsciiCollation::For(QLocale(QLocale::Danish, QLocale::Denmark)));
    EXPECT_EQ(nullptr, CAsciiCollation::For(QLocale::c()));
}

// A list sorts a column of texts in the operator's locale as the collator
// orders them: all ASCII (the table's keys) and with Chinese among them
// (collation keys), also after a cell changes to a text past ASCII.
TEST(XListCtrl, SortsTextsInTheLocaleAsTheCollatorDoes)
{
    LocaleKept kept;
    const QStringList ascii = CollationTable().filter(QRegularExpression("^[\\x00-\\x7f]*$")) + RandomAsciiTexts(200);
    const QStringList mixed = CollationTable();
    for (const QLocale& locale : kLocales) {
        QLocale::setDefault(locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        for (const QStringList& texts : {ascii, mixed}) {
            CXListCtrl list;
            list.InsertColumn(0, "text");
            for (int r = 0; r < texts.size(); ++r)
                list.InsertItem(r, texts[r]);
            for (bool ascending : {true, false}) {
                list.SortByColumn(0, ascending);
                // Numbers first, then date-times, then texts by the collator.
                for (int r = 1; r < list.GetItemCount(); ++r) {
                    const QString a = list.GetItemText(r - 1, 0), b = list.GetItemText(r, 0);
                    const auto ka = CXListCtrl::ClassifyText(a), kb = CXListCtrl::ClassifyText(b);
                    if (ka != kb || ka != CXListCtrl::SortKind::Text) {
                        EXPECT_TRUE(ascending ? ka <= kb : ka >= kb) << r;
                        continue;
                    }
                    const int c = collator.compare(a, b);
                    EXPECT_TRUE(ascending ? c <= 0 : c >= 0) << locale.name().toStdString() << " row " << r << ": \""
                                                             << a.toStdString() << "\" \"" << b.toStdString() << "\"";
                }
            }
            // A cell now past ASCII: the column goes to the collator.
            list.SetItemText(3, 0, QStringLiteral("京A0"));
            list.SortByColumn(0, true);
            for (int r = 1; r < list.GetItemCount(); ++r) {
                const QString a = list.GetItemText(r - 1, 0), b = list.GetItemText(r, 0);
                if (CXListCtrl::ClassifyText(a) == CXListCtrl::SortKind::Text &&
                    CXListCtrl::ClassifyText(b) == CXListCtrl::SortKind::Text) {
                    EXPECT_LE(collator.compare(a, b), 0) << r << " " << a.toStdString() << " " << b.toStdString();
                }
            }
        }
    }
}

// Numbers sort as numbers, also negative ones and ones with a unit; dates
// as dates, also with four-digit years.
TEST(XListCtrl, NumbersWithUnitsAndLongDatesSortByValue)
{
    const struct {
        QStringList texts;
        QStringList expected;
    } cases[] = {
        {{"25.1", "0.1", "100", "17.3", "9"}, {"0.1", "9", "17.3", "25.1", "100"}},
        {{"25.1km/h", "0.1km/h", "100km/h", "17.3 km/h"}, {"0.1km/h", "17.3 km/h", "25.1km/h", "100km/h"}},
        {{"12%", "5%", "100%"}, {"5%", "12%", "100%"}},
        {{"5号车", "12号车", "Bus"}, {"5号车", "12号车", "Bus"}},
        {{"-113.5", "2.25", "-0.5", "0"}, {"-113.5", "-0.5", "0", "2.25"}},
        {{"-", "3", "-km"}, {"3", "-", "-km"}},
        {{"2026-12-15 08:00:00", "2026-03-04 05:06:07", "2025-12-31 23:59:59"},
         {"2025-12-31 23:59:59", "2026-03-04 05:06:07", "2026-12-15 08:00:00"}},
        {{"26-12-15 08:00:00", "2025-12-31 23:59:59"}, {"2025-12-31 23:59:59", "26-12-15 08:00:00"}},
        // Not numbers: digits in the unit, a unit too long.
        {{"1.2.3", "12:00", "1e5"}, {"1.2.3", "12:00", "1e5"}},
    };
    LocaleKept kept;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases) {
        CXListCtrl list;
        list.InsertColumn(0, "value");
        for (int r = 0; r < c.texts.size(); ++r)
            list.InsertItem(r, c.texts[r]);
        list.SortByColumn(0, TRUE);
        QStringList got;
        for (int r = 0; r < list.GetItemCount(); ++r)
            got << list.GetItemText(r, 0);
        EXPECT_EQ(c.expected, got) << c.texts.join('|').toStdString();
    }
    EXPECT_EQ(CXListCtrl::SortKind::Text, CXListCtrl::ClassifyText("3 vehicles went offline"));
}

namespace {

struct SortedList {
    CXListCtrl list;
    int sorts = 0; // afterSort calls
    explicit SortedList(bool sortable)
    {
        for (const char* title : {"vehicle", "speed", "data", "state"})
            list.InsertColumn(list.GetColumnCount(), title);
        list.SetHiddenColumns(2, 3);
        list.SetSortable(sortable);
        list.afterSort = [this] { ++sorts; };
        const QStringList names{"Bus 3", "Bus 1", "Bus 4", "Bus 2"};
        const QStringList speeds{"25.1", "0.1", "0.1", "17.3"};
        for (int r = 0; r < names.size(); ++r)
            list.InsertRow(r, {names[r], speeds[r]}, 100 + r);
        list.resize(400, 200);
        list.show();
    }
    QStringList Column(int column) const
    {
        QStringList out;
        for (int r = 0; r < list.GetItemCount(); ++r)
            out << list.GetItemText(r, column);
        return out;
    }
    void Click(int column)
    {
        CSortHeaderCtrl* header = list.GetSortHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

bool InOrder(const QStringList& texts)
{
    QList<double> values;
    for (const QString& text : texts)
        values << text.toDouble();
    return std::is_sorted(values.begin(), values.end());
}

} // namespace

// A sorted list keeps the order its arrow shows: rows that come later and
// cells of the sorted column that change are sorted into place once the
// change is done, and the owner hears of each sort.
TEST(XListCtrl, ASortedListKeepsItsOrderAsRowsComeAndChange)
{
    SortedList sorted(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sorted.list));
    CXListCtrl& list = sorted.list;
    sorted.Click(1);
    ASSERT_EQ(QStringList({"0.1", "0.1", "17.3", "25.1"}), sorted.Column(1));
    EXPECT_EQ(QStringList({"Bus 1", "Bus 4", "Bus 2", "Bus 3"}), sorted.Column(0));
    EXPECT_TRUE(list.IsSorted());
    EXPECT_TRUE(list.GetSortHeader()->isSortIndicatorShown());
    const int sorts = sorted.sorts;
    EXPECT_GE(sorts, 1);

    // Rows come (whole, and empty then filled), a speed changes.
    list.InsertRow(0, {"Bus 5", "99"}, 104);
    const int row = list.InsertItem(0, "Bus 6");
    list.SetItemText(row, 1, "5.5");
    list.SetItemText(list.GetItemCount() - 1, 1, "0.05");
    EXPECT_TRUE(WaitFor([&] { return InOrder(sorted.Column(1)) && sorted.sorts > sorts; }))
        << sorted.Column(1).join(' ').toStdString();
    EXPECT_EQ(QStringList({"0.05", "0.1", "0.1", "5.5", "17.3", "99"}), sorted.Column(1));
    // Each row's data goes with it.
    const std::map<QString, int> data{{"Bus 3", 100}, {"Bus 1", 101}, {"Bus 4", 102},
                                      {"Bus 2", 103}, {"Bus 5", 104}, {"Bus 6", 0}};
    for (int r = 0; r < list.GetItemCount(); ++r)
        EXPECT_EQ(data.at(list.GetItemText(r, 0)), list.GetRowData(r)) << r;

    // The other way, then by vehicle: the same.
    sorted.Click(1);
    list.SetItemText(0, 1, "1");
    EXPECT_TRUE(WaitFor([&] { return sorted.Column(1).first() == "17.3"; }));
    EXPECT_EQ(QStringList({"17.3", "5.5", "1", "0.1", "0.1", "0.05"}), sorted.Column(1));
    sorted.Click(0);
    list.InsertRow(2, {"Bus 0", "3"}, 99);
    EXPECT_TRUE(WaitFor([&] { return sorted.Column(0).first() == "Bus 0"; }));
    QStringList names = sorted.Column(0);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.join('|').toStdString();
    EXPECT_EQ(0, list.GetSortColumn());
    EXPECT_EQ(0, list.GetSortHeader()->sortIndicatorSection());
}

// A list its owner leaves unsortable takes no click on its titles, shows no
// arrow and keeps the rows where its owner puts them; one column of a
// sortable list can be left out the same way.
TEST(XListCtrl, AListThatKeepsItsOwnOrderOffersNoSort)
{
    SortedList unsortable(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&unsortable.list));
    const QStringList before = unsortable.Column(0);
    EXPECT_FALSE(unsortable.list.GetSortHeader()->sectionsClickable());
    unsortable.Click(0);
    emit unsortable.list.GetSortHeader()->sectionClicked(1);
    EXPECT_EQ(before, unsortable.Column(0));
    EXPECT_FALSE(unsortable.list.IsSorted());
    EXPECT_FALSE(unsortable.list.GetSortHeader()->isSortIndicatorShown());
    EXPECT_EQ(0, unsortable.sorts);
    unsortable.list.InsertRow(0, {"Bus 9", "1"}, 109);
    QCoreApplication::processEvents();
    EXPECT_EQ("Bus 9", unsortable.list.GetItemText(0, 0));

    SortedList sortable(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sortable.list));
    sortable.list.SetColumnSortable(0, false);
    sortable.Click(0);
    EXPECT_FALSE(sortable.list.IsSorted());
    EXPECT_EQ(before, sortable.Column(0));
    sortable.Click(1);
    EXPECT_TRUE(sortable.list.IsSorted());
    // Turned off: the arrow goes, the rows stay.
    const QStringList sortedRows = sortable.Column(0);
    sortable.list.SetSortable(false);
    EXPECT_FALSE(sortable.list.GetSortHeader()->isSortIndicatorShown());
    sortable.list.InsertRow(0, {"Bus 9", "1"}, 109);
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringList{"Bus 9"} + sortedRows, sortable.Column(0));
}
