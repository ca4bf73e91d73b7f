#pragma once
#include <QStringList>
#include <QTextStream>

namespace sp::cli {

// "bill print URI KIND ID --out FILE.pdf [--template NAME] [--user CODE]";
// args are those after "print".
int runBillPrint(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace sp::cli
