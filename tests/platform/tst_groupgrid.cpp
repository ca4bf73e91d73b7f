/*
 * Tests the grid stack for list windows. GridData stores query results column by column and infers
 * each column's type from its values. GroupGridModel turns that data into a tree of group rows,
 * line rows and footer rows carrying sums, and GroupGrid adds header-click sorting, column widths
 * and a panel that takes dropped fields as groupings. The export writes the same layout to xlsx
 * and supports cancelling. fill() builds the shared six-line sample, and column() reads one
 * field's shown text under a parent, so checks can follow a column even as grouping moves it.
 */
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "platform/GroupGridExport.h"
#include "tests/reportgen/SheetXml.h"
#include "tests/support/TestDb.h"

#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <cmath>

using namespace sp;

namespace {

using T = GridData::ColType;

// Store, item, quantity, amount: two stores, three items, one line without a store.
void fill(GridData& d)
{
    // Types are given here, so finish() has nothing to infer for this sample.
    d.setColumns({QStringLiteral("fStore"), QStringLiteral("fItem"), QStringLiteral("fQty"),
                  QStringLiteral("fAmount")},
                 {T::Text, T::Text, T::Number, T::Number});
    const QList<QVariantList> rows = {
        {QStringLiteral("B仓"), QStringLiteral("螺丝"), 2, 10.5},
        {QStringLiteral("A仓"), QStringLiteral("螺母"), 1, 4},
        {QStringLiteral("B仓"), QStringLiteral("螺母"), 3, 12},
        {QStringLiteral("A仓"), QStringLiteral("螺丝"), 5, 25},
        {QVariant(), QStringLiteral("垫片"), 7, QVariant()},
        {QStringLiteral("A仓"), QStringLiteral("螺丝"), 1, 5},
    };
    for (const QVariantList& r : rows)
        d.appendRow(r);
    // finish() closes the data after the last appendRow() and before any model reads it.
    d.finish();
}

QStringList column(const GroupGridModel& m, const QString& field, const QModelIndex& parent = {})
{
    QStringList out;
    // columnOfField() maps a field to its current column, which shifts when grouped columns are
    // taken out of the columns.
    const int c = m.columnOfField(field);
    for (int r = 0; r < m.rowCount(parent); ++r)
        out << m.index(r, c, parent).data().toString();
    return out;
}

} // namespace

class TestGroupGrid : public QObject {
    Q_OBJECT
private slots:
    void typesFromValues();
    void groupsSumsAndOrder();
    void emptyResultGrouped();
    void sortByTitle();
    void dropOnGroupPanel();
    void exportFollowsScreenAndCancels();
    void readsBothBackends_data();
    void readsBothBackends();
};

