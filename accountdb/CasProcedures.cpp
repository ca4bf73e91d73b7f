// The cash bills on the server: spCasReceipt, spCasPayment, pCheckCasExpense
// and pCheckCasRevenue (@ID, @CheckFlag 1 books, 0 reverses), and the rules a
// save of these bills runs in its own transaction.
//
// Receivables and payables are not booked here: vSalArm and vPurApm read the
// confirmed receipts and payments, so the flag the bill service sets in the
// same transaction is the booking. What is booked is money: one CasAccountIO
// row per bill line and account, signed so that money into a cash or bank
// account, income on an income item and an expense on an expense item count
// positive (fIn), and CasAccount.fChange moved by the rows' sums.
//
// Booking sends three statements whatever the number of lines: one read that
// refuses, one insert of the movement rows, one upsert of the balances in
// ascending fAccountID (so two confirms on PostgreSQL queue on the first
// account they share instead of deadlocking). A reversal sends the same read,
// the upsert with the rows' sums taken back, and the delete of the rows, so
// confirm then un-confirm leaves CasAccount as it was to the cent.
//
// Amounts are rounded to 2 decimals at every step (on decimals, so SQLite's
// doubles hold what the sums of PostgreSQL hold).
#include "accountdb/DictTexts.h"
#include "accountdb/Procedures.h"

