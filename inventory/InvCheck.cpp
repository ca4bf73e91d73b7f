/*
 * The stocktaking bill window: each line holds the book figures of its stock row, the counted
 * figures and the difference. readBookFigures reloads the book figures when the item, store, unit
 * or batch changes. countChanged applies the counting rules when the counted quantity, value or
 * cost is edited. Both write through write() with m_inCount set, so the field rules their own
 * writes fire return at once. Confirming goes through submit, which first asks about book figures
 * that moved since the lines were entered.
 */
#include "inventory/InvCheck.h"

#include "accountdb/WarehouseBills.h"
#include "inventory/WarehouseRules.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QDate>
#include <QGridLayout>
#include <QLabel>

namespace sp {
namespace {
const FormRegistrar<TfrmInvCheck> kReg(QStringLiteral("TfrmInvCheck"));

// A column is written only when it is null or differs, so unchanged figures fire no field rule. A
// null column is filled even with 0.
void write(DataSet& lines, const char* column, const Decimal& value)
{
    const QString name = QString::fromLatin1(column);
    const double v = value.toDouble();
    if (lines.value(name).isNull() || lines.value(name).toDouble() != v)
        lines.setValue(name, v);
}
} // namespace

TfrmInvCheck::TfrmInvCheck(QWidget* parent)
    : TfrmInvStockBase(Layout{QStringLiteral("InvCheck"),
                              {},
                              {},
                              true,
                              QStringLiteral("仓管员"),
                              {{"sCode", "货品编码", true},
                               {"sName", "货品名称", true},
                               {"sSpec", "规格型号", true},
                               {"sStore", "盘点仓库", true},
                               {"fBatchNo", "批号", false},
                               {"fAccountQty", "帐存数量", true},
                               {"fAccountAmount", "帐存金额", true},
                               {"fFactQty", "实存数量", true},
                               {"fFactAmount", "实存金额", true},
                               {"sUnit1", "单位", true},
                               {"fPriceCost", "实存成本", true},
                               {"fAdjustQty", "盈亏数量", true},
                               {"fAdjustAmount", "盈亏金额", true},
                               {"fAmount", "金额", true},
                               {"fMemo", "备注", true}}},
                       parent)
{
    setWindowTitle(QStringLiteral("盘点调整单"));
    headerGrid->addWidget(new QLabel(QStringLiteral("调整日期"), pnlHeader), 0, 0);
    dbeAdjustDate = new DBEdit(pnlHeader);
    dbeAdjustDate->setObjectName(QStringLiteral("dbeAdjustDate"));
    headerGrid->addWidget(dbeAdjustDate, 0, 1);
    dbeAdjustDate->bind(dsMaster, QStringLiteral("fAdjustDate"));

    // The book figures and the adjustment come from the stock, not the user.
    for (const char* n : {"fAccountQty", "fAccountAmount", "fAdjustQty", "fAdjustAmount"})
        QDetail->field(QString::fromLatin1(n)).setReadOnly(true);
    // The quantity and value columns show up to six decimals, with no trailing zeros.
    for (const char* n :
         {"fAccountQty", "fAccountAmount", "fFactQty", "fFactAmount", "fAdjustQty", "fAdjustAmount"})
        QDetail->field(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.######"));

    // A stock row is item, store, unit and batch: a change of any of them
    // reads its figures again.
    for (const char* n : {"fStoreID", "fUnitID", "fBatchNo"}) {
        Field& f = QDetail->field(QString::fromLatin1(n));
        auto before = f.onChange;
        // The rule already on the field runs first, then the book figures are read for the new
        // stock row.
        f.onChange = [this, before](Field& changed) {
            if (before)
                before(changed);
            readBookFigures();
        };
    }
    // These replace any earlier rule on the three columns. The name of the edited column picks
    // which counting rule countChanged applies.
    for (const char* n : {"fFactQty", "fFactAmount", "fPriceCost"})
        QDetail->field(QString::fromLatin1(n)).onChange = [this](Field& f) { countChanged(f.name()); };

    // The adjustment date of a new bill is today; the confirm date is the
    // confirm's.
    auto newRecord = QMaster->onNewRecord;
    // The earlier new-record rule runs first. The date is stored as ISO text, year-month-day.
    QMaster->onNewRecord = [newRecord](DataSet& ds) {
        if (newRecord)
            newRecord(ds);
        ds.setValue(QStringLiteral("fAdjustDate"), QDate::currentDate().toString(Qt::ISODate));
    };

    // Every handler this window had on acSubmit is dropped, so the confirm runs only through
    // submit and its question.
    disconnect(acSubmit, &QAction::triggered, this, nullptr);
    connect(acSubmit, &QAction::triggered, this, [this] { runCommand([this] { submit(); }); });
}

void TfrmInvCheck::afterItemFill()
{
    readBookFigures();
}

void TfrmInvCheck::readBookFigures()
{
    // Besides outside edit, a call that comes from this window's own writes (m_inCount) is
    // ignored.
    if (!QDetail->isEditing() || m_inCount)
        return;
    const accountdb::warehouse::BookFigures book = accountdb::warehouse::bookFigures(
        dm().adoERP, QDetail->value(QStringLiteral("fItemID")), QDetail->value(QStringLiteral("fStoreID")),
        QDetail->value(QStringLiteral("fUnitID")), QDetail->value(QStringLiteral("fBatchNo")).toString());
    inventory::CountLine l;
    // The book quantity and amount are turned into a whole CountLine by bookFiguresRead; the
    // writes below copy it into the grid.
    inventory::bookFiguresRead(l, Decimal::fromDouble(book.qty), Decimal::fromDouble(book.amount));
    m_inCount = true;
    try {
        write(*QDetail, "fAccountQty", l.accountQty);
        write(*QDetail, "fAccountAmount", l.accountAmount);
        write(*QDetail, "fFactQty", l.factQty);
        write(*QDetail, "fFactAmount", l.factAmount);
        write(*QDetail, "fAdjustQty", l.adjustQty);
        write(*QDetail, "fAdjustAmount", l.adjustAmount);
        // The cost is overwritten only when both counted quantity and value are nonzero. Otherwise
        // the cost already in the line is kept, and it is read back next.
        if (!l.factQty.isZero() && !l.factAmount.isZero())
            write(*QDetail, "fPriceCost", l.priceCost);
        l.priceCost = Decimal::fromVariant(QDetail->value(QStringLiteral("fPriceCost")));
        // The amount is derived from whichever cost ended up in the line, by the same rule as a
        // cost edit.
        inventory::countedCostChanged(l);
        write(*QDetail, "fAmount", l.amount);
    } catch (...) {
        // The flag is cleared on an exception too; otherwise every later rule call on this window
        // would return early.
        m_inCount = false;
        throw;
    }
    m_inCount = false;
}

void TfrmInvCheck::countChanged(const QString& column)
{
    if (!QDetail->isEditing() || m_inCount)
        return;
    const auto v = [this](const char* n) { return QDetail->value(QString::fromLatin1(n)); };
    // The line is rebuilt from the stored columns, so the rule sees the value just edited together
    // with the current book figures.
    inventory::CountLine l = inventory::CountLine::fromLine(v("fAccountQty"), v("fAccountAmount"),
                                                            v("fFactQty"), v("fFactAmount"), v("fPriceCost"));
    // An edit of fFactQty selects the quantity rule and fFactAmount the value rule; any other
    // column, here fPriceCost, selects the cost rule.
    if (column == QLatin1String("fFactQty"))
        inventory::countedQtyChanged(l);
    else if (column == QLatin1String("fFactAmount"))
        inventory::countedValueChanged(l);
    else
        inventory::countedCostChanged(l);
    m_inCount = true;
    try {
        // fFactQty is never written here, so a typed count stays as the user typed it.
        write(*QDetail, "fFactAmount", l.factAmount);
        write(*QDetail, "fAdjustQty", l.adjustQty);
        write(*QDetail, "fAdjustAmount", l.adjustAmount);
        write(*QDetail, "fPriceCost", l.priceCost);
        write(*QDetail, "fAmount", l.amount);
    } catch (...) {
        m_inCount = false;
        throw;
    }
    m_inCount = false;
}

void TfrmInvCheck::submit()
{
    // The question is asked only for an open, saved bill that is neither being edited nor
    // confirmed. Un-confirming, or a bill in edit, goes straight to acSubmitExecute.
    if (QMaster->isActive() && !QMaster->isEmpty() && !editing() && !confirmed()) {
        const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
        const QList<accountdb::warehouse::BookChange> changes =
            accountdb::warehouse::changedBookFigures(dm().adoERP, id);
        // No moved figures, or a yes, goes on to the confirm; a no leaves the bill as it is.
        if (!changes.isEmpty() && !AskYesNo(accountdb::warehouse::bookChangeQuestion(changes)))
            return;
    }
    acSubmitExecute();
}

} // namespace sp
