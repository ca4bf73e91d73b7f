/*
 * Builds everything a bill print needs from the account database. It finds a table's columns in
 * the declared schema, or by probing the live table. From which columns exist it derives the
 * default template's header fields and line columns. It then picks a stored template or falls back
 * to that default. For a user without the price right it strips price fields from the template and
 * blanks them in the data. loadBill fills one header row and the ordered lines into memory data
 * sources, with lookup names joined in and the tax columns computed. loadBill calls lineColumns
 * itself, so the data carries cTax and cAmountNoTax exactly when the default template prints them.
 */
#include "accountdb/BillPrintData.h"

#include "accountdb/Schema.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Decimal.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sp::billprint {
namespace {

using report::BillTemplateColumn;
using report::BillTemplateField;
using report::ValueType;

using Columns = QList<QPair<QString, ValueType>>;

// Chooses a value type from the leading keyword of a schema column definition, after trimming and
// lower-casing. Double and numeric become Float; integer, bigint, smallint and the "%auto%"
// placeholder become Integer. Every other definition, dates included, stays Text.
ValueType typeOfDefinition(const QString& definition)
{
    const QString d = definition.trimmed().toLower();
    if (d.startsWith(QLatin1String("double")) || d.startsWith(QLatin1String("numeric")))
        return ValueType::Float;
    if (d.startsWith(QLatin1String("integer")) || d.startsWith(QLatin1String("bigint")) ||
        d.startsWith(QLatin1String("smallint")) || d.startsWith(QLatin1String("%auto%")))
        return ValueType::Integer;
    return ValueType::Text;
}

// The columns of a table as declared, with their value types. A table the
// schema does not declare (a bill kind added by a module of its own) is
// read from the database; its names come back as the server spells them.
Columns tableColumns(Database& db, const QString& table)
{
    Columns out;
    // The declared schema wins and is matched without regard to letter case. The first matching
    // table is returned as declared, and a declared table with no columns yields an empty list.
    for (const accountdb::schema::Table& t : accountdb::schema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) {
            for (const accountdb::schema::Column& c : t.columns)
                out.push_back({c.name, typeOfDefinition(c.definition)});
            return out;
        }
    // The table name is looked up both lower-cased and as given. When neither form is found, the
    // empty list goes back, which every caller here treats as "the kind has no such table".
    if (!db.tableNames().contains(table.toLower()) && !db.tableNames().contains(table))
        return out;
    // The always-false condition returns no rows, only the record structure, from which names and
    // types are read.
    QSqlQuery q = db.exec(QStringLiteral("select * from %1 where 1 = 0").arg(table));
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        ValueType type = ValueType::Text;
        // Only the integer and floating metatypes listed below map to a number; anything else the
        // driver reports is printed as Text.
        switch (r.field(i).metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            type = ValueType::Float;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            type = ValueType::Integer;
            break;
        default:
            break;
        }
        // The known-name list below restores the declared spelling. For example, a server name
        // "FQTY" becomes "fQty". Names outside the list keep the server's spelling.
        QString name = Field::canonicalName(r.fieldName(i));
        // The server may fold the case; the templates name columns as declared.
        static const QStringList known{
            QStringLiteral("fID"),        QStringLiteral("fSeq"),       QStringLiteral("fNo"),
            QStringLiteral("fDate"),      QStringLiteral("fQty"),       QStringLiteral("fPrice"),
            QStringLiteral("fPrePrice"),  QStringLiteral("fAmount"),    QStringLiteral("fMemo"),
            QStringLiteral("fItemID"),    QStringLiteral("fStoreID"),   QStringLiteral("fUnitID"),
            QStringLiteral("fCpID"),      QStringLiteral("fDeptID"),    QStringLiteral("fOperatorID"),
            QStringLiteral("fCreatorID"), QStringLiteral("fCheckerID"), QStringLiteral("fTaxRate"),
            QStringLiteral("fPriceNT"),   QStringLiteral("fRemarks"),   QStringLiteral("fCheckFlag"),
            QStringLiteral("fCheckDate"), QStringLiteral("fBatchNo"),   QStringLiteral("fQtyApply"),
            QStringLiteral("fPriceCost"), QStringLiteral("fNotes"),     QStringLiteral("fSourceNo"),
            QStringLiteral("fSrcNo"),     QStringLiteral("fShipDate"),  QStringLiteral("fContractNo"),
            QStringLiteral("fVersion")};
        for (const QString& k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                name = k;
        out.push_back({name, type});
    }
    return out;
}

// Case-insensitive, so a server-folded "fcpid" still counts as fCpID.
bool has(const Columns& cols, const char* name)
{
    for (const auto& c : cols)
        if (c.first.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The line tax of a bill whose amounts include tax: the amount over the tax
// factor, and the tax on that; a contract's comes from its price before
// discount. Carried far below a cent so the printed sums agree with the
// window's to the cent.
std::pair<Decimal, Decimal> lineTax(const QVariant& amount, const QVariant& prePrice, const QVariant& qty,
                                    const QVariant& taxRate, bool fromPrePrice)
{
    // Ten fractional digits keep the division error far below a cent before the caller rounds to
    // two. For example, amount 113 at rate 13 gives factor 1.13, no-tax 100 and tax 13. On the
    // pre-price path, pre-price 11.3 and quantity 10 give 10 × 10 = 100.
    constexpr int kScale = 10;
    const Decimal rate = Decimal::fromVariant(taxRate);
    const Decimal factor = Decimal(1) + rate.div(Decimal(100), kScale);
    // A rate of -100 or below makes the factor zero or negative, so both results come back as zero
    // instead of dividing by it.
    if (factor <= Decimal(0))
        return {Decimal(), Decimal()};
    const Decimal noTax = fromPrePrice
                              ? Decimal::fromVariant(prePrice).div(factor, kScale) * Decimal::fromVariant(qty)
                              : Decimal::fromVariant(amount).div(factor, kScale);
    return {noTax, (noTax * rate).div(Decimal(100), kScale)};
}

// The prefix test is case-sensitive; kinds outside purchase and sales get the generic partner
// label.
QString partnerLabel(const billkinds::KindInfo& kind)
{
    if (kind.billName.startsWith(QLatin1String("Pur")))
        return QStringLiteral("供应商");
    if (kind.billName.startsWith(QLatin1String("Sal")))
        return QStringLiteral("客户");
    return QStringLiteral("往来单位");
}

QString operatorLabel(const billkinds::KindInfo& kind)
{
    if (kind.billName.startsWith(QLatin1String("Pur")))
        return QStringLiteral("采购员");
    if (kind.billName.startsWith(QLatin1String("Sal")))
        return QStringLiteral("业务员");
    return QStringLiteral("经办人");
}

// A stored moment "yyyy-MM-dd hh:mm:ss" prints as its day.
QVariant printable(const QString& column, const QVariant& v)
{
    // Date and datetime values print as their day. A string in a column whose name ends in "Date"
    // is cut to its first ten characters when it starts with a four-two-two digit day. Anything
    // else passes through unchanged.
    if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (column.endsWith(QLatin1String("Date"), Qt::CaseInsensitive) &&
        v.metaType().id() == QMetaType::QString) {
        static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
        const QString s = v.toString();
        if (day.match(s).hasMatch())
            return s.left(10);
    }
    return v;
}

} // namespace

std::optional<PrintUser> findUser(Database& db, const QString& code)
{
    // The code is matched exactly, and only the first row is used.
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fID, fCode, fName from BasEmployee where fCode = ?"), {code});
    if (r.isEmpty())
        return std::nullopt;
    PrintUser u;
    u.id = r.first().value(0).toInt();
    u.code = r.first().value(1).toString();
    u.name = r.first().value(2).toString();
    // Administrator status comes from the exact, case-sensitive code "Admin", not from any rights
    // table.
    u.isAdmin = u.code == QLatin1String("Admin");
    return u;
}

bool seesPrices(Database& db, const billkinds::KindInfo& kind, const PrintUser& user)
{
    if (user.isAdmin)
        return true;
    // The right column is chosen by bill-name prefix. Kinds that are not purchase, sales or
    // warehouse return true before any query runs.
    QString column;
    if (kind.billName.startsWith(QLatin1String("Pur")))
        column = QStringLiteral("fViewPurPrice");
    else if (kind.billName.startsWith(QLatin1String("Sal")))
        column = QStringLiteral("fViewSalPrice");
    else if (kind.billName.startsWith(QLatin1String("Inv")))
        column = QStringLiteral("fViewCstPrice");
    else
        return true;
    // The column name is spliced into the SQL text. Any value that converts to 0, including a
    // null, hides prices.
    return db.scalar(QStringLiteral("select %1 from BasEmployee where fID = ?").arg(column), {user.id})
               .toInt() != 0;
}

QString printRefusal(Database& db, const billkinds::KindInfo& kind, qint64 id, const PrintUser& user)
{
    // Only an explicit 0 in the user's rights row for the form refuses; a user with no row for the
    // form may print.
    if (!user.isAdmin) {
        const QList<QVariantList> r =
            db.rows(QStringLiteral("select fPrint from admUserRight where fUserID = ? and fForm = ?"),
                    {user.id, kind.form()});
        if (!r.isEmpty() && r.first().value(0).toInt() == 0)
            return QStringLiteral("您没有打印权限!");
    }
    // This check applies to the administrator too: with the PrintChecked parameter set to "是", a
    // bill whose fCheckFlag is 0 is refused.
    if (db.scalar(QStringLiteral("select fValue from admParam where fCode = 'PrintChecked'")).toString() ==
            QStringLiteral("是") &&
        db.scalar(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(kind.masterTable()), {id})
                .toInt() == 0)
        return QStringLiteral("单据未审核,不能打印");
    return {};
}

namespace {
// The expense and revenue lines name an income or expense item of the chart
// in fItemID, not goods.
bool linesNameAccounts(const billkinds::KindInfo& kind)
{
    // Exact, case-sensitive names; any other kind's fItemID is read as goods.
    return kind.billName == QLatin1String("CasExpense") || kind.billName == QLatin1String("CasRevenue");
}
} // namespace

QList<BillTemplateColumn> lineColumns(Database& db, const billkinds::KindInfo& kind)
{
    // An empty column list means the kind has no line table, so nothing is printed as lines.
    const Columns cols = tableColumns(db, kind.detailTable());
    if (cols.isEmpty())
        return {};
    // Accounts and goods exclude each other, so the duplicated sCode/sName entries below never
    // both appear.
    const bool accounts = has(cols, "fItemID") && linesNameAccounts(kind);
    const bool goods = has(cols, "fItemID") && !accounts;
    // Tax columns are printed only when cTax is among the kind's price columns and the line table
    // has both a tax rate and an amount.
    const bool taxed = containsName(kind.priceColumns, QStringLiteral("cTax")) && has(cols, "fTaxRate") &&
                       has(cols, "fAmount");
    const QString qtyFmt = QStringLiteral("0.####");
    const QString priceFmt = QStringLiteral("0.####");
    const QString amountFmt = QStringLiteral("0.00");
    using S = BillTemplateColumn::Sum;
    struct Entry {
        const char* field;
        const char* label;
        int chars;
        S sum;
        bool numeric;
        QString format;
        bool present;
    };
    // The array order is the print order. Each entry's last member decides whether it is kept.
    // Sums apply only to quantities and amounts.
    const Entry entries[] = {
        {"sCode", "货品编码", 6, S::NoSum, false, {}, goods},
        {"sName", "货品名称", 8, S::NoSum, false, {}, goods},
        {"sCode", "项目编码", 6, S::NoSum, false, {}, accounts},
        {"sName", "收支项目", 8, S::NoSum, false, {}, accounts},
        {"fDesc", "摘要", 10, S::NoSum, false, {}, has(cols, "fDesc")},
        {"sSpec", "规格型号", 5, S::NoSum, false, {}, goods},
        {"sUnit1", "单位", 2, S::NoSum, false, {}, has(cols, "fUnitID")},
        {"sStore", "仓库", 4, S::NoSum, false, {}, has(cols, "fStoreID")},
        {"fQtyApply", "需求数", 4, S::Quantity, true, qtyFmt, has(cols, "fQtyApply")},
        {"fQty", "数量", 4, S::Quantity, true, qtyFmt, has(cols, "fQty")},
        {"fPrePrice", "原价", 4, S::NoSum, true, priceFmt, has(cols, "fPrePrice")},
        {"fPrice", "单价", 4, S::NoSum, true, priceFmt, has(cols, "fPrice")},
        {"fTaxRate", "税率%", 2, S::NoSum, true, QStringLiteral("0.##"), taxed},
        {"fPriceNT", "不含税价", 4, S::NoSum, true, priceFmt, has(cols, "fPriceNT")},
        {"fPriceCost", "成本价", 4, S::NoSum, true, priceFmt,
         has(cols, "fPriceCost") && kind.billName.startsWith(QLatin1String("Inv"))},
        {"fAmount", "金额", 5, S::Amount, true, amountFmt, has(cols, "fAmount")},
        {"cAmountNoTax", "不含税金额", 5, S::Amount, true, amountFmt, taxed},
        {"cTax", "税额", 4, S::Amount, true, amountFmt, taxed},
        {"fMemo", "备注", 5, S::NoSum, false, {}, has(cols, "fMemo")},
    };
    QList<BillTemplateColumn> out;
    for (const Entry& e : entries) {
        if (!e.present)
            continue;
        BillTemplateColumn c;
        c.field = QString::fromLatin1(e.field);
        c.label = QString::fromUtf8(e.label);
        c.chars = e.chars;
        c.sum = e.sum;
        c.numeric = e.numeric;
        c.displayFormat = e.format;
        out << c;
    }
    return out;
}

QList<BillTemplateField> headerFields(Database& db, const billkinds::KindInfo& kind)
{
    // Without a header table the kind gets no header fields at all.
    const Columns cols = tableColumns(db, kind.masterTable());
    if (cols.isEmpty())
        return {};
    // Every header field refers to the master data source through the "主表." prefix that loadBill's
    // header columns answer to.
    auto ref = [](const char* f) -> QString { return QStringLiteral("主表.") + QLatin1String(f); };
    QList<BillTemplateField> out;
    // Number, date and operator are added whatever the table declares; the other fields depend on
    // their columns.
    out << BillTemplateField{QStringLiteral("单据号"), ref("fNo")};
    out << BillTemplateField{QStringLiteral("日期"), ref("fDate")};
    if (has(cols, "fCpID"))
        out << BillTemplateField{partnerLabel(kind), ref("sCpName")};
    if (has(cols, "fDeptID"))
        out << BillTemplateField{QStringLiteral("部门"), ref("sDept")};
    out << BillTemplateField{operatorLabel(kind), ref("sOperator")};
    if (has(cols, "fCpID")) {
        out << BillTemplateField{QStringLiteral("联系人"), ref("sRelation")};
        out << BillTemplateField{QStringLiteral("电话"), ref("sTel")};
    }
    if (has(cols, "fShipDate"))
        out << BillTemplateField{QStringLiteral("交货日期"), ref("fShipDate")};
    if (has(cols, "fContractNo"))
        out << BillTemplateField{QStringLiteral("合同号"), ref("fContractNo")};
    // fSourceNo is preferred; fSrcNo is used only when fSourceNo is absent.
    if (has(cols, "fSourceNo"))
        out << BillTemplateField{QStringLiteral("源单号"), ref("fSourceNo")};
    else if (has(cols, "fSrcNo"))
        out << BillTemplateField{QStringLiteral("源单号"), ref("fSrcNo")};
    if (has(cols, "fRemarks"))
        out << BillTemplateField{QStringLiteral("备注"), ref("fRemarks"), true};
    return out;
}

report::BillTemplateSpec templateSpec(Database& db, const billkinds::KindInfo& kind)
{
    report::BillTemplateSpec spec;
    // Only the first company row is read. A blank fCompanyName falls back to fName, and with no
    // row the company stays empty.
    const QList<QVariantList> company = db.rows(QStringLiteral("select fCompanyName, fName from admCompany"));
    if (!company.isEmpty()) {
        spec.company = company.first().value(0).toString().trimmed();
        if (spec.company.isEmpty())
            spec.company = company.first().value(1).toString().trimmed();
    }
    spec.caption = kind.caption;
    spec.header = headerFields(db, kind);
    spec.columns = lineColumns(db, kind);
    // The creator and checker names come from the joined employee columns that loadBill adds to
    // the header.
    spec.footer << BillTemplateField{QStringLiteral("制单"), QStringLiteral("主表.sCreator")}
                << BillTemplateField{QStringLiteral("审核"), QStringLiteral("主表.sChecker")};
    return spec;
}

QByteArray defaultTemplate(Database& db, const billkinds::KindInfo& kind)
{
    report::TPRClass doc = report::buildBillTemplate(templateSpec(db, kind));
    return report::saveTemplateWithPaper(doc);
}

std::optional<ChosenTemplate> chooseTemplate(Database& db, const billkinds::KindInfo& kind,
                                             const QString& name, QString* error)
{
    // Without a name, the kind's earliest stored template by fID is taken. With a name, the
    // description must match exactly.
    const QList<QVariantList> rows =
        name.isEmpty()
            ? db.rows(QStringLiteral("select fDescription, fRptModule from admReportFile where fForm = ? "
                                     "order by fID"),
                      {kind.form()})
            : db.rows(QStringLiteral("select fDescription, fRptModule from admReportFile where fForm = ? and "
                                     "fDescription = ?"),
                      {kind.form(), name});
    if (!rows.isEmpty())
        return ChosenTemplate{rows.first().value(0).toString(), rows.first().value(1).toByteArray()};
    // A named template that is missing is an error and is never replaced by the default.
    if (!name.isEmpty()) {
        if (error)
            *error = QStringLiteral("模板不存在: %1").arg(name);
        return std::nullopt;
    }
    // The default template carries an empty name, which is how callers tell it from a stored one.
    return ChosenTemplate{QString(), defaultTemplate(db, kind)};
}

QByteArray templateForUser(const QByteArray& bytes, bool withPrices, const billkinds::KindInfo& kind)
{
    // The bytes are returned untouched when the user sees prices or the kind declares no price
    // columns.
    if (withPrices || kind.priceColumns.isEmpty())
        return bytes;
    report::TPRClass doc;
    // An unreadable template is handed back as it is rather than rejected here.
    if (!doc.LoadFromBlob(bytes))
        return bytes; // the engine will say it cannot read it
    QStringList fields = kind.priceColumns;
    // Warehouse kinds also lose fPriceCost, matching the columns loadBill blanks for the same
    // user.
    if (kind.billName.startsWith(QLatin1String("Inv")) && !containsName(fields, QStringLiteral("fPriceCost")))
        fields << QStringLiteral("fPriceCost");
    report::dropTemplateFields(doc, fields);
    const QByteArray out = report::saveTemplateWithPaper(doc);
    return out;
}

BillSources loadBill(Database& db, const billkinds::KindInfo& kind, qint64 id, bool withPrices)
{
    BillSources out;
    // Both sources exist before any check. An unknown id therefore returns sources that have
    // columns but no rows.
    out.master = std::make_unique<report::MemoryDataSource>();
    out.detail = std::make_unique<report::MemoryDataSource>();
    const Columns masCols = tableColumns(db, kind.masterTable());
    const Columns detCols = tableColumns(db, kind.detailTable());
    // A missing header table is an error, while a missing line table only leaves the lines empty.
    if (masCols.isEmpty())
        throw DbError(QStringLiteral("单据类型没有表: %1").arg(kind.billName));
    // Hidden columns keep their place in the sources but carry null values, so templates that name
    // them still resolve.
    QStringList hidden = withPrices ? QStringList() : kind.priceColumns;
    if (!withPrices && kind.billName.startsWith(QLatin1String("Inv")))
        hidden << QStringLiteral("fPriceCost");

    // --- header
    QString sql = QStringLiteral("select ");
    // The select list runs: header columns, the three employee names, the partner's four fields,
    // then the department. The extra list must follow that same order, because row values are read
    // at masCols.size() + i.
    for (const auto& c : masCols)
        sql += QStringLiteral("m.") + c.first + QStringLiteral(", ");
    QStringList extra{QStringLiteral("sOperator"), QStringLiteral("sCreator"), QStringLiteral("sChecker")};
    sql += QStringLiteral("op.fName, cr.fName, ck.fName");
    // Left joins keep the bill when an employee, partner or department row is missing; the name is
    // then null.
    QString joins = QStringLiteral(" left join BasEmployee op on op.fID = m.fOperatorID"
                                   " left join BasEmployee cr on cr.fID = m.fCreatorID"
                                   " left join BasEmployee ck on ck.fID = m.fCheckerID");
    if (has(masCols, "fCpID")) {
        sql += QStringLiteral(", cp.fCode, cp.fName, cp.fRelation, cp.fTel");
        extra << QStringLiteral("sCpCode") << QStringLiteral("sCpName") << QStringLiteral("sRelation")
              << QStringLiteral("sTel");
        joins += QStringLiteral(" left join BasCp cp on cp.fID = m.fCpID");
    }
    if (has(masCols, "fDeptID")) {
        sql += QStringLiteral(", dp.fName");
        extra << QStringLiteral("sDept");
        joins += QStringLiteral(" left join BasDept dp on dp.fID = m.fDeptID");
    }
    sql += QStringLiteral(" from ") + kind.masterTable() + QStringLiteral(" m") + joins +
           QStringLiteral(" where m.fID = ?");
    for (const auto& c : masCols)
        out.master->addColumn(c.first, c.second);
    for (const QString& e : extra)
        out.master->addColumn(e, ValueType::Text);
    const QList<QVariantList> head = db.rows(sql, {id});
    if (head.isEmpty())
        return out;
    {
        QVector<QVariant> row;
        const QVariantList& r = head.first();
        // Each header value goes through printable unless hidden; the looked-up names are never
        // hidden.
        for (int i = 0; i < masCols.size(); ++i)
            row << (containsName(hidden, masCols.at(i).first) ? QVariant()
                                                              : printable(masCols.at(i).first, r.value(i)));
        for (int i = 0; i < extra.size(); ++i)
            row << r.value(int(masCols.size()) + i);
        out.master->appendRow(row);
    }
    if (detCols.isEmpty())
        return out;

    // --- lines
    const bool accounts = has(detCols, "fItemID") && linesNameAccounts(kind);
    const bool goods = has(detCols, "fItemID") && !accounts;
    // taxed is taken from the printed line columns, so the computed tax columns exist exactly when
    // the default template would show them.
    const QList<BillTemplateColumn> printed = lineColumns(db, kind);
    bool taxed = false;
    for (const BillTemplateColumn& c : printed)
        taxed = taxed || c.field == QLatin1String("cTax");
    sql = QStringLiteral("select ");
    for (const auto& c : detCols)
        sql += QStringLiteral("d.") + c.first + QStringLiteral(", ");
    QStringList looks;
    joins.clear();
    // Lookup names are appended after the table columns in the same order that looks records, and
    // row building relies on that order.
    if (goods) {
        looks << QStringLiteral("sCode") << QStringLiteral("sName") << QStringLiteral("sSpec");
        sql += QStringLiteral("i.fCode, i.fName, i.fSpec, ");
        joins += QStringLiteral(" left join BasItem i on i.fID = d.fItemID");
    } else if (accounts) {
        looks << QStringLiteral("sCode") << QStringLiteral("sName");
        sql += QStringLiteral("i.fCode, i.fName, ");
        joins += QStringLiteral(" left join BasAccount i on i.fID = d.fItemID");
    }
    if (has(detCols, "fUnitID")) {
        looks << QStringLiteral("sUnit1");
        sql += QStringLiteral("u.fName, ");
        joins += QStringLiteral(" left join BasUnit u on u.fID = d.fUnitID");
    }
    if (has(detCols, "fStoreID")) {
        looks << QStringLiteral("sStore");
        sql += QStringLiteral("st.fName, ");
        joins += QStringLiteral(" left join BasStore st on st.fID = d.fStoreID");
    }
    // Removes the trailing ", " left by the last table column or lookup. At least one line column
    // exists, because an empty line table returned earlier.
    sql.chop(2);
    sql += QStringLiteral(" from ") + kind.detailTable() + QStringLiteral(" d") + joins +
           QStringLiteral(" where d.fID = ? order by d.fSeq");
    for (const auto& c : detCols)
        out.detail->addColumn(c.first, c.second);
    for (const QString& l : looks)
        out.detail->addColumn(l, ValueType::Text);
    if (taxed) {
        out.detail->addColumn(QStringLiteral("cAmountNoTax"), ValueType::Float);
        out.detail->addColumn(QStringLiteral("cTax"), ValueType::Float);
    }
    // Finds a line column case-insensitively, giving -1 when absent; a value fetched at -1 is an
    // empty QVariant.
    auto indexOf = [&detCols](const char* n) {
        for (int i = 0; i < detCols.size(); ++i)
            if (detCols.at(i).first.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int amountAt = indexOf("fAmount");
    const int prePriceAt = indexOf("fPrePrice"), qtyAt = indexOf("fQty"), rateAt = indexOf("fTaxRate");
    const QList<QVariantList> lines = db.rows(sql, {id});
    out.detail->reserve(int(lines.size()));
    for (const QVariantList& r : lines) {
        QVector<QVariant> row;
        for (int i = 0; i < detCols.size(); ++i)
            row << (containsName(hidden, detCols.at(i).first) ? QVariant()
                                                              : printable(detCols.at(i).first, r.value(i)));
        for (int i = 0; i < looks.size(); ++i)
            row << r.value(int(detCols.size()) + i);
        if (taxed) {
            // Tax is computed only for a user who sees prices on lines that have an amount.
            // Otherwise the two computed cells are null.
            if (withPrices && amountAt >= 0) {
                // The pre-price path is taken whenever the line table has fPrePrice, not only for
                // contracts.
                const auto [noTax, tax] = lineTax(r.value(amountAt), r.value(prePriceAt), r.value(qtyAt),
                                                  r.value(rateAt), prePriceAt >= 0);
                // Rounding to two places happens only here, after the ten-digit arithmetic in
                // lineTax.
                row << noTax.rounded(2).toVariant() << tax.rounded(2).toVariant();
            } else {
                row << QVariant() << QVariant();
            }
        }
        out.detail->appendRow(row);
    }
    return out;
}

} // namespace sp::billprint
