#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace sp {
class Database;
}

// Drawing lines from the open lines of a partner's confirmed source bills:
// a purchase receipt from purchase orders, and in the same way an invoice
// from receipts or deliveries, a delivery from sales orders. A source line is
// open while its quantity exceeds what the lines drawing on it (by fSrcID,
// fSrcSeq) carry. The window gets the candidates and holds them until the
// save; the save and the confirm check inside their own transactions that no
// source line is drawn beyond its quantity, whoever saved at the same moment.
namespace sp::accountdb::openlines {

// How one bill kind draws on one source kind. Each importing bill is one
// description; a new importing bill is a new description, nothing more.
struct Source {
    QString billName;   // the importing bill, "PurOrderin" (lines billName + "Det")
    QString sourceBill; // the source bill, "PurOrder" (headers "Mas", lines "Det")
    QString partnerColumn = QStringLiteral("fCpID");  // on both headers
    QString qtyColumn = QStringLiteral("fQty");       // the importing line's quantity
    QString sourceQtyColumn = QStringLiteral("fQty"); // the source line's quantity
    // The source lines' executed quantity the confirmed importing lines add
    // up to ("已入库"); empty when the source keeps none.
    QString executedColumn;
    // Whether the source headers close ("结单", fFinishFlag): closed ones offer nothing.
    bool sourceCloses = true;
    // What a candidate takes, importing column -> expression over the source
    // line n, its header m and the item i. fSrcID, fSrcSeq, fSrcNo and the
    // remaining quantity are always there. The invoices' variant carries the
    // source's date here ("fDate" -> "m.fDate").
    QList<QPair<QString, QString>> columns;
    // The candidates' order, over fSrcNo, fSrcSeq, fSrcID and the columns above.
    QString order = QStringLiteral("fSrcNo, fSrcSeq");
    // Price column of the candidate whose amount (price x remaining
    // quantity, to 2 places) the candidate carries as fAmount; empty for none.
    QString priceColumn = QStringLiteral("fPrice");
    // An importing line column that notes the remainder as it stood when the
    // line was drawn (the invoice's "未开数"); empty for none.
    QString openColumn;
};

// The description of an importing bill kind; nullptr when it draws on nothing.
const Source* find(const QString& billName);
// Every description (the receipt from orders, ...).
const QList<Source>& all();
// Adds or replaces a description (tests describe kinds of their own).
void registerSource(const Source& source);

// A source line, (fSrcID, fSrcSeq).
using SourceKey = QPair<qint64, int>;

// The open lines of the partner's confirmed, not closed source bills as
// candidate lines (column -> value), in the description's order, each with
// the REMAINING quantity: the source quantity less what the saved lines of
// every other bill of the kind draw on it (`billId`'s own saved lines left
// out: the window holds what the bill has). Source lines in `onBill` (lines
// the window holds, candidates included) are not offered again. One read;
// writes nothing.
QList<QVariantMap> candidates(Database& db, const Source& source, qint64 partnerId, qint64 billId,
                              const QList<SourceKey>& onBill = {});

// Inside the save of bill `id`, once its lines are written: locks the source
// lines it draws on in key order and returns the refusal (empty when none;
// the caller rolls the whole save back) when the saved lines of all bills of the kind draw more than a
// source line holds, when the source is not confirmed or another partner's,
// when a source line is gone, or when a drawn line changed its item or unit.
QString checkSave(Database& db, const Source& source, qint64 id);

// Inside the confirm of bill `id` (header already confirmed): locks the
// source headers, then the source lines, in key order, and refuses as the
// save does, counting the lines of confirmed bills only (this one included);
// a refusal is returned and nothing more done. Otherwise the executed quantities of the source lines drawn on
// are set from the confirmed lines. On un-confirm (confirmed false) only the executed quantities are set
// again, which takes this bill's share out exactly.
QString checkConfirm(Database& db, const Source& source, qint64 id, bool confirmed);

} // namespace sp::accountdb::openlines
