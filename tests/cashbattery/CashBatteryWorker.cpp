// One cashier's client in the cash battery.
//
//   suanpan_cashbattery_worker URI INDEX DIR key=value ...
//
// mode=cycle (default): takes its own bills of the four kinds from
// DIR/bills-INDEX.txt, or writes them first through the bill service, then
// confirms and un-confirms them in random order, `cycles` times each way.
// Every operation the bill service acknowledged is appended to
// DIR/ack-INDEX.log before anything else happens, so that a crash checker can
// hold the database to it. The first error ends the run.
//
// mode=race: reads the bill `id` of kind `bill`, waits for the moment
// `startAt` (epoch milliseconds) and confirms (checked=1) or un-confirms it,
// like a user whose window shows the bill as it was.
//
// Prints one line "RESULT key=value ..." (and "MESSAGE text" for a refusal).
#include "tests/cashbattery/CashBattery.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <cstdio>

using namespace sp;
using namespace sp::cashbattery;

namespace {

struct Bill {
    QString kind;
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

// A confirm that waited for another user's lock longer than the lock
// time-out: the user is told the data is in use, nothing was written, and
// presses the button again. On a busy machine that is no fault of the booking.
bool isLockWait(const std::exception& e)
{
    if (auto d = dynamic_cast<const DbError*>(&e))
        return d->kind() == DbError::Busy || d->kind() == DbError::LockTimeout;
    if (auto b = dynamic_cast<const BillError*>(&e))
        return b->kind() == BillError::ProcedureFailed &&
               b->message().contains(QStringLiteral("数据正被其他用户使用"));
    return false;
}

constexpr int kMaxLockWaits = 100;

// All workers start cycling together, however long each took to write its bills.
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
}

int race(Database& db, const QMap<QString, QString>& opt)
{
    const QString bill = opt.value(QStringLiteral("bill"));
    const qint64 id = opt.value(QStringLiteral("id")).toLongLong();
    const bool checked = opt.value(QStringLiteral("checked")) == QLatin1String("1");
    const BillUser user = workerUser(opt.value(QStringLiteral("index")).toInt());
    const qint64 version =
        db.scalar(QStringLiteral("select fVersion from %1Mas where fID = ?").arg(bill), {id}).toLongLong();
    waitUntil(opt.value(QStringLiteral("startAt")).toLongLong());
    for (int waits = 0;; ++waits) {
        try {
            toggle(db, bill, id, checked, user, nullptr, version);
            std::printf("RESULT outcome=ok waits=%d\n", waits);
        } catch (const std::exception& e) {
            if (isLockWait(e) && waits < kMaxLockWaits)
                continue;
            std::printf("RESULT outcome=refused waits=%d\nMESSAGE %s\n", waits, qPrintable(messageOf(e)));
        }
        return 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: suanpan_cashbattery_worker URI INDEX DIR [key=value ...]\n");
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
        std::printf("RESULT ops=0 retries=0 errors=1\n");
        return 4;
    }
    if (opt.value(QStringLiteral("mode")) == QLatin1String("race"))
        return race(db, opt);

    const int cycles = num("cycles", 10);
    const Layout layout{num("partners", 20), num("accounts", 3)};
    const BillUser user = workerUser(index);
    int ops = 0, retries = 0, errors = 0, waits = 0;
    auto finish = [&](int rc, qint64 elapsed) {
        std::printf("RESULT ops=%d retries=%d errors=%d waits=%d elapsedMs=%lld\n", ops, retries, errors,
                    waits, elapsed);
        std::fflush(stdout);
        return rc;
    };
    QList<Bill> bills;
    const QString listPath = dir.filePath(QStringLiteral("bills-%1.txt").arg(index));
    try {
        QFile list(listPath);
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QList<QByteArray> p = line.trimmed().split(' ');
                if (p.size() == 2)
                    bills << Bill{QString::fromLatin1(p[0]), p[1].toLongLong(), false};
            }
        } else {
            QByteArray text;
            for (int n = 0; n < num("bills", 2); ++n)
                for (int k = 0; k < kKinds.size(); ++k) {
                    const quint32 seed = quint32(index * 100003 + n * 7 + k);
                    const SaveResult s = billservice::saveBill(
                        db, BillKind{kKinds.at(k)}, makeBill(kKinds.at(k), seed, layout, user.id), user);
                    bills << Bill{kKinds.at(k), s.id, false};
                    text += kKinds.at(k).toLatin1() + ' ' + QByteArray::number(s.id) + '\n';
                }
            QSaveFile out(listPath);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
                throw std::runtime_error("cannot write the bill list");
        }
        for (Bill& b : bills)
            b.checked =
                db.scalar(QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(b.kind), {b.id})
                    .toInt() != 0;
    } catch (const std::exception& e) {
        ++errors;
        std::fprintf(stderr, "worker %d: preparing its bills: %s\n", index, qPrintable(messageOf(e)));
        return finish(4, 0);
    }
    QFile ack(dir.filePath(QStringLiteral("ack-%1.log").arg(index)));
    if (bills.isEmpty() || !ack.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "worker %d: no bills or no log\n", index);
        return finish(3, 0);
    }
    barrier(dir, index, num("barrier", 0));
    QRandomGenerator gen(quint32(index * 7919 + QDateTime::currentMSecsSinceEpoch() % 1000));
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; step < 2 * cycles; ++step) {
        Bill& b = bills[int(gen.bounded(qsizetype(bills.size())))];
        try {
            int attempts = 0;
            const qint64 v = toggle(db, b.kind, b.id, !b.checked, user, &attempts);
            b.checked = !b.checked;
            const QByteArray line = "ack " + b.kind.toLatin1() + ' ' + QByteArray::number(b.id) + ' ' +
                                    (b.checked ? '1' : '0') + ' ' + QByteArray::number(v) + '\n';
            if (ack.write(line) != line.size())
                throw std::runtime_error("cannot write the acknowledgement log");
            ++ops;
            retries += attempts - 1;
        } catch (const std::exception& e) {
            if (isLockWait(e) && ++waits <= kMaxLockWaits * std::max(1, 2 * cycles)) {
                --step;
                continue;
            }
            ++errors;
            std::fprintf(stderr, "worker %d: %s %s %lld: %s\n", index, b.checked ? "反审" : "审核",
                         qPrintable(b.kind), b.id, qPrintable(messageOf(e)));
            return finish(4, clock.elapsed());
        }
    }
    return finish(0, clock.elapsed());
}
