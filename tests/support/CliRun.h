#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sp::test {

// What one run of suanpan-cli gave: its exit status (-1 when it crashed or
// hung) and what it wrote.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs suanpan-cli as an administrator would, with `input` on its standard
// input. The test's target defines SUANPAN_CLI_PATH as the built program.
inline CliRun runCli(const QStringList& args,
                     const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                     const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SUANPAN_CLI_PATH), args);
    if (p.waitForStarted()) {
        p.write(input);
        p.closeWriteChannel();
    }
    CliRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace sp::test
