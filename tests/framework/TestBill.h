#pragma once
// A small bill kind of the tests' own, "TstBill": header TstBillMas, lines
// TstBillDet (store and pre-price columns, so the line rules apply; fSel, so
// it holds import candidates), a bill
// type row and a confirm procedure spTstBill that books each confirm into
// TstBillBook and fails for a bill whose fAmount is negative. The kind moves
// stock as far as the bill service is concerned (closed periods apply).
#include "accountdb/AccountDb.h"
#include "accountdb/BillKinds.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "platform/Database.h"

namespace sp::test {

inline const BillKind& testKind()
{
    static const BillKind k{QStringLiteral("TstBill")};
    return k;
}

// The price columns of the test kinds' line tables.
inline QStringList testPriceColumns()
{
    return {QStringLiteral("fPrePrice"), QStringLiteral("fPrice"), QStringLiteral("fAmount")};
}

inline void registerTestBillProcedure()
{
    billkinds::KindInfo info;
    info.billName = QStringLiteral("TstBill");
    info.caption = QStringLiteral("测试单");
    info.checkProcedure = QStringLiteral("spTstBill");
    info.effects = billkinds::Stock;
    info.priceColumns = testPriceColumns();
    billkinds::registerKind(info);
    accountdb::ProcRegistry reg;
    reg.add(QStringLiteral("spTstBill"), [](Database& db, const accountdb::ProcParams& p) {
        const qint64 id = p.integer(QStringLiteral("@ID"));
        const int flag = int(p.integer(QStringLiteral("@CheckFlag")));
        if (db.scalar(QStringLiteral("select fAmount from TstBillMas where fID = ?"), {id}).toDouble() < 0)
            throw DbError(QStringLiteral("金额不能为负"));
        db.exec(QStringLiteral("insert into TstBillBook (fBillID, fCheckFlag) values (?, ?)"), {id, flag});
        return accountdb::ProcResult{};
    });
}

// The tables of a test bill kind named `bill` (header, lines, bill type row).
inline void createBillTables(Database& db, const QString& bill, const QString& prefix, int submitTimes = 0)
{
    QString script = QStringLiteral(
        "create table TstBillMas (fID bigint not null primary key, fNo varchar(20) not null default '' "
        "unique, "
        "fDate varchar(19), fCheckFlag smallint not null default 0, fCheckDate varchar(19), "
        "fCheckerID integer not null default 0, fCreatorID integer not null default 0, "
        "fOperatorID integer not null default 0, fAmount double precision default 0, "
        "fVersion integer not null default 0, fNotes varchar(200) default '');\n"
        "create table TstBillDet (fID bigint not null references TstBillMas (fID), fSeq integer not null, "
        "fItemID integer, fStoreID integer, fUnitID integer, fBatchNo varchar(100) not null default '', "
        "fQty double precision default 0, fPrePrice double precision default 0, "
        "fPrice double precision default 0, fAmount double precision default 0, fMemo varchar(200) default "
        "'', fSel smallint not null default 1, "
        "primary key (fID, fSeq));\n");
    script.replace(QStringLiteral("TstBill"), bill);
    db.execScript(script);
    // A kind the bill service knows; without a confirm procedure, unless
    // it is declared (TstBill) before.
    if (!billkinds::find(bill)) {
        billkinds::KindInfo info;
        info.billName = bill;
        info.caption = QStringLiteral("测试单");
        info.priceColumns = testPriceColumns();
        billkinds::registerKind(info);
    }
    db.exec(QStringLiteral("delete from admBillType where fForm = ?"),
            {QString(QStringLiteral("frm") + bill)});
    db.exec(
        QStringLiteral(
            "insert into admBillType (fID, fCode, fName, fCaption, fForm, fSubmitTimes, fLength) "
            "values ((select coalesce(max(fID), 0) + 1 from admBillType), ?, '测试单', '测试单', ?, ?, 4)"),
        {prefix, QString(QStringLiteral("frm") + bill),
         submitTimes > 0 ? QVariant(submitTimes) : QVariant(QMetaType(QMetaType::Int))});
}

// Creates the account schema (no demo data) and the test bill's tables.
inline void createTestBill(Database& db, int submitTimes = 0)
{
    accountdb::initialize(db, false, true);
    createBillTables(db, QStringLiteral("TstBill"), QStringLiteral("TB"), submitTimes);
    db.exec(
        QStringLiteral("create table TstBillBook (fBillID bigint not null, fCheckFlag integer not null)"));
    // Two users besides the administrator, and items whose codes sort
    // against their keys.
    db.execScript(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (101, 'U1', '用户甲');\n"
                                 "insert into BasEmployee (fID, fCode, fName) values (102, 'U2', '用户乙');\n"
                                 "insert into BasItem (fID, fCode, fName) values (1, 'C03', '丙');\n"
                                 "insert into BasItem (fID, fCode, fName) values (2, 'A01', '甲');\n"
                                 "insert into BasItem (fID, fCode, fName) values (3, 'B02', '乙');\n"
                                 "insert into BasStore (fID, fCode, fName) values (1, '01', '主仓');\n"));
    registerTestBillProcedure();
}

} // namespace sp::test
