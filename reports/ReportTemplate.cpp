/*
 * Builds a report's default print template, stores it, and opens the report engine's designer on a
 * stored template. addReportTemplate lays out a six-line grid in a TPRClass and saves it with
 * SaveToBlob. It inserts that blob into admReportFile under a name not yet used for the report's
 * code, checking and inserting in one transaction. editReportTemplate reads the blob back and
 * binds the current result rows as "细表" on the given TPRExecute. It also installs a save callback
 * that writes the designer's bytes back to the same row; the callback and the bindings are cleared
 * again when the function returns.
 */
#include "reports/ReportTemplate.h"

#include "platform/Database.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "reports/ReportSession.h"

#include <QScopeGuard>

namespace sp {

QString addReportTemplate(Database& db, const QString& code, const QString& reportName,
                          const QStringList& fields, const QStringList& labels, const QList<bool>& numeric)
{
    using namespace report;
    const int n = qMax(1, int(fields.size()));
    TPRClass m;
    m.ClearGrid();
    m.SetPageSize(860, 450);
    m.AddSpace = 1;
    m.DataLine = 0;
    // Six lines, used by the indices below: 0 company, 1 report name, 2 conditions, 3 labels, 4
    // detail fields, 5 totals.
    m.NewTable(n, 6);
    for (int l = 0; l < 6; ++l)
        for (int c = 0; c < n; ++c)
            m.cell(l, c)->Width = 90;
    m.RecalcLayout();
    int firstNumeric = -1;
    for (int c = 0; c < fields.size(); ++c) {
        m.SetCellText(3, c, labels.value(c));
        m.SetCellText(4, c, QStringLiteral("细表.") + fields.at(c));
        // value() gives false past the end of numeric, so a shorter list leaves the trailing
        // columns without a total. labels.value() likewise gives an empty label.
        if (numeric.value(c)) {
            if (firstNumeric < 0)
                firstNumeric = c;
            // The column number is 1-based: the field at index 2 gets "列累计(3)".
            m.SetCellText(5, c, QStringLiteral("列累计(%1)").arg(c + 1));
        }
    }
    // The caption goes into column 0 only when that cell holds no total. With numeric {false,
    // true} it lands in column 0; with no numeric column at all, firstNumeric stays -1 and it is
    // written too.
    if (firstNumeric != 0)
        m.SetCellText(5, 0, QStringLiteral("合 计"));
    m.SetCellText(0, 0, QStringLiteral("`公司"));
    m.SetCellText(1, 0, reportName);
    m.SetCellText(2, 0, QStringLiteral("`con"));
    m.SetLineHeight(0, 28);
    m.SetLineHeight(1, 32);
    m.SetLineHeight(3, 25);
    m.SetLineHeight(4, 22);
    m.SetLineHeight(5, 24);
    m.ClearSelection();
    m.SelectCell(1, 0);
    LogFont f = LogFont::defaultFont();
    f.setFaceName(QStringLiteral("宋体"));
    // 18 points converted to pixels at kLogPixels and rounded, stored negative. At 96 this is
    // 18*96/72 = 24, so -24.
    f.lfHeight = -qint32(18 * kLogPixels / 72.0 + 0.5);
    f.lfWeight = 700;
    m.SetCellFont(f);
    m.ClearSelection();
    // Each of the three header lines becomes one cell across all columns; with a single column
    // there is nothing to merge.
    for (int line : {0, 1, 2}) {
        if (n > 1) {
            m.ClearSelection();
            m.SelectRange(line, 0, n - 1, line);
            m.MergeCells();
        }
    }
    m.ClearSelection();
    m.RecalcLayout();
    const QByteArray blob = m.SaveToBlob();

    QString name;
    db.transact([&] {
        // Tries name1, name2, … until no row of this code has that name. The report name is cut to
        // 26 characters before the number and the whole to 30.
        for (int i = 1;; ++i) {
            name = QString(reportName.left(26) + QString::number(i)).left(30);
            if (!db.hasRows(
                    QStringLiteral("select 1 from admReportFile where fForm = ? and fDescription = ?"),
                    {code, name}))
                break;
        }
        db.exec(
            QStringLiteral("insert into admReportFile (fForm, fDescription, fRptModule) values (?, ?, ?)"),
            {code, name, blob});
    });
    return name;
}

bool editReportTemplate(Database& db, const QString& code, const QString& name, report::TPRExecute* exec,
                        reports::ReportSession& session, const QString& select, const QVariantList& values)
{
    const QByteArray blob =
        db.scalar(QStringLiteral("select fRptModule from admReportFile where fForm = ? and fDescription = ?"),
                  {code, name})
            .toByteArray();
    std::unique_ptr<report::MemoryDataSource> rows;
    try {
        // If the select fails, the designer still opens on an empty data source, so a template can
        // be edited without rows.
        rows = report::querySqlDataSource(session.db(), select, values);
    } catch (const DbError&) {
        rows = std::make_unique<report::MemoryDataSource>();
    }
    exec->reportFieldLabel = QStringLiteral("打印模板");
    // db is captured by reference, code and name by value. The guard below removes the callback
    // before this function returns, so it never outlives db.
    exec->storeReportField = [&db, code, name](const QByteArray& bytes, QString* error) {
        try {
            db.exec(QStringLiteral(
                        "update admReportFile set fRptModule = ? where fForm = ? and fDescription = ?"),
                    {bytes, code, name});
            return true;
        } catch (const DbError& e) {
            // The message goes back through the engine's pointer; false tells it the template was
            // not written.
            if (error)
                *error = e.message();
            return false;
        }
    };
    // Runs on every exit, including a false return or an exception from setReportField or Design.
    // It is declared after rows, so it clears the binding before rows is destroyed.
    const auto restore = qScopeGuard([exec] {
        exec->storeReportField = {};
        exec->clearBindings();
    });
    exec->clearBindings();
    exec->bind(QStringLiteral("细表"), rows.get());
    // Design runs only when the blob loaded. False means the template could not be read or the
    // designer did not open.
    return exec->setReportField(blob) && exec->Design();
}

} // namespace sp
