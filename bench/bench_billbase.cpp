// The bill service and the bill editor on SQLite and (with
// SUANPAN_TEST_PG_URI set) PostgreSQL: saving a new 200-line bill (median of
// several saves, with the statements it sent), and in the editor opening a
// bill of 1,000 lines and moving between bills (medians).
#include "framework/BillBase.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/framework/TestBill.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

// A minimal bill editor over the test bill tables; the names are set before FormCreate runs.
class TfrmBenchBill : public TfrmBillBase {
public:
    TfrmBenchBill()
    {
        BillName = QStringLiteral("TstBill");
        MasterTable = QStringLiteral("TstBillMas");
        MasterSql = QStringLiteral("select * from TstBillMas");
        FormCreate();
    }
};

BillData bill(int lines)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-03-10 09:00:00")},
                {QStringLiteral("fOperatorID"), 101},
                {QStringLiteral("fCreatorID"), 101},
                {QStringLiteral("fNotes"), QStringLiteral("bench")}};
    b.lines.reserve(lines);
    for (int i = 1; i <= lines; ++i)
        b.lines << QVariantMap{
            {QStringLiteral("fSeq"), i},          {QStringLiteral("fItemID"), 1 + i % 3},
            {QStringLiteral("fStoreID"), 1},      {QStringLiteral("fUnitID"), QVariant()},
            {QStringLiteral("fQty"), 1.0 + i},    {QStringLiteral("fPrice"), 2.5},
            {QStringLiteral("fAmount"), 2.5 * i}, {QStringLiteral("fMemo"), QStringLiteral("行")}};
    return b;
}

// For an even count this takes the upper middle: the 30 move timings give index 15, the sixteenth
// smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const QString& backend)
{
    // Each backend gets its own scratch database with the test bill tables, and the data module is
    // then opened on it.
    test::ScratchDb scratch(backend);
    {
        auto db = scratch.connect();
        test::createTestBill(*db);
    }
    dm().open(scratch.uri());
    Database& db = dm().adoERP;
    const BillUser user{101, QStringLiteral("用户甲"), QStringLiteral("2026-03-15"), false};

    std::vector<double> saves;
    int statements = 0;
    const BillData b200 = bill(200);
    // The same 200-line bill is saved 15 times as new bills; the statement count comes from the
    // last save.
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        const SaveResult r = billservice::saveBill(db, test::testKind(), b200, user);
        saves.push_back(double(t.nsecsElapsed()) / 1e6);
        statements = r.statements;
    }
    std::printf("%-10s save new 200-line bill: median %.1f ms, %d statements\n", qPrintable(backend),
                median(saves), statements);
    // The count as a function of the lines only.
    for (int n : {1, 50, 1000})
        std::printf("%-10s   statements for %d lines: %d\n", qPrintable(backend), n,
                    billservice::saveBill(db, test::testKind(), bill(n), user).statements);

    // The last bill has 1,000 lines; opening the window stands on it.
    std::vector<double> opens, moves;
    // A new window is opened five times, and processEvents lets the show finish before the time is
    // taken.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        auto& form = *new TfrmBenchBill; // frees itself when closed
        form.show();
        QCoreApplication::processEvents();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        // A count other than 1,000 is printed but does not stop the run.
        if (form.QDetail->recordCount() != 1000)
            std::printf("unexpected line count %d\n", form.QDetail->recordCount());
        // Even steps go to the previous bill and odd steps to the next, so the window moves back
        // and forth three times.
        for (int k = 0; k < 6; ++k) {
            QElapsedTimer m;
            m.start();
            if (k % 2 == 0)
                form.acPriorExecute();
            else
                form.acNextExecute();
            QCoreApplication::processEvents();
            moves.push_back(double(m.nsecsElapsed()) / 1e6);
        }
        form.close();
        // Runs the closed form's deferred deletion now, before the next window is created.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%-10s open editor on a 1,000-line bill: median %.1f ms\n", qPrintable(backend),
                median(opens));
    std::printf("%-10s move between bills (50 and 1,000 lines): median %.1f ms, worst %.1f ms\n",
                qPrintable(backend), median(moves), *std::max_element(moves.begin(), moves.end()));
    // The data module is closed so that the next backend opens its own connection.
    dm().close();
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    setInstallDir(home.path());
    Session& s = session();
    // The session user matches the BillUser given to the saves.
    s.gUserID = 101;
    s.gUserCode = QStringLiteral("U1");
    s.gUserName = QStringLiteral("用户甲");
    s.gLoginDate = QStringLiteral("2026-03-15");
    s.gListDays = QStringLiteral("30");
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
