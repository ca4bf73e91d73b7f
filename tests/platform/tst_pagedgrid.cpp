// The summing grid over a result left in the database, checked against the
// grid over the same result read whole (GridData): the same groups, sums,
// order and export, with the reading done by the database and only for the
// rows shown.
#include "platform/DialogHost.h"
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "platform/GroupGridExport.h"
#include "platform/PagedGridData.h"
#include "tests/reportgen/SheetXml.h"
#include "tests/support/TestDb.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace sp;

namespace {

// Lines of four stores (one of them NULL, two differing only in case), five
// items, quantities and amounts that add up exactly in binary, amounts NULL
// now and then, and dates.
void makeLines(Database& db, int n)
{
    db.execScript(QStringLiteral(
        "create table tLine (fID integer not null primary key, fStore varchar(10), fItem varchar(20), "
        "fDate varchar(10), fQty double precision, fAmount double precision)"));
    db.exec(QStringLiteral(
                "insert into tLine (fID, fStore, fItem, fDate, fQty, fAmount) "
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                "select i, case i % 4 when 0 then null when 1 then 'a仓' when 2 then 'B仓' else 'A仓' end, "
                "'货品' || cast(i % 5 as varchar(2)), '2024-03-' || cast(10 + i % 20 as varchar(2)), "
                "i % 7, case when i % 9 = 0 then null else 0.25 * (i % 11) end from n"),
            {n});
}

const QString kSelect =
    QStringLiteral("select fID, fStore, fItem, fDate, fQty, fAmount from tLine where fID > ? order by fID");

void setProps(GroupGridModel& m)
{
    m.setColumnProps(QStringLiteral("fQty"), {QStringLiteral("数量"), true, QStringLiteral("0.00"), true});
    m.setColumnProps(QStringLiteral("fAmount"), {QStringLiteral("金额"), true, QStringLiteral("0.00"), true});
}

// Everything the grid shows, row by row: group captions, lines, group footers.
void dump(const GroupGridModel& m, const QModelIndex& parent, QStringList* out)
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex first = m.index(r, 0, parent);
        switch (m.kindOf(first)) {
        case GroupGridModel::GroupRow:
            *out << QStringLiteral("G ") + m.groupCaption(first);
            dump(m, first, out);
            break;
        case GroupGridModel::DataRow:
        case GroupGridModel::FooterRow: {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c, parent).data().toString();
            *out << (m.kindOf(first) == GroupGridModel::DataRow ? QStringLiteral("D ")
                                                                : QStringLiteral("F ")) +
                        cells.join(QLatin1Char('|'));
            break;
        }
        }
    }
}

QStringList shown(const GroupGridModel& m)
{
    QStringList out;
    dump(m, {}, &out);
    for (int c = 0; c < m.columnCount(); ++c)
        out << QStringLiteral("T ") + m.totalText(c);
    return out;
}

} // namespace

class TestPagedGrid : public QObject {
    Q_OBJECT
private slots:
    void sameAsReadWhole_data();
    void sameAsReadWhole();
    void readsOnlyWhatIsShown_data();
    void readsOnlyWhatIsShown();
    void exportStreamsTheOrderShown_data();
    void exportStreamsTheOrderShown();
    void failuresAreShown_data();
    void failuresAreShown();
};

void TestPagedGrid::sameAsReadWhole_data()
{
    test::addBackendColumn();
    test::addBackendRows();
}

