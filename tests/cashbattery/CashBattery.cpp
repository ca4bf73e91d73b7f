/*
 * Drives and checks a concurrent workload of cash bills against one database. prepare seeds
 * partners with confirmed opening invoices, cash and bank accounts, income and expense items and
 * one employee per worker, skipping rows that already exist; makeBill builds a bill from a seed,
 * and toggle confirms or unconfirms one through billservice. runCycles, runKilled and race start
 * worker processes and read back their RESULT and MESSAGE lines, while the ack-<n>.log files the
 * workers write are parsed by readAcks. check then compares account changes, movement rows, bill
 * lines, partner balances and those acknowledgements, and figures takes a snapshot of account and
 * balance totals in cents.
 */
#include "tests/cashbattery/CashBattery.h"

#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "framework/TradeOps.h"
#include "platform/Database.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <memory>
#include <signal.h>
#include <vector>

namespace sp::cashbattery {
namespace {

// Fixed id ranges for seeded rows: partners from 7001, cash and bank accounts from 7101, two
// income items at 7201 and 7202, two expense items at 7211 and 7212; prepare and makeBill use the
// same bases.
constexpr int kFirstPartner = 7001;
constexpr int kFirstAccount = 7101; // cash and bank accounts
constexpr int kIncome = 7201;       // two income items
constexpr int kExpense = 7211;      // two expense items

qint64 cents(const QVariant& v)
{
    return qRound64(v.toDouble() * 100);
}

// Parses worker stdout: each "RESULT ops=12 retries=3" line adds ops to "12" and retries to "3",
// the value being the text after the first '='; a "MESSAGE ..." line stores its trimmed text under
// "message". Later lines overwrite earlier keys; output without such lines gives an empty map.
QMap<QString, QString> resultLine(const QString& out)
{
    QMap<QString, QString> r;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("RESULT ")))
            for (const QString& kv : line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                r.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        else if (line.startsWith(QLatin1String("MESSAGE ")))
            r.insert(QStringLiteral("message"), line.mid(8).trimmed());
    }
    return r;
}

// Meant for a finished process: crashed is set for any abnormal exit, such as the SIGKILL
// runKilled sends, and both output channels are read whole.
WorkerResult collect(QProcess& p)
{
    WorkerResult w;
    w.crashed = p.exitStatus() != QProcess::NormalExit;
    w.exitCode = p.exitCode();
    w.values = resultLine(QString::fromUtf8(p.readAllStandardOutput()));
    w.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return w;
}

// The worker's command line: the URI from toString(true), its 1-based index and the ack directory
// as positional arguments, then cycles, bills per kind, the worker count as barrier, and the
// layout sizes as key=value pairs.
QStringList workerArgs(const DbUri& uri, int index, const RunConfig& c)
{
    return {uri.toString(true),
            QString::number(index),
            c.dir,
            QStringLiteral("cycles=%1").arg(c.cycles),
            QStringLiteral("bills=%1").arg(c.billsPerKind),
            QStringLiteral("barrier=%1").arg(c.workers),
            QStringLiteral("partners=%1").arg(c.layout.partners),
            QStringLiteral("accounts=%1").arg(c.layout.accounts)};
}

// Counts newline bytes, so a last line still being written without its newline is not counted; a
// missing or unreadable file counts 0.
int countLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

// Adds each worker's ops, retries and waits into the outcome; a missing key converts to 0.
void tally(RunOutcome& out)
{
    for (const WorkerResult& w : std::as_const(out.workers)) {
        out.operations += w.values.value(QStringLiteral("ops")).toLong();
        out.retries += w.values.value(QStringLiteral("retries")).toLong();
        out.lockWaits += w.values.value(QStringLiteral("waits")).toLong();
    }
}

} // namespace

