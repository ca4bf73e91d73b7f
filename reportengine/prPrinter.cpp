/*
 * Keeps one process-wide printer list that holds the selected printer, the paper values in
 * processPageState and a DEVMODE-style field mask with copies and source, and turns them into a
 * QPrinter setup. printers() creates it on first use and installs hooks in processPageState, so
 * page-state code can select a printer or apply paper through it. Custom paper forms are read from
 * and written to an INI file and are merged into the paper lists and size lookups. Decoded pages
 * are printed either as a single PDF document through one painter, or page by page on a native
 * printer.
 */
#include "reportengine/prPrinter.h"

#include "reportengine/prPaint.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QStandardPaths>

namespace sp::report {

namespace {

// Millimetres to tenths of a millimetre, rounded: 210 mm gives 2100 and 279.4 mm gives 2794.
int tenths(double mm)
{
    return int(std::lround(mm * 10.0));
}

// The code is the Windows paper id and the size is in tenths of a millimetre. The user-paper code
// always gets the custom name. An empty name falls back to whole millimetres by integer division,
// so 2794 tenths gives 279.
PaperInfo paperOf(const QPageSize& size)
{
    PaperInfo p;
    p.code = size.windowsId();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    p.width = tenths(mm.width());
    p.height = tenths(mm.height());
    p.name = size.name().left(64);
    if (p.code == kUserPaper)
        p.name = QStringLiteral("自定义");
    if (p.name.isEmpty())
        p.name = p.width > 0 ? QStringLiteral("%1 x %2 mm").arg(p.width / 10).arg(p.height / 10)
                             : QStringLiteral("Unknown: %1").arg(p.code);
    return p;
}

// What a PDF file can be: the usual sheets.
QList<QPageSize> pdfPageSizes()
{
    QList<QPageSize> list;
    for (QPageSize::PageSizeId id :
         {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5, QPageSize::JisB5, QPageSize::Letter,
          QPageSize::Legal, QPageSize::Executive, QPageSize::Envelope10, QPageSize::EnvelopeDL})
        list.append(QPageSize(id));
    return list;
}

void selectPrinterHook(const QString& name)
{
    printers().selectPrinter(name);
}

void applyPaperHook(const PaperValues& paper)
{
    printers().applyPaperSimple(paper);
}

} // namespace

QString TPRPrinterList::pdfPrinterName()
{
    return QStringLiteral("PDF 文件");
}

TPRPrinterList::TPRPrinterList()
{
    m_selected = defaultPrinterName();
}

TPRPrinterList& printers()
{
    // The lambda runs once, on first use. Selecting its own starting printer resets the paper
    // values to that printer's default.
    static TPRPrinterList* list = [] {
        auto* l = new TPRPrinterList;
        ProcessPageState& st = processPageState();
        st.selectPrinter = &selectPrinterHook;
        st.applyPaper = &applyPaperHook;
        l->selectPrinter(l->selectedPrinter());
        return l;
    }();
    return *list;
}

// The PDF entry is removed and then appended, so it appears exactly once and always last, even if
// an installed printer has the same name.
QStringList TPRPrinterList::printerNames() const
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.removeAll(pdfPrinterName());
    names.append(pdfPrinterName());
    return names;
}

// Only installed printers count; the PDF entry always exists and does not.
bool TPRPrinterList::noPrinter() const
{
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

QString TPRPrinterList::defaultPrinterName() const
{
    const QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty())
        return def;
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    return installed.isEmpty() ? pdfPrinterName() : installed.first();
}

// A name not in the list falls back to the default printer. The paper is reset to that printer's
// default size, portrait, with no custom dimensions. The PDF entry, or a printer without a valid
// default size, gets A4. The field mask is replaced rather than extended, so earlier length,
// width, copies and source flags are dropped.
void TPRPrinterList::selectPrinter(const QString& name)
{
    m_selected = printerNames().contains(name) ? name : defaultPrinterName();
    // A newly selected printer starts from its own default paper.
    QPageSize def(QPageSize::A4);
    if (m_selected != pdfPrinterName()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_selected);
        if (!info.isNull() && info.defaultPageSize().isValid())
            def = info.defaultPageSize();
    }
    PaperValues& paper = processPageState().paper;
    paper.paperSize = qint16(def.windowsId());
    paper.orientation = kPortrait;
    paper.paperLength = 0;
    paper.paperWidth = 0;
    m_mode.fields = DM_PAPERSIZE | DM_ORIENTATION;
}

