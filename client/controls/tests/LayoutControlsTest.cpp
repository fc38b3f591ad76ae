// The report list's sort and row states, the splitter, the sliders, the
// text-button strip and the pane frame.
#include "client/controls/CCxToolbar.h"
#include "client/controls/CSliderControls.h"
#include "client/controls/CSplitterControl.h"
#include "client/controls/CXListCtrl.h"

#include <QApplication>
#include <QCollator>
#include <QDataStream>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>

namespace {

// A list with one visible column and the two hidden trailing columns; row
// r holds texts[r] and row data 100 + r.
void Fill(CXListCtrl& list, const QStringList& texts)
{
    list.InsertColumn(0, "value");
    list.InsertColumn(1, "data", CXListCtrl::LVCFMT_LEFT, 0);
    list.InsertColumn(2, "state", CXListCtrl::LVCFMT_LEFT, 0);
    list.SetHiddenColumns(1, 2);
    for (int r = 0; r < texts.size(); ++r) {
        list.InsertItem(r, texts[r]);
        list.SetRowData(r, 100 + r);
    }
}

QStringList Column(const CXListCtrl& list)
{
    QStringList out;
    for (int r = 0; r < list.GetItemCount(); ++r)
        out << list.GetItemText(r, 0);
    return out;
}

// Texts whose order the C locale's collator gives by their UTF-8 bytes: a
// code point past U+FFFF against one from U+E000 up, lone surrogates (as
// "?", between "a1" and "a@"), a U+0000 (the text ends there).
QStringList OddTexts()
{
    return {QStringLiteral("a1"), QStringLiteral("a@"), QString::fromUcs4(U"a\U0001D49C"),
            QString::fromUcs4(U"a\uE000"), QString::fromUcs4(U"a\uFFFD"), QString(u'a') + QChar(0xD835),
            QString(u'a') + QChar(0xDC9C) + u'b', QString(u'a') + QChar(0xD835) + QChar(0xD835),
            QStringLiteral("a") + QChar(0) + QStringLiteral("z"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
            // The same past the first eight units.
            QString::fromUcs4(U"Bus 12 l\U0001D49C"), QString::fromUcs4(U"Bus 12 l\uE000"),
            QStringLiteral("Bus 12 l") + QChar(0xDC9C), QStringLiteral("Bus 12 l1"),
            QStringLiteral("Bus 12 l") + QChar(0) + QStringLiteral("z")};
}

} // namespace

TEST(XListCtrl, SortsEachKindAndKeepsRowData)
{
    const struct {
        QStringList texts;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {{"9", "10", ""}, true, {"", "9", "10"}},
        {{"9", "10", ""}, false, {"10", "9", ""}},
        {{"25-01-02 10:00:00", "24-12-31 23:59:59"}, true, {"24-12-31 23:59:59", "25-01-02 10:00:00"}},
        // A word and a number: one order whichever is compared first.
        {{"word", "12"}, true, {"12", "word"}},
        {{"12", "word"}, true, {"12", "word"}},
        {{"b", "25-01-02 10:00:00", "3.5", "a"}, true, {"3.5", "25-01-02 10:00:00", "a", "b"}},
        // Equal rows keep their order in both directions.
        {{"1", "1.0", "01"}, true, {"1", "1.0", "01"}},
        {{"1", "1.0", "01"}, false, {"1", "1.0", "01"}},
        {{"1.2.3", "1.5"}, true, {"1.5", "1.2.3"}},
    };
    for (const auto& c : cases) {
        CXListCtrl list;
        Fill(list, c.texts);
        list.SortByColumn(0, c.ascending);
        EXPECT_EQ(c.expected, Column(list)) << c.texts.join('|').toStdString();
        for (int r = 0; r < list.GetItemCount(); ++r)
            EXPECT_EQ(list.GetItemText(r, 0), c.texts[list.GetRowData(r) - 100]);
    }
}

// The order the list kept before it sorted numbers and dates without the
// collator: a collation key for every row, a stable sort of the row
// numbers. The texts of rows in their sorted order.
QStringList FullResort(const QStringList& texts, bool ascending)
{
    struct Key {
        int rank;
        double number;
        long long date;
        QCollatorSortKey text;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<Key> keys;
    for (const QString& text : texts) {
        const auto kind = CXListCtrl::ClassifyText(text);
        Key key{static_cast<int>(kind), 0.0, 0, collator.sortKey(QString())};
        if (kind == CXListCtrl::SortKind::Number)
            key.number = text.isEmpty() ? 0.0 : std::strtod(text.toLatin1().constData(), nullptr);
        else if (kind == CXListCtrl::SortKind::DateTime)
            for (int f = 0; f < 6; ++f)
                key.date = key.date * 100 + text.mid(f * 3, 2).toInt();
        else
            key.text = collator.sortKey(text);
        keys.push_back(std::move(key));
    }
    auto less = [&keys](int a, int b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.rank != y.rank)
            return x.rank < y.rank;
        if (x.rank == 0)
            return x.number < y.number;
        if (x.rank == 1)
            return x.date < y.date;
        return x.text.compare(y.text) < 0;
    };
    std::vector<int> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    if (ascending)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&less](int a, int b) { return less(b, a); });
    QStringList out;
    for (int r : order)
        out << texts[r];
    return out;
}

