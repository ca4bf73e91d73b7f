/*
 * An about box with a bold, enlarged title label that is filled with the session's company name at
 * each show, a fixed version line and a default OK button that accepts the dialog.
 */
#include "framework/AboutMe.h"

#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// Constructed during static initialisation, before main runs, with the class name as its key.
const FormRegistrar<TfrmAboutMe> kRegistrar(QStringLiteral("TfrmAboutMe"));

} // namespace

TfrmAboutMe::TfrmAboutMe(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmAboutMe"));
    setWindowTitle(QStringLiteral("关于"));
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lblTitle->setFont(f);
    auto* version = new QLabel(QStringLiteral("Suanpan %1").arg(QStringLiteral("0.1")), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* box = new QVBoxLayout(this);
    box->addWidget(lblTitle);
    box->addWidget(version);
    box->addWidget(ok, 0, Qt::AlignCenter);
    resize(320, 160);
}

void TfrmAboutMe::formShow()
{
    // Set at every show rather than in the constructor, so the text reflects the session as it is
    // when the box opens.
    lblTitle->setText(session().gCompanyName);
    TfrmBase::formShow();
    // The box has no function of its own in the registry; it keeps its caption.
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("关于"));
}

} // namespace sp
