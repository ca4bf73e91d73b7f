/*
 * Drives the command-line tool's "bill confirm" and "bill unconfirm" against a scratch copy of the
 * demo database, with one data row per backend. Each test loads the demo data, picks a bill from
 * its master table and runs the tool as a separate process through test::runCli. It then reads the
 * same database over its own connection to check the check flag, the PurPriceLog entries and the
 * last-price rows. Unconfirm is checked by comparing against a snapshot taken before confirm.
 */
#include "tests/support/CliRun.h"
// "suanpan-cli bill confirm|unconfirm" on the sales order and contract of the
// demo database: the same bill service, procedures and refusals as the windows.
#include "accountdb/AccountDb.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;

namespace {

// Snapshots every SalLastPrice row in fID order, so two snapshots compare equal only when the same
// rows hold the same values; other price types are left out.
QList<QVariantList> lastPrices(Database& db)
{
    return db.rows(
        QStringLiteral("select fID, fItemID, fCpID, fPrice, fDate, fMemo, fUnitID from BasItemPrice "
                       "where fType = 'SalLastPrice' order by fID"));
}

} // namespace

// Confirm and unconfirm run for both bill kinds, while the refusal runs for the contract alone.
class TestSalesCli : public QObject {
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

// Crosses each backend with both bill kinds; the bill column holds the table prefix the queries
// use as %1Mas, e.g. SalOrder gives SalOrderMas.
void TestSalesCli::confirmEachKind_data()
{
    test::addBackendColumn();
    QTest::addColumn<QString>("bill");
    for (const QString& b : test::backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral("/order"))) << b << QStringLiteral("SalOrder");
        QTest::newRow(qPrintable(b + QStringLiteral("/contract"))) << b << QStringLiteral("SalContract");
    }
}

// An unconfirmed demo bill: confirm records the customer's last sales
// prices, un-confirm gives the price table back as it was.
void TestSalesCli::confirmEachKind()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // Initialized with true so the demo bills exist; the query below fails the test if no
    // unconfirmed bill of this kind is found.
    accountdb::initialize(*db, true);
    const QList<QVariantList> open =
        db->rows(QStringLiteral("select fID, fNo from %1Mas where fCheckFlag = 0 order by fID").arg(bill));
    QVERIFY(!open.isEmpty());
    // The first unconfirmed bill in fID order is used, and its id goes to the tool as text.
    const QString id = open.first().value(0).toString();
    const QList<QVariantList> before = lastPrices(*db);

    test::CliRun r =
        test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), scratch.uriText(), bill, id});
    // Status 0 means success; on failure the tool's stderr becomes the failure message.
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The output must begin with kind, id and the bill's fNo in that order; startsWith allows more
    // text after them.
    QVERIFY2(r.out.startsWith(
                 QStringLiteral("confirmed %1 %2 %3").arg(bill, id, open.first().value(1).toString())),
             qPrintable(r.out));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(bill), {id}).toInt(),
             1);
    // Confirm must leave at least one PurPriceLog entry tagged with this bill name and id, and
    // must change the last-price rows.
    QVERIFY(db->scalar(QStringLiteral("select count(*) from PurPriceLog where fBillName = ? and fBillID = ?"),
                       {bill, id})
                .toInt() > 0);
    QVERIFY(lastPrices(*db) != before);

    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), scratch.uriText(), bill, id});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(bill), {id}).toInt(),
             0);
    // Unconfirm must restore the last-price rows exactly, ids included, not just the prices.
    QCOMPARE(lastPrices(*db), before);
}

void TestSalesCli::contractInUseRefused()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    // Needs a confirmed demo contract; fContractNo, not fNo, is the number later bills carry.
    const QList<QVariantList> c = db->rows(
        QStringLiteral("select fID, fContractNo from SalContractMas where fCheckFlag = 1 order by fID"));
    QVERIFY(!c.isEmpty());
    // A confirmed purchase order bought for the contract.
    db->exec(QStringLiteral("insert into PurOrderMas (fID, fNo, fDate, fContractNo, fCheckFlag) "
                            "values (2026999001, 'PO-EXT-1', '2026-05-01 10:00:00', ?, 1)"),
             {c.first().value(1)});
    const QString id = c.first().value(0).toString();
    const test::CliRun r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"),
                                         scratch.uriText(), QStringLiteral("SalContract"), id});
    // A refusal exits with status 1 and writes the service's message, prefixed with the tool name,
    // to stderr; trimmed drops the trailing newline.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("suanpan-cli: 相关联 采购订单 已经有审核,不能反审"));
    // The refused unconfirm leaves the contract confirmed.
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from SalContractMas where fID = ?"), {id}).toInt(),
             1);
}

QTEST_GUILESS_MAIN(TestSalesCli)
#include "tst_salescli.moc"