// Can run again on the same database: it initializes only when the database is empty, and skips
// each seeded row whose id already exists. All seeding happens in one transaction.
void prepare(Database& db, int workers, const Layout& layout)
{
    if (accountdb::isEmpty(db))
        accountdb::initialize(db, false);
    db.transact([&] {
        for (int i = 0; i < layout.partners; ++i) {
            const int id = kFirstPartner + i;
            if (db.hasRows(QStringLiteral("select 1 from BasCp where fID = ?"), {id}))
                continue;
            // Partner codes are zero-padded, BC001 for i = 0; the opening sum is (i * 37 % 100) +
            // 0.25, e.g. 11.25 for i = 3.
            db.exec(QStringLiteral("insert into BasCp (fID, fCp, fIsComplex, fCode, fName, fOriginSum) "
                                   "values (?, 'C', 1, ?, ?, ?)"),
                    {id, QStringLiteral("BC%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                     QStringLiteral("电池客户%1").arg(i + 1), (i * 37 % 100) + 0.25});
            // A confirmed invoice on each side, so balances start away from zero.
            db.exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) "
                                   "values (?, ?, '2026-03-01 00:00:00', ?, ?, 1)"),
                    {id, QStringLiteral("BXS%1").arg(i), id, 1000 + i * 10.01});
            // The purchase invoice reuses the partner's id as its fID, as the sales one does, each
            // in its own table; for i = 2 the two amounts are 1020.02 and 806.06.
            db.exec(QStringLiteral("insert into PurApmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) "
                                   "values (?, ?, '2026-03-01 00:00:00', ?, ?, 1)"),
                    {id, QStringLiteral("BCG%1").arg(i), id, 800 + i * 3.03});
        }
        // An account needs a BasAccount row and a CasAccount row carrying its opening balance with
        // zero change; both are skipped when the BasAccount id exists.
        const auto account = [&db](int id, const QString& code, const QString& name, const QString& type,
                                   double opening) {
            if (db.hasRows(QStringLiteral("select 1 from BasAccount where fID = ?"), {id}))
                return;
            db.exec(
                QStringLiteral(
                    "insert into BasAccount (fID, fCode, fName, fType, fSBalance) values (?, ?, ?, ?, ?)"),
                {id, code, name, type, opening});
            db.exec(
                QStringLiteral("insert into CasAccount (fAccountID, fSBalance, fChange) values (?, ?, 0)"),
                {id, opening});
        };
        // The first account is of cash type, the rest of bank type, with openings 10000, 20000 and
        // so on by position.
        for (int a = 0; a < layout.accounts; ++a)
            account(kFirstAccount + a, QStringLiteral("BA%1").arg(a + 1),
                    QStringLiteral("电池帐户%1").arg(a + 1),
                    a == 0 ? QStringLiteral("现金类") : QStringLiteral("银行类"), 10000 * (a + 1));
        // Items are BasAccount rows of income or expense type, each with its CasAccount row at
        // zero.
        for (int i = 0; i < 2; ++i) {
            account(kIncome + i, QStringLiteral("BI%1").arg(i + 1), QStringLiteral("电池收入%1").arg(i + 1),
                    QStringLiteral("收入收益"), 0);
            account(kExpense + i, QStringLiteral("BE%1").arg(i + 1), QStringLiteral("电池费用%1").arg(i + 1),
                    QStringLiteral("费用开支"), 0);
        }
        // Employee 9000 + i for worker i, code K<i>, with the hashed password PW<i>; workerUser
        // builds the matching user.
        for (int i = 1; i <= workers; ++i)
            if (!db.hasRows(QStringLiteral("select 1 from BasEmployee where fID = ?"), {9000 + i}))
                db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser, fStatus, "
                                       "fPassword) values (?, ?, ?, 1, 1, ?)"),
                        {9000 + i, QStringLiteral("K%1").arg(i), QStringLiteral("出纳%1").arg(i),
                         hashPassword(QStringLiteral("PW%1").arg(i))});
    });
}

// The bill user of worker index, whose id matches the employee prepare inserts for it.
BillUser workerUser(int index)
{
    return {9000 + index, QStringLiteral("出纳%1").arg(index), QStringLiteral("2026-03-15"), false};
}

