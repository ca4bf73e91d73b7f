// Figures of the dataset layer: opening 10,000 rows, sums, locate, filter,
// immediate posts and a cached batch, on SQLite and (with
// SUANPAN_TEST_PG_URI set) PostgreSQL.
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

constexpr int kRows = 10000;

// Runs fn the given number of times and returns the middle of the sorted timings. With 5 runs that
// is index 2; with 1 run it is simply that one timing.
template <typename Fn> double medianMs(int runs, Fn fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const QString& backend, const char* what, double ms)
{
    std::printf("%-10s %-44s %9.2f ms\n", qPrintable(backend), what, ms);
}

void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // Creates its own two-table schema, so no account database is initialized.
    db->execScript(QStringLiteral(
        "create table BasUnit (fID integer primary key, fName varchar(20) not null);\n"
        "create table BasItem (fID integer primary key, fCode varchar(20) not null unique,\n"
        "  fName varchar(50) not null default '', fSpec varchar(50) default '', fUnitID integer,\n"
        "  fQty double precision default 0, fPrice double precision default 0, fDate varchar(10));\n"));
    db->transact([&] {
        for (int u = 1; u <= 20; ++u)
            db->exec(QStringLiteral("insert into BasUnit values (?, ?)"),
                     {u, QStringLiteral("单位%1").arg(u)});
        // Each item points to one of the 20 units through i % 20 + 1, so every look-up has a
        // match. Codes are padded to six digits, e.g. 42 gives "C000042", so the order by fCode
        // follows fID.
        for (int i = 1; i <= kRows; ++i)
            db->exec(
                QStringLiteral("insert into BasItem (fID, fCode, fName, fSpec, fUnitID, fQty, fPrice, fDate) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {i, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
                 QStringLiteral("物料名称%1").arg(i), QStringLiteral("规格%1").arg(i % 97), i % 20 + 1,
                 i % 13 + 0.5, (i % 17) * 1.25,
                 QStringLiteral("2026-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))});
    });
    const QString sql = QStringLiteral("select * from BasItem order by fCode");

    // Every run builds a fresh dataset, so the figure includes setup as well as the open.
    report(backend, "open 10,000 rows", medianMs(5, [&] {
               DataSet ds(*db);
               ds.setSql(sql);
               ds.setUpdateTable(QStringLiteral("BasItem"), {QStringLiteral("fID")});
               ds.open();
           }));

    DataSet units(*db);
    units.setSql(QStringLiteral("select fID, fName from BasUnit"));
    units.open();
    DataSet ds(*db);
    ds.setSql(sql);
    ds.setUpdateTable(QStringLiteral("BasItem"), {QStringLiteral("fID")});
    // sUnit shows fName of the units row whose fID equals the item's fUnitID.
    ds.addLookupField(QStringLiteral("sUnit"), {QStringLiteral("fUnitID")}, &units, {QStringLiteral("fID")},
                      QStringLiteral("fName"));
    ds.addCalcField(QStringLiteral("cAmount"), FieldType::Float);
    // Fills cAmount for each record, e.g. fQty 3.5 and fPrice 2.5 give 8.75.
    ds.onCalcFields = [](DataSet& d) {
        d[QStringLiteral("cAmount")].setValue(d[QStringLiteral("fQty")].asFloat() *
                                              d[QStringLiteral("fPrice")].asFloat());
    };
    // Closing first makes every run read all rows again and recalculate cAmount.
    report(backend, "open 10,000 rows with a calculated field", medianMs(5, [&] {
               ds.close();
               ds.open();
           }));

    DataSetModel model(&ds);
    model.setFooter(QStringLiteral("cAmount"), DataSetModel::Sum);
    model.setFooter(QStringLiteral("fQty"), DataSetModel::Sum);
    const int cAmount = model.columnOf(QStringLiteral("cAmount"));
    const int fQty = model.columnOf(QStringLiteral("fQty"));
    report(backend, "footer sums of 2 columns over 10,000 rows", medianMs(5, [&] {
               ds.disableControls();
               ds.enableControls(); // drops the cached sums
               model.footerValue(cAmount);
               model.footerValue(fQty);
           }));
    // Refreshing the units between disable and enable rebuilds the look-up index in each run,
    // before the 10,000 reads of sUnit.
    report(backend, "look-up text of 10,000 rows (index rebuilt)", medianMs(5, [&] {
               units.disableControls();
               units.refresh();
               units.enableControls();
               for (int r = 0; r < ds.recordCount(); ++r)
                   ds.valueAt(r, QStringLiteral("sUnit"));
           }));
    // Only three runs because each one asks for the data of every cell of the model.
    report(backend, "model display text of all cells", medianMs(3, [&] {
               for (int r = 0; r < model.rowCount(); ++r)
                   for (int c = 0; c < model.columnCount(); ++c)
                       model.data(model.index(r, c));
           }));
    // kRows padded to six digits gives "C010000", the highest code and so the last row in fCode
    // order. first() moves back to the start in every run.
    report(backend, "locate the last code", medianMs(5, [&] {
               ds.first();
               ds.locate(QStringLiteral("fCode"), QStringLiteral("C%1").arg(kRows, 6, 10, QLatin1Char('0')));
           }));
    // Each run applies a filter and removes it again, so the next run starts from all 10,000 rows.
    report(backend, "filter 10,000 rows by part of the name", medianMs(5, [&] {
               ds.setFilter([](const DataSet& d) {
                   return d[QStringLiteral("fName")].asString().contains(QStringLiteral("99"));
               });
               ds.clearFilter();
           }));
    // This is a single run, so the figure is one timing rather than a median. Rows 1 to 100 in
    // fCode order get fQty 0 to 99.
    report(backend, "100 immediate edits (one transaction each)", medianMs(1, [&] {
               ds.first();
               for (int i = 0; i < 100; ++i) {
                   ds.edit();
                   ds[QStringLiteral("fQty")].setValue(i);
                   ds.post();
                   ds.next();
               }
           }));

    // All keys here are positive, so the query opens an empty dataset that still has BasItem's
    // columns to append to.
    DataSet lines(*db);
    lines.setSql(QStringLiteral("select * from BasItem where fID < 0"));
    lines.setUpdateTable(QStringLiteral("BasItem"), {QStringLiteral("fID")});
    // The appended rows stay in the dataset until applyUpdates writes them.
    lines.setUpdateMode(DataSet::CachedUpdates);
    lines.open();
    for (int i = 1; i <= 1000; ++i) {
        lines.append();
        // Keys from kRows + 1 and codes "N1".."N1000" keep clear of the existing keys 1 to 10,000
        // and of the "C" codes, which the unique fCode column would reject.
        lines[QStringLiteral("fID")].setValue(kRows + i);
        lines[QStringLiteral("fCode")].setValue(QStringLiteral("N%1").arg(i));
        lines[QStringLiteral("fQty")].setValue(i);
        lines.post();
    }
    report(backend, "apply 1,000 cached inserts in one transaction",
           medianMs(1, [&] { lines.applyUpdates(); }));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
