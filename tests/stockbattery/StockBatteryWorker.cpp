// One storekeeper's client in the stock battery.
//
//   suanpan_stockbattery_worker URI INDEX DIR key=value ...
//
// mode=cycle (default): takes its own stock-in and stock-out bills from
// DIR/bills-INDEX.txt, or writes them first through the bill service (so that
// several workers draw bill numbers at once), then confirms and un-confirms
// them in random order, `cycles` times each way or for `millis`. Every
// operation the bill service acknowledged is appended to DIR/ack-INDEX.log
// before anything else happens, so that a crash checker can hold the database
// to it. The first error ends the run: in a crash round that is the crash.
//
// mode=race: reads the bill `id` of kind `bill`, waits for the moment
// `startAt` (epoch milliseconds) and confirms (checked=1) or un-confirms it,
// like a user whose window shows the bill as it was.
//
// mode=drain: saves `bills` stock-out bills of `lines` lines over the hot
// rows, waits for the others and confirms them one after the other (never
// un-confirming), so the stock of the rows only falls.
//
// mode=count: saves and confirms `bills` stocktakings one after the other,
// each counting `lines` different hot rows at a random quantity, while the
// drainers take from those rows.
//
// mode=prepare: the account tables, items, stores and users for `workers`
// workers, for a run by hand.
//
// Prints one line "RESULT key=value ..." (and "MESSAGE text" for a refusal).
#include "tests/stockbattery/StockBattery.h"

#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace sp;
using namespace sp::battery;

namespace {

struct Bill {
    BillKind kind;
    qint64 id = 0;
    bool checked = false;
};

void waitUntil(qint64 at)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (at > now)
        QThread::msleep(static_cast<unsigned long>(at - now));
}

QString messageOf(const std::exception& e)
{
    if (auto b = dynamic_cast<const BillError*>(&e))
        return b->message();
    if (auto d = dynamic_cast<const DbError*>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

// A confirm that waited for another user's rows or database lock longer
// than the lock time-out: the user is told "数据正被其他用户使用，请稍后再试"
// and nothing was written, so the user presses the button again. On a busy
// machine that happens without any fault of the bookings; what the battery
// holds against them is only what comes after.
bool isLockWait(const std::exception& e)
{
    if (auto d = dynamic_cast<const DbError*>(&e))
        return d->kind() == DbError::Busy || d->kind() == DbError::LockTimeout;
    if (auto b = dynamic_cast<const BillError*>(&e))
        return b->kind() == BillError::ProcedureFailed &&
               b->message().contains(QStringLiteral("数据正被其他用户使用"));
    return false;
}

// How often a user presses again before giving up.
constexpr int kMaxLockWaits = 100;

// Every worker of the run waits here once its bills are written, so that
// all of them cycle at the same time however long each took to start on a
// busy machine (otherwise the first could be done before the last begins,
// and nothing would contend).
void barrier(const QDir& dir, int index, int workers)
{
    if (workers <= 1)
        return;
    QFile mark(dir.filePath(QStringLiteral("ready-%1").arg(index)));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300000) {
        int ready = 0;
        for (int i = 1; i <= workers; ++i)
            ready += QFile::exists(dir.filePath(QStringLiteral("ready-%1").arg(i))) ? 1 : 0;
        if (ready >= workers)
            return;
        QThread::msleep(10);
    }
    std::fprintf(stderr, "worker %d: the others were not ready after 300 s; going on alone\n", index);
}

int race(Database& db, const QMap<QString, QString>& opt)
{
    const BillKind kind{opt.value(QStringLiteral("bill"))};
    const qint64 id = opt.value(QStringLiteral("id")).toLongLong();
    const bool checked = opt.value(QStringLiteral("checked")) == QLatin1String("1");
    const BillUser user = workerUser(opt.value(QStringLiteral("index")).toInt());
    const qint64 version =
        db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id})
            .toLongLong();
    waitUntil(opt.value(QStringLiteral("startAt")).toLongLong());
    for (int waits = 0;; ++waits) {
        try {
            toggle(db, kind, id, checked, user, false, nullptr, version);
            std::printf("RESULT outcome=ok waits=%d\n", waits);
        } catch (const BillError& e) {
            if (isLockWait(e) && waits < kMaxLockWaits)
                continue;
            std::printf("RESULT outcome=refused kind=%d waits=%d\nMESSAGE %s\n", int(e.kind()), waits,
                        qPrintable(e.message()));
        } catch (const std::exception& e) {
            if (isLockWait(e) && waits < kMaxLockWaits)
                continue;
            std::printf("RESULT outcome=error waits=%d\nMESSAGE %s\n", waits, qPrintable(messageOf(e)));
        }
        return 0;
    }
}

