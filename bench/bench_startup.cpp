// Time from process start to the login dialog shown (user list loaded), on
// the SQLite demo account database. Starts the real client program with
// --benchmark-startup in a fresh per-installation directory: the first run
// creates demo.db, the following runs are ordinary starts.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#ifndef SUANPAN_CLIENT
#error "SUANPAN_CLIENT must name the client program"
#endif

namespace {

struct Run {
    double wallMs = -1;   // outside view: spawn to the line printed
    double insideMs = -1; // the program's own clock from main()
    int users = 0;
};

Run runOnce(const QString& home)
{
    Run r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(SUANPAN_CLIENT), {QStringLiteral("--demo"), QStringLiteral("--benchmark-startup"),
                                             QStringLiteral("--home"), home});
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        const qsizetype at = out.indexOf("login-dialog-shown-ms ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            r.wallMs = clock.nsecsElapsed() / 1e6;
            const QList<QByteArray> parts = out.mid(at).split('\n').first().split(' ');
            r.insideMs = parts.value(1).toDouble();
            r.users = parts.value(3).toInt();
            break;
        }
        if (clock.elapsed() > 120000)
            break;
    }
    p.waitForFinished(30000);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const Run first = runOnce(home.path());
    if (first.wallMs < 0) {
        std::printf("bench_startup: the client did not reach the login dialog\n");
        return 1;
    }
    std::printf("startup first run (creates demo.db): %.1f ms wall, %.1f ms in process, %d users listed\n",
                first.wallMs, first.insideMs, first.users);
    constexpr int kRuns = 7;
    QList<double> wall;
    QList<double> inside;
    for (int i = 0; i < kRuns; ++i) {
        const Run r = runOnce(home.path());
        if (r.wallMs < 0) {
            std::printf("bench_startup: run %d did not reach the login dialog\n", i + 1);
            return 1;
        }
        wall << r.wallMs;
        inside << r.insideMs;
    }
    std::sort(wall.begin(), wall.end());
    std::sort(inside.begin(), inside.end());
    std::printf("startup to login dialog (SQLite, %d runs): median %.1f ms wall (min %.1f, max %.1f), "
                "median %.1f ms in process; target < 500 ms\n",
                kRuns, wall.at(kRuns / 2), wall.first(), wall.last(), inside.at(kRuns / 2));
    return 0;
}
