#pragma once
#include <QString>
#include <functional>

namespace sp {

class GroupGridModel;

// Writes what a group grid shows to an .xlsx file, streamed row by row (the
// writer keeps one row in memory): the title in row 1 (18 pt bold), the
// sub-title in row 2 (12 pt), the column titles, then the rows in the order
// shown. Grouping columns come first, in grouping order, so the groups stay
// readable without the grid; numbers are written as numbers in their display
// format, dates as dates. A result longer than a worksheet goes on in a next
// worksheet under the same column titles.
struct GridExportOptions {
    QString title;
    QString subtitle;
    // Called every few thousand rows with the rows written and the total;
    // returning false stops the export and removes the file.
    std::function<bool(qint64 done, qint64 total)> progress;
};

enum class GridExportResult { Written, Cancelled, Failed };

GridExportResult exportGroupGridXlsx(const GroupGridModel& model, const QString& path,
                                     const GridExportOptions& options, QString* error = nullptr);

} // namespace sp
