#include "platform/DBGrid.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace sp {

// Paints the footer cells at the places of the view's columns.
class DBGridFooter : public QWidget {
public:
    explicit DBGridFooter(DBGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("footer"));
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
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
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect cell(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height() - 1);
            p.drawRect(cell);
            const QString text = m->footerText(c);
            if (text.isEmpty())
                continue;
            p.save();
            p.setPen(palette().color(QPalette::WindowText));
            const bool numeric = m->footerKind(c) != DataSetModel::Text;
            p.drawText(cell.adjusted(3, 0, -3, 0),
                       Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft), text);
            p.restore();
        }
    }

private:
    DBGrid* m_grid;
};

// Editors by field: a drop-down of the shown values for look-up fields (the
// choice stores the key), a date editor for date fields, the default otherwise.
class DBGridDelegate : public QStyledItemDelegate {
public:
    DBGridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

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

    static Field* fieldOf(const QModelIndex& index)
    {
        auto* m = qobject_cast<const DataSetModel*>(index.model());
        return m ? m->fieldAt(index.column()) : nullptr;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        Field* f = fieldOf(index);
        if (f && f->kind() == FieldKind::Lookup && f->lookupDataSet()) {
            DataSet* src = f->lookupDataSet();
            QStringList items;
            try {
                if (!src->isActive())
                    src->open();
                const Field& result = src->field(f->lookupResultField());
                items.reserve(src->recordCount());
                for (int r = 0; r < src->recordCount(); ++r)
                    items.append(src->valueAt(r, result).toString());
            } catch (const std::exception&) {
                return nullptr;
            }
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("lookupEditor"));
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(items);
            box->completer()->setFilterMode(Qt::MatchContains);
            box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            return box;
        }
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
            box->setCurrentText(index.data(Qt::DisplayRole).toString());
            return;
        }
        if (auto* edit = qobject_cast<QDateEdit*>(editor)) {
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
            model->setData(index, box->currentText());
            return;
        }
        if (auto* edit = qobject_cast<QDateEdit*>(editor)) {
            model->setData(index, edit->date());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    DBGrid* m_grid;
};

DBGrid::DBGrid(QWidget* parent)
    : QWidget(parent), m_view(new QTableView(this)), m_footer(new DBGridFooter(this))
{
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_view->setItemDelegate(new DBGridDelegate(this));
    m_view->installEventFilter(this);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (Field* f = m_model ? m_model->fieldAt(section) : nullptr)
            emit titleClicked(f);
    });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view);
    lay->addWidget(m_footer);
    m_footer->hide();
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSet(DataSet* ds)
{
    if (m_model) {
        m_view->setModel(nullptr);
        delete m_model;
        m_model = nullptr;
    }
    if (!ds)
        return;
    m_model = new DataSetModel(ds, this);
    m_view->setModel(m_model);
    connect(m_model, &DataSetModel::footerChanged, this, &DBGrid::updateFooter);
    connect(m_model, &DataSetModel::errorOccurred, this, &DBGrid::errorOccurred);
    connect(ds, &DataSet::currentRowChanged, this, &DBGrid::syncFromDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { syncFromDataSet(dataSet()->currentRow()); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                DataSet* d = dataSet();
                if (m_syncing || !d || !cur.isValid() || cur.row() == d->currentRow())
                    return;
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
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QModelIndex& i : deselected.indexes())
                    if (!m_view->selectionModel()->isRowSelected(i.row(), {}))
                        m_selectionOrder.removeAll(i.row());
                for (const QModelIndex& i : selected.indexes())
                    if (!m_selectionOrder.contains(i.row()))
                        m_selectionOrder.append(i.row());
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_selectionOrder.clear(); });
    updateFooter();
    syncFromDataSet(ds->currentRow());
}

Field* DBGrid::currentField() const
{
    return m_model ? m_model->fieldAt(m_view->currentIndex().column()) : nullptr;
}

void DBGrid::setMultiSelect(bool on)
{
    m_view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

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

void DBGrid::updateFooter()
{
    m_footer->setVisible(m_model && m_model->hasFooter());
    m_footer->update();
}

void DBGrid::setFooter(const QString& fieldName, DataSetModel::FooterKind kind, const QString& text)
{
    if (m_model)
        m_model->setFooter(fieldName, kind, text);
}

QString DBGrid::footerText(int column) const
{
    return m_model ? m_model->footerText(column) : QString();
}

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

void DBGrid::setColumnWidth(const QString& fieldName, int width)
{
    if (!m_model)
        return;
    const int c = m_model->columnOf(fieldName);
    if (c >= 0 && width > 0)
        m_view->setColumnWidth(c, width);
}

int DBGrid::columnWidth(const QString& fieldName) const
{
    const int c = m_model ? m_model->columnOf(fieldName) : -1;
    return c >= 0 ? m_view->columnWidth(c) : -1;
}

} // namespace sp
