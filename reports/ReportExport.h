#pragma once
#include <QString>
#include <QVariantList>
#include <functional>

namespace sp::reports {

class ReportSession;

struct ReportExportOptions {
    QString title;
    QString subtitle;
    // Only the rows of a search ("?" for the values), when given.
    QString where;
    QVariantList values;
    // Called every few thousand rows; returning false stops the export and
    // removes the file.
    std::function<bool(qint64 done)> progress;
};

// Writes a run table to a file, streamed from the report connection (the
// rows are never held at once). .xlsx: the title and sub-title rows, the
// column titles, then typed cells (numbers as numbers, stored dates as
// dates); past a worksheet's last row the rows go on in a next worksheet
// under the same titles. .csv: UTF-8, a line of column names, one line per
// row, fields quoted where they need it. The file is written beside its
// target and moved over it at the end. Returns false with the reason.
bool exportRunTable(ReportSession& session, const QString& table, const QString& path,
                    const ReportExportOptions& options, QString* error = nullptr);

} // namespace sp::reports
