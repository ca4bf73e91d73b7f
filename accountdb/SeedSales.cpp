// Demo sales contracts and orders, written, numbered, copied and confirmed
// through the same functions as the windows, so that contract numbers, last
// sales prices and their log agree with the bills.
#include "accountdb/BillService.h"
#include "accountdb/SalesContracts.h"
#include "accountdb/Seed.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QDate>
#include <QString>

namespace sp::accountdb {
namespace {

// A demo line: item fID and whole quantity; price, unit, store and tax rate are read by linesOf.
struct Line {
    int item;
    int qty;
};

// Open bills are only saved, Confirmed ones are also checked, Closed ones are checked and then
// marked finished by confirm.
enum State { Open, Confirmed, Closed };

// The pick lists of the contract window's drop-down boxes, with the type
// codes that go into contract numbers (one of three characters).
void seedContractDicts(Database& db)
{
    // Each entry names a drop-down box of the contract window, its caption and its (code, name)
    // pairs.
    const struct {
        const char* box;
        const char* caption;
        QList<std::pair<const char*, const char*>> entries;
    } dicts[] = {
        {"dbcConType", "类    别", {{"GC", "工程合同"}, {"JX", "经销合同"}, {"PTH", "配套合同"}}},
        {"dbcType", "签订方式", {{"01", "面签"}, {"02", "传真"}, {"03", "邮寄"}}},
    };
    for (const auto& d : dicts) {
        // The dictionary's fCode comes from sales::dictCodeOfBox for the box name, so the stored
        // dictionary matches what that function returns for each box.
        const QString code = sales::dictCodeOfBox(QString::fromLatin1(d.box));
        // Keyed here: the server's counters are brought up after the demo.
        const qint64 mas =
            db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from BasDictMas")).toLongLong();
        // The master key is the largest fID plus one; the detail rows carry it in both fMasID and
        // fDictMasID.
        db.exec(QStringLiteral("insert into BasDictMas (fID, fCode, fName) values (?, ?, ?)"),
                {mas, code, QString::fromUtf8(d.caption)});
        for (const auto& [entryCode, name] : d.entries)
            db.exec(QStringLiteral(
                        "insert into BasDictDet (fMasID, fDictMasID, fCode, fName) values (?, ?, ?, ?)"),
                    {mas, mas, QString::fromLatin1(entryCode), QString::fromUtf8(name)});
    }
    // The customer-type codes of the numbers; key accounts have none ("__").
    db.exec(QStringLiteral("update BasCpType set fNotes = '01' where fCp = 'C' and fCode = '01'"));
    db.exec(QStringLiteral("update BasCpType set fNotes = '02' where fCp = 'C' and fCode = '02'"));
    // The sales manager answers contracts ("合同回复").
    db.exec(QStringLiteral("update BasEmployee set fFlag = 'B' where fCode = '003'"));
}

// Builds bill lines with fSeq from 1. The price is the customer's last sales price (SalLastPrice)
// for the item, else the item's SalPrice, else 10, rounded to 4 places. Contracts get the price in
// fPrePrice and an amount rounded to 2 places; orders get fPrice and 6 places.
QList<QVariantMap> linesOf(Database& db, const QList<Line>& lines, qint64 customer, bool contract)
{
    QList<QVariantMap> out;
    int seq = 0;
    for (const Line& l : lines) {
        const QList<QVariantList> item = db.rows(
            QStringLiteral("select fUnitID, fStoreID, fTaxRate from BasItem where fID = ?"), {l.item});
        const QVariantList& it = item.value(0);
        QVariant price =
            db.scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? "
                                     "and fType = 'SalLastPrice'"),
                      {l.item, customer});
        // isValid is false when no price row exists; isNull is true when the row exists with a
        // null price; both fall through to the next source.
        if (!price.isValid() || price.isNull())
            price = db.scalar(
                QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fType = 'SalPrice'"),
                {l.item});
        const Decimal p =
            Decimal::fromVariant(price.isValid() && !price.isNull() ? price : QVariant(10)).rounded(4);
        const Decimal rate = Decimal::fromVariant(it.value(2));
        // The price is treated as tax-inclusive: with fTaxRate 13 the factor is 1.13, so a price
        // of 113 gives fPriceNT 100.
        const Decimal factor = Decimal(1) + rate.div(Decimal(100), 10);
        const Decimal qty(l.qty);
        QVariantMap line{{QStringLiteral("fSeq"), ++seq},
                         {QStringLiteral("fItemID"), l.item},
                         {QStringLiteral("fUnitID"), it.value(0)},
                         {QStringLiteral("fStoreID"), it.value(1)},
                         {QStringLiteral("fQty"), l.qty},
                         {QStringLiteral("fTaxRate"), rate.toDouble()},
                         {QStringLiteral("fPriceNT"), p.div(factor, 10).rounded(4).toDouble()}};
        line.insert(contract ? QStringLiteral("fPrePrice") : QStringLiteral("fPrice"), p.toDouble());
        line.insert(QStringLiteral("fAmount"), (p * qty).rounded(contract ? 2 : 6).toDouble());
        out << line;
    }
    return out;
}

