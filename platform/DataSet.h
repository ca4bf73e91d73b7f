#pragma once
#include "platform/Database.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sp {

// A silent abort: thrown by an event handler (or by a failed check after the
// user was already told why) to stop the current action without a further
// message. Action handlers catch it and do nothing.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

// Misuse of a data set (an unknown field, a write while browsing, a required
// field left empty). The message is meant for the user.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class DataSet;

enum class FieldType { Unknown, String, Integer, Float, Boolean, Date, DateTime, Blob };
enum class FieldKind { Data, Lookup, Calculated };

// One column of a data set. Data fields come from the query; look-up fields
// show a value of another data set found through key fields of this one;
// calculated fields are filled by the data set's onCalcFields handler.
class Field {
public:
    const QString& name() const { return m_name; }
    // A look-up field without a type of its own has the type of its result field.
    FieldType type() const;
    FieldKind kind() const { return m_kind; }
    bool isData() const { return m_kind == FieldKind::Data; }
    int index() const { return m_index; }
    DataSet& dataSet() const { return *m_ds; }

    // Presentation, kept across close and reopen.
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    Field& setDisplayLabel(const QString& label)
    {
        m_label = label;
        return *this;
    }
    bool visible() const { return m_visible; }
    Field& setVisible(bool v)
    {
        m_visible = v;
        return *this;
    }
    // Number format: "0", "0.00", "#,##0.00", "0.####", "#,##0" ("#" an optional digit).
    const QString& displayFormat() const { return m_format; }
    Field& setDisplayFormat(const QString& f)
    {
        m_format = f;
        return *this;
    }
    // Read-only fields are not edited through views; the program may still set them.
    bool readOnly() const { return m_readOnly; }
    Field& setReadOnly(bool v)
    {
        m_readOnly = v;
        return *this;
    }
    bool required() const { return m_required; }
    Field& setRequired(bool v)
    {
        m_required = v;
        return *this;
    }
    // The width of a text column of the update table in characters; 0 when
    // the column has none (or the field is not written).
    int maxLength() const { return m_maxLength; }
    int displayWidth() const { return m_width; }
    Field& setDisplayWidth(int w)
    {
        m_width = w;
        return *this;
    }
    Field& setType(FieldType t)
    {
        m_type = t;
        m_typeFixed = true;
        return *this;
    }
    // A data field that has the name of an update-table column but comes from
    // a joined table ("b.fName") must be kept out of the generated writes.
    Field& setWritable(bool v)
    {
        m_writableWanted = v;
        return *this;
    }
    // True when posts write this field to the update table.
    bool inUpdate() const { return m_inUpdate; }

    // Look-up definition.
    const QStringList& lookupKeyFields() const { return m_keyFields; }
    DataSet* lookupDataSet() const { return m_lookupDs; }
    const QStringList& lookupKeys() const { return m_lookupKeys; }
    const QString& lookupResultField() const { return m_lookupResult; }

    // Events. onValidate receives the new value before it is stored and may
    // refuse it by throwing (Abort after telling the user, or DataSetError).
    std::function<void(Field&, const QVariant& newValue)> onValidate;
    std::function<void(Field&)> onChange;
    // Replaces the shown text of a value (a flag shown as "已审核", a kind as "客户").
    std::function<QString(const Field&, const QVariant& value)> onGetText;

    // Value of the current row (the row being edited in edit/insert state).
    QVariant value() const;
    void setValue(const QVariant& v);
    void clear() { setValue(QVariant()); }
    bool isNull() const;
    QString asString() const;
    // Stored date texts ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss") read back; invalid when empty or malformed.
    QDate asDate() const;
    QDateTime asDateTime() const;
    double asFloat() const;
    qint64 asInteger() const;
    bool asBoolean() const;
    // The value as shown to the user: numbers through displayFormat, booleans as 是/否.
    QString displayText() const;
    // The value the current row had when it was read or last written.
    QVariant oldValue() const;

    // Converts a value to what this field stores (dates as text, booleans as 0/1).
    QVariant normalise(const QVariant& v) const;
    QString format(const QVariant& v) const;

    // Adds the names in a text (select statements, CREATE TABLE scripts) to
    // the dictionary from which the stored case of column names is recovered;
    // PostgreSQL hands back every unquoted name in lower case.
    static void registerCanonicalNames(const QString& text);
    static QString canonicalName(const QString& name);

private:
    friend class DataSet;
    Field(DataSet* ds, const QString& name, FieldKind kind, FieldType type);

