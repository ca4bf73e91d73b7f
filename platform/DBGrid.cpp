/*
 * Shows a DataSet in a QTableView through a DataSetModel, with a painted footer strip under the
 * columns, editors chosen per field and automatic column widths. DBGridFooter repaints whenever a
 * header section resizes or the view scrolls sideways, and draws each visible column's footer text
 * at that column's place. DBGridDelegate picks the editor for each cell and, when Enter is set to
 * move on, commits the edit and moves to the next cell. setDataSet connects model, data set and
 * selection so the view's current row and the data set's current row follow each other, with
 * m_syncing stopping the echo. m_sizing keeps the widths applyWidths sets out of the kept widths.
 */
#include "platform/DBGrid.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace sp {

// Paints the footer cells at the places of the view's columns.
class DBGridFooter : public QWidget {
public:
    // The height is one line of the widget's font plus 8 pixels, and it is fixed, so the grid's
    // vertical layout gives all remaining height to the view.
    explicit DBGridFooter(DBGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("footer"));
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    // The background is filled first, so with no model bound only an empty strip shows. Each
    // column that is not hidden gets a bordered cell one pixel short of the strip height, which
    // keeps the bottom border inside the widget. Text is inset 3 pixels on each side and is
    // right-aligned unless the footer kind is Text.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        QTableView* v = m_grid->view();
        DataSetModel* m = m_grid->model();
        if (!m)
            return;
        const QHeaderView* h = v->horizontalHeader();
        // Column x positions are relative to the viewport; move them into this widget.
        const int offset = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - mapTo(m_grid, QPoint(0, 0)).x();
        p.setPen(palette().color(QPalette::Mid));
        // Columns are taken by logical index. sectionViewportPosition already allows for
        // horizontal scrolling and moved sections, so a column scrolled out of sight gets a cell
        // outside the strip, and the painter clips it.
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect cell(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height() - 1);
            p.drawRect(cell);
            const QString text = m->footerText(c);
            if (text.isEmpty())
                continue;
            // Saved and restored so that the next cell's border is drawn with the Mid pen again
            // after the text colour was set.
            p.save();
            p.setPen(palette().color(QPalette::WindowText));
            const bool numeric = m->footerKind(c) != DataSetModel::Text;
            p.drawText(cell.adjusted(3, 0, -3, 0),
                       Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft), text);
            p.restore();
        }
    }

private:
    // The owning grid, which is also the Qt parent and so outlives this widget.
    DBGrid* m_grid;
};

namespace {
// The rows measured by the next fit: all (up to a limit) or those just added or changed.
struct RowRange {
    int first = 0;
    // The default covers rows 0 to 199, the same 200-row cap that fittedWidth applies.
    int last = 199;
};
// Shared by every grid. The grow lambda in setDataSet sets it around one applyWidths call and then
// restores the defaults; fittedWidth is the only reader.
RowRange g_fitRows;

// Object name that marks the number line edit, so setEditorData and setModelData can tell it apart
// from any other QLineEdit the base delegate creates.
const QString kNumberEditor = QStringLiteral("numberEditor");
// Name of the dynamic property that holds the text the number editor started with; setModelData
// compares against it.
const char* const kShownText = "shownText";

// A number as the edit box shows it: to the places of the column's display
// format, without thousands separators, so what is typed over it reads alike.
QString editText(const Field* f, const QVariant& v)
{
    // Null, invalid and blank-text values give an empty box.
    if (v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that does not convert to a number is shown as its own text.
    if (!ok)
        return v.toString();
    // Only the first ';'-separated section of the display format counts, with its commas removed.
    // For example '#,##0.00;(#,##0.00)' becomes '###0.00', so 1234.5 shows as '1234.50'.
    QString format = f ? f->displayFormat().section(QLatin1Char(';'), 0, 0) : QString();
    format.remove(QLatin1Char(','));
    // Without a format of its own a number is shown to ten places at most.
    if (format.isEmpty() || !format.contains(QLatin1Char('0')))
        format = QStringLiteral("0.##########");
    return formatNumber(d, format);
}
} // namespace

// Editors by field: a drop-down of the shown values for look-up fields (the
// choice stores the key), a date editor for date fields, the default otherwise.
class DBGridDelegate : public QStyledItemDelegate {
public:
    // Parented to the grid, which deletes it. m_grid supplies the Enter setting and does the move
    // to the next cell.
    DBGridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // QStyledItemDelegate installs itself as the event filter of its editors, so this sees their
    // key presses. When Enter is set to move on, Return or Enter commits the editor, closes it
    // with no hint and moves to the next cell. Returning true consumes the key, so the base filter
    // does not handle it as well.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_grid->enterMovesNext()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_grid->moveNext();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // Null when the index belongs to a model that is not a DataSetModel.
    static Field* fieldOf(const QModelIndex& index)
    {
        auto* m = qobject_cast<const DataSetModel*>(index.model());
        return m ? m->fieldAt(index.column()) : nullptr;
    }

