#include "tests/stockbattery/StockBattery.h"

#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "accountdb/Procedures.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>

namespace sp::battery {
namespace {

constexpr int kUnitID = 900;
constexpr int kFirstStore = 901;
constexpr int kFirstItem = 9001;

Decimal dec(const QVariant& v)
{
    return Decimal::fromVariant(v).rounded(6);
}

// A stock row: item, store, unit, batch.
struct RowKey {
    qint64 item = 0, store = 0, unit = 0;
    QString batch;
    bool operator<(const RowKey& o) const
    {
        return std::tie(item, store, unit, batch) < std::tie(o.item, o.store, o.unit, o.batch);
    }
    QString text() const { return QStringLiteral("%1/%2/%3/'%4'").arg(item).arg(store).arg(unit).arg(batch); }
};
struct Amounts {
    Decimal qty, amt;
};

RowKey keyOf(const QVariantList& r, int from = 0)
{
    return {r.value(from).toLongLong(), r.value(from + 1).toLongLong(), r.value(from + 2).toLongLong(),
            r.value(from + 3).toString()};
}

QMap<RowKey, Amounts> stockRows(Database& db)
{
    QMap<RowKey, Amounts> out;
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt from InvStorage")))
        out.insert(keyOf(r), {dec(r.value(4)), dec(r.value(5))});
    return out;
}

bool isIn(const BillKind& kind)
{
    return kind.billName == kStockin.billName;
}

// The careless client's booking. Reads the stock rows without a lock, pauses
// as a client busy with its screen would, and writes its own sums back: two
// confirms over the same row both read the old value and the later write
// wipes out the earlier one.
void naiveBooking(Database& db, const BillKind& kind, qint64 id, bool checked)
{
    const bool in = isIn(kind);
    QList<QVariantList> moves; // key..., qty, amt, seq, no, date
    if (checked)
        moves = db.rows(QStringLiteral("select d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, d.fQty, "
                                       "d.fPriceCost, d.fSeq, m.fNo, m.fDate from %1 d join %2 m on m.fID = "
                                       "d.fID where d.fID = ? order by d.fSeq")
                            .arg(kind.detailTable(), kind.masterTable()),
                        {id});
    else
        moves = db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQtyIn - fQtyOut, "
                                       "fAmtIn - fAmtOut, fSeq from InvStorageIO where fBillName = ? and "
                                       "fBillID = ?"),
                        {kind.billName, id});
    QMap<RowKey, Amounts> stock;
    for (const QVariantList& m : moves) {
        const RowKey k = keyOf(m);
        if (stock.contains(k))
            continue;
        const QList<QVariantList> r =
            db.rows(QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and fStoreID = ? and "
                                   "fUnitID = ? and fBatchNo = ?"),
                    {k.item, k.store, k.unit, k.batch});
        stock.insert(k, r.isEmpty() ? Amounts{} : Amounts{dec(r.first().value(0)), dec(r.first().value(1))});
    }
    QThread::msleep(2);
    QList<QVariantList> io;
    for (const QVariantList& m : moves) {
        Amounts& s = stock[keyOf(m)];
        if (!checked) {
            s.qty -= dec(m.value(4));
            s.amt -= dec(m.value(5));
            continue;
        }
        const Decimal qty = dec(m.value(4));
        Decimal price = dec(m.value(5));
        Decimal amt;
        if (in) {
            amt = (qty * price).rounded(6);
        } else {
            price = s.qty > Decimal() ? s.amt.div(s.qty, 6) : Decimal();
            amt = qty == s.qty ? s.amt : (qty * price).rounded(6);
        }
        s.qty += in ? qty : -qty;
        s.amt += in ? amt : -amt;
        io << QVariantList{kind.billName,
                           id,
                           m.value(6),
                           m.value(7),
                           m.value(8),
                           m.value(0),
                           m.value(1),
                           m.value(2),
                           m.value(3),
                           (in ? qty : Decimal()).toVariant(),
                           (in ? Decimal() : qty).toVariant(),
                           price.toVariant(),
                           (in ? amt : Decimal()).toVariant(),
                           (in ? Decimal() : amt).toVariant()};
    }
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        db.exec(QStringLiteral("update InvStorage set fQty = ?, fAmt = ? where fItemID = ? and fStoreID = ? "
                               "and fUnitID = ? and fBatchNo = ?"),
                {it->qty.toVariant(), it->amt.toVariant(), it.key().item, it.key().store, it.key().unit,
                 it.key().batch});
    if (!checked)
        db.exec(QStringLiteral("delete from InvStorageIO where fBillName = ? and fBillID = ?"),
                {kind.billName, id});
    for (const QVariantList& r : io)
        db.exec(QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, fItemID, "
                               "fStoreID, fUnitID, fBatchNo, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                r);
}

