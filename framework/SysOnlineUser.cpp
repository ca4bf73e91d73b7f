/*
 * Lists the signed-in programs in a grid over a DataSet whose SQL comes from
 * online::liveSessionsSql, with toolbar actions to refresh, to end one session or every other
 * session, and to lift login lockouts. Both ending actions finish with refreshUsers, which sets
 * the query text anew, reopens it and shows a fixed set of labelled columns. Closing the window
 * and done only hide it, so the query stays open for the next showing.
 */
#include "framework/SysOnlineUser.h"

#include "accountdb/LoginGuard.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"

#include <QCloseEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

// A namespace-scope FormRegistrar, built at program start with the window's class name.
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
    bar->addAction(QStringLiteral("解除锁定"), this, &TfrmSysOnlineUser::liftLockouts)
        ->setObjectName(QStringLiteral("tbtUnlock"));
    bar->addAction(QStringLiteral("退出"), this, &QWidget::close)->setObjectName(QStringLiteral("tbtExit"));

    // The query runs on the main ERP connection and is owned by this window.
    m_query = new DataSet(dm().adoERP, this);
    m_query->setObjectName(QStringLiteral("QOnlineUser"));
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

    // The list is loaded once while the window is built; later loads come from the toolbar
    // actions.
    refreshUsers();
}

TfrmSysOnlineUser::~TfrmSysOnlineUser() = default;

void TfrmSysOnlineUser::refreshUsers()
{
    // The query is closed before its text is replaced, and then opened with the new text.
    m_query->close();
    // Only sessions the server still has (or, on SQLite, whose heartbeat is
    // recent); the cut-off is part of the text, so it is built anew.
    m_query->setSql(online::liveSessionsSql(dm().adoERP));
    m_query->open();
    const struct {
        const char* field;
        const char* label;
    } columns[] = {{"fUserCode", "用户编号"},     {"fUserName", "用户姓名"},
                   {"fComputer", "电脑名称"},     {"fIP", "IP地址"},
                   {"fLogTime", "登录时间"},      {"fStartTime", "程序启动"},
                   {"fBackendPid", "服务器进程"}, {"fStatus", "当前状态"}};
    // Every field is hidden first, then only the listed ones the query actually returns are
    // labelled and shown; listed names the query lacks are skipped.
    for (Field* f : m_query->fields())
        f->setVisible(false);
    for (const auto& c : columns)
        if (Field* f = m_query->findField(QString::fromLatin1(c.field)))
            f->setDisplayLabel(QString::fromUtf8(c.label)).setVisible(true);
    // The server-process column is hidden again unless the database is PostgreSQL.
    if (!dm().adoERP.isPostgres())
        if (Field* f = m_query->findField(QStringLiteral("fBackendPid")))
            f->setVisible(false);
    m_grid->setDataSet(m_query);
}

void TfrmSysOnlineUser::endCurrent()
{
    // With no rows there is no current row, so nothing happens; otherwise the grid's current row
    // is the one ended.
    if (m_query->isEmpty())
        return;
    const QString id = m_query->value(QStringLiteral("fSessionID")).toString();
    // The user's own session is refused here; it is ended only through 退出.
    if (id == online::sessionId()) {
        ShowTip(QStringLiteral("这是您自己的会话，请用“退出”结束程序。"));
        return;
    }
    if (!AskYesNo(QStringLiteral("您确定要终止当前用户程序吗?")))
        return;
    // false means the session was already gone, which is shown as a tip; the list is refreshed
    // either way.
    if (!online::endSession(dm().adoERP, id))
        ShowTip(QStringLiteral("该会话已经结束。"));
    refreshUsers();
}

void TfrmSysOnlineUser::endAll()
{
    if (!AskYesNo(QStringLiteral("您确定要终止所有用户程序吗?")))
        return;
    // Every other session; this window's own program goes on (it is ended
    // with 退出).
    for (const online::Row& r : online::liveSessions(dm().adoERP))
        if (r.sessionId != online::sessionId())
            online::endSession(dm().adoERP, r.sessionId);
    refreshUsers();
}

void TfrmSysOnlineUser::liftLockouts()
{
    const auto locked = loginguard::lockedLogins(dm().adoERP);
    if (locked.isEmpty()) {
        ShowTip(QStringLiteral("现在没有被锁定的登录名。"));
        return;
    }
    QStringList names;
    for (const auto& l : locked)
        names << QStringLiteral("%1（还需等待 %2 秒）").arg(l.first).arg(l.second);
    if (!AskYesNo(QStringLiteral("以下登录名因密码连续输错被锁定:\n%1\n您确定要解除锁定吗?")
                      .arg(names.join(QLatin1Char('\n')))))
        return;
    // Only the logins listed above are lifted, each recorded against the current user's code; a
    // lock that starts while the question is open stays in place.
    for (const auto& l : locked)
        loginguard::lift(dm().adoERP, l.first, session().gUserCode);
    ShowTip(QStringLiteral("已解除锁定。"));
}

void TfrmSysOnlineUser::closeEvent(QCloseEvent* e)
{
    // Closing hides the window and keeps its query open, without the
    // close handling of the other module windows.
    e->accept();
    // Calls QDialog::hide directly, skipping TfrmBase's own close handling.
    QDialog::hide();
}

void TfrmSysOnlineUser::done(int r)
{
    // Records the result and hides the window without calling QDialog::done, so the base dialog's
    // handling of done does not run.
    setResult(r);
    QDialog::hide();
}

} // namespace sp