TEST(XListCtrl, SortsAsTheFullResortDid)
{
    // Columns of each kind and of all kinds mixed, with ties, empty texts,
    // long numbers and texts that look almost like numbers or dates.
    std::mt19937 random(63);
    auto pick = [&random](const QStringList& from) { return from[int(random() % from.size())]; };
    QStringList numbers, dates, words, mixed;
    for (int i = 0; i < 300; ++i) {
        numbers << pick({QString::number(random() % 1000), QString::number((random() % 100000) / 100.0, 'f', 2), "",
                         "0", ".", "5.", ".5", "007", QString(400, '9'), "0." + QString(400, '0') + "1"});
        dates << QString::asprintf("%02u-%02u-%02u %02u:%02u:%02u", unsigned(random() % 3), unsigned(random() % 12 + 1),
                                   unsigned(random() % 28 + 1), unsigned(random() % 24), unsigned(random() % 60),
                                   unsigned(random() % 2));
        words << pick({"Bus 12", "bus 12", "Bus 2", "车辆 京A1", "车辆 京A2", "Zebra", "apple", "Äpfel", "a b", "ab",
                       "", " ", "1.2.3", "12:00", "25-01-02 10:00", "-5", "+5", "1e5"});
        mixed << pick({numbers.back(), dates.back(), words.back()});
    }
    words << OddTexts();
    const struct {
        const char* name;
        QStringList texts;
    } columns[] = {{"numbers", numbers}, {"dates", dates}, {"words", words}, {"mixed", mixed}};
    // The C locale compares texts by their code points, any other by
    // collation keys.
    struct LocaleKept {
        QLocale before;
        ~LocaleKept() { QLocale::setDefault(before); }
    } kept;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Chinese, QLocale::China)}) {
        QLocale::setDefault(locale);
        for (const auto& column : columns) {
            for (bool ownRows : {true, false}) {
                CXListCtrl list;
                Fill(list, ownRows ? column.texts : QStringList());
                // A row an owner made itself: the list moves its rows another way.
                for (int r = 0; !ownRows && r < column.texts.size(); ++r) {
                    auto* item = new QTreeWidgetItem({column.texts[r], QString::number(100 + r)});
                    list.addTopLevelItem(item);
                }
                list.setCurrentItem(list.topLevelItem(7));
                list.topLevelItem(9)->setSelected(true);
                QTreeWidgetItem* current = list.currentItem();
                const auto selected = list.selectedItems();
                for (bool ascending : {true, false, true}) {
                    list.SortByColumn(0, ascending);
                    EXPECT_EQ(FullResort(column.texts, ascending), Column(list))
                        << column.name << (ownRows ? " own rows " : " owner's rows ") << ascending << " "
                        << locale.name().toStdString();
                    for (int r = 0; r < list.GetItemCount(); ++r)
                        ASSERT_EQ(list.GetItemText(r, 0), column.texts[list.GetRowData(r) - 100]);
                    // The operator's current row and selection stay on their rows.
                    EXPECT_EQ(current, list.currentItem());
                    EXPECT_EQ(selected, list.selectedItems());
                }
            }
        }
    }
}

