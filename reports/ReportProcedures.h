#pragma once
#include "reports/ReportText.h"

#include <QString>
#include <QVariantList>
#include <functional>

// Procedures a report may name in fStoredProcedure. Only these run: each
// turns its typed arguments into one read-only query, so a procedure report
// runs on the report connection like any other report and its rows go to
// the run's own table (two windows asking at once never share rows).
namespace sp::reports {

struct ReportProcedure {
    QString name;
    // The arguments in parameter order, already converted by type (dates
    // as QDate, numbers as double, texts as QString).
    std::function<BoundText(const QVariantList& args)> build;
};

// The registered procedure named by a report's fStoredProcedure ("exec
// Name" or "Name", any letter case); nullptr when none.
const ReportProcedure* findReportProcedure(const QString& storedProcedure);
QStringList reportProcedureNames();

} // namespace sp::reports
