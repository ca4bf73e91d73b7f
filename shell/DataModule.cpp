#include "shell/DataModule.h"

#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "accountdb/Schema.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"

#include <QCoreApplication>
#include <QSqlRecord>

namespace sp {

// --- user list ------------------------------------------------------------------

QString UserList::selectSql()
{
    // Removed employees (fFlag "X") may not sign in; the stored password is
    // not read here.
    return QStringLiteral(
        "select fID, fCode, fName, fIsUser, fIsManager, fViewPurPrice, fViewSalPrice, fDeptID "
        "from BasEmployee where fStatus = 1 and fIsUser = 1 and coalesce(fFlag, '') <> 'X' "
        "order by fCode");
}

void UserList::open(Database& db)
{
    QSqlQuery q = db.exec(selectSql());
    QList<UserRow> rows;
    while (q.next()) {
        UserRow r;
        r.fID = q.value(0).toInt();
        r.fCode = q.value(1).toString();
        r.fName = q.value(2).toString();
        r.fIsUser = q.value(3).toBool();
        r.fIsManager = q.value(4).toBool();
        r.fViewPurPrice = q.value(5).toBool();
        r.fViewSalPrice = q.value(6).toBool();
        r.fDeptID = q.value(7).toInt();
        r.fCN = r.fCode + QLatin1Char(' ') + r.fName;
        rows << r;
    }
    beginResetModel();
    m_rows = rows;
    m_open = true;
    endResetModel();
}

void UserList::close()
{
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

int UserList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int UserList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserList::data(const QModelIndex& index, int role) const
{
    const UserRow* r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case ColName:
            return r->fName;
        case ColCode:
            return r->fCode;
        default:
            return r->fCN;
        }
    case Qt::UserRole:
        return r->fCode;
    case Qt::UserRole + 1:
        return r->fID;
    default:
        return {};
    }
}

QVariant UserList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColName:
        return QStringLiteral("姓名");
    case ColCode:
        return QStringLiteral("编码");
    default:
        return {};
    }
}

int UserList::indexOfCode(const QString& code) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).fCode == code)
            return i;
    return -1;
}

// --- stored procedures ----------------------------------------------------------

QVariantMap StoredProc::call(const QString& name, const QVariantMap& params)
{
    accountdb::ProcResult r = accountdb::callProcedure(m_db, name, params);
    m_rows = r.rows;
    m_columns = r.columns;
    return r.outputs;
}

// --- data module ---------------------------------------------------------------

TDM::TDM()
{
    // The server lists this program's connection under its session key, so
    // the online users window can tell live sessions from dead ones.
    adoERP.setApplicationName(online::applicationName());
    connect(&adoERP, &Database::reconnected, this, &TDM::onReconnected);
    connect(&keeper, &ConnectionKeeper::signedOut, this, &TDM::onSignedOut);
    // No database launcher exists on this platform, so there is nothing to
    // wait for either.
    NotifyDbLauncher(2);
}

TDM::~TDM()
{
    close();
}

QSqlQuery& TDM::adoTemp()
{
    return m_adoTemp;
}

QSqlQuery& TDM::QTemp()
{
    return m_QTemp;
}

void TDM::open(const DbUri& uri)
{
    // PostgreSQL hands back unquoted column names in lower case; the account
    // database's own names give every data set the case they are written in.
    static const bool namesKnown = [] {
        QString names;
        for (const auto& t : accountdb::schema::tables()) {
            names += t.name + QLatin1Char(' ');
            for (const auto& c : t.columns)
                names += c.name + QLatin1Char(' ');
        }
        Field::registerCanonicalNames(names);
        return true;
    }();
    Q_UNUSED(namesKnown);
    close();
    keeper.reset();
    adoERP.open(uri);
    m_adoTemp = adoERP.newQuery();
    m_QTemp = adoERP.newQuery();
}

void TDM::connectAccount(const DbUri& uri, bool createDemo)
{
    open(uri);
    if (createDemo && accountdb::isEmpty(adoERP))
        accountdb::initialize(adoERP, true);
    else
        accountdb::upgrade(adoERP);
}

void TDM::close()
{
    keeper.reset();
    QUser.close();
    m_adoTemp = QSqlQuery();
    m_QTemp = QSqlQuery();
    adoERP.close();
}

void TDM::onReconnected()
{
    // The scratch queries belonged to the old server session.
    m_adoTemp = adoERP.newQuery();
    m_QTemp = adoERP.newQuery();
    // So did its temporary tables: the list of the users whose bills this
    // user may see, which the open lists name in their conditions.
    const Session& g = session();
    if (g.gUserID > 0 && !g.gIsAdmin) {
        try {
            accountdb::callProcedure(adoERP, QStringLiteral("pGetUsersAffiliated"),
                                     {{QStringLiteral("@UserID"), g.gUserID}});
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("after reconnect: ") + e.message());
        }
    }
}

void TDM::onSignedOut()
{
    // The user list stays: the login dialog offered next reads it again.
    m_adoTemp = QSqlQuery();
    m_QTemp = QSqlQuery();
    adoERP.close();
}

namespace {
TDM* g_dm = nullptr;
}

TDM& dm()
{
    // Lives until the application object goes: then the connection is closed
    // cleanly (the SQLite log folded back, the server session ended) while
    // the database drivers are still there.
    if (!g_dm) {
        g_dm = new TDM;
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                delete g_dm;
                g_dm = nullptr;
            });
    }
    return *g_dm;
}

} // namespace sp