    // The field is tested in a fixed order: look-up, then Float, then Date. The first match
    // decides, and any other cell gets the default editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        Field* f = fieldOf(index);
        if (f && f->kind() == FieldKind::Lookup && f->lookupDataSet()) {
            DataSet* src = f->lookupDataSet();
            QStringList items;
            try {
                // The look-up data set is opened on demand. If opening fails or the result field
                // does not exist, no editor is returned, so the cell is not edited.
                if (!src->isActive())
                    src->open();
                const Field& result = src->field(f->lookupResultField());
                items.reserve(src->recordCount());
                // The items are the result field's texts in the look-up set's row order.
                // setModelData passes the chosen text on, and writing a look-up field finds the
                // key that belongs to a shown value.
                for (int r = 0; r < src->recordCount(); ++r)
                    items.append(src->valueAt(r, result).toString());
            } catch (const std::exception&) {
                return nullptr;
            }
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("lookupEditor"));
            // The box is editable with NoInsert. Typing goes through the completer, which matches
            // anywhere in an item and ignores case, but typed text is never added to the list.
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(items);
            box->completer()->setFilterMode(Qt::MatchContains);
            box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            return box;
        }
        // A plain line edit, right-aligned and without a frame. setEditorData fills it with
        // editText, not with the number at full precision.
        if (f && f->type() == FieldType::Float) {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("numberEditor"));
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            edit->setFrame(false);
            return edit;
        }
        // Dates are edited in ISO form with a calendar pop-up. Field::normalise also stores date
        // fields as yyyy-MM-dd text.
        if (f && (f->type() == FieldType::Date)) {
            auto* edit = new QDateEdit(parent);
            edit->setObjectName(QStringLiteral("dateEditor"));
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            edit->setCalendarPopup(true);
            return edit;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The box shows the cell's display text, because its items are shown values.
            box->setCurrentText(index.data(Qt::DisplayRole).toString());
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->objectName() == kNumberEditor) {
            // The shown text is remembered so setModelData can tell an untouched box from an
            // edited one. It is selected so that typing replaces it.
            const QString shown = editText(fieldOf(index), index.data(Qt::EditRole));
            edit->setText(shown);
            edit->setProperty(kShownText, shown);
            edit->selectAll();
            return;
        }
        if (auto* edit = qobject_cast<QDateEdit*>(editor)) {
            // Only the first ten characters are parsed, so the date part of a date-time text is
            // read. An empty or unparsable value starts the editor at today's date.
            const QDate d =
                QDate::fromString(index.data(Qt::EditRole).toString().left(10), QStringLiteral("yyyy-MM-dd"));
            edit->setDate(d.isValid() ? d : QDate::currentDate());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The text is written, not an item index, because the list holds shown values.
            model->setData(index, box->currentText());
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->objectName() == kNumberEditor) {
            // The box shows the value to the column's places; left as shown,
            // the stored value keeps every place it has.
            if (edit->text() == edit->property(kShownText).toString())
                return;
            // Typed text is trimmed and its thousands commas are dropped, so '1,234.5 ' is written
            // as '1234.5'.
            model->setData(index, edit->text().trimmed().remove(QLatin1Char(',')));
            return;
        }
        if (auto* edit = qobject_cast<QDateEdit*>(editor)) {
            // A QDate is written. Field::normalise turns a QDate into yyyy-MM-dd text for String,
            // Date and DateTime fields.
            model->setData(index, edit->date());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    DBGrid* m_grid;
};

