/*
 * A several-line text box that mirrors one bound field and writes every edit back to it at once.
 * refresh copies the field into the box and userEdited copies the box into the field; m_refreshing
 * is set around each programmatic write, so the textChanged or field-change notification that
 * write causes returns at once instead of echoing back.
 */
#include "basedata/DBMemo.h"

#include "platform/DataSet.h"

#include <QKeyEvent>

namespace sp {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Every change to the text, typed or pasted, reaches userEdited; refresh's own writes are
    // filtered there by m_refreshing.
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
}

void DBMemo::bind(DataSource* source, const QString& fieldName)
{
    // The link calls refresh whenever the bound field or its data source changes.
    m_link.bind(this, source, fieldName, [this] { refresh(); });
}

void DBMemo::keyPressEvent(QKeyEvent* e)
{
    // Only Ctrl+Enter is handled here, by inserting the line break directly; every other key,
    // plain Enter included, goes to the base editor.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ControlModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void DBMemo::refresh()
{
    if (m_refreshing)
        return;
    Field* f = field();
    DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
    // A closed data source, a missing field or an empty data set that is not inserting shows an
    // empty box.
    const QString shown = f && ds && (!ds->isEmpty() || ds->isEditing()) ? f->asString() : QString();
    // An unchanged text is not set again, so the cursor and the undo history stay where they are.
    if (shown == toPlainText())
        return;
    m_refreshing = true;
    setPlainText(shown);
    m_refreshing = false;
}

void DBMemo::userEdited()
{
    if (m_refreshing)
        return;
    Field* f = field();
    // When there is no field or edit mode cannot be started, the box falls back to the field's
    // current value and the keystroke is lost.
    if (!f || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    QString text = toPlainText();
    // The column's width is the limit; the rest would be refused by the server.
    if (m_maxLength > 0 && text.size() > m_maxLength) {
        text.truncate(m_maxLength);
        m_refreshing = true;
        setPlainText(text);
        // Rewriting the text puts the cursor at the start, so it is moved back to the end, where
        // typing resumes.
        moveCursor(QTextCursor::End);
        m_refreshing = false;
    }
    // The field's change makes the link call refresh, which returns here, so the box is not
    // rewritten under the user's cursor.
    m_refreshing = true;
    try {
        // An emptied box stores null, not an empty string; exceptions from the write are caught so
        // they do not leave the textChanged handler.
        field()->setValue(text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    m_refreshing = false;
}

} // namespace sp
