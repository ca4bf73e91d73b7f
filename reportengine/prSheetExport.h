#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace sp::report {

class PageSource;

// Page margins of a worksheet in millimetres, as templates keep them.
struct SheetMarginsMm {
    double left = 10;
    double top = 10;
    double right = 10;
    double bottom = 10;
};

// Writes one worksheet of an .xlsx workbook row by row, with little memory
// however many rows come. Texts that are plain numbers ("12.50",
// "1,234.50") are written as numbers showing the same digits; everything else
// as text. Used by the preview's page export and by list and report exports.
class SheetWriter {
public:
    SheetWriter();
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    bool open(const QString& path, QString* error);
    // Margins go to the sheet's page setup (converted to inches).
    void setMargins(const SheetMarginsMm& margins);
    // Appends the next row; cells are columns from the first.
    bool appendRow(const QStringList& cells, QString* error);
    int rowCount() const { return m_row; }
    // Finishes the file. Nothing is usable before this succeeds.
    bool close(QString* error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_row = 0;
};

// A plain table in one call.
bool writeSheet(const QString& path, const QList<QStringList>& rows, const SheetMarginsMm& margins,
                QString* error);

// Pages first..last (1-based, clamped to the pages there are) of a run into
// one worksheet: one row per grid line, one column per cell position, so
// header and footer lines repeat for every page; the pages' margins become
// the sheet's. Floating cells, pictures and formatting are not carried over.
bool exportPages(const PageSource& pages, int first, int last, const QString& path, QString* error);

// The preview's "导出Excel": exports to a new file in the temporary folder and
// opens it with the desktop's spreadsheet program. Returns the file written,
// or an empty text with *error set ("无法创建Xls文件，请确认是否安装EXCEL"
// and the reason) when nothing could be written.
QString exportPagesAndOpen(const PageSource& pages, int first, int last, QString* error);

// A file name for an export the user has not named: in the temporary folder,
// with the title and the time.
QString defaultExportPath(const QString& title);

// Opens a written workbook with the desktop's default application. False
// when there is none (the caller tells the user where the file is).
bool openWithDesktop(const QString& path);

// Millimetres to the inches the writer's page setup takes.
inline double mmToInches(double mm)
{
    return mm / 25.4;
}

} // namespace sp::report
