#include "accountdb/Seed.h"

#include "accountdb/Password.h"
#include "platform/Database.h"

#include <QStringList>

namespace sp::accountdb {
namespace {

struct Module {
    int id;
    const char* code;
    const char* name;
};

const Module kModules[] = {
    {1, "01", "基础资料"}, {2, "02", "采购管理"}, {3, "03", "销售管理"}, {4, "04", "库存管理"},
    {5, "05", "资金管理"}, {6, "06", "报表中心"}, {7, "07", "系统管理"},
};

struct Function {
    int module;
    const char* form;
    const char* caption;
};

// One navigation entry per openable window; bills are entered with their
// editor, whose name is also the key of their rights and bill type. The
// captions are tab captions too, so they must differ from each other.
const Function kFunctions[] = {
    {1, "frmBasDept", "部门基础资料"},
    {1, "frmBasEmployee", "员工资料"},
    {1, "frmBasItemType", "货品类别资料"},
    {1, "frmBasUnit", "计量单位"},
    {1, "frmBasStore", "仓库资料"},
    {1, "frmBasItem", "货品资料"},
    {1, "frmBasAreaC", "客户地区资料"},
    {1, "frmBasCType", "客户类别"},
    {1, "frmBasCustomer", "客户资料"},
    {1, "frmBasAreaP", "供应商地区资料"},
    {1, "frmBasPType", "供应商类别"},
    {1, "frmBasProvider", "供应商资料"},
    {1, "frmBasAccounts", "会计科目"},
    {1, "frmBasAccount", "帐户资料维护"},
    {1, "frmBasAccountFee", "收入支出项目"},
    {1, "frmBasDictions", "数据字典"},
    {1, "frmBasTransit", "运输方式"},
    {2, "frmPurPlan", "请购单"},
    {2, "frmPurOrder", "采购订单"},
    {2, "frmPurContract", "采购合同"},
    {2, "frmPurOrderin", "采购入库单"},
    {2, "frmQuaPurin", "报检单"},
    {2, "frmPurApm", "采购发票"},
    {3, "frmSalContract", "销售合同"},
    {3, "frmSalOrder", "销售订单"},
    {3, "frmSalOrderout", "销售出库单"},
    {3, "frmSalArm", "销售发票"},
    {3, "frmSpePost", "结帐处理"},
    {4, "frmInvStockin", "入库单"},
    {4, "frmInvStockout", "出库单"},
    {4, "frmInvTransfer", "调拨单"},
    {4, "frmInvCheck", "盘点调整单"},
    {4, "frmInvAssemble", "损溢单"},
    {4, "frmInvItemtake", "领料单"},
    {4, "frmInvItemback", "退料单"},
    {5, "frmCasReceipt", "收款单"},
    {5, "frmCasPayment", "付款单"},
    {5, "frmCasExpense", "费用支出"},
    {5, "frmCasRevenue", "其他收款"},
    {6, "frmReportCenter", "报表中心"},
    {7, "frmSysCompanyInfo", "公司信息设置"},
    {7, "frmSysBillType", "单据设置"},
    {7, "frmBasUserRight", "用户权限设置"},
    {7, "frmSysOnlineUser", "在线用户"},
    {7, "frmSysChangePassword", "个人设置"},
};

struct BillKind {
    const char* bill;
    const char* prefix;
    const char* name;
};

const BillKind kBills[] = {
    {"PurPlan", "QG", "请购单"},        {"PurOrder", "CG", "采购订单"},   {"PurContract", "CH", "采购合同"},
    {"PurOrderin", "CR", "采购入库单"}, {"QuaPurin", "BJ", "报检单"},     {"PurApm", "CF", "采购发票"},
    {"SalContract", "XH", "销售合同"},  {"SalOrder", "XD", "销售订单"},   {"SalOrderout", "XC", "销售出库单"},
    {"SalArm", "XF", "销售发票"},       {"InvStockin", "RK", "入库单"},   {"InvStockout", "CK", "出库单"},
    {"InvTransfer", "DB", "调拨单"},    {"InvCheck", "PD", "盘点调整单"}, {"InvAssemble", "SY", "损溢单"},
    {"InvItemtake", "LL", "领料单"},    {"InvItemback", "TL", "退料单"},  {"CasReceipt", "SK", "收款单"},
    {"CasPayment", "FK", "付款单"},     {"CasExpense", "FY", "费用支出"}, {"CasRevenue", "QS", "其他收款"},
};

struct Param {
    const char* code;
    const char* name;
    const char* value;
    const char* memo;
};

const Param kParams[] = {
    {"IsLog", "记录操作日志", "否", "是: 登录和窗口进出写入操作日志"},
    {"ListDays", "列表天数", "30", "单据列表默认显示的天数"},
    {"BatchNo", "批号", "否", "否: 不使用批号; 其他: 使用批号, 名称为批号列标题"},
    {"Precision", "只看相关人员的记录", "否", "是: 非管理员只看到与自己相关的人员的单据和客户"},
    {"CostPriceType", "成本价方式", "1", "0 固定成本价, 1 移动平均价, 2 移动平均价(无则固定成本价)"},
    {"PrintChecked", "只打印已审核单据", "否", "是: 只有已审核的单据可以打印"},
    {"IsDiscount", "显示折扣", "否", "是: 单据明细显示折扣列"},
    {"MultiUnits", "多计量单位", "否", "是: 单据明细显示辅助单位列"},
    {"Negative", "允许负库存", "否", "否: 审核后库存为负的单据被拒绝"},
};

struct Dict {
    int masId;
    const char* masCode;
    const char* masName;
    QList<std::pair<const char*, const char*>> entries;
};

void insertIfMissing(Database& db, const QString& existsSql, const QVariantList& existsParams,
                     const QString& insertSql, const QVariantList& insertParams)
{
    if (!db.hasRows(existsSql, existsParams))
        db.exec(insertSql, insertParams);
}

int nextId(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from %1").arg(table)).toInt();
}

} // namespace

void seedSystem(Database& db)
{
    // The administrator: code "Admin", empty password (stored as the hash
    // of the empty text, like every password).
    insertIfMissing(
        db, QStringLiteral("select 1 from BasEmployee where fCode = 'Admin'"), {},
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fSex, fStatus, fIsUser, fIsManager, "
                       "fPassword, fViewPurPrice, fViewSalPrice, fViewCstPrice, fViewOthersBill) "
                       "values (?, 'Admin', '系统管理员', '男', 1, 1, 1, ?, 1, 1, 1, 1)"),
        {nextId(db, QStringLiteral("BasEmployee")), hashPassword(QString())});