// By default the grid selects single cells one at a time; setMultiSelect switches to whole rows.
// Row height is the font height plus 6 pixels.
DBGrid::DBGrid(QWidget* parent)
    : QWidget(parent), m_view(new QTableView(this)), m_footer(new DBGridFooter(this))
{
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_view->setItemDelegate(new DBGridDelegate(this));
    // The grid filters the view's own key presses, so Enter can move to the next cell while no
    // editor is open.
    m_view->installEventFilter(this);
    // A click on a column title reports that column's field. Nothing is emitted with no model or
    // for a column without a field.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (Field* f = m_model ? m_model->fieldAt(section) : nullptr)
            emit titleClicked(f);
    });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view);
    lay->addWidget(m_footer);
    // Hidden until updateFooter finds that the model has a footer.
    m_footer->hide();
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer,
            qOverload<>(&QWidget::update));
    // A width set from outside the grid (code, layout file, the user's drag) is kept.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                // m_sizing is set while applyWidths resizes columns, so fitted widths are not
                // recorded as kept ones. Keys are lower-case field names, as in applyWidths and
                // setColumnWidth.
                if (m_sizing || !m_model)
                    return;
                if (const Field* f = m_model->fieldAt(logical); f && size > 0)
                    m_widths.insert(f->name().toLower(), size);
            });
    // Horizontal scrolling moves the columns under the footer, so the footer repaints too.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
}

DBGrid::~DBGrid() = default;

