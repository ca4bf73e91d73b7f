// receipt_drawer URI PROVIDER SEED: one buyer drawing receipts until the
// provider's orders are exhausted; prints "saved refused".
#include "platform/Database.h"
#include "platform/DbError.h"
#include "tests/support/ReceiptDrawer.h"

#include <QCoreApplication>
#include <cstdio>

// Exits with 2 on wrong arguments (four, counting the program's name). It exits with 0 after
// printing the saved and refused counts, and with 1 after printing a database or bill error to
// stderr.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4) {
        std::fprintf(stderr, "usage: receipt_drawer URI PROVIDER SEED\n");
        return 2;
    }
    try {
        sp::Database db;
        db.open(sp::DbUri::parse(a.at(1)));
        // The provider ID is read as an int and the seed as unsigned, then passed to
        // drawUntilExhausted.
        const sp::test::DrawCount n = sp::test::drawUntilExhausted(db, a.at(2).toInt(), a.at(3).toUInt());
        std::printf("%d %d\n", n.saved, n.refused);
        return 0;
    } catch (const sp::DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    } catch (const sp::BillError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    }
    return 1;
}
