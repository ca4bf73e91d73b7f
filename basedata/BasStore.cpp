/*
 * Configures the store window with a CodeTreeSpec over BasStore and registers it by class name.
 * Beyond code and name, it edits three extra columns.
 */
#include "basedata/BasStore.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasStore> kRegistrar(QStringLiteral("TfrmBasStore"));
} // namespace

TfrmBasStore::TfrmBasStore(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasStore"));
    setWindowTitle(QStringLiteral("仓库资料"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasStore");
    s.dataName = QStringLiteral("BasStore");
    s.btnParent = QStringLiteral("新增顶级仓库");
    s.btnSelf = QStringLiteral("设为顶级仓库");
    s.btnChild = QStringLiteral("增加下级仓库");
    s.msgCodeEmpty = QStringLiteral("编号不能为空，请重新输入!");
    s.msgNameEmpty = QStringLiteral("名称不能为空，请重新输入!");
    s.msgCodeRepeat = QStringLiteral("仓库编号不能重复,请重新输入!");
    // Only BasItem is queried, matching fStoreID against the bound key.
    s.usageSql = QStringLiteral("select 1 from BasItem where fStoreID = ?");
    s.msgInUse = QStringLiteral("已经使用此仓库,不能删除");
    // Each extra entry gives the field name, then its caption, then the edit widget's object name,
    // in that order.
    s.extras = {{QStringLiteral("fAddress"), QStringLiteral("地址"), QStringLiteral("edtAddress")},
                {QStringLiteral("fManager"), QStringLiteral("仓管员"), QStringLiteral("edtManager")},
                {QStringLiteral("fTel"), QStringLiteral("电话"), QStringLiteral("edtTel")}};
    setup(s);
}

} // namespace sp
