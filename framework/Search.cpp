/*
 * Lets the user build a search over a data set. Each grid row picks a field, a comparison, a value
 * and an and/or link, and OK turns the rows into a display text, an SQL fragment with its
 * parameters, and a client-side predicate. Every showing rebuilds the rows from SearchDataSet.
 * RowKeys runs parallel to the grid rows and holds the key a typed name resolved to, or "0" when
 * there is none. Offered values and the starting row come from an ini file named after the owner
 * window.
 */
#include "framework/Search.h"

#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/IniFile.h"

#include <QApplication>
#include <QDateEdit>
#include <QListWidget>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {

using namespace search;

namespace {
// Grid column positions; only ColValue holds a text item, and the other three cells hold the combo
// boxes that addRow sets.
enum Col { ColItem = 0, ColCompare = 1, ColValue = 2, ColAndOr = 3 };
}

TfrmSearch::TfrmSearch(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("查询"));
    auto* v = new QVBoxLayout(this);
    // Starts with no rows; FormShow fills it on every showing.
    StringGrid1 = new QTableWidget(0, 4, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("查询项目"), QStringLiteral("比较方式"),
                                            QStringLiteral("查询内容"), QStringLiteral("组合方式")});
    const int widths[] = {98, 90, 183, 64};
    for (int i = 0; i < 4; ++i)
        StringGrid1->setColumnWidth(i, widths[i]);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(21);
    // The filter catches Delete and Enter on the grid itself; see eventFilter.
    StringGrid1->installEventFilter(this);
    v->addWidget(StringGrid1);
    // Hidden until ShowPickList floats it over the value cell as a drop-down of remembered values.
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();
    dtpDate = new QDateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    // The same yyMMdd form that datePicked writes back and ShowDatePicker parses.
    dtpDate->setDisplayFormat(QStringLiteral("yyMMdd"));
    dtpDate->setCalendarPopup(true);
    dtpDate->hide();
    // Parented to the viewport, so visualRect coordinates can place it directly over a cell.
    btnSelect = new QPushButton(QStringLiteral("..."), StringGrid1->viewport());
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setFixedSize(18, 19);
    btnSelect->hide();
    connect(btnSelect, &QPushButton::clicked, this, &TfrmSearch::btnSelectClick);
    connect(ListBox1, &QListWidget::itemClicked, this, &TfrmSearch::pickListChoose);
    connect(ListBox1, &QListWidget::itemActivated, this, &TfrmSearch::pickListChoose);
    // editingFinished also fires when the editor loses focus; datePicked ignores it once the
    // editor is hidden.
    connect(dtpDate, &QDateEdit::editingFinished, this, &TfrmSearch::datePicked);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        // The small button sits at the right of the current value cell only.
        if (col != ColValue || row < 0) {
            btnSelect->hide();
            return;
        }
        const QRect r = StringGrid1->visualRect(StringGrid1->model()->index(row, col));
        // Sets the button's right edge flush with the cell's right edge, one pixel below the
        // cell's top.
        btnSelect->move(r.right() - btnSelect->width() + 1, r.top() + 1);
        btnSelect->show();
    });
    v->addWidget(new QLabel(QStringLiteral("日期格式为yyMMdd,如080901 ")));
    auto* buttons = new QHBoxLayout;
    btnClear = new QPushButton(QStringLiteral("清空内容(&D)"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral("清空查询内窖中已输入的资料"));
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    resize(460, 360);

    connect(btnClear, &QPushButton::clicked, this, &TfrmSearch::btnClearClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSearch::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSearch::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs after the base show, so the grid is rebuilt each time the dialog appears.
    FormShow();
}

void TfrmSearch::addRow(const ConditionRow& r)
{
    const int row = StringGrid1->rowCount();
    StringGrid1->insertRow(row);
    // Keeps RowKeys index-aligned with the grid; "0" means no key has been resolved for the row
    // yet.
    RowKeys << QStringLiteral("0");
    auto* items = new QComboBox(StringGrid1);
    items->setObjectName(QStringLiteral("cboItems"));
    items->addItems(m_labels);
    // m_labels holds the label of every row passed in by FormShow, so this finds the row's field.
    items->setCurrentText(r.label);
    StringGrid1->setCellWidget(row, ColItem, items);
    auto* cmp = new QComboBox(StringGrid1);
    cmp->setObjectName(QStringLiteral("cboCompare"));
    cmp->addItems(compareNames());
    cmp->setCurrentText(compareName(r.compare));
    StringGrid1->setCellWidget(row, ColCompare, cmp);
    StringGrid1->setItem(row, ColValue, new QTableWidgetItem(QString()));
    auto* andOr = new QComboBox(StringGrid1);
    andOr->setObjectName(QStringLiteral("cboAndOr"));
    andOr->addItems({kAnd, kOr});
    StringGrid1->setCellWidget(row, ColAndOr, andOr);
    // A different field chosen for the row: its key no longer applies.
    connect(items, &QComboBox::currentTextChanged, this, [this, items] {
        // The row is found by its item box rather than by an index captured when it was added.
        for (int i = 0; i < StringGrid1->rowCount(); ++i)
            if (StringGrid1->cellWidget(i, ColItem) == items)
                RowKeys[i] = QStringLiteral("0");
    });
}

void TfrmSearch::FormShow()
{
    // The owner name is the parent's window name, else the name of the active window other than
    // this dialog, else frmMain.
    QString owner = QStringLiteral("frmMain");
    if (parentWidget() && !parentWidget()->window()->objectName().isEmpty())
        owner = parentWidget()->window()->objectName();
    else if (QWidget* w = QApplication::activeWindow(); w && w != this && !w->objectName().isEmpty())
        owner = w->objectName();
    // Set only when empty, so later showings keep the first owner's file; an owner named frmX
    // reads frmX.ini beside the executable.
    if (PickListFile.isEmpty())
        PickListFile =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + owner + QStringLiteral(".ini");
    ListBox1->hide();
    dtpDate->hide();
    // All per-showing state is reset, SearchCondition included, so a cancelled showing leaves no
    // condition behind.
    StringGrid1->setRowCount(0);
    RowKeys.clear();
    m_fields.clear();
    m_labels.clear();
    SearchCondition.clear();
    // Without a data set the grid stays empty.
    if (!SearchDataSet)
        return;
    const QList<ConditionRow> rows = rowsForDataSet(*SearchDataSet);
    // m_fields keeps the first row of each label, which conditionRows copies as the field's
    // template; the grid still gets every row.
    for (const ConditionRow& r : rows)
        if (!m_labels.contains(r.label)) {
            m_labels << r.label;
            m_fields << r;
        }
    for (const ConditionRow& r : rows)
        addRow(r);
    IniFile ini;
    ini.load(PickListFile);
    // Row is 1-based in the ini's unnamed section, defaults to 1, and is clamped: 0 gives the
    // first row, and 9 with three rows gives the last.
    const int startRow = ini.value(QString(), QStringLiteral("Row"), QStringLiteral("1")).toInt();
    if (StringGrid1->rowCount() > 0)
        StringGrid1->setCurrentCell(qBound(0, startRow - 1, StringGrid1->rowCount() - 1), ColValue);
    StringGrid1->setFocus();
}

// qobject_cast gives nullptr for a cell without a combo box; addRow gives each row all three
// boxes.
QComboBox* TfrmSearch::itemBox(int row) const
{
    return qobject_cast<QComboBox*>(StringGrid1->cellWidget(row, ColItem));
}
QComboBox* TfrmSearch::compareBox(int row) const
{
    return qobject_cast<QComboBox*>(StringGrid1->cellWidget(row, ColCompare));
}
QComboBox* TfrmSearch::combinatorBox(int row) const
{
    return qobject_cast<QComboBox*>(StringGrid1->cellWidget(row, ColAndOr));
}

QList<ConditionRow> TfrmSearch::conditionRows() const
{
    QList<ConditionRow> out;
    for (int i = 0; i < StringGrid1->rowCount(); ++i) {
        const QString label = itemBox(i)->currentText();
        ConditionRow r;
        // FindFieldByLabel: the first searchable field with the label.
        for (const ConditionRow& f : m_fields)
            if (f.label == label) {
                r = f;
                break;
            }
        // The chosen label is kept even when no field matches it; the other members then stay at
        // their defaults.
        r.label = label;
        compareFromName(compareBox(i)->currentText(), &r.compare);
        r.value = StringGrid1->item(i, ColValue) ? StringGrid1->item(i, ColValue)->text() : QString();
        // value() falls back to "0" when RowKeys is shorter than the grid.
        r.key = RowKeys.value(i, QStringLiteral("0"));
        r.combinator = combinatorBox(i)->currentText();
        out << r;
    }
    return out;
}

void TfrmSearch::resolveRowName(int row)
{
    QTableWidgetItem* it = StringGrid1->item(row, ColValue);
    if (!it || it->text().trimmed().isEmpty())
        return;
    // Looks up the typed text as a name for the row's field; tried is false for fields without
    // such a lookup, and the text then stays as typed.
    const NameResolution res = resolveName(itemBox(row)->currentText(), it->text());
    if (!res.tried)
        return;
    if (!res.found) {
        ShowTip(res.message);
        return;
    }
    // A match replaces the typed text with the full name and records its key, which conditionRows
    // passes on.
    it->setText(res.name);
    RowKeys[row] = res.key;
    btnOk->setFocus();
}

void TfrmSearch::deleteInRow(int row)
{
    // On a null-value comparison, Delete switches the comparison back to Equal instead of clearing
    // the value.
    if (compareBox(row)->currentText().contains(QStringLiteral("空值")))
        compareBox(row)->setCurrentText(compareName(Compare::Equal));
    else if (QTableWidgetItem* it = StringGrid1->item(row, ColValue))
        it->setText(QString());
}

bool TfrmSearch::eventFilter(QObject* o, QEvent* e)
{
    // Keys typed into an open cell editor go to the editor, not here.
    if (o == StringGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int row = StringGrid1->currentRow();
        // Returning true consumes the key, so the table's own key handling never sees it.
        if (row >= 0 && k->key() == Qt::Key_Delete) {
            deleteInRow(row);
            return true;
        }
        if (row >= 0 && StringGrid1->currentColumn() == ColValue &&
            (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            resolveRowName(row);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

QStringList TfrmSearch::pickListValues(const QString& label) const
{
    IniFile ini;
    if (label.isEmpty() || !ini.load(PickListFile))
        return {};
    // Values are stored as "a|b|": the split gives a, b and an empty tail, which is dropped. A
    // missing key splits to one empty piece, leaving no values.
    QStringList parts = ini.value(QString(), label).split(QLatin1Char('|'));
    parts.removeLast(); // a value after the last "|" is not offered
    return parts;
}

void TfrmSearch::btnSelectClick()
{
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    // Fields whose label contains 日期 get the date editor; all other fields get the pick list.
    if (itemBox(row)->currentText().contains(QStringLiteral("日期")))
        ShowDatePicker();
    else
        ShowPickList();
}

void TfrmSearch::ShowPickList()
{
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    const QStringList values = pickListValues(itemBox(row)->currentText());
    if (values.isEmpty())
        return;
    ListBox1->clear();
    ListBox1->addItems(values);
    ListBox1->setCurrentRow(0);
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, ColValue));
    QPoint at = StringGrid1->viewport()->mapTo(this, cell.bottomLeft());
    // 18 pixels per value plus 4, capped at 150: five values give 94, and ten give 150.
    const int h = qMin(150, values.size() * 18 + 4);
    // Above the cell when the list would end too near the dialog's bottom.
    if (at.y() + h > height() - 22)
        at.setY(StringGrid1->viewport()->mapTo(this, cell.topLeft()).y() - h);
    ListBox1->setGeometry(at.x(), at.y(), cell.width(), h);
    ListBox1->show();
    ListBox1->raise();
    ListBox1->setFocus();
}

void TfrmSearch::pickListChoose()
{
    const int row = StringGrid1->currentRow();
    if (row >= 0 && ListBox1->currentItem())
        StringGrid1->item(row, ColValue)->setText(ListBox1->currentItem()->text());
    ListBox1->hide();
    btnOk->setFocus();
}

void TfrmSearch::ShowDatePicker()
{
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    const QDate current =
        QDate::fromString(StringGrid1->item(row, ColValue)->text(), QStringLiteral("yyMMdd"));
    // yy reads as a 1900s year. Adding the whole centuries of its gap to the current year moves
    // years up to today's last two digits into this century, while later ones stay in the 1900s.
    // Unreadable text starts at the login date, else at today.
    dtpDate->setDate(current.isValid()
                         ? current.addYears(100 * ((QDate::currentDate().year() - current.year()) / 100))
                         : (LoginDate.isValid() ? LoginDate : QDate::currentDate()));
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, ColValue));
    dtpDate->setGeometry(QRect(StringGrid1->viewport()->mapTo(this, cell.topLeft()), cell.size()));
    dtpDate->show();
    dtpDate->raise();
    dtpDate->setFocus();
}

void TfrmSearch::datePicked()
{
    // Ignores the focus-loss signal that arrives after the editor has been hidden.
    if (!dtpDate->isVisible())
        return;
    const int row = StringGrid1->currentRow();
    if (row >= 0)
        StringGrid1->item(row, ColValue)->setText(dtpDate->date().toString(QStringLiteral("yyMMdd")));
    dtpDate->hide();
    btnOk->setFocus();
}

void TfrmSearch::btnClearClick()
{
    // Only the values are cleared; the fields, comparisons and links stay as they are.
    for (int i = 0; i < StringGrid1->rowCount(); ++i)
        if (QTableWidgetItem* it = StringGrid1->item(i, ColValue))
            it->setText(QString());
}

void TfrmSearch::btnOkClick()
{
    // The outputs are reset first, so a refused or empty search leaves them all empty.
    SearchCondition.clear();
    SearchSql.clear();
    SearchParams.clear();
    SearchPredicate = {};
    // Trims the text in the grid cells themselves, so the grid shows exactly what the condition
    // was built from.
    for (int i = 0; i < StringGrid1->rowCount(); ++i)
        if (QTableWidgetItem* it = StringGrid1->item(i, ColValue))
            it->setText(it->text().trimmed());
    const QList<ConditionRow> rows = conditionRows();
    const BuiltCondition c = buildCondition(rows);
    if (!c.error.isEmpty()) {
        // An unreadable number or date: let the user correct it.
        ShowTip(c.error);
        return;
    }
    // An empty condition still accepts the dialog; after the warning, the caller gets empty
    // outputs.
    if (c.isEmpty()) {
        MessageDlgCn(QStringLiteral("没有输入有效的查询条件, 本次查询将被取消."), QStringLiteral("资料查询"),
                     DlgKind::Warning, 1, {DlgButton::Ok});
    } else {
        SearchCondition = c.text;
        SearchSql = c.sql;
        SearchParams = c.params;
        // The same rows also give a predicate for filtering on the client.
        SearchPredicate = clientPredicate(rows);
    }
    accept();
}

void TfrmSearch::done(int r)
{
    // The data set belongs to the caller; it is given anew before each showing.
    SearchDataSet = nullptr;
    // Runs for both accept and reject, so the data set pointer never outlives one showing.
    QDialog::done(r);
}

} // namespace sp
