// Procedures of the sales order and contract: what confirming them records
// (the customers' last sales prices) and the rules that keep an order or a
// contract as the later bills that name it found it.
#include "accountdb/LastPrices.h"
#include "accountdb/Procedures.h"

#include <QStringList>

#include <algorithm>

namespace sp::accountdb {
namespace {

ProcResult lastSalesPrices(Database& db, const ProcParams& p, const char* bill, const char* priceColumn)
{
    recordLastPrices(db,
                     LastPriceSpec{QString::fromLatin1(bill), QStringLiteral("SalLastPrice"),
                                   QString::fromLatin1(priceColumn), QStringLiteral("fCpID"),
                                   QStringLiteral("售价")},
                     p.integer(QStringLiteral("@ID")), p.integer(QStringLiteral("@CheckFlag")) != 0);
    return {};
}

// @ID, @CheckFlag: the order's tax-inclusive line prices become the
// customer's last sales prices; un-confirm restores them.
ProcResult spSalOrder(Database& db, const ProcParams& p)
{
    return lastSalesPrices(db, p, "SalOrder", "fPrice");
}

// @ID, @CheckFlag: as the order, with the contract's price fPrePrice.
ProcResult pCheckSalContract(Database& db, const ProcParams& p)
{
    return lastSalesPrices(db, p, "SalContract", "fPrePrice");
}

bool isClosingAction(const QString& action)
{
    return action == QStringLiteral("结单") || action == QStringLiteral("取消结单");
}

// The caption of the window's confirm action, which reads "审核" while the
// bill can still be saved or deleted.
QString confirmCaption(const QString& action)
{
    return action == QStringLiteral("反审") ? action : QStringLiteral("审核");
}

// @ID, @Action -> @Refusal: an order a confirmed delivery draws on stays as
// the delivery found it, whether the delivery names the order in its header
// or only on its lines (a delivery of several orders names one of them in
// its header); a closed order is neither confirmed nor un-confirmed.
ProcResult pGuardSalOrder(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    const QString action = p.text(QStringLiteral("@Action"));
    if (id <= 0 || isClosingAction(action))
        return r;
    if ((action == QStringLiteral("审核") || action == QStringLiteral("反审")) &&
        db.hasRows(QStringLiteral("select 1 from SalOrderMas where fID = ? and fFinishFlag = 1"), {id})) {
        r.outputs.insert(QStringLiteral("@Refusal"), QString(QStringLiteral("单据已经结单,不能") + action));
        return r;
    }
    if (db.hasRows(QStringLiteral("select 1 from SalOrderoutMas m where m.fCheckFlag = 1 and (m.fSrcID = ? "
                                  "or exists (select 1 from SalOrderoutDet d where d.fID = m.fID "
                                  "and d.fSrcID = ? and (coalesce(d.fSrcNo, '') = '' or d.fSrcNo = "
                                  "(select o.fNo from SalOrderMas o where o.fID = ?))))"),
                   {id, id, id}))
        r.outputs.insert(QStringLiteral("@Refusal"),
                         QString(QStringLiteral("相关联 销售开单 已经审核,不能") + confirmCaption(action)));
    return r;
}

// @ID, @Action -> @Refusal: a contract whose number later bills carry. Its
// un-confirm is refused while a confirmed purchase order or any delivery
// carries the number; any change while a confirmed stock-out does. Every
// reason that applies is told.
ProcResult pGuardSalContract(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    const QString action = p.text(QStringLiteral("@Action"));
    if (id <= 0 || isClosingAction(action))
        return r;
    const QList<QVariantList> head = db.rows(
        QStringLiteral("select coalesce(fContractNo, ''), fCheckFlag from SalContractMas where fID = ?"),
        {id});
    if (head.isEmpty())
        return r;
    const QString no = head.first().value(0).toString();
    if (no.isEmpty())
        return r;
    QStringList reasons;
    if (action == QStringLiteral("反审")) {
        if (db.hasRows(QStringLiteral("select 1 from PurOrderMas where fCheckFlag = 1 and fContractNo = ?"),
                       {no}))
            reasons << QStringLiteral("相关联 采购订单 已经有审核,不能反审");
        if (db.hasRows(QStringLiteral("select 1 from SalOrderoutMas where fContractNo = ?"), {no}))
            reasons << QStringLiteral("请先删除相关联 发货单");
    }
    if (db.hasRows(QStringLiteral("select 1 from InvStockoutMas where fCheckFlag = 1 and fContractNo = ?"),
                   {no}))
        reasons << QStringLiteral("相关联 出库单 已经有审核,不能") + confirmCaption(action);
    if (!reasons.isEmpty())
        r.outputs.insert(QStringLiteral("@Refusal"), reasons.join(QLatin1Char('\n')));
    return r;
}

// @ID -> @Refusal, once the contract is written in the save transaction: the
// sequence of its number (the part before the final "-0") must be a whole
// number; the tech-spec sheet of the contract takes the customer's name.
ProcResult pAfterSaveSalContract(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    const QList<QVariantList> head = db.rows(
        QStringLiteral("select coalesce(fContractNo, ''), fCheckFlag from SalContractMas where fID = ?"),
        {id});
    if (head.isEmpty())
        return r;
    const QStringList parts = head.first().value(0).toString().split(QLatin1Char('-'));
    bool whole = false;
    if (parts.size() >= 2) {
        const QString seq = parts.at(parts.size() - 2);
        seq.toLongLong(&whole);
        whole = whole && !seq.isEmpty() &&
                std::all_of(seq.begin(), seq.end(), [](QChar c) { return c.isDigit(); });
    }
    if (!whole) {
        r.outputs.insert(QStringLiteral("@Refusal"), QStringLiteral("合同编号有错误,请重新输入!"));
        return r;
    }
    db.exec(
        QStringLiteral("update SpeTechMas set fCpName = (select c.fName from BasCp c join SalContractMas m "
                       "on m.fCpID = c.fID where m.fID = ?) where fID = ?"),
        {id, id});
    return r;
}

} // namespace

void registerSalesProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spSalOrder"), spSalOrder);
    reg.add(QStringLiteral("pCheckSalContract"), pCheckSalContract);
    reg.add(QStringLiteral("pGuardSalOrder"), pGuardSalOrder);
    reg.add(QStringLiteral("pGuardSalContract"), pGuardSalContract);
    reg.add(QStringLiteral("pAfterSaveSalContract"), pAfterSaveSalContract);
}

} // namespace sp::accountdb