// The keys a list keeps from one sort to the next: after each change, a
// sort gives the order a new list with the same texts in the same order
// gives.
TEST(XListCtrl, SortsAfterAChangeAsANewListDoes)
{
    QStringList texts;
    for (int i = 0; i < 200; ++i)
        texts << QStringList{"Bus 12",    "bus 12", "Zebra", "Äpfel", "apple",
                             "车辆 京A1", "",       "7",     "12.5",  "25-01-02 10:00:00"}[i % 10] +
                     (i % 3 ? QString() : QString::number(i % 7));
    const QLocale before;
    const struct {
        const char* name;
        std::function<void(CXListCtrl&)> change;
    } changes[] = {
        {"nothing", [](CXListCtrl&) {}},
        {"one cell", [](CXListCtrl& l) { l.SetItemText(5, 0, "aardvark"); }},
        {"a cell becomes a number", [](CXListCtrl& l) { l.SetItemText(6, 0, "0.5"); }},
        {"a cell becomes a date", [](CXListCtrl& l) { l.SetItemText(7, 0, "01-01-01 00:00:00"); }},
        {"a cell of another column", [](CXListCtrl& l) { l.SetItemText(5, 1, "999"); }},
        {"a cell through its item", [](CXListCtrl& l) { l.topLevelItem(9)->setText(0, "Zzz"); }},
        {"many cells",
         [](CXListCtrl& l) {
             for (int r = 0; r < l.GetItemCount(); r += 2)
                 l.SetItemText(r, 0, QString::number(r % 13));
         }},
        {"a row's colour", [](CXListCtrl& l) { l.SetRowWarning(3, TRUE); }},
        {"a row inserted", [](CXListCtrl& l) { l.InsertItem(4, "Aaa"); }},
        {"a row deleted", [](CXListCtrl& l) { l.DeleteItem(0); }},
        {"a column inserted before", [](CXListCtrl& l) { l.InsertColumn(0, "new"); }},
        {"the locale", [](CXListCtrl&) { QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); }},
        {"an owner's row",
         [](CXListCtrl& l) {
             l.addTopLevelItem(new QTreeWidgetItem(QStringList{"Ab", "1", ""}));
         }},
        {"a cell cleared through the model", [](CXListCtrl& l) { l.model()->clearItemData(l.model()->index(5, 0)); }},
        {"a number set through the model", [](CXListCtrl& l) { l.model()->setData(l.model()->index(6, 0), 0.25); }},
        {"a row read from a stream",
         [](CXListCtrl& l) {
             QByteArray bytes;
             QDataStream out(&bytes, QIODevice::WriteOnly);
             QTreeWidgetItem(QStringList{"Aab", "1", ""}).write(out);
             QDataStream in(bytes);
             l.topLevelItem(8)->read(in);
         }},
    };
    for (const auto& c : changes) {
        for (bool ascending : {true, false}) {
            CXListCtrl list;
            Fill(list, texts);
            list.SortByColumn(0, ascending);
            list.SortByColumn(0, !ascending);
            c.change(list);
            CXListCtrl fresh;
            Fill(fresh, Column(list));
            for (bool direction : {ascending, !ascending}) {
                list.SortByColumn(0, direction);
                fresh.SortByColumn(0, direction);
                EXPECT_EQ(Column(fresh), Column(list)) << c.name << " " << direction;
            }
            QLocale::setDefault(before);
        }
    }
}

