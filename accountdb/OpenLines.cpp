/*
 * Keeps a registry of Source descriptions, guarded by a mutex and seeded with the
 * receipt-from-order and invoice-from-receipt kinds, and turns a description into SQL. candidates
 * reads a partner's open source lines with what remains of them. checkSave and checkConfirm first
 * lock the source lines a bill draws on, then run one read whose first failing row gives the
 * refusal. Each public SQL entry first builds a Names, which derives the four table names from the
 * description and passes them and the bare column names through checkedIdentifier before they are
 * spliced into SQL text. checkConfirm also rewrites the source lines' executed quantity from the
 * confirmed importing lines.
 */
#include "accountdb/OpenLines.h"

#include "accountdb/BillKinds.h"
#include "platform/Database.h"
#include "platform/Decimal.h"
#include "platform/Dialect.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace sp::accountdb::openlines {
namespace {

// The receipt keeps the defaults: fQty on both sides, closing source headers, fPrice as price
// column, no open column.
QList<Source> builtIn()
{
    QList<Source> out;
    // The purchase receipt from purchase orders: the order line's item, unit,
    // store, batch and prices (an order in boxes is received in boxes).
    Source receipt;
    receipt.billName = QStringLiteral("PurOrderin");
    receipt.sourceBill = QStringLiteral("PurOrder");
    receipt.executedColumn = QStringLiteral("fIOQty");
    // Unit and store fall back to the item's own (i is BasItem joined on n.fItemID in candidates)
    // when the order line leaves them null; a missing discount becomes 100.
    receipt.columns = {{QStringLiteral("fItemID"), QStringLiteral("n.fItemID")},
                       {QStringLiteral("fUnitID"), QStringLiteral("coalesce(n.fUnitID, i.fUnitID)")},
                       {QStringLiteral("fStoreID"), QStringLiteral("coalesce(n.fStoreID, i.fStoreID)")},
                       {QStringLiteral("fBatchNo"), QStringLiteral("n.fBatchNo")},
                       {QStringLiteral("fPrice"), QStringLiteral("n.fPrice")},
                       {QStringLiteral("fTaxRate"), QStringLiteral("n.fTaxRate")},
                       {QStringLiteral("fDiscount"), QStringLiteral("coalesce(n.fDiscount, 100)")}};
    out << receipt;
    // The purchase invoice from receipts: a receipt line is open while the
    // invoiced quantities (fQtyIV) drawing on it fall short of its quantity;
    // the receipt's price is the estimate ("含税暂估价") and the proposed price.
    Source invoice;
    invoice.billName = QStringLiteral("PurApm");
    invoice.sourceBill = QStringLiteral("PurOrderin");
    // The invoice line's quantity is fQtyIV, so draws on a receipt line sum invoiced quantities;
    // the receipt line keeps the same column as its executed quantity, rewritten on confirm.
    invoice.qtyColumn = QStringLiteral("fQtyIV");
    invoice.executedColumn = QStringLiteral("fQtyIV");
    // The invoice line's fQty receives the remainder the candidate offers.
    invoice.openColumn = QStringLiteral("fQty");
    // Receipts are not closed, so candidates add no fFinishFlag condition for invoices.
    invoice.sourceCloses = false;
    invoice.columns = {{QStringLiteral("fDate"), QStringLiteral("m.fDate")},
                       {QStringLiteral("fItemID"), QStringLiteral("n.fItemID")},
                       {QStringLiteral("fUnitID"), QStringLiteral("n.fUnitID")},
                       {QStringLiteral("fStoreID"), QStringLiteral("n.fStoreID")},
                       {QStringLiteral("fBatchNo"), QStringLiteral("n.fBatchNo")},
                       {QStringLiteral("fPriceE"), QStringLiteral("n.fPrice")},
                       {QStringLiteral("fPrice"), QStringLiteral("n.fPrice")},
                       {QStringLiteral("fTaxRate"), QStringLiteral("n.fTaxRate")}};
    out << invoice;
    return out;
}

QList<Source>& registry()
{
    // A function-local static, built from builtIn on first use; find and registerSource take
    // registryMutex around it.
    static QList<Source> sources = builtIn();
    return sources;
}

QMutex& registryMutex()
{
    static QMutex m;
    return m;
}

// A line draws on a source header when it names its key and, where it names
// a number at all, that header's number: the keys of different source kinds
// (orders, contracts) overlap, their numbers do not.
QString sameSource(const QString& line, const QString& header)
{
    // For line "d" and header "m" this yields "(d.fSrcNo is null or d.fSrcNo = '' or d.fSrcNo =
    // m.fNo)": a line without a number matches any header with its key.
    return QStringLiteral("(%1.fSrcNo is null or %1.fSrcNo = '' or %1.fSrcNo = %2.fNo)").arg(line, header);
}

// Rounds to 6 places, then strips trailing zeros and a bare point only when there is a point:
// 2.500000 gives "2.5", 3.000000 gives "3", while 100 keeps its zeros.
QString qtyText(const QVariant& v)
{
    QString t = Decimal::fromVariant(v).rounded(6).toString();
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

QString captionOf(const Source& s)
{
    // Messages use the kind's caption, or the raw source bill name when billkinds does not know
    // it.
    const billkinds::KindInfo* k = billkinds::find(s.sourceBill);
    return k ? k->caption : s.sourceBill;
}

struct Names {
    QString det, mas, srcDet, srcMas;
    // For the receipt: PurOrderinDet, PurOrderinMas, PurOrderDet, PurOrderMas.
    explicit Names(const Source& s)
        : det(checkedIdentifier(s.billName + QStringLiteral("Det"))),
          mas(checkedIdentifier(s.billName + QStringLiteral("Mas"))),
          srcDet(checkedIdentifier(s.sourceBill + QStringLiteral("Det"))),
          srcMas(checkedIdentifier(s.sourceBill + QStringLiteral("Mas")))
    {
        // These calls run only for the check; the results are dropped, so a bad column name
        // surfaces when Names is built, before any SQL runs.
        checkedIdentifier(s.partnerColumn);
        checkedIdentifier(s.qtyColumn);
        checkedIdentifier(s.sourceQtyColumn);
        // executedColumn may be empty, so it is checked only when set.
        if (!s.executedColumn.isEmpty())
            checkedIdentifier(s.executedColumn);
    }
};

// Locks, in key order, the source lines (and first their headers when
// asked) that bill `id` draws on: every save or confirm drawing on one
// source line queues there, before any stock row is touched.
void lockSources(Database& db, const Source& s, const Names& n, qint64 id, bool headers)
{
    const QString lock = dialect::lockRows(db.backend());
    // lockRows yields the suffix appended after each "order by"; empty means the backend takes no
    // row locks.
    if (lock.isEmpty())
        return; // SQLite: the write transaction holds the whole database
    // Headers by fID, then lines by (fID, fSeq): every save and confirm locks in the same order,
    // so two of them on shared sources queue rather than wait on each other.
    if (headers)
        db.exec(QStringLiteral(
                    "select m.fID from %1 m where m.fID in (select d.fSrcID from %2 d where d.fID = ?) "
                    "order by m.fID ")
                        .arg(n.srcMas, n.det) +
                    lock,
                {id});
    // The join through the header with sameSource locks only lines whose header matches the line's
    // number.
    db.exec(
        QStringLiteral("select l.fID, l.fSeq from %1 l where (l.fID, l.fSeq) in (select d.fSrcID, d.fSrcSeq "
                       "from %2 d join %3 m on m.fID = d.fSrcID and %4 where d.fID = ?) "
                       "order by l.fID, l.fSeq ")
                .arg(n.srcDet, n.det, n.srcMas, sameSource(QStringLiteral("d"), QStringLiteral("m"))) +
            lock,
        {id});
    Q_UNUSED(s);
}

// One read of every line of bill `id` that draws on a source line, with what
// the source says and what the bills of the kind draw on it (all saved
// lines, or those of confirmed bills), then the first refusal, if any.
QString refusal(Database& db, const Source& s, const Names& n, qint64 id, bool confirmedOnly)
{
    // On confirm only lines of confirmed headers count; on save every saved line of the kind does.
    // Either way this bill's own lines are already in the sum, since the save wrote them and the
    // confirm set the header first.
    const QString drawnFrom =
        confirmedOnly
            ? QStringLiteral("%1 e join %2 em on em.fID = e.fID and em.fCheckFlag = 1").arg(n.det, n.mas)
            : QStringLiteral("%1 e").arg(n.det);
    // Columns: 0 line seq, 1-2 source key, 3-5 own item, unit, quantity, 6-9 source line id, item,
    // unit, quantity, 10-13 source number, flag, both partners, 14-15 item code and name, 16 total
    // drawn. The inner join on m drops lines whose header is gone or has another number; the left
    // join on l leaves column 6 null when the source line is gone.
    const QList<QVariantList> rows =
        db.rows(QStringLiteral(
                    "select d.fSeq, d.fSrcID, d.fSrcSeq, d.fItemID, d.fUnitID, d.%1, l.fID, l.fItemID, "
                    "l.fUnitID, l.%2, "
                    "m.fNo, m.fCheckFlag, m.%3, h.%3, i.fCode, i.fName, "
                    "(select sum(e.%1) from %4 where e.fSrcID = d.fSrcID and e.fSrcSeq = d.fSrcSeq and %5) "
                    "from %6 d join %7 h on h.fID = d.fID join %8 m on m.fID = d.fSrcID and %9 "
                    "left join %10 l on l.fID = d.fSrcID and l.fSeq = d.fSrcSeq "
                    "left join BasItem i on i.fID = coalesce(l.fItemID, d.fItemID) "
                    "where d.fID = ? and d.fSrcSeq is not null order by d.fSeq")
                    .arg(s.qtyColumn, s.sourceQtyColumn, s.partnerColumn, drawnFrom,
                         sameSource(QStringLiteral("e"), QStringLiteral("m")), n.det, n.mas, n.srcMas,
                         sameSource(QStringLiteral("d"), QStringLiteral("m")))
                    .arg(n.srcDet),
                {id});
    const QString caption = captionOf(s);
    // Several lines of this bill may draw on one source line, so their quantities are summed per
    // key.
    QHash<QPair<qint64, qint64>, Decimal> own;
    for (const QVariantList& r : rows)
        own[{r.at(1).toLongLong(), r.at(2).toLongLong()}] += Decimal::fromVariant(r.at(5));
    for (const QVariantList& r : rows) {
        const QString no = r.at(10).toString();
        const QString where = QStringLiteral("%1 %2 第%3行").arg(caption, no).arg(r.at(2).toLongLong());
        // Checks run in this order per row, rows in fSeq order; the first failure is returned.
        if (r.at(11).toInt() != 1)
            return QStringLiteral("%1 %2 没有审核,不能引用").arg(caption, no);
        if (r.at(12).toLongLong() != r.at(13).toLongLong())
            return QStringLiteral("%1 %2 不是本单往来单位的单据,不能引用").arg(caption, no);
        if (r.at(6).isNull())
            return where + QStringLiteral("已不存在,不能引用");
        if (r.at(3).toLongLong() != r.at(7).toLongLong() || r.at(4).toLongLong() != r.at(8).toLongLong())
            return QStringLiteral("第%1行的货品或单位与%2不同").arg(r.at(0).toLongLong()).arg(where);
        const Decimal total = Decimal::fromVariant(r.at(9)).rounded(6);
        const Decimal drawn = Decimal::fromVariant(r.at(16)).rounded(6);
        // Source 10, all bills drawing 12, this bill 5: open = 10 - (12 - 5) = 3, reported as 尚余
        // 3, 本单引用 5. When the other bills alone exceed the source, open shows 0.
        if (drawn > total) {
            const Decimal mine = own.value({r.at(1).toLongLong(), r.at(2).toLongLong()}).rounded(6);
            Decimal open = total - (drawn - mine);
            if (open < Decimal(0))
                open = Decimal(0);
            return QStringLiteral("超出可引用数量! %1 货品 %2 %3 尚余 %4, 本单引用 %5")
                .arg(where, r.at(14).toString(), r.at(15).toString(), qtyText(open.toVariant()),
                     qtyText(mine.toVariant()));
        }
    }
    // An empty string means no refusal.
    return {};
}

} // namespace

const QList<Source>& all()
{
    return registry();
}

const Source* find(const QString& billName)
{
    // Matches the bill name case-insensitively; the pointer refers into the registry, so it holds
    // only until registerSource appends to the list.
    QMutexLocker lock(&registryMutex());
    for (const Source& s : registry())
        if (s.billName.compare(billName, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

void registerSource(const Source& source)
{
    QMutexLocker lock(&registryMutex());
    // A description with the same name, ignoring case, is replaced in place; otherwise it is
    // appended.
    for (Source& s : registry())
        if (s.billName.compare(source.billName, Qt::CaseInsensitive) == 0) {
            s = source;
            return;
        }
    registry() << source;
}

QList<QVariantMap> candidates(Database& db, const Source& s, qint64 partnerId, qint64 billId,
                              const QList<SourceKey>& onBill)
{
    const Names n(s);
    QString cols;
    // Each mapped column becomes "expr as col", so it lands at result index 5 onward in the order
    // of s.columns.
    for (const auto& [col, expr] : s.columns)
        cols += QStringLiteral(", %1 as %2").arg(expr, checkedIdentifier(col));
    // Only closing source kinds filter out headers with fFinishFlag set.
    const QString open = s.sourceCloses ? QStringLiteral(" and m.fFinishFlag = 0") : QString();
    // What the other bills draw is read per open line through the index on
    // (fSrcID, fSrcSeq): the lines drawn on the partner's orders may be
    // many, the partner's open lines are few.
    const QList<QVariantList> rows = db.rows(
        QStringLiteral(
            "select x.* from (select n.fID as fSrcID, n.fSeq as fSrcSeq, m.fNo as fSrcNo, n.%1 as fSrcQty, "
            "(select sum(e.%2) from %3 e where e.fSrcID = n.fID and e.fSrcSeq = n.fSeq and e.fID <> ? "
            "and %4) as fDrawn%5 from %6 n join %7 m on m.fID = n.fID "
            "left join BasItem i on i.fID = n.fItemID where m.%8 = ? and m.fCheckFlag = 1%9) x "
            "where x.fSrcQty > coalesce(x.fDrawn, 0) order by %10")
            .arg(s.sourceQtyColumn, s.qtyColumn, n.det, sameSource(QStringLiteral("e"), QStringLiteral("m")),
                 cols, n.srcDet, n.srcMas, s.partnerColumn, open)
            .arg(s.order),
        {billId, partnerId});
    // Source lines the window already holds are dropped here, after the read, rather than in SQL.
    QSet<SourceKey> skip(onBill.cbegin(), onBill.cend());
    QList<QVariantMap> out;
    for (const QVariantList& r : rows) {
        const SourceKey key{r.at(0).toLongLong(), r.at(1).toInt()};
        if (skip.contains(key))
            continue;
        // The outer where compares unrounded sums, so a remainder such as 0.0000001 can pass it;
        // rounding to 6 places and skipping zero or less removes that.
        const Decimal remaining = (Decimal::fromVariant(r.at(3)) - Decimal::fromVariant(r.at(4))).rounded(6);
        if (remaining <= Decimal(0))
            continue; // what a sum of floating quantities leaves
        QVariantMap line;
        line.insert(QStringLiteral("fSrcID"), key.first);
        line.insert(QStringLiteral("fSrcSeq"), key.second);
        line.insert(QStringLiteral("fSrcNo"), r.at(2));
        for (int c = 0; c < s.columns.size(); ++c)
            line.insert(s.columns.at(c).first, r.at(5 + c));
        // The quantity column always carries the remainder, overriding any mapped column of the
        // same name.
        line.insert(s.qtyColumn, remaining.toVariant());
        if (!s.openColumn.isEmpty())
            line.insert(s.openColumn, remaining.toVariant());
        // With price 2.5 and remainder 3, fAmount is 7.50; skipped when the price column is not
        // among the mapped columns.
        if (!s.priceColumn.isEmpty() && line.contains(s.priceColumn))
            line.insert(QStringLiteral("fAmount"),
                        (Decimal::fromVariant(line.value(s.priceColumn)) * remaining).rounded(2).toVariant());
        out << line;
    }
    return out;
}

QString checkSave(Database& db, const Source& source, qint64 id)
{
    const Names n(source);
    // Lines only, no headers, then every saved line of the kind is counted.
    lockSources(db, source, n, id, false);
    return refusal(db, source, n, id, false);
}

QString checkConfirm(Database& db, const Source& source, qint64 id, bool confirmed)
{
    const Names n(source);
    // Headers are locked before lines here, unlike the save.
    lockSources(db, source, n, id, true);
    // Only a confirm is checked; an un-confirm never refuses.
    if (confirmed) {
        const QString r = refusal(db, source, n, id, true);
        if (!r.isEmpty())
            return r;
    }
    // Rewritten from scratch, not added to, rounded to 6 places and 0 when nothing is drawn; only
    // the source lines this bill draws on are touched. Because only lines of headers with
    // fCheckFlag = 1 are summed, a bill whose header is unconfirmed before this call drops out of
    // the total.
    if (!source.executedColumn.isEmpty())
        db.exec(QStringLiteral(
                    "update %1 set %2 = round(cast(coalesce((select sum(e.%3) from %4 e join %5 em on "
                    "em.fID = e.fID and em.fCheckFlag = 1 join %6 o on o.fID = e.fSrcID where e.fSrcID = "
                    "%1.fID and e.fSrcSeq = %1.fSeq and %7), 0) as numeric), 6) "
                    "where (fID, fSeq) in (select d.fSrcID, d.fSrcSeq from %4 d join %6 m on m.fID = "
                    "d.fSrcID and %8 where d.fID = ?)")
                    .arg(n.srcDet, source.executedColumn, source.qtyColumn, n.det, n.mas, n.srcMas,
                         sameSource(QStringLiteral("e"), QStringLiteral("o")),
                         sameSource(QStringLiteral("d"), QStringLiteral("m"))),
                {id});
    return {};
}

} // namespace sp::accountdb::openlines
