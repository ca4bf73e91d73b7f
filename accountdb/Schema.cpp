#include "accountdb/Schema.h"

#include "platform/Database.h"
#include "platform/Dialect.h"

namespace sp::accountdb::schema {
namespace {

// "fName varchar(50) not null default ''" -> name and definition.
Column c(const QString& spec, int since = 1)
{
    const qsizetype blank = spec.indexOf(QLatin1Char(' '));
    return Column{spec.left(blank), spec.mid(blank + 1), since};
}

// Shorthands for the column kinds used over and over. Texts that take part in
// keys or comparisons (codes, numbers, batch numbers) are NOT NULL with ''
// for empty, so that rows match without coalesce; quantities, prices and
// amounts are doubles so both backends hand back numbers.
QString txt(const char* name, int width)
{
    return QStringLiteral("%1 varchar(%2) default ''").arg(QLatin1String(name)).arg(width);
}
QString key(const char* name, int width)
{
    return QStringLiteral("%1 varchar(%2) not null default ''").arg(QLatin1String(name)).arg(width);
}
QString num(const char* name)
{
    return QStringLiteral("%1 double precision default 0").arg(QLatin1String(name));
}
QString flag(const char* name, int dflt = 0)
{
    return QStringLiteral("%1 smallint not null default %2").arg(QLatin1String(name)).arg(dflt);
}
QString day(const char* name)
{
    return QStringLiteral("%1 varchar(10)").arg(QLatin1String(name));
}
QString moment(const char* name)
{
    return QStringLiteral("%1 varchar(19)").arg(QLatin1String(name));
}
QString integer(const char* name)
{
    return QStringLiteral("%1 integer").arg(QLatin1String(name));
}

// The columns every code-tree master table has (fID assigned by the client).
std::vector<Column> treeColumns(bool parentCode = true)
{
    std::vector<Column> cols{c(QStringLiteral("fID integer not null primary key")),
                             c(QStringLiteral("fParentID integer not null default 0"))};
    if (parentCode)
        cols.push_back(c(key("fParentCode", 50)));
    cols.push_back(c(key("fCode", 50)));
    cols.push_back(c(key("fName", 50)));
    return cols;
}

void add(std::vector<Column>& cols, std::initializer_list<QString> specs, int since = 1)
{
    for (const QString& s : specs)
        cols.push_back(c(s, since));
}

Table table(const QString& name, std::vector<Column> cols, QStringList constraints = {}, int since = 1)
{
    return Table{name, std::move(cols), std::move(constraints), since};
}

// Bill header: the columns the bill base reads and writes, then the bill's own.
Table billMas(const QString& bill, std::initializer_list<QString> extra, QStringList constraints = {})
{
    std::vector<Column> cols{c(QStringLiteral("fID bigint not null primary key")),
                             c(key("fNo", 20)),
                             c(moment("fDate")),
                             c(flag("fCheckFlag")),
                             c(moment("fCheckDate")),
                             c(QStringLiteral("fCheckerID integer not null default 0")),
                             c(QStringLiteral("fCreatorID integer not null default 0")),
                             c(QStringLiteral("fOperatorID integer not null default 0")),
                             c(num("fAmount"))};
    add(cols, extra);
    constraints.prepend(QStringLiteral("unique (fNo)"));
    return table(bill + QStringLiteral("Mas"), std::move(cols), constraints);
}

// Bill lines, keyed by (fID, fSeq); the lines go with their header.
Table billDet(const QString& bill, std::initializer_list<QString> extra, QStringList constraints = {})
{
    std::vector<Column> cols{c(QStringLiteral("fID bigint not null")),
                             c(QStringLiteral("fSeq integer not null"))};
    add(cols, extra);
    constraints.prepend(
        QStringLiteral("foreign key (fID) references %1Mas (fID) on delete cascade").arg(bill));
    constraints.prepend(QStringLiteral("primary key (fID, fSeq)"));
    return table(bill + QStringLiteral("Det"), std::move(cols), constraints);
}

std::vector<Table> buildTables()
{
    std::vector<Table> t;

    t.push_back(table(QStringLiteral("admSchemaVersion"), {c(QStringLiteral("fVersion integer not null"))}));

    // --- system tables ---------------------------------------------------
    t.push_back(table(QStringLiteral("admCompany"), {c(QStringLiteral("fID integer not null primary key")),
                                                     c(txt("fName", 100)),
                                                     c(txt("fCompanyName", 50)),
                                                     c(txt("fEnglishName", 100)),
                                                     c(txt("fAddress", 50)),
                                                     c(txt("fTel", 50)),
                                                     c(txt("fPostCode", 50)),
                                                     c(txt("fLawMan", 50)),
                                                     c(txt("fTaxAccout", 50)),
                                                     c(txt("fBank", 50)),
                                                     c(txt("fBankAccount", 50)),
                                                     c(txt("fHomePage", 200)),
                                                     c(day("fBeginDate")),
                                                     c(day("fCurrentDate")),
                                                     c(day("fEndDate")),
                                                     c(txt("fDefaultPrice", 30)),
                                                     c(flag("fIsAutoAlarm")),
                                                     c(flag("fIsAudit")),
                                                     c(flag("fIsMultiMoney")),
                                                     c(txt("fWhich", 30)),
                                                     c(txt("fCompanyType", 30)),
                                                     c(integer("fBaseCurrencyID")),
                                                     c(num("fTaxAddRate")),
                                                     c(num("fTaxRate")),
                                                     c(flag("fStatus", 1))}));

    t.push_back(table(
        QStringLiteral("admParam"),
        {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fUserCode varchar(50) not null default 'Admin'")),
         c(key("fCode", 30)), c(txt("fName", 100)), c(txt("fValue", 100)), c(txt("fMemo", 200))},
        {QStringLiteral("unique (fUserCode, fCode)")}));

    t.push_back(table(QStringLiteral("admLog"),
                      {c(QStringLiteral("fID %AUTO%")), c(txt("fUserName", 50)), c(txt("fComputer", 50)),
                       c(moment("fTime")), c(txt("fDescription", 200))}));

    t.push_back(table(QStringLiteral("admOnlineUser"),
                      {c(QStringLiteral("fUserCode varchar(50) not null primary key")),
                       c(txt("fUserName", 50)), c(txt("fStatus", 100)), c(txt("fComputer", 50)),
                       c(txt("fIP", 40)), c(txt("fAppPath", 255)), c(txt("fLogTime", 30))}));

    t.push_back(table(QStringLiteral("admMessage"),
                      {c(QStringLiteral("fID %AUTO%")), c(integer("fSenderID")), c(integer("fReceiverID")),
                       c(txt("fType", 10)), c(QStringLiteral("fRead varchar(1) not null default '0'")),
                       c(txt("fMessage", 256)), c(moment("fTimeSend")), c(moment("fTimeAlarm")),
                       c(QStringLiteral("fForm varchar(30)")), c(txt("fBillNo", 20))}));

    t.push_back(table(QStringLiteral("AdmModule"),
                      {c(QStringLiteral("fID integer not null primary key")), c(key("fCode", 20)),
                       c(key("fName", 50)), c(flag("fEnable", 1))},
                      {QStringLiteral("unique (fCode)")}));

    t.push_back(table(QStringLiteral("admFunction"),
                      {c(QStringLiteral("fID integer not null primary key")), c(key("fCode", 50)),
                       c(key("fName", 50)), c(key("fForm", 50)), c(integer("fModuleID")),
                       c(QStringLiteral("fParentID integer not null default 0")), c(flag("fEnable", 1)),
                       c(txt("fActionName", 50)), c(flag("fRun", 1)), c(flag("fAdd", 1)), c(flag("fEdit", 1)),
                       c(flag("fDelete", 1)), c(flag("fSearch", 1)), c(flag("fPrint", 1)),
                       c(flag("fConfirm", 1)), c(flag("fFinish", 1))},
                      {QStringLiteral("unique (fCode)"),
                       QStringLiteral("foreign key (fModuleID) references AdmModule (fID)")}));

    t.push_back(table(QStringLiteral("admSetting"),
                      {c(QStringLiteral("fID %AUTO%")), c(key("fForm", 30)), c(key("fComponent", 30)),
                       c(key("fCmpType", 20)), c(key("fProperty", 20)), c(txt("fValue", 100))},
                      {QStringLiteral("unique (fForm, fComponent, fCmpType, fProperty)")}));

    t.push_back(
        table(QStringLiteral("admBillType"),
              {c(QStringLiteral("fID integer not null primary key")), c(key("fCode", 10)),
               c(txt("fName", 50)), c(txt("fCaption", 30)), c(key("fForm", 30)), c(txt("fSubmitCaption", 10)),
               c(txt("fUnSubmitCaption", 10)), c(integer("fSubmitTimes")),
               c(QStringLiteral("fLength integer default 4")), c(txt("fTableDetail", 60))},
              {QStringLiteral("unique (fForm)")}));

    // Running bill-number counters, one row per header table and number stem
    // (prefix + yyMM); see spGetBillNo.
    t.push_back(table(
        QStringLiteral("admBillNo"),
        {c(key("fTable", 60)), c(key("fStem", 30)), c(QStringLiteral("fLast bigint not null default 0"))},
        {QStringLiteral("primary key (fTable, fStem)")}));

    t.push_back(table(QStringLiteral("AdmTable"),
                      {c(QStringLiteral("fID %AUTO%")), c(key("fTable", 60)), c(key("fField", 50)),
                       c(txt("fDataType", 30)), c(integer("fWidth")), c(txt("fTitle", 50)),
                       c(integer("fOrd")), c(txt("fMemo", 200))},
                      {QStringLiteral("unique (fTable, fField)")}));

    // --- classification trees --------------------------------------------
    {
        auto cols = treeColumns();
        add(cols, {txt("fAddress", 200), txt("fTel", 50), txt("fFax", 50), txt("fEmail", 50),
                   txt("fDeptManager", 50), flag("fStatus", 1), flag("fIsUsed"), txt("fNotes", 200),
                   key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasDept"), cols));
    }
    {
        auto cols = treeColumns();
        cols.insert(cols.begin() + 1, c(QStringLiteral("fCp varchar(1) not null default 'C'")));
        add(cols, {txt("fNotes", 200)});
        t.push_back(table(QStringLiteral("BasArea"), cols));
    }
    {
        auto cols = treeColumns();
        cols.insert(cols.begin() + 1, c(QStringLiteral("fCp varchar(1) not null default 'C'")));
        add(cols, {txt("fNotes", 200), key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasCpType"), cols));
    }
    {
        auto cols = treeColumns(false);
        add(cols, {txt("fNotes", 200), key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasItemType"), cols));
    }
    {
        auto cols = treeColumns();
        add(cols, {txt("fAddress", 255), txt("fManager", 50), txt("fTel", 50), txt("fNotes", 200),
                   flag("fIsUsed"), key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasStore"), cols));
    }
    t.push_back(table(QStringLiteral("BasUnit"),
                      {c(QStringLiteral("fID integer not null primary key")), c(key("fName", 10)),
                       c(txt("fNotes", 200)), c(flag("fIsUsed"))},
                      {QStringLiteral("unique (fName)")}));

    // --- people ----------------------------------------------------------
    t.push_back(
        table(QStringLiteral("BasEmployee"),
              {c(QStringLiteral("fID integer not null primary key")), c(key("fCode", 50)),
               c(key("fName", 50)), c(txt("fAss", 50)), c(integer("fDeptID")), c(txt("fDeptCode", 50)),
               c(integer("fTypeID")), c(txt("fSex", 50)), c(txt("fPosition", 50)), c(day("fBirthday")),
               c(day("fInTime")), c(day("fOutTime")), c(day("fDateContractBeg")), c(day("fDateContractEnd")),
               c(txt("fTel", 50)), c(txt("fMobile", 50)), c(txt("fSubTel", 50)), c(txt("fEmail", 100)),
               c(txt("fAddress", 50)), c(txt("fBirthAddress", 50)), c(txt("fIDCardNo", 30)),
               c(txt("fDegree", 50)), c(txt("fCollege", 50)), c(txt("fSpecial", 50)), c(txt("fMarriage", 50)),
               c(num("fMoney")), c(flag("fStatus", 1)), c(flag("fIsUser", 1)), c(flag("fIsManager")),
               // A salted hash (accountdb/Password.h), never the clear text.
               c(key("fPassword", 200)), c(flag("fViewPurPrice")), c(flag("fViewSalPrice")),
               c(flag("fViewCstPrice")), c(flag("fViewOthersBill")), c(txt("fAward", 500)),
               c(txt("fPunish", 500)), c(txt("fNotes", 200)), c(flag("fIsUsed")), c(key("fFlag", 1))},
              {QStringLiteral("foreign key (fDeptID) references BasDept (fID)")}));

    t.push_back(table(
        QStringLiteral("admUserRight"),
        {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fUserID integer not null")), c(key("fCode", 50)),
         c(key("fForm", 50)), c(flag("fRun")), c(flag("fAdd")), c(flag("fEdit")), c(flag("fDelete")),
         c(flag("fSearch")), c(flag("fPrint")), c(flag("fConfirm")), c(flag("fFinish"))},
        {QStringLiteral("unique (fUserID, fCode)"),
         QStringLiteral("foreign key (fUserID) references BasEmployee (fID) on delete cascade")}));

    // --- bills ------------------------------------------------------------
    for (const char* bill :
         {"PurPlan",     "PurOrder",   "PurContract", "PurOrderin",  "QuaPurin",    "PurApm",
          "SalContract", "SalOrder",   "SalOrderout", "SalArm",      "InvStockin",  "InvStockout",
          "InvTransfer", "InvCheck",   "InvAssemble", "InvItemtake", "InvItemback", "CasReceipt",
          "CasPayment",  "CasExpense", "CasRevenue"}) {
        const QString b = QString::fromLatin1(bill);
        t.push_back(billMas(b, {integer("fCpID"), integer("fDeptID"), txt("fRemarks", 500)}));
        t.push_back(
            billDet(b, {integer("fItemID"), integer("fUnitID"), integer("fStoreID"), key("fBatchNo", 100),
                        num("fQty"), num("fPrice"), num("fAmount"), txt("fMemo", 200)}));
    }

    return t;
}

std::vector<View> buildViews()
{
    return {};
}

} // namespace

const std::vector<Table>& tables()
{
    static const std::vector<Table> list = buildTables();
    return list;
}

const std::vector<View>& views()
{
    static const std::vector<View> list = buildViews();
    return list;
}

namespace {
QString columnSql(const Database& db, const Column& col)
{
    QString def = col.definition;
    def.replace(QLatin1String("%AUTO%"), dialect::autoKey(db.backend()));
    def.replace(QLatin1String("%BLOB%"), dialect::blobType(db.backend()));
    return col.name + QLatin1Char(' ') + def;
}
} // namespace

QString createTableSql(const Database& db, const Table& t)
{
    QStringList parts;
    for (const Column& col : t.columns)
        parts << columnSql(db, col);
    parts << t.constraints;
    return QStringLiteral("create table %1 (\n  %2\n)").arg(t.name, parts.join(QStringLiteral(",\n  ")));
}

QString addColumnSql(const Database& db, const Table& t, const Column& col)
{
    return QStringLiteral("alter table %1 add column %2").arg(t.name, columnSql(db, col));
}

} // namespace sp::accountdb::schema
