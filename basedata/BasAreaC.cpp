/*
 * Registers the customer-area window and configures the shared code tree over BasArea for kind C.
 * A usage query on BasCp.fAreaID blocks deleting an area that a partner still points to.
 */
#include "basedata/BasAreaC.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasAreaC> kRegistrar(QStringLiteral("TfrmBasAreaC"));
} // namespace

TfrmBasAreaC::TfrmBasAreaC(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasAreaC"));
    setWindowTitle(QStringLiteral("地区基础资料"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasArea");
    s.dataName = QStringLiteral("vBasCArea");
    s.kind = QStringLiteral("C");
    s.hasFlag = false;
    // With uniquePerKind off, the duplicate-code check is not narrowed to kind C.
    s.uniquePerKind = false;
    s.btnParent = QStringLiteral("新增地区");
    s.btnSelf = QStringLiteral("设为顶级地区");
    s.btnChild = QStringLiteral("增加下级地区");
    s.msgCodeEmpty = QStringLiteral("地区编号不能为空，请重新输入!");
    s.msgNameEmpty = QStringLiteral("地区名称不能为空，请重新输入!");
    s.msgCodeRepeat = QStringLiteral("地区编号不能重复,请重新输入!");
    s.usageSql = QStringLiteral("select 1 from BasCp where fAreaID = ?");
    s.msgInUse = QStringLiteral("已经使用,不能删除");
    setup(s);
}

} // namespace sp
