/*
 * Keeps one process-wide table of procedures keyed by a normalised name. The table is filled on
 * the first look-up by calling each unit's registration function, which adds its procedures
 * through ProcRegistry::add. After that, callers check, find, list or run procedures by name.
 * callProcedure runs the body inside db.transact and returns its result. Parameter look-ups match
 * names after trimming, lower-casing and dropping a leading "@".
 */
#include "accountdb/Procedures.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <mutex>

namespace sp::accountdb {

// Units of procedures, one registration function each.
void registerSystemProcedures(ProcRegistry& reg);
void registerBaseDataProcedures(ProcRegistry& reg);
void registerStockInquiryProcedures(ProcRegistry& reg);
void registerStockBookingProcedures(ProcRegistry& reg);
void registerPurchaseProcedures(ProcRegistry& reg);
void registerReceiptProcedures(ProcRegistry& reg);
void registerSalesProcedures(ProcRegistry& reg);
void registerApmProcedures(ProcRegistry& reg);
void registerClearingProcedures(ProcRegistry& reg);
void registerCashProcedures(ProcRegistry& reg);
void registerClosingProcedures(ProcRegistry& reg);

namespace {

// A function-local static is built on first use, so add() can reach it from any unit's
// registration function without depending on the order in which units initialise.
QHash<QString, Procedure>& table()
{
    static QHash<QString, Procedure> procs;
    return procs;
}

// Example: " dbo.SpsDelInfo;1 " becomes "spsdelinfo". "a;b" keeps its semicolon, because "b" is
// not a number.
QString normalName(const QString& name)
{
    QString n = name.trimmed().toLower();
    if (n.startsWith(QLatin1String("dbo.")))
        n = n.mid(4);
    // Callers written for the other server name a procedure with its group
    // number ("SpsDelInfo;1"); there is one procedure per name here.
    const qsizetype semicolon = n.indexOf(QLatin1Char(';'));
    if (semicolon >= 0) {
        bool number = false;
        n.mid(semicolon + 1).trimmed().toInt(&number);
        if (number)
            n = n.left(semicolon).trimmed();
    }
    return n;
}

const QHash<QString, Procedure>& registry()
{
    // call_once fills the table exactly once, even when threads look up at the same time. A second
    // add of the same normalised name replaces the first.
    static std::once_flag once;
    std::call_once(once, [] {
        ProcRegistry reg;
        registerSystemProcedures(reg);
        registerBaseDataProcedures(reg);
        registerStockInquiryProcedures(reg);
        registerStockBookingProcedures(reg);
        registerPurchaseProcedures(reg);
        registerReceiptProcedures(reg);
        registerSalesProcedures(reg);
        registerApmProcedures(reg);
        registerClearingProcedures(reg);
        registerCashProcedures(reg);
        registerClosingProcedures(reg);
    });
    return table();
}

// "@ID", "id" and " Id " all give "id".
QString paramKey(const QString& name)
{
    QString n = name.trimmed().toLower();
    if (n.startsWith(QLatin1Char('@')))
        n = n.mid(1);
    return n;
}

} // namespace

void ProcRegistry::add(const QString& name, Procedure fn)
{
    table().insert(normalName(name), std::move(fn));
}

bool ProcParams::has(const QString& name) const
{
    // A linear scan is used because stored keys keep the caller's spelling. If two keys differ
    // only in case or "@", the first in QVariantMap key order wins.
    const QString k = paramKey(name);
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        if (paramKey(it.key()) == k)
            return true;
    return false;
}

QVariant ProcParams::value(const QString& name, const QVariant& dflt) const
{
    const QString k = paramKey(name);
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        if (paramKey(it.key()) == k)
            return it.value();
    return dflt;
}

ProcResult selectResult(Database& db, const QString& sql, const QVariantList& params)
{
    ProcResult r;
    QSqlQuery q = db.exec(sql, params);
    // Columns come from the record even when no row comes back, so an empty result still names its
    // columns. outputs stays empty.
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        r.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        r.rows << row;
    }
    return r;
}

bool procedureExists(const QString& name)
{
    return registry().contains(normalName(name));
}

Procedure findProcedure(const QString& name)
{
    return registry().value(normalName(name));
}

QStringList procedureNames()
{
    // The names come back in their normalised, lower-case form.
    QStringList names = registry().keys();
    names.sort();
    return names;
}

ProcResult callProcedure(Database& db, const QString& name, const QVariantMap& params)
{
    const auto& procs = registry();
    const auto it = procs.constFind(normalName(name));
    if (it == procs.cend())
        throw DbError(QStringLiteral("存储过程不存在: %1").arg(name));
    const ProcParams p(params);
    ProcResult result;
    // transact() may run the body again after a serialization failure, so
    // the result is built afresh on every attempt.
    db.transact([&] { result = it.value()(db, p); });
    return result;
}

} // namespace sp::accountdb
