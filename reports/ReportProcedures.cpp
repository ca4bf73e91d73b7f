#include "reports/ReportProcedures.h"

#include "platform/DbError.h"

#include <QDate>
#include <QRegularExpression>

namespace sp::reports {
namespace {

// Builds a text whose "?" marks take the values in order (our own texts
// hold no "?" elsewhere).
BoundText marked(const QString& sql, const QVariantList& values)
{
    BoundText b;
    const QStringList parts = sql.split(QLatin1Char('?'));
    if (parts.size() != values.size() + 1)
        throw DbError(QStringLiteral("报表过程的参数个数不符"), DbError::Refused);
    b.pieces = parts;
    b.values = values;
    return b;
}

QString isoDate(const QVariant& v)
{
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The movements of one item in one store over a period with the running
// balance: an opening row (序号 0, "期初", the balance before the period),
// then one row per booked movement in date order with the balance after it.
// Arguments: 货品 (item code), 仓库 (store code or name), 起始日期, 截止日期.
BoundText itemStoreIO(const QVariantList& a)
{
    if (a.size() < 4)
        throw DbError(QStringLiteral("货品收发明细账需要 4 个参数: 货品, 仓库, 起始日期, 截止日期"),
                      DbError::Refused);
    const QString item = a.at(0).toString().trimmed();
    const QString store = a.at(1).toString().trimmed();
    const QString beg = isoDate(a.at(2));
    const QString afterEnd = a.at(3).toDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    return marked(
        QStringLiteral(
            "with io as (select x.fID, x.fDate, x.fNo, x.fBillName, x.fQtyIn, x.fQtyOut, x.fPrice, x.fAmtIn, "
            "x.fAmtOut from InvStorageIO x "
            "where x.fItemID in (select fID from BasItem where fCode = ? and fFlag <> 'X') "
            "and x.fStoreID in (select fID from BasStore where (fCode = ? or fName = ?) and fFlag <> 'X')), "
            "o as (select coalesce(sum(fQtyIn - fQtyOut), 0) as q, coalesce(sum(fAmtIn - fAmtOut), 0) as a "
            "from io where fDate < ?) "
            "select 0 as 序号, ? as 日期, '期初' as 单号, '' as 单据, 0 as 入库数量, 0 as 出库数量, "
            "o.q as 结存数量, 0 as 单价, o.a as 金额 from o "
            "union all "
            "select row_number() over (order by io.fDate, io.fID), substr(io.fDate, 1, 10), io.fNo, "
            "io.fBillName, io.fQtyIn, io.fQtyOut, "
            "o.q + sum(io.fQtyIn - io.fQtyOut) over (order by io.fDate, io.fID "
            "rows between unbounded preceding and current row), io.fPrice, io.fAmtIn + io.fAmtOut "
            "from io, o where io.fDate >= ? and io.fDate < ? "
            "order by 1"),
        {item, store, store, beg, beg, beg, afterEnd});
}

const QList<ReportProcedure>& registry()
{
    static const QList<ReportProcedure> list{
        {QStringLiteral("RptItemStoreIO"), itemStoreIO},
    };
    return list;
}

} // namespace

const ReportProcedure* findReportProcedure(const QString& storedProcedure)
{
    QString name = storedProcedure.trimmed();
    static const QRegularExpression exec(QStringLiteral("^exec(ute)?\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    name.remove(exec);
    name = name.trimmed();
    for (const ReportProcedure& p : registry())
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QStringList reportProcedureNames()
{
    QStringList out;
    for (const ReportProcedure& p : registry())
        out << p.name;
    return out;
}

} // namespace sp::reports
