/*
 * Registers the income and expense item form under "TfrmBasAccountFee" and configures the shared
 * account list for those two kinds. New records get the type group "N", and the notes field keeps
 * the plain notes label.
 */
#include "basedata/BasAccountFee.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
static FormRegistrar<TfrmBasAccountFee> reg(QStringLiteral("TfrmBasAccountFee"));
} // namespace

TfrmBasAccountFee::TfrmBasAccountFee(QWidget* parent)
    : TfrmBasAccountList(
          {
              .formName = QStringLiteral("frmBasAccountFee"),
              .caption = QStringLiteral("收入支出项目"),
              .kinds = {QStringLiteral("收入收益"), QStringLiteral("费用开支")},
              .defaultKind = QStringLiteral("收入收益"),
              .typeGroup = QStringLiteral("N"),
              .nameLabel = QStringLiteral("收支项目名称"),
              .kindLabel = QStringLiteral("收支项目分类"),
              .msgNameEmpty = QStringLiteral("收支项目名称不能为空，请重新输入！"),
              .msgKindEmpty = QStringLiteral("收支项目分类不能为空，请重新输入！"),
              .showAccountNo = false,
          },
          parent)
{
}

} // namespace sp