// Grouping and sorting by the database give what the grid over the whole
// result gives, and the sums are the database's own.
void TestPagedGrid::sameAsReadWhole()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeLines(*db, 300);
    const QVariantList params = {3};

    GridData whole;
    whole.open(*db, kSelect, params);
    PagedGridData paged;
    paged.setKeyColumns({QStringLiteral("fID")});
    paged.open(*db, kSelect, params);
    QCOMPARE(paged.rowCount(), 297);
    QCOMPARE(paged.columnNames(), whole.columnNames());
    for (int c = 0; c < whole.columnCount(); ++c)
        QCOMPARE(paged.columnType(c), whole.column(c).type);

    GroupGridModel a, b;
    setProps(a);
    setProps(b);
    a.setGridData(&whole);
    b.setPagedData(&paged);

    struct Case {
        QStringList groups;
        QList<GroupGridModel::SortKey> sort;
    };
    const QList<Case> cases = {
        {{}, {}},
        {{QStringLiteral("fStore")}, {}},
        {{QStringLiteral("fStore"), QStringLiteral("fItem")}, {{QStringLiteral("fQty"), true}}},
        {{QStringLiteral("fItem")}, {{QStringLiteral("fStore"), false}, {QStringLiteral("fAmount"), true}}},
        {{}, {{QStringLiteral("fAmount"), false}}},
        {{}, {{QStringLiteral("fStore"), true}, {QStringLiteral("fDate"), false}}},
        {{QStringLiteral("fDate")}, {{QStringLiteral("fItem"), true}}},
    };
    for (const Case& c : cases) {
        const QString what = c.groups.join(QLatin1Char(',')) + QStringLiteral(" / ") +
                             (c.sort.isEmpty() ? QString() : c.sort.first().field);
        a.setGroupColumns(c.groups);
        a.setSortKeys(c.sort);
        b.setGroupColumns(c.groups);
        b.setSortKeys(c.sort);
        QVERIFY2(b.lastError().isEmpty(), qPrintable(b.lastError()));
        const QStringList expected = shown(a);
        const QStringList got = shown(b);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got.at(i) == expected.at(i), qPrintable(QStringLiteral("%1, line %2: %3 instead of %4")
                                                                 .arg(what)
                                                                 .arg(i)
                                                                 .arg(got.at(i), expected.at(i))));
    }

    // The footer is the plain query's sum.
    const QVariantList sums =
        db->rows(QStringLiteral("select sum(fQty), sum(fAmount) from tLine where fID > 3")).value(0);
    QCOMPARE(b.total(QStringLiteral("fQty")), sums.value(0).toDouble());
    QCOMPARE(b.total(QStringLiteral("fAmount")), sums.value(1).toDouble());
}

void TestPagedGrid::readsOnlyWhatIsShown_data()
{
    test::addBackendColumn();
    test::addBackendRows();
}

// A first screen costs one aggregate query and a page; the end of the list
// one page more; a new sort re-reads the pages shown and counts nothing again.
void TestPagedGrid::readsOnlyWhatIsShown()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    const int n = 5000;
    makeLines(*db, n);

    PagedGridData paged;
    paged.setKeyColumns({QStringLiteral("fID")});
    paged.open(*db, kSelect, {0});
    QCOMPARE(paged.summariesRun(), 1);
    GroupGrid grid;
    setProps(*grid.model());
    grid.setPagedData(&paged);
    grid.resize(800, 400);
    grid.show();
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    QCOMPARE(paged.summariesRun(), 1);
    QVERIFY2(paged.rowsFetched() > 0 && paged.rowsFetched() <= 2 * PagedGridData::kPageRows,
             qPrintable(QStringLiteral("%1 rows read for the first screen").arg(paged.rowsFetched())));

    grid.view()->scrollToBottom();
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    QVERIFY2(paged.rowsFetched() <= 4 * PagedGridData::kPageRows,
             qPrintable(QStringLiteral("%1 rows read to show the end").arg(paged.rowsFetched())));
    GroupGridModel& m = *grid.model();
    const QModelIndex last = m.index(m.rowCount() - 1, m.columnOfField(QStringLiteral("fID")));
    QCOMPARE(last.data().toString(), QString::number(n));

    // Sorted downwards by the key: the first row is the last line, read anew.
    grid.sortByField(QStringLiteral("fID"), false);
    grid.sortByField(QStringLiteral("fID"), false);
    QCOMPARE(m.index(0, m.columnOfField(QStringLiteral("fID"))).data().toString(), QString::number(n));
    QCOMPARE(paged.summariesRun(), 1);

    // Grouped: one aggregate query gives every group and its sums; no line
    // is read until a group is opened.
    const qint64 before = paged.rowsFetched();
    grid.setGroupColumns({QStringLiteral("fItem")});
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    QCOMPARE(paged.summariesRun(), 2);
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(paged.rowsFetched(), before);
    grid.view()->expand(m.index(0, 0));
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    QVERIFY(paged.rowsFetched() > before);
    QVERIFY(paged.rowsFetched() - before <= 2 * PagedGridData::kPageRows);
}

