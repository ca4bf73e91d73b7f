/*
 * Configures the provider-type window with a CodeTreeSpec over BasCpType and registers it by class
 * name. Rows are read through vBasPType with kind P.
 */
#include "basedata/BasPType.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasPType> kRegistrar(QStringLiteral("TfrmBasPType"));
} // namespace

TfrmBasPType::TfrmBasPType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasPType"));
    setWindowTitle(QStringLiteral("供应商类别"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasCpType");
    s.dataName = QStringLiteral("vBasPType");
    s.kind = QStringLiteral("P");
    s.btnParent = QStringLiteral("新增顶级类");
    s.btnSelf = QStringLiteral("设为顶级类");
    s.btnChild = QStringLiteral("增加下级类");
    s.msgCodeEmpty = QStringLiteral("类别编号不能为空，请重新输入!");
    s.msgNameEmpty = QStringLiteral("类别名称不能为空，请重新输入!");
    s.msgCodeRepeat = QStringLiteral("类别编号不能重复,请重新输入!");
    // A type counts as used when any BasCp row has it as fTypeID. The ? takes the entry's key.
    s.usageSql = QStringLiteral("select 1 from BasCp where fTypeID = ?");
    s.msgInUse = QStringLiteral("类别已经使用,不能删除");
    setup(s);
}

} // namespace sp