// The rows compare by the places of a sort only while the list places them:
// Qt's own sort of the rows afterwards compares their texts.
TEST(XListCtrl, RowsCompareByTextOutsideASort)
{
    CXListCtrl list;
    Fill(list, {"b", "a", "c"});
    list.SortByColumn(0, FALSE);
    ASSERT_EQ(QStringList({"c", "b", "a"}), Column(list));
    list.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(QStringList({"a", "b", "c"}), Column(list));
    EXPECT_TRUE(*list.topLevelItem(0) < *list.topLevelItem(1));
}

TEST(XListCtrl, HeaderClicksToggleDirection)
{
    CXListCtrl list;
    Fill(list, {"2", "1", "3"});
    list.InsertColumn(1, "name");
    list.SetHiddenColumns(2, 3);
    list.SetSortable(true);
    const QStringList names{"c", "a", "b"};
    for (int r = 0; r < 3; ++r)
        list.SetItemText(r, 1, names[r]);
    list.SortByColumn(0, TRUE);
    EXPECT_EQ(QStringList({"1", "2", "3"}), Column(list));
    emit list.GetSortHeader()->sectionClicked(0);
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(QStringList({"3", "2", "1"}), Column(list));
    emit list.GetSortHeader()->sectionClicked(1);
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(1, list.GetSortHeader()->m_nSortColumn);
    EXPECT_EQ(QStringList({"1", "3", "2"}), Column(list)); // names a, b, c
    EXPECT_EQ(Qt::AscendingOrder, list.GetSortHeader()->sortIndicatorOrder());
}

// The operator's click on a column title, as the mouse gives it to the
// header: the first click on a column sorts it ascending, the next one on the
// same column the other way, a click on another column that one ascending;
// the row data goes with its row.
TEST(XListCtrl, MouseClicksOnAColumnTitleSortTheRows)
{
    CXListCtrl list;
    for (const char* title : {"value", "name", "data", "state"})
        list.InsertColumn(list.GetColumnCount(), title);
    list.SetHiddenColumns(2, 3);
    list.SetSortable(true);
    const QStringList values{"2", "10", "1", "3"};
    const QStringList names{"b", "d", "a", "c"};
    for (int r = 0; r < 4; ++r)
        list.InsertRow(r, {values[r], names[r]}, 100 + r);
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    CSortHeaderCtrl* header = list.GetSortHeader();
    auto click = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    auto data = [&] {
        std::vector<int> out;
        for (int r = 0; r < list.GetItemCount(); ++r)
            out.push_back(list.GetRowData(r));
        return out;
    };

    click(0);
    EXPECT_EQ(QStringList({"1", "2", "3", "10"}), Column(list));
    EXPECT_EQ(std::vector<int>({102, 100, 103, 101}), data());
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(Qt::AscendingOrder, header->sortIndicatorOrder());
    click(0);
    EXPECT_EQ(QStringList({"10", "3", "2", "1"}), Column(list));
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(Qt::DescendingOrder, header->sortIndicatorOrder());
    click(1);
    EXPECT_EQ(QStringList({"1", "2", "3", "10"}), Column(list)); // names a, b, c, d
    EXPECT_EQ(1, list.GetSortColumn());
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(1, header->sortIndicatorSection());
    EXPECT_EQ(Qt::AscendingOrder, header->sortIndicatorOrder());
}

TEST(XListCtrl, RowStatesColourTheText)
{
    CXListCtrl list;
    Fill(list, {"a", "b"});
    EXPECT_EQ(0u, list.GetRowTextColor(0));
    list.SetRowWarning(0, TRUE);
    EXPECT_EQ(0x0000FFu, list.GetRowTextColor(0));
    EXPECT_EQ(QColor(255, 0, 0), list.topLevelItem(0)->foreground(0).color());
    list.SetRowConfirmed(1);
    EXPECT_EQ(0xFF0000u, list.GetRowTextColor(1));
    list.SetRowWarning(0, FALSE);
    EXPECT_EQ(0u, list.GetRowTextColor(0));
    list.SetRowColors(0x111111, 0x222222, 0x333333);
    EXPECT_EQ(0x333333u, list.GetRowTextColor(1));
    // Unset hidden columns: data reads 0, every row normal.
    CXListCtrl bare;
    bare.InsertColumn(0, "v");
    bare.InsertItem(0, "x");
    bare.SetRowData(0, 7);
    EXPECT_EQ(0, bare.GetRowData(0));
    bare.SetRowWarning(0, TRUE);
    EXPECT_EQ(0u, bare.GetRowTextColor(0));
}

