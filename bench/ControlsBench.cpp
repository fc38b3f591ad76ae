// The UI controls, offscreen: sorting 20,000 report rows by a text, a
// number and a date column; preparing and drawing a 5 x 4 table tooltip;
// a soft shadow on 400 x 300 at depths 7 and 31.
// Each sort again (the other way, after a few cells changed, and the first
// sort of a column, which reads every row's cell), in the locale the
// program runs in (LANG; bench.sh generates en_US.UTF-8 and zh_CN.UTF-8),
// and the first sort of the text column in the C, en_US and zh_CN locales
// whatever that is.
// Targets: each sort under 10 ms; the tooltip under 3 ms; the shadow under
// 10 ms, depth 31 within 1.5 times depth 7 (running sums).
#include "bench/BenchSupport.h"
#include "client/controls/CPPDrawManager.h"
#include "client/controls/CPPHtmlDrawer.h"
#include "client/controls/CXListCtrl.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 20000;

std::unique_ptr<CXListCtrl> g_list;

// The least of the repetitions (--benchmark_repetitions), beside the
// median Google Benchmark gives.
double Least(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

CXListCtrl* SortList()
{
    if (!g_list) {
        g_list = std::make_unique<CXListCtrl>();
        CXListCtrl* l = g_list.get();
        l->InsertColumn(0, "name");
        l->InsertColumn(1, "number");
        l->InsertColumn(2, "date");
        l->InsertColumn(3, "data", CXListCtrl::LVCFMT_LEFT, 0);
        l->InsertColumn(4, "state", CXListCtrl::LVCFMT_LEFT, 0);
        l->SetHiddenColumns(3, 4);
        uint32_t seed = 7;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int r = 0; r < kRows; ++r) {
            l->InsertItem(r, QString("Bus %1 line %2").arg(next() % 5000).arg(next() % 90));
            l->SetItemText(r, 1, QString::number((next() % 1000000) / 100.0, 'f', 2));
            l->SetItemText(r, 2,
                           QString::asprintf("%02u-%02u-%02u %02u:%02u:%02u", next() % 30, next() % 12 + 1,
                                             next() % 28 + 1, next() % 24, next() % 60, next() % 60));
            l->SetRowData(r, r);
        }
    }
    return g_list.get();
}

void BM_SortColumn(benchmark::State& state)
{
    CXListCtrl* list = SortList();
    bool ascending = true;
    for (auto _ : state) {
        list->SortByColumn(static_cast<int>(state.range(0)), ascending);
        ascending = !ascending;
    }
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SortColumn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A sort after a few cells of the column changed (a live list's rows
// updated between two clicks): the list reads those cells' keys again.
void BM_SortColumnAfterEdits(benchmark::State& state)
{
    CXListCtrl* list = SortList();
    const int column = static_cast<int>(state.range(0));
    bool ascending = true;
    int row = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            row = (row + 7919) % kRows;
            list->SetItemText(row, column, list->GetItemText((row + 1) % kRows, column));
        }
        list->SortByColumn(column, ascending);
        ascending = !ascending;
    }
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SortColumnAfterEdits)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first sort of a column: every row's cell is read (here after a row
// left the list and came back).
void BM_SortColumnFirst(benchmark::State& state)
{
    CXListCtrl* list = SortList();
    const int column = static_cast<int>(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text = list->GetItemText(kRows - 1, 0);
        const QString number = list->GetItemText(kRows - 1, 1);
        const QString date = list->GetItemText(kRows - 1, 2);
        list->DeleteItem(kRows - 1);
        list->InsertRow(kRows - 1, {text, number, date}, kRows - 1);
        state.ResumeTiming();
        list->SortByColumn(column, ascending);
        ascending = !ascending;
    }
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SortColumnFirst)->Arg(0)->Arg(1)->Arg(2)->ComputeStatistics("min", Least)->Unit(benchmark::kMillisecond);

// The first sort of the text column in the operators' locales whatever the
// locale the program runs in (0: C, 1: en_US, 2: zh_CN): their texts
// collate by the locale's rules, not by code points.
void BM_SortTextFirstInLocale(benchmark::State& state)
{
    const QLocale before;
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::Chinese, QLocale::China)};
    QLocale::setDefault(locales[state.range(0)]);
    CXListCtrl* list = SortList();
    bool ascending = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text = list->GetItemText(kRows - 1, 0);
        const QString number = list->GetItemText(kRows - 1, 1);
        const QString date = list->GetItemText(kRows - 1, 2);
        list->DeleteItem(kRows - 1);
        list->InsertRow(kRows - 1, {text, number, date}, kRows - 1);
        state.ResumeTiming();
        list->SortByColumn(0, ascending);
        ascending = !ascending;
    }
    QLocale::setDefault(before);
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SortTextFirstInLocale)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond);

