#include "framework/SysOnlineUser.h"

#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmSysOnlineUser> kRegistrar(QStringLiteral("TfrmSysOnlineUser"));

} // namespace

TfrmSysOnlineUser::TfrmSysOnlineUser(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSysOnlineUser"));
    setWindowTitle(QStringLiteral("在线用户"));
    resize(640, 400);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("刷新用户"), this, &TfrmSysOnlineUser::refreshUsers)
        ->setObjectName(QStringLiteral("tbtRefresh"));
    bar->addAction(QStringLiteral("终止程序"), this, &TfrmSysOnlineUser::endCurrent)
        ->setObjectName(QStringLiteral("tbtEnd"));
    bar->addAction(QStringLiteral("终止全部"), this, &TfrmSysOnlineUser::endAll)
        ->setObjectName(QStringLiteral("tbtEndAll"));
    bar->addAction(QStringLiteral("退出"), this, &QWidget::close)->setObjectName(QStringLiteral("tbtExit"));

    m_query = new DataSet(dm().adoERP, this);
    m_query->setObjectName(QStringLiteral("QOnlineUser"));
    m_query->setSql(QStringLiteral("select * from admOnlineUser order by fUserCode"));
    m_query->setUpdateTable(QStringLiteral("admOnlineUser"), {QStringLiteral("fUserCode")});
    m_grid = new DBGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgOnlineUser"));
    m_grid->setToolTip(QStringLiteral("所有时间为服务器时间"));
    auto* hint = new QLabel(QStringLiteral("所有时间为服务器时间"), this);
    hint->setObjectName(QStringLiteral("lblHint"));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(bar);
    box->addWidget(m_grid, 1);
    box->addWidget(hint);

    refreshUsers();
}

TfrmSysOnlineUser::~TfrmSysOnlineUser() = default;

void TfrmSysOnlineUser::refreshUsers()
{
    m_query->close();
    m_query->open();
    const struct {
        const char* field;
        const char* label;
    } columns[] = {{"fUserCode", "用户编号"}, {"fUserName", "用户姓名"}, {"fComputer", "电脑名称"},
                   {"fIP", "IP地址"},         {"fLogTime", "登录时间"},  {"fStatus", "当前状态"}};
    for (Field* f : m_query->fields())
        f->setVisible(false);
    for (const auto& c : columns)
        if (Field* f = m_query->findField(QString::fromLatin1(c.field)))
            f->setDisplayLabel(QString::fromUtf8(c.label)).setVisible(true);
    m_grid->setDataSet(m_query);
}

void TfrmSysOnlineUser::endCurrent()
{
    if (m_query->isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("您确定要终止当前用户程序吗?")))
        return;
    m_query->remove();
}

void TfrmSysOnlineUser::endAll()
{
    if (!AskYesNo(QStringLiteral("您确定要终止所有用户程序吗?")))
        return;
    ExecSql(QStringLiteral("delete from admOnlineUser"));
    refreshUsers();
}

void TfrmSysOnlineUser::closeEvent(QCloseEvent* e)
{
    // Closing hides the window and keeps its query open, without the
    // close handling of the other module windows.
    e->accept();
    QDialog::hide();
}

void TfrmSysOnlineUser::done(int r)
{
    setResult(r);
    QDialog::hide();
}

} // namespace sp
