#include "shell/SysDataConnect.h"

#include "shell/CommonFun.h"
#include "shell/Session.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace sp {

TfrmSysDataConnect::TfrmSysDataConnect(QWidget* parent, bool stayOnTop)
    : QDialog(parent, stayOnTop ? Qt::Dialog | Qt::WindowStaysOnTopHint : Qt::Dialog)
{
    setObjectName(QStringLiteral("frmSysDataConnect"));
    setWindowTitle(QStringLiteral("连接到SQL Server"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("数据库连接设置"), this);
    auto* form = new QFormLayout(group);

    cboDbType = new QComboBox(group);
    cboDbType->setObjectName(QStringLiteral("cboDbType"));
    cboDbType->addItem(QStringLiteral("SQLite"));
    cboDbType->addItem(QStringLiteral("PostgreSQL"));
    cboDbType->setCurrentIndex(1);
    form->addRow(QStringLiteral("数据库类型"), cboDbType);

    cboServer = new QComboBox(group);
    cboServer->setObjectName(QStringLiteral("cboServer"));
    cboServer->setEditable(true);
    form->addRow(QStringLiteral("服务器"), cboServer);

    edtPort = new QLineEdit(QStringLiteral("5432"), group);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    form->addRow(QStringLiteral("端口"), edtPort);

    rbtWindows = new QRadioButton(QStringLiteral("Windows身份验证(&W)"), group);
    rbtWindows->setObjectName(QStringLiteral("rbtWindows"));
    rbtSqlserver = new QRadioButton(QStringLiteral("SQL Server身份验证(&Q)"), group);
    rbtSqlserver->setObjectName(QStringLiteral("rbtSqlserver"));
    rbtSqlserver->setChecked(true);
    form->addRow(rbtWindows);
    form->addRow(rbtSqlserver);

    edtUser = new QLineEdit(QStringLiteral("sa"), group);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    form->addRow(QStringLiteral("登录名"), edtUser);
    edtPassword = new QLineEdit(group);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码"), edtPassword);
    outer->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSysDataConnect::acceptAndWrite);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rbtWindows, &QRadioButton::toggled, this, &TfrmSysDataConnect::updateEnabled);
    connect(cboDbType, &QComboBox::currentIndexChanged, this, &TfrmSysDataConnect::updateEnabled);
    updateEnabled();
    setMinimumWidth(340);
    adjustSize();
}

void TfrmSysDataConnect::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if ((!parentWidget() || !parentWidget()->isVisible()) && screen())
        move(screen()->availableGeometry().center() - rect().center());
    raise();
    activateWindow();
    if (cboServer->currentText().isEmpty())
        cboServer->setEditText(session().gComputerName.isEmpty() ? GetComputerNameText().toUpper()
                                                                 : session().gComputerName);
}

void TfrmSysDataConnect::updateEnabled()
{
    const bool server = cboDbType->currentIndex() == 1;
    const bool credentials = server && rbtSqlserver->isChecked();
    cboServer->setEnabled(server);
    edtPort->setEnabled(server);
    rbtWindows->setEnabled(server);
    rbtSqlserver->setEnabled(server);
    for (QLineEdit* e : {edtUser, edtPassword}) {
        e->setEnabled(credentials);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, credentials ? QColor(Qt::white) : palette().color(QPalette::Button));
        e->setPalette(p);
    }
}

ConnectSettings TfrmSysDataConnect::settings() const
{
    ConnectSettings s;
    s.dbType = cboDbType->currentText();
    s.server = cboServer->currentText().trimmed();
    s.port = edtPort->text().trimmed();
    s.systemDb = QStringLiteral("Tamsel");
    s.connectMode = rbtWindows->isChecked() ? QStringLiteral("Windows") : QStringLiteral("SQLServer");
    s.loginName = edtUser->text().trimmed();
    s.password = EncryptText(edtPassword->text().trimmed(), 2938);
    return s;
}

void TfrmSysDataConnect::acceptAndWrite()
{
    // A connection file that could not be written would greet the user with
    // this dialog again at the next start: say so and stay open.
    if (!writeConnectIni(connectIniPath(), settings())) {
        ShowTip(QStringLiteral("文件未能保存: %1").arg(QDir::toNativeSeparators(connectIniPath())));
        return;
    }
    accept();
}

} // namespace sp
