#pragma once
#include "accountdb/AccountDb.h"
#include "platform/Database.h"

#include <QStringList>
#include <QVariant>

namespace sp::test {

// A small account with known stock, purchase and payable movements, on
// which every seeded report has rows worked out by hand:
// - items A1 电阻 (原料, min 10, max 100), A2 电容 (成品, max 5), A3 螺丝;
//   stores 一号仓, 二号仓; providers 甲厂 (opening payable 100), 乙厂;
// - stock movements RK001 (01-05: A1 20 @2, A2 8 @5 into 一号仓), CK001
//   (01-20: A1 15 out), RK002 (02-03: A1 4 @2.5 into 二号仓), CK002 (02-10:
//   A1 2 out); stock A1 3 + 4, A2 8;
// - order CG001 (甲厂, confirmed, A1 10 of which 4 received, A2 10 all
//   received), CG002 (乙厂, unconfirmed, A3 3); contract CH001; request
//   QG001 (unconfirmed); invoice CF001 60 and payments FK001 50 (02-05),
//   FK002 5 (03-05) to 甲厂.
inline void makeReportData(Database& db)
{
    const QStringList sql = {
        QStringLiteral("insert into BasUnit (fID, fName) values (1, '个')"),
        QStringLiteral(
            "insert into BasStore (fID, fCode, fName) values (1, '01', '一号仓'), (2, '02', '二号仓')"),
        QStringLiteral(
            "insert into BasItemType (fID, fCode, fName) values (1, '01', '原料'), (2, '02', '成品')"),
        QStringLiteral("insert into BasDept (fID, fCode, fName) values (1, '01', '采购部')"),
        QStringLiteral(
            "insert into BasItem (fID, fCode, fName, fSpec, fTypeID, fUnitID, fUnit, fStoreID, fQtyMin, "
            "fQtyMax) values (1, 'A1', '电阻', 'R1', 1, 1, '个', 1, 10, 100), "
            "(2, 'A2', '电容', null, 2, 1, '个', 1, 0, 5), (3, 'A3', '螺丝', null, 1, 1, '个', 1, 0, 0)"),
        QStringLiteral(
            "insert into BasCp (fID, fCp, fCode, fName, fOriginSum) values (11, 'P', 'P001', '甲厂', 100), "
            "(12, 'P', 'P002', '乙厂', 0), (13, 'C', 'C001', '丙公司', 0)"),
        QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, fItemID, fStoreID, "
                       "fUnitID, fQtyIn, "
                       "fQtyOut, fPrice, fAmtIn, fAmtOut) values "
                       "('InvStockin', 1, 1, 'RK001', '2024-01-05 09:00:00', 1, 1, 1, 20, 0, 2, 40, 0), "
                       "('InvStockin', 1, 2, 'RK001', '2024-01-05 09:00:00', 2, 1, 1, 8, 0, 5, 40, 0), "
                       "('InvStockout', 2, 1, 'CK001', '2024-01-20 10:00:00', 1, 1, 1, 0, 15, 2, 0, 30), "
                       "('InvStockin', 3, 1, 'RK002', '2024-02-03 08:00:00', 1, 2, 1, 4, 0, 2.5, 10, 0), "
                       "('InvStockout', 4, 1, 'CK002', '2024-02-10 08:00:00', 1, 1, 1, 0, 2, 2, 0, 4)"),
        QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                       "(1, 1, 1, '', 3, 6), (2, 1, 1, '', 8, 40), (1, 2, 1, '', 4, 10)"),
        QStringLiteral("insert into PurOrderMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                       "(101, 'CG001', '2024-01-10', 1, 11, 100), (102, 'CG002', '2024-02-15', 0, 12, 30)"),
        QStringLiteral(
            "insert into PurOrderDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty, fPrice, fAmount, fIOQty) "
            "values (101, 1, 1, 1, 1, 10, 5, 50, 4), (101, 2, 2, 1, 1, 10, 5, 50, 10), "
            "(102, 1, 3, 1, 1, 3, 10, 30, 0)"),
        QStringLiteral(
            "insert into PurContractMas (fID, fNo, fDate, fCheckFlag, fCpID, fShipDate, fAmount, fRemarks) "
            "values (201, 'CH001', '2024-01-12', 1, 11, '2024-03-01', 500, '年度')"),
        QStringLiteral("insert into PurPlanMas (fID, fNo, fDate, fCheckFlag, fDeptID) values "
                       "(301, 'QG001', '2024-01-08', 0, 1)"),
        QStringLiteral(
            "insert into PurPlanDet (fID, fSeq, fItemID, fUnitID, fQty, fIOQty, fDescription) values "
            "(301, 1, 1, 1, 30, 10, '补货')"),
        QStringLiteral("insert into PurApmMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                       "(401, 'CF001', '2024-01-25', 1, 11, 60)"),
        QStringLiteral("insert into CasPaymentMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                       "(501, 'FK001', '2024-02-05', 1, 11, 50), (502, 'FK002', '2024-03-05', 1, 11, 5)"),
    };
    for (const QString& s : sql)
        db.exec(s);
}

// A value as the tests compare it: numbers without trailing zeros.
inline QString cellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toDouble(), 'g', 12);
    default: {
        // PostgreSQL numeric arrives as text when it does not fit a double.
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok && v.toString().contains(QLatin1Char('.')))
            return QString::number(d, 'g', 12);
        return v.toString();
    }
    }
}

inline QStringList rowTexts(Database& db, const QString& sql)
{
    QStringList out;
    for (const QVariantList& r : db.rows(sql)) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << cellText(v);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace sp::test
