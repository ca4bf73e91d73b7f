/*
 * Seeds an account database with two kinds of rows: the system rows every database needs, and a
 * deterministic set of demo business data. seedSystem writes the administrator, modules,
 * navigation functions, bill types, parameters, dictionaries, the line-table column dictionary and
 * reports, checking each row first so it can run again over an existing database. seedDemo relies
 * on that system data, since it updates the Admin employee and copies user rights from
 * admFunction. It inserts fixed keys without checking first, then hands over to the other demo
 * seeders in a fixed order. New ids come from max(fID)+1, and several later steps depend on the id
 * ranges earlier steps produce.
 */
#include "accountdb/Seed.h"

#include "accountdb/BillPrintData.h"
#include "accountdb/Password.h"
#include "accountdb/Schema.h"
#include "platform/Database.h"

#include <QStringList>

namespace sp::accountdb {
namespace {

// The module's id and its code are the same number: the code is the id zero-padded to two digits.
struct Module {
    int id;
    const char* code;
    const char* name;
};

// seedSystem rebuilds a module code from Function::module and looks the module up by that code, so
// each id here must equal the numeric value of its code.
const Module kModules[] = {
    {1, "01", "基础资料"}, {2, "02", "采购管理"}, {3, "03", "销售管理"}, {4, "04", "库存管理"},
    {5, "05", "资金管理"}, {6, "06", "报表中心"}, {7, "07", "系统管理"},
};

// module is the id of a kModules entry, form is the window name used to find an existing row, and
// caption becomes fName.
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

// bill is the form name without its "frm" prefix, and prefix becomes the bill type's fCode.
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

// value is the default written for the administrator; memo describes the accepted values.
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
    {"CpBalanceDate", "往来余额起算日期", "", "yyyy-mm-dd: 选择客户和供应商时只计此日以后的往来; 空: 全部"},
};

struct Dict {
    int masId;
    const char* masCode;
    const char* masName;
    QList<std::pair<const char*, const char*>> entries;
};

// These are defined in the second anonymous namespace below, so they are declared here for
// seedSystem and seedDemo, which call them first.
void seedDictionaries(Database& db);
void seedDemoItemPrices(Database& db);
void seedColumnDictionary(Database& db);

// The existence query and the insert are separate statements, so rows already present are left
// untouched and seeding can be repeated. Arguments are evaluated before the check, so nextId runs
// even when nothing is inserted.
void insertIfMissing(Database& db, const QString& existsSql, const QVariantList& existsParams,
                     const QString& insertSql, const QVariantList& insertParams)
{
    if (!db.hasRows(existsSql, existsParams))
        db.exec(insertSql, insertParams);
}

// Gives 1 on an empty table because of coalesce; for fIDs 3 and 7 it gives 8. The table name is
// formatted into the SQL rather than bound.
int nextId(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from %1").arg(table)).toInt();
}

} // namespace

// Modules are inserted before functions because each function looks up its module by code.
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
    // seq counts every function of a module in array order, including ones skipped as present, so
    // frmBasStore, the fifth of module 1, gets code "0105" on a fresh database.
    for (const Function& f : kFunctions) {
        const int seq = ++perModule[f.module];
        const QString form = QString::fromUtf8(f.form);
        // A function is matched by form only, so an existing row keeps whatever code and caption
        // it has.
        if (db.hasRows(QStringLiteral("select 1 from admFunction where fForm = ?"), {form}))
            continue;
        // Two-digit module code, e.g. module 2 gives "02", matching the code inserted from
        // kModules.
        const QString moduleCode = QStringLiteral("%1").arg(f.module, 2, 10, QLatin1Char('0'));
        // On a collision, the counter is bumped and 50 is added. If module 2's counter is 3 and
        // "0203" is taken, it becomes 4 and the code "0254" is tried. The bump also raises seq for
        // every later function of that module.
        QString code = moduleCode + QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
        // A user may have used the code for something else meanwhile.
        while (db.hasRows(QStringLiteral("select 1 from admFunction where fCode = ?"), {code}))
            code = moduleCode + QStringLiteral("%1").arg(++perModule[f.module] + 50, 2, 10, QLatin1Char('0'));
        // fModuleID is taken from the stored module row rather than from f.module.
        const QVariant moduleId =
            db.scalar(QStringLiteral("select fID from AdmModule where fCode = ?"), {moduleCode});
        db.exec(
            QStringLiteral(
                "insert into admFunction (fID, fCode, fName, fForm, fModuleID, fParentID, fEnable) "
                "values (?, ?, ?, ?, ?, 0, 1)"),
            {nextId(db, QStringLiteral("admFunction")), code, QString::fromUtf8(f.caption), form, moduleId});
    }

    // Bill types are matched by form ("frm" + bill). fCode holds the two-letter prefix and
    // fTableDetail names the line table, e.g. "PurOrderDet".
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
    seedDictionaries(db);
    seedColumnDictionary(db);
    seedReports(db);
}

