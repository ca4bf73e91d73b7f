#include "accountdb/AccountDb.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QProcess>
#include <QtTest>

using namespace sp;

// "suanpan-cli bill confirm|unconfirm": the exit status and the message a
// script sees, and the stock the confirm books.
class TestBillCli : public QObject {
    Q_OBJECT
private slots:
    void confirmAndUnconfirm_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void confirmAndUnconfirm();
    void refusals_data();
    void refusals();
};

namespace {

using Run = test::CliRun;

// An account database with one item in stock 5 (bill 1, confirmed), an issue
// of 3 (bill 2) and an issue of 9 (bill 3), both unconfirmed; user 004 may
// not confirm issues.
void prepare(Database& db)
{
    accountdb::initialize(db, false);
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '总仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID) "
                           "values (1, '0101', '螺丝', 1, 3, 1)"));
    db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (5, '004', '刘洋')"));
    db.exec(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fConfirm, fUnConfirm) "
                           "values (5, '0402', 'frmInvStockout', 1, 0, 0)"));
    db.exec(QStringLiteral("insert into InvStockinMas (fID, fNo, fDate, fOperatorID) "
                           "values (1, 'RK1', '2026-05-01', 5)"));
    db.exec(QStringLiteral("insert into InvStockinDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty, "
                           "fPriceCost, fAmount) values (1, 1, 1, 3, 1, 5, 2, 10)"));
    db.exec(QStringLiteral("insert into InvStockoutMas (fID, fNo, fDate, fOperatorID) "
                           "values (2, 'CK1', '2026-05-02', 5), (3, 'CK2', '2026-05-02', 5)"));
    db.exec(QStringLiteral("insert into InvStockoutDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty) "
                           "values (2, 1, 1, 3, 1, 3), (3, 1, 1, 3, 1, 9)"));
}

double stockOf(Database& db)
{
    return db.scalar(QStringLiteral("select coalesce(sum(fQty), 0) from InvStorage")).toDouble();
}

} // namespace

void TestBillCli::confirmAndUnconfirm()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    const QString uri = scratch.uriText();

    Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri,
                          QStringLiteral("InvStockin"), QStringLiteral("1")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.err.isEmpty());
    QCOMPARE(stockOf(*db), 5.0);
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockinMas where fID = 1")).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from admAuditLog where fKind = 'InvStockin' and "
                                       "fBillID = 1 and fAction = '审核'"))
                 .toInt(),
             1);

    // A second confirm is refused with the system's message; nothing moves.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户审核!")), qPrintable(r.err));
    QCOMPARE(stockOf(*db), 5.0);

    // An issue beyond the stock is refused inside the confirm and stays unconfirmed.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("3")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("负库存")) && r.err.contains(QStringLiteral("总仓")),
             qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockoutMas where fID = 3")).toInt(), 0);

    // A user without the right is refused; the administrator is not.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("2"), QStringLiteral("--user"), QStringLiteral("004")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("您没有审核权限")), qPrintable(r.err));
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("2"), QStringLiteral("--user"), QStringLiteral("Admin")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(stockOf(*db), 2.0);

    // Un-confirming the receipt would leave -3: refused. The issue first, then the receipt.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("负库存")), qPrintable(r.err));
    for (const char* bill : {"InvStockout", "InvStockin"}) {
        const QString id = QString::fromLatin1(bill) == QLatin1String("InvStockin") ? QStringLiteral("1")
                                                                                    : QStringLiteral("2");
        r = test::runCli(
            {QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QString::fromLatin1(bill), id});
        QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    QCOMPARE(stockOf(*db), 0.0);
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from InvStorageIO")));
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户反审!")), qPrintable(r.err));
}

void TestBillCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString u = QStringLiteral("%URI%");
    QTest::newRow("no id") << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin")} << 2
                           << QStringLiteral("usage:");
    QTest::newRow("unknown action") << QStringList{QStringLiteral("post"), u, QStringLiteral("InvStockin"),
                                                   QStringLiteral("1")}
                                    << 2 << QStringLiteral("usage:");
    QTest::newRow("id not a number") << QStringList{QStringLiteral("confirm"), u,
                                                    QStringLiteral("InvStockin"), QStringLiteral("x1")}
                                     << 2 << QStringLiteral("单据号不正确");
    QTest::newRow("bill name with SQL")
        << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin;drop"), QStringLiteral("1")}
        << 2 << QStringLiteral("单据类型不正确");
    QTest::newRow("unknown bill kind")
        << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvNothing"), QStringLiteral("1")} << 2
        << QStringLiteral("单据类型不存在");
    QTest::newRow("no such bill") << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin"),
                                                 QStringLiteral("77")}
                                  << 1 << QStringLiteral("单据不存在");
    QTest::newRow("unknown user") << QStringList{QStringLiteral("confirm"),    u,
                                                 QStringLiteral("InvStockin"), QStringLiteral("1"),
                                                 QStringLiteral("--user"),     QStringLiteral("nobody")}
                                  << 1 << QStringLiteral("用户不存在");
    QTest::newRow("missing file") << QStringList{QStringLiteral("confirm"),
                                                 QStringLiteral("sqlite:///nonexistent/x.db"),
                                                 QStringLiteral("InvStockin"), QStringLiteral("1")}
                                  << 1 << QStringLiteral("帐套文件不存在");
}

void TestBillCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    prepare(*db);
    args.replaceInStrings(QStringLiteral("%URI%"), scratch.uriText());
    args.prepend(QStringLiteral("bill"));
    const Run r = test::runCli(args);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockinMas where fID = 1")).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestBillCli)
#include "tst_billcli.moc"