namespace sp::accountdb {
namespace {

QString cents(const QString& expr)
{
    return QStringLiteral("round(cast(%1 as numeric), 2)").arg(expr);
}

// How a kind books. `rows` is one SELECT over the bill yielding fSeq,
// fAccountID, fIn, fOut, fDescription; every "?" is the bill key.
struct CashBill {
    const char* billName;
    bool partner = false; // receipt and payment: the partner and amount are required
    bool lines = false;   // expense and revenue: each line on its item
    bool needAccount = false;
    QString rows;
    QString partnerName; // what the partner is called in the refusal
};

// The money account's row carries fSeq 0; line rows carry their line. The
// account of an expense or revenue bill takes the sum of the booked lines,
// not the header's copy of it.
const CashBill& kind(const QString& name)
{
    static const CashBill receipt{
        "CasReceipt",
        true,
        false,
        false,
        QStringLiteral("select 0 as fSeq, m.fAccountID, %1 as fIn, 0 as fOut, m.fRemarks as fDescription "
                       "from CasReceiptMas m where m.fID = ? and m.fAccountID > 0")
            .arg(cents(QStringLiteral("coalesce(m.fAmount, 0)"))),
        QStringLiteral("客户")};
    static const CashBill payment{
        "CasPayment",
        true,
        false,
        false,
        QStringLiteral("select 0 as fSeq, m.fAccountID, 0 as fIn, %1 as fOut, m.fRemarks as fDescription "
                       "from CasPaymentMas m where m.fID = ? and m.fAccountID > 0")
            .arg(cents(QStringLiteral("coalesce(m.fAmount, 0)"))),
        QStringLiteral("供应商")};
    static const CashBill expense{
        "CasExpense",
        false,
        true,
        false,
        QStringLiteral(
            "select d.fSeq, d.fItemID as fAccountID, %1 as fIn, 0 as fOut, d.fDesc as fDescription "
            "from CasExpenseDet d where d.fID = ? "
            "union all "
            "select 0, m.fAccountID, 0, (select %2 from CasExpenseDet d where d.fID = m.fID), "
            "m.fRemarks from CasExpenseMas m where m.fID = ? and m.fAccountID > 0")
            .arg(cents(QStringLiteral("coalesce(d.fAmount, 0)")),
                 QStringLiteral("coalesce(sum(%1), 0)").arg(cents(QStringLiteral("coalesce(d.fAmount, 0)")))),
        {}};
    static const CashBill revenue{
        "CasRevenue",
        false,
        true,
        true,
        QStringLiteral(
            "select d.fSeq, d.fItemID as fAccountID, %1 as fIn, 0 as fOut, d.fDesc as fDescription "
            "from CasRevenueDet d where d.fID = ? "
            "union all "
            "select 0, m.fAccountID, (select %2 from CasRevenueDet d where d.fID = m.fID), 0, "
            "m.fRemarks from CasRevenueMas m where m.fID = ? and m.fAccountID > 0")
            .arg(cents(QStringLiteral("coalesce(d.fAmount, 0)")),
                 QStringLiteral("coalesce(sum(%1), 0)").arg(cents(QStringLiteral("coalesce(d.fAmount, 0)")))),
        {}};
    for (const CashBill* k : {&receipt, &payment, &expense, &revenue})
        if (name == QLatin1String(k->billName))
            return *k;
    throw DbError(QStringLiteral("没有这种单据: %1").arg(name), DbError::Refused);
}

QVariantList keys(const CashBill& k, qint64 id)
{
    return QVariantList(k.rows.count(QLatin1Char('?')), id);
}

// 1. The one read that refuses: the header in the other state than the call
// says (a procedure called by hand), and when booking, a bill already booked,
// a receipt or payment without partner or amount, a line without item, a
// money account that is not a cash or bank account.
void refuse(Database& db, const CashBill& k, qint64 id, bool checked)
{
    const QString mas = QString::fromLatin1(k.billName) + QStringLiteral("Mas");
    const QString det = QString::fromLatin1(k.billName) + QStringLiteral("Det");
    const QString badLine =
        k.lines
            ? QStringLiteral("(select min(d.fSeq) from %1 d where d.fID = h.fID and (d.fItemID is null or "
                             "not exists (select 1 from BasAccount i where i.fID = d.fItemID)))")
                  .arg(det)
            : QStringLiteral("null");
    const QString partner = k.partner ? QStringLiteral("(select count(*) from BasCp c where c.fID = h.fCpID)")
                                      : QStringLiteral("1");
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select h.fCheckFlag, h.fNo, %1, %2, %3, h.fAccountID, a.fType, "
                       "(select count(*) from CasAccountIO io where io.fBillName = ? and io.fBillID = h.fID) "
                       "from %4 h left join BasAccount a on a.fID = h.fAccountID where h.fID = ?")
            .arg(partner, cents(QStringLiteral("coalesce(h.fAmount, 0)")), badLine, mas),
        {QString::fromLatin1(k.billName), id});
    if (r.isEmpty())
        throw DbError(QStringLiteral("单据不存在: %1").arg(id), DbError::Refused);
    const QVariantList& row = r.first();
    const QString no = row.value(1).toString();
    if ((row.value(0).toInt() != 0) != checked)
        throw DbError(checked ? QStringLiteral("单据 %1 没有审核,不能记账").arg(no)
                              : QStringLiteral("单据 %1 仍是已审核,不能冲销记账").arg(no),
                      DbError::Refused);
    if (!checked)
        return;
    if (row.value(7).toLongLong() > 0)
        throw DbError(QStringLiteral("单据已经记账，不能重复记账!"), DbError::Refused);
    if (k.partner && row.value(2).toLongLong() == 0)
        throw DbError(QStringLiteral("%1不能为空，不能记账!").arg(k.partnerName), DbError::Refused);
    if (k.partner && row.value(3).toDouble() == 0)
        throw DbError(QStringLiteral("金额为零，不能记账!"), DbError::Refused);
    if (!row.value(4).isNull())
        throw DbError(QStringLiteral("第%1行的收支项目为空，不能记账!").arg(row.value(4).toInt()),
                      DbError::Refused);
    const qint64 account = row.value(5).toLongLong();
    if (k.needAccount && account <= 0)
        throw DbError(QStringLiteral("收款帐户不能为空"), DbError::Refused);
    const QString type = row.value(6).toString();
    if (account > 0 && type != QStringLiteral("现金类") && type != QStringLiteral("银行类"))
        throw DbError(QStringLiteral("帐户必须是现金类或银行类，不能记账!"), DbError::Refused);
}

// 2. One movement row per line and account; the unique index on bill, line
// and account stops a second booking that slipped past the read.
void insertRows(Database& db, const CashBill& k, qint64 id)
{
    const QString mas = QString::fromLatin1(k.billName) + QStringLiteral("Mas");
    try {
        db.exec(QStringLiteral("insert into CasAccountIO (fAccountID, fBillName, fBillID, fSeq, fNo, fDate, "
                               "fIn, fOut, fDescription) "
                               "select r.fAccountID, ?, h.fID, r.fSeq, h.fNo, h.fDate, r.fIn, r.fOut, "
                               "substr(coalesce(r.fDescription, ''), 1, 100) "
                               "from (%1) r join %2 h on h.fID = ? where r.fIn <> 0 or r.fOut <> 0")
                    .arg(k.rows, mas),
                QVariantList{QString::fromLatin1(k.billName)} << keys(k, id) << id);
    } catch (const DbError& e) {
        if (e.kind() == DbError::UniqueViolation)
            throw DbError(QStringLiteral("单据已经记账，不能重复记账!"), DbError::Refused);
        throw;
    }
}

