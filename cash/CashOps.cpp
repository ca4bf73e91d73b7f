/*
 * Implements the cash bills' rules as free functions keyed by bill name, compared against
 * kReceipt, kPayment, kExpense and kRevenue. partnerChosen, paymentMethods and isMoneyAccount read
 * the database; canPost, billAmount and the SQL builders compute only from their arguments.
 * accountSearchSql appends its bound values to the caller's params in placeholder order.
 */
#include "cash/CashOps.h"

#include "framework/TradeOps.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace sp::cash {

bool hasPartner(const QString& billName)
{
    return billName == kReceipt || billName == kPayment;
}

PartnerFacts partnerChosen(Database& db, const QString& billName, qint64 partnerId)
{
    PartnerFacts f;
    // A zero or negative id, no partner chosen, leaves balance 0 and operatorId null.
    if (partnerId <= 0)
        return f;
    // Payments look the balance up as a provider's, every other bill name as a customer's.
    f.balance = trade::partnerBalance(
        db, billName == kPayment ? trade::PartnerKind::Provider : trade::PartnerKind::Customer, partnerId);
    const QVariant op = db.scalar(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {partnerId});
    // A null or non-positive fOperatorID converts to at most 0, so operatorId stays null.
    if (op.toLongLong() > 0)
        f.operatorId = op;
    return f;
}

QString canPost(const QString& billName, const QVariantMap& header)
{
    // A column counts as missing when absent, null, non-numeric or not positive, since each
    // converts to at most 0.
    const auto missing = [&header](const char* column) {
        return header.value(QString::fromLatin1(column)).toLongLong() <= 0;
    };
    // The account is checked before the cashier, so a revenue lacking both reports only the
    // account.
    if (billName == kRevenue && missing("fAccountID"))
        return QStringLiteral("收款帐户不能为空");
    // Receipts, payments and any other bill name fall through to the empty message.
    if ((billName == kRevenue || billName == kExpense) && missing("fOperatorID"))
        return QStringLiteral("出纳员不能为空");
    return {};
}

QVariant billAmount(const QString& billName, const QList<QVariantMap>& lines, const QVariant& typed)
{
    // A receipt keeps the typed amount even when it has lines; a payment keeps it only without
    // lines.
    if (billName == kReceipt || (billName == kPayment && lines.isEmpty()))
        return typed;
    // Payments sum fPay; every other bill sums fAmount.
    const QString column = billName == kPayment ? QStringLiteral("fPay") : QStringLiteral("fAmount");
    Decimal sum;
    // Each line is rounded to cents before adding, so two lines of 0.004 total 0.00, not the 0.01
    // their raw sum would round to.
    for (const QVariantMap& l : lines)
        sum += Decimal::fromVariant(l.value(column)).rounded(2);
    return sum.rounded(2).toVariant();
}

qint64 methodDictionary(const QString& billName)
{
    // Any bill name but a payment, expenses and revenues included, reads dictionary 8001.
    return billName == kPayment ? 8002 : 8001;
}

QStringList paymentMethods(Database& db, const QString& billName)
{
    QStringList out;
    // Entries with equal codes come in id order; an empty dictionary gives an empty list.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fName from BasDictDet where fMasID = ? order by fCode, fID"),
                 {methodDictionary(billName)}))
        out << r.value(0).toString();
    return out;
}

QStringList accountTypes()
{
    return {QStringLiteral("现金类"),   QStringLiteral("银行类"),   QStringLiteral("收入收益"),
            QStringLiteral("费用开支"), QStringLiteral("其他应收"), QStringLiteral("其他应付")};
}

QString accountSearchSql(const QString& type, const QString& name, QVariantList& params)
{
    QStringList where;
    // Blank or whitespace-only criteria add neither a condition nor a parameter.
    const QString t = type.trimmed();
    const QString n = name.trimmed();
    if (!t.isEmpty()) {
        where << QStringLiteral("fType like ?");
        // The type matches as a prefix, e.g. 银行 finds 银行类.
        params << QVariant(t + QLatin1Char('%'));
    }
    if (!n.isEmpty()) {
        // A name with "%" is a pattern the user wrote; any other name is
        // looked for as it stands.
        where << (n.contains(QLatin1Char('%')) ? QStringLiteral("fName like ?")
                                               : QStringLiteral("fName = ?"));
        // The trimmed name is bound in both forms, so params holds one value per placeholder, type
        // first.
        params << n;
    }
    QString sql = QStringLiteral("Select * from BasAccount");
    if (!where.isEmpty())
        sql += QStringLiteral(" Where ") + where.join(QStringLiteral(" and "));
    // With both criteria blank the query returns every account.
    return sql + QStringLiteral(" order by fType, fCode");
}

QString listLineSql(const QString& billName)
{
    // The bill date as ISO text, used both inside the fMas key and as fDate.
    const QString date = dialect::dateText(QStringLiteral("m.fDate"), dialect::DateStyle::Iso);
    // %1 is the date text and %2 the partner, office or account name; coalesce keeps a missing
    // number or name from turning the whole concatenated key null.
    const QString mas =
        QStringLiteral("coalesce(m.fNo, '') || ' ' || %1 || ' ' || coalesce(%2, ' ') as fMas, ");
    if (hasPartner(billName)) {
        // The partner column is named fP for payments and fC for receipts; only payments add the
        // line's fPay.
        const QString partner = billName == kPayment ? QStringLiteral("fP") : QStringLiteral("fC");
        const QString pay = billName == kPayment ? QStringLiteral(", d.fPay") : QString();
        // billName is spliced in as the table prefix, e.g. CasPaymentMas and CasPaymentDet, and
        // the left joins keep a bill without lines as one row.
        return QStringLiteral("select ") + mas.arg(date, QStringLiteral("c.fName")) +
               QStringLiteral("m.fNo, %1 as fDate, coalesce(c.fName, ' ') as %2, m.fAmount%3 from %4Mas m "
                              "left join %4Det d on m.fID = d.fID left join BasCp c on m.fCpID = c.fID ")
                   .arg(date, partner, pay, billName);
    }
    // Expenses are told apart by their office, revenues by their account.
    const bool expense = billName == kExpense;
    // Expense headers join BasDept by fDeptID, revenue headers BasAccount by fAccountID; line
    // items always name a BasAccount through fItemID.
    return QStringLiteral("select ") + mas.arg(date, QStringLiteral("w.fName")) +
           QStringLiteral("m.fNo, %1 as fDate, i.fName as fItem, d.fDesc, d.fAmount from %2Mas m "
                          "left join %2Det d on m.fID = d.fID left join BasAccount i on d.fItemID = i.fID "
                          "left join %3 w on w.fID = m.%4 ")
               .arg(date, billName, expense ? QStringLiteral("BasDept") : QStringLiteral("BasAccount"),
                    expense ? QStringLiteral("fDeptID") : QStringLiteral("fAccountID"));
}

bool isMoneyAccount(Database& db, qint64 accountId)
{
    // True only for an existing account whose type is exactly 现金类 or 银行类; an unknown id gives
    // false.
    return db.hasRows(
        QStringLiteral("select 1 from BasAccount where fID = ? and fType in ('现金类', '银行类')"),
        {accountId});
}

} // namespace sp::cash