// Deterministic: the same seed, name and layout give the same bill, since every random value comes
// from gen in a fixed order (account, then partner or line count, items and amounts). Each amount
// lies between 0.01 and 49999.99.
BillData makeBill(const QString& billName, quint32 seed, const Layout& layout, int userId)
{
    QRandomGenerator gen(seed);
    const auto amount = [&gen] { return double(gen.bounded(1, 5000000)) / 100.0; };
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-03-15 09:00:00")},
                {QStringLiteral("fOperatorID"), userId},
                {QStringLiteral("fCreatorID"), userId},
                {QStringLiteral("fAccountID"), kFirstAccount + int(gen.bounded(layout.accounts))},
                {QStringLiteral("fRemarks"), QStringLiteral("电池测试")}};
    // Receipts and payments carry a partner and one amount in the header and no lines.
    if (billName == QLatin1String("CasReceipt") || billName == QLatin1String("CasPayment")) {
        b.header.insert(QStringLiteral("fCpID"), kFirstPartner + int(gen.bounded(layout.partners)));
        b.header.insert(QStringLiteral("fAmount"), amount());
        b.header.insert(QStringLiteral("fPayType"), QStringLiteral("转帐"));
        return b;
    }
    // Revenue and expense bills get 1 to 5 lines, each on one of the two items of their kind; the
    // header amount is the line sum, added in cents so it matches exactly what check sums from the
    // lines, e.g. lines of 0.10 and 0.20 give 30 cents and a header of 0.3.
    const int item = billName == QLatin1String("CasRevenue") ? kIncome : kExpense;
    qint64 total = 0;
    const int lines = int(gen.bounded(1, 6));
    for (int i = 1; i <= lines; ++i) {
        const double a = amount();
        total += qRound64(a * 100);
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},
                               {QStringLiteral("fItemID"), item + int(gen.bounded(2))},
                               {QStringLiteral("fDesc"), QStringLiteral("第%1行").arg(i)},
                               {QStringLiteral("fAmount"), a}};
    }
    b.header.insert(QStringLiteral("fAmount"), double(total) / 100.0);
    return b;
}

// Confirms (checked true) or unconfirms a bill. With a negative version the current fVersion is
// read first. The kind's after-check procedure does the booking, wrapped so that attempts, when
// given, receives how many times setChecked ran it; the version setChecked returns is passed back.
qint64 toggle(Database& db, const QString& billName, qint64 id, bool checked, const BillUser& user,
              int* attempts, qint64 version)
{
    const BillKind kind{billName};
    if (version < 0)
        version =
            db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id})
                .toLongLong();
    const AfterCheckFn book = billservice::procedureAfterCheck(billservice::checkProcedureOf(kind));
    int runs = 0;
    const qint64 v = billservice::setChecked(db, kind, id, version, checked, user, 1,
                                             [&](Database& d, qint64 billId, bool c) {
                                                 ++runs;
                                                 book(d, billId, c);
                                             });
    if (attempts)
        *attempts = runs;
    return v;
}

// Reads every ack-*.log in dir, in name order; each line "ack <bill> <id> <0|1> <version>", e.g.
// "ack CasRevenue 42 1 7", becomes an Ack whose checked is true for "1". Other lines, and files
// that cannot be opened, are skipped.
QList<Ack> readAcks(const QString& dir)
{
    QList<Ack> out;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("ack-*.log")}, QDir::Files, QDir::Name)) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.trimmed().split(' ');
            if (p.size() == 5 && p[0] == "ack")
                out << Ack{QString::fromLatin1(p[1]), p[2].toLongLong(), p[3] == "1", p[4].toLongLong()};
        }
    }
    return out;
}

// A snapshot in cents keyed by text: "account <id>" for each CasAccount change, and "receivable
// <id>" and "payable <id>" for every partner's two balances; two snapshots compare as maps.
QMap<QString, qint64> figures(Database& db)
{
    QMap<QString, qint64> f;
    for (const QVariantList& r : db.rows(QStringLiteral("select fAccountID, fChange from CasAccount")))
        f.insert(QStringLiteral("account %1").arg(r.value(0).toInt()), cents(r.value(1)));
    for (const QVariantList& r : db.rows(QStringLiteral("select fID from BasCp order by fID"))) {
        const qint64 id = r.value(0).toLongLong();
        f.insert(QStringLiteral("receivable %1").arg(id),
                 cents(trade::partnerBalance(db, trade::PartnerKind::Customer, id)));
        f.insert(QStringLiteral("payable %1").arg(id),
                 cents(trade::partnerBalance(db, trade::PartnerKind::Provider, id)));
    }
    return f;
}

