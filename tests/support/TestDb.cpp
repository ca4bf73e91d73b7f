/*
 * Supplies the backend rows for Qt data-driven tests and a throwaway database per test. backends()
 * always lists sqlite and adds postgresql only when an admin URI is set in the environment.
 * ScratchDb uses a temporary directory for SQLite; for PostgreSQL it creates a uniquely named
 * database through an admin connection and drops it in its destructor.
 */
#include "tests/support/TestDb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QTest>

namespace sp::test {
namespace {

// Combined with the process id, this gives names such as sp_t_4242_0 and then sp_t_4242_1.
QAtomicInt g_counter;

QString pgAdminUri()
{
    return qEnvironmentVariable("SUANPAN_TEST_PG_URI");
}

} // namespace

QStringList backends()
{
    QStringList out{QStringLiteral("sqlite")};
    if (!pgAdminUri().isEmpty())
        out << QStringLiteral("postgresql");
    else if (qEnvironmentVariable("SUANPAN_REQUIRE_PG") == QLatin1String("1"))
        qFatal("SUANPAN_REQUIRE_PG=1 but SUANPAN_TEST_PG_URI is not set");
    return out;
}

void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

void addBackendRows(const QString& prefix)
{
    for (const QString& b : backends())
        QTest::newRow(qPrintable(prefix.isEmpty() ? b : prefix + QLatin1Char('/') + b)) << b;
}

ScratchDb::ScratchDb(const QString& backend)
{
    if (backend == QLatin1String("sqlite")) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_uri = DbUri::sqlite(m_dir->filePath(QStringLiteral("account.db")));
        // m_pgName stays empty here, which tells the destructor to skip the drop.
        return;
    }
    const DbUri admin = DbUri::parse(pgAdminUri());
    m_pgName = QStringLiteral("sp_t_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(g_counter.fetchAndAddRelaxed(1));
    Database db;
    db.open(admin);
    // Removes a leftover database of the same name before creating it.
    db.exec(QStringLiteral("drop database if exists %1").arg(m_pgName));
    db.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(m_pgName));
    m_uri = admin.withDatabase(m_pgName);
}

ScratchDb::~ScratchDb()
{
    if (m_pgName.isEmpty())
        return;
    try {
        Database db;
        db.open(DbUri::parse(pgAdminUri()));
        // with (force) drops the database even while connections remain open; failures are only
        // logged, so the destructor does not throw.
        db.exec(QStringLiteral("drop database if exists %1 with (force)").arg(m_pgName));
    } catch (const DbError& e) {
        qWarning("could not drop %s: %s", qPrintable(m_pgName), qPrintable(e.message()));
    }
}

std::unique_ptr<Database> ScratchDb::connect() const
{
    auto db = std::make_unique<Database>();
    db->open(m_uri);
    return db;
}

} // namespace sp::test