// The old model is detached from the view before it is deleted. A null ds leaves the grid with no
// model.
void DBGrid::setDataSet(DataSet* ds)
{
    if (m_model) {
        m_view->setModel(nullptr);
        delete m_model;
        m_model = nullptr;
    }
    if (!ds)
        return;
    // The new model is parented to the grid.
    m_model = new DataSetModel(ds, this);
    m_view->setModel(m_model);
    connect(m_model, &DataSetModel::footerChanged, this, &DBGrid::updateFooter);
    connect(m_model, &DataSetModel::errorOccurred, this, &DBGrid::errorOccurred);
    // The data set's row moves drive the view through syncFromDataSet. After a model reset the
    // view is put back on the data set's current row.
    connect(ds, &DataSet::currentRowChanged, this, &DBGrid::syncFromDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { syncFromDataSet(dataSet()->currentRow()); });
    // The other direction: a move made in the view moves the data set. m_syncing suppresses the
    // echo of syncFromDataSet's own setCurrentIndex, and a row equal to the data set's current row
    // needs no call.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                DataSet* d = dataSet();
                if (m_syncing || !d || !cur.isValid() || cur.row() == d->currentRow())
                    return;
                // An Abort from a refusing hook is swallowed without a message. Data set and
                // database errors go to errorOccurred, to be shown to the user.
                try {
                    d->moveTo(cur.row());
                } catch (const Abort&) {
                } catch (const DataSetError& e) {
                    emit errorOccurred(e.message());
                } catch (const DbError& e) {
                    emit errorOccurred(e.message());
                }
                // A refused move (a post that failed) keeps the grid on the data set's row.
                if (d->currentRow() != cur.row())
                    QMetaObject::invokeMethod(
                        this, [this] { syncFromDataSet(dataSet() ? dataSet()->currentRow() : -1); },
                        Qt::QueuedConnection);
            });
    // Keeps m_selectionOrder in the order rows were first selected. A deselected row leaves the
    // list once the selection model no longer reports it as selected, and a row already listed
    // keeps its place.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QModelIndex& i : deselected.indexes())
                    if (!m_view->selectionModel()->isRowSelected(i.row(), {}))
                        m_selectionOrder.removeAll(i.row());
                for (const QModelIndex& i : selected.indexes())
                    if (!m_selectionOrder.contains(i.row()))
                        m_selectionOrder.append(i.row());
            });
    // A reset renumbers the rows, so the order list is emptied and all widths are applied again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_selectionOrder.clear(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { applyWidths(); });
    // Rows added or changed widen a fitted column that no longer holds them.
    const auto grow = [this](int first, int last) {
        // Narrows fittedWidth to the changed rows for this one call, then restores the default
        // range. For example, when rows 500 to 502 are inserted only those rows are measured, and
        // a column widens only if one of them needs more room.
        g_fitRows = {first, last};
        applyWidths(true);
        g_fitRows = {};
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [grow](const QModelIndex&, int first, int last) { grow(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [grow](const QModelIndex& tl, const QModelIndex& br) { grow(tl.row(), br.row()); });
    // Sets the starting widths, footer visibility and current row for the new model.
    applyWidths();
    updateFooter();
    syncFromDataSet(ds->currentRow());
}

// Takes the widest of the caption in the header font and each text in the cell font, each plus 14
// pixels of padding, clamped to 40..360. For example, a 30-pixel caption and texts up to 100
// pixels give 114; a 10-pixel caption over an empty column still gets 40.
int fitColumnWidth(const QFontMetrics& cells, const QFontMetrics& title, const QString& caption,
                   const QStringList& texts)
{
    const int padding = 14;
    int w = title.horizontalAdvance(caption) + padding;
    for (const QString& t : texts)
        w = std::max(w, cells.horizontalAdvance(t) + padding);
    return std::clamp(w, 40, 360);
}

int DBGrid::fittedWidth(int column) const
{
    int firstRow = g_fitRows.first;
    int lastRow = g_fitRows.last;
    QStringList texts;
    // Enough rows to see the longest codes and names, never the whole table.
    firstRow = std::max(firstRow, 0);
    // For example, the default range on a 1000-row table reads rows 0 to 199. A range of 500 to
    // 502 on a table of 501 rows reads only row 500.
    lastRow = std::min({lastRow, m_model->rowCount() - 1, firstRow + 199});
    for (int r = firstRow; r <= lastRow; ++r)
        texts << m_model->data(m_model->index(r, column), Qt::DisplayRole).toString();
    return fitColumnWidth(m_view->fontMetrics(), m_view->horizontalHeader()->fontMetrics(),
                          m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), texts);
}

void DBGrid::applyWidths(bool growOnly)
{
    if (!m_model)
        return;
    // Set for the whole loop, so the sectionResized handler does not record these widths as kept.
    m_sizing = true;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const Field* f = m_model->fieldAt(c);
        // Hidden columns, and columns without a field, keep their width untouched.
        if (!f || m_view->isColumnHidden(c))
            continue;
        // A kept width wins over fitting. It is applied only when it differs, so no needless
        // resize or footer repaint happens.
        const auto kept = m_widths.constFind(f->name().toLower());
        if (kept != m_widths.constEnd()) {
            if (m_view->columnWidth(c) != *kept)
                m_view->setColumnWidth(c, *kept);
            continue;
        }
        const int fitted = fittedWidth(c);
        // With growOnly a fitted column only ever widens. Otherwise it takes the fitted width,
        // even when that is narrower.
        if (!growOnly || fitted > m_view->columnWidth(c))
            m_view->setColumnWidth(c, fitted);
    }
    m_sizing = false;
}

Field* DBGrid::currentField() const
{
    return m_model ? m_model->fieldAt(m_view->currentIndex().column()) : nullptr;
}