// Each parameter is written only when the administrator has no row with that code, so values
// changed later survive a rerun. Other users get no rows here.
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

namespace {

// entries are (code, name) pairs of the dictionary's lines.
struct DictSeed {
    int id;
    const char* code;
    const char* name;
    std::vector<std::pair<const char*, const char*>> entries; // code, name
};

// A dictionary is skipped as a whole when its master id exists, so lines added to the array later
// are not written into an existing dictionary. Each line stores the master id in both fMasID and
// fDictMasID.
void seedDictionaries(Database& db)
{
    const DictSeed dicts[] = {
        {1,
         "PriceType",
         "价格类型",
         {{"CostPriceFixed", "固定成本价"},
          {"PurPrice", "采购价"},
          {"Pur", "供应商报价"},
          {"PurLastPrice", "最近进价"},
          {"SalPrice", "销售价"},
          {"SalLastPrice", "最近售价"}}},
        {8001, "ReceiptType", "收款方式", {{"01", "现金"}, {"02", "支票"}, {"03", "转帐"}, {"04", "汇票"}}},
        {8002, "PaymentType", "付款方式", {{"01", "现金"}, {"02", "支票"}, {"03", "转帐"}, {"04", "汇票"}}},
    };
    for (const DictSeed& d : dicts) {
        if (db.hasRows(QStringLiteral("select 1 from BasDictMas where fID = ?"), {d.id}))
            continue;
        db.exec(QStringLiteral("insert into BasDictMas (fID, fCode, fName) values (?, ?, ?)"),
                {d.id, QString::fromUtf8(d.code), QString::fromUtf8(d.name)});
        for (const auto& [code, name] : d.entries)
            db.exec(QStringLiteral(
                        "insert into BasDictDet (fMasID, fDictMasID, fCode, fName) values (?, ?, ?, ?)"),
                    {d.id, d.id, QString::fromUtf8(code), QString::fromUtf8(name)});
    }
}

// Column titles of line tables for the bill-type window, as the bill grids
// show them.
const std::pair<const char*, const char*> kColumnTitles[] = {
    {"fID", "单据"},
    {"fSeq", "序号"},
    {"fInput", "输入代码"},
    {"fItemID", "货品"},
    {"fUnitID", "单位"},
    {"fStoreID", "仓库"},
    {"fStoreInID", "转入仓库"},
    {"fBatchNo", "批号"},
    {"fUnitQty", "辅数量"},
    {"fQty", "数量"},
    {"fPrice", "单价"},
    {"fPrePrice", "单价"},
    {"fPriceNT", "不含税价"},
    {"fPriceCost", "成本价"},
    {"fTaxRate", "税率%"},
    {"fTax", "税额"},
    {"fDiscount", "折扣率%"},
    {"fAmount", "金额"},
    {"fAmountNT", "不含税金额"},
    {"fMemo", "备注"},
    {"fSel", "选择"},
    {"fSrcID", "源单"},
    {"fSrcSeq", "源单行"},
    {"fSrcNo", "源单号"},
    {"fIOQty", "执行数量"},
    {"fQtyIO", "已入库"},
    {"fQtyIV", "开票数"},
    {"fDate", "单据日期"},
    {"fQtyApply", "需求数"},
    {"fQtyStore", "库存数"},
    {"fDescription", "摘要"},
    {"fDesc", "摘要"},
    {"fAccountQty", "帐存数量"},
    {"fAccountAmount", "帐存金额"},
    {"fFactQty", "实存数量"},
    {"fFactAmount", "实存金额"},
    {"fAdjustQty", "盈亏数量"},
    {"fAdjustAmount", "盈亏金额"},
    {"fType", "方向"},
    {"fQtyToQca", "报检数"},
    {"fQtyDisQCA", "不合格数"},
    {"fQtyInvoice", "本单开票"},
    {"fPaid", "已付货款"},
    {"fPay", "本次付款"},
    {"fNo", "单据号"},
    {"fQtyStandard", "领料标准"},
};

// Writes one AdmTable row per column of every schema table whose name ends in "Det", except
// BasDictDet, numbering fOrd in declaration order. A table that already has rows is skipped
// entirely, so columns added to it later are not recorded.
void seedColumnDictionary(Database& db)
{
    QHash<QString, QString> titles;
    for (const auto& [field, title] : kColumnTitles)
        titles.insert(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const schema::Table& t : schema::tables()) {
        if (!t.name.endsWith(QLatin1String("Det")) || t.name == QLatin1String("BasDictDet"))
            continue;
        if (db.hasRows(QStringLiteral("select 1 from AdmTable where fTable = ?"), {t.name}))
            continue;
        int ord = 0;
        for (const schema::Column& c : t.columns) {
            // The type is the first word of the definition. "varchar(50) not null" gives
            // "varchar(50)": open is 7, mid(8, 2) is "50", so the width is 50 and the data type is
            // "varchar". "decimal(18,4)" yields "18,4", which toInt turns into width 0. A type
            // without parentheses keeps the whole word and width 0.
            const QString type = c.definition.section(QLatin1Char(' '), 0, 0);
            const int open = type.indexOf(QLatin1Char('('));
            const int width = open > 0 ? type.mid(open + 1, type.size() - open - 2).toInt() : 0;
            db.exec(QStringLiteral("insert into AdmTable (fTable, fField, fDataType, fWidth, fTitle, fOrd) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {t.name, c.name, open > 0 ? type.left(open) : type, width, titles.value(c.name, c.name),
                     ++ord});
        }
    }
}

// Rows of a code tree: each level adds two characters to its parent's code.
struct TreeRow {
    int id;
    const char* code;
    const char* name;
};

// The parent is the row whose code is this code minus its last two characters, searched only
// within the rows given. "0301" finds "03", id 3. Codes of two characters or fewer, or a parent
// not in the list, return 0 and leave parentCode unchanged.
int parentOf(const QList<TreeRow>& rows, const QString& code, QString* parentCode)
{
    if (code.size() <= 2)
        return 0;
    const QString pc = code.left(code.size() - 2);
    for (const TreeRow& r : rows)
        if (QString::fromUtf8(r.code) == pc) {
            *parentCode = pc;
            return r.id;
        }
    return 0;
}

// Tables without fParentCode pass parentCodeColumn false. A non-empty cp adds fCp, which lets
// customer and provider trees share one table with repeated codes. One placeholder is generated
// per column so values and columns stay aligned.
void insertTree(Database& db, const QString& table, const QList<TreeRow>& rows, const QString& cp = {},
                bool parentCodeColumn = true)
{
    for (const TreeRow& r : rows) {
        // Root rows, and rows whose parent is not listed, keep this empty parent code.
        QString parentCode = QLatin1String("");
        const int parent = parentOf(rows, QString::fromUtf8(r.code), &parentCode);
        QStringList cols{QStringLiteral("fID"), QStringLiteral("fParentID"), QStringLiteral("fCode"),
                         QStringLiteral("fName")};
        QVariantList vals{r.id, parent, QString::fromUtf8(r.code), QString::fromUtf8(r.name)};
        if (parentCodeColumn) {
            cols << QStringLiteral("fParentCode");
            vals << parentCode;
        }
        if (!cp.isEmpty()) {
            cols << QStringLiteral("fCp");
            vals << cp;
        }
        db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, cols.join(QLatin1Char(',')),
                         QStringList(cols.size(), QStringLiteral("?")).join(',')),
                vals);
    }
}

} // namespace

