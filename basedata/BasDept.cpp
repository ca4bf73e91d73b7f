/*
 * Registers the department window and configures the code tree over BasDept. It reads the table
 * itself rather than a view, and adds four extra text fields for address, phone, fax and email.
 */
#include "basedata/BasDept.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasDept> kRegistrar(QStringLiteral("TfrmBasDept"));
} // namespace

TfrmBasDept::TfrmBasDept(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasDept"));
    setWindowTitle(QStringLiteral("部门基础资料"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasDept");
    // dataName is the table itself, so the tree lists rows straight from BasDept.
    s.dataName = QStringLiteral("BasDept");
    s.btnParent = QStringLiteral("增加顶级部门");
    s.btnSelf = QStringLiteral("设为顶级部门");
    s.btnChild = QStringLiteral("增加下级部门");
    s.msgCodeEmpty = QStringLiteral("部门编号不能为空，请重新输入!");
    s.msgNameEmpty = QStringLiteral("部门名称不能为空，请重新输入!");
    s.msgCodeRepeat = QStringLiteral("部门编号不能重复,请重新输入!");
    // Any BasEmployee row whose fDeptID is the department's id makes this query return a row, and
    // the delete is refused with msgInUse.
    s.usageSql = QStringLiteral("select 1 from BasEmployee where fDeptID = ?");
    s.msgInUse = QStringLiteral("该部门已经有员工,不能删除");
    s.extras = {{QStringLiteral("fAddress"), QStringLiteral("地址"), QStringLiteral("edtAddress")},
                {QStringLiteral("fTel"), QStringLiteral("电话"), QStringLiteral("edtTel")},
                {QStringLiteral("fFax"), QStringLiteral("传    真"), QStringLiteral("edtFax")},
                {QStringLiteral("fEmail"), QStringLiteral("EMAIL"), QStringLiteral("edtEmail")}};
    // Each new department gets fStatus set to 1.
    s.defaults = {{QStringLiteral("fStatus"), 1}};
    setup(s);
}

} // namespace sp
