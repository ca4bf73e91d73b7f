/*
 * A search dialog with one row per searchable column of a report result. Each row has a fixed
 * field name, a compare drop-down, an editable value and an "并且"/"或者" join drop-down. Columns and
 * Kinds must be set before the dialog is shown, because FormShow rebuilds every row on each show
 * and drops earlier entries. When Enter commits a value, fields that map to a name table are
 * looked up, and OK turns the rows into a reports::Filter placed in Result.
 */
#include "reports/SearchRpt.h"

#include "framework/SearchCondition.h"
#include "reports/ValueCellPickers.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {
const FormRegistrar<TfrmSearchRpt> kRegistrar(QStringLiteral("TfrmSearchRpt"));
// These are the grid's column indices. The picker, the key filter and the widget lookups all rely
// on this order.
constexpr int kItem = 0;
constexpr int kCompare = 1;
constexpr int kValue = 2;
constexpr int kJoin = 3;
} // namespace

TfrmSearchRpt::TfrmSearchRpt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSearchRpt"));
    // Opened in a tab as well, where nothing behind it paints.
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("查询"));
    resize(560, 360);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("日期格式为yyMMdd,如080901 "), this));
    StringGrid1 = new QTableWidget(0, 4, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("查询项目"), QStringLiteral("比较方式"),
                                            QStringLiteral("查询内容"), QStringLiteral("组合方式")});
    StringGrid1->horizontalHeader()->setSectionResizeMode(kValue, QHeaderView::Stretch);
    StringGrid1->verticalHeader()->hide();
    // The grid's key presses pass through eventFilter, which is where the "." shortcut is caught.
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
    connect(btnClear, &QPushButton::clicked, this, &TfrmSearchRpt::btnClearClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSearchRpt::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The pickers work on the value column and write dates as yyMMdd, the format the label above
    // asks for. They learn each row's field from m_rows, so they only work after FormShow has
    // filled it.
    Pickers = new ValueCellPickers(
        StringGrid1, kValue, QStringLiteral("yyMMdd"), [this](int row) { return m_rows.value(row).field; },
        this);
    // The date drop-down starts at the login date.
    Pickers->defaultDate = [] {
        // Only the first ten characters of the login date are read, as yyyy-MM-dd; if that does
        // not parse, today is used.
        const QDate d = QDate::fromString(session().gLoginDate.left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d : QDate::currentDate();
    };
    // Qt's delegate sends SubmitModelCache when Return or Enter commits an edit. Tab and losing
    // focus send other hints, so a name is only looked up on Enter.
    connect(StringGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint != QAbstractItemDelegate::SubmitModelCache)
                    return;
                // The row being edited is taken to be the current row.
                const int row = StringGrid1->currentRow();
                const QTableWidgetItem* it = StringGrid1->item(row, kValue);
                if (!it || it->text().trimmed().isEmpty())
                    return;
                const QString field = m_rows.value(row).field;
                // Only fields with a name table are looked up. For example, a plain text field
                // keeps its text and the focus stays where it is.
                if (search::nameTableForLabel(field) == search::NameTable::None)
                    return;
                // If the lookup fails, resolveRow has already shown a tip. The focus then stays on
                // the grid so the value can be corrected.
                if (resolveRow(row))
                    btnOk->setFocus();
            });
}

void TfrmSearchRpt::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

QComboBox* TfrmSearchRpt::compareBox(int row) const
{
    return qobject_cast<QComboBox*>(StringGrid1->cellWidget(row, kCompare));
}

QComboBox* TfrmSearchRpt::combinatorBox(int row) const
{
    return qobject_cast<QComboBox*>(StringGrid1->cellWidget(row, kJoin));
}

void TfrmSearchRpt::FormShow()
{
    // Result is reset so that a cancelled dialog leaves no filter behind.
    Result = {};
    m_rows = reports::filterRowsFor(Columns, Kinds);
    // New rows replace the old items and cell widgets, so values typed in an earlier show are
    // lost.
    StringGrid1->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        auto* item = new QTableWidgetItem(m_rows.at(r).field);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        StringGrid1->setItem(r, kItem, item);
        auto* cmp = new QComboBox(StringGrid1);
        cmp->addItems(reports::filterCompares());
        // If the row's compare text is not among filterCompares, the combo keeps its first entry.
        cmp->setCurrentText(m_rows.at(r).compare);
        StringGrid1->setCellWidget(r, kCompare, cmp);
        StringGrid1->setItem(r, kValue, new QTableWidgetItem);
        auto* join = new QComboBox(StringGrid1);
        join->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
        StringGrid1->setCellWidget(r, kJoin, join);
    }
    if (!m_rows.isEmpty())
        StringGrid1->setCurrentCell(0, kValue);
}

QList<reports::FilterRow> TfrmSearchRpt::rows() const
{
    // The copy starts from m_rows, so each row's field and other data carry over. Only compare,
    // value and combinator are read back from the widgets.
    QList<reports::FilterRow> out = m_rows;
    for (int r = 0; r < out.size(); ++r) {
        if (const QComboBox* c = compareBox(r))
            out[r].compare = c->currentText();
        if (const QTableWidgetItem* it = StringGrid1->item(r, kValue))
            out[r].value = it->text();
        if (const QComboBox* c = combinatorBox(r))
            out[r].combinator = c->currentText();
    }
    return out;
}

void TfrmSearchRpt::setValue(int row, const QString& v)
{
    if (QTableWidgetItem* it = StringGrid1->item(row, kValue))
        it->setText(v);
}

void TfrmSearchRpt::btnClearClick()
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        setValue(r, {});
}

bool TfrmSearchRpt::resolveRow(int row)
{
    const QTableWidgetItem* it = StringGrid1->item(row, kValue);
    if (!it)
        return true;
    // The raw cell text is passed on. If res.tried is false, the field is not looked up and the
    // text is kept unchanged.
    const search::NameResolution res = search::resolveName(m_rows.value(row).field, it->text());
    if (!res.tried)
        return true;
    if (!res.found) {
        ShowTip(res.message);
        return false;
    }
    // On a match, the typed text is replaced by the name the lookup returned.
    setValue(row, res.name);
    return true;
}

void TfrmSearchRpt::dotInRow(int row)
{
    QComboBox* c = compareBox(row);
    // For example, with "不为空值" chosen, "." switches the test back to "等于" and keeps the value.
    // With "大于" chosen, "." clears the value instead.
    if (c && c->currentText().contains(QStringLiteral("空值")))
        c->setCurrentText(QStringLiteral("等于"));
    else
        setValue(row, {});
}

void TfrmSearchRpt::btnOkClick()
{
    // Any error from buildFilter is shown and the dialog stays open for correction.
    const reports::Filter f = reports::buildFilter(rows(), Columns);
    if (!f.error.isEmpty()) {
        ShowTip(f.error);
        return;
    }
    // No usable condition still counts as accepted. The caller then finds an empty Result.
    if (f.where.isEmpty()) {
        MessageDlgCn(QStringLiteral("没有输入有效的查询条件, 本次查询将被取消."), QStringLiteral("资料查询"),
                     DlgKind::Warning, 1, {DlgButton::Ok});
        Result = {};
        accept();
        return;
    }
    Result = f;
    accept();
}

bool TfrmSearchRpt::eventFilter(QObject* o, QEvent* e)
{
    if (o == StringGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The key is consumed here so the view does not open an editor with a "." in it. Only
        // presses delivered to the table itself reach this point, not presses inside an open
        // editor.
        if (k->key() == Qt::Key_Period && StringGrid1->currentColumn() == kValue) {
            dotInRow(StringGrid1->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace sp
