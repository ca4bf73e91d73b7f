/*
 * Turns the rows of the search grid into a condition with bound values for the server, a display
 * text, a description in the user's words and a client-side predicate, and resolves typed names to
 * keys. Rows first pass through prepare, which trims the values, skips the inactive rows and
 * converts each value through checkValue into a Prepared. buildCondition then appends sqlPiece,
 * textPiece and the description for each prepared row, joined by the row's combinator, while
 * clientPredicate groups the prepared rows at each "或者" and checks them with testRow. The
 * kCompares table backs the four public name and operator functions. A Prepared points into the
 * trimmed row list, so that list must outlive anything built from it.
 */
#include "framework/SearchCondition.h"

#include "platform/DataSet.h"
#include "platform/Dialect.h"
#include "shell/CommonFun.h"

#include <QRegularExpression>

namespace sp::search {

namespace {

// One entry of the comparison table; op is empty for the two empty tests, which build their SQL
// and text without it.
struct CompareInfo {
    Compare c;
    const char16_t* name;
    const char* op;
};

// Kept in the enum's order, since compareNames returns the names in table order.
const CompareInfo kCompares[] = {
    {Compare::Equal, u"等于", "="},
    {Compare::Contains, u"包含", "like"},
    {Compare::Greater, u"大于", ">"},
    {Compare::Less, u"小于", "<"},
    {Compare::GreaterEqual, u"大于等于", ">="},
    {Compare::LessEqual, u"小于等于", "<="},
    {Compare::NotEqual, u"不等于", "<>"},
    {Compare::IsEmpty, u"为空值", ""},
    {Compare::IsNotEmpty, u"不为空值", ""},
};

bool isEmptyTest(Compare c)
{
    return c == Compare::IsEmpty || c == Compare::IsNotEmpty;
}

// Doubles each single quote and wraps the text in quotes, e.g. O'Neil becomes 'O''Neil'; used only
// for the display text.
QString quoted(const QString& v)
{
    QString s = v;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The six-digit form of a stored date text, as dialect::dateText gives it on the server.
QString shortDate(const QString& stored)
{
    // Text shorter than ten characters gives an empty string, which compares below any six-digit
    // value in testRow.
    if (stored.size() < 10)
        return {};
    // Picks characters 2-3, 5-6 and 8-9, e.g. "2008-09-01" becomes "080901".
    return stored.mid(2, 2) + stored.mid(5, 2) + stored.mid(8, 2);
}

// Matches the value case-insensitively against both lists; any other text returns false and leaves
// *out unchanged.
bool readBool(const QString& v, bool* out)
{
    static const QStringList yes = {QStringLiteral("是"), QStringLiteral("1"), QStringLiteral("true"),
                                    QStringLiteral("√")};
    static const QStringList no = {QStringLiteral("否"), QStringLiteral("0"), QStringLiteral("false")};
    if (yes.contains(v, Qt::CaseInsensitive)) {
        *out = true;
        return true;
    }
    if (no.contains(v, Qt::CaseInsensitive)) {
        *out = false;
        return true;
    }
    return false;
}

bool isShortDate(const QString& v)
{
    // Exactly six digits; month and day ranges are not checked, so "089999" passes.
    static const QRegularExpression re(QStringLiteral("^\\d{6}$"));
    return re.match(v).hasMatch();
}

// The column a row is tested on: a look-up field is searched by its key field.
QString columnOf(const ConditionRow& r)
{
    // Only the first key field is used, even when a look-up field has several.
    if (r.kind == ValueKind::Lookup && !r.keyFields.isEmpty())
        return r.keyFields.first();
    return r.field;
}

// A row checked and its value converted; error set when unreadable.
struct Prepared {
    const ConditionRow* row = nullptr;
    QVariant value; // bound value
    double number = 0;
    bool flag = false;
    qint64 key = 0;
};

// Returns an error text, or an empty string when the value is usable, and fills p.value with the
// bound value. The empty tests bind nothing.
QString checkValue(const ConditionRow& r, Prepared& p)
{
    p.row = &r;
    if (isEmptyTest(r.compare))
        return {};
    if (r.compare == Compare::Contains && r.kind != ValueKind::Lookup) {
        // A non-look-up "包含" binds the lowered value passed through dialect::likeContains, to
        // match lower(column) in sqlPiece; no type check is made, so any text is accepted.
        p.value = dialect::likeContains(r.value.toLower());
        return {};
    }
    switch (r.kind) {
    case ValueKind::Text:
        p.value = r.value;
        return {};
    case ValueKind::Number: {
        bool ok = false;
        // For example "12.5" reads as 12.5, while "abc" or an empty text returns the error below.
        p.number = r.value.toDouble(&ok);
        if (!ok)
            return QStringLiteral("“%1”的查询内容“%2”不是数字").arg(r.label, r.value);
        p.value = p.number;
        return {};
    }
    case ValueKind::Date:
        if (!isShortDate(r.value))
            return QStringLiteral("“%1”的查询内容“%2”不是日期,日期格式为yyMMdd,如080901")
                .arg(r.label, r.value);
        p.value = r.value;
        return {};
    case ValueKind::Boolean:
        if (!readBool(r.value, &p.flag))
            return QStringLiteral("“%1”的查询内容“%2”应为“是”或“否”").arg(r.label, r.value);
        // Bound as 1 or 0 rather than as a bool.
        p.value = p.flag ? 1 : 0;
        return {};
    case ValueKind::Lookup: {
        bool ok = false;
        // A key that does not parse (for instance a name typed but not resolved) silently becomes
        // 0; look-up rows never give an error.
        p.key = r.key.toLongLong(&ok);
        if (!ok)
            p.key = 0;
        p.value = p.key;
        return {};
    }
    }
    return {};
}

// Builds one SQL fragment with a "?" for the value. The empty tests also treat '' as empty for
// text and date rows and 0 as empty for look-up rows, the same rules testRow uses.
QString sqlPiece(const Prepared& p)
{
    const ConditionRow& r = *p.row;
    const QString col = checkedIdentifier(columnOf(r));
    const bool textLike = r.kind == ValueKind::Text || r.kind == ValueKind::Date;
    if (r.compare == Compare::IsEmpty) {
        if (r.kind == ValueKind::Lookup)
            return QStringLiteral("(%1 is null or %1 = 0)").arg(col);
        return textLike ? QStringLiteral("(%1 is null or %1 = '')").arg(col)
                        : QStringLiteral("%1 is null").arg(col);
    }
    if (r.compare == Compare::IsNotEmpty) {
        if (r.kind == ValueKind::Lookup)
            return QStringLiteral("(%1 is not null and %1 <> 0)").arg(col);
        return textLike ? QStringLiteral("(%1 is not null and %1 <> '')").arg(col)
                        : QStringLiteral("%1 is not null").arg(col);
    }
    // "包含" on a look-up row compares the key with "=".
    const QString op = compareOperator(
        r.compare == Compare::Contains && r.kind == ValueKind::Lookup ? Compare::Equal : r.compare);
    if (r.compare == Compare::Contains && r.kind != ValueKind::Lookup) {
        // Text comparison was case-insensitive on the old server; say so here.
        const QString expr = r.kind == ValueKind::Text ? col : QStringLiteral("cast(%1 as text)").arg(col);
        return QStringLiteral("lower(%1) like ?").arg(expr) + QLatin1String(dialect::kLikeEscape);
    }
    switch (r.kind) {
    case ValueKind::Date:
        // The column is turned into its six-digit date text and compared as text with the yyMMdd
        // value, so "080901" >= "080815" holds.
        return dialect::dateText(col, dialect::DateStyle::Short) + QLatin1Char(' ') + op +
               QStringLiteral(" ?");
    case ValueKind::Text:
        // Equality tests on text lower both sides and ignore case; the order tests compare the
        // text as stored.
        if (r.compare == Compare::Equal || r.compare == Compare::NotEqual)
            return QStringLiteral("lower(%1) %2 lower(?)").arg(col, op);
        return QStringLiteral("%1 %2 ?").arg(col, op);
    default:
        return QStringLiteral("%1 %2 ?").arg(col, op);
    }
}

// The condition as the dialog has always shown it.
QString textPiece(const ConditionRow& r)
{
    // Pastes the values into the text, quoted where needed; this form is never used with bound
    // parameters.
    const QString col = columnOf(r);
    if (r.compare == Compare::IsEmpty)
        return QStringLiteral("%1 is null").arg(col);
    if (r.compare == Compare::IsNotEmpty)
        return QStringLiteral("%1 is not null").arg(col);
    const QString op = compareOperator(r.compare);
    if (r.compare == Compare::Contains && r.kind != ValueKind::Lookup)
        return r.field + QStringLiteral(" like ") + quoted(QLatin1Char('%') + r.value + QLatin1Char('%'));
    switch (r.kind) {
    case ValueKind::Lookup:
        return r.keyFields.join(QLatin1Char(',')) +
               compareOperator(r.compare == Compare::Contains ? Compare::Equal : r.compare) + r.key;
    case ValueKind::Number:
        return r.field + op + r.value;
    case ValueKind::Date:
        // The date appears in the convert(varchar(6), …, 12) form, e.g.
        // convert(varchar(6),fDate,12)>='080901'.
        return QStringLiteral("convert(varchar(6),%1,12)").arg(r.field) + op + quoted(r.value);
    default:
        return r.field + op + quoted(r.value);
    }
}

// Needs only operator<; returns -1, 0 or 1.
template <typename T> int cmp3(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Turns an ordering into the result of the comparison. "包含" reaches here only as equality on a
// look-up key; the empty tests are handled before and give false here.
bool compareResult(Compare c, int order)
{
    switch (c) {
    case Compare::Equal:
    case Compare::Contains:
        return order == 0;
    case Compare::NotEqual:
        return order != 0;
    case Compare::Greater:
        return order > 0;
    case Compare::Less:
        return order < 0;
    case Compare::GreaterEqual:
        return order >= 0;
    case Compare::LessEqual:
        return order <= 0;
    default:
        return false;
    }
}

// Tests the data set's current row against one prepared row; a field missing from the data set
// fails the test.
bool testRow(const DataSet& ds, const Prepared& p)
{
    const ConditionRow& r = *p.row;
    const Field* f = ds.findField(columnOf(r));
    if (!f)
        return false;
    const QVariant v = f->value();
    if (isEmptyTest(r.compare)) {
        // Null is empty for every kind; an empty string for text and date rows and 0 for look-up
        // rows count as empty as well.
        bool empty = v.isNull();
        if (!empty && (r.kind == ValueKind::Text || r.kind == ValueKind::Date))
            empty = v.toString().isEmpty();
        if (!empty && r.kind == ValueKind::Lookup)
            empty = v.toLongLong() == 0;
        return r.compare == Compare::IsEmpty ? empty : !empty;
    }
    if (v.isNull())
        return false; // as in SQL: a comparison with null is never true
    if (r.compare == Compare::Contains && r.kind != ValueKind::Lookup) {
        // Number and boolean rows search the field's asString text rather than the raw value; the
        // match ignores case, like the lower(...) like ? of sqlPiece.
        QString s = v.toString();
        if (r.kind == ValueKind::Number || r.kind == ValueKind::Boolean)
            s = f->asString();
        return s.contains(r.value, Qt::CaseInsensitive);
    }
    switch (r.kind) {
    case ValueKind::Text:
        if (r.compare == Compare::Equal || r.compare == Compare::NotEqual)
            return compareResult(r.compare, v.toString().compare(r.value, Qt::CaseInsensitive) == 0 ? 0 : 1);
        return compareResult(r.compare, cmp3(v.toString(), r.value));
    case ValueKind::Number:
        return compareResult(r.compare, cmp3(v.toDouble(), p.number));
    case ValueKind::Date:
        // The stored date is cut to yyMMdd and compared as text, as sqlPiece does on the server.
        return compareResult(r.compare, cmp3(shortDate(v.toString()), r.value));
    case ValueKind::Boolean:
        // Any non-zero stored value counts as true.
        return compareResult(r.compare, cmp3(int(v.toLongLong() != 0), int(p.flag)));
    case ValueKind::Lookup:
        return compareResult(r.compare == Compare::Contains ? Compare::Equal : r.compare,
                             cmp3(v.toLongLong(), p.key));
    }
    return false;
}

// Trims the values and prepares the rows that take part; error on the first unreadable one.
QList<Prepared> prepare(const QList<ConditionRow>& rows, QList<ConditionRow>& trimmed, QString* error)
{
    // Copies the rows into trimmed and trims them there; each Prepared keeps a pointer into
    // trimmed, so trimmed must not be changed afterwards.
    trimmed = rows;
    QList<Prepared> out;
    for (ConditionRow& r : trimmed) {
        r.value = r.value.trimmed();
        if (!r.active())
            continue;
        Prepared p;
        const QString e = checkValue(r, p);
        // Only the first error is kept, but rows with errors are still returned, so callers must
        // check the error before using the list.
        if (!e.isEmpty() && error->isEmpty())
            *error = e;
        out.push_back(p);
    }
    return out;
}

} // namespace

// The names for the "比较方式" drop-down.
QStringList compareNames()
{
    QStringList names;
    for (const auto& c : kCompares)
        names << QString::fromUtf16(c.name);
    return names;
}

QString compareName(Compare c)
{
    for (const auto& i : kCompares)
        if (i.c == c)
            return QString::fromUtf16(i.name);
    return {};
}

// Exact text match; on no match *out is left unchanged.
bool compareFromName(const QString& name, Compare* out)
{
    for (const auto& i : kCompares)
        if (name == QString::fromUtf16(i.name)) {
            *out = i.c;
            return true;
        }
    return false;
}

// Empty for the two empty tests, which have no operator.
QString compareOperator(Compare c)
{
    for (const auto& i : kCompares)
        if (i.c == c)
            return QString::fromLatin1(i.op);
    return {};
}

bool ConditionRow::active() const
{
    // A value of only spaces counts as no value.
    return !value.trimmed().isEmpty() || isEmptyTest(compare);
}

// Fields whose display label equals their name are skipped, since only labelled fields are
// offered.
QList<ConditionRow> rowsForDataSet(const DataSet& ds)
{
    QList<ConditionRow> rows;
    for (const Field* f : ds.fields()) {
        if (f->displayLabel() == f->name())
            continue;
        ConditionRow r;
        r.label = f->displayLabel();
        r.field = f->name();
        // A look-up field without key fields is offered by its data type instead.
        if (f->kind() == FieldKind::Lookup && !f->lookupKeyFields().isEmpty()) {
            r.kind = ValueKind::Lookup;
            r.keyFields = f->lookupKeyFields();
            r.compare = Compare::Equal;
        } else {
            switch (f->type()) {
            case FieldType::Date:
            case FieldType::DateTime:
                r.kind = ValueKind::Date;
                // A date field gives a "大于等于" row, pushed here, and a "小于等于" row, pushed below, so
                // the user can enter a range.
                r.compare = Compare::GreaterEqual;
                rows.push_back(r);
                r.compare = Compare::LessEqual;
                break;
            case FieldType::Float:
                r.kind = ValueKind::Number;
                r.compare = Compare::Equal;
                break;
            case FieldType::Integer:
                r.kind = ValueKind::Number;
                // Integer rows default to "包含", float rows to "等于".
                r.compare = Compare::Contains;
                break;
            case FieldType::Boolean:
                // Shown as 是/否 but stored as 0/1: containment would never match.
                r.kind = ValueKind::Boolean;
                r.compare = Compare::Equal;
                break;
            default:
                r.kind = ValueKind::Text;
                r.compare = Compare::Contains;
                break;
            }
        }
        rows.push_back(r);
    }
    return rows;
}

BuiltCondition buildCondition(const QList<ConditionRow>& rows)
{
    // On any unreadable value only the error is set and sql stays empty.
    BuiltCondition out;
    QList<ConditionRow> trimmed;
    const QList<Prepared> ps = prepare(rows, trimmed, &out.error);
    if (!out.error.isEmpty())
        return out;
    QString sql, text, desc;
    // Each row's combinator joins it to the next row that takes part, so the combinator of the
    // last such row is never used.
    for (int i = 0; i < ps.size(); ++i) {
        const Prepared& p = ps.at(i);
        const ConditionRow& r = *p.row;
        sql += sqlPiece(p);
        text += textPiece(r);
        desc += r.label + QLatin1Char(' ') + compareName(r.compare);
        if (!isEmptyTest(r.compare)) {
            desc += QLatin1Char(' ') + r.value;
            // Parameters are added only for rows with a placeholder, so they stay in placeholder
            // order.
            out.params << p.value;
        }
        if (i + 1 < ps.size()) {
            const bool orNext = r.combinator == kOr;
            // No parentheses are added; "A and B or C" relies on SQL reading it as (A and B) or C.
            sql += orNext ? QStringLiteral(" or ") : QStringLiteral(" and ");
            text += orNext ? QStringLiteral(" or ") : QStringLiteral(" and ");
            desc += QLatin1Char(' ') + (orNext ? kOr : kAnd) + QLatin1Char(' ');
        }
    }
    out.sql = sql;
    out.text = text;
    out.description = desc;
    return out;
}

std::function<bool(const DataSet&)> clientPredicate(const QList<ConditionRow>& rows)
{
    // Holds the trimmed rows in a shared pointer captured by the returned function, so the row
    // pointers in each Prepared stay valid as long as the function exists.
    auto held = std::make_shared<QList<ConditionRow>>();
    QString error;
    QList<Prepared> ps = prepare(rows, *held, &error);
    if (!error.isEmpty() || ps.isEmpty())
        return {};
    // Groups of rows joined by "并且", the groups joined by "或者".
    QList<QList<Prepared>> groups(1);
    for (int i = 0; i < ps.size(); ++i) {
        groups.last().push_back(ps.at(i));
        if (i + 1 < ps.size() && ps.at(i).row->combinator == kOr)
            groups.push_back({});
    }
    return [held, groups](const DataSet& ds) {
        for (const auto& g : groups) {
            bool all = true;
            for (const Prepared& p : g)
                if (!testRow(ds, p)) {
                    all = false;
                    break;
                }
            if (all)
                return true;
        }
        return false;
    };
}

// Exact label matches except for transit companies, where any label containing "运输" matches; the
// checks run in this order.
NameTable nameTableForLabel(const QString& label)
{
    if (label == QStringLiteral("客户") || label == QStringLiteral("供应商"))
        return NameTable::Partner;
    if (label.contains(QStringLiteral("运输")))
        return NameTable::Transit;
    if (label == QStringLiteral("办事处") || label == QStringLiteral("部门"))
        return NameTable::Dept;
    static const QStringList people = {QStringLiteral("业务员"), QStringLiteral("审核人"),
                                       QStringLiteral("制单人"), QStringLiteral("经办人"),
                                       QStringLiteral("仓管员"), QStringLiteral("质检员"),
                                       QStringLiteral("采购员"), QStringLiteral("领料人")};
    if (people.contains(label))
        return NameTable::Employee;
    return NameTable::None;
}

NameResolution resolveName(const QString& label, const QString& value)
{
    NameResolution res;
    const NameTable t = nameTableForLabel(label);
    // tried stays false when the label maps to no table or the value is blank.
    if (t == NameTable::None || value.trimmed().isEmpty())
        return res;
    res.tried = true;
    QString table;
    switch (t) {
    case NameTable::Partner:
        table = QStringLiteral("BasCp");
        break;
    case NameTable::Transit:
        table = QStringLiteral("BasTransit");
        break;
    case NameTable::Dept:
        table = QStringLiteral("BasDept");
        break;
    default:
        table = QStringLiteral("BasEmployee");
        break;
    }
    // Key and name from the same first match, so the name shown is the one filtered on.
    const QString base = QStringLiteral(" from %1 where lower(fName) like ?").arg(table) +
                         QLatin1String(dialect::kLikeEscape) + QStringLiteral(" order by fID limit 1");
    // The trimmed, lowered value wrapped by dialect::likeContains, so the match is a
    // case-insensitive containment.
    const QVariantList params = {dialect::likeContains(value.trimmed().toLower())};
    // The key and the name use the same where clause and fID order, so both come from the first
    // matching row.
    res.key = GetSqlValue(QStringLiteral("select fID") + base, params);
    // An empty key means no match, and the result carries the message for a person or for a unit.
    if (res.key.isEmpty()) {
        res.message = t == NameTable::Employee ? QStringLiteral("没有此人员") : QStringLiteral("没有此单位");
        return res;
    }
    res.found = true;
    res.name = GetSqlValue(QStringLiteral("select fName") + base, params);
    return res;
}

NameResolution resolveRow(ConditionRow& row)
{
    NameResolution res = resolveName(row.label, row.value);
    if (res.found) {
        row.value = res.name;
        row.key = res.key;
    }
    return res;
}

} // namespace sp::search
