// A bill list over 1,000,000 lines (50,000 bills of 20 lines) on SQLite and,
// with SUANPAN_TEST_PG_URI set, PostgreSQL: the time to open the list window
// and show its first screen with the bill groups and footer sums (counted
// and summed by the database, lines read as shown), resident memory after it, regrouping by item
// and sorting by quantity, scrolling the view, and the export of all lines
// to .xlsx with the memory it took. Usage: bench_billlist [lines] [--shot out.png]
#include "accountdb/AccountDb.h"
#include "framework/BaseList.h"
#include "platform/GroupGrid.h"
#include "platform/GroupGridExport.h"
#include "platform/PagedGridData.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <ctime>

using namespace sp;

namespace {

// Number of detail lines to generate. A positional argument replaces it, and main keeps it at no
// less than 20. Bills are g_lines / 20, so 1,000,000 lines give 50,000 bills.
int g_lines = 1000000;
QString g_shot; // --shot FILE: a picture of the list window after opening

// Reads the VmRSS line of /proc/self/status, whose value is in kB, and divides by 1024 to give
// megabytes; for example "VmRSS:   204800 kB" gives 200. Returns 0 when the file cannot be opened
// or has no such line, so the memory figures then print 0 instead of stopping the run.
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

// A list window over the tables that run creates. MasterSql selects from BenchBillMas, and both it
// and BillName are assigned before FormCreate, the last step of construction.
class TfrmListBenchBill : public TfrmBaseList {
public:
    TfrmListBenchBill()
    {
        setWindowTitle(QStringLiteral("基准单列表"));
        BillName = QStringLiteral("BenchBill");
        MasterSql = QStringLiteral("select * from BenchBillMas");
        FormCreate();
    }
};

double ms(const QElapsedTimer& t)
{
    // Returned as a double with nanosecond resolution, so averages below a millisecond, such as
    // the per-step scrolling time, keep their fraction.
    return double(t.nsecsElapsed()) / 1e6;
}

// The process's own processor time: on a shared machine the wall clock also
// counts the other programs' turns.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are combined into milliseconds; for example 2 s plus 500,000,000 ns
    // gives 2500 ms.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Builds and fills a scratch database for one backend, opens it through the data module and then
// measures in a fixed order: opening, regrouping, sorting, scrolling, the flat view, flat sorts
// and the export. Each step runs on the grid state the step before it leaves. For example, the
// flat jumps follow setGroupColumns({}), and the export follows the return to fMas grouping.
void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    {
        // The filling connection lives in its own block, so it is gone before dm() opens the same
        // database.
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        const int bills = g_lines / 20;
        QElapsedTimer t;
        t.start();
        // All inserts run in one transaction, so the whole fill is committed once and the printed
        // time covers all of it.
        db->transact([&] {
            db->execScript(QStringLiteral(
                "create table BenchBillMas (fID integer not null primary key, fNo varchar(30) not null "
                "default '', "
                "fDate varchar(10), fCheckFlag smallint not null default 0, fCpID integer, fOperatorID "
                "integer, "
                "fAmount double precision default 0);\n"
                "create table BenchBillDet (fID integer not null, fSeq integer not null, fItemID integer, "
                "fQty double precision, fPrice double precision, fAmount double precision, fMemo "
                "varchar(100), "
                "primary key (fID, fSeq));\n"
                "insert into BasUnit (fID, fName) values (1, '个');\n"
                "insert into BasItem (fID, fCode, fName, fSpec, fUnitID) "
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                "select i, 'I' || cast(i as varchar(10)), '货品' || cast(i as varchar(10)), 'S', 1 from n;\n"
                "insert into BasCp (fID, fCp, fCode, fName) "
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20) "
                "select i, 'P', 'P' || cast(i as varchar(10)), '供应商' || cast(i as varchar(10)) from n"));
            // The rows come from a recursive count bound to the bill count, so they are generated
            // inside the database. fCheckFlag alternates between 0 and 1, and fCpID cycles over
            // the 20 suppliers; bill 21, for example, gets supplier 2.
            db->exec(
                QStringLiteral("insert into BenchBillMas (fID, fNo, fDate, fCheckFlag, fCpID, fOperatorID) "
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                               "select i, 'BB' || cast(100000 + i as varchar(10)), '2024-03-' || "
                               "cast(10 + i % 20 as varchar(2)), i % 2, 1 + i % 20, 1 from n"),
                {bills});
            // The count runs from 0 to g_lines - 1, which gives g_lines rows. Line i belongs to
            // bill 1 + i/20 with sequence 1 + i%20, so i = 25 is bill 2, sequence 6. The item
            // cycles over 300, the quantity over 1..7, and the amount is 2.5 times the quantity.
            db->exec(
                QStringLiteral(
                    "insert into BenchBillDet (fID, fSeq, fItemID, fQty, fPrice, fAmount) "
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "select 1 + i / 20, 1 + i % 20, 1 + i % 300, 1 + i % 7, 2.5, 2.5 * (1 + i % 7) from n"),
                {g_lines - 1});
        });
        std::printf("%s: %d lines written in %.0f ms\n", qPrintable(backend), g_lines, ms(t));
    }
    // The data module is opened and the session fields are filled in before the form is
    // constructed below.
    dm().open(scratch.uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = QStringLiteral("2024-03-31");
    s.gListDays = QStringLiteral("30");

    QElapsedTimer t;
    // Memory and processor time are sampled just before construction, so the open figures cover
    // building, showing and the first event pass.
    const double rss0 = rssMb();
    const double cpu0 = cpuMs();
    t.restart();
    auto* form = new TfrmListBenchBill;
    form->resize(1200, 800);
    form->show();
    // Running pending events lets the shown window lay out and paint its first screen, so openMs
    // includes that painting and not only construction.
    QCoreApplication::processEvents();
    const double openMs = ms(t);
    const double openCpu = cpuMs() - cpu0;
    const double rss1 = rssMb();
    GroupGrid* grid = form->dxDBGrid;
    // The picture is taken only in the SQLite run, so a run over both backends writes the file
    // once. Two groups are expanded first, so the image shows lines under their groups.
    if (!g_shot.isEmpty() && backend == QLatin1String("sqlite")) {
        grid->view()->expand(grid->model()->index(0, 0));
        grid->view()->expand(grid->model()->index(2, 0));
        QCoreApplication::processEvents();
        form->grab().save(g_shot);
    }
    // The aqDetail counters report how many aggregate queries and lines the opening needed.
    // Compared with the row count, the lines-read figure shows how much of the detail set was read
    // to show the first screen.
    std::printf(
        "%s: list opened, first screen and footer sums shown in %.0f ms (%.0f ms processor): %d "
        "lines, %d bill groups (%d aggregate queries, %lld lines read); resident memory %.0f MB (%.0f MB "
        "before)\n",
        qPrintable(backend), openMs, openCpu, form->aqDetail->rowCount(), grid->model()->rowCount(),
        form->aqDetail->summariesRun(), (long long)form->aqDetail->rowsFetched(), rss1, rss0);
    // Runs one step, lets pending events run, then repaints the viewport and the footer
    // synchronously. The printed wall time and processor time therefore include redrawing, not
    // just the model change.
    auto timed = [&](const char* what, const std::function<void()>& fn) {
        const double c0 = cpuMs();
        QElapsedTimer w;
        w.start();
        fn();
        QCoreApplication::processEvents();
        grid->view()->viewport()->repaint();
        grid->footer()->repaint();
        std::printf("%s: %s in %.0f ms (%.0f ms processor)\n", qPrintable(backend), what, ms(w),
                    cpuMs() - c0);
    };
    timed("regrouped by item", [&] { grid->setGroupColumns({QStringLiteral("fCode")}); });
    // Grouping by fMas again before the sort, so the sort is measured on bill groups.
    timed("regrouped by bill", [&] { grid->setGroupColumns({QStringLiteral("fMas")}); });
    timed("sorted by quantity", [&] { grid->sortByField(QStringLiteral("fQty"), false); });

    // Scrolling: page through the bill groups and repaint each time.
    QTreeView* v = grid->view();
    v->expandRecursively(grid->model()->index(0, 0));
    QScrollBar* sb = v->verticalScrollBar();
    t.restart();
    const int steps = 200;
    for (int i = 0; i < steps; ++i) {
        // Each step sets the bar to i/steps of its range. Widening to qint64 keeps maximum × i
        // from overflowing int: a maximum of 20,000,000 times 199 exceeds 2^31.
        sb->setValue(int(qint64(sb->maximum()) * i / steps));
        // repaint draws at once rather than scheduling a paint, so each step's time includes
        // drawing the rows that came into view.
        v->viewport()->repaint();
    }
    std::printf("%s: scrolling, %.2f ms a step over %d steps\n", qPrintable(backend), ms(t) / steps, steps);
    // Flat: every line a row of the view.
    {
        const double c0 = cpuMs();
        t.restart();
        // An empty column list removes all grouping, so every line becomes a row of the view.
        grid->setGroupColumns({});
        QCoreApplication::processEvents();
        const double flatMs = ms(t);
        std::printf("%s: ungrouped (a flat view of every line) in %.0f ms (%.0f ms processor)\n",
                    qPrintable(backend), flatMs, cpuMs() - c0);
    }
    t.restart();
    // Every jump lands on rows not read yet: a page read each, sorted by the database.
    const int flatSteps = 20;
    // Twenty jumps of one twentieth each. The last jump lands at 19/20 of the range, and the very
    // end is measured separately with scrollToBottom.
    for (int i = 0; i < flatSteps; ++i) {
        sb->setValue(int(qint64(sb->maximum()) * i / flatSteps));
        v->viewport()->repaint();
    }
    std::printf("%s: scrolling the flat view by jumps of a twentieth, %.0f ms a jump\n", qPrintable(backend),
                ms(t) / flatSteps);
    timed("flat view sorted by amount, first screen",
          [&] { grid->sortByField(QStringLiteral("fAmount"), false); });
    timed("flat view sorted by amount downwards, first screen",
          [&] { grid->sortByField(QStringLiteral("fAmount"), false); });
    timed("flat view scrolled to the end", [&] { v->scrollToBottom(); });
    // The bill grouping is restored here, so the model handed to the export is grouped by fMas.
    grid->setGroupColumns({QStringLiteral("fMas")});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.xlsx"));
    // peak starts at the current memory and is raised only by the progress callback. It is
    // therefore the highest sample taken, not a continuous maximum.
    double peak = rssMb();
    const double before = peak;
    GridExportOptions o;
    o.title = QStringLiteral("基准单列表");
    o.subtitle = QStringLiteral("2024-03-01至2024-03-31");
    // The progress arguments are ignored; the callback only samples memory. Returning true lets
    // the export carry on.
    o.progress = [&](qint64, qint64) {
        peak = std::max(peak, rssMb());
        return true;
    };
    const double exportCpu0 = cpuMs();
    t.restart();
    QString error;
    const GridExportResult r = exportGroupGridXlsx(*grid->model(), path, o, &error);
    // On failure, the error text takes the place of "written". The file size is divided by
    // 1,048,576 to give MB, and QFileInfo reports 0 when no file exists.
    std::printf(
        "%s: exported %d lines to .xlsx in %.0f ms (%.0f ms processor) (%s), %.1f MB file; resident memory "
        "%.0f MB before, %.0f MB at most during the export\n",
        qPrintable(backend), form->aqDetail->rowCount(), ms(t), cpuMs() - exportCpu0,
        r == GridExportResult::Written ? "written" : qPrintable(error),
        double(QFileInfo(path).size()) / 1048576.0, before, peak);
    // The form is torn down before dm().close(), the reverse of the order in which the two were
    // opened.
    form->close();
    delete form;
    dm().close();
}

} // namespace

int main(int argc, char** argv)
{
    // Figures as they come, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An empty QT_QPA_PLATFORM falls back to offscreen, so no display is needed. A value that is
    // already set is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // "--shot" takes the next argument as the picture file. Any other argument is read as the line
    // count, raised to at least 20; a non-number converts to 0 and so becomes 20.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--shot" && i + 1 < argc)
            g_shot = QString::fromLocal8Bit(argv[++i]);
        else
            g_lines = std::max(20, QByteArray(argv[i]).toInt());
    }
    // The install directory is a temporary directory that lives until main returns. Every
    // backend's run shares it, and it is removed afterwards.
    QTemporaryDir home;
    setInstallDir(home.path());
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
