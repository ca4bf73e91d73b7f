// Confirming warehouse bills on SQLite and (with SUANPAN_TEST_PG_URI set)
// PostgreSQL, printing:
//   - the statements one confirm and one un-confirm send for 1, 20 and 200
//     lines, and on PostgreSQL the round trips they take (counted by a relay
//     between client and server);
//   - one client's confirm-or-un-confirm transactions per second of 20-line
//     stock-in and stock-out bills over 50 items in 3 stores, with the CPU
//     this process spent per transaction;
//   - PostgreSQL: 8 clients (threads, a connection each) confirming and
//     un-confirming 20-line bills over 50 hot items and over 5,000 items,
//     beside pgbench's built-in tpcb-like script at 8 clients on the same
//     server in the same run, and the ratios.
//   - 20-line transfers (two stock rows per line) against 20-line stock-outs
//     measured alike in the same run.
//
// SUANPAN_BENCH_STOCK_OPS sets the one-client transactions (default 2000),
// SUANPAN_BENCH_STOCK_SECONDS the length of each 8-client run (default 15).
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "platform/Decimal.h"
#include "tests/stockbattery/StockBattery.h"
#include "tests/support/RoundTripProxy.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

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

// One confirm or un-confirm, as the command-line tool sends it; returns the
// statements it sent.
quint64 toggle(Database& db, Bill& b, const BillUser& user = kUser)
{
    const quint64 before = db.statementsSent();
    b.version =
        billservice::setChecked(db, b.kind, b.id, b.version, !b.checked, user, 1,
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

// Statements (and round trips, when a relay counts them) of a confirm and an
// un-confirm of each kind for 1, 20 and 200 lines.
void perConfirm(Database& db, test::RoundTripProxy* relay)
{
    std::printf("  %s per transaction  confirm-in  unconfirm-in  confirm-out  unconfirm-out\n",
                relay ? "statements / round trips" : "statements              ");
    for (int lines : {1, 20, 200}) {
        Bill in = newBill(db, kIn, lines, lines);
        Bill out = newBill(db, kOut, lines, lines + 1);
        QStringList cells;
        for (Bill* b : {&in, &in, &out, &out}) {
            if (relay)
                relay->reset();
            const quint64 n = toggle(db, *b);
            cells << (relay ? QStringLiteral("%1 / %2").arg(n).arg(relay->roundTrips()) : QString::number(n));
        }
        // Printed in the order of the header: the un-confirm of the receipt
        // is the second toggle of the receipt.
        std::printf("  %3d lines                 %10s  %12s  %11s  %13s\n", lines, qPrintable(cells.at(0)),
                    qPrintable(cells.at(1)), qPrintable(cells.at(2)), qPrintable(cells.at(3)));
    }
}

void oneClient(Database& db, int ops)
{
    // Eight 20-line bills, half receipts and half issues, over the same hot
    // stock rows; each transaction flips one of them.
    QList<Bill> bills;
    for (int i = 0; i < 8; ++i)
        bills << newBill(db, i % 2 ? kOut : kIn, 20, i * 3);
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu = std::clock();
    for (int i = 0; i < ops; ++i)
        toggle(db, bills[(i * 5 + i / 8) % 8]);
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
        Bill tr = newBill(db, kTransfer, lines, lines + 2);
        const quint64 a = toggle(db, tr);
        const quint64 b = toggle(db, tr);
        std::printf("  %3d lines                     %16llu  %18llu\n", lines,
                    static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    }
    for (const BillKind& kind : {kOut, kTransfer}) {
        QList<Bill> same;
        for (int i = 0; i < 4; ++i)
            same << newBill(db, kind, 20, 40 + i * 3);
        const int n = qMax(8, ops / 2);
        t.restart();
        for (int i = 0; i < n; ++i)
            toggle(db, same[i % 4]);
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
        db.transact([&] {
            db.exec(QStringLiteral("update admParam set fMemo = ? where fCode = 'IsLog'"),
                    {QString::number(i)});
        });
    const double plainSecs = t.nsecsElapsed() / 1e9;
    std::printf("  one-row transactions on the same database: %.0f per second\n", plain / plainSecs);
}

void run(const QString& backend, int ops)
{
    test::ScratchDb scratch(backend);
    std::unique_ptr<test::RoundTripProxy> relay;
    std::unique_ptr<Database> db;
    if (backend == QLatin1String("postgresql")) {
        relay = std::make_unique<test::RoundTripProxy>(scratch.uri());
        db = std::make_unique<Database>();
        db->open(relay->uri());
    } else {
        db = scratch.connect();
    }
    accountdb::initialize(*db, false);
    masterData(*db);
    std::printf("%s\n", qPrintable(backend));
    perConfirm(*db, relay.get());
    oneClient(*db, ops);
    std::fflush(stdout);
}

// pgbench's tpcb-like transactions per second at `clients` clients, in a
// database of its own on the test server.
double pgbenchTps(const DbUri& server, int clients, int seconds)
{
    const QString name = QStringLiteral("bench_pgbench_%1").arg(QCoreApplication::applicationPid());
    {
        Database admin;
        admin.open(server);
        admin.exec(QStringLiteral("drop database if exists %1").arg(name));
        admin.exec(QStringLiteral("create database %1").arg(name));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), server.password);
    const QStringList conn{QStringLiteral("-h"),
                           server.host,
                           QStringLiteral("-p"),
                           QString::number(server.port),
                           QStringLiteral("-U"),
                           server.user,
                           name};
    QProcess init;
    init.setProcessEnvironment(env);
    init.setProcessChannelMode(QProcess::MergedChannels);
    init.start(QStringLiteral("pgbench"), QStringList{QStringLiteral("-i"), QStringLiteral("-q"),
                                                      QStringLiteral("-s"), QString::number(clients)} +
                                              conn);
    init.waitForFinished(600000);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("pgbench"),
              QStringList{QStringLiteral("-n"), QStringLiteral("-c"), QString::number(clients),
                          QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-T"),
                          QString::number(seconds)} +
                  conn);
    run.waitForFinished(seconds * 1000 + 120000);
    const QString out = QString::fromLocal8Bit(run.readAll());
    {
        Database admin;
        admin.open(server);
        admin.exec(QStringLiteral("drop database if exists %1").arg(name));
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::printf("  pgbench gave no figure: %s\n", qPrintable(out.right(400)));
        return 0;
    }
    return m.captured(1).toDouble();
}

struct Throughput {
    double perSecond = 0;
    long retried = 0;
    QStringList errors;
};

// `clients` threads, each with its own connection and its own two receipts
// and two issues of 20 lines over the layout's items, flipping them for
// `seconds` once all are ready.
Throughput manyClients(const DbUri& uri, int clients, int seconds, const battery::Layout& layout)
{
    {
        Database db;
        db.open(uri);
        battery::prepare(db, clients, layout);
    }
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<long> done{0};
    QStringList errors;
    std::mutex errorLock;
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            try {
                Database db;
                db.open(uri);
                const BillUser user = battery::workerUser(c + 1);
                QList<Bill> bills;
                for (int k = 0; k < 4; ++k) {
                    const BillKind& kind = k % 2 ? kOut : kIn;
                    const SaveResult s = billservice::saveBill(
                        db, kind, battery::makeBill(kind, 20, quint32(c * 100 + k + 1), layout, user.id),
                        user);
                    bills << Bill{kind, s.id, s.version};
                }
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                long n = 0;
                while (clock.elapsed() < seconds * 1000) {
                    toggle(db, bills[int(n % 4)], user);
                    ++n;
                }
                done += n;
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(errorLock);
                errors << QString::fromUtf8(e.what());
                ++ready;
            }
        });
    }
    while (ready.load() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.start();
    go = true;
    for (std::thread& t : threads)
        t.join();
    const double secs = clock.nsecsElapsed() / 1e9;
    return {double(done.load()) / secs, 0, errors};
}

