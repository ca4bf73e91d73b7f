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
//  2  hashed passwords
//  3  bill versions, un-confirm rights, server-numbered keys, exact stock
//  4  stock bookings: one movement row per bill line, stock rows without
//     leftovers below 6 decimals; the purchase price log of order and
//     contract confirms
//  5  dictionaries numbered by the server, each text once per dictionary;
//     the periods indexed by their dates
//  6  stock movements per leg of a line (fLeg): a transfer line leaves one
//     store and enters another
//  7  the record of upgrade tasks run
//  8  one online row per program session (not per login), failed sign-ins
// 11  cash movements per bill line and account (CasAccountIO.fSeq, unique);
//     the ledger bills indexed by partner, flag and date
// 13  PostgreSQL: spRunSteps, which runs a confirm's statements in one round
//     trip (created with the other functions)
// 16  spreadsheet import definitions with target, sheet and first row; their
//     column grid (XlsImportCol)
constexpr int kSchemaVersion = 16;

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

// Data steps that must run before the indexes of the new version are made.
void prepareIndexes(Database& db, int from)
{
    if (from < 5 && db.tableNames().contains(QStringLiteral("basdictdet"))) {
        // Each text once per dictionary. Entries that repeat code and name
        // are one entry: the later copies go. An entry that repeats only the
        // name keeps its code, which prices and other rows may name
        // (BasItemPrice.fType names the price types by code), and is told
        // apart by its key appended to the name. Nothing names an entry by
        // its key, so nothing is repointed.
        db.exec(QStringLiteral("delete from BasDictDet where exists (select 1 from BasDictDet k where "
                               "k.fMasID = BasDictDet.fMasID and k.fName = BasDictDet.fName and "
                               "k.fCode = BasDictDet.fCode and k.fID < BasDictDet.fID)"));
        db.exec(QStringLiteral(
            "update BasDictDet set fName = substr(fName, 1, 38) || '#' || cast(fID as varchar(11)) "
            "where exists (select 1 from BasDictDet k where k.fMasID = BasDictDet.fMasID "
            "and k.fName = BasDictDet.fName and k.fID < BasDictDet.fID)"));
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
    if (from < 3 && db.isPostgres()) {
        // Accounts, transport modes and bill types are numbered by the server
        // since version 3 (SQLite's integer primary keys always were).
        for (const char* table : {"basaccount", "bastransit", "admbilltype"}) {
            if (!db.hasRows(QStringLiteral("select 1 from information_schema.columns where table_schema = "
                                           "current_schema() and table_name = ? and column_name = 'fid' "
                                           "and is_identity = 'YES'"),
                            {QString::fromLatin1(table)}))
                db.exec(QStringLiteral("alter table %1 alter column fID add generated by default as identity")
                            .arg(QString::fromLatin1(table)));
        }
    }
    if (from < 3 && db.isPostgres()) {
        // Stock was kept in doubles before; quantities and values are exact
        // to 6 decimals from now on.
        const char* const columns[][2] = {{"InvStorage", "fQty"},     {"InvStorage", "fAmt"},
                                          {"InvStorageIO", "fQtyIn"}, {"InvStorageIO", "fQtyOut"},
                                          {"InvStorageIO", "fPrice"}, {"InvStorageIO", "fAmtIn"},
                                          {"InvStorageIO", "fAmtOut"}};
        for (const auto& col : columns)
            db.exec(QStringLiteral(
                        "alter table %1 alter column %2 type numeric(18,6) using round(%2::numeric, 6)")
                        .arg(QLatin1String(col[0]), QLatin1String(col[1])));
    }
    if (from < 5 && db.isPostgres() &&
        !db.hasRows(QStringLiteral("select 1 from information_schema.columns where table_schema = "
                                   "current_schema() and table_name = 'basdictmas' and column_name = 'fid' "
                                   "and is_identity = 'YES'"))) {
        // Dictionaries were numbered by the window (highest + 1) before.
        db.exec(
            QStringLiteral("alter table basdictmas alter column fID add generated by default as identity"));
    }
    if (from < 4) {
        // Stock written before bookings rounded at every step may carry
        // leftovers of doubles; balances are exact to 6 decimals from now on.
        db.exec(QStringLiteral("update InvStorage set fQty = round(cast(fQty as numeric), 6), "
                               "fAmt = round(cast(fAmt as numeric), 6)"));
    }
    if (from < 6) {
        // A line was booked once; now each of its legs is (the index on bill,
        // line and leg is there already, the rows so far are leg 1).
        db.exec(QStringLiteral("drop index if exists ux_InvStorageIO_line"));
    }
    if (from < 16) {
        // Definitions written before the target was stored named the table
        // they were meant for in fTable.
        db.exec(
            QStringLiteral("update XlsImport set fTarget = case lower(fTable) when 'basitem' then '货品资料' "
                           "when 'bascustomer' then '客户资料' when 'basprovider' then '供应商资料' "
                           "when 'invstorage' then '期初库存' else '' end where coalesce(fTarget, '') = ''"));
    }
}

// Server-numbered keys (identities on PostgreSQL) of rows that seeding or an
// older program wrote with explicit numbers: the next number the server hands
// out must lie above them, or the first insert of a window collides. SQLite
// numbers from the highest key by itself.
void syncServerKeys(Database& db)
{
    if (!db.isPostgres())
        return;
    for (const schema::Table& t : schema::tables()) {
        for (const schema::Column& col : t.columns) {
            if (!col.definition.contains(QLatin1String("%AUTO%")))
                continue;
            db.exec(QStringLiteral("select setval(pg_get_serial_sequence('%1', '%2'), "
                                   "(select coalesce(max(%2), 0) + 1 from %1), false)")
                        .arg(t.name.toLower(), col.name.toLower()));
        }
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
        syncServerKeys(db);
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
        prepareIndexes(db, from);
        if (from < 8) {
            // The online rows were keyed by login code; they only say who is
            // signed in now, and every running program writes its row again
            // at its next heartbeat.
            db.exec(QStringLiteral("drop table if exists admOnlineUser"));
        }
        bringTablesForward(db);
        createViews(db);
        createFunctions(db);
        migrateData(db, from);
        seedSystem(db);
        syncServerKeys(db);
        writeVersion(db);
    });
}
} // namespace

} // namespace sp::accountdb