// 3. Each account moved by the sum of the bill's rows on it (sign 1 books, -1
// takes back), in ascending fAccountID; an account without balance row gets
// one.
void applyRows(Database& db, const CashBill& k, qint64 id, int sign)
{
    db.exec(QStringLiteral("insert into CasAccount (fAccountID, fSBalance, fChange) "
                           "select fAccountID, 0, %1 from CasAccountIO where fBillName = ? and fBillID = ? "
                           "group by fAccountID order by fAccountID "
                           "on conflict (fAccountID) do update set fChange = %2")
                .arg(cents(QStringLiteral("%1 * sum(fIn - fOut)").arg(sign)),
                     cents(QStringLiteral("coalesce(CasAccount.fChange, 0) + excluded.fChange"))),
            {QString::fromLatin1(k.billName), id});
}

void run(Database& db, const CashBill& k, qint64 id, bool checked)
{
    refuse(db, k, id, checked);
    if (checked) {
        insertRows(db, k, id);
        applyRows(db, k, id, 1);
        return;
    }
    applyRows(db, k, id, -1);
    db.exec(QStringLiteral("delete from CasAccountIO where fBillName = ? and fBillID = ?"),
            {QString::fromLatin1(k.billName), id});
}

Procedure booking(const char* billName)
{
    const QString name = QString::fromLatin1(billName);
    return [name](Database& db, const ProcParams& p) {
        const CashBill& k = kind(name);
        const qint64 id = p.integer(QStringLiteral("@ID"));
        const bool checked = p.integer(QStringLiteral("@CheckFlag")) != 0;
        if (db.transactionDepth() > 0)
            run(db, k, id, checked);
        else
            db.transact([&] { run(db, k, id, checked); });
        return ProcResult{};
    };
}

ProcResult refusal(const QString& message)
{
    ProcResult r;
    if (!message.isEmpty())
        r.outputs.insert(QStringLiteral("@Refusal"), message);
    return r;
}

// After a receipt or payment is written: a payment method typed for the
// first time becomes a choice of its dictionary, in the save's transaction.
Procedure rememberMethod(const char* billName, qint64 dictId)
{
    const QString mas = QString::fromLatin1(billName) + QStringLiteral("Mas");
    return [mas, dictId](Database& db, const ProcParams& p) {
        const QString method = db.scalar(QStringLiteral("select fPayType from %1 where fID = ?").arg(mas),
                                         {p.integer(QStringLiteral("@ID"))})
                                   .toString()
                                   .trimmed();
        if (!method.isEmpty())
            rememberDictText(db, dictId, method);
        return ProcResult{};
    };
}

// The header rules the windows check before a save (cashCanPost) hold for
// every writer: an expense needs its person in charge, a revenue its account
// and then its cashier.
ProcResult pAfterSaveCasExpense(Database& db, const ProcParams& p)
{
    const QVariant op = db.scalar(QStringLiteral("select fOperatorID from CasExpenseMas where fID = ?"),
                                  {p.integer(QStringLiteral("@ID"))});
    return refusal(op.toLongLong() > 0 ? QString() : QStringLiteral("出纳员不能为空"));
}

ProcResult pAfterSaveCasRevenue(Database& db, const ProcParams& p)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fAccountID, fOperatorID from CasRevenueMas where fID = ?"),
                {p.integer(QStringLiteral("@ID"))});
    if (r.isEmpty())
        return {};
    if (r.first().value(0).toLongLong() <= 0)
        return refusal(QStringLiteral("收款帐户不能为空"));
    if (r.first().value(1).toLongLong() <= 0)
        return refusal(QStringLiteral("出纳员不能为空"));
    return {};
}

} // namespace

void registerCashProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spCasReceipt"), booking("CasReceipt"));
    reg.add(QStringLiteral("spCasPayment"), booking("CasPayment"));
    reg.add(QStringLiteral("pCheckCasExpense"), booking("CasExpense"));
    reg.add(QStringLiteral("pCheckCasRevenue"), booking("CasRevenue"));
    reg.add(QStringLiteral("pAfterSaveCasReceipt"), rememberMethod("CasReceipt", 8001));
    reg.add(QStringLiteral("pAfterSaveCasPayment"), rememberMethod("CasPayment", 8002));
    reg.add(QStringLiteral("pAfterSaveCasExpense"), pAfterSaveCasExpense);
    reg.add(QStringLiteral("pAfterSaveCasRevenue"), pAfterSaveCasRevenue);
}

} // namespace sp::accountdb
