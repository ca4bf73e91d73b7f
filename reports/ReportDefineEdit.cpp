/*
 * Builds the modal code-and-name dialog that the report centre's default prompt opens: two line
 * edits in a form layout and OK/Cancel buttons wired to accept and reject, so exec returns
 * Accepted only through OK.
 */
#include "reports/ReportDefineEdit.h"

#include "shell/FormRegistry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace sp {
namespace {
const FormRegistrar<TfrmReportDefineEdit> kRegistrar(QStringLiteral("TfrmReportDefineEdit"));
}

TfrmReportDefineEdit::TfrmReportDefineEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportDefineEdit"));
    setWindowTitle(QStringLiteral("报表定义"));
    // Registered by name, it can also be opened in a tab, where nothing
    // behind it paints its background.
    setAutoFillBackground(true);
    auto* form = new QFormLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    // Input is capped at 30 characters for the code and 100 for the name.
    edtCode->setMaxLength(30);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(100);
    form->addRow(QStringLiteral("报表编号"), edtCode);
    form->addRow(QStringLiteral("报表名称"), edtName);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    // Default button, so Enter in either box accepts the dialog.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace sp