void concurrent(const DbUri& server, int seconds)
{
    constexpr int kClients = 8;
    std::printf("postgresql, %d clients, %d s each\n", kClients, seconds);
    const double pgbench = pgbenchTps(server, kClients, seconds);
    std::printf("  pgbench tpcb-like: %.0f tx/s\n", pgbench);
    for (const battery::Layout& layout : {battery::Layout{50, 3}, battery::Layout{5000, 3}}) {
        test::ScratchDb scratch(QStringLiteral("postgresql"));
        const Throughput t = manyClients(scratch.uri(), kClients, seconds, layout);
        std::printf("  20-line confirm or un-confirm over %d items: %.0f tx/s, ratio to pgbench %.2f\n",
                    layout.items, t.perSecond, pgbench > 0 ? t.perSecond / pgbench : 0.0);
        for (const QString& e : t.errors.mid(0, 5))
            std::printf("    error: %s\n", qPrintable(e));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int ops = qEnvironmentVariableIsSet("SUANPAN_BENCH_STOCK_OPS")
                        ? qEnvironmentVariableIntValue("SUANPAN_BENCH_STOCK_OPS")
                        : 2000;
    const int seconds = qEnvironmentVariableIsSet("SUANPAN_BENCH_STOCK_SECONDS")
                            ? qEnvironmentVariableIntValue("SUANPAN_BENCH_STOCK_SECONDS")
                            : 15;
    run(QStringLiteral("sqlite"), ops);
    if (!qEnvironmentVariableIsEmpty("SUANPAN_TEST_PG_URI")) {
        run(QStringLiteral("postgresql"), ops);
        concurrent(DbUri::parse(qEnvironmentVariable("SUANPAN_TEST_PG_URI")), seconds);
    }
    return 0;
}
