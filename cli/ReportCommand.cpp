// suanpan-cli report: runs a template over CSV files or SQL queries and
// writes the pages as PDF (drawn as on paper) or as a spreadsheet.
#include "cli/CliCommand.h"
#include "platform/Database.h"
#include "platform/DbUri.h"
#include "platform/DialogHost.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prPrinter.h"
#include "reportengine/prSheetExport.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <memory>

namespace {

using namespace sp::report;

// Messages the engine would show in a box go to standard error instead.
class ConsoleDialogHost : public sp::DialogHost {
public:
    // Holds only a reference to the stream, so the host must not outlive it; runReport keeps both
    // on its own stack.
    explicit ConsoleDialogHost(QTextStream& err) : m_err(err) {}
    // Answers without asking. An empty button list gives Ok; otherwise defaultButton counts from
    // 1. For buttons {Yes, No}, defaultButton 2 gives No, while 0 or 1 gives Yes.
    sp::DlgButton show(const sp::DialogRequest& r) override
    {
        m_err << r.message << "\n";
        return r.buttons.isEmpty() ? sp::DlgButton::Ok : r.buttons.value(std::max(0, r.defaultButton - 1));
    }

private:
    QTextStream& m_err;
};

// One source as given on the command line: a CSV path, or a URI with a query. given() looks only
// at csv and sql, but the SQL options always set the URI and query together.
struct Source {
    QString csv;
    QString uri;
    QString sql;
    bool given() const { return !csv.isEmpty() || !sql.isEmpty(); }
};

// CSV is used when set. For SQL, the database is moved into dbs only after the query returns, so
// it lives as long as the caller keeps dbs. On an exception it is destroyed, error is set and null
// is returned.
std::unique_ptr<ReportDataSource> openSource(const Source& s, std::vector<std::unique_ptr<sp::Database>>& dbs,
                                             QString* error)
{
    if (!s.csv.isEmpty())
        return readCsvDataSource(s.csv, error);
    try {
        auto db = std::make_unique<sp::Database>();
        db->open(sp::DbUri::parse(s.uri));
        auto src = querySqlDataSource(*db, s.sql);
        dbs.push_back(std::move(db));
        return src;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

int runReport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString templatePath, outPath, pagesText;
    Source master, detail;
    QList<QPair<QString, QString>> vars;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the following argument into *into and advances i. It returns false when nothing
        // follows, which leads to the "needs a value" message with exit 2.
        auto next = [&](QString* into) {
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--template")) {
            ok = next(&templatePath);
        } else if (a == QLatin1String("--out")) {
            ok = next(&outPath);
        } else if (a == QLatin1String("--pages")) {
            ok = next(&pagesText);
        } else if (a == QLatin1String("--master")) {
            ok = next(&master.csv);
        } else if (a == QLatin1String("--detail")) {
            ok = next(&detail.csv);
        } else if (a == QLatin1String("--master-sql")) {
            // The SQL forms need two values, URI then query; && skips the second read when the
            // first fails.
            ok = next(&master.uri) && next(&master.sql);
        } else if (a == QLatin1String("--detail-sql")) {
            ok = next(&detail.uri) && next(&detail.sql);
        } else if (a == QLatin1String("--var")) {
            QString nv;
            // The value must contain '='. The name is the text before the first '=' and the value
            // is everything after it, so "a=b=c" gives name "a" and value "b=c".
            ok = next(&nv) && nv.contains(QLatin1Char('='));
            if (ok)
                vars.append({nv.section(QLatin1Char('='), 0, 0), nv.section(QLatin1Char('='), 1)});
        } else {
            err << "report: unknown argument \"" << a << "\"\n";
            return 2;
        }
        if (!ok) {
            err << "report: " << a << " needs a value\n";
            return 2;
        }
    }
    // The format comes from the suffix in lower case, so "OUT.PDF" counts as pdf.
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    if (templatePath.isEmpty() || outPath.isEmpty() ||
        (suffix != QLatin1String("pdf") && suffix != QLatin1String("xlsx"))) {
        err << "report: --template and --out FILE.pdf|FILE.xlsx are required\n";
        return 2;
    }

    ConsoleDialogHost host(err);
    // restore is declared after host, so it is destroyed first on every return. The engine's host
    // is set back to null before host goes away.
    sp::setDialogHost(&host);
    struct Restore {
        ~Restore() { sp::setDialogHost(nullptr); }
    } restore;

    TPRExecute ex;
    if (!ex.setReportFile(templatePath)) {
        err << "report: " << templatePath << ": " << ex.lastError() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<sp::Database>> dbs;
    std::unique_ptr<ReportDataSource> masterSrc, detailSrc;
    // The two sources are bound under the names 主表 and 细表. A source that was not given is skipped
    // and stays unbound.
    for (auto [src, holder, name] : {std::tuple{&master, &masterSrc, QStringLiteral("主表")},
                                     std::tuple{&detail, &detailSrc, QStringLiteral("细表")}}) {
        if (!src->given())
            continue;
        QString error;
        *holder = openSource(*src, dbs, &error);
        if (!*holder) {
            err << "report: " << name << ": " << error << "\n";
            return 1;
        }
        // The engine receives raw pointers. masterSrc, detailSrc and the databases in dbs stay
        // alive until runReport returns.
        ex.bind(name, holder->get());
    }
    for (const auto& v : vars)
        ex.SetVariable(v.first, v.second);

    if (!ex.run()) {
        err << "report: " << TPRExecute::printErrorMessage() << "\n" << ex.lastError() << "\n";
        return 1;
    }
    const auto pages = ex.pages();
    // Zero pages counts as a failure, reported as a detail table without data.
    if (pages->count() == 0) {
        err << "report: 细表没有数据，没有生成任何页\n";
        return 1;
    }
    // Pages count from 1, inclusive. Each case below is checked on a 4-page report. "3-5" is read
    // as 3 to 5 and then clipped to 3-4. "2" means 2-2. "6-9" is clipped to 6-4 and then fails as
    // too few pages. "-3" fails to parse and returns 2.
    int from = 1, to = pages->count();
    if (!pagesText.isEmpty()) {
        bool okA = false, okB = false;
        from = pagesText.section(QLatin1Char('-'), 0, 0).toInt(&okA);
        to = pagesText.contains(QLatin1Char('-')) ? pagesText.section(QLatin1Char('-'), 1).toInt(&okB) : from;
        if (!pagesText.contains(QLatin1Char('-')))
            okB = okA;
        if (!okA || !okB || from < 1 || to < from) {
            err << "report: --pages wants A-B, got \"" << pagesText << "\"\n";
            return 2;
        }
        to = std::min(to, pages->count());
        if (from > to) {
            err << "report: the report has only " << pages->count() << " pages\n";
            return 1;
        }
    }

    QString error;
    if (suffix == QLatin1String("xlsx")) {
        if (!exportPages(*pages, from, to, outPath, &error)) {
            err << "report: " << error << "\n";
            return 1;
        }
    } else {
        // The page size comes from the first page written, converted from units of kLogPixels per
        // inch to millimetres; a width of kLogPixels is 25.4 mm. Zero margins and portrait
        // orientation let that size alone set the shape.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outPath);
        TPRClass first;
        pages->loadPage(from - 1, first);
        const QSizeF mm(first.PageWidth * 25.4 / kLogPixels, first.PageHeight * 25.4 / kLogPixels);
        printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // writePdfPages reports failure through a negative result.
        if (writePdfPages(*pages, from, to, printer, &error) < 0) {
            err << "report: " << error << "\n";
            return 1;
        }
    }
    // The count printed is the clipped range, to - from + 1.
    out << "report: " << (to - from + 1) << " of " << pages->count() << " pages written to " << outPath
        << "\n";
    return 0;
}

const sp::cli::CliRegistrar reportCommand(
    {QStringLiteral("report"),
     QStringLiteral(
         "report --template T.prt [--master FILE.csv | --master-sql URI SQL] "
         "[--detail FILE.csv | --detail-sql URI SQL] [--var NAME=VALUE ...] --out OUT.pdf|OUT.xlsx "
         "[--pages A-B]"),
     runReport});

} // namespace