void TestGroupGrid::typesFromValues()
{
    // Types come from the first value that is not NULL; NULLs before it are kept.
    GridData d;
    // No types are passed, so finish() infers each column from its values.
    d.setColumns({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {});
    d.appendRow({QVariant(), QStringLiteral("2024-03-01"), QStringLiteral("x")});
    // Column c is already Text from its first value "x", so the number 3 is kept as the text "3".
    d.appendRow({1.5, QStringLiteral("2024-03-02 10:00:00"), 3});
    // Column a is Number from 1.5, so "no number" is stored as NULL.
    d.appendRow({QStringLiteral("no number"), QVariant(), QStringLiteral("x")});
    d.finish();
    QCOMPARE(d.column(0).type, T::Number);
    QCOMPARE(d.column(1).type, T::Date);
    QCOMPARE(d.column(2).type, T::Text);
    QVERIFY(d.isNull(0, 0));
    QCOMPARE(d.number(1, 0), 1.5);
    QVERIFY(d.isNull(2, 0));
    QCOMPARE(d.text(1, 2), QStringLiteral("3"));
    // dict keeps each distinct text once: "x" and "3" give a size of 2.
    QCOMPARE(d.column(2).dict.size(), 2); // "x" stored once
    QVERIFY(d.isNull(2, 1));
    // Column names are matched regardless of case: "B" finds column b.
    QCOMPARE(d.columnIndex(QStringLiteral("B")), 1);
}

void TestGroupGrid::groupsSumsAndOrder()
{
    GridData d;
    fill(d);
    GroupGridModel m;
    for (const char* f : {"fQty", "fAmount"})
        m.setColumnProps(QString::fromLatin1(f), {QString(), true, QStringLiteral("0.00"), true});
    // The caption 仓库 is what the group caption uses instead of the field name.
    m.setColumnProps(QStringLiteral("fStore"), {QStringLiteral("仓库"), true, {}, false});
    m.setGridData(&d, {QStringLiteral("fStore"), QStringLiteral("fItem")});

    // Groups by store (no store first), then item; the grouped columns leave the columns.
    QCOMPARE(m.shownFields(), (QStringList{QStringLiteral("fQty"), QStringLiteral("fAmount")}));
    // The three top groups are the NULL store, A仓 and B仓.
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.groupValue(m.index(0, 0)), QVariant());
    const QModelIndex a = m.index(1, 0);
    QCOMPARE(m.groupValue(a).toString(), QStringLiteral("A仓"));
    // (3) counts lines: A仓 has 螺母 once and 螺丝 twice.
    QCOMPARE(m.groupCaption(a), QStringLiteral("仓库 : A仓 (3)"));
    QCOMPARE(m.rowCount(a), 2 + 1);              // two items and the footer
    const QModelIndex screws = m.index(0, 0, a); // 螺丝 (U+4E1D) before 螺母 (U+6BCD)
    QCOMPARE(m.groupValue(screws).toString(), QStringLiteral("螺丝"));
    // Lines keep the query's order inside their group.
    QCOMPARE(column(m, QStringLiteral("fQty"), screws), (QStringList{"5.00", "1.00", "6.00"}));
    QCOMPARE(m.kindOf(m.index(2, 0, screws)), GroupGridModel::FooterRow);
    QCOMPARE(m.kindOf(m.index(0, 0, screws)), GroupGridModel::DataRow);
    QCOMPARE(m.parent(m.index(0, 0, screws)), screws);
    QCOMPARE(m.parent(screws), a);
    // The store's footer sums its items; NULL amounts count as nothing.
    QCOMPARE(m.index(2, 1, a).data().toString(), QStringLiteral("34.00"));
    // 10.5 + 4 + 12 + 25 + 5 = 56.50, with the NULL amount skipped; quantities give 2 + 1 + 3 + 5
    // + 7 + 1 = 19.
    QCOMPARE(m.totalText(m.columnOfField(QStringLiteral("fAmount"))), QStringLiteral("56.50"));
    QCOMPARE(m.totalText(m.columnOfField(QStringLiteral("fQty"))), QStringLiteral("19.00"));
    // The line without a store has a NULL amount, which shows as empty text.
    QCOMPARE(m.index(0, 1, m.index(0, 0, m.index(0, 0))).data().toString(), QString());

    // Regrouping by another column reorders without reading again.
    m.setGroupColumns({QStringLiteral("fItem")});
    QCOMPARE(m.rowCount(), 3);
    QStringList items;
    for (int r = 0; r < 3; ++r)
        items << m.groupValue(m.index(r, 0)).toString();
    QCOMPARE(items, (QStringList{"垫片", "螺丝", "螺母"})); // by character code
    QVERIFY(m.shownFields().contains(QStringLiteral("fStore")));
    QList<int> starts;
    // Positions count lines in the regrouped order: 垫片 has one line starting at 0, 螺丝 has three
    // starting at 1, and 螺母 starts at 4. Each call carries one start because there is a single
    // grouping level.
    m.forEachGroupStart([&](int pos, const QList<GroupGridModel::GroupStart>& s) {
        starts << pos;
        QCOMPARE(s.size(), 1);
    });
    QCOMPARE(starts, (QList<int>{0, 1, 4}));

    // No grouping: a flat list in the query's order.
    m.setGroupColumns({});
    // With no grouping there are no group or footer rows, only the six lines.
    QCOMPARE(m.rowCount(), 6);
    QVERIFY(!m.hasChildren(m.index(0, 0)));
    QCOMPARE(column(m, QStringLiteral("fQty")),
             (QStringList{"2.00", "1.00", "3.00", "5.00", "7.00", "1.00"}));
}