// Checks four invariants and, on sqlite, the file's integrity; each failure raises a counter and
// usually adds a line to faults, and the counters feed describe.
CheckReport check(Database& db, const QList<Ack>& acks)
{
    CheckReport r;
    // 1. Each account against the sum of its movement rows.
    for (const QVariantList& row : db.rows(QStringLiteral(
             "select a.fAccountID, a.fChange, coalesce((select sum(fIn - fOut) from CasAccountIO io "
             "where io.fAccountID = a.fAccountID), 0) from CasAccount a order by a.fAccountID"))) {
        // Compared in cents so float sums over many rows show no false differences.
        if (cents(row.value(1)) != cents(row.value(2))) {
            ++r.accountMismatches;
            r.faults << QStringLiteral("account %1: fChange %2, movements %3")
                            .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString());
        }
    }
    // 2. Each bill's movement rows against what its lines book, summed here
    // from the bill tables: everything when confirmed, nothing otherwise.
    QMap<QString, QMap<qint64, qint64>> booked; // "bill id" -> account -> cents
    // booked is keyed "<bill> <id>", e.g. "CasRevenue 12", then by account id, holding the net fIn
    // - fOut of that bill's rows on that account.
    for (const QVariantList& row : db.rows(QStringLiteral(
             "select fBillName, fBillID, fAccountID, sum(fIn - fOut), count(*) from CasAccountIO "
             "group by fBillName, fBillID, fAccountID"))) {
        booked[row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString()]
              [row.value(2).toLongLong()] = cents(row.value(3));
        r.movementRows += row.value(4).toInt();
    }
    QMap<QString, QMap<qint64, qint64>> expected;
    QMap<qint64, qint64> receivable, payable; // partner -> cents, from the bills
    for (const QString& bill : kKinds) {
        const bool partner = bill == QLatin1String("CasReceipt") || bill == QLatin1String("CasPayment");
        // Non-partner kinds select a literal 0 as the partner column, so rows have the same shape
        // for all kinds.
        for (const QVariantList& h :
             db.rows(QStringLiteral("select fID, fCheckFlag, fAccountID, fAmount, %1 from %2Mas")
                         .arg(partner ? QStringLiteral("fCpID") : QStringLiteral("0"), bill))) {
            ++r.bills;
            const QString key = bill + QLatin1Char(' ') + h.value(0).toString();
            // An unconfirmed bill must have no movement rows at all.
            if (h.value(1).toInt() == 0) {
                if (booked.contains(key)) {
                    ++r.tornBills;
                    r.faults << key + QStringLiteral(": unconfirmed with movements");
                }
                continue;
            }
            ++r.confirmedBills;
            QMap<qint64, qint64>& e = expected[key];
            const qint64 account = h.value(2).toLongLong();
            // A receipt of 250.00 into account 7101 expects 7101 to get +25000 and lowers the
            // partner's receivable by 25000; a payment books -25000 and lowers the payable. An
            // account id of 0 or less books nothing to an account.
            if (partner) {
                const qint64 amount = cents(h.value(3));
                if (account > 0)
                    e[account] += bill == QLatin1String("CasReceipt") ? amount : -amount;
                (bill == QLatin1String("CasReceipt") ? receivable : payable)[h.value(4).toLongLong()] -=
                    amount;
            } else {
                // Each line adds its amount to its item; the account gets the total, positive for
                // revenue and negative for expense. E.g. revenue lines of 10.00 on 7201 and 5.50
                // on 7202 into 7102 expect {7201: 1000, 7202: 550, 7102: 1550}.
                qint64 total = 0;
                for (const QVariantList& l :
                     db.rows(QStringLiteral("select fItemID, fAmount from %1Det where fID = ?").arg(bill),
                             {h.value(0)})) {
                    e[l.value(0).toLongLong()] += cents(l.value(1));
                    total += cents(l.value(1));
                }
                if (account > 0)
                    e[account] += bill == QLatin1String("CasRevenue") ? total : -total;
            }
            // Zero entries are removed, so a bill whose bookings cancel on one account expects no
            // entry for it.
            for (auto it = e.begin(); it != e.end();)
                it = it.value() == 0 ? e.erase(it) : std::next(it);
            // QMap equality needs the same accounts with the same amounts; a confirmed bill with
            // nothing expected and no rows compares as two empty maps.
            if (booked.value(key) != e) {
                ++r.tornBills;
                r.faults << key + QStringLiteral(": movements differ from its lines");
            }
        }
    }
    // 3. Every partner's balance against its opening and confirmed bills.
    for (const QVariantList& row : db.rows(QStringLiteral("select fID, fOriginSum from BasCp"))) {
        // Rebuilt from the bills: receivable = opening + confirmed sales invoices - confirmed
        // receipts, payable = opening + confirmed purchase invoices - confirmed payments, both
        // starting from fOriginSum; for partner 7001 the seed alone gives 25 + 100000 = 100025
        // cents receivable. Both must equal what partnerBalance reports.
        const qint64 id = row.value(0).toLongLong();
        qint64 rec = cents(row.value(1)) + receivable.value(id),
               pay = cents(row.value(1)) + payable.value(id);
        for (const QVariantList& s : db.rows(
                 QStringLiteral("select fAmount from SalArmMas where fCheckFlag = 1 and fCpID = ?"), {id}))
            rec += cents(s.value(0));
        for (const QVariantList& s : db.rows(
                 QStringLiteral("select fAmount from PurApmMas where fCheckFlag = 1 and fCpID = ?"), {id}))
            pay += cents(s.value(0));
        const qint64 shownRec = cents(trade::partnerBalance(db, trade::PartnerKind::Customer, id));
        const qint64 shownPay = cents(trade::partnerBalance(db, trade::PartnerKind::Provider, id));
        if (shownRec != rec || shownPay != pay) {
            ++r.balanceMismatches;
            r.faults << QStringLiteral("partner %1: balances %2 / %3, bills say %4 / %5")
                            .arg(id)
                            .arg(shownRec)
                            .arg(shownPay)
                            .arg(rec)
                            .arg(pay);
        }
    }
    // 4. What the workers were told is what the database holds.
    for (const Ack& a : acks) {
        // An acknowledgement is lost when the bill is gone, its version is below the acknowledged
        // one, or the version is equal but the confirmed flag differs; a higher version passes,
        // since later work may have changed the bill. Only the first five lost ones get a fault
        // line.
        const QList<QVariantList> h = db.rows(
            QStringLiteral("select fVersion, fCheckFlag from %1Mas where fID = ?").arg(a.bill), {a.id});
        if (h.isEmpty() || h.first().value(0).toLongLong() < a.version ||
            (h.first().value(0).toLongLong() == a.version &&
             (h.first().value(1).toInt() != 0) != a.checked)) {
            ++r.lostAcks;
            if (r.lostAcks <= 5)
                r.faults << QStringLiteral("%1 %2 acknowledged at version %3 is not held")
                                .arg(a.bill)
                                .arg(a.id)
                                .arg(a.version);
        }
    }
    // Any non-Postgres database is treated as sqlite here and asked for its integrity check, which
    // must return "ok".
    if (!db.isPostgres()) {
        r.integrity = db.scalar(QStringLiteral("pragma integrity_check")).toString();
        if (r.integrity != QLatin1String("ok"))
            r.faults << QStringLiteral("integrity: ") + r.integrity;
    }
    return r;
}

