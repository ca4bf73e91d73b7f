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
QString dec6(const char* name)
{
    return QStringLiteral("%1 numeric(18,6) default 0").arg(QLatin1String(name));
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

Table table(const QString& name, std::vector<Column> cols, QStringList constraints = {}, int since = 1,
            QStringList indexes = {})
{
    return Table{name, std::move(cols), std::move(constraints), since, std::move(indexes)};
}

// Codes are unique among the rows not marked removed (fFlag "X").
QString liveUnique(const QString& table, const QString& column)
{
    return QStringLiteral("create unique index if not exists ux_%1_%2 on %1 (%2) where fFlag <> 'X'")
        .arg(table, column);
}

QString liveUniqueWhere(const QString& table, const QString& column, const QString& where)
{
    return QStringLiteral("create unique index if not exists ux_%1_%2 on %1 (%2) where %3")
        .arg(table, column, where);
}

// Bill header: the columns the bill base reads and writes, then the bill's own.
Table billMas(const QString& bill, std::initializer_list<QString> extra, QStringList constraints = {})
{
    std::vector<Column> cols{c(QStringLiteral("fID bigint not null primary key")), c(key("fNo", 20)),
                             c(moment("fDate")), c(flag("fCheckFlag")), c(moment("fCheckDate")),
                             c(QStringLiteral("fCheckerID integer not null default 0")),
                             c(QStringLiteral("fCreatorID integer not null default 0")),
                             c(QStringLiteral("fOperatorID integer not null default 0")), c(num("fAmount")),
                             // Raised by every write of the bill service: a save, delete or
                             // confirm names the version its user saw and is refused when
                             // another user's write came in between.
                             c(QStringLiteral("fVersion integer not null default 0"), 3)};
    add(cols, extra);
    constraints.prepend(QStringLiteral("unique (fNo)"));
    return table(bill + QStringLiteral("Mas"), std::move(cols), constraints);
}

// Bill lines, keyed by (fID, fSeq); the lines go with their header.
Table billDet(const QString& bill, std::initializer_list<QString> extra, QStringList constraints = {},
              QStringList indexes = {})
{
    std::vector<Column> cols{c(QStringLiteral("fID bigint not null")),
                             c(QStringLiteral("fSeq integer not null"))};
    add(cols, extra);
    constraints.prepend(
        QStringLiteral("foreign key (fID) references %1Mas (fID) on delete cascade").arg(bill));
    constraints.prepend(QStringLiteral("primary key (fID, fSeq)"));
    return table(bill + QStringLiteral("Det"), std::move(cols), constraints, 1, std::move(indexes));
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

    // One row per running program that is signed in (several per login
    // when one user works at two stations). fBackendPid is the server
    // process of the session's connection (PostgreSQL), fHeartbeat the
    // server time the program last said it is alive, fEnded set when an
    // administrator ended the session. Rebuilt at version 8: until then the
    // login code was the key.
    t.push_back(
        table(QStringLiteral("admOnlineUser"),
              {c(QStringLiteral("fSessionID varchar(40) not null primary key"), 8), c(key("fUserCode", 50)),
               c(txt("fUserName", 50)), c(txt("fStatus", 100)), c(txt("fComputer", 50)), c(txt("fIP", 40)),
               c(txt("fAppPath", 255)), c(txt("fLogTime", 30)), c(moment("fStartTime"), 8),
               c(QStringLiteral("fBackendPid integer not null default 0"), 8), c(moment("fHeartbeat"), 8),
               c(flag("fEnded"), 8)},
              {}, 8));

    // Failed sign-ins per login: after a run of failures each further try
    // waits until fLockedUntil (server time). Kept in the database so every
    // station sees the same wait.
    t.push_back(table(QStringLiteral("admLoginFail"),
                      {c(QStringLiteral("fUserCode varchar(50) not null primary key")),
                       c(QStringLiteral("fFailures integer not null default 0")), c(moment("fLastFail")),
                       c(moment("fLockedUntil"))},
                      {}, 8));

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

    t.push_back(table(QStringLiteral("admBillType"),
                      // The key is the server's: the bill-type window leaves it empty on insert.
                      {c(QStringLiteral("fID %AUTO%")), c(key("fCode", 10)), c(txt("fName", 50)),
                       c(txt("fCaption", 30)), c(key("fForm", 30)), c(txt("fSubmitCaption", 10)),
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
        t.push_back(table(QStringLiteral("BasDept"), cols, {}, 1,
                          {liveUnique(QStringLiteral("BasDept"), QStringLiteral("fCode"))}));
    }
    {
        auto cols = treeColumns();
        cols.insert(cols.begin() + 1, c(QStringLiteral("fCp varchar(1) not null default 'C'")));
        add(cols, {txt("fNotes", 200)});
        t.push_back(table(QStringLiteral("BasArea"), cols, {QStringLiteral("unique (fCp, fCode)")}));
    }
    {
        auto cols = treeColumns();
        cols.insert(cols.begin() + 1, c(QStringLiteral("fCp varchar(1) not null default 'C'")));
        add(cols, {txt("fNotes", 200), key("fFlag", 1)});
        t.push_back(table(
            QStringLiteral("BasCpType"), cols, {}, 1,
            {QStringLiteral("create unique index if not exists ux_BasCpType_code on BasCpType (fCp, fCode) "
                            "where fFlag <> 'X'")}));
    }
    {
        auto cols = treeColumns(false);
        add(cols, {txt("fNotes", 200), key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasItemType"), cols, {}, 1,
                          {liveUnique(QStringLiteral("BasItemType"), QStringLiteral("fCode"))}));
    }
    {
        auto cols = treeColumns();
        add(cols, {txt("fAddress", 255), txt("fManager", 50), txt("fTel", 50), txt("fNotes", 200),
                   flag("fIsUsed"), key("fFlag", 1)});
        t.push_back(table(QStringLiteral("BasStore"), cols, {}, 1,
                          {liveUnique(QStringLiteral("BasStore"), QStringLiteral("fCode"))}));
    }
    t.push_back(table(QStringLiteral("BasUnit"),
                      {c(QStringLiteral("fID integer not null primary key")), c(key("fName", 10)),
                       c(txt("fNotes", 200)), c(flag("fIsUsed"))},
                      {QStringLiteral("unique (fName)")}));

    // --- pinyin readings ----------------------------------------------------
    // What the function GetPinyinS reads on PostgreSQL: the initial of each Han
    // character and the words whose polyphonic characters read otherwise.
    // Filled by the program from its own data (accountdb/Functions.cpp); on
    // SQLite the same data is computed in the client.
    t.push_back(table(QStringLiteral("admPinyin"),
                      {c(QStringLiteral("fChar varchar(1) not null primary key")), c(key("fInitial", 1))}, {},
                      3));
    t.push_back(table(QStringLiteral("admPinyinWord"),
                      {c(QStringLiteral("fWord varchar(4) not null primary key")), c(key("fInitials", 4))},
                      {}, 3));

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
               c(txt("fPunish", 500)), c(txt("fNotes", 200)), c(flag("fIsUsed")), c(key("fFlag", 1)),
               c(QStringLiteral("fParentID integer not null default 0"), 2)},
              {QStringLiteral("foreign key (fDeptID) references BasDept (fID)")}, 1,
              {liveUnique(QStringLiteral("BasEmployee"), QStringLiteral("fCode"))}));

    t.push_back(table(
        QStringLiteral("admUserRight"),
        {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fUserID integer not null")), c(key("fCode", 50)),
         c(key("fForm", 50)), c(flag("fRun")), c(flag("fAdd")), c(flag("fEdit")), c(flag("fDelete")),
         c(flag("fSearch")), c(flag("fPrint")), c(flag("fConfirm")), c(flag("fFinish")),
         // Un-confirming is a right of its own; older rows take it from fConfirm.
         c(flag("fUnConfirm"), 3)},
        {QStringLiteral("unique (fUserID, fCode)"),
         QStringLiteral("foreign key (fUserID) references BasEmployee (fID) on delete cascade")}));

    // --- items, partners, accounts ----------------------------------------
    t.push_back(table(QStringLiteral("BasItem"),
                      {c(QStringLiteral("fID integer not null primary key")),
                       c(key("fCode", 50)),
                       c(key("fName", 50)),
                       c(txt("fSpec", 50)),
                       c(txt("fAss", 50)),
                       c(integer("fTypeID")),
                       c(integer("fUnitID")),
                       c(txt("fUnit", 10)),
                       c(integer("fStoreID")),
                       c(txt("fBarCode", 50)),
                       c(QStringLiteral("fTaxRate double precision default 17")),
                       c(flag("fStatus", 1)),
                       c(num("fQtyMin")),
                       c(num("fQtyMax")),
                       c(num("fQtyBatch")),
                       c(key("fBatchNo", 100)),
                       c(txt("fPM", 3)),
                       c(flag("fIsBom")),
                       c(txt("fTrademark", 30)),
                       c(num("fQtyX")),
                       c(num("fQtyT")),
                       c(txt("fNotes", 200)),
                       c(key("fFlag", 1))},
                      {QStringLiteral("foreign key (fTypeID) references BasItemType (fID)"),
                       QStringLiteral("foreign key (fUnitID) references BasUnit (fID)"),
                       QStringLiteral("foreign key (fStoreID) references BasStore (fID)")},
                      1,
                      {liveUnique(QStringLiteral("BasItem"), QStringLiteral("fCode")),
                       // The pickers list live items by code, a type's items by type.
                       QStringLiteral("create index if not exists ix_BasItem_type on BasItem (fTypeID)"),
                       // Every column the picker's search reads, so that a
                       // keystroke reads this index alone, in code order.
                       QStringLiteral("create index if not exists ix_BasItem_pick on BasItem "
                                      "(fCode, fName, fSpec, fTypeID) where fFlag <> 'X'")}));
    t.push_back(
        table(QStringLiteral("BasItemImage"),
              {c(QStringLiteral("fItemID integer not null primary key")), c(QStringLiteral("fImage %BLOB%"))},
              {QStringLiteral("foreign key (fItemID) references BasItem (fID) on delete cascade")}));
    t.push_back(table(
        QStringLiteral("BasItemPrice"),
        {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fItemID integer not null")), c(key("fType", 16)),
         c(QStringLiteral("fCpID integer not null default 0")), c(num("fPrice")), c(moment("fDate")),
         c(txt("fMemo", 50)), c(integer("fUnitID"))},
        {QStringLiteral("foreign key (fItemID) references BasItem (fID)")}, 1,
        {QStringLiteral(
            "create index if not exists ix_BasItemPrice_item on BasItemPrice (fItemID, fType, fCpID)")}));
    t.push_back(table(QStringLiteral("BasBom"),
                      {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fParentID integer not null")),
                       c(QStringLiteral("fPartID integer not null")), c(num("fQty")), c(num("fWasteRate")),
                       c(key("fBatchNo", 100)), c(integer("fDeptID")), c(txt("fNotes", 200))},
                      {QStringLiteral("foreign key (fParentID) references BasItem (fID)"),
                       QStringLiteral("foreign key (fPartID) references BasItem (fID)")}));
    t.push_back(table(
        QStringLiteral("BasCp"),
        {c(QStringLiteral("fID integer not null primary key")),
         c(QStringLiteral("fCp varchar(1) not null default 'C'")),
         c(key("fCode", 50)),
         c(key("fName", 50)),
         c(txt("fFullName", 200)),
         c(txt("fAss", 50)),
         c(integer("fTypeID")),
         c(integer("fAreaID")),
         c(integer("fOperatorID")),
         c(flag("fStatus", 1)),
         c(flag("fIsComplex")),
         c(txt("fTel", 50)),
         c(txt("fFax", 50)),
         c(txt("fMobile", 50)),
         c(txt("fRelation", 50)),
         c(txt("fPosition", 50)),
         c(txt("fEmail", 50)),
         c(txt("fAddress", 50)),
         c(txt("fPostCode", 50)),
         c(txt("fTaxAccount", 50)),
         c(txt("fBank", 50)),
         c(txt("fBankAccount", 50)),
         c(txt("fHomePage", 200)),
         c(txt("fNotes", 2000)),
         c(flag("fIsUsed")),
         c(moment("fUpdateDate")),
         c(txt("fUpdateUser", 50)),
         c(num("fOriginSum")),
         c(key("fFlag", 1))},
        {QStringLiteral("foreign key (fTypeID) references BasCpType (fID)")}, 1,
        {QStringLiteral(
             "create unique index if not exists ux_BasCp_code on BasCp (fCp, fCode) where fFlag <> 'X'"),
         liveUnique(QStringLiteral("BasCp"), QStringLiteral("fName"))}));
    t.push_back(table(
        QStringLiteral("BasItem_Emp"),
        {c(QStringLiteral("fItemID integer not null")), c(QStringLiteral("fEmployeeID integer not null")),
         c(QStringLiteral("fEmpType varchar(3) not null default 'PUR'"))},
        {QStringLiteral("primary key (fItemID, fEmployeeID, fEmpType)"),
         QStringLiteral("foreign key (fItemID) references BasItem (fID) on delete cascade"),
         QStringLiteral("foreign key (fEmployeeID) references BasEmployee (fID) on delete cascade")}));
    // --- chart of accounts, cash and bank accounts, income and expense items ---
    // One table for all of them. Keys come from the server (an identity on
    // PostgreSQL): the chart, the account window and the item window all
    // insert rows, so no window may hand out max(fID)+1 of its own. Cash and
    // bank accounts and income and expense items may have no code, so codes
    // are unique only where one is given.
    {
        auto cols = treeColumns();
        cols.front() = c(QStringLiteral("fID %AUTO%"));
        add(cols, {txt("fType", 30), txt("fTypeGroup", 1), QStringLiteral("fDC varchar(1) default 'D'"),
                   num("fSBalance"), flag("fStatus", 1), txt("fNotes", 200), txt("fBank", 50),
                   txt("fBankNo", 50), txt("fAss", 50), txt("fCurrencyCode", 10), flag("fIsUsed")});
        t.push_back(table(QStringLiteral("BasAccount"), cols, {}, 1,
                          {liveUniqueWhere(QStringLiteral("BasAccount"), QStringLiteral("fCode"),
                                           QStringLiteral("fCode <> ''"))}));
    }
    t.push_back(table(QStringLiteral("CasAccount"),
                      {c(QStringLiteral("fAccountID integer not null primary key")), c(num("fSBalance")),
                       c(num("fChange"))},
                      {QStringLiteral("foreign key (fAccountID) references BasAccount (fID)")}));
    t.push_back(
        table(QStringLiteral("CasAccountIO"),
              {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fAccountID integer not null")),
               c(key("fBillName", 30)), c(QStringLiteral("fBillID bigint not null default 0")),
               c(key("fNo", 30)), c(moment("fDate")), c(num("fIn")), c(num("fOut")),
               c(txt("fDescription", 100)), c(QStringLiteral("fSeq integer not null default 0"), 11)},
              {QStringLiteral("foreign key (fAccountID) references BasAccount (fID)")}, 1,
              // One row per bill line (0: the bill's money account) and
              // account, so a bill is never booked twice.
              {QStringLiteral("create unique index if not exists ux_CasAccountIO_line on CasAccountIO "
                              "(fBillName, fBillID, fSeq, fAccountID) where fBillID <> 0"),
               QStringLiteral("create index if not exists ix_CasAccountIO_account on CasAccountIO "
                              "(fAccountID)")}));
    // Dictionaries are numbered by the server (since 5).
    t.push_back(table(
        QStringLiteral("BasDictMas"),
        {c(QStringLiteral("fID %AUTO%")), c(key("fCode", 30)), c(key("fName", 50)), c(txt("fNotes", 200))},
        {QStringLiteral("unique (fCode)")}));
    // Entries name their dictionary by fMasID; the sales contract's pick
    // lists read the same number as fDictMasID, so both are kept.
    t.push_back(
        table(QStringLiteral("BasDictDet"),
              {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fMasID integer not null")),
               c(integer("fDictMasID")), c(key("fCode", 30)), c(key("fName", 50)), c(txt("fNotes", 50))},
              {QStringLiteral("foreign key (fMasID) references BasDictMas (fID) on delete cascade")}, 1,
              // A text is in a dictionary once, however many users remember
              // it at the same moment (accountdb/DictTexts.h).
              {QStringLiteral(
                  "create unique index if not exists ux_BasDictDet_name on BasDictDet (fMasID, fName)")}));
    // Transport modes: the key is the server's (the window leaves it empty).
    t.push_back(table(QStringLiteral("BasTransit"),
                      {c(QStringLiteral("fID %AUTO%")), c(key("fName", 50)), c(txt("fNotes", 50))}));

    // --- bills ------------------------------------------------------------
    const QStringList goodsLineKeys = {QStringLiteral("foreign key (fItemID) references BasItem (fID)"),
                                       QStringLiteral("foreign key (fUnitID) references BasUnit (fID)"),
                                       QStringLiteral("foreign key (fStoreID) references BasStore (fID)")};
    const QString partnerKey = QStringLiteral("foreign key (fCpID) references BasCp (fID)");
    const auto src = [](const char* bill) {
        return QStringLiteral("create index if not exists ix_%1Det_src on %1Det (fSrcID, fSrcSeq)")
            .arg(QLatin1String(bill));
    };
    const QString finish[] = {flag("fFinishFlag"), moment("fFinishDate"), txt("fFinishUser", 50)};
    const QString source[] = {flag("fSel", 1), integer("fSrcID"), integer("fSrcSeq"), txt("fSrcNo", 30)};

    t.push_back(billMas("PurPlan", {integer("fDeptID"), flag("fIsbom"), integer("fItemID"), num("fQty"),
                                    txt("fRemarks", 100), finish[0], finish[1], finish[2]}));
    t.push_back(billDet("PurPlan",
                        {integer("fItemID"), integer("fUnitID"), num("fUnitQty"), num("fQtyApply"),
                         num("fQtyStore"), num("fQty"), key("fBatchNo", 100), txt("fDescription", 100),
                         txt("fSourceNo", 30), txt("fPurPlanNo", 30), integer("fStoreID"), num("fIOQty")},
                        goodsLineKeys));
    t.push_back(billMas("PurOrder",
                        {integer("fCpID"), integer("fDeptID"), num("fABal"), txt("fRemarks", 500),
                         txt("fSourceNo", 30), finish[0], finish[1], finish[2], txt("fContractNo", 30)},
                        {partnerKey}));
    t.push_back(billDet("PurOrder",
                        {txt("fInput", 30), integer("fItemID"), integer("fUnitID"), integer("fStoreID"),
                         num("fUnitQty"), num("fQty"), num("fPrice"), num("fPriceNT"), num("fTaxRate"),
                         QStringLiteral("fDiscount double precision default 100"), key("fBatchNo", 100),
                         txt("fMemo", 200), num("fAmount"), num("fIOQty"), source[0], source[1], source[2],
                         source[3]},
                        goodsLineKeys, {src("PurOrder")}));
    t.push_back(
        billMas("PurContract",
                {integer("fCpID"), txt("fCurrencyCode", 10), day("fShipDate"), integer("fDeptID"),
                 txt("fRemarks", 100), num("fPayDays"), txt("fItems", 2000), finish[0], finish[1], finish[2]},
                {partnerKey}));
    t.push_back(
        billDet("PurContract",
                {integer("fItemID"), integer("fUnitID"), integer("fStoreID"), num("fUnitQty"), num("fQty"),
                 num("fPrePrice"), num("fPrice"), num("fTaxRate"),
                 QStringLiteral("fDiscount double precision default 100"), num("fPriceCost"), num("fPriceNT"),
                 key("fBatchNo", 100), num("fAmount"), num("fIOQty"), txt("fMemo", 200)},
                goodsLineKeys));
    t.push_back(billMas("PurOrderin",
                        {integer("fCpID"), integer("fDeptID"), num("fABal"),
                         QStringLiteral("fIOType varchar(1) default '1'"), txt("fSourceNo", 30),
                         txt("fRemarks", 100)},
                        {partnerKey}));
    // Saving or confirming a contract asks whether a confirmed receipt names it.
    t.back().indexes << QStringLiteral(
        "create index if not exists ix_PurOrderinMas_source on PurOrderinMas (fSourceNo)");
    t.push_back(billDet(
        "PurOrderin",
        {source[0],          source[1],           source[2],
         source[3],          txt("fInput", 30),   integer("fItemID"),
         integer("fUnitID"), integer("fStoreID"), key("fBatchNo", 100),
         num("fUnitQty"),    num("fQty"),         num("fPrice"),
         num("fPriceNT"),    num("fTaxRate"),     QStringLiteral("fDiscount double precision default 100"),
         num("fQtyIO"),      num("fQtyIV"),       num("fTax"),
         num("fAmountNT"),   num("fAmount"),      num("fPriceCost"),
         txt("fMemo", 200)},
        goodsLineKeys,
        {src("PurOrderin"),
         QStringLiteral("create index if not exists ix_PurOrderinDet_srcno on PurOrderinDet (fSrcNo)")}));
    t.push_back(billMas("QuaPurin", {integer("fCpID"), integer("fDeptID"), integer("fSrcID"),
                                     txt("fSourceType", 30), txt("fSrcNo", 30), txt("fRemarks", 100)}));
    t.push_back(billDet("QuaPurin",
                        {source[0],
                         source[1],
                         source[2],
                         source[3],
                         integer("fItemID"),
                         integer("fUnitID"),
                         num("fUnitQty"),
                         key("fBatchNo", 100),
                         num("fQtyToQca"),
                         num("fQty"),
                         num("fQtyDisQCA"),
                         num("fPrePrice"),
                         integer("fStoreID"),
                         num("fPriceCost"),
                         num("fTaxAmount"),
                         num("fTaxRate"),
                         integer("fProjectID"),
                         num("fAmount"),
                         num("fQtyIO"),
                         txt("fMemo", 200)},
                        {goodsLineKeys.at(0), goodsLineKeys.at(1)}, {src("QuaPurin")}));
    t.push_back(billMas("PurApm",
                        {integer("fCpID"), integer("fDeptID"), txt("fInvoiceNo", 30),
                         QStringLiteral("fIType varchar(1) default 'Z'"), txt("fType", 10), num("fABal"),
                         txt("fRemarks", 100)},
                        {partnerKey}));
    t.push_back(billDet("PurApm",
                        {source[0],
                         source[1],
                         source[2],
                         source[3],
                         moment("fDate"),
                         txt("fAutoNo", 24),
                         txt("fInput", 30),
                         integer("fItemID"),
                         integer("fUnitID"),
                         integer("fStoreID"),
                         key("fBatchNo", 100),
                         num("fPriceE"),
                         num("fQty"),
                         num("fQtyIV"),
                         num("fPrice"),
                         num("fPriceNT"),
                         num("fTaxRate"),
                         num("fTax"),
                         num("fAmountNT"),
                         num("fAmount"),
                         txt("fMemo", 60)},
                        goodsLineKeys, {src("PurApm")}));

    // What the confirms of purchase orders and contracts did to the providers'
    // last purchase prices (BasItemPrice type "PurLastPrice"), one row per
    // price row and bill, stacked in fID order per price row: the price and
    // unit the bill set and what the row held before (fHadRow 0: the bill
    // created the row). Un-confirming a bill puts back what it found, or
    // hands that on to the bill that confirmed over it later
    // (accountdb/README.md).
    t.push_back(
        table(QStringLiteral("PurPriceLog"),
              {c(QStringLiteral("fID %AUTO%")), c(key("fBillName", 30)),
               c(QStringLiteral("fBillID bigint not null")), c(QStringLiteral("fPriceID integer not null")),
               c(QStringLiteral("fItemID integer not null")), c(QStringLiteral("fCpID integer not null")),
               c(num("fPrice")), c(integer("fUnitID")), c(flag("fHadRow")), c(num("fOldPrice")),
               c(moment("fOldDate")), c(txt("fOldMemo", 50)), c(integer("fOldUnitID"))},
              {}, 4,
              {QStringLiteral("create index if not exists ix_PurPriceLog_bill on PurPriceLog "
                              "(fBillName, fBillID)"),
               QStringLiteral("create index if not exists ix_PurPriceLog_price on PurPriceLog "
                              "(fPriceID, fID)")}));

    t.push_back(billMas("SalOrder",
                        {integer("fCpID"), integer("fDeptID"), day("fShipDate"), txt("fContractNo", 30),
                         num("fABal"), txt("fRemarks", 100), finish[0], finish[1], finish[2]},
                        {partnerKey}));
    t.push_back(
        billDet("SalOrder",
                {txt("fInput", 30), integer("fItemID"), integer("fUnitID"), num("fUnitQty"),
                 integer("fStoreID"), key("fBatchNo", 100), num("fQty"), num("fPrice"), num("fIOQty"),
                 num("fTaxRate"), num("fPriceNT"), QStringLiteral("fDiscount double precision default 100"),
                 num("fAmount"), txt("fMemo", 60), source[0], source[1], source[2], source[3]},
                goodsLineKeys, {src("SalOrder")}));
    {
        Table mas = billMas("SalContract",
                            {txt("fContractNo", 30),
                             integer("fCpID"),
                             integer("fDeptID"),
                             day("fShipDate"),
                             num("fPayDays"),
                             finish[0],
                             finish[1],
                             finish[2],
                             flag("fFdbkFlag"),
                             day("fFdbkDate"),
                             integer("fFdbkID"),
                             txt("fItem0", 100),
                             txt("fItem1", 800),
                             txt("fItem2", 800),
                             txt("fItem3", 800),
                             txt("fItem4", 800),
                             txt("fItem5", 800),
                             txt("fItem6", 800),
                             txt("fItem7", 800),
                             txt("fItem8", 800),
                             txt("fItem9", 800),
                             txt("fItemA", 800),
                             txt("fItemB", 800),
                             txt("fItemC", 800),
                             txt("fRemarks", 800),
                             txt("fSPlace", 800),
                             txt("fSDemand", 800),
                             txt("fType", 30),
                             txt("fConType", 30)},
                            {partnerKey});
        mas.indexes << liveUniqueWhere(QStringLiteral("SalContractMas"), QStringLiteral("fContractNo"),
                                       QStringLiteral("fContractNo <> ''"));
        t.push_back(mas);
    }
    t.push_back(billDet("SalContract",
                        {integer("fItemID"), integer("fUnitID"), num("fUnitQty"), integer("fStoreID"),
                         num("fQty"), num("fIOQty"), num("fPrePrice"), num("fPrice"), key("fBatchNo", 100),
                         num("fTaxRate"), num("fPriceCost"), num("fPriceNT"), num("fAmount"),
                         QStringLiteral("fDiscount double precision default 100"), txt("fMemo", 200)},
                        goodsLineKeys));
    t.push_back(billMas("SalOrderout",
                        {integer("fCpID"), integer("fDeptID"), num("fABal"),
                         QStringLiteral("fIOType varchar(1) default '1'"),
                         QStringLiteral("fFlag varchar(1) default '0'"), integer("fSrcID"), txt("fSrcNo", 30),
                         txt("fRemarks", 100), txt("fContractNo", 30)},
                        {partnerKey}));
    t.push_back(billDet("SalOrderout",
                        {source[0],
                         source[1],
                         source[2],
                         source[3],
                         txt("fInput", 30),
                         integer("fItemID"),
                         key("fBatchNo", 100),
                         integer("fUnitID"),
                         num("fUnitQty"),
                         num("fQty"),
                         num("fPrice"),
                         num("fTaxRate"),
                         num("fIOQty"),
                         num("fQtyIV"),
                         num("fPriceNT"),
                         integer("fStoreID"),
                         QStringLiteral("fDiscount double precision default 100"),
                         num("fAmount"),
                         num("fAmountNT"),
                         num("fPriceCost"),
                         txt("fMemo", 200)},
                        goodsLineKeys, {src("SalOrderout")}));
    t.push_back(billMas("SalArm",
                        {integer("fCpID"), txt("fTitle", 100), txt("fInvoiceNo", 30), integer("fDeptID"),
                         num("fABal"), txt("fType", 10), txt("fRemarks", 100)},
                        {partnerKey}));
    t.push_back(billDet("SalArm",
                        {source[0], source[1], source[2], source[3], moment("fDate"), txt("fInput", 30),
                         integer("fItemID"), integer("fUnitID"), integer("fStoreID"), key("fBatchNo", 100),
                         num("fQty"), num("fQtyInvoice"), num("fTaxRate"), num("fPriceNT"), num("fPrice"),
                         num("fAmount"), txt("fMemo", 60)},
                        goodsLineKeys, {src("SalArm")}));

    for (const char* bill : {"InvStockin", "InvStockout"}) {
        // A stock-out for a delivery carries the sales contract's number.
        if (QLatin1String(bill) == QLatin1String("InvStockout"))
            t.push_back(
                billMas(bill, {integer("fDeptID"), integer("fCpID"), txt("fRemarks", 100), integer("fSrcID"),
                               txt("fSourceType", 30), txt("fSrcNo", 30), txt("fContractNo", 30)}));
        else
            t.push_back(billMas(bill, {integer("fDeptID"), integer("fCpID"), txt("fRemarks", 100),
                                       integer("fSrcID"), txt("fSourceType", 30), txt("fSrcNo", 30)}));
        t.push_back(
            billDet(bill,
                    {txt("fInput", 30), integer("fItemID"), key("fBatchNo", 100), integer("fUnitID"),
                     num("fUnitQty"), num("fQty"), integer("fStoreID"), num("fPriceCost"), num("fTaxRate"),
                     num("fAmount"), txt("fMemo", 60), source[0], source[1], source[2], source[3]},
                    goodsLineKeys, {src(bill)}));
    }
    t.push_back(billMas("InvTransfer", {txt("fRemarks", 100), integer("fReceiverID"), integer("fStoreOID"),
                                        integer("fStoreIID"), integer("fDeptID")}));
    t.push_back(billDet(
        "InvTransfer",
        {txt("fInput", 30), integer("fItemID"), key("fBatchNo", 100), integer("fUnitID"), integer("fStoreID"),
         integer("fStoreInID"), num("fQty"), num("fPriceCost"), num("fTaxRate"), num("fAmount"),
         txt("fMemo", 60)},
        goodsLineKeys + QStringList{QStringLiteral("foreign key (fStoreInID) references BasStore (fID)")}));
    t.push_back(billMas("InvCheck", {day("fAdjustDate"), txt("fRemarks", 100), integer("fDeptID")}));
    t.push_back(billDet("InvCheck",
                        {integer("fItemID"), key("fBatchNo", 100), integer("fStoreID"), integer("fUnitID"),
                         num("fUnitQty"), num("fAccountQty"), num("fAccountAmount"), num("fFactQty"),
                         num("fFactAmount"), num("fAdjustQty"), num("fAdjustAmount"), num("fPriceCost"),
                         num("fAmount"), num("fTaxRate"), integer("fProjectID"), txt("fMemo", 60)},
                        goodsLineKeys));
    t.push_back(billMas("InvAssemble", {integer("fDeptID"), integer("fCpID"), txt("fRemarks", 100)}));
    t.push_back(billDet("InvAssemble",
                        {txt("fInput", 30), integer("fItemID"), txt("fBarCode", 50), key("fBatchNo", 100),
                         integer("fStoreID"), QStringLiteral("fType varchar(10) not null default '入库'"),
                         num("fQty"), integer("fUnitID"), num("fPrice"), num("fAmount"), num("fPriceCost"),
                         num("fTax"), num("fTaxRate"), num("fPriceNT"), num("fAmountNT"), num("fCom"),
                         txt("fMemo", 60)},
                        goodsLineKeys));
    for (const char* bill : {"InvItemtake", "InvItemback"}) {
        t.push_back(billMas(bill, {integer("fDeptID"), integer("fWHMID"), flag("fIsbom"), integer("fItemID"),
                                   num("fQty"), txt("fRemarks", 100)}));
        t.push_back(billDet(bill,
                            {integer("fItemID"), key("fBatchNo", 100), integer("fStoreID"),
                             integer("fUnitID"), num("fUnitQty"), num("fQty"), num("fQtyStandard"),
                             num("fQtyBom"), num("fPriceCost"), num("fTaxRate"), num("fAmount"),
                             integer("fProjectID"), num("fPrePrice"), txt("fMemo", 60)},
                            goodsLineKeys));
    }

    for (const char* bill : {"CasReceipt", "CasPayment"}) {
        t.push_back(billMas(bill,
                            {integer("fCpID"), num("fABal"), txt("fPayType", 50), integer("fAccountID"),
                             txt("fType", 10), txt("fRemarks", 100), integer("fDeptID")},
                            {partnerKey}));
        t.push_back(billDet(bill, {txt("fAutoNo", 16), txt("fNo", 30), moment("fDate"),
                                   txt("fDescription", 100), num("fAmount"), num("fPaid"), num("fPay"),
                                   integer("fSrcID"), txt("fBillName", 30)}));
    }
    t.push_back(billMas("CasExpense", {integer("fDeptID"), txt("fDistrict", 30), txt("fCheckNO", 30),
                                       integer("fAccountID"), txt("fRemarks", 300)}));
    t.push_back(billMas(
        "CasRevenue", {integer("fAccountID"), txt("fCheckNO", 30), txt("fRemarks", 100), integer("fDeptID")},
        {QStringLiteral("foreign key (fAccountID) references BasAccount (fID)")}));
    for (const char* bill : {"CasExpense", "CasRevenue"}) {
        // fItemID is an income or expense item of the chart, not a goods item.
        t.push_back(billDet(bill,
                            {integer("fItemID"), txt("fDesc", 100), num("fAmount"), integer("fMoneyID")},
                            {QStringLiteral("foreign key (fItemID) references BasAccount (fID)")}));
    }

    // --- stock --------------------------------------------------------------
    // Stock quantities and values are exact to 6 decimals (numeric on
    // PostgreSQL, where a double would drift over many bookings).
    t.push_back(
        table(QStringLiteral("InvStorage"),
              {c(QStringLiteral("fItemID integer not null")), c(QStringLiteral("fStoreID integer not null")),
               c(QStringLiteral("fUnitID integer not null")), c(key("fBatchNo", 100)), c(dec6("fQty")),
               c(dec6("fAmt"))},
              {QStringLiteral("primary key (fItemID, fStoreID, fUnitID, fBatchNo)"),
               QStringLiteral("foreign key (fItemID) references BasItem (fID)"),
               QStringLiteral("foreign key (fStoreID) references BasStore (fID)"),
               QStringLiteral("foreign key (fUnitID) references BasUnit (fID)")}));
    // One row per booked leg of a bill line: which bill (kind fBillName, key
    // fBillID, line fSeq, leg fLeg, number fNo, date fDate) moved how much of
    // which stock row (item, store, unit, batch), at what price and value,
    // booked by whom when. A line has one leg, or two where it moves goods
    // between stock rows (a transfer); a value adjustment of a stock row that
    // the bill brought back to zero has quantity 0 and the leg it follows
    // negated.
    t.push_back(table(
        QStringLiteral("InvStorageIO"),
        {c(QStringLiteral("fID %AUTO%")), c(key("fBillName", 30)),
         c(QStringLiteral("fBillID bigint not null")), c(QStringLiteral("fSeq integer not null default 0")),
         c(key("fNo", 20)), c(moment("fDate")), c(QStringLiteral("fItemID integer not null")),
         c(QStringLiteral("fStoreID integer not null")), c(QStringLiteral("fUnitID integer not null")),
         c(key("fBatchNo", 100)), c(dec6("fQtyIn")), c(dec6("fQtyOut")), c(dec6("fPrice")), c(dec6("fAmtIn")),
         c(dec6("fAmtOut")), c(integer("fUserID"), 3), c(moment("fTime"), 3),
         c(QStringLiteral("fLeg integer not null default 1"), 6)},
        {QStringLiteral("foreign key (fItemID) references BasItem (fID)"),
         QStringLiteral("foreign key (fStoreID) references BasStore (fID)")},
        1,
        // A leg is booked once: a second booking of the same bill fails here
        // even if the confirm flag were bypassed.
        {QStringLiteral("create unique index if not exists ux_InvStorageIO_leg on InvStorageIO "
                        "(fBillName, fBillID, fSeq, fLeg)"),
         QStringLiteral(
             "create index if not exists ix_InvStorageIO_bill on InvStorageIO (fBillName, fBillID)"),
         QStringLiteral(
             "create index if not exists ix_InvStorageIO_item on InvStorageIO (fItemID, fStoreID, fDate)")}));
    // The movements of one item in one store over a period with the running
    // balance, as the stock inquiry shows them; written by RptItemStoreIO,
    // one set of rows per user so that two users asking at once keep theirs.
    t.push_back(
        table(QStringLiteral("TempItemStoreIO"),
              {c(QStringLiteral("fUserID integer not null default 0")),
               c(QStringLiteral("fItemID integer not null")), c(QStringLiteral("fStoreID integer not null")),
               c(QStringLiteral("fSeq integer not null")), c(day("fDate")), c(txt("fNo", 20)),
               c(txt("fBillName", 30)), c(dec6("fQtyIn")), c(dec6("fQtyOut")), c(dec6("fQtyBal")),
               c(dec6("fPrice")), c(dec6("fAmount"))},
              {QStringLiteral("primary key (fUserID, fItemID, fStoreID, fSeq)")}, 3));
    t.push_back(table(
        QStringLiteral("SpePost"),
        {c(QStringLiteral("fID %AUTO%")), c(key("fPeriod", 10)), c(day("fPeriodBeg")), c(day("fPeriodEnd")),
         c(txt("fProcBeg", 8)), c(txt("fProcEnd", 8)), c(flag("fProcFlag")), c(flag("fPostFlag")),
         c(txt("fPostTime", 19)), c(txt("fPostUser", 50)), c(txt("fMemo", 50))},
        {QStringLiteral("unique (fPeriod)")}, 1,
        // The bill service looks up the period of a bill's date on every write.
        {QStringLiteral("create index if not exists ix_SpePost_proc on SpePost (fProcEnd, fProcBeg)")}));
    // What closing a period wrote: the partners' receivables ("AR") and
    // payables ("AP"), and each stock row's quantity and value, over the
    // month. Removed again when the period is reopened.
    t.push_back(table(QStringLiteral("SpeFinTotal"),
                      {c(key("fPeriod", 10), 18), c(key("fKind", 2), 18),
                       c(QStringLiteral("fCpID integer not null"), 18),
                       c(QStringLiteral("fOpen numeric(18,2) default 0"), 18),
                       c(QStringLiteral("fDebit numeric(18,2) default 0"), 18),
                       c(QStringLiteral("fCredit numeric(18,2) default 0"), 18),
                       c(QStringLiteral("fClose numeric(18,2) default 0"), 18)},
                      {QStringLiteral("primary key (fPeriod, fKind, fCpID)")}, 18));
    t.push_back(table(QStringLiteral("SpeCstTotal"),
                      {c(key("fPeriod", 10), 18), c(QStringLiteral("fItemID integer not null"), 18),
                       c(QStringLiteral("fStoreID integer not null"), 18),
                       c(QStringLiteral("fUnitID integer not null"), 18), c(key("fBatchNo", 100), 18),
                       c(dec6("fQtyOpen"), 18), c(dec6("fQtyIn"), 18), c(dec6("fQtyOut"), 18),
                       c(dec6("fQtyClose"), 18), c(dec6("fAmtOpen"), 18), c(dec6("fAmtIn"), 18),
                       c(dec6("fAmtOut"), 18), c(dec6("fAmtClose"), 18)},
                      {QStringLiteral("primary key (fPeriod, fItemID, fStoreID, fUnitID, fBatchNo)")}, 18));
    t.push_back(table(QStringLiteral("SpeTechMas"), {c(QStringLiteral("fID bigint not null primary key")),
                                                     c(txt("fCpName", 100)), c(txt("fNotes", 800))}));

    // --- approvals ------------------------------------------------------------
    t.push_back(table(
        QStringLiteral("PubChecker"),
        {c(QStringLiteral("fID %AUTO%")), c(key("fForm", 30)), c(QStringLiteral("fUserID integer not null")),
         c(QStringLiteral("fCheckSeq integer not null default 1"))},
        {QStringLiteral("unique (fForm, fUserID, fCheckSeq)"),
         QStringLiteral("foreign key (fUserID) references BasEmployee (fID) on delete cascade")}));
    {
        std::vector<Column> cols{c(QStringLiteral("fBillID bigint not null")), c(key("fForm", 30))};
        for (int n = 1; n <= 4; ++n) {
            cols.push_back(c(QStringLiteral("fCheckFlag%1 smallint not null default 0").arg(n)));
            cols.push_back(c(QStringLiteral("fCheckerID%1 integer not null default 0").arg(n)));
            cols.push_back(c(QStringLiteral("fCheckDate%1 varchar(19)").arg(n)));
        }
        t.push_back(
            table(QStringLiteral("PubCheckLog"), cols, {QStringLiteral("primary key (fForm, fBillID)")}));
    }

    // --- audit trail -----------------------------------------------------------
    // Append-only: one row per confirm, un-confirm and delete of a bill and per
    // change of a user's rights, written in the transaction of the change itself.
    // fKind is the bill name ("PurOrder") or "UserRight"; fAction the verb
    // ("审核", "反审", "删除", "权限"); fNotes what changed, in words.
    t.push_back(table(QStringLiteral("admAuditLog"),
                      {c(QStringLiteral("fID %AUTO%")), c(key("fKind", 50)), c(integer("fBillID")),
                       c(txt("fNo", 50)), c(key("fAction", 20)), c(integer("fUserID")),
                       c(txt("fUserName", 50)), c(moment("fTime")), c(txt("fNotes", 1000))},
                      {}, 3));

    // Upgrade tasks run on this database (accountdb/UpgradeTasks.h): one row
    // per task, written in the task's own transaction, so a task runs once.
    t.push_back(table(QStringLiteral("admUpgradeTask"),
                      {c(QStringLiteral("fOrd varchar(10) not null primary key")), c(txt("fName", 50)),
                       c(key("fChecksum", 64)), c(integer("fUserID")), c(txt("fUserCode", 50)),
                       c(txt("fUserName", 50)), c(moment("fTime"))},
                      {}, 7));

    // --- reports and imports --------------------------------------------------
    t.push_back(table(QStringLiteral("admReport"),
                      {c(QStringLiteral("fID integer not null primary key")), c(integer("fModuleID")),
                       c(key("fCode", 50)), c(key("fName", 100)), c(txt("fSqlBase", 4000)), c(flag("fTotal")),
                       c(txt("fStoredProcedure", 100)), c(flag("fAlarm")), c(txt("fAlarmNote", 50))},
                      {QStringLiteral("unique (fCode)")}));
    t.push_back(
        table(QStringLiteral("admReportTotal"),
              {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fReportID integer not null")),
               c(key("fName", 200)), c(txt("fSqlTotal", 4000))},
              {QStringLiteral("foreign key (fReportID) references admReport (fID) on delete cascade")}));
    t.push_back(
        table(QStringLiteral("admReportParam"),
              {c(QStringLiteral("fID %AUTO%")), c(QStringLiteral("fReportID integer not null")),
               c(QStringLiteral("fSeq integer not null default 0")), c(key("fName", 50)), c(key("fCode", 50)),
               c(txt("fType", 20)), c(integer("fSize"))},
              {QStringLiteral("foreign key (fReportID) references admReport (fID) on delete cascade")}));
    t.push_back(table(QStringLiteral("admReportFile"),
                      // fForm is a window name or a report code (up to 50).
                      {c(QStringLiteral("fID %AUTO%")), c(key("fForm", 50)), c(key("fDescription", 30)),
                       c(QStringLiteral("fRptModule %BLOB%"))},
                      {QStringLiteral("unique (fForm, fDescription)")}));
    // The PostgreSQL role report texts run as (SELECT and TEMP only), where
    // the setup could create one; the report connection signs in with it.
    t.push_back(table(QStringLiteral("admReportRole"), {c(key("fName", 63)), c(key("fPassword", 64))}));
    t.push_back(table(QStringLiteral("XlsImport"),
                      {c(QStringLiteral("fID %AUTO%")), c(key("fCode", 50)), c(txt("fName", 100)),
                       c(QStringLiteral("fCol integer not null default 0")), c(txt("fTable", 60)),
                       c(txt("fSql", 4000)), c(txt("fMemo", 200)),
                       // What a definition fills (货品资料, 客户资料, 供应商资料,
                       // 期初库存), from which sheet (empty: the first) and
                       // from which row on (the rows above are headings).
                       c(txt("fTarget", 20), 16), c(txt("fSheet", 100), 16),
                       c(QStringLiteral("fFirstRow integer not null default 2"), 16)},
                      {QStringLiteral("unique (fCode)")}));
    // The column grid of a definition: sheet column fSeq (1 is column A)
    // goes to the field fField of the target, read as fType (文本, 数字, 日期).
    t.push_back(
        table(QStringLiteral("XlsImportCol"),
              {c(QStringLiteral("fImportID integer not null")), c(QStringLiteral("fSeq integer not null")),
               c(txt("fField", 30)), c(txt("fType", 10))},
              {QStringLiteral("primary key (fImportID, fSeq)"),
               QStringLiteral("foreign key (fImportID) references XlsImport (fID) on delete cascade")},
              16));
    // The partner's balance reads the confirmed bills of one partner from the
    // ledgers' bill tables.
    for (Table& table : t) {
        for (const char* bill : {"SalArmMas", "CasReceiptMas", "PurApmMas", "CasPaymentMas"}) {
            if (table.name == QLatin1String(bill))
                table.indexes << QStringLiteral("create index if not exists ix_%1_partner on %1 "
                                                "(fCpID, fCheckFlag, fDate)")
                                     .arg(table.name);
        }
    }
    return t;
}