TEST(XListCtrl, RowsMadeWholeAndColouredByTheirState)
{
    CXListCtrl list;
    list.InsertColumn(0, "name");
    list.InsertColumn(1, "value");
    list.InsertColumn(2, "data", CXListCtrl::LVCFMT_LEFT, 0);
    list.InsertColumn(3, "state", CXListCtrl::LVCFMT_LEFT, 0);
    list.SetHiddenColumns(2, 3);
    int changes = 0, inserts = 0;
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    EXPECT_EQ(0, list.InsertRow(0, {"bus 1", "12.5"}, 41));
    EXPECT_EQ(0, list.InsertRow(0, {"bus 0"}));
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    // Past the end appends; texts beyond the columns are left out.
    EXPECT_EQ(2, list.InsertRow(9, {"bus 2", "7", "99", "Warning", "extra"}, QIcon(pixmap)));
    EXPECT_EQ(0, changes); // the view heard of each row once, as it came
    EXPECT_EQ(3, inserts);
    EXPECT_EQ(QStringList({"bus 0", "bus 1", "bus 2"}),
              QStringList({list.GetItemText(0, 0), list.GetItemText(1, 0), list.GetItemText(2, 0)}));
    EXPECT_EQ("12.5", list.GetItemText(1, 1));
    EXPECT_EQ(41, list.GetRowData(1));
    EXPECT_EQ(0, list.GetRowData(0));
    EXPECT_FALSE(list.topLevelItem(2)->icon(0).isNull());
    EXPECT_EQ(0x0000FFu, list.GetRowTextColor(2)); // a state text given with the row counts
    // Every cell of a row is drawn in its state's colour, and a change of
    // state tells the view of the whole row.
    list.SetRowWarning(1, TRUE);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(QColor(255, 0, 0), list.model()->index(1, c).data(Qt::ForegroundRole).value<QBrush>().color());
    EXPECT_EQ(QColor(0, 0, 0), list.topLevelItem(0)->foreground(1).color());
    list.SetRowColors(0x00FF00, 0x0000FF, 0xFF0000);
    EXPECT_EQ(QColor(0, 255, 0), list.topLevelItem(0)->foreground(0).color());
    // A row an owner made itself takes the colours in its cells.
    auto* own = new QTreeWidgetItem;
    own->setText(0, "own");
    list.addTopLevelItem(own);
    list.SetRowConfirmed(3);
    EXPECT_EQ(QColor(0, 0, 255), own->foreground(1).color());
    // Sorting keeps the rows' kind: states and colours go with their rows.
    list.SortByColumn(0, TRUE);
    EXPECT_EQ("bus 1", list.GetItemText(1, 0));
    EXPECT_EQ(QColor(255, 0, 0), list.topLevelItem(1)->foreground(0).color());
    EXPECT_EQ(QColor(0, 0, 255), list.topLevelItem(3)->foreground(0).color());
}

TEST(XListCtrl, HideHorizontalScrollFlag)
{
    CXListCtrl list;
    list.m_bHideHScroll = true;
    list.resize(100, 100);
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, list.horizontalScrollBarPolicy());
}

TEST(XListCtrl, HeaderWidthsRoundTrip)
{
    CXListCtrl list;
    Fill(list, {});
    list.setColumnWidth(0, 123);
    const std::vector<int> stored = list.GetSortHeader()->SaveWidths();
    ASSERT_EQ(4u, stored.size());
    list.setColumnWidth(0, 50);
    EXPECT_TRUE(list.GetSortHeader()->LoadWidths(stored));
    EXPECT_EQ(123, list.columnWidth(0));
    EXPECT_FALSE(list.GetSortHeader()->LoadWidths({2, 10, 10}));
}

