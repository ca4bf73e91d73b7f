// A report over 1,000,000 bill lines on SQLite and, with SUANPAN_TEST_PG_URI
// set, PostgreSQL: the run into the run's table on the read-only report
// connection, what a first screen costs when read from that table (the
// first rows and the footer sums in one query each; sorted by a column),
// the whole result read into the grid's column store with the resident
// memory it takes, and the export to .xlsx and .csv with its memory.
// Usage: bench_reportrun [lines]
#include "accountdb/AccountDb.h"
#include "platform/Dialect.h"
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "platform/GroupGridExport.h"
#include "platform/PagedGridData.h"
#include "reports/ReportExport.h"
#include "reports/ReportService.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace sp;
using namespace sp::reports;

namespace {

// Number of bill lines to generate; main may change it from the first argument but never below
// 1000.
int g_lines = 1000000;

// Resident memory in MB from the VmRSS line of /proc/self/status, which is given in kilobytes:
// "VmRSS:  204800 kB" yields 200. Returns 0 if the file or the line is missing.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs every measurement against one backend on its own scratch database, printing one line per
// figure.
void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    QElapsedTimer t;
    t.start();
    // Table creation and bulk insert share one transaction, and the printed time covers both.
    db->transact([&] {
        db->execScript(QStringLiteral(
            "create table BenchBillDet (fID integer not null, fSeq integer not null, fItemID integer, "
            "fQty double precision, fPrice double precision, fAmount double precision, fDate varchar(10), "
            "primary key (fID, fSeq))"));
        // The recursive query yields i from 0 to g_lines - 1, one row each, twenty lines per bill:
        // i = 45 gives fID 3, fSeq 6, fItemID 46, fQty 4, fAmount 10 and day 25. Each i maps to a
        // distinct (fID, fSeq) pair, so the primary key holds.
        db->exec(
            QStringLiteral("insert into BenchBillDet (fID, fSeq, fItemID, fQty, fPrice, fAmount, fDate) "
                           "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                           "select 1 + i / 20, 1 + i % 20, 1 + i % 300, 1 + i % 7, 2.5, 2.5 * (1 + i % 7), "
                           "'2024-03-' || cast(10 + i % 20 as varchar(2)) from n"),
            {g_lines - 1});
    });
    std::printf("%s: %d lines written in %.0f ms\n", qPrintable(backend), g_lines, ms(t));
    // On PostgreSQL, statistics are refreshed after the bulk load so later queries are planned
    // with the real row count.
    if (db->isPostgres())
        db->exec(QStringLiteral("analyze BenchBillDet"));

    ReportDef def;
    def.code = QStringLiteral("BENCH");
    def.name = QStringLiteral("货品明细");
    // Columns are renamed to the labels that the later queries, grid and exports refer to by name.
    def.sqlBase =
        QStringLiteral("select fID as 单据, fSeq as 行, fItemID as 货品, fQty as 数量, fPrice as 单价, "
                       "fAmount as 金额, fDate as 日期 from BenchBillDet "
                       "where fDate between '开始日期' and '截止日期'");
    RunRequest req;
    req.conditions.dateChoice = DateChoice::All;
    ReportSession session;
    session.open(*db);
    // Baseline taken before the report run; the whole-result read further down reports its growth
    // against it.
    const double rss0 = rssMb();
    t.restart();
    // The run writes into a table whose name comes back in res.table, and every later query
    // interpolates that name.
    const RunResult res = runReport(session, def, {}, {}, req);
    std::printf("%s: report run into its table: %.0f ms, %lld rows\n", qPrintable(backend), ms(t),
                session.rowCount(res.table));

    t.restart();
    const QList<QVariantList> first =
        session.db().rows(QStringLiteral("select * from %1 limit 60").arg(res.table));
    const double firstRows = ms(t);
    t.restart();
    // Count and sums come from one query; the printed figure is the third column, the sum of 金额,
    // and QList::value yields an empty value, printed as 0, if no row comes back.
    const QList<QVariantList> sums =
        session.db().rows(QStringLiteral("select count(*), sum(数量), sum(金额) from %1").arg(res.table));
    std::printf("%s: first screen from the table: %lld rows in %.0f ms, footer sums in %.0f ms (金额 %.0f)\n",
                qPrintable(backend), (long long)first.size(), firstRows, ms(t),
                sums.value(0).value(2).toDouble());
    t.restart();
    // Sorting and limiting are left to the database; only the time is kept and the rows are
    // discarded.
    session.db().rows(QStringLiteral("select * from %1 order by 数量 desc, 单据 limit 60").arg(res.table));
    std::printf("%s: first screen sorted by 数量 (database): %.0f ms\n", qPrintable(backend), ms(t));
    t.restart();
    session.db().rows(
        QStringLiteral("select 货品, count(*), sum(数量), sum(金额) from %1 group by 货品 order by 货品")
            .arg(res.table));
    std::printf("%s: group sums by 货品 (database): %.0f ms\n", qPrintable(backend), ms(t));

