/*
 * A combo box bound to a field through FieldLink. refresh puts the selection on the entry whose
 * key text equals the field's text. userChose, connected to activated, starts an edit and writes
 * the chosen key. m_refreshing keeps index changes made by the code from being written back.
 */
#include "framework/DBLookupCombo.h"

#include "platform/DataSet.h"

namespace sp {

DBLookupCombo::DBLookupCombo(QWidget* parent) : QComboBox(parent)
{
    // activated fires only on user interaction, not on setCurrentIndex, so refresh never writes
    // the field.
    connect(this, &QComboBox::activated, this, &DBLookupCombo::userChose);
}

void DBLookupCombo::bind(DataSource* source, const QString& fieldName)
{
    m_link.bind(this, source, fieldName, [this] { refresh(); });
}

void DBLookupCombo::setEntries(const QList<QPair<QVariant, QString>>& entries)
{
    m_refreshing = true;
    clear();
    // Index 0 is the blank entry with null data. refresh falls back to it for a null field, an
    // empty data set or a key that is not listed.
    addItem(QString(), QVariant()); // "none"
    for (const auto& e : entries)
        addItem(e.second, e.first);
    m_refreshing = false;
    refresh();
}

void DBLookupCombo::showPopup()
{
    if (m_editOnly) {
        DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
        if (!ds || !ds->isEditing())
            return;
    }
    QComboBox::showPopup();
}

void DBLookupCombo::refresh()
{
    Field* f = field();
    DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
    int index = 0;
    if (f && ds && (!ds->isEmpty() || ds->isEditing()) && !f->isNull()) {
        const QString key = f->asString();
        // Starts at 1 to skip the blank entry. Keys are compared as text, so integer and string
        // keys match.
        for (int i = 1; i < count(); ++i)
            if (itemData(i).toString() == key) {
                index = i;
                break;
            }
    }
    m_refreshing = true;
    setCurrentIndex(index);
    m_refreshing = false;
}

void DBLookupCombo::userChose(int index)
{
    if (m_refreshing)
        return;
    Field* f = field();
    // With no field, or when an edit cannot start, the combo is reset so it keeps showing what the
    // field holds.
    if (!f || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    try {
        field()->setValue(itemData(index));
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    refresh();
}

} // namespace sp
