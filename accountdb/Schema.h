#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace sp {
class Database;
}

// The tables and views of an account database, declared once. Creating a new
// database and upgrading an older one both work from these declarations: a
// table that is missing is created, a column that is missing is added.
namespace sp::accountdb::schema {

struct Column {
    QString name;
    QString definition; // type and constraints after the name, with %AUTO% / %BLOB% for what differs
    int since = 1;      // schema version that added the column to an existing table
};

struct Table {
    QString name;
    std::vector<Column> columns;
    QStringList constraints; // table constraints: primary key, unique, foreign key
    int since = 1;
    // Further indexes, written "create [unique] index if not exists ...": the
    // uniqueness of codes among live rows (fFlag <> 'X') is a partial index.
    QStringList indexes = {};
};

struct View {
    QString name;
    QString select;
};

const std::vector<Table>& tables();
const std::vector<View>& views();

// The full create statement of a table for the connection's backend.
QString createTableSql(const Database& db, const Table& t);
// The statement adding one column to an existing table.
QString addColumnSql(const Database& db, const Table& t, const Column& c);

} // namespace sp::accountdb::schema
