#pragma once
#include "reportengine/prDataSource.h"
#include "reportengine/prPageStream.h"
#include "reportengine/prReport.h"

#include <QObject>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QPrinter;

namespace sp::report {

class TfrmDesigner;
struct DataFieldDef;

// The finished pages of one run. Each page is kept as the texts and pictures
// that differ from the template, compressed, and is built into a full page
// (the template layout, every text resolved) only when it is shown, printed or
// exported; so a run of a hundred thousand lines holds a few kilobytes a page.
class PageSet : public PageSource {
public:
    int count() const override { return int(m_pages.size()); }
    QByteArray page(int i) const override { return pageStream(i); }
    // Builds page `index` (0-based) into `into`: header values of the
    // template, FirstFooterLine, the page's lines laid out, floating cells.
    bool loadPage(int index, TPRClass& into) const;
    // The same page as a page stream in the template file layout.
    QByteArray pageStream(int index) const;
    // Bytes held for the pages themselves (compressed records and pictures).
    qint64 bytesHeld() const;
    // The margins of the pages in millimetres (left, top, right, bottom).
    std::array<qint32, 4> marginsMm() const { return m_header.GetMargins(); }

private:
    friend class TPRExecute;
    friend class PageBuilder;
    TPRClass m_template; // the run's template copy; page lines refer to its lines
    TPRClass m_header;   // the same without lines: what every page starts from
    QList<ReportPicture> m_pictures;
    std::vector<QByteArray> m_pages;
    qint64 m_pictureBytes = 0;
};

// Pages from..to (1-based, clamped) of a run into a PDF printer as the pages
// of one document, drawn as on paper; pages are built straight from the run
// without going through their streams. Returns the pages written, or -1 with
// *error set.
int writePdfPages(const PageSet& pages, int from, int to, QPrinter& printer, QString* error = nullptr);

// Runs a template over data: binds the template's data sources by name
// ("主表", "细表"), fills header, detail and footer lines, breaks pages, sums
// columns and resolves page numbers and totals, then shows or prints the
// pages. The counting pass finds the page count, the writing pass keeps the
// pages. Every run starts from the template as it was loaded.
class TPRExecute : public QObject {
    Q_OBJECT
public:
    explicit TPRExecute(QObject* parent = nullptr);
    ~TPRExecute() override;

    // --- Template. Loading shows "报表格式不能识别" for a document that is not
    // a template and keeps the previous one. An empty blob or path loads nothing.
    bool setReportField(const QByteArray& blob);
    bool setReportFile(const QString& path);
    const QString& reportFile() const { return m_reportFile; }
    const QByteArray& reportField() const { return m_reportField; }
    void setTemplate(const TPRClass& model);
    const TPRClass& reportTemplate() const { return m_template; }

    bool EnableEdit = false;
    bool EditEpt = false;

    // --- Data. "主表:QMaster" lines name bindings and the component that
    // serves each; the resolver finds the component by name. Explicit binds
    // do the same without the indirection.
    QStringList Datasources;
    void setSourceResolver(std::function<ReportDataSource*(const QString& component)> resolver)
    {
        m_resolver = std::move(resolver);
    }
    void bind(const QString& name, ReportDataSource* source);
    void clearBindings();
    ReportDataSource* binding(const QString& name) const;

    // --- Variables, kept for the life of the engine; names upper-cased.
    void SetVariable(const QString& name, const QString& value);
    QString variable(const QString& name) const;

    // The clock the date functions read (the client's clock by default).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // --- Generation. Both passes; on failure there are no pages and
    // lastError() says why. Called after each page the writing pass finishes.
    bool run();
    std::function<void(int page)> onPageWritten;
    int pageCount() const { return m_pages ? m_pages->count() : 0; }
    std::shared_ptr<const PageSet> pages() const { return m_pages; }
    void discardPages() { m_pages.reset(); }
    QString lastError() const { return m_lastError; }
    // Time the last run spent in the counting and in the writing pass.
    struct PassTimes {
        qint64 countingNs = 0;
        qint64 writingNs = 0;
    };
    PassTimes lastPassTimes() const { return m_times; }

    // --- Showing and printing. Preview generates the pages (showing the
    // page number while they are written) and shows the preview window
    // modally; Print generates them and prints every page without showing it,
    // or says "未安装打印机" when there is no printer. A failed run shows the
    // fixed message of each; an empty report shows nothing.
    void Preview(int printMode = 1);
    void Print(int printMode = 1);
    // Called with the preview window before it is shown (tests drive it).
    std::function<void(QWidget* preview)> onPreviewCreated;

    // --- Designing. Opens the designer modally on the template file, or on
    // the template field (saving goes through storeReportField, which puts
    // the bytes into the form's field and posts it). Afterwards the template
    // is read again from where it lives. Returns false when the designer
    // could not be opened.
    bool Design();
    std::function<bool(const QByteArray& bytes, QString* error)> storeReportField;
    QString reportFieldLabel = QStringLiteral("模板");
    // Called with the designer before it is shown (tests drive it).
    std::function<void(TfrmDesigner* designer)> onDesignerCreated;
    // What the data-field picker offers: each Datasources line's binding and
    // the fields of the data source its component resolves to.
    QList<DataFieldDef> dataFieldDefs() const;

    // The run's fixed messages.
    static QString previewErrorMessage();
    static QString printErrorMessage();

private:
    void showOrPrint(int printMode, bool print);
    bool loadInto(const std::function<bool(TPRClass&, QString*)>& load);
    void bindFromDatasources();
    QList<QPair<QString, QString>> datasourceLines() const;

    TPRClass m_template;
    bool m_hasTemplate = false;
    QString m_reportFile;
    QByteArray m_reportField;
    QList<QPair<QString, ReportDataSource*>> m_bindings;
    bool m_bindingsFromDatasources = false;
    QList<QPair<QString, QString>> m_variables;
    std::function<ReportDataSource*(const QString&)> m_resolver;
    std::function<QDateTime()> m_clock;
    std::shared_ptr<PageSet> m_pages;
    QString m_lastError;
    PassTimes m_times;
};

} // namespace sp::report