// The whole paper value is copied, including any custom dimensions, but only the size and
// orientation flags are added to the mask.
void TPRPrinterList::applyPaperSimple(const PaperValues& paper)
{
    m_mode.fields |= DM_PAPERSIZE | DM_ORIENTATION;
    processPageState().paper = paper;
}

void TPRPrinterList::ApplyTemplatePaper(qint16 paperCode, qint16 length, qint16 width, qint16 orientation)
{
    PaperValues& p = processPageState().paper;
    m_mode.fields |= DM_PAPERSIZE | DM_ORIENTATION;
    p.paperSize = paperCode;
    p.orientation = orientation;
    // Custom dimensions are kept and flagged only for the user-paper code. For any other code they
    // are zeroed and their flags cleared, so a stale custom size cannot come back.
    if (paperCode == kUserPaper) {
        m_mode.fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        p.paperLength = length;
        p.paperWidth = width;
    } else {
        m_mode.fields &= ~quint32(DM_PAPERLENGTH | DM_PAPERWIDTH);
        p.paperLength = 0;
        p.paperWidth = 0;
    }
    m_mode.fields |= DM_COPIES | DM_DEFAULTSOURCE;
    m_mode.copies = 1;
    m_mode.defaultSource = 0;
}

// System sizes come first, then the INI forms, whose microns / 100 give tenths of a millimetre
// (241000 gives 2410). The list always ends up with one custom entry. If no entry has the
// user-paper code, the first entry whose name contains CUSTOM or USER in any case is renamed and
// keeps its own code; otherwise a zero-sized user-paper entry is appended.
QList<PaperInfo> TPRPrinterList::papers(const QString& printer) const
{
    QList<QPageSize> sizes;
    if (printer == pdfPrinterName()) {
        sizes = pdfPageSizes();
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
        if (!info.isNull())
            sizes = info.supportedPageSizes();
    }
    QList<PaperInfo> list;
    for (const QPageSize& s : sizes)
        list.append(paperOf(s));
    for (const PaperForm& f : forms())
        list.append({f.name, f.code, f.widthMicrons / 100, f.heightMicrons / 100});
    const bool hasUser =
        std::any_of(list.begin(), list.end(), [](const PaperInfo& p) { return p.code == kUserPaper; });
    if (!hasUser) {
        auto it = std::find_if(list.begin(), list.end(), [](const PaperInfo& p) {
            const QString n = p.name.toUpper();
            return n.contains(QLatin1String("CUSTOM")) || n.contains(QLatin1String("USER"));
        });
        if (it != list.end())
            it->name = QStringLiteral("自定义");
        else
            list.append({QStringLiteral("自定义"), kUserPaper, 0, 0});
    }
    return list;
}

QStringList TPRPrinterList::PaperNames(const QString& printer) const
{
    QStringList names;
    for (const PaperInfo& p : papers(printer))
        names.append(p.name.left(64));
    return names;
}

QList<BinInfo> TPRPrinterList::bins(const QString&) const
{
    // Qt does not tell the input trays of a printer; the driver chooses.
    return {{QStringLiteral("自动选择"), 7}};
}

// User paper with both dimensions positive becomes an exact size from tenths: 2410 x 1397 gives
// 241.0 x 139.7 mm. Otherwise the INI forms are matched by code and their microns / 1000 give
// millimetres. The last step is the standard Windows id, where a code Qt cannot map gives A4. User
// paper without positive dimensions falls through to these later lookups.
QPageSize TPRPrinterList::pageSizeFor(const PaperValues& paper) const
{
    if (paper.paperSize == kUserPaper && paper.paperWidth > 0 && paper.paperLength > 0)
        return QPageSize(QSizeF(paper.paperWidth / 10.0, paper.paperLength / 10.0), QPageSize::Millimeter,
                         QStringLiteral("自定义"), QPageSize::ExactMatch);
    for (const PaperForm& f : forms())
        if (f.code == paper.paperSize)
            return QPageSize(QSizeF(f.widthMicrons / 1000.0, f.heightMicrons / 1000.0), QPageSize::Millimeter,
                             f.name, QPageSize::ExactMatch);
    const QPageSize::PageSizeId id = QPageSize::id(paper.paperSize);
    return id == QPageSize::Custom ? QPageSize(QPageSize::A4) : QPageSize(id);
}

