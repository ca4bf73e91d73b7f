/*
 * Ties Qt edit widgets to fields of a DataSet through a DataSource. The source turns the data
 * set's signals into stateChange and dataChange. Each FieldLink connects its control's refresh to
 * dataChange and looks its field up by name on every use. Controls write only after startEdit,
 * which may put a browsing data set into edit mode. Flags on each control (m_writing,
 * m_committing, m_refreshing) stop the signals raised by its own write from refreshing or writing
 * back in the middle of that write.
 */
#include "platform/DBControls.h"

#include "platform/DataSet.h"
#include "platform/DateBox.h"
#include "platform/DialogHost.h"

#include <QAction>
#include <QRegularExpression>
#include <QStyle>
#include <algorithm>

namespace sp {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::setDataSet(DataSet* ds)
{
    // The old connections are dropped first, so a source moved to another data set stops reacting
    // to the previous one.
    for (const auto& c : m_links)
        disconnect(c);
    m_links.clear();
    m_ds = ds;
    if (!ds)
        return;
    // A state change emits both signals, because moving between browsing and editing changes what
    // the controls show as well as which actions are allowed.
    m_links << connect(ds, &DataSet::stateChanged, this, [this] {
        emit stateChange();
        emit dataChange();
    });
    m_links << connect(ds, &DataSet::currentRowChanged, this, &DataSource::dataChange);
    m_links << connect(ds, &DataSet::resetDone, this, &DataSource::dataChange);
    m_links << connect(ds, &DataSet::rowChanged, this, &DataSource::dataChange);
    m_links << connect(ds, &DataSet::fieldChanged, this, &DataSource::dataChange);
}

bool DataSource::startEdit()
{
    // A data set that is already editing is accepted even when autoEdit is off.
    if (!m_ds || !m_ds->isActive())
        return false;
    if (m_ds->isEditing())
        return true;
    // An empty data set is never put into edit mode, so typing into it is refused and the box
    // reverts.
    if (!m_autoEdit || m_ds->isEmpty())
        return false;
    // Only Abort and DataSetError count as a refusal; any other exception propagates.
    try {
        m_ds->edit();
    } catch (const Abort&) {
        return false;
    } catch (const DataSetError&) {
        return false;
    }
    // The real state is returned, because edit() can return without the data set ending up in edit
    // mode.
    return m_ds->isEditing();
}

// --- FieldLink ------------------------------------------------------------------

void FieldLink::bind(QObject* control, DataSource* source, const QString& fieldName,
                     const std::function<void()>& refresh)
{
    // Every connection from the old source to this control is removed, not only the refresh
    // connection.
    if (m_source)
        QObject::disconnect(m_source, nullptr, control, nullptr);
    m_source = source;
    m_field = fieldName;
    if (source)
        QObject::connect(source, &DataSource::dataChange, control, refresh);
    // The control shows the current value at once, without waiting for the next data change.
    refresh();
}

Field* FieldLink::field() const
{
    DataSet* ds = m_source ? m_source->dataSet() : nullptr;
    // The field is looked up on every call, so no Field pointer outlives a close or re-open.
    return ds && ds->isActive() ? ds->findField(m_field) : nullptr;
}

// --- DBEdit --------------------------------------------------------------------

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
}

void DBEdit::bind(DataSource* source, const QString& fieldName)
{
    m_link.bind(this, source, fieldName, [this] { refresh(); });
    // Binding can turn date mode on by name but never turns it off.
    if (isDateFieldName(fieldName))
        setDateMode(true);
}

bool DBEdit::isDateFieldName(const QString& name)
{
    static const QStringList days{QStringLiteral("fbirthday"), QStringLiteral("fintime"),
                                  QStringLiteral("fouttime"), QStringLiteral("fdatecontractbeg"),
                                  QStringLiteral("fdatecontractend")};
    // Moments kept by the program itself (update and confirm stamps) are
    // shown, not typed.
    static const QStringList stamps{QStringLiteral("fupdatedate"), QStringLiteral("fcheckdate"),
                                    QStringLiteral("ffinishdate")};
    const QString n = name.toLower();
    // Stamps are tested first because they also end in "date". So "fCheckDate" gives false, while
    // "fDate" and "fInTime" give true.
    if (stamps.contains(n))
        return false;
    return days.contains(n) || n.endsWith(QLatin1String("date"));
}

void DBEdit::setDateMode(bool on)
{
    m_dateMode = on;
    // The action and both connections are made only once; later calls only show or hide the
    // button.
    if (on && !m_calendar) {
        m_calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        m_calendar->setObjectName(QStringLiteral("acCalendar"));
        m_calendar->setToolTip(QStringLiteral("选择日期"));
        connect(m_calendar, &QAction::triggered, this, [this] {
            if (isReadOnly())
                return;
            // Text that is not a date opens the calendar at today.
            const std::optional<QDate> shown = parseTypedDate(text());
            popupCalendar(this, shown.value_or(QDate::currentDate()), [this](const QDate& d) {
                setText(d.toString(QStringLiteral("yyyy-MM-dd")));
                setModified(true);
                commitDate();
                setFocus();
            });
        });
        connect(this, &QLineEdit::editingFinished, this, [this] {
            // Testing m_dateMode here lets turning date mode off disable the commit without
            // disconnecting.
            if (m_dateMode && isModified())
                commitDate();
        });
        if (placeholderText().isEmpty())
            setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    }
    if (m_calendar)
        m_calendar->setVisible(on);
}