// The careless client's transfer: both stock rows of each line read without
// a lock, moved in the client and written back.
void naiveTransfer(Database& db, qint64 id, bool checked)
{
    QList<QVariantList> moves; // item, store, unit, batch, signed qty, signed amt, seq, leg
    if (checked) {
        const QList<QVariantList> lines =
            db.rows(QStringLiteral("select fItemID, fStoreID, fStoreInID, fUnitID, fBatchNo, fQty, fSeq "
                                   "from InvTransferDet where fID = ? order by fSeq"),
                    {id});
        QMap<RowKey, Amounts> seen;
        for (const QVariantList& l : lines) {
            const RowKey from{l.value(0).toLongLong(), l.value(1).toLongLong(), l.value(3).toLongLong(),
                              l.value(4).toString()};
            if (!seen.contains(from)) {
                const QList<QVariantList> r = db.rows(
                    QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and fStoreID = ? and "
                                   "fUnitID = ? and fBatchNo = ?"),
                    {from.item, from.store, from.unit, from.batch});
                seen.insert(from, r.isEmpty() ? Amounts{}
                                              : Amounts{dec(r.first().value(0)), dec(r.first().value(1))});
            }
            const Amounts s = seen.value(from);
            const Decimal qty = dec(l.value(5));
            const Decimal amt = s.qty > Decimal() ? (s.amt * qty).div(s.qty, 6) : Decimal();
            moves << QVariantList{from.item,          from.store,         from.unit,  from.batch,
                                  (-qty).toVariant(), (-amt).toVariant(), l.value(6), 1};
            moves << QVariantList{from.item,       l.value(2),      from.unit,  from.batch,
                                  qty.toVariant(), amt.toVariant(), l.value(6), 2};
        }
    } else {
        moves = db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQtyIn - fQtyOut, "
                                       "fAmtIn - fAmtOut, fSeq, fLeg from InvStorageIO where fBillName = "
                                       "'InvTransfer' and fBillID = ?"),
                        {id});
    }
    QMap<RowKey, Amounts> stock;
    for (const QVariantList& m : moves) {
        const RowKey k = keyOf(m);
        if (stock.contains(k))
            continue;
        const QList<QVariantList> r =
            db.rows(QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and fStoreID = ? and "
                                   "fUnitID = ? and fBatchNo = ?"),
                    {k.item, k.store, k.unit, k.batch});
        stock.insert(k, r.isEmpty() ? Amounts{} : Amounts{dec(r.first().value(0)), dec(r.first().value(1))});
    }
    QThread::msleep(2);
    for (const QVariantList& m : moves) {
        Amounts& a = stock[keyOf(m)];
        const int sign = checked ? 1 : -1;
        a.qty += dec(m.value(4)) * Decimal(sign);
        a.amt += dec(m.value(5)) * Decimal(sign);
    }
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        db.exec(QStringLiteral("update InvStorage set fQty = ?, fAmt = ? where fItemID = ? and fStoreID = ? "
                               "and fUnitID = ? and fBatchNo = ?"),
                {it->qty.toVariant(), it->amt.toVariant(), it.key().item, it.key().store, it.key().unit,
                 it.key().batch});
    if (!checked) {
        db.exec(QStringLiteral("delete from InvStorageIO where fBillName = 'InvTransfer' and fBillID = ?"),
                {id});
        return;
    }
    for (const QVariantList& m : moves) {
        const Decimal q = dec(m.value(4)), a = dec(m.value(5));
        const bool in = q > Decimal();
        db.exec(
            QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fLeg, fNo, fDate, fItemID, "
                           "fStoreID, fUnitID, fBatchNo, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut) "
                           "select 'InvTransfer', fID, ?, ?, fNo, fDate, ?, ?, ?, ?, ?, ?, 0, ?, ? "
                           "from InvTransferMas where fID = ?"),
            {m.value(6), m.value(7), m.value(0), m.value(1), m.value(2), m.value(3),
             (in ? q : Decimal()).toVariant(), (in ? Decimal() : -q).toVariant(),
             (in ? a : Decimal()).toVariant(), (in ? Decimal() : -a).toVariant(), id});
    }
}

int countLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

QMap<QString, QString> resultLine(const QString& out)
{
    QMap<QString, QString> r;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("RESULT ")))
            for (const QString& kv : line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                r.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        else if (line.startsWith(QLatin1String("MESSAGE ")))
            r.insert(QStringLiteral("message"), line.mid(8).trimmed());
    return r;
}

QStringList workerArgs(const DbUri& uri, int index, const RunConfig& c)
{
    return {uri.toString(true),
            QString::number(index),
            c.dir,
            QStringLiteral("cycles=%1").arg(c.cycles),
            QStringLiteral("millis=%1").arg(c.millis),
            QStringLiteral("lines=%1").arg(c.lines),
            QStringLiteral("bills=%1").arg(c.billsPerKind),
            QStringLiteral("naive=%1").arg(c.naive ? 1 : 0),
            QStringLiteral("startAt=%1").arg(c.startAt),
            QStringLiteral("barrier=%1").arg(c.workers),
            QStringLiteral("items=%1").arg(c.layout.items),
            QStringLiteral("stores=%1").arg(c.layout.stores)};
}

WorkerResult collect(QProcess& p)
{
    WorkerResult w;
    w.crashed = p.exitStatus() != QProcess::NormalExit;
    w.exitCode = p.exitCode();
    w.values = resultLine(QString::fromUtf8(p.readAllStandardOutput()));
    w.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return w;
}