// Multi-select selects whole rows with extended selection (Ctrl and Shift clicks); turning it off
// returns to selecting single cells.
void DBGrid::setMultiSelect(bool on)
{
    m_view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// In extended mode the recorded order is filtered against the current selection. When nothing is
// selected, or outside extended mode, the data set's current row is the only entry; the list is
// empty when there is no current row.
QList<int> DBGrid::selectedRows() const
{
    QList<int> rows;
    if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection)
        for (int r : m_selectionOrder)
            if (m_view->selectionModel()->isRowSelected(r, {}))
                rows.append(r);
    if (rows.isEmpty() && dataSet() && dataSet()->currentRow() >= 0)
        rows.append(dataSet()->currentRow());
    return rows;
}

// Moves to the next visible column of the current row, or to column 0 of the next row after the
// last column. With no current index it starts at row 0, and at the end of the last row it does
// nothing. For example, with 4 columns and column 3 hidden, from row 2, column 2 it goes to row 3,
// column 0.
void DBGrid::moveNext()
{
    if (!m_model || m_model->columnCount() == 0)
        return;
    QModelIndex cur = m_view->currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    int col = cur.isValid() ? cur.column() + 1 : 0;
    while (col < m_model->columnCount() && m_view->isColumnHidden(col))
        ++col;
    if (col >= m_model->columnCount()) {
        col = 0;
        ++row;
    }
    if (row >= m_model->rowCount())
        return;
    m_view->setCurrentIndex(m_model->index(row, col));
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the view itself only while no editor is open (an editor gets its own).
    if (watched == m_view && event->type() == QEvent::KeyPress && m_enterMovesNext) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed, so the view does not handle it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DataSet* DBGrid::dataSet() const
{
    return m_model ? m_model->dataSet() : nullptr;
}

// Rows out of range, including -1 for no current row, leave the view as it is. The current column
// is kept and only the new cell is selected. m_syncing makes the view's currentRowChanged handler
// ignore this move, so it does not call moveTo back.
void DBGrid::syncFromDataSet(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && cur.row() == row)
        return;
    m_syncing = true;
    const int col = cur.isValid() ? cur.column() : 0;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, col), QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(m_model->index(row, col));
    m_syncing = false;
}

// Shown only while the model reports a footer, and repainted on every call because the footer
// texts may have changed.
void DBGrid::updateFooter()
{
    m_footer->setVisible(m_model && m_model->hasFooter());
    m_footer->update();
}

// Ignored when no model is bound, so footers take effect only after setDataSet.
void DBGrid::setFooter(const QString& fieldName, DataSetModel::FooterKind kind, const QString& text)
{
    if (m_model)
        m_model->setFooter(fieldName, kind, text);
}

QString DBGrid::footerText(int column) const
{
    return m_model ? m_model->footerText(column) : QString();
}

// Keys carry each field's own spelling. setColumnWidth lowers them again, so the map can be read
// back and set without loss.
QMap<QString, int> DBGrid::columnWidths() const
{
    QMap<QString, int> out;
    if (!m_model)
        return out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out.insert(m_model->fieldAt(c)->name(), m_view->columnWidth(c));
    return out;
}

void DBGrid::setColumnWidths(const QMap<QString, int>& widths)
{
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        setColumnWidth(it.key(), it.value());
}

// Widths of zero or less are ignored. A width is kept even with no model or no such column, so
// applyWidths uses it once a data set with that field is bound.
void DBGrid::setColumnWidth(const QString& fieldName, int width)
{
    if (width <= 0)
        return;
    m_widths.insert(fieldName.toLower(), width);
    if (!m_model)
        return;
    const int c = m_model->columnOf(fieldName);
    if (c >= 0)
        m_view->setColumnWidth(c, width);
}

// -1 when no model is bound or the field is not one of the columns.
int DBGrid::columnWidth(const QString& fieldName) const
{
    const int c = m_model ? m_model->columnOf(fieldName) : -1;
    return c >= 0 ? m_view->columnWidth(c) : -1;
}

} // namespace sp
