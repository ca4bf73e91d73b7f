#include "accountdb/AccountDb.h"

#include "accountdb/Functions.h"
#include "accountdb/Password.h"
#include "accountdb/Schema.h"
#include "accountdb/Seed.h"

#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

namespace sp::accountdb {
namespace {

// History of the schema (each step's columns and tables carry "since"):
//  1  the first account database
//  2  current
constexpr int kSchemaVersion = 3;

QSet<QString> lowerSet(const QStringList& list)
{
    QSet<QString> out;
    for (const QString& s : list)
        out.insert(s.toLower());
    return out;
}

QStringList viewNames(Database& db)
{
    const QString sql = db.isPostgres()
                            ? QStringLiteral("select table_name from information_schema.views "
                                             "where table_schema = current_schema()")
                            : QStringLiteral("select name from sqlite_master where type = 'view'");
    QStringList names;
    for (const QVariantList& r : db.rows(sql))
        names << r.value(0).toString();
    return names;
}

void dropViews(Database& db)
{
    for (const QString& v : viewNames(db))
        db.exec(QStringLiteral("drop view if exists %1%2")
                    .arg(v, db.isPostgres() ? QStringLiteral(" cascade") : QString()));
}

void createViews(Database& db)
{
    for (const schema::View& v : schema::views())
        db.exec(QStringLiteral("create view %1 as %2").arg(v.name, v.select));
}

// Creates missing tables, adds missing columns and indexes. Works for an
// empty database as well as for any older one.
void bringTablesForward(Database& db)
{
    const QSet<QString> existing = lowerSet(db.tableNames());
    for (const schema::Table& t : schema::tables()) {
        if (!existing.contains(t.name.toLower())) {
            db.exec(schema::createTableSql(db, t));
        } else {
            const QSqlRecord rec = db.qdb().record(db.isPostgres() ? t.name.toLower() : t.name);
            for (const schema::Column& col : t.columns) {
                if (rec.indexOf(col.name) < 0)
                    db.exec(schema::addColumnSql(db, t, col));
            }
        }
        for (const QString& idx : t.indexes)
            db.exec(idx);
    }
}

void writeVersion(Database& db)
{
    db.exec(QStringLiteral("delete from admSchemaVersion"));
    db.exec(QStringLiteral("insert into admSchemaVersion (fVersion) values (?)"), {kSchemaVersion});
}

// Data steps that go with a version change, run after the tables are there.
void migrateData(Database& db, int from)
{
    if (from < 2) {
        // Version 1 kept sign-in passwords in clear text. Sign-in compares
        // case-insensitively and the hash is of the upper-cased text, so the
        // stored text can be hashed as it is and every user keeps the same
        // password.
        const QList<QVariantList> users = db.rows(QStringLiteral("select fID, fPassword from BasEmployee"));
        for (const QVariantList& u : users) {
            const QString stored = u.at(1).toString();
            if (!isPasswordHash(stored))
                db.exec(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"),
                        {hashPassword(stored), u.at(0)});
        }
    }
    if (from < 3) {
        // Until version 3 whoever could confirm a bill could also un-confirm it.
        db.exec(QStringLiteral("update admUserRight set fUnConfirm = fConfirm"));
    }
}

// Runs inside the transaction that builds the new database, so a failure
// leaves the old one as it was. SQLite checks foreign keys while dropping a
// table (and cannot switch that off inside a transaction), so the tables go
// children first: our own in the reverse order of their creation, anything
// else before them.
void dropEverything(Database& db)
{
    dropViews(db);
    QStringList existing = db.tableNames();
    QStringList ordered;
    for (auto it = schema::tables().crbegin(); it != schema::tables().crend(); ++it) {
        const QString name = it->name.toLower();
        if (existing.removeAll(name) > 0)
            ordered << name;
    }
    ordered = existing + ordered;
    for (const QString& t : ordered)
        db.exec(QStringLiteral("drop table if exists %1%2")
                    .arg(t, db.isPostgres() ? QStringLiteral(" cascade") : QString()));
}

} // namespace

int schemaVersion()
{
    return kSchemaVersion;
}

bool isEmpty(Database& db)
{
    return db.tableNames().isEmpty();
}

int storedVersion(Database& db)
{
    const QStringList names = db.tableNames();
    if (names.isEmpty())
        return 0;
    if (!names.contains(QStringLiteral("admschemaversion")))
        return 1;
    const QVariant v = db.scalar(QStringLiteral("select max(fVersion) from admSchemaVersion"));
    return v.isNull() ? 1 : v.toInt();
}

void initialize(Database& db, bool demo, bool force)
{
    const bool empty = isEmpty(db);
    if (!empty && !force)
        throw DbError(QStringLiteral("数据库不是空的"), DbError::Refused);
    db.transact([&] {
        if (!empty)
            dropEverything(db);
        bringTablesForward(db);
        createViews(db);
        createFunctions(db);
        seedSystem(db);
        if (demo)
            seedDemo(db);
        writeVersion(db);
    });
}

namespace {
void bringForward(Database& db, int stored);
}

void upgrade(Database& db)
{
    const int stored = storedVersion(db);
    if (stored == 0 || stored == kSchemaVersion)
        return;
    // Tables, but neither the version table nor the employees: this is some
    // other program's database, which an upgrade must not fill with ours.
    if (stored == 1) {
        const QStringList names = db.tableNames();
        if (!names.contains(QStringLiteral("admschemaversion")) &&
            !names.contains(QStringLiteral("basemployee")))
            throw DbError(QStringLiteral("数据库不是帐套数据库"), DbError::Refused);
    }
    if (stored > kSchemaVersion)
        throw DbError(QStringLiteral("帐套数据库的版本(%1)比本程序支持的版本(%2)新，请先升级程序。")
                          .arg(stored)
                          .arg(kSchemaVersion),
                      DbError::Refused);
    try {
        bringForward(db, stored);
    } catch (const DbError&) {
        // A database without the version table has nothing to queue on: when
        // another client upgraded it at the same moment, our attempt fails
        // on its tables and the database is current all the same.
        if (db.transactionDepth() == 0 && storedVersion(db) == kSchemaVersion)
            return;
        throw;
    }
}

namespace {
void bringForward(Database& db, int stored)
{
    db.transact([&] {
        // Several clients may connect to an old database at once: the first
        // one takes the version row's lock, the others wait and then find
        // the work done.
        int from = stored;
        if (db.tableNames().contains(QStringLiteral("admschemaversion"))) {
            db.exec(QStringLiteral("update admSchemaVersion set fVersion = fVersion"));
            const QVariant v = db.scalar(QStringLiteral("select max(fVersion) from admSchemaVersion"));
            from = v.isNull() ? 1 : v.toInt();
            if (from >= kSchemaVersion)
                return;
        }
        dropViews(db);
        bringTablesForward(db);
        createViews(db);
        createFunctions(db);
        migrateData(db, from);
        seedSystem(db);
        writeVersion(db);
    });
}
} // namespace

} // namespace sp::accountdb
