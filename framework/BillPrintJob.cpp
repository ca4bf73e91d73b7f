/*
 * Prepares one bill's print in BillPrintJob::prepare: the refusal check, the template choice, the
 * price right and the bill's data, in that order. prepare must succeed before bindTo hands the
 * template and the job's sources to an engine. printBillToPdf runs the same job with no window:
 * prepare, bind, run, then write the engine's pages to a PDF sized from the first page. The job
 * owns the data sources, so an engine's bindings must be cleared before the job is destroyed.
 */
#include "framework/BillPrintJob.h"

#include "platform/Database.h"
#include "reportengine/prExecute.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace sp {

bool BillPrintJob::prepare(Database& db, const billkinds::KindInfo& kind, qint64 id,
                           const billprint::PrintUser& user, const QString& templateName, QString* error)
{
    // The refusal comes first, so nothing else is read for a user who may not print the bill.
    const QString refusal = billprint::printRefusal(db, kind, id, user);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    const std::optional<billprint::ChosenTemplate> chosen =
        billprint::chooseTemplate(db, kind, templateName, error);
    if (!chosen)
        return false;
    // One flag drives both the template rewritten for this user and whether loadBill reads price
    // columns, so the two cannot disagree.
    m_withPrices = billprint::seesPrices(db, kind, user);
    m_template = billprint::templateForUser(chosen->bytes, m_withPrices, kind);
    m_templateName = chosen->name;
    m_userName = user.name;
    m_sources = billprint::loadBill(db, kind, id, m_withPrices);
    // A master source with no record means the id names no bill of this kind.
    if (m_sources.master->recordCount() == 0) {
        if (error)
            *error = QStringLiteral("单据不存在: %1 %2").arg(kind.billName).arg(id);
        return false;
    }
    return true;
}

bool BillPrintJob::bindTo(report::TPRExecute& engine) const
{
    // The template is loaded before the old bindings are cleared; on failure the engine keeps
    // whatever it had bound before.
    if (!engine.setReportField(m_template))
        return false;
    engine.clearBindings();
    engine.bind(QStringLiteral("主表"), m_sources.master.get());
    engine.bind(QStringLiteral("细表"), m_sources.detail.get());
    engine.SetVariable(QStringLiteral("打印人"), m_userName);
    return true;
}

int printBillToPdf(Database& db, const billkinds::KindInfo& kind, qint64 id, const billprint::PrintUser& user,
                   const QString& templateName, const QString& pdfPath, QString* error)
{
    BillPrintJob job;
    if (!job.prepare(db, kind, id, user, templateName, error))
        return -1;
    report::TPRExecute engine;
    // The bytes are first checked with a separate TPRClass; a template that does not load and a
    // failed bindTo both report formatNotRecognised.
    if (report::TPRClass check; !check.LoadFromBlob(job.templateBytes()) || !job.bindTo(engine)) {
        if (error)
            *error = report::formatNotRecognised();
        return -1;
    }
    const bool ran = engine.run();
    // The bindings are cleared as soon as the run ends, whether it succeeded or not, so the engine
    // holds no pointer into the job's sources.
    engine.clearBindings();
    if (!ran) {
        if (error)
            *error = engine.lastError();
        return -1;
    }
    const auto pages = engine.pages();
    if (!pages || pages->count() == 0) {
        if (error)
            *error = QStringLiteral("单据没有可打印的内容");
        return -1;
    }
    report::TPRClass first;
    pages->loadPage(0, first);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    // Page size in millimetres from the page's logical units: a width equal to kLogPixels gives
    // 25.4 mm, one inch.
    const QSizeF mm(first.PageWidth * 25.4 / report::kLogPixels,
                    first.PageHeight * 25.4 / report::kLogPixels);
    // Every page gets the first page's size, portrait, with no margins.
    printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Writes pages 1 to count; its page count or -1 is returned unchanged.
    return report::writePdfPages(*pages, 1, pages->count(), printer, error);
}

} // namespace sp
