#pragma once
// The rules of the cash bills beyond what every bill has, free of windows:
// what choosing a partner fills in, what stops a save, the bill's total, the
// payment methods offered, the account picker's search. The windows, the
// command-line tool and the tests call the same functions.
#include "platform/Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace sp {
class Database;
}

namespace sp::cash {

inline const QString kReceipt = QStringLiteral("CasReceipt");
inline const QString kPayment = QStringLiteral("CasPayment");
inline const QString kExpense = QStringLiteral("CasExpense");
inline const QString kRevenue = QStringLiteral("CasRevenue");

// Receipts and payments name a partner; expenses and revenues lines of items.
bool hasPartner(const QString& billName);

// What choosing the partner of a receipt or payment fills in: the partner's
// balance as every balance of the program is computed (trade::partnerBalance,
// receivables for a receipt, payables for a payment) and the person in
// charge, the partner's responsible employee (null when it has none).
struct PartnerFacts {
    double balance = 0;
    QVariant operatorId;
};
PartnerFacts partnerChosen(Database& db, const QString& billName, qint64 partnerId);

// The message that stops a save or confirm of the header, empty when none:
// an expense without its person in charge, a revenue without account (tested
// first) or without cashier. Receipts and payments are always accepted.
QString canPost(const QString& billName, const QVariantMap& header);

// The header amount a bill's lines give: expenses and revenues the sum of
// the lines' fAmount; a payment with lines what is paid now (the sum of the
// lines' fPay), without lines the amount typed; a receipt the amount typed.
// To cents.
QVariant billAmount(const QString& billName, const QList<QVariantMap>& lines, const QVariant& typed);

// The dictionary of the bill's payment methods (8001 receipts, 8002
// payments) and the methods it holds, in code order.
qint64 methodDictionary(const QString& billName);
QStringList paymentMethods(Database& db, const QString& billName);

// The account picker's query over BasAccount: the type (one of
// accountTypes()) as a prefix, the name by like when it contains "%" and by
// equality otherwise; both bound. No condition when both are blank.
QStringList accountTypes();
QString accountSearchSql(const QString& type, const QString& name, QVariantList& params);

// The line view of the bill's list: one row per line (per bill for receipts),
// grouped by fMas (number, date and partner, office or account), with the
// number, date, partner or item, description and amount.
QString listLineSql(const QString& billName);

// The money accounts a bill may book into: cash and bank accounts.
bool isMoneyAccount(Database& db, qint64 accountId);

} // namespace sp::cash