bool DBEdit::commitDate()
{
    // A nested call during a commit, such as editingFinished firing while focus moves, returns at
    // once and reports success.
    if (m_committing)
        return true;
    Field* f = field();
    if (!f)
        return false;
    m_committing = true;
    const QString typed = text().trimmed();
    QVariant value;
    // Empty text becomes a null value, which clears the field.
    if (!typed.isEmpty()) {
        const std::optional<QDate> d = parseTypedDate(typed);
        if (!d) {
            DialogRequest r;
            r.message = badDateMessage();
            r.caption = QStringLiteral("提示");
            r.kind = DlgKind::Warning;
            r.buttons = {DlgButton::Ok};
            dialogHost().show(r);
            // Clearing the modified flag before refresh matters: refresh skips a modified, focused
            // date box, so without it the bad text would stay.
            setModified(false);
            refresh();
            m_committing = false;
            return false;
        }
        QString day = d->toString(QStringLiteral("yyyy-MM-dd"));
        const QString held = f->asString();
        // If the field held more than a date, such as "yyyy-MM-dd hh:mm:ss", the part after the
        // first 10 characters is appended to the new day.
        if (held.size() > 10 && parseTypedDate(held.left(10)))
            day += held.mid(10);
        value = day;
    }
    setModified(false);
    // An unchanged value is not written; refresh only puts the text back in the field's own form.
    if (value.toString() != f->asString())
        writeValue(value);
    else
        refresh();
    m_committing = false;
    return true;
}

void DBEdit::setShownWhen(std::function<bool()> shown)
{
    m_shownWhen = std::move(shown);
    refresh();
}

void DBEdit::refresh()
{
    // writeValue refreshes once itself after the write, so refreshes triggered during the write
    // are skipped.
    if (m_writing)
        return;
    // A date being typed stays until it is committed.
    if (m_dateMode && hasFocus() && isModified())
        return;
    Field* f = field();
    static const QRegularExpression plainFormat(QStringLiteral("^[0#.,]+$"));
    // Only Float fields with formats made of 0, #, dot and comma, such as "#,##0.00", are
    // reformatted.
    const bool formattedNumber =
        f && f->type() == FieldType::Float && plainFormat.match(f->displayFormat()).hasMatch();
    // A number being typed is left as typed; shown, it reads to the places of
    // its format (without thousands separators, so it can be typed over).
    if (formattedNumber && hasFocus() && isModified())
        return;
    DataSet* ds = m_link.source() ? m_link.source()->dataSet() : nullptr;
    const bool hidden = m_shownWhen && !m_shownWhen();
    QString shown = f && ds && !hidden && (!ds->isEmpty() || ds->isEditing()) ? f->asString() : QString();
    if (formattedNumber && !shown.isEmpty()) {
        bool ok = false;
        const double d = f->value().toDouble(&ok);
        if (ok)
            shown = formatNumber(d, QString(f->displayFormat()).remove(QLatin1Char(',')));
    }
    // The column's width limits typing; an older, longer value is still shown
    // whole (saving it is refused with the field named).
    const int width = f ? f->maxLength() : 0;
    // The limit never falls below the shown length: with width 10 and a 12-character value, it
    // becomes 12. 32767 is QLineEdit's default maximum.
    const int limit = width > 0 ? std::max(width, int(shown.size())) : 32767;
    if (maxLength() != limit)
        setMaxLength(limit);
    if (shown != text()) {
        const int pos = cursorPosition();
        setText(shown);
        // The cursor keeps its place, clamped to the new text's length.
        setCursorPosition(std::min(pos, int(shown.size())));
    }
}

void DBEdit::userEdited(const QString& typed)
{
    // A date is written whole, when the typing is done.
    if (m_dateMode)
        return;
    // An empty box writes null rather than an empty string.
    writeValue(typed.isEmpty() ? QVariant() : QVariant(typed));
}

void DBEdit::writeValue(const QVariant& value)
{
    Field* f = field();
    // Without a field, or when editing is refused, refresh puts back what the field holds.
    if (!f || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    f = field(); // edit() may have re-read the row
    m_writing = true;
    try {
        // A refused write is swallowed, and the refresh that follows shows the value the field
        // kept.
        f->setValue(value);
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    m_writing = false;
    refresh();
}

// --- DBCheckBox -----------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::toggled, this, &DBCheckBox::userToggled);
}

void DBCheckBox::bind(DataSource* source, const QString& fieldName)
{
    m_link.bind(this, source, fieldName, [this] { refresh(); });
}

void DBCheckBox::refresh()
{
    Field* f = field();
    // The flag stops the toggled signal raised by setChecked from writing the value back.
    m_refreshing = true;
    // A null field shows as unchecked.
    setChecked(f && !f->isNull() && f->asBoolean());
    m_refreshing = false;
}

void DBCheckBox::userToggled(bool on)
{
    if (m_refreshing)
        return;
    Field* f = field();
    if (!f || !m_link.source()->startEdit()) {
        refresh();
        return;
    }
    try {
        // The field receives 1 or 0, not a bool.
        field()->setValue(on ? 1 : 0);
    } catch (const Abort&) {
    } catch (const DataSetError&) {
    }
    // The box ends up showing what the field actually holds, whether the write was accepted or
    // refused.
    refresh();
}

} // namespace sp