    DataSet* m_ds;
    QString m_name;
    FieldKind m_kind;
    FieldType m_type;
    bool m_typeFixed = false;
    int m_index = -1; // position in fields()
    int m_slot = -1;  // position in a row's values (-1 for look-ups)
    QString m_label;
    bool m_visible = true;
    QString m_format;
    bool m_readOnly = false;
    bool m_required = false;
    int m_width = 0;
    int m_maxLength = 0;
    bool m_writableWanted = true;
    bool m_inUpdate = false;
    bool m_fromQuery = false;
    bool m_defined = false; // defined by the program, must come back from the query
    QStringList m_keyFields;
    DataSet* m_lookupDs = nullptr;
    QStringList m_lookupKeys;
    QString m_lookupResult;
    QString m_lookupSql;
};

// Formats a number with a display format ("#,##0.00", "0.####" ...).
QString formatNumber(double value, const QString& format);

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text starts with the searched value
};

// A query-backed table of rows with a current row, browse/edit/insert states and
// events, the layer the forms are written on. Rows are read whole into memory
// on open. Writes go to one update table through generated, parameterised
// statements: at once on each post and delete (Immediate), or collected and
// written in one transaction by applyUpdates() (CachedUpdates).
//
// A master-data window:
//     DataSet q(db);
//     q.setSql("select a.*, b.fName fUnit from BasItem a left join BasUnit b on a.fUnitID = b.fID");
//     q.setUpdateTable("BasItem", {"fID"});          // fUnit is not a BasItem column: never written
//     q.setKeyGenerator([](DataSet& d) { return d.database().scalar("select coalesce(max(fID),0)+1 from
//     BasItem"); }); q.beforePost = [](DataSet& d) { if (d["fCode"].isNull()) { showTip("编码不能为空");
//     return false; } return true; }; q.open(); q.append(); q["fCode"].setValue("A01"); q.post();   // fID
//     filled, retried on collision
// Bill lines, written together with their header:
//     lines.setUpdateMode(DataSet::CachedUpdates);
//     header.onKeyChanged = [&](DataSet&, const QVariantList&) { /* give the lines the new fID */ };
//     db.transact([&] { header.applyUpdates(true); lines.applyUpdates(true); });
//     header.commitUpdates(); lines.commitUpdates();
// Handlers stop an action by returning false or throwing Abort; post(),
// remove() and the rest then throw Abort to their caller, which ignores it.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    enum UpdateMode { Immediate, CachedUpdates };
    enum RowStatus { Unmodified, Modified, Inserted };
    using Hook = std::function<void(DataSet&)>;
    // Before-hooks abort the action by returning false or throwing Abort.
    using CheckHook = std::function<bool(DataSet&)>;

    explicit DataSet(Database& db, QObject* parent = nullptr);
    ~DataSet() override;

    Database& database() const { return m_db; }

    // The select statement with positional "?" parameters. Takes effect at the next open.
    void setSql(const QString& sql, const QVariantList& params = {});
    const QString& sql() const { return m_sql; }
    void setParams(const QVariantList& params) { m_params = params; }
    // A condition on the result columns applied by the server at the next
    // open or refresh, the select being read as a derived table; orderBy
    // (result column names) orders the filtered rows. An empty condition
    // removes it. Values go in params, never into the condition text.
    void setSqlFilter(const QString& condition, const QVariantList& params = {}, const QString& orderBy = {});
    const QString& sqlFilter() const { return m_sqlFilter; }
    const QVariantList& params() const { return m_params; }

    // The table posts and deletes write to, and its key columns (which
    // identify a row in UPDATE and DELETE and are returned after INSERT).
    void setUpdateTable(const QString& table, const QStringList& keyFields);
    const QString& updateTable() const { return m_table; }
    const QStringList& keyFields() const { return m_keyFields; }
    void setUpdateMode(UpdateMode mode);
    UpdateMode updateMode() const { return m_mode; }
    // Computes a fresh client-side key (max + 1 and the like) for a single key
    // field. Used when a row is inserted with an empty key and again when the
    // insert finds the key taken by another user meanwhile.
    void setKeyGenerator(std::function<QVariant(DataSet&)> gen) { m_keyGen = std::move(gen); }
    bool hasKeyGenerator() const { return bool(m_keyGen); }
    // Sets the key field of the current (edited) row from the key generator.
    void generateKey();

    // Field definitions. Before open they describe fields the query will
    // return (label, format, type) or add look-up and calculated fields; the
    // definitions survive close and reopen.
    Field& defineField(const QString& name, FieldType type = FieldType::Unknown);
    Field& addCalcField(const QString& name, FieldType type);
    Field& addLookupField(const QString& name, const QStringList& keyFields, DataSet* lookup,
                          const QStringList& lookupKeys, const QString& resultField);
    // A look-up into a select of its own (opened on first use, reopened by refreshLookups()).
    Field& addLookupField(const QString& name, const QString& keyField, const QString& lookupSql,
                          const QString& lookupKey, const QString& resultField);
    void refreshLookups();

    void open();
    // Refused (DataSetError) while cached updates are pending: the window
    // must apply or cancel them first, so that nothing vanishes unsaved.
    void close();
    // Re-reads the rows and returns to the row with the same key (or the same
    // position when there is no key). Refused while editing or with pending cached updates.
    void refresh();
    bool isActive() const { return m_state != Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == Edit || m_state == Insert; }

    QList<Field*> fields() const;
    int fieldCount() const { return int(m_fields.size()); }
    Field* findField(const QString& name) const;
    Field& field(const QString& name) const; // throws DataSetError when missing
    Field& field(int index) const { return *m_fields.at(size_t(index)); }
    Field& operator[](const QString& name) const { return field(name); }
    QVariant value(const QString& name) const { return field(name).value(); }
    void setValue(const QString& name, const QVariant& v) { field(name).setValue(v); }

    // Navigation over the rows that pass the filter.
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int currentRow() const { return m_cur; } // 0-based, -1 when empty
    int recNo() const { return m_cur + 1; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isFirst() const { return m_cur <= 0; }
    bool isLast() const { return m_cur < 0 || m_cur == int(m_view.size()) - 1; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // Editing. A pending edit is posted before moving, inserting or appending.
    void edit();
    void insert(); // before the current row
    void append(); // after the last row
    void post();
    bool tryPost(); // post(), false when aborted by a handler (Abort)
    void cancel();
    void remove();
    bool modified() const { return m_modified; }
    RowStatus rowStatus() const;

    // Cached updates.
    bool hasPendingUpdates() const;
    int pendingUpdateCount() const;
    // Writes every pending delete, update and insert in one transaction (a
    // savepoint inside an open one). On failure everything written is rolled
    // back, the error is thrown and the cache is kept for another try. With
    // keepCache the rows stay pending until commitUpdates(), so that an outer
    // transaction that fails later can be tried again too.
    void applyUpdates(bool keepCache = false);
    void commitUpdates();
    void cancelUpdates();

    // Client-side filter: only rows for which fn returns true are shown.
    // Field values read inside fn are those of the row being tested.
    void setFilter(std::function<bool(const DataSet&)> fn);
    void clearFilter() { setFilter({}); }
    bool isFiltered() const { return bool(m_filter); }

    // Orders the rows in memory by the fields (";"-separated), empty values
    // first, numbers by value, texts by character code; the current row stays
    // current. Lasts until the next open or refresh.
    void sortBy(const QString& fields, bool descending = false);

    // Finds the first row (from the top) whose fields equal the values and
    // makes it current. fields may name several fields separated by ";",
    // values is then a QVariantList.
    bool locate(const QString& fields, const QVariant& values, LocateOptions options = {});
    // The row index found as by locate(), without moving; -1 when none.
    int find(const QString& fields, const QVariant& values, LocateOptions options = {}) const;
    // Value of resultField in the first row whose key fields match; no move.
    QVariant lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultField) const;

    // Values of any row, for views and reports (the edit buffer for the current row).
    QVariant valueAt(int row, const Field& f) const;
    QVariant valueAt(int row, const QString& fieldName) const { return valueAt(row, field(fieldName)); }
    QString displayTextAt(int row, const Field& f) const { return f.format(valueAt(row, f)); }

    // Suspends the signals bound views listen to; events still run.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Events (a single handler each, as in the forms they replace; a derived
    // form that wants to keep its base's handler wraps it).
    Hook beforeOpen, afterOpen, beforeClose, afterClose;
    CheckHook beforeInsert, beforeEdit, beforePost, beforeCancel, beforeDelete, beforeScroll;
    Hook afterInsert, afterEdit, afterPost, afterCancel, afterDelete, afterScroll;
    Hook onNewRecord, onCalcFields;
    // Run inside the transaction of an immediate post or delete, just before
    // the row's statement: the place to lock related rows and check them
    // again, so the check and the write see the same data. Throwing aborts
    // the write with nothing written.
    Hook whilePosting, whileDeleting;
    // After an insert found its key taken and a new key was generated (the
    // old key values are given), so dependent rows can follow the new key.
    std::function<void(DataSet&, const QVariantList& oldKey)> onKeyChanged;

    // Maximum number of fresh keys tried when inserts collide.
    static constexpr int kKeyRetries = 20;

signals:
    // For views: sent after the change unless controls are disabled.
    void stateChanged(sp::DataSet::State state);
    void aboutToReset();
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void fieldChanged(sp::Field* field);

private:
    friend class Field;
    struct Row {
        QVector<QVariant> v;    // data fields then calculated fields
        QVector<QVariant> orig; // data fields as on the server (empty for new rows)
        RowStatus status = Unmodified;
    };
    struct DeletedRow {
        Row row;
        int storagePos;
    };

    const QVector<QVariant>* activeValues() const;
    QVariant fieldValue(const Field& f, const QVector<QVariant>* vals) const;
    void writeField(Field& f, const QVariant& v);
    Field* makeField(const QString& name, FieldKind kind, FieldType type);
    void renumberFields();
    void checkActive() const;
    void checkBrowseMode(); // posts a pending edit
    void doScroll(int newRow, bool force = false);
    void setState(State s);
    void calcRow(QVector<QVariant>& vals);
    bool passes(const QVector<QVariant>& vals) const;
    void rebuildView();
    void resetNotify();
    void ensureLookupOpen(const Field& f) const;
    int findIn(const QList<const Field*>& fs, const QVariantList& vals, LocateOptions o) const;
    QList<const Field*> fieldList(const QString& names) const;
    void insertRowAt(int viewPos);
    void beginInsert(bool atEnd);
    void removeViewRow(int viewPos);
    bool runCheck(const CheckHook& h);
    void runHook(const Hook& h);
    void loadUpdateColumns();
    void inferTypes();

    // Writing.
    void writeInsert(Row& row);
    void writeUpdate(const Row& row);
    void writeDelete(const Row& row);
    static void appendMatch(QStringList& where, QVariantList& params, const QString& column,
                            const QVariant& value);
    bool keyExists(const QVariantList& key) const;
    [[noreturn]] void throwConflict(const QVariantList& key) const;
    QVariantList keyValues(const QVector<QVariant>& vals) const;
    void insertOnce(QVector<QVariant>& vals);
    void insertWithRetry(QVector<QVariant>& vals);
    int keySlot() const;

    Database& m_db;
    QString m_sql;
    QVariantList m_params;
    QHash<QString, QString> m_sqlNames; // lower-case -> as written in the select
    QString m_sqlFilter;
    QVariantList m_sqlFilterParams;
    QString m_sqlFilterOrder;
    QString m_table;
    QStringList m_keyFields;
    QHash<QString, bool> m_tableColumns;       // lower-case names of the update table
    QHash<QString, FieldType> m_declaredTypes; // SQLite: declared types of the update table
    QHash<QString, int> m_columnWidths;        // lower-case name -> varchar width of the update table
    UpdateMode m_mode = Immediate;
    std::function<QVariant(DataSet&)> m_keyGen;

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, Field*> m_byName; // lower-case name
    int m_dataCount = 0;
    int m_calcCount = 0;
    std::vector<std::unique_ptr<DataSet>> m_ownedLookups;

    std::vector<Row> m_rows;
    std::vector<int> m_view; // storage positions of the rows that pass the filter
    std::vector<DeletedRow> m_deleted;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = Inactive;
    QVector<QVariant> m_buf;
    bool m_modified = false;
    int m_insertStorage = -1; // storage position of the row being inserted

    std::function<bool(const DataSet&)> m_filter;
    mutable const QVector<QVariant>* m_probe = nullptr;
    QVector<QVariant>* m_calcRow = nullptr;
    int m_disabled = 0;
    bool m_pendingReset = false;
    quint64 m_version = 0;
    // Look-up index: key text -> row, rebuilt when the data set changes.
    mutable QHash<QString, QHash<QString, int>> m_index;
    mutable quint64 m_indexVersion = ~0ULL;
};

} // namespace sp
