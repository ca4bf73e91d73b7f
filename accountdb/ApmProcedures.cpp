// Procedures of the purchase invoice: the confirm that turns an invoice into
// the provider's payable (vPurApm counts confirmed invoices) and keeps the
// receipt lines' invoiced quantity, and the rule that keeps a save within
// what the provider's receipts still leave to invoice.
#include "accountdb/OpenLines.h"
#include "accountdb/Procedures.h"
#include "platform/Database.h"
#include "platform/DbError.h"

namespace sp::accountdb {
namespace {

const QString kNoProvider = QStringLiteral("供应商名称不能为空");

const openlines::Source& invoiceSource()
{
    const openlines::Source* s = openlines::find(QStringLiteral("PurApm"));
    if (!s)
        throw DbError(QStringLiteral("采购发票没有来源说明"), DbError::Refused);
    return *s;
}

struct InvoiceHeader {
    QString no;
    qint64 provider = 0;
    int checked = 0;
};

InvoiceHeader readInvoice(Database& db, qint64 id)
{
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fNo, coalesce(fCpID, 0), fCheckFlag from PurApmMas where fID = ?"), {id});
    if (r.isEmpty())
        throw DbError(QStringLiteral("单据不存在: %1").arg(id), DbError::Refused);
    return {r.first().at(0).toString(), r.first().at(1).toLongLong(), r.first().at(2).toInt()};
}

// @ID, @CheckFlag. Confirm: a payable belongs to a provider; the receipts
// drawn on are locked (headers, then lines, in key order) and the confirmed
// invoices, this one included, may not invoice a receipt line beyond its
// quantity; the receipt lines' fQtyIV is then set from the confirmed invoice
// lines, which un-confirm repeats without this one. The payable itself is
// the confirmed header in vPurApm; stock keeps the receipt's net value
// whatever price the invoice names.
ProcResult spPurApm(Database& db, const ProcParams& p)
{
    const qint64 id = p.integer(QStringLiteral("@ID"));
    const bool checked = p.integer(QStringLiteral("@CheckFlag")) != 0;
    const InvoiceHeader h = readInvoice(db, id);
    if (h.checked != (checked ? 1 : 0))
        throw DbError(checked ? QStringLiteral("单据 %1 没有审核,不能记账").arg(h.no)
                              : QStringLiteral("单据 %1 仍是已审核,不能冲销记账").arg(h.no),
                      DbError::Refused);
    if (checked && h.provider <= 0)
        throw DbError(kNoProvider, DbError::Refused);
    const QString refusal = openlines::checkConfirm(db, invoiceSource(), id, checked);
    if (!refusal.isEmpty())
        throw DbError(refusal, DbError::Refused);
    return {};
}

// @ID -> @Refusal, inside the save once header and lines are written: a
// provider, receipt lines of that provider's confirmed receipts, none
// invoiced beyond its quantity by the saved invoices together. The header
// total is the kept lines' amount, whoever saved them.
ProcResult pAfterSavePurApm(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    if (readInvoice(db, id).provider <= 0) {
        r.outputs.insert(QStringLiteral("@Refusal"), kNoProvider);
        return r;
    }
    const QString refusal = openlines::checkSave(db, invoiceSource(), id);
    if (!refusal.isEmpty()) {
        r.outputs.insert(QStringLiteral("@Refusal"), refusal);
        return r;
    }
    db.exec(QStringLiteral("update PurApmMas set fAmount = round(cast(coalesce((select sum(d.fAmount) from "
                           "PurApmDet d where d.fID = PurApmMas.fID), 0) as numeric), 2) where fID = ?"),
            {id});
    return r;
}

} // namespace

// The refusal when confirmed invoices draw on receipt `receipt`, naming the
// first of them; empty when none does.
QString invoicedReceipt(Database& db, qint64 receipt)
{
    const QVariant no = db.scalar(
        QStringLiteral("select min(m.fNo) from PurApmMas m where m.fCheckFlag = 1 and exists (select 1 from "
                       "PurApmDet d where d.fID = m.fID and d.fSrcID = ? and (d.fSrcNo is null or d.fSrcNo = "
                       "'' or d.fSrcNo = (select r.fNo from PurOrderinMas r where r.fID = ?)))"),
        {receipt, receipt});
    if (no.isNull() || no.toString().isEmpty())
        return {};
    return QStringLiteral("相关联 采购发票 %1 已经审核,不能反审").arg(no.toString());
}

void registerApmProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spPurApm"), spPurApm);
    reg.add(QStringLiteral("pAfterSavePurApm"), pAfterSavePurApm);
}

} // namespace sp::accountdb
