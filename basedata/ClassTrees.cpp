/*
 * Holds the definitions of the seven classification windows in one static table and builds each
 * window from its entry. classTrees creates the list on first use. classTree finds an entry by
 * formName, and each constructor passes that entry to TfrmCodeTreeBase::setup. The registrars at
 * namespace scope enter each class into the form registry under its class name while static
 * objects are initialised.
 */
#include "basedata/ClassTrees.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {

// What each window says, keyed by its form name.
const QList<CodeTreeDef>& classTrees()
{
    // The function-local static is built once on the first call and lives for the rest of the
    // program, so the references that classTree returns stay valid. The designated initialisers
    // must name fields in CodeTreeDef's declaration order, as C++20 requires, and fields left out
    // keep their defaults. The two area entries share BasArea and the usage query, and are told
    // apart by kind and view. Only they set hasFlag and uniquePerKind to false. The customer and
    // provider type entries share BasCpType the same way.
    static const QList<CodeTreeDef> trees{
        {
            .formName = QStringLiteral("frmBasAreaC"),
            .caption = QStringLiteral("地区基础资料"),
            .tableName = QStringLiteral("BasArea"),
            .dataName = QStringLiteral("vBasCArea"),
            .kind = QStringLiteral("C"),
            .hasFlag = false,
            .uniquePerKind = false,
            .btnParent = QStringLiteral("新增地区"),
            .btnSelf = QStringLiteral("设为顶级地区"),
            .btnChild = QStringLiteral("增加下级地区"),
            .msgCodeEmpty = QStringLiteral("地区编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("地区名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("地区编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasCp where fAreaID = ?"),
            .msgInUse = QStringLiteral("已经使用,不能删除"),
        },
        {
            .formName = QStringLiteral("frmBasAreaP"),
            .caption = QStringLiteral("地区基础资料"),
            .tableName = QStringLiteral("BasArea"),
            .dataName = QStringLiteral("vBasPArea"),
            .kind = QStringLiteral("P"),
            .hasFlag = false,
            .uniquePerKind = false,
            .btnParent = QStringLiteral("新增顶级地区"),
            .btnSelf = QStringLiteral("设为顶级地区"),
            .btnChild = QStringLiteral("增加下级地区"),
            .msgCodeEmpty = QStringLiteral("地区编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("地区名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("地区编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasCp where fAreaID = ?"),
            .msgInUse = QStringLiteral("已经使用,不能删除"),
        },
        {
            .formName = QStringLiteral("frmBasCType"),
            .caption = QStringLiteral("客户类别"),
            .tableName = QStringLiteral("BasCpType"),
            .dataName = QStringLiteral("vBasCType"),
            .kind = QStringLiteral("C"),
            .btnParent = QStringLiteral("新增顶级类"),
            .btnSelf = QStringLiteral("设为顶级类"),
            .btnChild = QStringLiteral("增加下级类"),
            .msgCodeEmpty = QStringLiteral("分类编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("分类名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("分类编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasCp where fTypeID = ?"),
            .msgInUse = QStringLiteral("分类已经使用,不能删除"),
        },
        {
            .formName = QStringLiteral("frmBasPType"),
            .caption = QStringLiteral("供应商类别"),
            .tableName = QStringLiteral("BasCpType"),
            .dataName = QStringLiteral("vBasPType"),
            .kind = QStringLiteral("P"),
            .btnParent = QStringLiteral("新增顶级类"),
            .btnSelf = QStringLiteral("设为顶级类"),
            .btnChild = QStringLiteral("增加下级类"),
            .msgCodeEmpty = QStringLiteral("类别编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("类别名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("类别编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasCp where fTypeID = ?"),
            .msgInUse = QStringLiteral("类别已经使用,不能删除"),
        },
        {
            .formName = QStringLiteral("frmBasItemType"),
            .caption = QStringLiteral("货品类别资料"),
            .tableName = QStringLiteral("BasItemType"),
            .dataName = QStringLiteral("BasItemType"),
            .hasParentCode = false,
            .btnParent = QStringLiteral("新增顶级类"),
            .btnSelf = QStringLiteral("设为顶级类"),
            .btnChild = QStringLiteral("增加下级类"),
            .msgCodeEmpty = QStringLiteral("分类编号不能为空，请重新输入！"),
            .msgNameEmpty = QStringLiteral("分类名称不能为空，请重新输入！"),
            .msgCodeRepeat = QStringLiteral("分类编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasItem where fTypeID = ?"),
            .msgInUse = QStringLiteral("此分类已有货品,不能删除"),
            .forceNewEnabled = false,
            .baseClassMenu = true,
        },
        {
            .formName = QStringLiteral("frmBasStore"),
            .caption = QStringLiteral("仓库资料"),
            .tableName = QStringLiteral("BasStore"),
            .dataName = QStringLiteral("BasStore"),
            .btnParent = QStringLiteral("新增顶级仓库"),
            .btnSelf = QStringLiteral("设为顶级仓库"),
            .btnChild = QStringLiteral("增加下级仓库"),
            .msgCodeEmpty = QStringLiteral("编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("仓库编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasItem where fStoreID = ?"),
            .msgInUse = QStringLiteral("已经使用此仓库,不能删除"),
            .extras = {{QStringLiteral("fAddress"), QStringLiteral("地址"), QStringLiteral("edtAddress")},
                       {QStringLiteral("fManager"), QStringLiteral("仓管员"), QStringLiteral("edtManager")},
                       {QStringLiteral("fTel"), QStringLiteral("电话"), QStringLiteral("edtTel")}},
        },
        {
            .formName = QStringLiteral("frmBasDept"),
            .caption = QStringLiteral("部门基础资料"),
            .tableName = QStringLiteral("BasDept"),
            .dataName = QStringLiteral("BasDept"),
            .btnParent = QStringLiteral("增加顶级部门"),
            .btnSelf = QStringLiteral("设为顶级部门"),
            .btnChild = QStringLiteral("增加下级部门"),
            .msgCodeEmpty = QStringLiteral("部门编号不能为空，请重新输入!"),
            .msgNameEmpty = QStringLiteral("部门名称不能为空，请重新输入!"),
            .msgCodeRepeat = QStringLiteral("部门编号不能重复,请重新输入!"),
            .usageSql = QStringLiteral("select 1 from BasEmployee where fDeptID = ?"),
            .msgInUse = QStringLiteral("该部门已经有员工,不能删除"),
            .extras = {{QStringLiteral("fAddress"), QStringLiteral("地址"), QStringLiteral("edtAddress")},
                       {QStringLiteral("fTel"), QStringLiteral("电话"), QStringLiteral("edtTel")},
                       {QStringLiteral("fFax"), QStringLiteral("传    真"), QStringLiteral("edtFax")},
                       {QStringLiteral("fEmail"), QStringLiteral("EMAIL"), QStringLiteral("edtEmail")}},
            .defaults = {{QStringLiteral("fStatus"), 1}},
        },
    };
    // Returns the same list object on every call; callers hold references into it, not copies.
    return trees;
}

// Linear search by exact formName over the seven entries.
const CodeTreeDef& classTree(const QString& formName)
{
    for (const CodeTreeDef& t : classTrees())
        if (t.formName == formName)
            return t;
    // A name with no entry reaches Q_UNREACHABLE and has no defined result, so every constructor
    // must pass a formName that the table contains.
    Q_UNREACHABLE();
}

// Each registrar keys its class by class name, which is the table's formName with a leading T, for
// example TfrmBasAreaC for frmBasAreaC.
const FormRegistrar<TfrmBasAreaC> kBasAreaC(QStringLiteral("TfrmBasAreaC"));
const FormRegistrar<TfrmBasAreaP> kBasAreaP(QStringLiteral("TfrmBasAreaP"));
const FormRegistrar<TfrmBasCType> kBasCType(QStringLiteral("TfrmBasCType"));
const FormRegistrar<TfrmBasPType> kBasPType(QStringLiteral("TfrmBasPType"));
const FormRegistrar<TfrmBasItemType> kBasItemType(QStringLiteral("TfrmBasItemType"));
const FormRegistrar<TfrmBasStore> kBasStore(QStringLiteral("TfrmBasStore"));
const FormRegistrar<TfrmBasDept> kBasDept(QStringLiteral("TfrmBasDept"));

} // namespace

// The constructors only look up their entry and call setup, so every per-window setting comes from
// the table.
TfrmBasAreaC::TfrmBasAreaC(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasAreaC")));
}

// Uses the same table and usage query as the customer-area entry, with kind P and view vBasPArea.
TfrmBasAreaP::TfrmBasAreaP(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasAreaP")));
}

TfrmBasCType::TfrmBasCType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasCType")));
}

TfrmBasPType::TfrmBasPType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasPType")));
}

// The only entry without a parent-code column, with forceNewEnabled off and baseClassMenu on.
TfrmBasItemType::TfrmBasItemType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasItemType")));
}

// Store and department are the only entries with extras columns.
TfrmBasStore::TfrmBasStore(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasStore")));
}

// The only entry with defaults; it pairs fStatus with the value 1.
TfrmBasDept::TfrmBasDept(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setup(classTree(QStringLiteral("frmBasDept")));
}

} // namespace sp
