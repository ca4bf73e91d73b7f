// Opening a sales contract of 500 lines whose lines were delivered and
// issued, on SQLite and (with SUANPAN_TEST_PG_URI set) PostgreSQL: the
// median time to open the contract window on it and the statements the
// opening sent, and the delivered and issued quantities read alone.
#include "accountdb/AccountDb.h"
#include "accountdb/SalesContracts.h"
#include "platform/DataSet.h"
#include "sales/SalContract.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

// Number of contract lines; the checks in run() compare the window's row count and the quantity
// list's size against it, and the delivery's reversed numbering uses kLines + 1.
constexpr int kLines = 500;

// Takes the vector by value, so sorting leaves the caller's list alone. It returns the element at
// size / 2: with the five opens that is index 2 of the sorted list, and with the nine reads index
// 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The contract, a confirmed delivery of every line (its lines numbered the
// other way round) and a confirmed stock-out of every delivery line.
QString makeContract(Database& db)
{
    // The unit, store and customer all get ID 1, because every item, contract line and bill below
    // refers to them by that ID.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '个')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '成品仓')"));
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (1, 'C', 'C001', '客户甲')"));
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-03-10 09:00:00")},
                {QStringLiteral("fCpID"), 1},
                {QStringLiteral("fCreatorID"), 1},
                {QStringLiteral("fContractNo"), QStringLiteral("ZX-GC-01-26-03-001-0")}};
    for (int i = 1; i <= kLines; ++i) {
        db.exec(QStringLiteral(
                    "insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values (?, ?, ?, 1, 1)"),
                {i, QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(i)});
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},
                               {QStringLiteral("fItemID"), i},
                               {QStringLiteral("fUnitID"), 1},
                               {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), 10 + i},
                               {QStringLiteral("fPrePrice"), 2.5},
                               {QStringLiteral("fAmount"), 2.5 * (10 + i)}};
    }
    const BillUser user{1, QStringLiteral("Admin"), QStringLiteral("2026-03-10"), true};
    // The result carries the contract number, which the delivery and stock-out headers quote as
    // fContractNo, and the saved bill's number and ID, which the delivery lines quote as their
    // source.
    const sales::ContractSave s = sales::saveContract(db, b, user, false);
    db.exec(QStringLiteral("insert into SalOrderoutMas (fID, fNo, fDate, fCpID, fCheckFlag, fContractNo) "
                           "values (1, 'D1', '2026-03-11 09:00:00', 1, 1, ?)"),
            {s.number});
    db.exec(QStringLiteral(
                "insert into SalOrderoutDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq, fSrcNo) "
                "select 1, %1 - fSeq, fItemID, fQty - 1, fID, fSeq, ? from SalContractDet where fID = ?")
                .arg(kLines + 1),
            {s.saved.no, s.saved.id});
    db.exec(QStringLiteral("insert into InvStockoutMas (fID, fNo, fDate, fCheckFlag, fContractNo) "
                           "values (1, 'O1', '2026-03-12 09:00:00', 1, ?)"),
            {s.number});
    db.exec(QStringLiteral("insert into InvStockoutDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq) "
                           "select 1, fSeq, fItemID, fQty - 1, fID, fSeq from SalOrderoutDet where fID = 1"));
    // Returns the bill number; run() looks up the contract's ID with it.
    return s.saved.no;
}

void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    QString no;
    qint64 id = 0;
    {
        // This setup connection lives only inside the braces, so it is closed before dm() opens
        // the same database.
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        no = makeContract(*db);
        id = db->scalar(QStringLiteral("select fID from SalContractMas where fNo = ?"), {no}).toLongLong();
    }
    dm().open(scratch.uri());
    Database& db = dm().adoERP;
    // Set once, before any window is made, so each TfrmSalContract below is constructed while the
    // session holds this contract's number.
    session().gOpenArg = no;

    std::vector<double> opens;
    quint64 statements = 0;
    // Each of the five opens overwrites statements, so the printed count is that of the last open.
    for (int i = 0; i < 5; ++i) {
        const quint64 before = db.statementsSent();
        QElapsedTimer t;
        t.start();
        auto& form = *new TfrmSalContract; // frees itself when closed
        form.show();
        // Runs the pending events before the clock is read, so the time includes the work the show
        // posted.
        QCoreApplication::processEvents();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        statements = db.statementsSent() - before;
        // Sanity check: all 500 lines are in view and the first row shows a positive delivered
        // quantity. Every line was delivered at least 10, so zero here means the quantities were
        // not joined in.
        if (form.QDetail->recordCount() != kLines ||
            form.QDetail->valueAt(0, QStringLiteral("cOutQty")).toDouble() <= 0)
            std::printf("unexpected contract in view: %d lines\n", form.QDetail->recordCount());
        form.close();
        // Runs the deletions that closing posted, so each window is gone before the next open is
        // timed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%-10s open a %d-line contract with delivered and issued quantities: median %.1f ms, "
                "%llu statements\n",
                qPrintable(backend), kLines, median(opens), static_cast<unsigned long long>(statements));

    std::vector<double> reads;
    // Nine reads of contractQuantities alone, with no window; the median is the fifth fastest.
    for (int i = 0; i < 9; ++i) {
        const quint64 before = db.statementsSent();
        QElapsedTimer t;
        t.start();
        const auto q = sales::contractQuantities(db, id);
        reads.push_back(double(t.nsecsElapsed()) / 1e6);
        statements = db.statementsSent() - before;
        if (q.size() != kLines)
            std::printf("unexpected quantities: %lld lines\n", static_cast<long long>(q.size()));
    }
    std::printf(
        "%-10s   delivered and issued quantities of %d lines alone: median %.1f ms, %llu statement(s)\n",
        qPrintable(backend), kLines, median(reads), static_cast<unsigned long long>(statements));
    // Closed so that the next backend's run can open its own scratch database through dm().
    dm().close();
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is created, so windows can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // The install directory is a temporary one, removed when main returns.
    setInstallDir(home.path());
    Session& s = session();
    // The session's user is set once for all backends, before any window reads it.
    s.gUserID = 1;
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("Admin");
    s.gIsAdmin = true;
    s.gLoginDate = QStringLiteral("2026-03-15");
    s.gListDays = QStringLiteral("30");
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
