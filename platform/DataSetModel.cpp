/*
 * Presents a DataSet as a flat Qt table whose columns are the visible fields, either in field
 * order or in the order given to setColumns. The constructor turns each data set signal into the
 * matching model reset, insert, remove or change notification. Every one of those notifications
 * also calls changed(), which empties the cached footer sums. Reads go through data() to the data
 * set's display text or raw value. Writes go through setData(), which moves the data set to the
 * row and may start edit mode before setting the field.
 */
#include "platform/DataSetModel.h"

#include <QColor>

namespace sp {

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds)
{
    rebuildColumns();
    // m_inReset pairs beginResetModel with endResetModel even if aboutToReset fires twice or
    // resetDone arrives alone. Columns are rebuilt before endResetModel, so views see the new
    // columns when the reset ends.
    connect(ds, &DataSet::aboutToReset, this, [this] {
        if (!m_inReset) {
            m_inReset = true;
            beginResetModel();
        }
    });
    connect(ds, &DataSet::resetDone, this, [this] {
        rebuildColumns();
        if (m_inReset) {
            m_inReset = false;
            endResetModel();
        }
        changed();
    });
    // Each signal covers a single row r, so the data set must emit the matching "done" signal
    // before the next "about to" signal.
    connect(ds, &DataSet::rowAboutToBeInserted, this, [this](int r) { beginInsertRows({}, r, r); });
    connect(ds, &DataSet::rowInserted, this, [this](int) {
        endInsertRows();
        changed();
    });
    connect(ds, &DataSet::rowAboutToBeRemoved, this, [this](int r) { beginRemoveRows({}, r, r); });
    connect(ds, &DataSet::rowRemoved, this, [this](int) {
        endRemoveRows();
        changed();
    });
    connect(ds, &DataSet::rowChanged, this, [this](int r) {
        // A row outside the current count or an empty column list sends no dataChanged, but
        // footers are still refreshed.
        if (r >= 0 && r < rowCount() && !m_cols.isEmpty())
            emit dataChanged(index(r, 0), index(r, int(m_cols.size()) - 1));
        changed();
    });
    // Clearing m_cols leaves no Field pointers into the destroyed data set; fieldAt then returns
    // nullptr everywhere.
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_cols.clear();
        endResetModel();
    });
    // The row marker in the vertical header depends on the state, so every row header is
    // refreshed.
    connect(ds, &DataSet::stateChanged, this, [this] {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
}

void DataSetModel::changed()
{
    // The cache is keyed by column index, so any change to rows or columns must clear it.
    m_footerCache.clear();
    emit footerChanged();
}

void DataSetModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_wanted = fieldNames;
    rebuildColumns();
    endResetModel();
    changed();
}

QStringList DataSetModel::columns() const
{
    QStringList out;
    for (Field* f : m_cols)
        out.append(f->name());
    return out;
}

void DataSetModel::rebuildColumns()
{
    m_cols.clear();
    if (!m_ds)
        return;
    // Names that are not found or whose field is hidden are dropped silently, so there can be
    // fewer columns than names.
    if (m_wanted.isEmpty()) {
        for (Field* f : m_ds->fields())
            if (f->visible())
                m_cols.append(f);
        return;
    }
    for (const QString& n : m_wanted)
        if (Field* f = m_ds->findField(n); f && f->visible())
            m_cols.append(f);
}

Field* DataSetModel::fieldAt(int column) const
{
    return column >= 0 && column < m_cols.size() ? m_cols.at(column) : nullptr;
}

