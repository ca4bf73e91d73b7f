#pragma once
#include <QString>
#include <QVariant>

class QComboBox;
class QLabel;
class QWidget;

namespace sp {
class DataSet;
class DBLookupCombo;
class TfrmBillBase;
class TfrmBaseList;

namespace purchase {

// The key the "<选择>" row of a provider drop-down carries: never a provider.
constexpr int kChooseProvider = -1;

// Fills a provider drop-down from the provider look-up (its code or name
// column), with "<选择>" last.
void fillProviderCombo(DBLookupCombo* combo, DataSet* providers, const QString& textField);

// The provider drop-downs of an order or a contract: the "<选择>" row opens
// the provider picker while the bill is edited and stores the chosen key in
// fCpID (the provider list is read again first, a provider may have been
// added there); a cancelled picker changes nothing. After either drop-down
// closes the focus goes to `focusAfter`.
void wireProviderCombos(TfrmBillBase* form, DataSet* providers, DBLookupCombo* code, DBLookupCombo* name,
                        QWidget* focusAfter);

// The operator drop-down: its "<编辑>" row opens the employee window and then
// reads the operators again; any other row sets fOperatorID while the bill
// is edited.
void wireOperatorCombo(TfrmBillBase* form);
// Renames the label before the operator drop-down ("采 购 员", "申 购 人").
void setOperatorCaption(TfrmBillBase* form, const QString& caption);

// The list window of a bill kind when one is open.
TfrmBaseList* openListOf(const QString& billName);
// Re-reads an open list after its bill window closed, on the bill just shown.
void refreshListAfterBill(const QString& billName, qint64 billId);

// Closes ("结单") the current bill of the window after the question; "操作失败！"
// and the reason when it cannot be closed.
void finishCurrentBill(TfrmBillBase* form);

// A label and a control in one cell of a header grid.
QWidget* labelled(const QString& caption, QWidget* control, QWidget* parent, QLabel** label = nullptr);

} // namespace purchase
} // namespace sp
