/*
 * Runs the command-line tool "bill confirm" and "bill unconfirm" against a scratch database
 * initialised with the demo data, once per backend. For the request, order and contract kinds it
 * takes the first unconfirmed demo bill, confirms it and then un-confirms it. Between the two runs
 * it checks the confirm flag, the PurPriceLog rows and the PurLastPrice rows, which must be back
 * exactly as they were at the end. A second test inserts a confirmed receipt that names a
 * confirmed contract and expects un-confirming that contract to fail with exit status 1, a fixed
 * error line, no output and the flag left at 1.
 */
#include "tests/support/CliRun.h"
// "suanpan-cli bill confirm|unconfirm" on the three purchase bills of the
// demo database: the same bill service, procedures and refusals as the windows.
#include "accountdb/AccountDb.h"
#include "tests/support/TestDb.h"

#include <QProcess>
#include <QtTest>

using namespace sp;

namespace {

using Run = test::CliRun;

// Only the PurLastPrice rows, all columns, ordered by fID, so that any change in value or any
// added or removed row makes the lists differ.
QList<QVariantList> lastPrices(Database& db)
{
    return db.rows(
        QStringLiteral("select fID, fItemID, fCpID, fPrice, fDate, fMemo, fUnitID from BasItemPrice "
                       "where fType = 'PurLastPrice' order by fID"));
}

} // namespace

class TestPurchaseCli : public QObject {
    Q_OBJECT
private slots:
    void confirmEachKind_data();
    void confirmEachKind();
    void contractInUseRefused_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void contractInUseRefused();
};

void TestPurchaseCli::confirmEachKind_data()
{
    test::addBackendColumn();
    QTest::addColumn<QString>("bill");
    QTest::addColumn<bool>("recordsPrices");
    for (const QString& b : test::backends()) {
        // Requests record no prices; orders and contracts do.
        QTest::newRow(qPrintable(b + QStringLiteral("/request"))) << b << QStringLiteral("PurPlan") << false;
        QTest::newRow(qPrintable(b + QStringLiteral("/order"))) << b << QStringLiteral("PurOrder") << true;
        QTest::newRow(qPrintable(b + QStringLiteral("/contract")))
            << b << QStringLiteral("PurContract") << true;
    }
}

// An unconfirmed demo bill of each kind: confirm records its prices (orders
// and contracts), un-confirm gives the price table back as it was.
void TestPurchaseCli::confirmEachKind()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    QFETCH(bool, recordsPrices);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    // The first unconfirmed demo bill of the kind, by fID; the QVERIFY below stops the test if the
    // demo has none.
    const QList<QVariantList> open =
        db->rows(QStringLiteral("select fID, fNo from %1Mas where fCheckFlag = 0 order by fID").arg(bill));
    QVERIFY(!open.isEmpty());
    const QString id = open.first().value(0).toString();
    const QList<QVariantList> before = lastPrices(*db);

    // Only the confirm passes --user; the un-confirm below runs without it.
    Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), scratch.uriText(), bill, id,
                          QStringLiteral("--user"), QStringLiteral("001")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The first line of output is "confirmed", the bill name, the id and the bill's number.
    QVERIFY2(r.out.startsWith(
                 QStringLiteral("confirmed %1 %2 %3").arg(bill, id, open.first().value(1).toString())),
             qPrintable(r.out));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(bill), {id}).toInt(),
             1);
    const int logged =
        db->scalar(QStringLiteral("select count(*) from PurPriceLog where fBillName = ? and fBillID = ?"),
                   {bill, id})
            .toInt();
    // Log rows exist for this bill exactly when the kind records prices.
    QCOMPARE(logged > 0, recordsPrices);
    // The price table changes exactly when the kind records prices.
    QCOMPARE(lastPrices(*db) != before, recordsPrices);

    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), scratch.uriText(), bill, id});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(bill), {id}).toInt(),
             0);
    // After un-confirming, every PurLastPrice row is back as it was before the confirm.
    QCOMPARE(lastPrices(*db), before);
}

void TestPurchaseCli::contractInUseRefused()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    // The first confirmed demo contract by fID; its number and provider are used for the receipt
    // below.
    const QList<QVariantList> c = db->rows(
        QStringLiteral("select fID, fNo, fCpID from PurContractMas where fCheckFlag = 1 order by fID"));
    QVERIFY(!c.isEmpty());
    // A confirmed receipt written by another program that names the contract.
    db->exec(QStringLiteral("insert into PurOrderinMas (fID, fNo, fDate, fCpID, fSourceNo, fCheckFlag) "
                            "values (2026999001, 'CR-EXT-1', '2026-05-01 10:00:00', ?, ?, 1)"),
             {c.first().value(2), c.first().value(1)});
    const QString id = c.first().value(0).toString();
    const Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), scratch.uriText(),
                                QStringLiteral("PurContract"), id});
    QCOMPARE(r.status, 1);
    // The tool's name prefixes the refusal on the error stream.
    QCOMPARE(r.err.trimmed(), QStringLiteral("suanpan-cli: 相关联 采购收货 已经审核,不能反审"));
    QCOMPARE(r.out, QString());
    // The refused un-confirm leaves the contract confirmed.
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from PurContractMas where fID = ?"), {id}).toInt(),
             1);
}

QTEST_GUILESS_MAIN(TestPurchaseCli)
#include "tst_purchasecli.moc"
