#pragma once
// Printers and paper on Qt's printer support. The process has one selected
// printer with a "device mode" (paper code, orientation, paper length and
// width in the DEVMODE units templates store) that loading templates writes
// and saving reads. Besides the installed (CUPS) printers there is always a
// PDF printer, so pages can always be put on paper or in a file.
#include "reportengine/prPageStream.h"
#include "reportengine/prReport.h"

#include <QList>
#include <QPageSize>
#include <QSize>
#include <QStringList>
#include <functional>

class QPrinter;

namespace sp::report {

// DEVMODE field bits we keep.
enum DeviceModeField : quint32 {
    DM_ORIENTATION = 0x0001,
    DM_PAPERSIZE = 0x0002,
    DM_PAPERLENGTH = 0x0004,
    DM_PAPERWIDTH = 0x0008,
    DM_COPIES = 0x0100,
    DM_DEFAULTSOURCE = 0x0200,
};
constexpr qint16 kUserPaper = 256;
constexpr qint16 kPortrait = 1;
constexpr qint16 kLandscape = 2;

struct DeviceMode {
    quint32 fields = DM_PAPERSIZE | DM_ORIENTATION;
    qint16 copies = 1;
    qint16 defaultSource = 0;
    // The paper values live in processPageState().paper.
};

// One paper as a driver reports it; sizes in tenths of a millimetre.
struct PaperInfo {
    QString name;
    int code = 0;
    int width = 0;
    int height = 0;
};

struct BinInfo {
    QString name;
    int code = 0;
};

// A paper form of our own ("新增纸张"): where the platform has no forms,
// these are kept in an ini file and offered with every printer.
struct PaperForm {
    QString name;
    int code = 0;
    int widthMicrons = 0; // thousandths of a millimetre
    int heightMicrons = 0;
};

class TPRPrinterList {
public:
    // Name of the printer that writes PDF files; always in the list.
    static QString pdfPrinterName();

    // Installed printers followed by the PDF printer.
    QStringList printerNames() const;
    // No installed printer (the PDF printer does not count). Recomputed on
    // every call, so a printer added while the program runs is seen.
    bool noPrinter() const;
    QString defaultPrinterName() const;

    QString selectedPrinter() const { return m_selected; }
    // Selects the printer of that name; a name not in the list selects the
    // default printer. The device mode takes the printer's default paper.
    void selectPrinter(const QString& name);
    DeviceMode& deviceMode() { return m_mode; }

    // Paper values as loaded from a template: paper size and orientation bits
    // set, the four values stored.
    void applyPaperSimple(const PaperValues& paper);
    // The engine's fuller form: code 256 keeps user-defined length and width,
    // any other code clears them; copies 1 and default source 0.
    void ApplyTemplatePaper(qint16 paperCode, qint16 length, qint16 width, qint16 orientation);

    QList<PaperInfo> papers(const QString& printer) const;
    // Paper names as the driver reports them, each at most 64 characters.
    QStringList PaperNames(const QString& printer) const;
    QList<BinInfo> bins(const QString& printer) const;

    // The Qt page size for DEVMODE paper values (Windows paper codes mapped,
    // 256 = user-defined length and width, our forms by their code).
    QPageSize pageSizeFor(const PaperValues& paper) const;
    // The selected printer's full sheet in page pixels (96 per inch).
    QSize physicalPagePixels() const;

    // "新增纸张": "241/1", "241/2" and "241/3", replaced when they exist.
    bool RegisterContinuousPapers(QString* error = nullptr);
    QList<PaperForm> forms() const;
    // Where the forms are kept (tests point it elsewhere).
    void setFormsFile(const QString& path) { m_formsFile = path; }

    // File written by the PDF printer; empty means the caller asks the user.
    QString pdfOutputPath;

    // Sets up a QPrinter for the selected printer and the device mode.
    void configure(QPrinter& printer) const;

private:
    friend TPRPrinterList& printers();
    TPRPrinterList();
    QString formsFile() const;
    void saveForms(const QList<PaperForm>& forms) const;

    QString m_selected;
    DeviceMode m_mode;
    QString m_formsFile;
};

// The process-wide printer list; the first call connects it to template
// loading (printer name and paper values of loaded templates).
TPRPrinterList& printers();

// Default page size of a grid without a template (768 x 1058 with no
// printer); the result becomes the process-wide page size.
void DefaultPageSize(TPRClass& doc);
// Forgets the process-wide page size, as the designer does after "设置".
void ForgetPageSize();

// Puts one page on the printer as one print job titled "打印": the page's
// size at its zoom covers the physical sheet; cells in output view, no
// outline, margin marks or background.
bool PrintPage(const TPRClass& doc, QPrinter& printer, QString* error = nullptr);

// Pages from..to (1-based, clamped to the pages there are) of a page source.
// On a printer each page is a job of its own; into a PDF file they go as the
// pages of one document, since one job per page would overwrite the file.
// `cancelled` is polled between pages. Returns the number of pages printed,
// or -1 with error set.
int PrintPages(const PageSource& pages, int from, int to, QPrinter& printer, const bool* cancelled = nullptr,
               QString* error = nullptr);

// Pages from..to (1-based, already clamped) drawn as the pages of one
// document on a PDF printer. load(n, doc, error) fills doc with page n.
using PageLoader = std::function<bool(int n, TPRClass& doc, QString* error)>;
int WritePdfDocument(int from, int to, QPrinter& printer, const PageLoader& load,
                     const bool* cancelled = nullptr, QString* error = nullptr);

} // namespace sp::report
