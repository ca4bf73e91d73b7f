// Building a code tree of 5,500 departments (50 top-level entries, each with
// ten children of ten children) from the account database, on SQLite and
// (with SUANPAN_TEST_PG_URI set) PostgreSQL. Prints the median of several
// builds and the node count.
#include "accountdb/AccountDb.h"
#include "framework/DBTreeView.h"
#include "platform/DataSet.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

// Counts an item and all its descendants recursively, so a top-level entry with ten children of
// ten children counts 1 + 10 + 100 = 111.
int countNodes(const QTreeWidgetItem* item)
{
    int n = 1;
    for (int i = 0; i < item->childCount(); ++i)
        n += countNodes(item->child(i));
    return n;
}

void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Holds the last key handed out. After the fill it equals the row count, 50 + 500 + 5,000 =
    // 5,550, which the report prints as the number of rows.
    int id = 0;
    db->transact([&] {
        // Inserts one department under the next key and returns that key so its children can point
        // to it. Top-level rows get parent 0 and an empty parent code.
        auto add = [&](int parent, const QString& parentCode, const QString& code) {
            db->exec(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) "
                                    "values (?, ?, ?, ?, ?)"),
                     {++id, parent, parentCode, code, QString(QStringLiteral("部门") + code)});
            return id;
        };
        for (int a = 1; a <= 50; ++a) {
            // Codes grow by two zero-padded digits per level, so entry 2, child 3, grandchild 4
            // become "02", "0203" and "020304".
            const QString ca = QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0'));
            const int ia = add(0, QStringLiteral(""), ca);
            for (int b = 1; b <= 10; ++b) {
                const QString cb = ca + QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
                const int ib = add(ia, ca, cb);
                for (int c = 1; c <= 10; ++c)
                    add(ib, cb, QString(cb + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'))));
            }
        }
    });
    DataSet ds(*db);
    TkvDBTreeView tree;
    tree.DataSource = &ds;
    tree.DataName = QStringLiteral("BasDept");
    std::vector<double> times;
    // Seven builds on the same tree; once sorted, index 3 is the median and the ends are the min
    // and max.
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        tree.BuildTree();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Nodes are counted after the last build only.
    int nodes = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        nodes += countNodes(tree.topLevelItem(i));
    std::printf("%-10s BuildTree of %d rows: %d nodes, median %.1f ms (min %.1f, max %.1f)\n",
                qPrintable(backend), id, nodes, times[times.size() / 2], times.front(), times.back());
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform the user already set, otherwise chooses offscreen so the widgets need no
    // display. It has to be in the environment before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