// A list whose date window holds no bill: grouped and sorted, nothing to show.
void TestGroupGrid::emptyResultGrouped()
{
    GridData d;
    d.setColumns({QStringLiteral("fStore"), QStringLiteral("fQty")}, {T::Text, T::Number});
    d.finish();
    GroupGridModel m;
    m.setGridData(&d, {QStringLiteral("fStore")});
    QCOMPARE(m.rowCount(), 0);
    // A column with no rows has no rank to give, so rankOf() returns -1.
    QCOMPARE(d.rankOf(0, 0), -1);
}

void TestGroupGrid::sortByTitle()
{
    GridData d;
    fill(d);
    GroupGrid g;
    g.setGridData(&d, {});
    // Click: upwards; again: downwards; Shift adds a second key.
    g.sortByField(QStringLiteral("fQty"), false);
    // No number format is set here, so quantities show as plain numbers.
    QCOMPARE(column(*g.model(), QStringLiteral("fQty")), (QStringList{"1", "1", "2", "3", "5", "7"}));
    g.sortByField(QStringLiteral("fQty"), false);
    QCOMPARE(column(*g.model(), QStringLiteral("fQty")), (QStringList{"7", "5", "3", "2", "1", "1"}));
    g.sortByField(QStringLiteral("fStore"), false);
    g.sortByField(QStringLiteral("fAmount"), true);
    g.sortByField(QStringLiteral("fAmount"), true); // downwards within the store
    // The NULL store comes first with an empty amount, then A仓 as 25, 5, 4, then B仓 as 12, 10.5.
    QCOMPARE(column(*g.model(), QStringLiteral("fAmount")), (QStringList{"", "25", "5", "4", "12", "10.5"}));
    // The header's sort mark stays on the first key, fStore.
    QCOMPARE(g.view()->header()->sortIndicatorSection(), g.model()->columnOfField(QStringLiteral("fStore")));
    // Widths by field survive regrouping.
    g.setColumnWidth(QStringLiteral("fAmount"), 140);
    g.addGroupColumn(QStringLiteral("fStore"));
    QCOMPARE(g.view()->header()->sectionSize(g.model()->columnOfField(QStringLiteral("fAmount"))), 140);
    // fItem was never resized and is expected at 90.
    QCOMPARE(g.view()->header()->sectionSize(g.model()->columnOfField(QStringLiteral("fItem"))), 90);
}

