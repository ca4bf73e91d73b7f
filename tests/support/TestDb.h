#pragma once
#include "platform/Database.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace sp::test {

// Adds the column "backend" and one row per backend ("sqlite", "postgresql")
// to the current _data() table. PostgreSQL rows come from SUANPAN_TEST_PG_URI;
// with SUANPAN_REQUIRE_PG=1 a missing server is a failure, not a skip.
void addBackendColumn();
void addBackendRows(const QString& prefix = {});
QStringList backends();

// A fresh, empty database for one test: a file in a temporary directory for
// SQLite, a newly created database on the test server for PostgreSQL. Dropped
// when the object goes away.
class ScratchDb {
public:
    explicit ScratchDb(const QString& backend);
    ~ScratchDb();
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    const DbUri& uri() const { return m_uri; }
    QString uriText() const { return m_uri.toString(true); }
    // A new connection to the scratch database (tests use several to play
    // several users).
    std::unique_ptr<Database> connect() const;

private:
    DbUri m_uri;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgName;
};

} // namespace sp::test