QSize TPRPrinterList::physicalPagePixels() const
{
    const PaperValues& paper = processPageState().paper;
    QSizeF mm = pageSizeFor(paper).size(QPageSize::Millimeter);
    if (paper.orientation == kLandscape)
        mm.transpose();
    // PHYSICALWIDTH / printer LOGPIXELSX x 96, rounded.
    return QSize(int(mm.width() / 25.4 * kLogPixels + 0.5), int(mm.height() / 25.4 * kLogPixels + 0.5));
}

// m_formsFile overrides the default file in the application's writable config directory.
QString TPRPrinterList::formsFile() const
{
    if (!m_formsFile.isEmpty())
        return m_formsFile;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/prPapers.ini");
}

// Entries with an empty name, or a code not above kUserPaper, are dropped, so a form cannot take
// the user-paper code or any code below it.
QList<PaperForm> TPRPrinterList::forms() const
{
    QSettings ini(formsFile(), QSettings::IniFormat);
    QList<PaperForm> list;
    const int n = ini.beginReadArray(QStringLiteral("Forms"));
    for (int i = 0; i < n; ++i) {
        ini.setArrayIndex(i);
        PaperForm f;
        f.name = ini.value(QStringLiteral("name")).toString();
        f.code = ini.value(QStringLiteral("code")).toInt();
        f.widthMicrons = ini.value(QStringLiteral("width")).toInt();
        f.heightMicrons = ini.value(QStringLiteral("height")).toInt();
        if (!f.name.isEmpty() && f.code > kUserPaper)
            list.append(f);
    }
    ini.endArray();
    return list;
}

// The whole Forms group is removed before it is written, so a shorter list leaves no stale entries
// behind. The directory is created first because QSettings does not create it.
void TPRPrinterList::saveForms(const QList<PaperForm>& forms) const
{
    QDir().mkpath(QFileInfo(formsFile()).absolutePath());
    QSettings ini(formsFile(), QSettings::IniFormat);
    ini.remove(QStringLiteral("Forms"));
    ini.beginWriteArray(QStringLiteral("Forms"), int(forms.size()));
    for (int i = 0; i < forms.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("name"), forms[i].name);
        ini.setValue(QStringLiteral("code"), forms[i].code);
        ini.setValue(QStringLiteral("width"), forms[i].widthMicrons);
        ini.setValue(QStringLiteral("height"), forms[i].heightMicrons);
    }
    ini.endArray();
    ini.sync();
}

// Fails with an error when the selected printer is not in the list; the PDF entry counts as
// listed. The three continuous sizes are in microns. A form that already has the same name keeps
// its code and only gets the new size. A new form gets the lowest free code above kUserPaper: with
// +1 and +2 taken, it gets +3.
bool TPRPrinterList::RegisterContinuousPapers(QString* error)
{
    if (m_selected.isEmpty() || !printerNames().contains(m_selected)) {
        if (error)
            *error = QStringLiteral("联接打印机失败!");
        return false;
    }
    QList<PaperForm> list = forms();
    const struct {
        const char* name;
        int width, height;
    } papers[] = {{"241/1", 241000, 279400}, {"241/2", 241000, 139700}, {"241/3", 241000, 93100}};
    for (const auto& p : papers) {
        const QString name = QString::fromLatin1(p.name);
        auto it = std::find_if(list.begin(), list.end(), [&](const PaperForm& f) { return f.name == name; });
        if (it != list.end()) {
            it->widthMicrons = p.width;
            it->heightMicrons = p.height;
            continue;
        }
        int code = kUserPaper + 1;
        while (std::any_of(list.begin(), list.end(), [&](const PaperForm& f) { return f.code == code; }))
            ++code;
        list.append({name, code, p.width, p.height});
    }
    saveForms(list);
    return true;
}

