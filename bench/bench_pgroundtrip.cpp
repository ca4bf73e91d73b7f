// Round trips and time of bound statements on PostgreSQL (SUANPAN_TEST_PG_URI):
// the driver's prepared statements (prepare, execute, deallocate for each
// statement) against the data layer's one-message statements, 2,000 line
// writes each, counted through a relay.
#include "platform/Database.h"
#include "tests/support/RoundTripProxy.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace sp;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without a PostgreSQL backend there is nothing to relay, so the program reports that and
    // exits successfully.
    if (!test::backends().contains(QStringLiteral("postgresql"))) {
        std::printf("no PostgreSQL server (SUANPAN_TEST_PG_URI)\n");
        return 0;
    }
    constexpr int kLines = 2000;
    test::ScratchDb scratch(QStringLiteral("postgresql"));
    // The relay sits between the data layer and the scratch database and counts each round trip
    // that passes through it.
    test::RoundTripProxy relay(scratch.uri());
    Database db;
    db.open(relay.uri());
    db.exec(QStringLiteral("create table t (fID integer not null, fSeq integer not null, fItemID integer, "
                           "fQty double precision, fNotes varchar(50), primary key (fID, fSeq))"));
    const QString insert =
        QStringLiteral("insert into t (fID, fSeq, fItemID, fQty, fNotes) values (?, ?, ?, ?, ?)");

    // The relay is reset first, so the count covers only this run's 2,000 writes in one
    // transaction. The per-line figure takes two round trips off the total before dividing by the
    // line count.
    auto measure = [&](const char* what, int id, const std::function<void(int)>& write) {
        relay.reset();
        QElapsedTimer timer;
        timer.start();
        db.transact([&] {
            for (int i = 0; i < kLines; ++i)
                write(i);
        });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%-34s %5d lines: %6ld round trips (%.2f per line), %8.1f ms\n", what, kLines,
                    relay.roundTrips(), double(relay.roundTrips() - 2) / kLines, ms);
        (void)id;
    };
    // Builds, prepares and binds a new query for every line on the data layer's connection. fID 1
    // here and fID 2 below keep the two runs apart, because both write fSeq 0 to 1999 under the
    // (fID, fSeq) primary key.
    measure("driver prepared statements (before)", 1, [&](int i) {
        QSqlQuery q(db.qdb());
        q.prepare(insert);
        const QVariantList v{1, i, i % 97, i * 0.5, QStringLiteral("行")};
        for (int k = 0; k < v.size(); ++k)
            q.bindValue(k, v.at(k));
        if (!q.exec())
            std::printf("failed: %s\n", qPrintable(q.lastError().text()));
    });
    measure("data layer statements (now)", 2, [&](int i) {
        // One exec call per line with the values passed as a list.
        db.exec(insert, {2, i, i % 97, i * 0.5, QStringLiteral("行")});
    });
    db.close();
    return 0;
}