// One line for logs, with the counters in a fixed order.
QString describe(const CheckReport& r)
{
    return QStringLiteral(
               "%1 bills (%2 confirmed), %3 movement rows; accounts off %4, torn bills %5, balances "
               "off %6, lost acknowledgements %7, integrity %8")
        .arg(r.bills)
        .arg(r.confirmedBills)
        .arg(r.movementRows)
        .arg(r.accountMismatches)
        .arg(r.tornBills)
        .arg(r.balanceMismatches)
        .arg(r.lostAcks)
        .arg(r.integrity);
}

// All workers are started before any is waited for, so they run together. Each gets up to 1800000
// ms (30 minutes) before it is killed and reported. A worker fails when it crashed, exited
// non-zero, or reported 0 ops; elapsedMs covers the first start to the last finish.
RunOutcome runCycles(const DbUri& uri, const RunConfig& c)
{
    RunOutcome out;
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= c.workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(c.workerPath, workerArgs(uri, i, c));
        procs.push_back(std::move(p));
    }
    for (int i = 1; i <= c.workers; ++i) {
        QProcess& p = *procs[size_t(i - 1)];
        if (!p.waitForFinished(1800000)) {
            p.kill();
            p.waitForFinished();
            out.failures << QStringLiteral("worker %1 did not finish").arg(i);
        }
    }
    out.elapsedMs = clock.elapsed();
    for (int i = 1; i <= c.workers; ++i) {
        const WorkerResult w = collect(*procs[size_t(i - 1)]);
        out.workers << w;
        if (w.crashed || w.exitCode != 0)
            out.failures
                << QStringLiteral("worker %1 ended with %2: %3").arg(i).arg(w.exitCode).arg(w.errors);
        else if (w.values.value(QStringLiteral("ops")).toInt() == 0)
            out.failures << QStringLiteral("worker %1 did no work: %2").arg(i).arg(w.errors);
    }
    tally(out);
    return out;
}