// 20,000 vehicle names as the demo fleets name them: 0: English plates
// ("KV-04711", ASCII), 1: Chinese plates ("粤B·04711"), 2: a column of
// both with other provinces' plates and drivers with their lines ("京A04711",
// "王伟 12路").
CXListCtrl* FleetList(int names)
{
    static std::unique_ptr<CXListCtrl> lists[3];
    std::unique_ptr<CXListCtrl>& list = lists[names];
    if (!list) {
        static const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴", "徐", "孙"};
        static const char* const kGiven[] = {"伟", "芳", "磊", "静", "强", "敏", "军",
                                             "丽", "勇", "艳", "杰", "娟", "涛"};
        list = std::make_unique<CXListCtrl>();
        CXListCtrl* l = list.get();
        l->InsertColumn(0, "vehicle");
        l->InsertColumn(1, "data", CXListCtrl::LVCFMT_LEFT, 0);
        l->InsertColumn(2, "state", CXListCtrl::LVCFMT_LEFT, 0);
        l->SetHiddenColumns(1, 2);
        uint32_t seed = 11;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int r = 0; r < kRows; ++r) {
            const unsigned number = next() % 100000;
            const int kind = names < 2 ? names : r % 4;
            QString name;
            if (kind == 0)
                name = QString::asprintf("KV-%05u", number);
            else if (kind == 1)
                name = QStringLiteral("粤B·") + QString::asprintf("%05u", number);
            else if (kind == 2)
                name = QStringLiteral("京A") + QString::asprintf("%05u", number);
            else
                name = QString::fromUtf8(kFamily[number % 12]) + QString::fromUtf8(kGiven[number / 12 % 13]) +
                       QString::asprintf(" %u", number % 90 + 1) + QStringLiteral("路");
            l->InsertRow(r, {name}, r);
        }
    }
    return list.get();
}

// The first sort of the demo fleet's vehicle names (range 1: which names,
// see FleetList) in the C, en_US and zh_CN locales (range 0, as in
// BM_SortTextFirstInLocale).
void BM_SortFleetNamesFirstInLocale(benchmark::State& state)
{
    const QLocale before;
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::Chinese, QLocale::China)};
    QLocale::setDefault(locales[state.range(0)]);
    CXListCtrl* list = FleetList(static_cast<int>(state.range(1)));
    bool ascending = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text = list->GetItemText(kRows - 1, 0);
        list->DeleteItem(kRows - 1);
        list->InsertRow(kRows - 1, {text}, kRows - 1);
        state.ResumeTiming();
        list->SortByColumn(0, ascending);
        ascending = !ascending;
    }
    QLocale::setDefault(before);
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SortFleetNamesFirstInLocale)
    ->ArgNames({"locale", "names"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond);

void BM_TableTooltip(benchmark::State& state)
{
    CPPHtmlDrawer drawer;
    QString html = "<h2>Bus 12</h2><table border=1 cellpadding=2 bgcolor=lightyellow>";
    for (int r = 0; r < 5; ++r) {
        html += "<tr>";
        for (int c = 0; c < 4; ++c)
            html += QString("<td><b>%1</b>,%2 <font color=red>km/h</font></td>").arg(r).arg(c);
        html += "</tr>";
    }
    html += "</table>";
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QSize size = drawer.PrepareOutput(html);
        drawer.DrawPreparedOutput(&image, QRect(QPoint(0, 0), size));
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_TableTooltip)->Unit(benchmark::kMicrosecond);

void BM_SoftShadow(benchmark::State& state)
{
    CPPDrawManager manager;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage mask(400, 300, QImage::Format_RGB32);
    mask.fill(Qt::white);
    mask.fill(Qt::black); // the whole body casts
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        manager.DrawShadow(&image, 0, 0, 400, 300, mask, true, depth, depth);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_SoftShadow)->Arg(7)->Arg(31)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    g_list.reset();
    return 0;
}