// Needs seedSystem's rows: the Admin employee updated below and admFunction, whose rows become
// user rights. Every key here is fixed, and later seeders depend on the item and partner id ranges
// built in this function.
void seedDemo(Database& db)
{
    db.exec(
        QStringLiteral("insert into admCompany (fID, fName, fCompanyName, fEnglishName, fAddress, fTel, "
                       "fPostCode, fLawMan, fTaxAccout, fBank, fBankAccount, fBeginDate) "
                       "values (1, ?, ?, 'Suanpan Demo Trading Co., Ltd.', ?, '021-55550000', '200000', ?, "
                       "'310101000000000', ?, '6222020000000000000', '2026-01-01')"),
        {QStringLiteral("算盘示范贸易有限公司"), QStringLiteral("算盘示范贸易有限公司"),
         QStringLiteral("上海市黄浦区示范路1号"), QStringLiteral("周经理"),
         QStringLiteral("工商银行黄浦支行")});

    // "0301" and "0302" become children of "03" through parentOf.
    const QList<TreeRow> depts = {{1, "01", "总经办"},       {2, "02", "采购部"},       {3, "03", "销售部"},
                                  {4, "0301", "华东办事处"}, {5, "0302", "华南办事处"}, {6, "04", "仓储部"},
                                  {7, "05", "财务部"}};
    insertTree(db, QStringLiteral("BasDept"), depts);
    db.exec(QStringLiteral("update BasEmployee set fDeptID = 1, fDeptCode = '01' where fCode = 'Admin'"));

    // Demo users sign in with an empty password, like the administrator.
    struct Emp {
        const char* code;
        const char* name;
        int dept;
        const char* sex;
        const char* position;
        int manager;
        QList<int> modules; // navigation groups the user may run
    };
    // dept is a BasDept id and modules are AdmModule ids matched against admFunction.fModuleID.
    const Emp emps[] = {
        {"001", "张伟", 2, "男", "采购经理", 1, {1, 2}}, {"002", "王芳", 3, "女", "销售经理", 1, {1, 3, 6}},
        {"003", "李娜", 4, "女", "业务员", 0, {3}},      {"004", "刘洋", 6, "男", "仓管员", 0, {4}},
        {"005", "陈静", 7, "女", "会计", 0, {5, 6}},
    };
    // Demo users continue after the highest existing id; with only Admin at 1, they get ids 2 to
    // 6.
    int empId = db.scalar(QStringLiteral("select coalesce(max(fID), 0) from BasEmployee")).toInt();
    for (const Emp& e : emps) {
        ++empId;
        const QVariant deptCode =
            db.scalar(QStringLiteral("select fCode from BasDept where fID = ?"), {e.dept});
        // The manager flag feeds both fIsManager and fViewCstPrice.
        db.exec(
            QStringLiteral("insert into BasEmployee (fID, fCode, fName, fDeptID, fDeptCode, fSex, fPosition, "
                           "fInTime, fStatus, fIsUser, fIsManager, fPassword, fViewPurPrice, fViewSalPrice, "
                           "fViewCstPrice) values (?, ?, ?, ?, ?, ?, ?, '2026-01-01', 1, 1, ?, ?, 1, 1, ?)"),
            {empId, QString::fromUtf8(e.code), QString::fromUtf8(e.name), e.dept, deptCode,
             QString::fromUtf8(e.sex), QString::fromUtf8(e.position), e.manager, hashPassword(QString()),
             e.manager});
        // Copies every function of the module into the user's rights. All users can run, add,
        // edit, delete, search and print; only managers get confirm, unconfirm and finish, so user
        // 003 can enter bills in module 3 but not confirm them.
        for (int m : e.modules)
            db.exec(
                QStringLiteral(
                    "insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fDelete, "
                    "fSearch, fPrint, fConfirm, fUnConfirm, fFinish) "
                    "select ?, fCode, fForm, 1, 1, 1, 1, 1, 1, ?, ?, ? from admFunction where fModuleID = ?"),
                {empId, e.manager, e.manager, e.manager, m});
    }

    const QList<TreeRow> stores = {
        {1, "01", "原料仓"}, {2, "02", "成品仓"}, {3, "03", "配件仓"}, {4, "04", "退货仓"}};
    insertTree(db, QStringLiteral("BasStore"), stores);
    // Sets the manager and used flag on every store row, not only the four just inserted.
    db.exec(QStringLiteral("update BasStore set fManager = ?, fIsUsed = 1"), {QStringLiteral("刘洋")});

    // Units 1 and 2 are the packing units whose sizes items give in fQtyX and fQtyT.
    const char* units[] = {"箱", "包", "个", "件", "台", "千克", "米", "套", "瓶", "张"};
    // Unit ids follow array order: 箱 is 1, 包 is 2, 个 is 3.
    for (int i = 0; i < int(std::size(units)); ++i)
        db.exec(QStringLiteral("insert into BasUnit (fID, fName, fIsUsed) values (?, ?, 1)"),
                {i + 1, QString::fromUtf8(units[i])});

    const QList<TreeRow> types = {{1, "01", "电子元件"},   {2, "0101", "电阻"},   {3, "0102", "电容"},
                                  {4, "0103", "集成电路"}, {5, "02", "五金配件"}, {6, "0201", "螺丝"},
                                  {7, "0202", "轴承"},     {8, "03", "成品"},     {9, "0301", "电源"},
                                  {10, "0302", "控制器"},  {11, "04", "办公用品"}};
    insertTree(db, QStringLiteral("BasItemType"), types, {}, false);

    // Items: per leaf type a family of models; deterministic so tests and
    // screenshots see the same data every time.
    struct Family {
        int type;
        const char* code;
        const char* name;
        const char* specFmt; // %1 = running number
        int unit;
        int store;
        int count;
        double basePrice;
    };
    // Item ids are assigned in this order across families: R 1–50, C 51–100, IC 101–140, SC
    // 141–180, BR 181–220, PW 221–250, CT 251–280, OF 281–300. The bills of materials below depend
    // on these ranges.
    const Family families[] = {
        {2, "R", "贴片电阻", "0805-%1K", 3, 1, 50, 0.02},   {3, "C", "电解电容", "%1uF/50V", 3, 1, 50, 0.15},
        {4, "IC", "单片机", "STM32F1%1", 3, 3, 40, 8.5},    {6, "SC", "不锈钢螺丝", "M%1x10", 6, 3, 40, 0.05},
        {7, "BR", "深沟球轴承", "60%1", 3, 3, 40, 6.0},     {9, "PW", "开关电源", "%1W-24V", 5, 2, 30, 85.0},
        {10, "CT", "温度控制器", "TC-%1", 5, 2, 30, 260.0}, {11, "OF", "办公用品", "型号%1", 4, 3, 20, 12.0},
    };
    int itemId = 0;
    for (const Family& f : families) {
        const QVariant typeCode =
            db.scalar(QStringLiteral("select fCode from BasItemType where fID = ?"), {f.type});
        for (int n = 1; n <= f.count; ++n) {
            ++itemId;
            // Type code, a dash, the family code and a three-digit number: the first resistor,
            // type code "0101", becomes "0101-R001".
            const QString code =
                typeCode.toString() +
                QStringLiteral("-%1%2").arg(QString::fromLatin1(f.code)).arg(n, 3, 10, QLatin1Char('0'));
            // Type 9 scales the running number by 50, so its third item gets spec "150W-24V";
            // other families use n as is, e.g. "0805-3K".
            const QString spec = QString::fromUtf8(f.specFmt).arg(n * (f.type == 9 ? 50 : 1));
            const bool isBom = f.type == 9 || f.type == 10;
            // The barcode is "69" plus 100000+7·id padded to 11 digits: item 1 gives
            // "6900000100007". Items in unit 3 get packing sizes 100 and 10, all others 10 and 1.
            db.exec(QStringLiteral(
                        "insert into BasItem (fID, fCode, fName, fSpec, fTypeID, fUnitID, fUnit, fStoreID, "
                        "fBarCode, fTaxRate, fStatus, fQtyMin, fQtyMax, fIsBom, fQtyX, fQtyT) "
                        "values (?, ?, ?, ?, ?, ?, (select fName from BasUnit where fID = ?), ?, ?, 17, 1, "
                        "?, ?, ?, ?, ?)"),
                    {itemId, code, QString::fromUtf8(f.name), spec, f.type, f.unit, f.unit, f.store,
                     QStringLiteral("69%1").arg(100000 + itemId * 7, 11, 10, QLatin1Char('0')), 10, 1000,
                     isBom ? 1 : 0, f.unit == 3 ? 100 : 10, f.unit == 3 ? 10 : 1});
            // The cost rises 5% per step of n mod 7, cycling from 0% to 30%. The sale price is
            // 130% of the unrounded cost; both are rounded to cents. Controller n=2 gives 260 ×
            // 1.10 = 286.00 and a sale price of 371.80.
            const double cost = f.basePrice * (1.0 + (n % 7) * 0.05);
            db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate) "
                                   "values (?, 'CostPriceFixed', 0, ?, '2026-01-01 00:00:00')"),
                    {itemId, qRound(cost * 100) / 100.0});
            db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate) "
                                   "values (?, 'SalPrice', 0, ?, '2026-01-01 00:00:00')"),
                    {itemId, qRound(cost * 130) / 100.0});
        }
    }
    // Bills of materials: every power supply takes a controller chip, a few
    // capacitors and resistors and four screws.
    const QList<QVariantList> products =
        db.rows(QStringLiteral("select fID from BasItem where fIsBom = 1 order by fID"));
    for (int i = 0; i < products.size(); ++i) {
        const int product = products.at(i).value(0).toInt();
        // Parts cycle through the IC, capacitor, resistor and screw id ranges. i=0 takes 101, 51,
        // 1 and 141; i=45 takes 106, 96, 46 and 146.
        const int chip = 101 + i % 40, cap = 51 + i % 50, res = 1 + i % 50, screw = 141 + i % 40;
        const std::pair<int, double> parts[] = {{chip, 1}, {cap, 3}, {res, 8}, {screw, 4}};
        for (const auto& [part, qty] : parts)
            db.exec(QStringLiteral(
                        "insert into BasBom (fParentID, fPartID, fQty, fWasteRate) values (?, ?, ?, 0.01)"),
                    {product, part, qty});
    }

    // Customer areas take ids 1–6 and provider areas 7–8 in the same table. Codes such as "01"
    // repeat across the two kinds, which works because parentOf searches only each call's own
    // rows.
    insertTree(db, QStringLiteral("BasArea"),
               {{1, "01", "华东"},
                {2, "0101", "上海"},
                {3, "0102", "江苏"},
                {4, "0103", "浙江"},
                {5, "02", "华南"},
                {6, "0201", "广东"}},
               QStringLiteral("C"));
    insertTree(db, QStringLiteral("BasArea"), {{7, "01", "国内"}, {8, "02", "国外"}}, QStringLiteral("P"));
    // Customer types take ids 1–3 and provider types 4–5, the ranges the partner loop below picks
    // from.
    insertTree(db, QStringLiteral("BasCpType"),
               {{1, "01", "批发客户"}, {2, "02", "零售客户"}, {3, "03", "重点客户"}}, QStringLiteral("C"));
    insertTree(db, QStringLiteral("BasCpType"), {{4, "01", "原料供应商"}, {5, "02", "设备供应商"}},
               QStringLiteral("P"));

    const char* cities[] = {"上海", "南京", "苏州", "杭州", "宁波", "广州", "深圳", "无锡", "常州", "东莞"};
    const char* trades[] = {"电子", "机电", "科技", "贸易", "实业", "自动化"};
    const QString kFirms = QStringLiteral("华兴盛达通宏远鑫源泰丰瑞祥和嘉信德隆昌恒安新鸿益宝金永宇立明");
    const int salesman = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = '003'")).toInt();
    const int buyer = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = '001'")).toInt();
    int cpId = 0;
    // Fifty partners with ids 1–50: customers C001–C030 first, then providers P001–P020.
    // seedDemoItemPrices relies on each kind having consecutive ids. n stays below 30, within
    // kFirms' 30 characters.
    for (int i = 0; i < 50; ++i) {
        const bool customer = i < 30;
        const int n = customer ? i : i - 30;
        const QString name = QString::fromUtf8(cities[i % 10]) + QString::fromUtf8(trades[(i / 3) % 6]) +
                             kFirms.mid(n, 1) + (customer ? QStringLiteral("公司") : QStringLiteral("厂"));
        ++cpId;
        // Customer types cycle 1–3 and areas 2–6; provider types alternate 4 and 5, with area 8
        // when n mod 4 is 3, otherwise 7. The phone for i=2 is "023-61000274".
        db.exec(QStringLiteral(
                    "insert into BasCp (fID, fCp, fCode, fName, fFullName, fTypeID, fAreaID, fOperatorID, "
                    "fStatus, fTel, fRelation, fAddress, fOriginSum) values (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, "
                    "?, ?, 0)"),
                {cpId, customer ? QStringLiteral("C") : QStringLiteral("P"),
                 QStringLiteral("%1%2")
                     .arg(customer ? QStringLiteral("C") : QStringLiteral("P"))
                     .arg(n + 1, 3, 10, QLatin1Char('0')),
                 name, QString(name + QStringLiteral("有限公司")), customer ? 1 + n % 3 : 4 + n % 2,
                 customer ? 2 + n % 5 : 7 + (n % 4 == 3 ? 1 : 0), customer ? salesman : buyer,
                 QStringLiteral("0%1-6%2").arg(21 + i % 9).arg(1000000 + i * 137),
                 QStringLiteral("联系人%1").arg(i + 1),
                 QString(QString::fromUtf8(cities[i % 10]) + QStringLiteral("市示范路%1号").arg(i + 1))});
    }

    // Order matters: seedDemoItemPrices reads the CostPriceFixed rows and BasCp rows written
    // above.
    seedDemoAccounts(db);
    seedDemoPartners(db);
    seedDemoItemPrices(db);
    seedDemoStock(db);
    seedDemoPurchase(db);
    seedDemoReceipts(db);
    seedDemoSales(db);
    seedDemoCash(db);
    seedDemoInvoices(db);
    billprint::seedTemplates(db);
}