    for (const Module& m : kModules) {
        insertIfMissing(
            db, QStringLiteral("select 1 from AdmModule where fCode = ?"), {QString::fromUtf8(m.code)},
            QStringLiteral("insert into AdmModule (fID, fCode, fName, fEnable) values (?, ?, ?, 1)"),
            {m.id, QString::fromUtf8(m.code), QString::fromUtf8(m.name)});
    }

    // Function codes: module code + running number within the module. A
    // function already present (by form) keeps its code and caption.
    QHash<int, int> perModule;
    for (const Function& f : kFunctions) {
        const int seq = ++perModule[f.module];
        const QString form = QString::fromUtf8(f.form);
        if (db.hasRows(QStringLiteral("select 1 from admFunction where fForm = ?"), {form}))
            continue;
        const QString moduleCode = QStringLiteral("%1").arg(f.module, 2, 10, QLatin1Char('0'));
        QString code = moduleCode + QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
        // A user may have used the code for something else meanwhile.
        while (db.hasRows(QStringLiteral("select 1 from admFunction where fCode = ?"), {code}))
            code = moduleCode + QStringLiteral("%1").arg(++perModule[f.module] + 50, 2, 10, QLatin1Char('0'));
        const QVariant moduleId =
            db.scalar(QStringLiteral("select fID from AdmModule where fCode = ?"), {moduleCode});
        db.exec(
            QStringLiteral(
                "insert into admFunction (fID, fCode, fName, fForm, fModuleID, fParentID, fEnable) "
                "values (?, ?, ?, ?, ?, 0, 1)"),
            {nextId(db, QStringLiteral("admFunction")), code, QString::fromUtf8(f.caption), form, moduleId});
    }

    for (const BillKind& b : kBills) {
        const QString bill = QString::fromUtf8(b.bill);
        const QString form = QStringLiteral("frm") + bill;
        insertIfMissing(
            db, QStringLiteral("select 1 from admBillType where fForm = ?"), {form},
            QStringLiteral("insert into admBillType (fID, fCode, fName, fCaption, fForm, fSubmitCaption, "
                           "fUnSubmitCaption, fSubmitTimes, fLength, fTableDetail) "
                           "values (?, ?, ?, ?, ?, '审核', '反审', 1, 4, ?)"),
            {nextId(db, QStringLiteral("admBillType")), QString::fromUtf8(b.prefix),
             QString::fromUtf8(b.name), QString::fromUtf8(b.name), form,
             QString(bill + QStringLiteral("Det"))});
    }

    seedParameters(db);
}

void seedParameters(Database& db)
{
    for (const Param& p : kParams) {
        insertIfMissing(db, QStringLiteral("select 1 from admParam where fUserCode = 'Admin' and fCode = ?"),
                        {QString::fromUtf8(p.code)},
                        QStringLiteral("insert into admParam (fUserCode, fCode, fName, fValue, fMemo) "
                                       "values ('Admin', ?, ?, ?, ?)"),
                        {QString::fromUtf8(p.code), QString::fromUtf8(p.name), QString::fromUtf8(p.value),
                         QString::fromUtf8(p.memo)});
    }
}

void seedDemo(Database& db)
{
    Q_UNUSED(db);
}

} // namespace sp::accountdb
