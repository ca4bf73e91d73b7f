#pragma once
// What the windows of the trade bills (purchase, sales, warehouse, cash)
// share: the partner and operator drop-downs, closing a bill, the list that
// follows its bill window, the cells of the header grid and the bar code in
// the batch column.
#include "framework/TradeOps.h"

#include <QList>
#include <QString>
#include <QVariant>

class QLabel;
class QWidget;

namespace sp {
class DataSet;
class DBLookupCombo;
class TfrmBillBase;
class TfrmBaseList;

namespace trade {

// The key the "<选择>" row of a partner drop-down carries: never a partner.
constexpr int kChoosePartner = -1;

// Fills a partner drop-down from the partner look-up (its code or name
// column), with "<选择>" last.
void fillPartnerCombo(DBLookupCombo* combo, DataSet* partners, const QString& textField);

// The partner drop-downs of a bill (code and name): the "<选择>" row opens
// the provider or customer picker while the bill is edited and stores the
// chosen key in fCpID (the partner list is read again first, a partner may
// have been added there); a cancelled picker changes nothing. After either
// drop-down closes the focus goes to `focusAfter`.
void wirePartnerCombos(TfrmBillBase* form, PartnerKind kind, DataSet* partners, DBLookupCombo* code,
                       DBLookupCombo* name, QWidget* focusAfter);

// The operator drop-down: its "<编辑>" row opens the employee window and then
// reads the operators again; any other row sets fOperatorID while the bill
// is edited.
void wireOperatorCombo(TfrmBillBase* form);
// Renames the label before the operator drop-down ("采 购 员", "业 务 员").
void setOperatorCaption(TfrmBillBase* form, const QString& caption);

// The list window of a bill kind when one is open.
TfrmBaseList* openListOf(const QString& billName);
// Re-reads an open list after its bill window closed, on the bill just shown.
void refreshListAfterBill(const QString& billName, qint64 billId);

// Closes ("结单") the current bill of the window after the question; "操作失败！"
// and the reason when it cannot be closed.
void finishCurrentBill(TfrmBillBase* form);

// A label and a control in one cell of a header grid. The cell carries the
// property kLabelledCell, so that hiding the control (a price the user may
// not see) hides its label with it.
inline constexpr const char* kLabelledCell = "spLabelledCell";
QWidget* labelled(const QString& caption, QWidget* control, QWidget* parent, QLabel** label = nullptr);

struct HeaderColumn {
    const char* field;
    const char* label;
};
// Labels, formats and the order of the header grid of a bill list, kept
// each time the header query opens.
void layoutHeaderGrid(TfrmBaseList* list, const QList<HeaderColumn>& columns);

// The item whose bar code is the last four characters of a typed batch
// number (a bar-code reader used in the batch column); 0 when the text is
// blank or no item carries that code.
qint64 itemOfBatchBarCode(const DataSet& items, const QString& batchNo);

} // namespace trade
} // namespace sp