namespace {

// Every price type the system reads, for every demo item: the purchase price,
// a provider's quotation and last purchase price, a customer's last sales
// price; and the mnemonics of the names.
void seedDemoItemPrices(Database& db)
{
    // Only items without a mnemonic are filled, so existing values are kept.
    db.exec(QStringLiteral("update BasItem set fAss = GetPinyinS(fName) where fAss is null or fAss = ''"));
    // Copies each item's CostPriceFixed row with partner 0 into a new price type at cost × factor,
    // rounded to cents, with the given date. Only those base rows are read, so earlier calls do
    // not feed later ones. An empty partner kind stores partner 0. Otherwise the partner is the
    // kind's smallest id plus item id modulo the kind's count: item 45 goes to provider 31 + 45
    // mod 20 = 36 and to customer 1 + 45 mod 30 = 16.
    const auto add = [&db](const char* type, const char* partner, const char* factor, const char* date) {
        // The partners of a kind have consecutive keys; each item goes to one
        // of them by its own key.
        const QString cp = partner[0] == '\0'
                               ? QStringLiteral("0")
                               : QStringLiteral("(select min(fID) from BasCp where fCp = '%1') + p.fItemID % "
                                                "(select count(*) from BasCp where fCp = '%1')")
                                     .arg(QLatin1String(partner));
        // The kind and factor are formatted into the SQL while type and date are bound. The cast
        // to numeric lets two-argument round take the product.
        db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate) "
                               "select p.fItemID, ?, %1, round(cast(p.fPrice * %2 as numeric), 2), ? "
                               "from BasItemPrice p where p.fType = 'CostPriceFixed' and p.fCpID = 0")
                    .arg(cp, QLatin1String(factor)),
                {QString::fromLatin1(type), QString::fromLatin1(date)});
    };
    // Purchase price is 95% of cost for all partners; provider quotation 93%, last purchase price
    // 97%, last sales price 125%.
    add("PurPrice", "", "0.95", "2026-01-01 00:00:00");
    add("Pur", "P", "0.93", "2026-02-01 00:00:00");
    add("PurLastPrice", "P", "0.97", "2026-03-15 00:00:00");
    add("SalLastPrice", "C", "1.25", "2026-03-20 00:00:00");
}

} // namespace

} // namespace sp::accountdb
