/*
 * A parameter dialog for a stored-procedure report, with one row per entry of Params. Each row
 * shows the parameter's name, a fixed "等于" and an editable value. FormShow refills every value on
 * each show from reports::paramDefault, using Today or the current date. Enter in a value cell,
 * whether an editor is open or not, resolves name-type parameters and moves the focus to OK. OK
 * trims every value, stores them in Values by parameter name and builds ArgumentText.
 */
#include "reports/StpParam.h"

#include "framework/SearchCondition.h"
#include "reports/ReportFilter.h"
#include "reports/ValueCellPickers.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {
const FormRegistrar<TfrmStpParam> kRegistrar(QStringLiteral("TfrmStpParam"));
// The value column is the only editable one and is where the pickers work.
constexpr int kValueColumn = 2;
} // namespace

TfrmStpParam::TfrmStpParam(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStpParam"));
    // Opened in a tab as well, where nothing behind it paints.
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("查询"));
    resize(460, 320);
    auto* v = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(0, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("查询项目"), QStringLiteral("比较方式"), QStringLiteral("查询内容")});
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->installEventFilter(this);
    v->addWidget(StringGrid1);
    auto* buttons = new QHBoxLayout;
    btnClear = new QPushButton(QStringLiteral("清空内容(&D)"), this);
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    connect(btnClear, &QPushButton::clicked, this, &TfrmStpParam::btnClearClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmStpParam::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Pickers = new ValueCellPickers(
        StringGrid1, kValueColumn, QStringLiteral("yyyy-MM-dd"),
        [this](int row) { return Params.value(row).name; }, this);
    Pickers->defaultDate = [this] { return Today.isValid() ? Today : QDate::currentDate(); };
    // Enter in a value being edited looks the name up.
    connect(StringGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // This only runs when Enter commits an edit; Tab and losing focus send other
                // hints.
                if (hint != QAbstractItemDelegate::SubmitModelCache)
                    return;
                const int row = StringGrid1->currentRow();
                // resolveRow also returns true for empty values and for parameters without a name
                // table, so those cases are checked again. That way the focus moves to OK only
                // after a real lookup has succeeded.
                if (resolveRow(row) && !value(row).trimmed().isEmpty() &&
                    search::nameTableForLabel(Params.value(row).name) != search::NameTable::None)
                    btnOk->setFocus();
            });
}

void TfrmStpParam::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TfrmStpParam::FormShow()
{
    // One default date is chosen and used for every row's default value.
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    StringGrid1->setRowCount(int(Params.size()));
    for (int r = 0; r < Params.size(); ++r) {
        auto* item = new QTableWidgetItem(Params.at(r).name);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        StringGrid1->setItem(r, 0, item);
        // The compare column is fixed at "等于" and cannot be edited.
        auto* cmp = new QTableWidgetItem(QStringLiteral("等于"));
        cmp->setFlags(cmp->flags() & ~Qt::ItemIsEditable);
        StringGrid1->setItem(r, 1, cmp);
        // The default comes from reports::paramDefault, which gets the parameter's name and the
        // chosen date.
        StringGrid1->setItem(r, kValueColumn,
                             new QTableWidgetItem(reports::paramDefault(Params.at(r).name, today)));
    }
    if (!Params.isEmpty())
        StringGrid1->setCurrentCell(0, kValueColumn);
}

QString TfrmStpParam::value(int row) const
{
    const QTableWidgetItem* it = StringGrid1->item(row, kValueColumn);
    return it ? it->text() : QString();
}

void TfrmStpParam::setValue(int row, const QString& v)
{
    if (QTableWidgetItem* it = StringGrid1->item(row, kValueColumn))
        it->setText(v);
}

void TfrmStpParam::btnClearClick()
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        setValue(r, {});
}

bool TfrmStpParam::resolveRow(int row)
{
    // currentRow can be -1 when no cell is selected, so rows outside Params are skipped. Blank
    // values are skipped too.
    if (row < 0 || row >= Params.size() || value(row).trimmed().isEmpty())
        return true;
    const search::NameResolution res = search::resolveName(Params.at(row).name, value(row));
    if (!res.tried)
        return true;
    if (!res.found) {
        ShowTip(res.message);
        return false;
    }
    // On a match, the typed text is replaced by the resolved name.
    setValue(row, res.name);
    return true;
}

void TfrmStpParam::btnOkClick()
{
    QStringList values;
    // Values is cleared first so that it only holds this OK's entries.
    Values.clear();
    for (int r = 0; r < Params.size(); ++r) {
        const QString v = value(r).trimmed();
        // The trimmed text is written back so that the grid shows exactly what was passed on.
        setValue(r, v);
        values << v;
        Values.insert(Params.at(r).name, v);
    }
    // The values are collected in Params order, so argumentText receives both lists with matching
    // positions.
    ArgumentText = reports::argumentText(Params, values);
    accept();
}

bool TfrmStpParam::eventFilter(QObject* o, QEvent* e)
{
    if (o == StringGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int row = StringGrid1->currentRow();
        // This is Enter pressed on the table itself, with no editor open, in the value column.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            StringGrid1->currentColumn() == kValueColumn) {
            if (resolveRow(row) && !value(row).trimmed().isEmpty() &&
                search::nameTableForLabel(Params.value(row).name) != search::NameTable::None)
                btnOk->setFocus();
            // The key is consumed, so it neither starts an edit nor presses the dialog's default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace sp
