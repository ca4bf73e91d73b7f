#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace sp {
class DataSet;
class Field;

// The condition logic of the search dialog, kept apart from its grid so it
// runs without a screen: the rows of the grid, the condition they make for
// the server (values bound, never pasted into the text) and the same test
// on the rows already held by a data set.
namespace search {

enum class ValueKind { Text, Number, Date, Boolean, Lookup };

// The comparisons of "比较方式", in the order the drop-down offers them.
enum class Compare { Equal, Contains, Greater, Less, GreaterEqual, LessEqual, NotEqual, IsEmpty, IsNotEmpty };

QStringList compareNames();
QString compareName(Compare c);
// False when the text is no comparison of the list.
bool compareFromName(const QString& name, Compare* out);
// The operator shown in the condition text ("=", "like", ">=" ...).
QString compareOperator(Compare c);

inline const QString kAnd = QStringLiteral("并且");
inline const QString kOr = QStringLiteral("或者");

// One grid row.
struct ConditionRow {
    QString label;         // "查询项目"
    QString field;         // the field searched (for a look-up field, its name)
    QStringList keyFields; // a look-up field's key fields, searched by the row's key
    ValueKind kind = ValueKind::Text;
    Compare compare = Compare::Contains;
    QString value;                     // "查询内容"
    QString key = QStringLiteral("0"); // RowKeys entry: fID of a resolved name
    QString combinator = kAnd;         // "组合方式"

    // A row takes part when it holds a value or asks for (non-)empty values.
    bool active() const;
};

// The rows a data set offers: one per labelled field (a field whose display
// label differs from its name), two for a date field ("大于等于" and "小于等于").
QList<ConditionRow> rowsForDataSet(const DataSet& ds);

struct BuiltCondition {
    QString sql;         // condition over the data set's result columns with "?" placeholders
    QVariantList params; // the values, in placeholder order
    QString text;        // the condition in the old display form: fName like '%abc%' and ...
    QString description; // in the user's words: 品名 包含 abc 并且 ...
    QString error;       // a value that is no number / no yyMMdd date: the condition is not built
    bool isEmpty() const { return sql.isEmpty(); }
};

// Values are trimmed first. Rows without a value add nothing; the combinator
// of the last row taking part is dropped. "并且" binds tighter than "或者",
// as in SQL, and the client test follows the same grouping.
BuiltCondition buildCondition(const QList<ConditionRow>& rows);

// The same condition tested on a data set's rows (its current or probed row).
// Empty function when no row takes part or a value is unreadable.
std::function<bool(const DataSet&)> clientPredicate(const QList<ConditionRow>& rows);

// Typed names: a partner, transit company, department or employee name
// resolved to its fID (first by key among the names containing the text).
enum class NameTable { None, Partner, Transit, Dept, Employee };
NameTable nameTableForLabel(const QString& label);

struct NameResolution {
    bool tried = false; // the label names one of the four tables
    bool found = false;
    QString key;     // fID
    QString name;    // the full name found
    QString message; // "没有此单位" / "没有此人员" when not found
};
// Looks the value up on the data module's connection (GetSqlValue: a failing
// query reads as not found).
NameResolution resolveName(const QString& label, const QString& value);
// Resolves the row's value in place: on success the value becomes the full
// name and the key its fID; otherwise value and key stay as they were.
NameResolution resolveRow(ConditionRow& row);

} // namespace search
} // namespace sp