// Bills whose lines carry goods (fItemID is a BasItem).
const char* const kGoodsBills[] = {"PurPlan",     "PurOrder",    "PurContract", "PurOrderin",  "QuaPurin",
                                   "PurApm",      "SalContract", "SalOrder",    "SalOrderout", "SalArm",
                                   "InvStockin",  "InvStockout", "InvTransfer", "InvCheck",    "InvAssemble",
                                   "InvItemtake", "InvItemback"};

std::vector<View> buildViews()
{
    std::vector<View> v;
    const auto view = [&v](const char* name, const QString& select) {
        v.push_back(View{QString::fromLatin1(name), select});
    };
    view("vBasCustomer", QStringLiteral("select * from BasCp where fCp = 'C' and fFlag <> 'X'"));
    // A partner marked as both customer and provider (fIsComplex) is offered
    // to purchase bills too.
    view("vBasProvider",
         QStringLiteral("select * from BasCp where (fCp = 'P' or fIsComplex = 1) and fFlag <> 'X'"));
    view("vBasCArea", QStringLiteral("select * from BasArea where fCp = 'C'"));
    view("vBasPArea", QStringLiteral("select * from BasArea where fCp = 'P'"));
    view("vBasCType", QStringLiteral("select * from BasCpType where fCp = 'C' and fFlag <> 'X'"));
    view("vBasPType", QStringLiteral("select * from BasCpType where fCp = 'P' and fFlag <> 'X'"));
    view("vBasStore", QStringLiteral("select * from BasStore where fFlag <> 'X'"));
    view("vBasUnit", QStringLiteral("select * from BasUnit"));
    // Sales offices are the departments in use.
    view("vSpeSalDept", QStringLiteral("select * from BasDept where fFlag <> 'X'"));
    view("vStorageManager",
         QStringLiteral(
             "select fID, fCode, fName, fDeptID from BasEmployee where fFlag <> 'X' and fStatus = 1"));
    view("vItemRevenue", QStringLiteral("select * from BasAccount where fType = '收入收益'"));
    // Items that keep no stock (services, fees) are marked "NOS" in fPM.
    view("vSpeNoStorage", QStringLiteral("select fID from BasItem where fPM = 'NOS'"));
    {
        QStringList parts;
        for (const char* bill : kGoodsBills)
            parts << QStringLiteral("select '%1' as fBillName, fID, fSeq, fItemID from %1Det")
                         .arg(QLatin1String(bill));
        view("vSpeIO", parts.join(QStringLiteral(" union all ")));
    }
    // Receivables and payables ledgers: confirmed invoices are debits
    // (the partner owes / is owed more), confirmed receipts and payments
    // credits.
    // Amounts never null and rows without a customer left out, as vPurApm;
    // removed customers keep their history.
    view("vSalArm",
         QStringLiteral("select fCpID, fDate, fNo, 'SalArm' as fBillName, fID, coalesce(fAmount, 0) as fD, "
                        "cast(0 as double precision) as fC from SalArmMas where fCheckFlag = 1 and fCpID > 0 "
                        "union all "
                        "select fCpID, fDate, fNo, 'CasReceipt', fID, cast(0 as double precision), "
                        "coalesce(fAmount, 0) from CasReceiptMas where fCheckFlag = 1 and fCpID > 0"));
    // Payables: a confirmed purchase invoice is a debit (we owe the provider
    // more), a confirmed payment a credit; amounts never null, so sums of
    // either column are numbers; payments without a provider are no
    // provider's movement. The opening balance (BasCp.fOriginSum) is not a
    // movement: the pickers add it themselves.
    view("vPurApm",
         QStringLiteral("select fCpID, fDate, fNo, 'PurApm' as fBillName, fID, "
                        "coalesce(fAmount, 0) as fD, cast(0 as double precision) as fC "
                        "from PurApmMas where fCheckFlag = 1 and fCpID > 0 "
                        "union all "
                        "select fCpID, fDate, fNo, 'CasPayment', fID, cast(0 as double precision), "
                        "coalesce(fAmount, 0) from CasPaymentMas where fCheckFlag = 1 and fCpID > 0"));
    // Trees of the employee and chart-of-accounts windows: code and name as
    // the node text; removed departments and bank accounts stay out.
    view("vBasDeptTree", QStringLiteral("select fID, fParentID, fCode, fCode || ' ' || fName as fName "
                                        "from BasDept where fFlag <> 'X'"));
    view("vBasAccountTree", QStringLiteral("select fID, fParentID, fCode, fCode || ' ' || fName as fName "
                                           "from BasAccount where fType <> '银行类'"));
    return v;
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