// Starts the workers, then waits until each one still running has added acksBefore lines to its
// ack log beyond what the log held before this run, or 300000 ms pass, and kills those still
// running. Operations are counted as new ack lines, since killed workers print no RESULT.
// elapsedMs starts only after every worker has started.
RunOutcome runKilled(const DbUri& uri, const RunConfig& c, int acksBefore)
{
    RunOutcome out;
    std::vector<std::unique_ptr<QProcess>> procs;
    QList<int> before;
    for (int i = 1; i <= c.workers; ++i) {
        before << countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i)));
        auto p = std::make_unique<QProcess>();
        p->start(c.workerPath, workerArgs(uri, i, c));
        p->waitForStarted();
        procs.push_back(std::move(p));
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms; a worker that has already exited no longer holds the wait back.
    for (bool ready = false; !ready && clock.elapsed() < 300000;) {
        ready = true;
        for (int i = 1; i <= c.workers; ++i)
            if (procs[size_t(i - 1)]->state() == QProcess::Running &&
                countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i))) - before[i - 1] <
                    acksBefore)
                ready = false;
        if (!ready)
            QThread::msleep(5);
    }
    // SIGKILL ends the worker at once, without letting it finish its transaction or write more
    // output.
    for (auto& p : procs)
        if (p->state() == QProcess::Running)
            ::kill(pid_t(p->processId()), SIGKILL);
    for (int i = 1; i <= c.workers; ++i) {
        QProcess& p = *procs[size_t(i - 1)];
        p.waitForFinished(120000);
        out.workers << collect(p);
        out.operations +=
            countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i))) - before[i - 1];
    }
    out.elapsedMs = clock.elapsed();
    return out;
}

// Starts hands workers on one bill with the same target state, all told to act at one instant;
// returns one entry per worker in index order: "ok", the worker's MESSAGE text, or its exit code
// and stderr.
QStringList race(const DbUri& uri, const QString& workerPath, const QString& billName, qint64 id,
                 bool checked, int hands)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    // Late enough for every process to have started, connected and read the bill.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 2000 + 400 * hands;
    // The start instant is 2000 + 400 * hands ms ahead, e.g. 3200 ms for three hands; the empty
    // third argument is the ack directory.
    for (int i = 1; i <= hands; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(workerPath,
                 {uri.toString(true), QString::number(i), QString(), QStringLiteral("mode=race"),
                  QStringLiteral("bill=%1").arg(billName), QStringLiteral("id=%1").arg(id),
                  QStringLiteral("checked=%1").arg(checked ? 1 : 0), QStringLiteral("startAt=%1").arg(at)});
        procs.push_back(std::move(p));
    }
    QStringList out;
    for (auto& p : procs) {
        // A worker still running after 300000 ms is killed; the second wait collects it either
        // way.
        if (!p->waitForFinished(300000))
            p->kill();
        p->waitForFinished();
        const WorkerResult w = collect(*p);
        if (w.values.value(QStringLiteral("outcome")) == QLatin1String("ok"))
            out << QStringLiteral("ok");
        else if (w.values.contains(QStringLiteral("message")))
            out << w.values.value(QStringLiteral("message"));
        else
            out << QStringLiteral("exit %1: %2").arg(w.exitCode).arg(w.errors);
    }
    return out;
}

// Unconfirms every confirmed bill of every kind, by ascending id, as user 1 named Admin, letting
// toggle read each version; returns how many bills it toggled, without checking the versions
// toggle returns.
int unconfirmAll(Database& db)
{
    int n = 0;
    const BillUser admin{1, QStringLiteral("Admin"), QStringLiteral("2026-03-15"), true};
    for (const QString& bill : kKinds)
        for (const QVariantList& r :
             db.rows(QStringLiteral("select fID from %1Mas where fCheckFlag = 1 order by fID").arg(bill))) {
            toggle(db, bill, r.value(0).toLongLong(), false, admin);
            ++n;
        }
    return n;
}

} // namespace sp::cashbattery
