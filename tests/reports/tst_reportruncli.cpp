// suanpan-cli report-run: the run of the report window for scheduled
// exports, with its exit statuses (0 written, 1 refused or failed with the
// reason, 2 bad arguments).
#include "accountdb/AccountDb.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;
using namespace sp::test;

// Each test slot runs once per backend row that the two fixture helpers add, and reads its backend
// with QFETCH.
class TestReportRunCli : public QObject {
    Q_OBJECT
private slots:
    void reportRun_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void reportRun();
};

// Runs the command line against one scratch account. Calls that should write come first, then
// refusals with status 1, then argument errors with status 2. The calls share one CSV path, so
// each check reads the file before the next call overwrites it.
void TestReportRunCli::reportRun()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // The expected CSV text below depends on the reports and rows that makeReportData supplies.
    makeReportData(*db);
    // The report text deletes rows, so the refusal check further down can confirm that BasUnit
    // still holds its single row afterwards.
    db->exec(QStringLiteral("insert into admReport (fID, fModuleID, fCode, fName, fSqlBase) values "
                            "(90, 6, 'BAD', '坏报表', 'delete from BasUnit')"));
    // A user with no rights row of any kind, for the refusal by rights.
    db->exec(
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser) values (50, 'U1', '张三', 1)"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const QString uri = scratch.uriText();

    // Variant 2 of report 0602 gives the per-store rows: a header and two stores.
    CliRun r = runCli({QStringLiteral("report-run"), uri, QStringLiteral("0602"), QStringLiteral("--variant"),
                       QStringLiteral("2"), QStringLiteral("--out"), csv});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("仓库,数量,金额\n一号仓,11,46\n二号仓,4,10\n"));
    f.close();

    // Parameters are name=value pairs. A run whose filter matches no rows still succeeds with
    // status 0 and still writes the file.
    r = runCli({QStringLiteral("report-run"), uri, QStringLiteral("0607"), QStringLiteral("--param"),
                QStringLiteral("开始日期=2024-01-01"), QStringLiteral("--param"),
                QStringLiteral("截止日期=2024-01-31"), QStringLiteral("--param"), QStringLiteral("供应商=乙"),
                QStringLiteral("--out"), csv});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).count(QLatin1Char('\n')), 1); // the header only
    f.close();

    // The .xlsx suffix of the output path selects the spreadsheet writer; only the file's
    // existence is checked.
    r = runCli({QStringLiteral("report-run"), uri, QStringLiteral("0603"), QStringLiteral("--param"),
                QStringLiteral("货品=A1"), QStringLiteral("--param"), QStringLiteral("仓库=01"),
                QStringLiteral("--param"), QStringLiteral("起始日期=2024-01-01"), QStringLiteral("--param"),
                QStringLiteral("截止日期=2024-12-31"), QStringLiteral("--out"),
                dir.filePath(QStringLiteral("ledger.xlsx"))});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ledger.xlsx"))));

    // A text that writes is refused with the reason; nothing changed.
    r = runCli({QStringLiteral("report-run"), uri, QStringLiteral("BAD"), QStringLiteral("--out"), csv});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("拒绝")) || r.err.contains(QStringLiteral("read-only")),
             qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from BasUnit")).toInt(), 1);

    // A user without the report's rights.
    r = runCli({QStringLiteral("report-run"), uri, QStringLiteral("0602"), QStringLiteral("--user"),
                QStringLiteral("U1"), QStringLiteral("--out"), csv});
    // The arguments are valid here, so the refusal is status 1 with a message naming rights, not
    // status 2.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("权限")), qPrintable(r.err));

    // Bad arguments.
    const QList<QStringList> bad = {
        {QStringLiteral("report-run"), uri},
        {QStringLiteral("report-run"), uri, QStringLiteral("0602")},
        {QStringLiteral("report-run"), uri, QStringLiteral("0602"), QStringLiteral("--out"),
         dir.filePath("x.pdf")},
        {QStringLiteral("report-run"), uri, QStringLiteral("0602"), QStringLiteral("--variant"),
         QStringLiteral("0"), QStringLiteral("--out"), csv},
        {QStringLiteral("report-run"), uri, QStringLiteral("0602"), QStringLiteral("--param"),
         QStringLiteral("x"), QStringLiteral("--out"), csv},
        {QStringLiteral("report-run"), uri, QStringLiteral("0604"), QStringLiteral("--param"),
         QStringLiteral("开始日期=2024-02-30"), QStringLiteral("--out"), csv},
    };
    // The lists lack, in turn: a report code, an --out path, a supported suffix (.pdf), a variant
    // above 0, an '=' in a parameter, and a real date (30 February). Each must give 2, and the
    // failing command line is printed.
    for (const QStringList& args : bad)
        QVERIFY2(runCli(args).status == 2, qPrintable(args.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestReportRunCli)
#include "tst_reportruncli.moc"
