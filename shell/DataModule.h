#pragma once
#include "platform/Database.h"
#include "shell/ConnectionKeeper.h"

#include <QAbstractListModel>
#include <QObject>
#include <QSqlQuery>
#include <QVariantMap>
#include <optional>

namespace sp {

namespace accountdb {
struct ProcResult;
}

// One row of the user list of the login dialog. The stored password is
// deliberately not part of it: it is read for the chosen user only, at the
// moment the password is checked.
struct UserRow {
    int fID = 0;
    QString fCode;
    QString fName;
    bool fIsUser = true;
    bool fIsManager = false;
    bool fViewPurPrice = false;
    bool fViewSalPrice = false;
    int fDeptID = 0;
    QString fCN; // code, a blank and the name
};

// The users who may sign in (active, users, not removed), ordered by code.
// Columns: fCN (what the login box shows), fName and fCode (its drop-down).
class UserList : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    enum Column { ColCN, ColName, ColCode, ColumnCount };
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void open(Database& db);
    void close();
    bool isOpen() const { return m_open; }
    const QList<UserRow>& rows() const { return m_rows; }
    const UserRow* row(int i) const { return i >= 0 && i < m_rows.size() ? &m_rows.at(i) : nullptr; }
    int indexOfCode(const QString& code) const;

    static QString selectSql();

private:
    QList<UserRow> m_rows;
    bool m_open = false;
};

// The stored-procedure component: procedures of the account database run
// through the procedure layer on the shared connection.
class StoredProc {
public:
    explicit StoredProc(Database& db) : m_db(db) {}
    // Runs the procedure; throws DbError on failure.
    QVariantMap call(const QString& name, const QVariantMap& params = {});
    // Full result (outputs, columns, rows) of the last call.
    const QList<QVariantList>& rows() const { return m_rows; }
    const QStringList& columns() const { return m_columns; }

private:
    Database& m_db;
    QList<QVariantList> m_rows;
    QStringList m_columns;
};

// The data module: the one connection of the process and the scratch
// queries every window borrows. Created once, lives until the process ends.
class TDM : public QObject {
    Q_OBJECT
public:
    TDM();
    ~TDM() override;

    Database adoERP;
    // Opens adoERP again after the server went away (see ConnectionKeeper).
    ConnectionKeeper keeper{adoERP};
    // Scratch queries (shared, not re-entrant: read a result before the next
    // call). adoTemp serves the one-line SQL functions and the login steps,
    // QTemp the stock text.
    QSqlQuery& adoTemp();
    QSqlQuery& QTemp();
    StoredProc stpTemp{adoERP};
    UserList QUser;

    // Opens the connection (closing an earlier one) and renews the scratch
    // queries. Throws DbError.
    void open(const DbUri& uri);
    // Opens the account database and brings an older one up to date; with
    // createDemo an empty database first receives the demo account.
    void connectAccount(const DbUri& uri, bool createDemo = false);
    void close();
    bool connected() const { return adoERP.isOpen(); }

private:
    void onReconnected();
    void onSignedOut();
    QSqlQuery m_adoTemp;
    QSqlQuery m_QTemp;
};

// The process-wide data module.
TDM& dm();

} // namespace sp
