#pragma once
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace sp::cli {

// A sub-command of suanpan-cli. Each unit registers its commands with a
// static CliRegistrar; main() dispatches on the first argument.
struct CliCommand {
    QString name;
    QString usage; // one or more lines shown by "help"
    // args are the arguments after the command name. Returns the exit status.
    std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
    // The first arguments this unit answers for ("save", "show" ...), when
    // several units share one command name; empty: every other first argument.
    QStringList actions = {};
};

// The command that runs "name args...": the one of that name claiming the
// first argument, else the one of that name claiming none; nullptr when none.
const CliCommand* commandFor(const QString& name, const QStringList& args);

QList<CliCommand>& commands();

struct CliRegistrar {
    explicit CliRegistrar(CliCommand c) { commands().append(std::move(c)); }
};

} // namespace sp::cli
