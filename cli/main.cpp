#include "cli/CliCommand.h"

#include <QGuiApplication>
#include <cstdio>

namespace sp::cli {
QList<CliCommand>& commands()
{
    static QList<CliCommand> list;
    return list;
}

const CliCommand* commandFor(const QString& name, const QStringList& args)
{
    const CliCommand* fallback = nullptr;
    for (const auto& c : commands()) {
        if (c.name != name)
            continue;
        if (c.actions.isEmpty()) {
            if (!fallback)
                fallback = &c;
        } else if (!args.isEmpty() && c.actions.contains(args.first())) {
            return &c;
        }
    }
    return fallback;
}
} // namespace sp::cli

namespace {

const sp::cli::CliRegistrar versionCommand({QStringLiteral("version"), QStringLiteral("version"),
                                            [](const QStringList&, QTextStream& out, QTextStream&) {
                                                out << "suanpan-cli " << SUANPAN_VERSION << "\n";
                                                return 0;
                                            }});

void usage(QTextStream& s)
{
    s << "usage: suanpan-cli COMMAND [ARGS...]\n";
    for (const auto& c : sp::cli::commands())
        s << "  " << c.usage << "\n";
}

} // namespace

// Qt's own diagnostics ("QStandardPaths: XDG_RUNTIME_DIR not set" under a
// service or a root shell) are not the tool's messages: scripts read stderr
// for errors. SUANPAN_CLI_QT_MESSAGES=1 lets them through for debugging.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtFatalMsg) {
        std::fputs(msg.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("SUANPAN_CLI_QT_MESSAGES"))
        qInstallMessageHandler(quietQtMessages);
    // Rendering commands draw with fonts, so a GUI application object is
    // needed; without a display the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("help") || args.first() == QLatin1String("--help")) {
        usage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    if (const sp::cli::CliCommand* c = sp::cli::commandFor(name, args)) {
        const int rc = c->run(args, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    err << "suanpan-cli: unknown command \"" << name << "\"\n";
    usage(err);
    return 2;
}
