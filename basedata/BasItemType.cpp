/*
 * Registers the item-type window with the form registry and configures it through one CodeTreeSpec
 * that is handed to TfrmCodeTreeBase::setup.
 */
#include "basedata/BasItemType.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasItemType> kRegistrar(QStringLiteral("TfrmBasItemType"));
} // namespace

TfrmBasItemType::TfrmBasItemType(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    setObjectName(QStringLiteral("frmBasItemType"));
    setWindowTitle(QStringLiteral("货品类别资料"));
    CodeTreeSpec s;
    s.tableName = QStringLiteral("BasItemType");
    s.dataName = QStringLiteral("BasItemType");
    s.hasParentCode = false;
    s.forceNewEnabled = false;
    s.baseClassMenu = true;
    s.btnParent = QStringLiteral("新增顶级类");
    s.btnSelf = QStringLiteral("设为顶级类");
    s.btnChild = QStringLiteral("增加下级类");
    s.msgCodeEmpty = QStringLiteral("分类编号不能为空，请重新输入！");
    s.msgNameEmpty = QStringLiteral("分类名称不能为空，请重新输入！");
    s.msgCodeRepeat = QStringLiteral("分类编号不能重复,请重新输入!");
    // The usage query looks for any BasItem row whose fTypeID equals the bound key, and msgInUse
    // is the text paired with it.
    s.usageSql = QStringLiteral("select 1 from BasItem where fTypeID = ?");
    s.msgInUse = QStringLiteral("此分类已有货品,不能删除");
    // Every spec field is filled in before setup runs. Fields left unset keep their CodeTreeSpec
    // defaults.
    setup(s);
}

} // namespace sp
