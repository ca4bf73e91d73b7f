#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <functional>

namespace sp {
class DataSet;
class Field;

// What bound edit controls share about their data set: the automatic editing
// switch (typing in a control of a browsing data set starts edit mode) and
// one signal for every state change and one for every data change (a move, a
// re-read, a field written), so a window can keep its actions in step.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return m_ds; }
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    // Makes the data set editable for a control about to write to it: true
    // when it already is, or when automatic editing put it into edit mode.
    bool startEdit();

signals:
    void stateChange();
    void dataChange();

private:
    QPointer<DataSet> m_ds;
    bool m_autoEdit = true;
    QList<QMetaObject::Connection> m_links;
};

// A control's tie to one field of a data source's current row.
class FieldLink {
public:
    // Calls refresh now and on every data change of the source.
    void bind(QObject* control, DataSource* source, const QString& fieldName,
              const std::function<void()>& refresh);
    Field* field() const; // nullptr while the data set is closed or lacks the field
    DataSource* source() const { return m_source; }
    const QString& fieldName() const { return m_field; }

private:
    QPointer<DataSource> m_source;
    QString m_field;
};

// A one-line edit box showing one field of the current row. Typing writes the
// field at once; a refused value (validation, a read-only data set) puts the
// shown text back.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    const QString& fieldName() const { return m_link.fieldName(); }
    Field* field() const { return m_link.field(); }

    // A date field: a calendar drops down from the button in the box, and
    // what is typed is written on Enter or leaving, as "yyyy-MM-dd" (a time
    // the field held is kept), or refused with "日期格式不正确". Fields whose
    // name ends in "Date" and the employees' day fields are dates by
    // themselves when bound.
    void setDateMode(bool on);
    bool dateMode() const { return m_dateMode; }
    static bool isDateFieldName(const QString& fieldName);
    // Writes the typed text of a date field; false after saying it is no date.
    bool commitDate();
    // The value is shown only while shown() holds (an empty box otherwise),
    // for values that mean nothing in some states of the row.
    void setShownWhen(std::function<bool()> shown);

private:
    void refresh();
    void userEdited(const QString& text);
    void writeValue(const QVariant& value);
    FieldLink m_link;
    bool m_writing = false;
    bool m_dateMode = false;
    bool m_committing = false;
    QAction* m_calendar = nullptr;
    std::function<bool()> m_shownWhen;
};

// A check box bound to a boolean field.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    Field* field() const { return m_link.field(); }

private:
    void refresh();
    void userToggled(bool on);
    FieldLink m_link;
    bool m_refreshing = false;
};

} // namespace sp
