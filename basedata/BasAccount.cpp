/*
 * Registers the cash and bank account form under "TfrmBasAccount" and configures the shared
 * account list for the two account kinds. Bank is the default kind, no type group is written, and
 * the notes field is labelled as the account number.
 */
#include "basedata/BasAccount.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
static FormRegistrar<TfrmBasAccount> reg(QStringLiteral("TfrmBasAccount"));
} // namespace

TfrmBasAccount::TfrmBasAccount(QWidget* parent)
    : TfrmBasAccountList(
          {
              .formName = QStringLiteral("frmBasAccount"),
              .caption = QStringLiteral("帐户资料维护"),
              .kinds = {QStringLiteral("现金类"), QStringLiteral("银行类")},
              .defaultKind = QStringLiteral("银行类"),
              .typeGroup = {},
              .nameLabel = QStringLiteral("帐户名称"),
              .kindLabel = QStringLiteral("帐户类别"),
              .msgNameEmpty = QStringLiteral("帐户名称不能为空，请重新输入！"),
              .msgKindEmpty = QStringLiteral("帐户类别不能为空，请重新输入！"),
              .showAccountNo = true,
          },
          parent)
{
}

} // namespace sp