void tally(RunOutcome& out)
{
    for (const WorkerResult& w : std::as_const(out.workers)) {
        out.operations += w.values.value(QStringLiteral("ops")).toLong();
        out.retries += w.values.value(QStringLiteral("retries")).toLong();
        out.lockWaits += w.values.value(QStringLiteral("waits")).toLong();
    }
}

} // namespace

void prepare(Database& db, int workers, const Layout& layout, bool withStockRows)
{
    if (accountdb::isEmpty(db))
        accountdb::initialize(db, false);
    db.transact([&] {
        if (!db.hasRows(QStringLiteral("select 1 from BasUnit where fID = ?"), {kUnitID}))
            db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (?, ?)"),
                    {kUnitID, QStringLiteral("节")});
        for (int s = 0; s < layout.stores; ++s)
            if (!db.hasRows(QStringLiteral("select 1 from BasStore where fID = ?"), {kFirstStore + s}))
                db.exec(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) "
                                       "values (?, 0, '', ?, ?)"),
                        {kFirstStore + s, QStringLiteral("B%1").arg(s + 1),
                         QStringLiteral("电池库%1").arg(s + 1)});
        for (int i = 0; i < layout.items; ++i)
            if (!db.hasRows(QStringLiteral("select 1 from BasItem where fID = ?"), {kFirstItem + i}))
                db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) "
                                       "values (?, ?, ?, ?, ?)"),
                        {kFirstItem + i, QStringLiteral("BT%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                         QStringLiteral("电池%1").arg(i + 1), kUnitID, kFirstStore + i % layout.stores});
        for (int i = 1; i <= workers; ++i)
            if (!db.hasRows(QStringLiteral("select 1 from BasEmployee where fID = ?"), {9000 + i}))
                db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser, fStatus, "
                                       "fPassword) values (?, ?, ?, 1, 1, ?)"),
                        {9000 + i, QStringLiteral("K%1").arg(i), QStringLiteral("库管%1").arg(i),
                         hashPassword(QStringLiteral("PW%1").arg(i))});
        if (db.exec(QStringLiteral("update admParam set fValue = ? where fCode = 'Negative'"),
                    {QStringLiteral("是")})
                .numRowsAffected() <= 0)
            db.exec(QStringLiteral("insert into admParam (fUserCode, fCode, fName, fValue) "
                                   "values ('Admin', 'Negative', ?, ?)"),
                    {QStringLiteral("允许负库存"), QStringLiteral("是")});
        if (withStockRows)
            for (int i = 0; i < layout.items; ++i)
                for (int s = 0; s < layout.stores; ++s)
                    if (!db.hasRows(
                            QStringLiteral("select 1 from InvStorage where fItemID = ? and fStoreID = ? "
                                           "and fUnitID = ? and fBatchNo = ''"),
                            {kFirstItem + i, kFirstStore + s, kUnitID}))
                        db.exec(
                            QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, "
                                           "fQty, fAmt) values (?, ?, ?, '', 0, 0)"),
                            {kFirstItem + i, kFirstStore + s, kUnitID});
    });
}

BillUser workerUser(int index)
{
    return {9000 + index, QStringLiteral("库管%1").arg(index), QStringLiteral("2026-03-15"), false};
}

BillData makeBill(const BillKind& kind, int lines, quint32 seed, const Layout& layout, int userId)
{
    QRandomGenerator gen(seed);
    BillData b;
    b.header = {{QStringLiteral("fNo"), QString()},
                {QStringLiteral("fDate"), QStringLiteral("2026-03-15 09:00:00")},
                {QStringLiteral("fOperatorID"), userId},
                {QStringLiteral("fCreatorID"), userId},
                {QStringLiteral("fRemarks"), QStringLiteral("电池测试")}};
    Decimal total;
    for (int i = 1; i <= lines; ++i) {
        // Quantities in eighths, prices to 7 places: amounts need the rounding.
        const Decimal qty = Decimal(int(gen.bounded(1, 400))).div(Decimal(8), 3);
        const Decimal price =
            isIn(kind) ? Decimal(int(gen.bounded(10000000, 99999999))).div(Decimal(10000000), 7) : Decimal();
        const Decimal amount = (qty * price).rounded(6);
        total += amount;
        const int store = int(gen.bounded(layout.stores));
        QVariantMap line{{QStringLiteral("fSeq"), i},
                         {QStringLiteral("fItemID"), kFirstItem + int(gen.bounded(layout.items))},
                         {QStringLiteral("fStoreID"), kFirstStore + store},
                         {QStringLiteral("fUnitID"), kUnitID},
                         {QStringLiteral("fBatchNo"), QString()},
                         {QStringLiteral("fQty"), qty.toVariant()},
                         {QStringLiteral("fPriceCost"), price.toVariant()},
                         {QStringLiteral("fAmount"), amount.toVariant()}};
        // A transfer line goes to one of the other stores, so that over the
        // bills goods move every way between them.
        if (kind.billName == kTransfer.billName)
            line.insert(QStringLiteral("fStoreInID"),
                        kFirstStore +
                            (store + 1 + int(gen.bounded(std::max(1, layout.stores - 1)))) % layout.stores);
        b.lines << line;
    }
    b.header.insert(QStringLiteral("fAmount"), total.toVariant());
    return b;
}