void TestPagedGrid::exportStreamsTheOrderShown_data()
{
    test::addBackendColumn();
    test::addBackendRows();
}

// The export reads the rows in one pass (on PostgreSQL across several
// slices of its cursor) and writes what the grid over the whole result writes.
void TestPagedGrid::exportStreamsTheOrderShown()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeLines(*db, 12000);
    GridData whole;
    whole.open(*db, kSelect, {0});
    PagedGridData paged;
    paged.setKeyColumns({QStringLiteral("fID")});
    paged.open(*db, kSelect, {0});
    GroupGridModel a, b;
    setProps(a);
    setProps(b);
    a.setGridData(&whole, {QStringLiteral("fStore")});
    b.setPagedData(&paged, {QStringLiteral("fStore")});
    a.setSortKeys({{QStringLiteral("fAmount"), true}});
    b.setSortKeys({{QStringLiteral("fAmount"), true}});

    QTemporaryDir dir;
    GridExportOptions o;
    o.title = QStringLiteral("明细");
    qint64 lastDone = -1;
    o.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        return total == 12000;
    };
    QString error;
    QCOMPARE(exportGroupGridXlsx(a, dir.filePath(QStringLiteral("a.xlsx")), o, &error),
             GridExportResult::Written);
    QCOMPARE(exportGroupGridXlsx(b, dir.filePath(QStringLiteral("b.xlsx")), o, &error),
             GridExportResult::Written);
    QCOMPARE(lastDone, 12000);
    const QList<QStringList> ra = test::sheetRows(test::sheetXml(dir.filePath(QStringLiteral("a.xlsx"))));
    const QList<QStringList> rb = test::sheetRows(test::sheetXml(dir.filePath(QStringLiteral("b.xlsx"))));
    QCOMPARE(rb.size(), 12000 + 3);
    QCOMPARE(rb, ra);

    // Stopped half way: nothing is left behind.
    o.progress = [](qint64 done, qint64) { return done < 5000; };
    const QString c = dir.filePath(QStringLiteral("c.xlsx"));
    QCOMPARE(exportGroupGridXlsx(b, c, o, &error), GridExportResult::Cancelled);
    QVERIFY(!QFile::exists(c));
    QVERIFY(!QFile::exists(c + QStringLiteral(".part")));
}

void TestPagedGrid::failuresAreShown_data()
{
    test::addBackendColumn();
    test::addBackendRows();
}

void TestPagedGrid::failuresAreShown()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeLines(*db, 50);

    PagedGridData paged;
    QVERIFY_THROWS_EXCEPTION(DbError, paged.open(*db, QStringLiteral("select * from tMissing")));
    QVERIFY(!paged.isActive());

    // The table goes while the grid is open: regrouping tells why and shows nothing.
    paged.open(*db, kSelect, {0});
    RecordingDialogHost host;
    GroupGrid grid;
    grid.setPagedData(&paged);
    QCOMPARE(grid.model()->rowCount(), 50);
    db->exec(QStringLiteral("drop table tLine"));
    grid.setGroupColumns({QStringLiteral("fStore")});
    QCOMPARE(grid.model()->rowCount(), 0);
    QVERIFY(!grid.model()->lastError().isEmpty());
    QTRY_COMPARE(host.shown.size(), 1);
    QCOMPARE(host.shown.first().kind, DlgKind::Error);
    QCOMPARE(host.lastMessage(), grid.model()->lastError());
}

QTEST_MAIN(TestPagedGrid)
#include "tst_pagedgrid.moc"
