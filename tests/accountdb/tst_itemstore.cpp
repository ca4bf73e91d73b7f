#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;
using accountdb::callProcedure;

// The stock inquiry's movements with their running balance, and the stock
// rows recomputed from the booked movements.
class TestItemStore : public QObject {
    Q_OBJECT
private slots:
    void runningBalance_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void runningBalance();
    void recomputeStock_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void recomputeStock();
};

namespace {

void masterData(Database& db)
{
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '箱'), (3, '个')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), (2, '02', '分仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID) "
                           "values (1, '0101', '螺丝', 1, 3, 1), (2, '0102', '螺母', 1, 3, 1)"));
}

void book(Database& db, const char* date, int item, int store, double in, double out, double price,
          const char* no, const char* batch = "")
{
    // Each movement its own bill: a bill line is booked once.
    static int bill = 0;
    db.exec(
        QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, fItemID, fStoreID, "
                       "fUnitID, fBatchNo, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut) "
                       "values ('InvStockin', ?, 1, ?, ?, ?, ?, 3, ?, ?, ?, ?, ?, ?)"),
        {++bill, QString::fromLatin1(no), QString::fromLatin1(date), item, store, QString::fromLatin1(batch),
         in, out, price, in * price, out * price});
}

// The small ledger: two movements before February, three in it (two on the
// first day, out of time order by key, one at the last moment of the last
// day), one after it, and movements of another store and another item.
void ledger(Database& db)
{
    book(db, "2026-01-05", 1, 1, 10, 0, 2, "RK01");
    book(db, "2026-01-20 15:00:00", 1, 1, 0, 3, 2, "CK01");
    book(db, "2026-02-01 10:00:00", 1, 1, 5, 0, 3, "RK02");
    book(db, "2026-02-01 09:00:00", 1, 1, 0, 2, 2, "CK02");
    book(db, "2026-02-28 23:59:59", 1, 1, 0, 4, 2, "CK03");
    book(db, "2026-03-01", 1, 1, 100, 0, 1, "RK03");
    book(db, "2026-02-10", 1, 2, 50, 0, 1, "RK04");
    book(db, "2026-02-10", 2, 1, 7, 0, 1, "RK05");
}

} // namespace

void TestItemStore::runningBalance()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    masterData(*db);
    ledger(*db);

    const auto run = [&](int user, const char* beg, const char* end) {
        callProcedure(*db, QStringLiteral("RptItemStoreIO"),
                      {{QStringLiteral("@ItemID"), 1},
                       {QStringLiteral("@StoreID"), 1},
                       {QStringLiteral("@BegDate"), QString::fromLatin1(beg)},
                       {QStringLiteral("@EndDate"), QString::fromLatin1(end)},
                       {QStringLiteral("@UserID"), user}});
    };
    const auto rows = [&](int user) {
        return db->rows(
            QStringLiteral("select fSeq, fDate, fNo, fQtyIn, fQtyOut, fQtyBal, fPrice, fAmount "
                           "from TempItemStoreIO where fUserID = ? and fItemID = 1 and fStoreID = 1 "
                           "order by fSeq"),
            {user});
    };

    run(1, "20260201", "20260228");
    struct Expected {
        int seq;
        const char* date;
        const char* no;
        double in, out, bal, amount;
    };
    const Expected expected[] = {
        {0, "2026-02-01", "期初", 0, 0, 7, 14},
        {1, "2026-02-01", "CK02", 0, 2, 5, 4},
        {2, "2026-02-01", "RK02", 5, 0, 10, 15},
        {3, "2026-02-28", "CK03", 0, 4, 6, 8},
    };
    auto got = rows(1);
    QCOMPARE(got.size(), std::size(expected));
    for (qsizetype i = 0; i < got.size(); ++i) {
        const auto& r = got.at(i);
        const Expected& e = expected[i];
        QCOMPARE(r.at(0).toInt(), e.seq);
        QCOMPARE(r.at(1).toString(), QString::fromLatin1(e.date));
        QCOMPARE(r.at(2).toString(), QString::fromUtf8(e.no));
        QCOMPARE(r.at(3).toDouble(), e.in);
        QCOMPARE(r.at(4).toDouble(), e.out);
        QCOMPARE(r.at(5).toDouble(), e.bal);
        QCOMPARE(r.at(7).toDouble(), e.amount);
    }

    // Another user's inquiry of another period leaves the first user's rows;
    // running it again replaces one's own rows instead of adding to them.
    run(2, "20260301", "20260331");
    run(1, "20260201", "20260228");
    QCOMPARE(rows(1).size(), std::size(expected));
    got = rows(2);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).at(5).toDouble(), 6.0);
    QCOMPARE(got.at(1).at(5).toDouble(), 106.0);

    // A period without movements still shows the balance carried in.
    run(3, "20270101", "20270131");
    got = rows(3);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).at(5).toDouble(), 106.0);

    // Dates that are no dates are refused, and nothing is written.
    for (const char* bad : {"2026-02-01", "20261301", "", "x"}) {
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 callProcedure(*db, QStringLiteral("RptItemStoreIO"),
                                               {{QStringLiteral("@ItemID"), 1},
                                                {QStringLiteral("@StoreID"), 1},
                                                {QStringLiteral("@BegDate"), QString::fromLatin1(bad)},
                                                {QStringLiteral("@EndDate"), QStringLiteral("20260228")},
                                                {QStringLiteral("@UserID"), 1}}));
    }
    QCOMPARE(rows(1).size(), std::size(expected));
}

void TestItemStore::recomputeStock()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    masterData(*db);
    ledger(*db);
    // A stale row and a batch that went out entirely.
    db->exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                            "values (2, 2, 3, '', 99, 99)"));
    book(*db, "2026-02-11", 2, 1, 4, 0, 1, "RK06", "B1");
    book(*db, "2026-02-12", 2, 1, 0, 4, 1, "CK06", "B1");
    // Exact to 6 decimals however many small bookings add up.
    for (int i = 0; i < 10; ++i)
        book(*db, "2026-02-13", 2, 2, 0.1, 0, 0.3, "RK07");

    callProcedure(*db, QStringLiteral("SppStorage"), {});
    const auto got = db->rows(QStringLiteral("select fItemID, fStoreID, fBatchNo, fQty from InvStorage "
                                             "order by fItemID, fStoreID, fBatchNo"));
    QCOMPARE(got.size(), 4);
    const QList<QList<double>> expected = {{1, 1, 106}, {1, 2, 50}, {2, 1, 7}, {2, 2, 1}};
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).at(0).toDouble(), expected.at(i).at(0));
        QCOMPARE(got.at(i).at(1).toDouble(), expected.at(i).at(1));
        QCOMPARE(got.at(i).at(2).toString(), QString());
        QCOMPARE(got.at(i).at(3).toDouble(), expected.at(i).at(2));
    }
}

QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
