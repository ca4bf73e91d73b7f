/*
 * A combo box whose edit text mirrors a bound field of the current row and writes picked or typed
 * texts back into it. A pick from the list goes through write and then emits closedUp. Typed text
 * is written only when it differs from the field. m_refreshing is set while the box changes its
 * own items or text, so the signals this raises are not taken as user input.
 */
#include "sales/DictCombo.h"

#include "platform/DataSet.h"

#include <QLineEdit>

namespace sp {

DictCombo::DictCombo(const QString& objectName, const QString& caption, QWidget* parent)
    : QComboBox(parent), m_caption(caption)
{
    setObjectName(objectName);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int index) {
        write(itemText(index));
        emit closedUp();
    });
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (field() && lineEdit()->text() != field()->asString())
            write(lineEdit()->text());
    });
}

void DictCombo::bind(DataSource* source, const QString& fieldName)
{
    m_link.bind(this, source, fieldName, [this] { refresh(); });
}

void DictCombo::setTexts(const QStringList& texts)
{
    m_refreshing = true;
    clear();
    addItems(texts);
    m_refreshing = false;
    refresh();
}

void DictCombo::choose(const QString& text)
{
    write(text);
    emit closedUp();
}

void DictCombo::refresh()
{
    Field* f = field();
    DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
    const QString shown = f && ds && (!ds->isEmpty() || ds->isEditing()) ? f->asString() : QString();
    m_refreshing = true;
    setCurrentIndex(findText(shown));
    setEditText(shown);
    m_refreshing = false;
}

void DictCombo::write(const QString& text)
{
    if (m_refreshing)
        return;
    Field* f = field();
    // When the row cannot be put into edit state, refresh shows the field's text again in place of
    // the typed one.
    if (!f || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    try {
        // A value the field rejects is dropped here, and the refresh below shows what the field
        // holds.
        f->setValue(text.trimmed());
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    refresh();
}

} // namespace sp
