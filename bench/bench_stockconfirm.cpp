// Confirming warehouse bills on SQLite and (with SUANPAN_TEST_PG_URI set)
// PostgreSQL, from one process: confirm-or-un-confirm transactions per second
// of 20-line stock-in and stock-out bills over 50 items in 3 stores, and the
// statements one confirm and one un-confirm send for 1, 20 and 200 lines;
// then 20-line transfers (two stock rows per line) against 20-line stock-outs
// measured alike in the same run.
//
// SUANPAN_BENCH_STOCK_OPS sets the number of transactions (default 2000).
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "platform/Decimal.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

using namespace sp;

namespace {

const BillKind kIn{QStringLiteral("InvStockin")};
const BillKind kOut{QStringLiteral("InvStockout")};
const BillKind kTransfer{QStringLiteral("InvTransfer")};
const BillUser kUser{1, QStringLiteral("bench"), QStringLiteral("2026-05-01"), true};

void masterData(Database& db)
{
    db.transact([&] {
        db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
        db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), "
                               "(2, '02', '分仓'), (3, '03', '成品仓')"));
        db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
        for (int i = 1; i <= 50; ++i)
            db.exec(
                QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID) "
                               "values (?, ?, ?, 1, 3, 1)"),
                {i, QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("物料%1").arg(i)});
        // Issues may run ahead of receipts in the mix below.
        db.exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'Negative'"));
    });
}

qint64 saveBill(Database& db, const BillKind& kind, int lines, int offset)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fOperatorID"), 1}};
    for (int i = 0; i < lines; ++i) {
        const double qty = 1 + (i + offset) % 7 * 0.25;
        const double price = 1.2345678 + i % 5;
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i + 1},
                               {QStringLiteral("fItemID"), 1 + (i * 7 + offset) % 50},
                               {QStringLiteral("fStoreID"), 1 + (i + offset) % 3},
                               {QStringLiteral("fUnitID"), 3},
                               {QStringLiteral("fQty"), qty},
                               {QStringLiteral("fPriceCost"), price},
                               {QStringLiteral("fAmount"), roundTo(qty * price, 6)}};
        // Transfers go every way between the three stores.
        if (kind.billName == kTransfer.billName)
            b.lines.last().insert(QStringLiteral("fStoreInID"), 1 + (i + offset + 1 + i % 2) % 3);
    }
    return billservice::saveBill(db, kind, b, kUser).id;
}

struct Bill {
    BillKind kind;
    qint64 id;
    qint64 version;
    bool checked = false;
};

// One confirm or un-confirm; returns the statements it sent.
quint64 toggle(Database& db, Bill& b)
{
    const quint64 before = db.statementsSent();
    b.version =
        billservice::setChecked(db, b.kind, b.id, b.version, !b.checked, kUser, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(b.kind)));
    b.checked = !b.checked;
    return db.statementsSent() - before;
}

Bill newBill(Database& db, const BillKind& kind, int lines, int offset)
{
    const qint64 id = saveBill(db, kind, lines, offset);
    const qint64 version =
        db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id})
            .toLongLong();
    return Bill{kind, id, version};
}

void run(const QString& backend, int ops)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    masterData(*db);

    std::printf("%s\n", qPrintable(backend));
    std::printf("  statements per transaction    confirm-in  unconfirm-in  confirm-out  unconfirm-out\n");
    for (int lines : {1, 20, 200}) {
        Bill in = newBill(*db, kIn, lines, lines);
        Bill out = newBill(*db, kOut, lines, lines + 1);
        const quint64 a = toggle(*db, in);
        const quint64 c = toggle(*db, out);
        const quint64 d = toggle(*db, out);
        const quint64 b = toggle(*db, in);
        std::printf("  %3d lines                     %10llu  %12llu  %11llu  %13llu\n", lines,
                    static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                    static_cast<unsigned long long>(c), static_cast<unsigned long long>(d));
    }

    // Eight 20-line bills, half receipts and half issues, over the same hot
    // stock rows; each transaction flips one of them.
    QList<Bill> bills;
    for (int i = 0; i < 8; ++i)
        bills << newBill(*db, i % 2 ? kOut : kIn, 20, i * 3);
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu = std::clock();
    for (int i = 0; i < ops; ++i)
        toggle(*db, bills[(i * 5 + i / 8) % 8]);
    const double secs = t.nsecsElapsed() / 1e9;
    const double cpuMs = double(std::clock() - cpu) * 1000 / CLOCKS_PER_SEC / ops;
    std::printf(
        "  %d confirm/un-confirm transactions of 20-line bills: %.2f s, %.0f per second, %.3f ms each "
        "(%.3f ms of it this process's CPU)\n",
        ops, secs, ops / secs, secs * 1000 / ops, cpuMs);

    // Transfers against stock-outs, each alone over the same stock rows:
    // four 20-line bills of the kind, flipped in turn.
    std::printf("  statements per transaction    confirm-transfer  unconfirm-transfer\n");
    for (int lines : {1, 20, 200}) {
        Bill tr = newBill(*db, kTransfer, lines, lines + 2);
        const quint64 a = toggle(*db, tr);
        const quint64 b = toggle(*db, tr);
        std::printf("  %3d lines                     %16llu  %18llu\n", lines,
                    static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    }
    for (const BillKind& kind : {kOut, kTransfer}) {
        QList<Bill> same;
        for (int i = 0; i < 4; ++i)
            same << newBill(*db, kind, 20, 40 + i * 3);
        const int n = qMax(8, ops / 2);
        t.restart();
        for (int i = 0; i < n; ++i)
            toggle(*db, same[i % 4]);
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("  %d confirm/un-confirm transactions of 20-line %s: %.0f per second, %.3f ms each\n", n,
                    kind.billName == kOut.billName ? "stock-outs" : "transfers", n / s, s * 1000 / n);
    }

    // What the machine allows at all: a transaction that changes one row,
    // committed as durably as the bookings (on SQLite the log is synced at
    // every commit, so the disk's sync time sets this figure; the test
    // cluster of PostgreSQL may run without syncing).
    const int plain = qMin(ops, 1000);
    t.restart();
    for (int i = 0; i < plain; ++i)
        db->transact([&] {
            db->exec(QStringLiteral("update admParam set fMemo = ? where fCode = 'IsLog'"),
                     {QString::number(i)});
        });
    const double plainSecs = t.nsecsElapsed() / 1e9;
    std::printf("  one-row transactions on the same database: %.0f per second\n", plain / plainSecs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int ops = qEnvironmentVariableIsSet("SUANPAN_BENCH_STOCK_OPS")
                        ? qEnvironmentVariableIntValue("SUANPAN_BENCH_STOCK_OPS")
                        : 2000;
    run(QStringLiteral("sqlite"), ops);
    if (!qEnvironmentVariableIsEmpty("SUANPAN_TEST_PG_URI"))
        run(QStringLiteral("postgresql"), ops);
    return 0;
}