AfterCheckFn booking(const BillKind& kind, bool naive)
{
    if (naive && kind.billName == kTransfer.billName)
        return [](Database& db, qint64 id, bool checked) { naiveTransfer(db, id, checked); };
    if (naive)
        return [kind](Database& db, qint64 id, bool checked) { naiveBooking(db, kind, id, checked); };
    return billservice::procedureAfterCheck(billservice::checkProcedureOf(kind));
}

qint64 toggle(Database& db, const BillKind& kind, qint64 id, bool checked, const BillUser& user, bool naive,
              int* attempts, qint64 version)
{
    if (version < 0)
        version =
            db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id})
                .toLongLong();
    const AfterCheckFn book = booking(kind, naive);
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

QList<Ack> readAcks(const QString& dir)
{
    QList<Ack> out;
    const QStringList logs = QDir(dir).entryList({QStringLiteral("ack-*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : logs) {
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

CheckReport check(Database& db, const QList<Ack>& acks, bool rebuild)
{
    CheckReport r;
    auto fault = [&](const QString& text) {
        if (r.faults.size() < 40)
            r.faults << text;
        else if (r.faults.size() == 40)
            r.faults << QStringLiteral("...");
    };
    if (!db.isPostgres()) {
        const QList<QVariantList> rows = db.rows(QStringLiteral("pragma integrity_check"));
        QStringList lines;
        for (const QVariantList& row : rows)
            lines << row.value(0).toString();
        r.integrity = lines.join(QLatin1Char(';'));
        if (r.integrity != QLatin1String("ok"))
            fault(QStringLiteral("integrity_check: %1").arg(r.integrity));
    }

    // Each stock row is the sum of its movements, and no movement lacks its row.
    const QMap<RowKey, Amounts> stock = stockRows(db);
    r.stockRows = int(stock.size());
    QMap<RowKey, Amounts> moved;
    for (const QVariantList& m :
         db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, sum(fQtyIn - fQtyOut), "
                                "sum(fAmtIn - fAmtOut), count(*) from InvStorageIO "
                                "group by fItemID, fStoreID, fUnitID, fBatchNo"))) {
        moved.insert(keyOf(m), {dec(m.value(4)), dec(m.value(5))});
        r.movementRows += m.value(6).toInt();
    }
    QMap<RowKey, bool> keys;
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        keys.insert(it.key(), true);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        keys.insert(it.key(), true);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const Amounts s = stock.value(it.key()), m = moved.value(it.key());
        if (s.qty != m.qty || s.amt != m.amt) {
            ++r.rowMismatches;
            fault(QStringLiteral("stock row %1 holds %2 / %3, its movements add up to %4 / %5")
                      .arg(it.key().text(), s.qty.toString(), s.amt.toString(), m.qty.toString(),
                           m.amt.toString()));
        }
    }

    // Each bill moved all of its lines (confirmed) or nothing (not
    // confirmed); a transfer line both of its stores or neither: each line
    // is held to the quantity its legs moved (out and in added up) and to
    // the net change they made.
    for (const BillKind& kind : kCycleKinds) {
        const bool transfer = kind.billName == kTransfer.billName;
        const int sign = isIn(kind) ? 1 : transfer ? 0 : -1;
        const int legs = transfer ? 2 : 1;
        QMap<qint64, bool> flags;
        QMap<qint64, qint64> versions;
        for (const QVariantList& h : db.rows(
                 QStringLiteral("select fID, fCheckFlag, fVersion, fNo from %1").arg(kind.masterTable()))) {
            flags.insert(h.value(0).toLongLong(), h.value(1).toInt() != 0);
            versions.insert(h.value(0).toLongLong(), h.value(2).toLongLong());
            if (h.value(3).toString().trimmed().isEmpty())
                fault(QStringLiteral("%1 %2 has no number").arg(kind.billName).arg(h.value(0).toLongLong()));
        }
        r.bills += int(flags.size());
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            r.confirmedBills += it.value() ? 1 : 0;
        for (const QVariantList& d :
             db.rows(QStringLiteral("select fNo, count(*) from %1 group by fNo having count(*) > 1")
                         .arg(kind.masterTable()))) {
            ++r.duplicateNumbers;
            fault(QStringLiteral("%1 number %2 is used %3 times")
                      .arg(kind.billName, d.value(0).toString(), d.value(1).toString()));
        }
        struct Moved {
            Decimal net, gross; // expected when confirmed
            Decimal bookedNet, bookedGross;
        };
        QMap<std::pair<qint64, int>, Moved> lines;
        for (const QVariantList& l :
             db.rows(QStringLiteral("select fID, fSeq, fQty from %1").arg(kind.detailTable()))) {
            Moved& m = lines[{l.value(0).toLongLong(), l.value(1).toInt()}];
            m.net = dec(l.value(2)) * Decimal(sign);
            m.gross = dec(l.value(2)) * Decimal(legs);
        }
        for (const QVariantList& m :
             db.rows(QStringLiteral("select fBillID, fSeq, sum(fQtyIn - fQtyOut), sum(fQtyIn + fQtyOut) "
                                    "from InvStorageIO where fBillName = ? group by fBillID, fSeq"),
                     {kind.billName})) {
            const std::pair<qint64, int> k{m.value(0).toLongLong(), m.value(1).toInt()};
            if (!lines.contains(k))
                fault(QStringLiteral("%1 %2 line %3: movements of a line that does not exist")
                          .arg(kind.billName)
                          .arg(k.first)
                          .arg(k.second));
            lines[k].bookedNet = dec(m.value(2));
            lines[k].bookedGross = dec(m.value(3));
        }
        QMap<qint64, std::pair<int, int>> perBill; // bill -> (lines right, lines wrong)
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            const bool confirmed = flags.value(it.key().first);
            const bool right = confirmed ? it->bookedNet == it->net && it->bookedGross == it->gross
                                         : it->bookedNet.isZero() && it->bookedGross.isZero();
            auto& tally = perBill[it.key().first];
            (right ? tally.first : tally.second)++;
        }
        for (auto it = perBill.cbegin(); it != perBill.cend(); ++it)
            if (it->second > 0) {
                ++r.tornBills;
                fault(QStringLiteral("%1 %2 (%3): %4 of %5 lines booked otherwise than the flag says")
                          .arg(kind.billName)
                          .arg(it.key())
                          .arg(flags.value(it.key()) ? QStringLiteral("审核") : QStringLiteral("未审核"))
                          .arg(it->second)
                          .arg(it->first + it->second));
            }

        // What was acknowledged is there.
        QMap<qint64, Ack> last;
        for (const Ack& a : acks)
            if (a.bill == kind.billName && (!last.contains(a.id) || last[a.id].version < a.version))
                last.insert(a.id, a);
        for (const Ack& a : std::as_const(last)) {
            const qint64 v = versions.value(a.id, -1);
            if (v < a.version || (v == a.version && flags.value(a.id) != a.checked)) {
                ++r.lostAcks;
                fault(QStringLiteral("%1 %2: acknowledged %3 at version %4, the database holds %5 at %6")
                          .arg(kind.billName)
                          .arg(a.id)
                          .arg(a.checked ? QStringLiteral("审核") : QStringLiteral("反审"))
                          .arg(a.version)
                          .arg(flags.value(a.id) ? QStringLiteral("审核") : QStringLiteral("未审核"))
                          .arg(v));
            }
        }
    }

    // Transfers conserve: per item, the stock over all stores is what the
    // other bills booked (value adjustments of rows passing through zero
    // included, whichever bill made them), and each transfer line arrived
    // with the quantity and value it left with.
    {
        QMap<qint64, Amounts> held, booked;
        for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
            held[it.key().item].qty += it->qty;
            held[it.key().item].amt += it->amt;
        }
        for (const QVariantList& m : db.rows(QStringLiteral(
                 "select fItemID, sum(fQtyIn - fQtyOut), sum(fAmtIn - fAmtOut) from InvStorageIO "
                 "where fBillName <> 'InvTransfer' or fLeg < 0 group by fItemID")))
            booked.insert(m.value(0).toLongLong(), {dec(m.value(1)), dec(m.value(2))});
        QMap<qint64, bool> items;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            items.insert(it.key(), true);
        for (auto it = booked.cbegin(); it != booked.cend(); ++it)
            items.insert(it.key(), true);
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            const Amounts h = held.value(it.key()), b = booked.value(it.key());
            if (h.qty != b.qty || h.amt != b.amt) {
                ++r.conservationFaults;
                fault(QStringLiteral(
                          "item %1 holds %2 / %3 over all stores, its receipts and issues give %4 / %5")
                          .arg(it.key())
                          .arg(h.qty.toString(), h.amt.toString(), b.qty.toString(), b.amt.toString()));
            }
        }
        for (const QVariantList& t : db.rows(QStringLiteral(
                 "select o.fBillID, o.fSeq, o.fQtyOut, o.fAmtOut, i.fQtyIn, i.fAmtIn from InvStorageIO o "
                 "join InvStorageIO i on i.fBillName = o.fBillName and i.fBillID = o.fBillID and i.fSeq = "
                 "o.fSeq "
                 "and i.fLeg = 2 where o.fBillName = 'InvTransfer' and o.fLeg = 1"))) {
            if (dec(t.value(2)) != dec(t.value(4)) || dec(t.value(3)) != dec(t.value(5))) {
                ++r.conservationFaults;
                fault(QStringLiteral("transfer %1 line %2 left with %3 / %4 and arrived with %5 / %6")
                          .arg(t.value(0).toLongLong())
                          .arg(t.value(1).toInt())
                          .arg(dec(t.value(2)).toString(), dec(t.value(3)).toString(),
                               dec(t.value(4)).toString(), dec(t.value(5)).toString()));
            }
        }
    }

    // The rebuild from the movement log gives what the bookings gave (rows at
    // zero may be left out by either).
    if (rebuild) {
        accountdb::callProcedure(db, QStringLiteral("SppStorage"), {});
        const QMap<RowKey, Amounts> rebuilt = stockRows(db);
        QMap<RowKey, bool> all;
        for (auto it = stock.cbegin(); it != stock.cend(); ++it)
            all.insert(it.key(), true);
        for (auto it = rebuilt.cbegin(); it != rebuilt.cend(); ++it)
            all.insert(it.key(), true);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            const Amounts a = stock.value(it.key()), b = rebuilt.value(it.key());
            if (a.qty != b.qty || a.amt != b.amt) {
                ++r.rebuildMismatches;
                fault(QStringLiteral("SppStorage gives %1 %2 / %3 where the bookings gave %4 / %5")
                          .arg(it.key().text(), b.qty.toString(), b.amt.toString(), a.qty.toString(),
                               a.amt.toString()));
            }
        }
    }
    return r;
}

