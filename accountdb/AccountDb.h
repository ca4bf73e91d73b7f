#pragma once
#include "platform/Database.h"

// The account database as a whole: creating it, seeding it and bringing an
// older one up to the current schema.
namespace sp::accountdb {

// The schema version this program writes.
int schemaVersion();
// The version recorded in the database; 0 for an empty database. A database
// with tables but without the version table counts as version 1.
int storedVersion(Database& db);
// True when the database has no tables at all.
bool isEmpty(Database& db);

// Creates the tables and views and seeds the system rows (the administrator
// with an empty password, navigation, bill types, parameters); with demo also
// the demonstration data set. A database that is not empty is refused with
// DbError(Refused) "数据库不是空的" unless force is set, in which case all its
// tables and views are dropped first.
void initialize(Database& db, bool demo, bool force = false);

// Brings an older account database forward in place (missing tables and
// columns, views, registry rows, data steps such as hashing clear-text
// passwords). Does nothing on a current or an empty database; refuses with
// DbError(Refused) a database written by a newer program and a database with
// tables that is no account database.
void upgrade(Database& db);

} // namespace sp::accountdb