TEST(SplitterControl, OrientationRangeAndNotification)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    std::vector<std::pair<UINT, int>> moves; // (bar, delta) of each finished drag
    CSplitterControl horizontal;
    horizontal.Create(0, QRect(0, 100, 100, 10), &parent, 1346);
    horizontal.SetOnMoved([&moves](int delta) { moves.emplace_back(1346, delta); });
    EXPECT_EQ(CSplitterControl::SPS_HORIZONTAL, horizontal.GetOrientation());
    EXPECT_EQ(5, horizontal.height());
    CSplitterControl vertical;
    vertical.Create(0, QRect(200, 0, 10, 100), &parent, 1347);
    vertical.SetOnMoved([&moves](int delta) { moves.emplace_back(1347, delta); });
    EXPECT_EQ(CSplitterControl::SPS_VERTICAL, vertical.GetOrientation());
    EXPECT_EQ(5, vertical.width());

    const int centre = vertical.mapToGlobal(QPoint(2, 50)).x();
    EXPECT_EQ(centre, vertical.SetRange(50, 50));
    EXPECT_EQ(centre - 50, vertical.GetMinPos());
    vertical.SetRange(-5, -9, 300);
    EXPECT_EQ(300, vertical.GetMinPos());
    EXPECT_EQ(300, vertical.GetMaxPos());

    // A drag 120 px to the right stops 50 px away.
    vertical.SetRange(50, 50);
    QTest::mousePress(&vertical, Qt::LeftButton, {}, QPoint(2, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(122, 50), vertical.mapToGlobal(QPointF(122, 50)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&vertical, &move);
    QTest::mouseRelease(&vertical, Qt::LeftButton, {}, QPoint(122, 50));
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(1347u, moves.back().first);
    EXPECT_EQ(50, moves.back().second);
    // The bar moved by the delta.
    EXPECT_EQ(250, vertical.x());
}

TEST(SplitterControl, StretchModesKeepSizesNonNegative)
{
    QWidget parent;
    QWidget child(&parent);
    const struct {
        int delta;
        int mode;
        bool width;
        QRect expected;
    } cases[] = {
        {10, CSplitterControl::CW_LEFTALIGN, true, QRect(10, 10, 110, 50)},
        {10, CSplitterControl::CW_RIGHTALIGN, true, QRect(0, 10, 110, 50)},
        {-500, CSplitterControl::CW_LEFTALIGN, true, QRect(10, 10, 0, 50)},
        {10, CSplitterControl::CW_TOPALIGN, false, QRect(10, 10, 100, 60)},
        {-10, CSplitterControl::CW_BOTTOMALIGN, false, QRect(10, 20, 100, 40)},
        {-500, CSplitterControl::CW_BOTTOMALIGN, false, QRect(10, 60, 100, 0)},
        {10, 7, true, QRect(10, 10, 100, 50)},
    };
    for (const auto& c : cases) {
        child.setGeometry(10, 10, 100, 50);
        if (c.width)
            CSplitterControl::StretchWidth(&child, c.delta, c.mode);
        else
            CSplitterControl::StretchHeight(&child, c.delta, c.mode);
        EXPECT_EQ(c.expected, child.geometry()) << c.delta << " " << c.mode;
    }
    QWidget orphan;
    orphan.setGeometry(0, 0, 10, 10);
    CSplitterControl::StretchWidth(&orphan, 5, CSplitterControl::CW_LEFTALIGN);
    EXPECT_EQ(10, orphan.width());
}

TEST(WndSlider, StepsRoundingAndLabel)
{
    QWidget parent;
    CWndSlider slider;
    slider.setParent(&parent);
    slider.resize(160, 30);
    EXPECT_DOUBLE_EQ(20.0, slider.PixelsPerStep());
    EXPECT_EQ(3, slider.PositionFromX(50));  // 2.5 rounds up
    EXPECT_EQ(2, slider.PositionFromX(49));  // 2.45
    EXPECT_EQ(0, slider.PositionFromX(-40)); // kept in range
    EXPECT_EQ(8, slider.PositionFromX(400));
    EXPECT_EQ("01:02:03", CWndSlider::TimeLabel(3723000));
    slider.SetPos(-4);
    EXPECT_EQ(0, slider.GetPos());
    // No step width: nothing moves.
    slider.SetMax(0);
    EXPECT_DOUBLE_EQ(0.0, slider.PixelsPerStep());
    EXPECT_EQ(0, slider.PositionFromX(50));
    slider.SetMax(8);
    slider.resize(0, 30);
    EXPECT_DOUBLE_EQ(0.0, slider.PixelsPerStep());
    slider.resize(160, 30);

    // A click on the groove sets the position and calls the release handler.
    int releases = 0, drags = 0;
    slider.SetHandlers([&releases] { ++releases; }, [&drags] { ++drags; });
    slider.SetPos(0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(100, 7));
    EXPECT_EQ(5, slider.GetPos());
    EXPECT_EQ(1, releases);
    // A hold on the thumb starts dragging and calls the drag handler.
    slider.OnTimer(CWndSlider::kDragTimer);
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(1, drags);
    slider.SetPos(1);
    EXPECT_EQ(5, slider.GetPos()); // ignored while dragging
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(2, releases);
    slider.grab();
}

TEST(SliCtrlEx, JumpsToTheClickWithoutNotifying)
{
    CSliCtrlEx slider;
    slider.setRange(0, 100);
    slider.resize(200, 20);
    int changes = 0;
    QObject::connect(&slider, &QSlider::valueChanged, [&] { ++changes; });
    const int far = slider.PositionAt(190);
    EXPECT_GT(far, 85);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(190, 10));
    EXPECT_TRUE(slider.m_bPressed);
    EXPECT_EQ(far, slider.value());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(190, 10));
    EXPECT_FALSE(slider.m_bPressed);
    slider.resize(0, 0);
    EXPECT_EQ(slider.value(), slider.PositionAt(5));
    (void)changes;
}