QString describe(const CheckReport& r)
{
    return QStringLiteral("%1 bills (%2 confirmed), %3 stock rows, %4 movement rows; stock rows off %5, torn "
                          "bills %6, rebuild differences %7, lost acknowledgements %8, duplicate numbers %9, "
                          "conservation faults %11, integrity %10")
        .arg(r.bills)
        .arg(r.confirmedBills)
        .arg(r.stockRows)
        .arg(r.movementRows)
        .arg(r.rowMismatches)
        .arg(r.tornBills)
        .arg(r.rebuildMismatches)
        .arg(r.lostAcks)
        .arg(r.duplicateNumbers)
        .arg(r.integrity)
        .arg(r.conservationFaults);
}

QStringList replayStocktakings(Database& db, int* stocktakings)
{
    QStringList faults;
    // The counted quantity of each stocktaking line.
    QMap<std::pair<qint64, int>, Decimal> counted;
    for (const QVariantList& l : db.rows(QStringLiteral(
             "select d.fID, d.fSeq, d.fFactQty from InvCheckDet d join InvCheckMas m on m.fID = d.fID "
             "where m.fCheckFlag = 1")))
        counted.insert({l.value(0).toLongLong(), l.value(1).toInt()}, dec(l.value(2)));
    if (stocktakings)
        *stocktakings =
            int(db.scalar(QStringLiteral("select count(*) from InvCheckMas where fCheckFlag = 1")).toInt());
    // Each row's movements in the order they were booked: the rows of one
    // booking on one stock row are written while it holds that row.
    const QList<QVariantList> io =
        db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fBillName, fBillID, fSeq, "
                               "fQtyIn - fQtyOut from InvStorageIO "
                               "order by fItemID, fStoreID, fUnitID, fBatchNo, fID"));
    Decimal running;
    for (int i = 0; i < io.size(); ++i) {
        const QVariantList& m = io.at(i);
        if (i == 0 || keyOf(io.at(i - 1)) < keyOf(m) || keyOf(m) < keyOf(io.at(i - 1)))
            running = Decimal();
        running += dec(m.value(7));
        const bool check = m.value(4).toString() == kStocktaking.billName;
        const bool lastOfBooking = i + 1 == io.size() || keyOf(io.at(i + 1)) < keyOf(m) ||
                                   keyOf(m) < keyOf(io.at(i + 1)) || io.at(i + 1).value(4) != m.value(4) ||
                                   io.at(i + 1).value(5) != m.value(5);
        if (!check || !lastOfBooking)
            continue;
        const Decimal want = counted.value({m.value(5).toLongLong(), m.value(6).toInt()});
        if (running != want && faults.size() < 40)
            faults << QStringLiteral("stocktaking %1 line %2 left %3 at %4, it counted %5")
                          .arg(m.value(5).toLongLong())
                          .arg(m.value(6).toInt())
                          .arg(keyOf(m).text(), running.toString(), want.toString());
    }
    return faults;
}