// Adds the line amounts as Decimal and converts only the sum, so e.g. 0.1 + 0.2 gives 0.3 exactly
// rather than the double sum.
double total(const QList<QVariantMap>& lines)
{
    Decimal t;
    for (const QVariantMap& l : lines)
        t += Decimal::fromVariant(l.value(QStringLiteral("fAmount")));
    return t.toDouble();
}

// Checks the bill with the version returned by its save, running the kind's after-check procedure.
// For Closed it then sets the finish flag, date and user and raises fVersion; the fCheckFlag = 1
// test leaves a bill unchanged if the check did not go through.
void confirm(Database& db, const BillKind& kind, const SaveResult& saved, const BillUser& user, State state)
{
    if (state == Open)
        return;
    billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    if (state == Closed)
        db.exec(QStringLiteral("update %1 set fFinishFlag = 1, fFinishDate = ?, fFinishUser = ?, "
                               "fVersion = fVersion + 1 where fID = ? and fCheckFlag = 1")
                    .arg(kind.masterTable()),
                {user.loginDate, user.name, saved.id});
}

} // namespace

// Dictionaries and customer-type codes are written first, since contract numbers use their type
// codes. Contracts are saved in order and their numbers collected in numbers, which the orders
// below pick by index. Employee 003 writes everything; with no such row op is empty and salesman
// becomes 0.
void seedDemoSales(Database& db)
{
    seedContractDicts(db);
    const QList<QVariantList> op = db.rows(
        QStringLiteral("select fID, fName, coalesce(fDeptID, 0) from BasEmployee where fCode = '003'"));
    const int salesman = op.value(0).value(0).toInt();
    const BillKind contractKind{QStringLiteral("SalContract")};
    const BillKind orderKind{QStringLiteral("SalOrder")};
    const auto customer = [&db](const char* code) {
        return db
            .scalar(QStringLiteral("select fID from BasCp where fCp = 'C' and fCode = ?"),
                    {QString::fromLatin1(code)})
            .toLongLong();
    };

    struct Contract {
        const char* date;
        const char* customer;
        const char* type;
        const char* signing;
        State state;
        QList<Line> lines;
    };
    const Contract contracts[] = {
        {"2026-04-02 10:00:00", "C001", "工程合同", "面签", Confirmed, {{20, 500}, {40, 300}}},
        {"2026-04-09 14:30:00", "C001", "工程合同", "传真", Confirmed, {{60, 120}, {101, 40}}},
        {"2026-04-16 09:15:00", "C003", "配套合同", "面签", Open, {{121, 10}, {141, 60}}},
        {"2026-04-23 11:00:00", "C002", "经销合同", "邮寄", Open, {{21, 800}}},
    };
    QStringList numbers;
    qint64 firstId = 0;
    for (const Contract& c : contracts) {
        const QString day = QString::fromLatin1(c.date).left(10);
        const BillUser user{salesman, op.value(0).value(1).toString(), day, false};
        const qint64 cp = customer(c.customer);
        // The number is taken for the contract's own date, type caption and customer before the
        // save, and goes into fContractNo.
        const QString no = *sales::numberForType(db, 0, {}, cp, QString::fromUtf8(c.type),
                                                 QDate::fromString(day, Qt::ISODate));
        BillData data;
        data.header = {
            {QStringLiteral("fDate"), QString::fromLatin1(c.date)},
            {QStringLiteral("fCreatorID"), salesman},
            {QStringLiteral("fOperatorID"), salesman},
            {QStringLiteral("fDeptID"), op.value(0).value(2)},
            {QStringLiteral("fCpID"), cp},
            {QStringLiteral("fContractNo"), no},
            {QStringLiteral("fConType"), QString::fromUtf8(c.type)},
            {QStringLiteral("fType"), QString::fromUtf8(c.signing)},
            {QStringLiteral("fShipDate"),
             QDate::fromString(day, Qt::ISODate).addDays(30).toString(Qt::ISODate)},
            {QStringLiteral("fPayDays"), 30},
            {QStringLiteral("fFinishFlag"), 0},
            {QStringLiteral("fItem1"), QStringLiteral("符合国家标准及供方企业标准。")},
            {QStringLiteral("fItem2"), QStringLiteral("按供方产品技术说明书执行。")},
            {QStringLiteral("fItem3"), QStringLiteral("质保期一年，期内免费维修。")},
            {QStringLiteral("fItem4"), QStringLiteral("合同签订后三十天内交货。")},
            {QStringLiteral("fItem5"), QStringLiteral("汽运，运费由供方承担。")},
            {QStringLiteral("fItem6"), QStringLiteral("纸箱包装，适于长途运输。")},
            {QStringLiteral("fItem7"), QStringLiteral("货到验收合格后三十天内付清。")},
            {QStringLiteral("fItem8"), QStringLiteral("随机附合格证及说明书。")},
            {QStringLiteral("fItem9"), QStringLiteral("按《民法典》合同编有关规定执行。")},
            {QStringLiteral("fItemA"), QStringLiteral("协商解决；协商不成，由供方所在地法院管辖。")},
            {QStringLiteral("fItemB"), QStringLiteral("无。")}};
        data.lines = linesOf(db, c.lines, cp, true);
        // fAmount is set only after the lines exist, so it equals the sum of their amounts.
        data.header.insert(QStringLiteral("fAmount"), total(data.lines));
        const sales::ContractSave saved = sales::saveContract(db, data, user, true);
        // Only the first saved contract's id is kept; the copy below is made from it.
        if (!firstId)
            firstId = saved.saved.id;
        // numbers holds contracts in the order they were saved: indexes 0 to 3 for the array, 4
        // for the copy below.
        numbers << saved.number;
        confirm(db, contractKind, saved.saved, user, c.state);
    }

    // A later contract of the first customer copied from the first one.
    {
        // The copy's header gives only date, creator, customer and a fresh number for 2026-04-27;
        // sales::copyContract fills the rest from the first contract. It is saved but never
        // confirmed.
        const QString day = QStringLiteral("2026-04-27");
        const BillUser user{salesman, op.value(0).value(1).toString(), day, false};
        BillData current;
        current.header = {{QStringLiteral("fDate"), QString(day + QStringLiteral(" 15:00:00"))},
                          {QStringLiteral("fCreatorID"), salesman},
                          {QStringLiteral("fCpID"), customer("C001")},
                          {QStringLiteral("fContractNo"),
                           *sales::numberForType(db, 0, {}, customer("C001"), QStringLiteral("工程合同"),
                                                 QDate::fromString(day, Qt::ISODate))}};
        BillData copy = sales::copyContract(db, firstId, current);
        copy.header.insert(QStringLiteral("fRemarks"), QStringLiteral("按上期合同续签"));
        // Becomes numbers[4]; no order below refers to it.
        numbers << sales::saveContract(db, copy, user, true).number;
    }

    struct Order {
        const char* date;
        const char* customer;
        int contract; // index into numbers, -1 for none
        State state;
        QList<Line> lines;
    };
    // Orders 0, 1 and 3 refer to the first, second and fourth contracts; -1 leaves fContractNo
    // empty.
    const Order orders[] = {
        {"2026-04-05 09:00:00", "C001", 0, Confirmed, {{20, 200}, {40, 100}}},
        {"2026-04-12 10:20:00", "C001", 1, Closed, {{60, 120}}},
        {"2026-04-18 15:40:00", "C004", -1, Confirmed, {{22, 50}, {61, 30}}},
        {"2026-04-26 08:30:00", "C002", 3, Open, {{21, 300}}},
    };
    for (const Order& o : orders) {
        const QString day = QString::fromLatin1(o.date).left(10);
        const BillUser user{salesman, op.value(0).value(1).toString(), day, false};
        const qint64 cp = customer(o.customer);
        BillData data;
        data.header = {
            {QStringLiteral("fDate"), QString::fromLatin1(o.date)},
            {QStringLiteral("fCreatorID"), salesman},
            {QStringLiteral("fOperatorID"), salesman},
            {QStringLiteral("fCpID"), cp},
            {QStringLiteral("fContractNo"), o.contract >= 0 ? numbers.value(o.contract) : QString()},
            {QStringLiteral("fShipDate"),
             QDate::fromString(day, Qt::ISODate).addDays(15).toString(Qt::ISODate)},
            {QStringLiteral("fFinishFlag"), 0},
            {QStringLiteral("fABal"),
             db.scalar(QStringLiteral("select coalesce(sum(fD), 0) - "
                                      "coalesce(sum(fC), 0) from vSalArm where fCpID = ?"),
                       {cp})}};
        data.lines = linesOf(db, o.lines, cp, false);
        data.header.insert(QStringLiteral("fAmount"), total(data.lines));
        // The order is saved through the bill service and its result passed straight to confirm,
        // so Closed orders are checked first and then finished.
        confirm(db, orderKind, billservice::saveBill(db, orderKind, data, user), user, o.state);
    }
}

} // namespace sp::accountdb
