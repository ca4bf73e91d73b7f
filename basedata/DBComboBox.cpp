/*
 * A combo box bound to one dataset field: each item's data holds the stored value and its text the
 * shown one. refresh selects the item that matches the field. userChose writes a user's choice
 * back. m_refreshing keeps index changes made in code from being written to the field.
 */
#include "basedata/DBComboBox.h"

#include "platform/DataSet.h"

namespace sp {

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent)
{
    // activated fires only for choices the user makes, so setCurrentIndex elsewhere never writes
    // the field. choose calls userChose itself to get the same effect from code.
    connect(this, &QComboBox::activated, this, &DBComboBox::userChose);
}

void DBComboBox::bind(DataSource* source, const QString& fieldName)
{
    m_link.bind(this, source, fieldName, [this] { refresh(); });
}

void DBComboBox::fillFromRows(const QList<QVariantList>& rows)
{
    m_refreshing = true;
    clear();
    // Column 0 of each row becomes the item data and column 1 the shown text.
    for (const QVariantList& r : rows)
        addItem(r.value(1).toString(), r.value(0));
    m_refreshing = false;
    refresh();
}

void DBComboBox::choose(int index)
{
    setCurrentIndex(index);
    userChose(index);
}

void DBComboBox::refresh()
{
    Field* f = field();
    DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
    int index = -1;
    // The selection is cleared to -1 when unbound, when the dataset is empty and not editing, or
    // when the field is null.
    if (f && ds && (!ds->isEmpty() || ds->isEditing()) && !f->isNull()) {
        const QString shown = f->asString();
        for (int i = 0; i < count() && index < 0; ++i) {
            const QVariant data = itemData(i);
            // Items without data are matched on their text.
            if ((data.isValid() ? data.toString() : itemText(i)) == shown)
                index = i;
        }
    }
    m_refreshing = true;
    setCurrentIndex(index);
    m_refreshing = false;
}

void DBComboBox::userChose(int index)
{
    if (m_refreshing)
        return;
    Field* f = field();
    // When no item is chosen or editing cannot start, the box goes back to the field's current
    // value.
    if (!f || index < 0 || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    const QVariant data = itemData(index);
    try {
        field()->setValue(data.isValid() ? data : QVariant(itemText(index)));
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    // Any Abort or DataSetError from setValue is swallowed, and this refresh then shows the value
    // the field kept.
    refresh();
}

} // namespace sp