CountRace stocktakingsRacingStockouts(const DbUri& uri, const QString& workerPath, const QString& dir,
                                      int drainers, int counts)
{
    CountRace out;
    const Layout layout{5, 1};
    {
        Database db;
        db.open(uri);
        prepare(db, drainers + 1, layout);
        // Plenty on every hot row to take from.
        const BillUser user = workerUser(1);
        BillData b = makeBill(kStockin, 0, 1, layout, user.id);
        for (int i = 0; i < layout.items; ++i)
            b.lines << QVariantMap{
                {QStringLiteral("fSeq"), i + 1},           {QStringLiteral("fItemID"), kFirstItem + i},
                {QStringLiteral("fStoreID"), kFirstStore}, {QStringLiteral("fUnitID"), kUnitID},
                {QStringLiteral("fBatchNo"), QString()},   {QStringLiteral("fQty"), 5000},
                {QStringLiteral("fPriceCost"), 2},         {QStringLiteral("fAmount"), 10000}};
        toggle(db, kStockin, billservice::saveBill(db, kStockin, b, user).id, true, user, false);
    }
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= drainers + 1; ++i) {
        auto p = std::make_unique<QProcess>();
        const bool counter = i == drainers + 1;
        p->start(workerPath, {uri.toString(true), QString::number(i), dir,
                              counter ? QStringLiteral("mode=count") : QStringLiteral("mode=drain"),
                              QStringLiteral("bills=%1").arg(counter ? counts : counts * 2),
                              QStringLiteral("lines=3"), QStringLiteral("items=%1").arg(layout.items),
                              QStringLiteral("stores=%1").arg(layout.stores),
                              QStringLiteral("barrier=%1").arg(drainers + 1)});
        procs.push_back(std::move(p));
    }
    for (size_t i = 0; i < procs.size(); ++i) {
        QProcess& p = *procs[i];
        if (!p.waitForFinished(600000)) {
            p.kill();
            p.waitForFinished();
            out.run.failures << QStringLiteral("worker %1 did not finish").arg(i + 1);
        }
        const WorkerResult w = collect(p);
        out.run.workers << w;
        if (w.crashed || w.exitCode != 0)
            out.run.failures
                << QStringLiteral("worker %1 ended with %2: %3").arg(i + 1).arg(w.exitCode).arg(w.errors);
    }
    out.run.elapsedMs = clock.elapsed();
    tally(out.run);
    Database db;
    db.open(uri);
    out.faults = replayStocktakings(db, &out.stocktakings);
    return out;
}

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
        if (!p.waitForFinished(c.millis + 600000)) {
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
        else if (w.values.value(QStringLiteral("errors")).toInt() != 0)
            out.failures << QStringLiteral("worker %1 showed %2 errors: %3")
                                .arg(i)
                                .arg(w.values.value(QStringLiteral("errors")), w.errors);
        else if (w.values.value(QStringLiteral("ops")).toInt() == 0)
            out.failures << QStringLiteral("worker %1 did no work: %2").arg(i).arg(w.errors);
    }
    tally(out);
    return out;
}