void TestGroupGrid::dropOnGroupPanel()
{
    GridData d;
    fill(d);
    GroupGrid g;
    g.resize(600, 400);
    g.setGridData(&d, {});
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy added(&g, &GroupGrid::groupColumnAdded);
    auto drop = [&](const QString& field, int x) {
        QMimeData mime;
        // The field name travels as UTF-8 under this MIME type; the drag-enter has to be accepted
        // before the drop is delivered.
        mime.setData(QStringLiteral("application/x-suanpan-gridfield"), field.toUtf8());
        QDragEnterEvent enter(QPoint(x, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(g.groupPanel(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent ev(QPointF(x, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(g.groupPanel(), &ev);
    };
    drop(QStringLiteral("fItem"), 5);
    // x = 1 falls before the fItem chip, so fStore becomes the outer grouping.
    drop(QStringLiteral("fStore"), 1); // before the first chip
    QCOMPARE(g.groupColumns(), (QStringList{QStringLiteral("fStore"), QStringLiteral("fItem")}));
    QCOMPARE(added.count(), 2);
    QCOMPARE(g.model()->rowCount(), 3);
    // Double click on a chip takes it out of the grouping.
    QTest::mouseDClick(g.groupPanel(), Qt::LeftButton, {}, QPoint(12, g.groupPanel()->height() / 2));
    QCOMPARE(g.groupColumns(), QStringList{QStringLiteral("fItem")});
}

void TestGroupGrid::exportFollowsScreenAndCancels()
{
    GridData d;
    fill(d);
    GroupGridModel m;
    m.setColumnProps(QStringLiteral("fAmount"), {QStringLiteral("金额"), true, QStringLiteral("0.00"), true});
    m.setColumnProps(QStringLiteral("fQty"), {QStringLiteral("数量"), false, {}, false});
    m.setGridData(&d, {QStringLiteral("fItem")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    GridExportOptions o;
    o.title = QStringLiteral("标题<&>");
    o.subtitle = QStringLiteral("2024-01-01至2024-01-31");
    QString error;
    QCOMPARE(exportGroupGridXlsx(m, path, o, &error), GridExportResult::Written);
    const QString xml = test::sheetXml(path);
    const QList<QStringList> rows = test::sheetRows(xml);
    // Title characters that XML must escape read back unchanged.
    QCOMPARE(rows.value(0).value(0), QStringLiteral("标题<&>"));
    QCOMPARE(rows.value(1).value(0), o.subtitle);
    // The header uses a caption where one is given (金额) and the field name otherwise; fQty, with
    // its second flag false, is left out.
    QCOMPARE(rows.value(2),
             (QStringList{QStringLiteral("fItem"), QStringLiteral("fStore"), QStringLiteral("金额")}));
    // Title, subtitle and header are followed by the six lines alone, ordered by group; no group
    // or footer rows are written.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows.at(3), (QStringList{QStringLiteral("垫片")})); // no store, no amount
    // Inside 螺丝 the query order holds, so the B仓 line with 10.5 comes first.
    QCOMPARE(rows.at(4),
             (QStringList{QStringLiteral("螺丝"), QStringLiteral("B仓"), QStringLiteral("10.5")}));

    // Cancelled half way: the earlier file stays as it was, no part file is left.
    const qint64 size = QFileInfo(path).size();
    GridData big;
    big.setColumns({QStringLiteral("n")}, {T::Number});
    for (int i = 0; i < 20000; ++i)
        big.appendRow({i});
    big.finish();
    GroupGridModel bm;
    bm.setGridData(&big, {});
    int calls = 0;
    // Returning false stops the export; it stops by the third call at the latest, far short of
    // 20000 rows.
    o.progress = [&](qint64 done, qint64) { return ++calls < 3 && done < 10000; };
    QCOMPARE(exportGroupGridXlsx(bm, path, o, &error), GridExportResult::Cancelled);
    QCOMPARE(QFileInfo(path).size(), size);
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));

    // A target that cannot be written is an error, not a success.
    QCOMPARE(exportGroupGridXlsx(m, dir.filePath(QStringLiteral("no/such/dir/b.xlsx")), {}, &error),
             GridExportResult::Failed);
    QVERIFY(!error.isEmpty());
}

void TestGroupGrid::readsBothBackends_data()
{
    test::addBackendColumn();
    test::addBackendRows();
}

void TestGroupGrid::readsBothBackends()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->execScript(QStringLiteral(
        "create table tGrid (fID integer, fCode varchar(10), fDate varchar(10), fQty double precision);\n"
        "insert into tGrid values (1, null, '2024-03-01', null);\n"
        "insert into tGrid values (2, 'A''1', '2024-03-02', 2.5)"));
    GridData d;
    d.open(*db,
           QStringLiteral("select fID, fCode, fDate, fQty from tGrid where fCode is null or fCode like ? "
                          "order by fID"),
           {QStringLiteral("A'%")});
    QCOMPARE(d.rowCount(), 2);
    QCOMPARE(d.columnNames(), (QStringList{"fID", "fCode", "fDate", "fQty"}));
    QCOMPARE(d.column(0).type, T::Number);
    QCOMPARE(d.column(1).type, T::Text);
    QCOMPARE(d.column(2).type, T::Date);
    QCOMPARE(d.column(3).type, T::Number);
    // Row 0, ordered by fID, has a NULL fCode.
    QVERIFY(d.isNull(0, 1));
    QCOMPARE(d.text(1, 1), QStringLiteral("A'1"));
    QCOMPARE(d.number(1, 3), 2.5);
    // A failing select leaves it closed.
    QVERIFY_THROWS_EXCEPTION(DbError, d.open(*db, QStringLiteral("select * from tMissing")));
    // After the DbError the data is not left half open.
    QVERIFY(!d.isActive());
}

QTEST_MAIN(TestGroupGrid)
#include "tst_groupgrid.moc"