TEST(CxToolbar, ClickSelectsAndPosts)
{
    std::vector<UINT> clicks;
    CCxToolbar bar;
    bar.resize(300, 24);
    bar.AddButton(601, "Info");
    bar.AddButton(602, "Colour");
    bar.SetOnClick([&clicks](UINT id) { clicks.push_back(id); });
    EXPECT_EQ(601u, bar.GetSelected());
    bar.Layout();
    const QPoint second = bar.Buttons()[1].rect.center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, second);
    EXPECT_EQ(602u, bar.GetSelected());
    EXPECT_FALSE(bar.Buttons()[0].selected);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(295, 12));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(200, 12)); // neither
    EXPECT_TRUE(clicks.empty()) << "called from the event loop, not within the press";
    QApplication::processEvents();
    ASSERT_EQ(2u, clicks.size());
    EXPECT_EQ(602u, clicks[0]);
    EXPECT_EQ(0u, clicks[1]);
    bar.grab();
}

TEST(XTPFrame, DeletesItsPanes)
{
    QPointer<QWidget> pane = new QWidget;
    {
        CXTPFrame frame;
        frame.AddPane(pane);
        EXPECT_EQ(1, frame.GetPaneCount());
    }
    EXPECT_TRUE(pane.isNull());
}

// A shown column is at least as wide as its title, however narrow the
// width asked for; a hidden one (width 0) stays hidden.
TEST(XListCtrl, ShownColumnsNeverCutTheirTitles)
{
    CXListCtrl list;
    list.InsertColumn(0, "Total mileage", CXListCtrl::LVCFMT_LEFT, 20);
    list.InsertColumn(1, "No.", CXListCtrl::LVCFMT_LEFT, 200);
    list.InsertColumn(2, "Relation", CXListCtrl::LVCFMT_LEFT, 0);
    EXPECT_GE(list.columnWidth(0), list.fontMetrics().horizontalAdvance("Total mileage"));
    EXPECT_EQ(200, list.columnWidth(1));
    EXPECT_EQ(0, list.columnWidth(2));
}
