/*
 * Registers the customer-type window and fills a CodeTreeSpec for BasCpType rows of kind C. A type
 * still named by a BasCp row's fTypeID cannot be deleted.
 */
#include "basedata/BasCType.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasCType> kRegistrar(QStringLiteral("TfrmBasCType"));
} // namespace

TfrmBasCType::TfrmBasCType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasCType"));
    setWindowTitle(QStringLiteral("客户类别"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasCpType");
    s.dataName = QStringLiteral("vBasCType");
    s.kind = QStringLiteral("C");
    s.btnParent = QStringLiteral("新增顶级类");
    s.btnSelf = QStringLiteral("设为顶级类");
    s.btnChild = QStringLiteral("增加下级类");
    s.msgCodeEmpty = QStringLiteral("分类编号不能为空，请重新输入!");
    s.msgNameEmpty = QStringLiteral("分类名称不能为空，请重新输入!");
    s.msgCodeRepeat = QStringLiteral("分类编号不能重复,请重新输入!");
    // A BasCp row whose fTypeID equals the type's id makes this query return a row, and msgInUse
    // is the message paired with it.
    s.usageSql = QStringLiteral("select 1 from BasCp where fTypeID = ?");
    s.msgInUse = QStringLiteral("分类已经使用,不能删除");
    setup(s);
}

} // namespace sp