RunOutcome runInterrupted(const DbUri& uri, const RunConfig& c, int acksBefore, int extraMs,
                          const std::function<void(QList<qint64>)>& interrupt)
{
    RunOutcome out;
    std::vector<std::unique_ptr<QProcess>> procs;
    QList<int> before;
    QList<qint64> pids;
    for (int i = 1; i <= c.workers; ++i) {
        before << countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i)));
        auto p = std::make_unique<QProcess>();
        p->start(c.workerPath, workerArgs(uri, i, c));
        p->waitForStarted();
        pids << p->processId();
        procs.push_back(std::move(p));
    }
    QElapsedTimer clock;
    clock.start();
    for (bool ready = false; !ready && clock.elapsed() < 120000;) {
        ready = true;
        for (int i = 1; i <= c.workers; ++i)
            if (procs[size_t(i - 1)]->state() == QProcess::Running &&
                countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i))) - before[i - 1] <
                    acksBefore)
                ready = false;
        if (!ready)
            QThread::msleep(5);
    }
    if (extraMs > 0)
        QThread::msleep(static_cast<unsigned long>(extraMs));
    interrupt(pids);
    for (int i = 1; i <= c.workers; ++i) {
        QProcess& p = *procs[size_t(i - 1)];
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            out.failures << QStringLiteral("worker %1 did not stop").arg(i);
        }
        out.workers << collect(p);
    }
    out.elapsedMs = clock.elapsed();
    tally(out);
    // A killed worker says nothing; its log says what it had acknowledged.
    out.operations = 0;
    for (int i = 1; i <= c.workers; ++i)
        out.operations +=
            countLines(QDir(c.dir).filePath(QStringLiteral("ack-%1.log").arg(i))) - before[i - 1];
    return out;
}

QStringList race(const DbUri& uri, const QString& workerPath, const BillKind& kind, qint64 id, bool checked,
                 int hands)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    // Late enough for every process to have started, connected and read the bill.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500 + 300 * hands;
    for (int i = 1; i <= hands; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(workerPath,
                 {uri.toString(true), QString::number(i), QString(), QStringLiteral("mode=race"),
                  QStringLiteral("bill=%1").arg(kind.billName), QStringLiteral("id=%1").arg(id),
                  QStringLiteral("checked=%1").arg(checked ? 1 : 0), QStringLiteral("startAt=%1").arg(at)});
        procs.push_back(std::move(p));
    }
    QStringList out;
    for (auto& p : procs) {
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

QStringList raceCli(const DbUri& uri, const QString& cliPath, const BillKind& kind, qint64 id, bool checked,
                    int hands)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 1; i <= hands; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(cliPath);
        p->setArguments({QStringLiteral("bill"),
                         checked ? QStringLiteral("confirm") : QStringLiteral("unconfirm"),
                         uri.toString(true), kind.billName, QString::number(id), QStringLiteral("--user"),
                         QStringLiteral("K%1").arg(i)});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs)
        p->start();
    QStringList out;
    for (size_t i = 0; i < procs.size(); ++i) {
        QProcess& p = *procs[i];
        for (int waits = 0;; ++waits) {
            if (!p.waitForFinished(300000))
                p.kill();
            p.waitForFinished();
            const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
                out << QStringLiteral("ok");
                break;
            }
            const QString message = err.section(QStringLiteral("suanpan-cli: "), -1).trimmed();
            // Told that the data is in use (the lock time-out ran out on a
            // busy machine), the administrator runs the command again.
            if (message.contains(QStringLiteral("数据正被其他用户使用")) && waits < 20) {
                p.start();
                continue;
            }
            out << (message.isEmpty() ? QStringLiteral("exit %1 (%2)").arg(p.exitCode()).arg(err) : message);
            break;
        }
    }
    return out;
}

