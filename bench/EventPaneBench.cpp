// The event pane's lists: the spreadsheet export and import of a list of
// 10,000 rows x 13 columns (two more columns that are never written).
#include "ExcelOperate.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QDir>
#include <QString>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class CBenchTable : public QAbstractTableModel {
public:
    CBenchTable(int rows, int columns) : m_rows(rows), m_columns(columns) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column() % 4) {
        case 0:
            return QStringLiteral("京A%1").arg(10000 + index.row());
        case 1:
            return QString::number(index.row() * 13 + index.column());
        case 2:
            return QStringLiteral("2026-03-04 05:%1:%2").arg(index.row() % 60).arg(index.column());
        default:
            return QStringLiteral("Over speed on line %1").arg(index.row() % 97);
        }
    }
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Column %1").arg(section)) : QVariant();
    }

private:
    int m_rows;
    int m_columns;
};

std::string BenchFolder()
{
    std::string templ = QDir::tempPath().toStdString() + "/zuq_bench_excel_XXXXXX";
    return mkdtemp(templ.data()) ? templ : std::string("/tmp");
}

void BM_ExportRows(benchmark::State& state)
{
    CBenchTable table(int(state.range(0)), 13 + 2);
    std::string folder = BenchFolder();
    QString path = QString::fromStdString(folder + "/export.xlsx");
    ExcelOperate excel;
    for (auto _ : state) {
        if (excel.WriteList(&table, QStringLiteral("Bench"), path) != kExcelWritten)
            state.SkipWithError("the export failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    QDir(QString::fromStdString(folder)).removeRecursively();
}
BENCHMARK(BM_ExportRows)->Arg(10000)->Unit(benchmark::kMillisecond);

void CountRow(int, int, QString* cells, void* user, int)
{
    *static_cast<long long*>(user) += cells[0].size();
}

void BM_ImportRows(benchmark::State& state)
{
    CBenchTable table(int(state.range(0)), 13 + 2);
    std::string folder = BenchFolder();
    QString path = QString::fromStdString(folder + "/import.xlsx");
    ExcelOperate excel;
    if (excel.WriteList(&table, QStringLiteral("Bench"), path) != kExcelWritten) {
        state.SkipWithError("the export failed");
        return;
    }
    for (auto _ : state) {
        long long total = 0;
        if (excel.ImportExcel(path, CountRow, &total, 0) != 0)
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    QDir(QString::fromStdString(folder)).removeRecursively();
}
BENCHMARK(BM_ImportRows)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
