/*
 * Turns the value column of a condition grid into a chooser. Each row's label is read for a kind,
 * and by that kind F4, the small "..." button or a double-click opens either a date editor laid
 * over the cell or a partner or item picker. The constructor connects the grid's current-cell
 * changes to placing the button, the button and F4 to choose, and the date editor's finish and
 * keys to datePicked or to a cancel. m_dateRow holds the row the open date editor writes back to,
 * and is -1 when none is pending. A value written by any chooser is followed by the chosen
 * callback.
 */
#include "reports/ValueCellPickers.h"

#include "framework/Pickers.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace sp {

ValueCellPickers::ValueCellPickers(QTableWidget* grid, int valueColumn, const QString& dateFormat,
                                   std::function<QString(int row)> labelOf, QWidget* dialog)
    : QObject(dialog), m_grid(grid), m_col(valueColumn), m_format(dateFormat), m_labelOf(std::move(labelOf)),
      m_dialog(dialog)
{
    // The date editor is a child of the dialog, not of the grid, so showDatePicker maps the cell's
    // rectangle from viewport to dialog coordinates before placing it.
    m_date = new QDateEdit(dialog);
    m_date->setObjectName(QStringLiteral("dtpDate"));
    m_date->setDisplayFormat(dateFormat);
    m_date->setCalendarPopup(true);
    m_date->hide();
    m_date->installEventFilter(this);
    // The button is a child of the grid viewport, so visualRect coordinates place it directly with
    // no mapping.
    m_button = new QPushButton(QStringLiteral("..."), grid->viewport());
    m_button->setObjectName(QStringLiteral("btnSelect"));
    m_button->setFixedSize(18, 19);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, &ValueCellPickers::choose);
    connect(m_date, &QDateEdit::editingFinished, this, &ValueCellPickers::datePicked);
    connect(grid, &QTableWidget::currentCellChanged, this, &ValueCellPickers::placeButton);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (col == m_col)
            pick(row);
    });
    grid->installEventFilter(this);
}

// The tests run in this order, so a label holding both "日期" and "客户" gives Date. A label holding
// none of the four words gives None, and such a row has no button and no chooser.
ValueCellPickers::Kind ValueCellPickers::kindOf(const QString& label)
{
    if (label.contains(QStringLiteral("日期")))
        return Kind::Date;
    if (label.contains(QStringLiteral("客户")))
        return Kind::Customer;
    if (label.contains(QStringLiteral("供应商")))
        return Kind::Provider;
    if (label.contains(QStringLiteral("货品")))
        return Kind::Item;
    return Kind::None;
}

void ValueCellPickers::placeButton()
{
    const int row = m_grid->currentRow();
    // The small button sits at the right of the current value cell only.
    if (m_grid->currentColumn() != m_col || row < 0 || kindOf(m_labelOf(row)) == Kind::None) {
        m_button->hide();
        return;
    }
    const QRect r = m_grid->visualRect(m_grid->model()->index(row, m_col));
    // Right-aligned inside the cell: for a cell whose right edge is 200 and a button 18 wide, x is
    // 200 - 18 + 1 = 183, so the button covers columns 183 to 200.
    m_button->move(r.right() - m_button->width() + 1, r.top() + 1);
    m_button->show();
}

void ValueCellPickers::choose()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    // The button and F4 both come here. A date row opens the editor and every other row goes to
    // pick, which returns at once for a None row.
    if (kindOf(m_labelOf(row)) == Kind::Date)
        showDatePicker(row);
    else
        pick(row);
}

void ValueCellPickers::showDatePicker(int row)
{
    QTableWidgetItem* it = m_grid->item(row, m_col);
    if (!it || kindOf(m_labelOf(row)) != Kind::Date)
        return;
    // Parsed with the same format the editor writes. Text that does not parse leaves current
    // invalid, and the start day is used instead.
    QDate current = QDate::fromString(it->text().trimmed(), m_format);
    // Two-digit years read as this century's.
    if (current.isValid() && current.year() < 1950)
        current = current.addYears(100);
    // Without a defaultDate callback the drop-down starts at the machine's current date.
    const QDate start = defaultDate ? defaultDate() : QDate::currentDate();
    m_date->setDate(current.isValid() ? current : start);
    const QRect cell = m_grid->visualRect(m_grid->model()->index(row, m_col));
    m_date->setGeometry(QRect(m_grid->viewport()->mapTo(m_dialog, cell.topLeft()), cell.size()));
    // Remembered so the write goes to this row even if the grid's current cell moves while the
    // editor is open.
    m_dateRow = row;
    m_date->show();
    m_date->raise();
    m_date->setFocus();
}

void ValueCellPickers::datePicked()
{
    // Enter, focus loss and Escape can all end the editor. After the first of them the editor is
    // hidden and the row is -1, so a later call writes nothing.
    if (!m_date->isVisible() || m_dateRow < 0)
        return;
    const int row = m_dateRow;
    // Cleared before the hide and the focus change below, so an editingFinished those may raise
    // returns at the guard above.
    m_dateRow = -1;
    if (QTableWidgetItem* it = m_grid->item(row, m_col))
        it->setText(m_date->date().toString(m_format));
    m_date->hide();
    m_grid->setFocus();
    if (chosen)
        chosen(row);
}

bool ValueCellPickers::pick(int row)
{
    QTableWidgetItem* it = m_grid->item(row, m_col);
    if (!it)
        return false;
    QString value;
    switch (kindOf(m_labelOf(row))) {
    case Kind::Customer:
    case Kind::Provider: {
        // The kind is read again to pick between the customer and the provider picker.
        PartnerPicker* p = kindOf(m_labelOf(row)) == Kind::Customer ? customerPicker() : providerPicker();
        if (!p)
            return false;
        const int id = p->pick(m_dialog);
        // A negative key means the picker was cancelled. The cell keeps its text and chosen is not
        // called.
        if (id < 0)
            return false;
        // The picker gives a key, and the cell gets that partner's name read from BasCp.
        value = GetSqlValue(QStringLiteral("select fName from BasCp where fID = ?"), {id});
        break;
    }
    case Kind::Item: {
        ItemPicker* p = itemPicker();
        QList<PickedItem> rows;
        if (!p || !p->pick(m_dialog, rows) || rows.isEmpty())
            return false;
        // Only the first picked row counts, and the cell receives its code rather than its name.
        value = rows.first().fCode;
        break;
    }
    // A date row only opens the editor. It returns false because nothing is written yet; the write
    // comes later through datePicked.
    case Kind::Date:
        showDatePicker(row);
        return false;
    case Kind::None:
        return false;
    }
    it->setText(value);
    if (chosen)
        chosen(row);
    return true;
}

bool ValueCellPickers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // F4 acts only while the value column is current. In other columns the key passes on to
        // the grid.
        if (watched == m_grid && k->key() == Qt::Key_F4 && m_grid->currentColumn() == m_col) {
            choose();
            return true;
        }
        // Escape discards the pick: the cell is not written and chosen is not called.
        if (watched == m_date && k->key() == Qt::Key_Escape) {
            m_dateRow = -1;
            m_date->hide();
            m_grid->setFocus();
            return true;
        }
        if (watched == m_date && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            datePicked();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sp