// The PDF entry, or a selected printer that is no longer installed, writes PDF to pdfOutputPath.
// Full page with zero margins lets painters fill the whole paper rectangle from 0,0. A copy count
// of zero or less becomes 1.
void TPRPrinterList::configure(QPrinter& printer) const
{
    if (m_selected == pdfPrinterName() || !QPrinterInfo::availablePrinterNames().contains(m_selected)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfOutputPath);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(m_selected);
    }
    const PaperValues& paper = processPageState().paper;
    printer.setFullPage(true);
    printer.setPageSize(pageSizeFor(paper));
    printer.setPageOrientation(paper.orientation == kLandscape ? QPageLayout::Landscape
                                                               : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setCopyCount(m_mode.copies > 0 ? m_mode.copies : 1);
}

// On the first call, or after ForgetPageSize, the document size comes from the paper in printer
// pixels, or a fixed size when there is no printer. Later calls keep the document's own size,
// unless there is no printer, in which case the remembered size is reapplied. Either way, the
// document's final size is remembered for the next call.
void DefaultPageSize(TPRClass& doc)
{
    ProcessPageState& st = processPageState();
    const bool noPrinter = printers().noPrinter();
    if (!st.pageSizeKnown) {
        if (noPrinter) {
            doc.SetPageSize(768, 1058);
        } else {
            const QSize px = printers().physicalPagePixels();
            doc.SetPageSize(px.width(), px.height());
        }
    } else if (noPrinter) {
        doc.SetPageSize(st.pageWidth, st.pageHeight);
    }
    st.pageWidth = doc.PageWidth;
    st.pageHeight = doc.PageHeight;
    st.pageSizeKnown = true;
}

void ForgetPageSize()
{
    processPageState().pageSizeKnown = false;
}

// Opens and closes its own painter on the printer for each call. The page is mapped onto the full
// paper rectangle in device pixels. The return value is whether the painter finished.
bool PrintPage(const TPRClass& doc, QPrinter& printer, QString* error)
{
    printer.setDocName(QStringLiteral("打印"));
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机无法开始打印");
        return false;
    }
    const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
    paintPage(p, doc, QRectF(0, 0, sheet.width(), sheet.height()), printOptions(doc));
    return p.end();
}

// Uses one painter for the whole range, started lazily on the first page, so a failed first load
// returns -1 before painting starts. newPage separates the later pages. Cancellation is checked
// before each page, and the count printed so far is returned. If nothing was painted the painter
// was never begun, which is why it is only ended when active.
int WritePdfDocument(int from, int to, QPrinter& printer, const PageLoader& load, const bool* cancelled,
                     QString* error)
{
    printer.setDocName(QStringLiteral("打印"));
    printer.setFullPage(true);
    QPainter p;
    TPRClass doc;
    int written = 0;
    for (int n = from; n <= to; ++n) {
        if (cancelled && *cancelled)
            break;
        if (!load(n, doc, error))
            return -1;
        doc.PrintMode = 1;
        if (n == from) {
            if (!p.begin(&printer)) {
                if (error)
                    *error = QStringLiteral("打印机无法开始打印");
                return -1;
            }
        } else {
            printer.newPage();
        }
        const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
        paintPage(p, doc, QRectF(0, 0, sheet.width(), sheet.height()), printOptions(doc));
        ++written;
    }
    if (p.isActive())
        p.end();
    return written;
}

// The range is cut to 1..count, and an empty result returns 0, not an error. Pages are decoded
// from stream index n - 1 in print mode 1. PDF output becomes one document; native output prints
// each page through PrintPage. A failed decode or page returns -1, even if earlier pages were
// already printed.
int PrintPages(const PageSource& pages, int from, int to, QPrinter& printer, const bool* cancelled,
               QString* error)
{
    from = std::max(from, 1);
    to = std::min(to, pages.count());
    if (from > to)
        return 0;
    auto decode = [&](int n, TPRClass& doc, QString* why) {
        QString reason;
        if (!TPRClass::decodePage(pages.page(n - 1), doc, &reason)) {
            if (why)
                *why = reason;
            return false;
        }
        doc.PrintMode = 1;
        return true;
    };
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return WritePdfDocument(from, to, printer, decode, cancelled, error);
    TPRClass doc;
    int printed = 0;
    for (int n = from; n <= to; ++n) {
        if (cancelled && *cancelled)
            break;
        if (!decode(n, doc, error) || !PrintPage(doc, printer, error))
            return -1;
        ++printed;
    }
    return printed;
}

} // namespace sp::report