int DataSetModel::columnOf(const QString& fieldName) const
{
    // The match ignores case and returns the first column found, or -1.
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols.at(i)->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DataSetModel::setReadOnly(bool on)
{
    m_readOnly = on;
    // Read-only mode changes flags() for every cell, so the whole table is repainted.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DataSetModel::setFooter(const QString& fieldName, FooterKind kind, const QString& text)
{
    // Keys are lower-cased, so footerKind finds a footer whatever case the caller used. A footer
    // may be kept for a field that is not currently shown.
    if (kind == NoFooter)
        m_footers.remove(fieldName.toLower());
    else
        m_footers.insert(fieldName.toLower(), Footer{kind, text});
    changed();
}

DataSetModel::FooterKind DataSetModel::footerKind(int column) const
{
    const Field* f = fieldAt(column);
    return f ? m_footers.value(f->name().toLower()).kind : NoFooter;
}

QVariant DataSetModel::footerValue(int column) const
{
    const Field* f = fieldAt(column);
    if (!f || !m_ds)
        return {};
    const Footer ft = m_footers.value(f->name().toLower());
    switch (ft.kind) {
    case NoFooter:
        return {};
    case Text:
        return ft.text;
    case Count:
        // Count is not cached: recordCount is cheap, and an inactive data set counts 0.
        return m_ds->isActive() ? m_ds->recordCount() : 0;
    case Sum:
        break;
    }
    // Only Sum reaches here. A cached sum stays valid until changed() clears it.
    if (auto it = m_footerCache.constFind(column); it != m_footerCache.constEnd())
        return *it;
    double sum = 0;
    try {
        if (m_ds->isActive()) {
            const int n = m_ds->recordCount();
            for (int r = 0; r < n; ++r) {
                const QVariant v = m_ds->valueAt(r, *f);
                if (v.isValid() && !v.isNull())
                    sum += v.toDouble();
            }
        }
    } catch (const std::exception&) {
        // A failed sum is not cached, so the next call tries again.
        return {};
    }
    m_footerCache.insert(column, sum);
    return sum;
}

QString DataSetModel::footerText(int column) const
{
    const QVariant v = footerValue(column);
    if (!v.isValid())
        return {};
    switch (footerKind(column)) {
    case Sum:
        if (!fieldAt(column)->displayFormat().isEmpty())
            return formatNumber(v.toDouble(), fieldAt(column)->displayFormat());
        {
            // Sums of floats carry binary noise; show ten places at most.
            QString s = QString::number(v.toDouble(), 'f', 10);
            // For example, 0.1+0.2 gives "0.3000000000" and becomes "0.3", and 5 gives
            // "5.0000000000", then "5.", then "5".
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
            // A tiny negative sum such as -1e-12 ends as "-0" and is shown as "0".
            return s == QLatin1String("-0") ? QStringLiteral("0") : s;
        }
    default:
        return v.toString();
    }
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // An inactive data set shows no rows, although the columns remain.
    if (parent.isValid() || !m_ds || !m_ds->isActive())
        return 0;
    return m_ds->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cols.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Views call this while painting: a broken look-up definition must show
    // an empty cell, never throw into the event loop.
    try {
        return cellData(index, role);
    } catch (const std::exception&) {
        return {};
    }
}

QVariant DataSetModel::cellData(const QModelIndex& index, int role) const
{
    const Field* f = fieldAt(index.column());
    if (!f || !m_ds || !index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Booleans show only a check box, with no text.
        if (f->type() == FieldType::Boolean)
            return {};
        return m_ds->displayTextAt(index.row(), *f);
    case Qt::EditRole:
        return m_ds->valueAt(index.row(), *f);
    case Qt::CheckStateRole:
        if (f->type() != FieldType::Boolean)
            return {};
        // Any nonzero stored value counts as checked.
        return m_ds->valueAt(index.row(), *f).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (f->type() == FieldType::Integer || f->type() == FieldType::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Columns that follow from others (names, book figures) are grey.
        if (f->readOnly())
            return QColor(0xEE, 0xEE, 0xEE);
        return {};
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const Field* f = fieldAt(section);
        if (!f)
            return {};
        if (role == Qt::DisplayRole)
            return f->displayLabel();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    // Only the current row gets a marker; every other row gets an empty string.
    if (role == Qt::DisplayRole && m_ds && section == m_ds->currentRow()) {
        // The row marker of a data grid: the current row, and whether it is being edited.
        switch (m_ds->state()) {
        case DataSet::Insert:
            return QStringLiteral("*");
        case DataSet::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("▶");
        }
    }
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    const Field* f = fieldAt(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A cell is editable only if the model, the field and the kind all allow it, and auto edit or
    // the data set's own edit mode is on.
    const bool editable = !m_readOnly && !f->readOnly() && f->kind() != FieldKind::Calculated &&
                          (m_autoEdit || (m_ds && m_ds->isEditing()));
    if (editable)
        fl |= f->type() == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Field* f = fieldAt(index.column());
    if (!f || !m_ds || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    // Check-state writes are accepted only for boolean fields; every other write must use
    // EditRole.
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && f->type() == FieldType::Boolean))
        return false;
    try {
        // The field's value belongs to the current row, so the data set moves there before
        // writing.
        if (m_ds->currentRow() != index.row())
            m_ds->moveTo(index.row());
        if (!m_ds->isEditing()) {
            // With auto edit off, edit mode is never started from here and the write is refused.
            if (!m_autoEdit)
                return false;
            m_ds->edit();
        }
        const QVariant v =
            role == Qt::CheckStateRole ? QVariant(qint64(value.toInt() == int(Qt::Checked) ? 1 : 0)) : value;
        // An unchanged value is not written, so setValue is skipped.
        if (!(f->value() == v))
            f->setValue(v);
        return true;
    } catch (const Abort&) {
        return false;
    } catch (const DataSetError& e) {
        emit errorOccurred(e.message());
    } catch (const DbError& e) {
        emit errorOccurred(e.message());
    } catch (const std::exception& e) {
        emit errorOccurred(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace sp