// A stocktaking of `lines` different hot rows at random counts.
BillData countBill(QRandomGenerator& gen, int lines, const Layout& layout, int userId)
{
    BillData b = makeBill(kStocktaking, 0, 1, layout, userId);
    QList<int> rows;
    for (int r = 0; r < layout.items * layout.stores; ++r)
        rows << r;
    for (int i = 1; i <= lines && !rows.isEmpty(); ++i) {
        const int r = rows.takeAt(int(gen.bounded(qsizetype(rows.size()))));
        const Decimal qty = Decimal(int(gen.bounded(0, 4000))).div(Decimal(8), 3);
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},
                               {QStringLiteral("fItemID"), 9001 + r / layout.stores},
                               {QStringLiteral("fStoreID"), 901 + r % layout.stores},
                               {QStringLiteral("fUnitID"), 900},
                               {QStringLiteral("fBatchNo"), QString()},
                               {QStringLiteral("fFactQty"), qty.toVariant()},
                               {QStringLiteral("fFactAmount"), (qty * Decimal(3)).toVariant()}};
    }
    return b;
}

// The drainers' and the counter's runs: confirms only, each acknowledged.
int confirmOnly(Database& db, const QMap<QString, QString>& opt, const QDir& dir, bool count)
{
    const int index = opt.value(QStringLiteral("index")).toInt();
    const int bills = opt.value(QStringLiteral("bills"), QStringLiteral("10")).toInt();
    const int lines = opt.value(QStringLiteral("lines"), QStringLiteral("3")).toInt();
    const Layout layout{opt.value(QStringLiteral("items"), QStringLiteral("5")).toInt(),
                        opt.value(QStringLiteral("stores"), QStringLiteral("1")).toInt()};
    const BillUser user = workerUser(index);
    QRandomGenerator gen(quint32(index * 104729));
    int ops = 0, waits = 0;
    QList<qint64> ids;
    try {
        if (!count)
            for (int n = 0; n < bills; ++n)
                ids << billservice::saveBill(
                           db, kStockout,
                           makeBill(kStockout, lines, quint32(index * 7001 + n), layout, user.id), user)
                           .id;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker %d: preparing its bills: %s\n", index, qPrintable(messageOf(e)));
        std::printf("RESULT ops=0 retries=0 errors=1 waits=0 stopped=1\n");
        return 4;
    }
    barrier(dir, index, opt.value(QStringLiteral("barrier"), QStringLiteral("0")).toInt());
    for (int n = 0; n < bills; ++n) {
        const BillKind& kind = count ? kStocktaking : kStockout;
        try {
            const qint64 id =
                count ? billservice::saveBill(db, kind, countBill(gen, lines, layout, user.id), user).id
                      : ids.at(n);
            for (;;) {
                try {
                    toggle(db, kind, id, true, user, false);
                    break;
                } catch (const std::exception& e) {
                    if (!isLockWait(e) || ++waits > kMaxLockWaits * bills)
                        throw;
                }
            }
            ++ops;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "worker %d: 审核 %s: %s\n", index, qPrintable(kind.billName),
                         qPrintable(messageOf(e)));
            std::printf("RESULT ops=%d retries=0 errors=1 waits=%d stopped=1\n", ops, waits);
            return 4;
        }
    }
    std::printf("RESULT ops=%d retries=0 errors=0 waits=%d stopped=0\n", ops, waits);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: suanpan_stockbattery_worker URI INDEX DIR [key=value ...]\n");
        return 2;
    }
    QMap<QString, QString> opt{{QStringLiteral("index"), args.at(2)}};
    for (const QString& a : args.mid(4))
        opt.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    const int index = args.at(2).toInt();
    const QDir dir(args.at(3));
    const auto num = [&](const char* key, int dflt) {
        return opt.value(QString::fromLatin1(key), QString::number(dflt)).toInt();
    };

    Database db;
    try {
        db.open(DbUri::parse(args.at(1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker %d: connect: %s\n", index, qPrintable(messageOf(e)));
        std::printf("RESULT ops=0 retries=0 errors=1 stopped=1\n");
        return 4;
    }
    if (opt.value(QStringLiteral("mode")) == QLatin1String("race"))
        return race(db, opt);
    if (opt.value(QStringLiteral("mode")) == QLatin1String("drain") ||
        opt.value(QStringLiteral("mode")) == QLatin1String("count"))
        return confirmOnly(db, opt, dir, opt.value(QStringLiteral("mode")) == QLatin1String("count"));
    if (opt.value(QStringLiteral("mode")) == QLatin1String("prepare")) {
        prepare(db, num("workers", 8), {num("items", 50), num("stores", 3)});
        return 0;
    }

    const bool naive = num("naive", 0) != 0;
    const int cycles = num("cycles", 10), millis = num("millis", 0), lines = num("lines", 20);
    const Layout layout{num("items", 50), num("stores", 3)};
    const BillUser user = workerUser(index);
    int ops = 0, retries = 0, errors = 0, created = 0, waits = 0;
    auto finish = [&](int rc, qint64 elapsed) {
        std::printf("RESULT ops=%d retries=%d errors=%d created=%d waits=%d elapsedMs=%lld stopped=%d\n", ops,
                    retries, errors, created, waits, elapsed, rc != 0 ? 1 : 0);
        std::fflush(stdout);
        return rc;
    };

    // The worker's bills: its own, so the only contention is on the stock rows.
    QList<Bill> bills;
    const QString listPath = dir.filePath(QStringLiteral("bills-%1.txt").arg(index));
    try {
        QFile list(listPath);
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QList<QByteArray> p = line.trimmed().split(' ');
                if (p.size() == 2)
                    bills << Bill{BillKind{QString::fromLatin1(p[0])}, p[1].toLongLong(), false};
            }
        } else {
            QByteArray text;
            for (int n = 0; n < num("bills", 2); ++n)
                for (int k = 0; k < kCycleKinds.size(); ++k) {
                    const BillKind& kind = kCycleKinds.at(k);
                    const quint32 seed = quint32(index * 100003 + n * 3 + k);
                    const SaveResult s =
                        billservice::saveBill(db, kind, makeBill(kind, lines, seed, layout, user.id), user);
                    ++created;
                    bills << Bill{kind, s.id, false};
                    text += kind.billName.toLatin1() + ' ' + QByteArray::number(s.id) + '\n';
                }
            QSaveFile out(listPath);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
                throw std::runtime_error("cannot write the bill list");
        }
        for (Bill& b : bills)
            b.checked =
                db.scalar(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(b.kind.masterTable()),
                          {b.id})
                    .toInt() != 0;
    } catch (const std::exception& e) {
        ++errors;
        std::fprintf(stderr, "worker %d: preparing its bills: %s\n", index, qPrintable(messageOf(e)));
        return finish(4, 0);
    }
    if (bills.isEmpty()) {
        std::fprintf(stderr, "worker %d: no bills\n", index);
        return finish(3, 0);
    }

    QFile ack(dir.filePath(QStringLiteral("ack-%1.log").arg(index)));
    if (!ack.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "worker %d: cannot open its log\n", index);
        return finish(3, 0);
    }
    barrier(dir, index, num("barrier", 0));
    waitUntil(opt.value(QStringLiteral("startAt")).toLongLong());
    QRandomGenerator gen(quint32(index * 7919 + QDateTime::currentMSecsSinceEpoch() % 1000));
    QElapsedTimer clock;
    clock.start();
    for (int step = 0;; ++step) {
        if (millis > 0 ? clock.elapsed() >= millis : step >= 2 * cycles)
            break;
        Bill& b = bills[int(gen.bounded(qsizetype(bills.size())))];
        try {
            int attempts = 0;
            const qint64 v = toggle(db, b.kind, b.id, !b.checked, user, naive, &attempts);
            b.checked = !b.checked;
            const QByteArray line = "ack " + b.kind.billName.toLatin1() + ' ' + QByteArray::number(b.id) +
                                    ' ' + (b.checked ? '1' : '0') + ' ' + QByteArray::number(v) + '\n';
            if (ack.write(line) != line.size())
                throw std::runtime_error("cannot write the acknowledgement log");
            ++ops;
            retries += attempts - 1;
        } catch (const std::exception& e) {
            // The user tries again (nothing of the failed attempt stayed).
            if (isLockWait(e) && ++waits <= kMaxLockWaits * std::max(1, 2 * cycles)) {
                --step;
                continue;
            }
            ++errors;
            std::fprintf(stderr, "worker %d: %s %s %lld: %s\n", index, b.checked ? "反审" : "审核",
                         qPrintable(b.kind.billName), b.id, qPrintable(messageOf(e)));
            return finish(4, clock.elapsed());
        }
    }
    return finish(0, clock.elapsed());
}