// --- the throwaway cluster ---------------------------------------------------

PgCluster::PgCluster(const QString& script, int port) : m_script(script), m_port(port)
{
    QByteArray tmpl("/tmp/sp-battery-pg.XXXXXX");
    if (mkdtemp(tmpl.data()))
        m_dir = QString::fromLocal8Bit(tmpl);
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
}

PgCluster::~PgCluster()
{
    if (m_started)
        run({QStringLiteral("stop"), m_dir}, nullptr);
    // The server's last processes may still be writing when pg_ctl returns.
    for (int i = 0; i < 20 && !m_dir.isEmpty() && !QDir(m_dir).removeRecursively(); ++i)
        QThread::msleep(100);
}

bool PgCluster::available(QString* why)
{
    const QStringList bins =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& v : bins)
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(v)))
            return true;
    if (why)
        *why = QStringLiteral("no PostgreSQL server programs (pg_ctl) under /usr/lib/postgresql");
    return false;
}

bool PgCluster::run(const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{m_script} + args);
    const bool done = p.waitForFinished(180000);
    if (done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(m_script, args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
    return false;
}

bool PgCluster::start(QString* error)
{
    m_started = run({QStringLiteral("start"), m_dir, QString::number(m_port)}, error);
    return m_started;
}

bool PgCluster::stopImmediate(QString* error)
{
    return run({QStringLiteral("stop"), m_dir}, error);
}

bool PgCluster::resume(QString* error)
{
    return run({QStringLiteral("resume"), m_dir, QString::number(m_port)}, error);
}

DbUri PgCluster::uri() const
{
    return DbUri::parse(QStringLiteral("postgresql://suanpan:suanpan@127.0.0.1:%1/postgres").arg(m_port));
}

} // namespace sp::battery

namespace sp::battery {
namespace {

RunConfig crashConfig(const QString& workerPath, const QString& dir, int workers)
{
    RunConfig c;
    c.workerPath = workerPath;
    c.dir = dir;
    c.workers = workers;
    c.cycles = 1000000; // until interrupted
    return c;
}

void checkRound(const DbUri& uri, const QString& dir, int round, CrashOutcome& out)
{
    Database db;
    db.open(uri);
    out.last = check(db, readAcks(dir));
    for (const QString& f : std::as_const(out.last.faults))
        out.faults << QStringLiteral("round %1: %2").arg(round).arg(f);
    if (out.last.bills == 0)
        out.faults << QStringLiteral("round %1: no bills").arg(round);
}

} // namespace

CrashOutcome sqliteCrashRounds(const QString& workerPath, int rounds, int workers)
{
    CrashOutcome out;
    QTemporaryDir home;
    const DbUri uri = DbUri::sqlite(home.filePath(QStringLiteral("account.db")));
    {
        Database db;
        db.open(uri);
        prepare(db, workers);
    }
    QRandomGenerator gen(20260315);
    for (int round = 1; round <= rounds; ++round) {
        // A few acknowledged confirms each, then a moment into the next ones.
        const RunOutcome r =
            runInterrupted(uri, crashConfig(workerPath, home.path(), workers), 1 + int(gen.bounded(4)),
                           int(gen.bounded(25)), [](QList<qint64> pids) {
                               for (qint64 pid : pids)
                                   ::kill(pid_t(pid), SIGKILL);
                           });
        out.operations += r.operations;
        out.faults << r.failures;
        for (const WorkerResult& w : r.workers)
            if (!w.crashed)
                out.notes << QStringLiteral("round %1: a worker ended before it was killed (%2): %3")
                                 .arg(round)
                                 .arg(w.exitCode)
                                 .arg(w.errors);
        checkRound(uri, home.path(), round, out);
        ++out.rounds;
        if (!out.faults.isEmpty())
            break;
    }
    return out;
}

CrashOutcome pgCrashRounds(PgCluster& cluster, const QString& workerPath, int rounds, int workers)
{
    CrashOutcome out;
    QTemporaryDir home;
    const DbUri uri = cluster.uri();
    {
        Database db;
        db.open(uri);
        prepare(db, workers);
    }
    QRandomGenerator gen(20260316);
    for (int round = 1; round <= rounds; ++round) {
        QString error;
        const RunOutcome r =
            runInterrupted(uri, crashConfig(workerPath, home.path(), workers), 5 + int(gen.bounded(10)),
                           int(gen.bounded(50)), [&](QList<qint64>) { cluster.stopImmediate(&error); });
        out.operations += r.operations;
        out.faults << r.failures;
        if (!error.isEmpty() || !cluster.resume(&error)) {
            out.faults << QStringLiteral("round %1: %2").arg(round).arg(error);
            break;
        }
        checkRound(uri, home.path(), round, out);
        ++out.rounds;
        if (!out.faults.isEmpty())
            break;
    }
    return out;
}

} // namespace sp::battery
