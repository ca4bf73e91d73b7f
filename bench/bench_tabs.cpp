// Opens and closes module tabs in the main window over and over and prints
// the resident memory before and after: a form, its grid and its data set
// must be gone once their tab is closed.
//
//   bench_tabs [rounds]      (default 200; SQLite account database in a temp dir)
#include "accountdb/AccountDb.h"
#include "framework/Base.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

using namespace sp;

namespace {

// A module window of typical make: labels, edit boxes and a grid over a query.
class TfrmBenchForm : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBenchForm(QWidget* parent = nullptr) : TfrmBase(parent)
    {
        for (int i = 0; i < 12; ++i) {
            auto* l = new QLabel(QStringLiteral("标签%1").arg(i), this);
            l->setObjectName(QStringLiteral("lbl%1").arg(i));
            l->setGeometry(10, 10 + i * 26, 60, 22);
            auto* e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("edt%1").arg(i));
            e->setGeometry(80, 10 + i * 26, 160, 22);
        }
        auto* ds = new DataSet(dm().adoERP, this);
        ds->setSql(
            QStringLiteral("select fID, fCode, fName, fForm, fModuleID from admFunction order by fCode"));
        ds->open();
        auto* grid = new DBGrid(this);
        grid->setObjectName(QStringLiteral("dbgList"));
        grid->setGeometry(260, 10, 500, 320);
        grid->setDataSet(ds);
    }
};

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

double openClose(TfrmMain& main, int rounds)
{
    const NavFunction f{1, QStringLiteral("9001"), QStringLiteral("试验窗口"),
                        QStringLiteral("frmBenchForm")};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        if (!main.openFunction(f))
            std::abort();
        if (!main.closeTab(main.pageCount() - 1))
            std::abort();
        settle();
    }
    return t.nsecsElapsed() / 1e6 / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir home;
    setInstallDir(home.path());
    {
        Database db;
        db.open(DbUri::parse(QStringLiteral("sqlite:") + home.filePath(QStringLiteral("bench.db"))));
        accountdb::initialize(db, false);
    }
    dm().open(DbUri::parse(QStringLiteral("sqlite:") + home.filePath(QStringLiteral("bench.db"))));
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gIsAdmin = true;
    s.gUserID = GetSqlValue(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    registerFormClass(QStringLiteral("TfrmBenchForm"),
                      [](QWidget* p) -> QWidget* { return new TfrmBenchForm(p); });

    TfrmMain main;
    main.show();
    settle();
    // Warm-up: caches of fonts, styles and prepared statements fill here.
    openClose(main, 30);
    const long before = residentKb();
    const double ms = openClose(main, rounds);
    const long after = residentKb();
    const long lastForms = long(main.findChildren<TfrmBenchForm*>().size());
    std::printf("bench_tabs rounds %d open+close %.2f ms/tab rss-before %ld KiB rss-after %ld KiB "
                "growth %ld KiB (%.2f KiB/tab) forms-left %ld\n",
                rounds, ms, before, after, after - before, double(after - before) / rounds, lastForms);
    // A second run of the same size shows whether growth continues.
    const double ms2 = openClose(main, rounds);
    const long after2 = residentKb();
    std::printf("bench_tabs second %d rounds %.2f ms/tab rss %ld KiB growth %ld KiB\n", rounds, ms2, after2,
                after2 - after);
    dm().close();
    return 0;
}

#include "bench_tabs.moc"
