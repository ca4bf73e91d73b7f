/*
 * Builds the table of bill kinds and lets more kinds be added while the program runs. all() builds
 * the fixed kinds once, on its first call, and never changes them afterwards. Kinds added at run
 * time go into a separate deque guarded by a mutex. find() looks a name up case-insensitively,
 * first among the fixed kinds and then among the added ones, and returns a pointer into whichever
 * list it found the kind in.
 */
#include "accountdb/BillKinds.h"

#include <QMutex>
#include <deque>

namespace sp::billkinds {
namespace {

// Makes one SourceLink per name, in the given order, with only the name set. QString::fromLatin1
// reads each byte as one character, so the names must be plain ASCII.
QList<SourceLink> from(std::initializer_list<const char*> kinds)
{
    QList<SourceLink> out;
    for (const char* k : kinds)
        out.push_back(SourceLink{QString::fromLatin1(k)});
    return out;
}

// Turns column names into a QStringList in the given order, decoding them as Latin-1 just as
// from() does.
QStringList cols(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// Each add() fills a KindInfo in the order of its fields, and an empty {} leaves that field at its
// default. The effect flags combine with |, as in Receivable | Cash. The shared column lists trade
// and stock are copied into every kind that uses them.
QList<KindInfo> build()
{
    const QString cp = QStringLiteral("fCpID");
    // Prices and amounts of the trade bills: the unit prices with and without
    // tax, the line and header amounts and what is calculated from them.
    // The tax of a line reveals its price as well as the amount does.
    const QStringList trade =
        cols({"fPrice", "fPriceNT", "fPriceE", "fPriceCost", "fAmount", "fAmountNT", "cAmountNoTax", "fTax",
              "cTax", "cDiscPrice", "fPrePrice", "fTaxAmt", "fAmt"});
    // The warehouse bills' cost prices and values, stocktaking's included.
    const QStringList stock = cols({"fPrice", "fPriceNT", "fPriceCost", "fAmount", "fAmountNT", "fTax",
                                    "fAmt", "fCostPrice", "fAccountAmount", "fFactAmount", "fAdjustAmount"});
    // Entries keep the order in which they are added. all() returns them in this order, and find()
    // scans them first to last.
    QList<KindInfo> k;
    auto add = [&k](KindInfo i) { k.push_back(std::move(i)); };

    // The purchase plan is the only kind with no procedure name and no fCpID column, and it lists
    // just two price columns.
    add({QStringLiteral("PurPlan"),
         QStringLiteral("请购单"),
         {},
         NoEffect,
         true,
         QStringLiteral("fDate"),
         {},
         {},
         cols({"fPrice", "fAmount"})});
    add({QStringLiteral("PurOrder"), QStringLiteral("采购订单"), QStringLiteral("spPurOrder"), NoEffect, true,
         QStringLiteral("fDate"), cp, from({"PurPlan", "PurContract"}), trade});
    add({QStringLiteral("PurContract"), QStringLiteral("采购合同"), QStringLiteral("pCheckPurContract"),
         NoEffect, true, QStringLiteral("fDate"), cp, from({"PurPlan"}), trade});
    add({QStringLiteral("PurOrderin"), QStringLiteral("采购入库单"), QStringLiteral("spPurOrderin"), Stock,
         false, QStringLiteral("fDate"), cp, from({"PurOrder", "PurContract"}), trade});
    add({QStringLiteral("QuaPurin"), QStringLiteral("报检单"), QStringLiteral("pCheckQuaPurin"), Stock, false,
         QStringLiteral("fDate"), cp, from({"PurOrderin"}), trade});
    add({QStringLiteral("PurApm"), QStringLiteral("采购发票"), QStringLiteral("spPurApm"), Payable, false,
         QStringLiteral("fDate"), cp, from({"PurOrderin"}), trade});

    add({QStringLiteral("SalContract"),
         QStringLiteral("销售合同"),
         QStringLiteral("pCheckSalContract"),
         NoEffect,
         true,
         QStringLiteral("fDate"),
         cp,
         {},
         trade});
    add({QStringLiteral("SalOrder"), QStringLiteral("销售订单"), QStringLiteral("spSalOrder"), NoEffect, true,
         QStringLiteral("fDate"), cp, from({"SalContract"}), trade});
    add({QStringLiteral("SalOrderout"), QStringLiteral("销售出库单"), QStringLiteral("spSalOrderout"), Stock,
         false, QStringLiteral("fDate"), cp, from({"SalOrder"}), trade});
    add({QStringLiteral("SalArm"), QStringLiteral("销售发票"), QStringLiteral("spSalArm"), Receivable, false,
         QStringLiteral("fDate"), cp, from({"SalOrderout"}), trade});

    add({QStringLiteral("InvStockin"), QStringLiteral("入库单"), QStringLiteral("spInvStockin"), Stock, false,
         QStringLiteral("fDate"), cp, from({"PurOrderin", "QuaPurin"}), stock});
    add({QStringLiteral("InvStockout"), QStringLiteral("出库单"), QStringLiteral("spInvStockout"), Stock,
         false, QStringLiteral("fDate"), cp, from({"SalOrderout"}), stock});
    add({QStringLiteral("InvTransfer"),
         QStringLiteral("调拨单"),
         QStringLiteral("spInvTransfer"),
         Stock,
         false,
         QStringLiteral("fDate"),
         {},
         {},
         stock});
    add({QStringLiteral("InvCheck"),
         QStringLiteral("盘点调整单"),
         QStringLiteral("pCheckInvCheck"),
         Stock,
         false,
         QStringLiteral("fDate"),
         {},
         {},
         stock});
    add({QStringLiteral("InvAssemble"),
         QStringLiteral("损溢单"),
         QStringLiteral("spInvAssemble"),
         Stock,
         false,
         QStringLiteral("fDate"),
         cp,
         {},
         stock});
    add({QStringLiteral("InvItemtake"),
         QStringLiteral("领料单"),
         QStringLiteral("pCheckInvItemtake"),
         Stock,
         false,
         QStringLiteral("fDate"),
         {},
         {},
         stock});
    add({QStringLiteral("InvItemback"),
         QStringLiteral("退料单"),
         QStringLiteral("pCheckInvItemback"),
         Stock,
         false,
         QStringLiteral("fDate"),
         {},
         from({"InvItemtake"}),
         stock});

    // Because the flags combine, a receipt counts both as Receivable and as Cash, and a payment
    // below counts both as Payable and as Cash.
    add({QStringLiteral("CasReceipt"),
         QStringLiteral("收款单"),
         QStringLiteral("spCasReceipt"),
         Receivable | Cash,
         false,
         QStringLiteral("fDate"),
         cp,
         {},
         cols({"fAmount", "fABal"})});
    add({QStringLiteral("CasPayment"),
         QStringLiteral("付款单"),
         QStringLiteral("spCasPayment"),
         Payable | Cash,
         false,
         QStringLiteral("fDate"),
         cp,
         {},
         cols({"fAmount", "fABal", "fPay"})});
    add({QStringLiteral("CasExpense"),
         QStringLiteral("费用支出"),
         QStringLiteral("pCheckCasExpense"),
         Cash,
         false,
         QStringLiteral("fDate"),
         {},
         {},
         cols({"fAmount"})});
    add({QStringLiteral("CasRevenue"),
         QStringLiteral("其他收款"),
         QStringLiteral("pCheckCasRevenue"),
         Cash,
         false,
         QStringLiteral("fDate"),
         {},
         {},
         cols({"fAmount"})});
    return k;
}

} // namespace

const QList<KindInfo>& all()
{
    // The static is initialised on the first call, and C++ makes that initialisation thread-safe.
    // After that the list is only read, so callers of all() need no lock.
    static const QList<KindInfo> kinds = build();
    return kinds;
}

namespace {
// Registered kinds keep their address for the program's life (a deque never
// moves what it holds), so the pointers find() hands out stay valid.
QMutex& registeredMutex()
{
    static QMutex m;
    return m;
}
std::deque<KindInfo>& registered()
{
    static std::deque<KindInfo> kinds;
    return kinds;
}
} // namespace

// The fixed kinds are searched without the lock, since they never change. For example, "purorder"
// finds PurOrder. A registered kind that has a fixed kind's name is never returned, because the
// fixed kind matches first. The result is nullptr when no kind has the name.
const KindInfo* find(const QString& billName)
{
    for (const KindInfo& k : all())
        if (k.billName.compare(billName, Qt::CaseInsensitive) == 0)
            return &k;
    // The lock guards only the scan. The pointer it returns is used after the lock is released,
    // which is why the deque's stable addresses matter.
    QMutexLocker lock(&registeredMutex());
    for (const KindInfo& k : registered())
        if (k.billName.compare(billName, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// The kind is stored as a copy, so the caller's object may go away afterwards.
void registerKind(const KindInfo& kind)
{
    QMutexLocker lock(&registeredMutex());
    // A kind whose name is already registered, in any letter case, is overwritten in place. Its
    // address stays the same, so pointers already handed out by find() now show the new data.
    for (KindInfo& k : registered()) {
        if (k.billName.compare(kind.billName, Qt::CaseInsensitive) == 0) {
            k = kind;
            return;
        }
    }
    // push_back on a deque leaves earlier elements where they are, so existing pointers stay
    // valid.
    registered().push_back(kind);
}

} // namespace sp::billkinds
