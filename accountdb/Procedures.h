#pragma once
#include "platform/Database.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>

// The account database's procedure layer: what the server-side stored
// procedures do, written once in SQL both backends run. A procedure is called
// by name with its "@Name" parameters; it runs on the caller's connection in
// one transaction (a savepoint when the caller has a transaction open).
namespace sp::accountdb {

struct ProcResult {
    QVariantMap outputs;      // output parameters by "@Name"
    QStringList columns;      // result set columns (may be empty)
    QList<QVariantList> rows; // result set rows
};

// Parameters as passed by callers; look-ups ignore the letter case and accept
// the name with or without "@".
class ProcParams {
public:
    explicit ProcParams(const QVariantMap& map) : m_map(map) {}
    bool has(const QString& name) const;
    QVariant value(const QString& name, const QVariant& dflt = {}) const;
    // Values typed on the command line arrive as texts; procedures convert
    // with these rather than binding the raw value.
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 integer(const QString& name) const { return value(name).toLongLong(); }
    double number(const QString& name) const { return value(name).toDouble(); }

private:
    QVariantMap m_map;
};

using Procedure = std::function<ProcResult(Database&, const ProcParams&)>;

// Runs the procedure. Names are case-insensitive; an unknown name throws
// DbError "存储过程不存在: name". Errors roll the procedure's work back.
ProcResult callProcedure(Database& db, const QString& name, const QVariantMap& params);

// A procedure's result set from a select on the same connection.
ProcResult selectResult(Database& db, const QString& sql, const QVariantList& params = {});

bool procedureExists(const QString& name);
// The registered procedure of that name; empty when there is none.
Procedure findProcedure(const QString& name);
QStringList procedureNames();

// Registration: each unit of procedures has one function that adds its
// procedures, e.g. reg.add("spGetBillNo", spGetBillNo); and is listed once in
// Procedures.cpp, so the linker cannot leave a unit out.
class ProcRegistry {
public:
    void add(const QString& name, Procedure fn);
};

} // namespace sp::accountdb