    {
        // The summing grid over the run's table: counted, summed, grouped and
        // sorted by the database, rows read as they are shown.
        PagedGridData paged;
        // Rows are keyed by grid_rowplace, a column the query below adds from the backend's
        // insertion-order expression for alias r.
        paged.setKeyColumns({QStringLiteral("grid_rowplace")});
        GroupGridModel m;
        for (const QString& f : {QStringLiteral("数量"), QStringLiteral("金额")})
            m.setColumnProps(f, {f, true, QStringLiteral("0.00"), true});
        const QString sql =
            QStringLiteral("select r.*, %1 as grid_rowplace from %2 r")
                .arg(dialect::insertionOrder(session.db().backend(), QStringLiteral("r")), res.table);
        const double before = rssMb();
        t.restart();
        paged.open(session.db(), sql);
        m.setPagedData(&paged);
        QString firstRows;
        // Reading the first 40 rows through the model is what makes the paged data fetch them;
        // firstRows only keeps the last value read.
        for (int r = 0; r < 40; ++r)
            firstRows = m.index(r, 0).data().toString();
        // The 金额 footer sum is taken from the model within the same timing as the first screen.
        const QString footer = m.totalText(m.columnOfField(QStringLiteral("金额")));
        std::printf("%s: grid over the run's table: first screen and footer sums in %.0f ms (金额 %s), "
                    "resident %.0f MB (+%.0f MB)\n",
                    qPrintable(backend), ms(t), qPrintable(footer), rssMb(), rssMb() - before);
        t.restart();
        // Once grouped, each model row is a group, so rowCount reports the group count.
        m.setGroupColumns({QStringLiteral("货品")});
        std::printf("%s: grid grouped by 货品 (%d groups with their sums): %.0f ms\n", qPrintable(backend),
                    m.rowCount(), ms(t));
        t.restart();
        // Grouping is cleared before sorting, so the sorted first screen is made of detail lines.
        m.setGroupColumns({});
        m.setSortKeys({{QStringLiteral("数量"), true}});
        for (int r = 0; r < 40; ++r)
            firstRows = m.index(r, 0).data().toString();
        std::printf("%s: grid ungrouped and sorted by 数量, first screen: %.0f ms\n", qPrintable(backend),
                    ms(t));
        t.restart();
        // Reads the last 40 rows to time a jump to the end of the sorted result.
        for (int r = m.rowCount() - 40; r < m.rowCount(); ++r)
            firstRows = m.index(r, 0).data().toString();
        std::printf("%s: grid scrolled to the end: %.0f ms\n", qPrintable(backend), ms(t));
        QTemporaryDir dir;
        // peak starts at the current resident memory, and the progress callback raises it on each
        // call, so it ends as the highest value seen during the export.
        double peak = rssMb();
        const double exportBefore = peak;
        GridExportOptions o;
        o.title = def.name;
        o.progress = [&](qint64, qint64) {
            peak = std::max(peak, rssMb());
            return true;
        };
        QString error;
        t.restart();
        // On failure the error text replaces "written" in the printed line; the file size is still
        // read, and QFileInfo reports 0 for a missing file.
        const GridExportResult r = exportGroupGridXlsx(m, dir.filePath(QStringLiteral("g.xlsx")), o, &error);
        std::printf("%s: grid export to .xlsx: %s in %.0f ms, %.1f MB file, resident %.0f MB before, %.0f MB "
                    "at most\n",
                    qPrintable(backend), r == GridExportResult::Written ? "written" : qPrintable(error),
                    ms(t), double(QFileInfo(dir.filePath(QStringLiteral("g.xlsx"))).size()) / 1048576.0,
                    exportBefore, peak);
    }
    {
        // The full result is loaded in this inner scope, so its memory is freed before the exports
        // below; its growth is shown against rss0.
        GridData d;
        t.restart();
        d.open(session.db(), QStringLiteral("select * from %1").arg(res.table));
        std::printf("%s: whole result read into the grid's store: %.0f ms, resident %.0f MB (+%.0f MB)\n",
                    qPrintable(backend), ms(t), rssMb(), rssMb() - rss0);
    }

    QTemporaryDir dir;
    // Each export is measured against the resident memory just before it starts.
    for (const QString& name : {QStringLiteral("r.xlsx"), QStringLiteral("r.csv")}) {
        const double before = rssMb();
        t.restart();
        QString error;
        ReportExportOptions o;
        o.title = def.name;
        o.subtitle = res.conditions;
        const bool ok = exportRunTable(session, res.table, dir.filePath(name), o, &error);
        std::printf("%s: export %s: %s in %.0f ms, %.1f MB file, resident %.0f MB (+%.0f MB)\n",
                    qPrintable(backend), qPrintable(name), ok ? "written" : qPrintable(error), ms(t),
                    double(QFileInfo(dir.filePath(name)).size()) / 1048576.0, rssMb(), rssMb() - before);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line-buffered stdout, so each result line appears as soon as it is printed, even when piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A count below 1000, or text that isn't a number (toInt gives 0), becomes 1000.
    if (argc > 1)
        g_lines = std::max(1000, QString::fromLocal8Bit(argv[1]).toInt());
    // Every backend that test::backends() returns gets a full run, one after another.
    for (const QString& backend : test::backends())
        run(backend);
    return 0;
}
