/*
 * Runs the preview window: it shows one page of a run at a time, taking each from its page stream
 * into a TPRControl grid that sits in a scroll area, and it pages, zooms, prints, exports and
 * reopens the template. ShowOrPrint sets the shared state (m_pages, m_pageCount, m_showingStreams)
 * that every command reads, then either prints at once or runs the dialog modally, and clears that
 * state when done. The edtFrom field does double duty: showCurrentPage writes the current page
 * into it, and prior, printCurrent, printRange and exportRange read it back. Printing goes through
 * the process-wide printer list and PrintPages, so paper always comes from the streams.
 */
#include "reportengine/prPreview.h"

#include "platform/DialogHost.h"
#include "reportengine/prControl.h"
#include "reportengine/prPrinter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp::report {

namespace {

// The scale list maps its items by position; the third, labelled "120%",
// has always meant 125.
constexpr int kScales[] = {200, 150, 125, 100, 75, 50, 20};

// Shows a message through the platform dialog host with a single OK button; all user messages in
// this window go through here.
void tell(const QString& message, const QString& caption, DlgKind kind)
{
    DialogRequest r;
    r.message = message;
    r.caption = caption;
    r.kind = kind;
    r.buttons = {DlgButton::Ok};
    dialogHost().show(r);
}

} // namespace

TfrmPreview::TfrmPreview(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    resize(715, 550);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x40, 0x80, 0x80)); // 8421440 as a Windows colour
    setPalette(pal);
    setAutoFillBackground(true);

    auto* bar = new QHBoxLayout;
    // Makes an auto-raised tool button, adds it to the toolbar in call order, and uses the hint as
    // the button text unless a shorter text is given. The fit button is the one case with a
    // shorter text.
    auto button = [&](const char* name, const QString& hint, const QString& text = QString()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text.isEmpty() ? hint : text);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    m_btnFirst = button("btnFirst", QStringLiteral("第一页"));
    m_btnPrior = button("btnPrior", QStringLiteral("上一页"));
    m_btnNext = button("btnNext", QStringLiteral("下一页"));
    m_btnLast = button("btnLast", QStringLiteral("最后一页"));
    m_edtFrom = new QLineEdit(QStringLiteral("1"), this);
    m_edtFrom->setObjectName(QStringLiteral("edtFrom"));
    m_edtFrom->setMaximumWidth(50);
    m_edtTo = new QLineEdit(QStringLiteral("1"), this);
    m_edtTo->setObjectName(QStringLiteral("edtTo"));
    m_edtTo->setMaximumWidth(50);
    bar->addWidget(m_edtFrom);
    bar->addWidget(new QLabel(QStringLiteral("-"), this));
    bar->addWidget(m_edtTo);
    m_btnPrintCur = button("btnPrintCur", QStringLiteral("打印当前页"));
    m_btnPrint = button("btnPrint", QStringLiteral("打印多页"));
    m_btnCancel = button("btnCancel", QStringLiteral("取消"));
    m_btnExcel = button("btnExcel", QStringLiteral("导出Excel"));
    m_btnZoomOut = button("btnZoomOut", QStringLiteral("放大"));
    m_btnZoomIn = button("btnZoomIn", QStringLiteral("缩小"));
    m_btnFit = button("btnFit", QStringLiteral("最适合的宿放比例"), QStringLiteral("适合"));
    m_cboScale = new QComboBox(this);
    m_cboScale->setObjectName(QStringLiteral("cboScale"));
    m_cboScale->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("120%"),
                          QStringLiteral("100%"), QStringLiteral("75%"), QStringLiteral("50%"),
                          QStringLiteral("20%")});
    // Index 3 is the 100% entry, which matches the starting m_zoom of 100.
    m_cboScale->setCurrentIndex(3);
    bar->addWidget(m_cboScale);
    m_btnEdit = button("btnEdit", QStringLiteral("修改模板"));
    m_btnClose = button("btnClose", QStringLiteral("关闭"));
    bar->addStretch();
    // Cancel is only enabled while print() runs PrintPages.
    m_btnCancel->setEnabled(false);
    // Spreadsheet export comes with the export module.
    m_btnExcel->setEnabled(false);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The holder is sized to the grid plus an 8-pixel border on each side (grid at 8,8, plus 16).
    // showCurrentPage and applyZoom keep this size in step after every zoom or page change.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("pageHolder"));
    m_grid = new TPRControl(holder);
    m_grid->move(8, 8);
    holder->resize(m_grid->width() + 16, m_grid->height() + 16);
    m_scroll->setWidget(holder);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    m_status = new QLabel(QStringLiteral("第1/1页"), this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    status->addWidget(m_status, 1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(bar);
    v->addWidget(m_scroll, 1);
    v->addWidget(status);

    connect(m_btnFirst, &QToolButton::clicked, this, &TfrmPreview::first);
    connect(m_btnPrior, &QToolButton::clicked, this, &TfrmPreview::prior);
    connect(m_btnNext, &QToolButton::clicked, this, &TfrmPreview::next);
    connect(m_btnLast, &QToolButton::clicked, this, &TfrmPreview::last);
    // Each click changes the zoom by 10 percent; applyZoom clamps the result.
    connect(m_btnZoomOut, &QToolButton::clicked, this, [this] { zoomBy(10); });
    connect(m_btnZoomIn, &QToolButton::clicked, this, [this] { zoomBy(-10); });
    connect(m_btnFit, &QToolButton::clicked, this, &TfrmPreview::fit);
    connect(m_cboScale, &QComboBox::activated, this, &TfrmPreview::scaleChosen);
    connect(m_btnPrint, &QToolButton::clicked, this, &TfrmPreview::printRange);
    connect(m_btnPrintCur, &QToolButton::clicked, this, &TfrmPreview::printCurrent);
    connect(m_btnCancel, &QToolButton::clicked, this, &TfrmPreview::cancelPrint);
    connect(m_btnEdit, &QToolButton::clicked, this, &TfrmPreview::editTemplate);
    connect(m_btnClose, &QToolButton::clicked, this, &QDialog::accept);
    connect(m_btnExcel, &QToolButton::clicked, this, &TfrmPreview::exportRange);
}

// Returns false, and the handler is not called, when there are no pages, no handler is set, or
// either field is not an integer. The From field is read first, so a bad From value produces one
// error message and To is never read. The numbers go to the handler unclamped.
bool TfrmPreview::exportRange()
{
    int from = 0, to = 0;
    if (!m_pages || !exportHandler || !readPage(m_edtFrom, from) || !readPage(m_edtTo, to))
        return false;
    exportHandler(*m_pages, from, to);
    return true;
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::setPrintMode(int mode)
{
    m_grid->model().PrintMode = quint8(mode);
}

void TfrmPreview::setTemplateFile(const QString& path)
{
    m_templateIsBlob = false;
    m_templatePath = path;
}

void TfrmPreview::setTemplateBlob(const QString& fieldLabel)
{
    m_templateIsBlob = true;
    m_templateField = fieldLabel;
}

// An empty or null source returns before any state changes. exec() blocks until the dialog closes,
// so the reset of m_showingStreams and m_pages afterwards means that commands run after closing
// see no pages. With print set, the range is edtFrom..edtTo, which was just set to 1..count.
void TfrmPreview::ShowOrPrint(const PageSource* pages, bool print)
{
    if (!pages || pages->count() == 0)
        return;
    m_pages = pages;
    m_pageCount = pages->count();
    m_edtFrom->setText(QStringLiteral("1"));
    m_edtTo->setText(QString::number(m_pageCount));
    m_showingStreams = true;
    m_btnExcel->setEnabled(bool(exportHandler));
    showCurrentPage();
    if (print) {
        printRange();
    } else {
        showMaximized();
        exec();
    }
    m_showingStreams = false;
    m_pages = nullptr;
}

// Any page number outside 1..m_pageCount, including 0 and negative values, falls back to page 1.
// The grid loads page m_currentPage - 1, because the stream index is zero-based. If loading fails,
// a warning is shown but the grid is still zoomed and resized. Updates stay off during the load,
// zoom and resize, so the window repaints once.
void TfrmPreview::showCurrentPage()
{
    if (m_currentPage > m_pageCount || m_currentPage < 1)
        m_currentPage = 1;
    for (QToolButton* b : {m_btnFirst, m_btnPrior, m_btnNext, m_btnLast})
        b->setEnabled(true);
    if (m_currentPage == m_pageCount) {
        m_btnNext->setEnabled(false);
        m_btnLast->setEnabled(false);
    }
    if (m_currentPage == 1) {
        m_btnPrior->setEnabled(false);
        m_btnFirst->setEnabled(false);
        m_btnNext->setEnabled(true);
        m_btnLast->setEnabled(true);
    }
    m_status->setText(QStringLiteral("第%1/%2页").arg(m_currentPage).arg(m_pageCount));
    m_edtFrom->setText(QString::number(m_currentPage));
    setUpdatesEnabled(false);
    if (m_showingStreams && m_pages) {
        QString error;
        if (!m_grid->loadPage(m_pages->page(m_currentPage - 1), &error))
            tell(error, QStringLiteral("提示"), DlgKind::Warning);
    }
    m_grid->SetZoom(m_zoom);
    m_grid->parentWidget()->resize(m_grid->width() + 16, m_grid->height() + 16);
    m_grid->setEnabled(m_enableEdit);
    setUpdatesEnabled(true);
}

void TfrmPreview::first()
{
    m_currentPage = 1;
    showCurrentPage();
}

// Takes a page number typed into edtFrom as the starting point, so typing 7 and pressing prior
// shows page 6. Text that is not an integer leaves the current page unchanged. Nothing happens at
// page 1.
void TfrmPreview::prior()
{
    bool ok = false;
    const int n = m_edtFrom->text().trimmed().toInt(&ok);
    m_currentPage = ok ? n : m_currentPage;
    if (m_currentPage > 1) {
        m_currentPage -= 1;
        showCurrentPage();
    }
}

void TfrmPreview::next()
{
    if (m_currentPage < m_pageCount) {
        m_currentPage += 1;
        showCurrentPage();
    }
}

void TfrmPreview::last()
{
    m_currentPage = m_pageCount;
    showCurrentPage();
}

// Every zoom path ends here, so the range kMinZoom..kMaxZoom is enforced in one place. Any open
// cell editor is closed before the zoom changes. The grid is hidden while it is zoomed and the
// holder resized, then shown again.
void TfrmPreview::applyZoom(int percent)
{
    m_zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    m_grid->closeEditor();
    m_grid->hide();
    m_grid->SetZoom(m_zoom);
    m_grid->move(8, 8);
    m_grid->parentWidget()->resize(m_grid->width() + 16, m_grid->height() + 16);
    m_grid->show();
}

void TfrmPreview::zoomBy(int delta)
{
    applyZoom(m_zoom + delta);
}

void TfrmPreview::setZoom(int percent)
{
    applyZoom(percent);
}

// An index outside the list, such as -1 when nothing is chosen, is ignored.
void TfrmPreview::scaleChosen(int index)
{
    if (index >= 0 && index < int(std::size(kScales)))
        applyZoom(kScales[index]);
}

// Each ratio is 100 unless the frame, less a fixed allowance, is smaller than the page; the
// smaller ratio wins, so fit never enlarges beyond 100. For example, a frame 900 high against a
// page 1123 high gives (790*100/1123) = 70, and a frame 1200 wide against a page 794 wide gives
// 100. The zoom becomes 70. A page with a zero or negative size leaves the zoom unchanged.
void TfrmPreview::fit()
{
    const TPRClass& doc = m_grid->model();
    if (doc.PageWidth <= 0 || doc.PageHeight <= 0)
        return;
    const int h = frameGeometry().height(), w = frameGeometry().width();
    const int byHeight = h - 110 < doc.PageHeight ? int((h - 110) * 100.0 / doc.PageHeight) : 100;
    const int byWidth = w - 170 < doc.PageWidth ? int((w - 170) * 100.0 / doc.PageWidth) : 100;
    applyZoom(std::min(byHeight, byWidth));
}

// While pages are shown, every resize reapplies the scale chosen in the list, replacing a zoom set
// by the buttons or by fit.
void TfrmPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_showingStreams)
        scaleChosen(m_cboScale->currentIndex());
}

// The number is parsed from the trimmed text, but the error message quotes the text as typed.
bool TfrmPreview::readPage(QLineEdit* edit, int& page)
{
    bool ok = false;
    page = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        tell(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()), QStringLiteral("提示"),
             DlgKind::Error);
        return false;
    }
    return true;
}

bool TfrmPreview::printRange()
{
    m_lastPrinted = 0;
    int from = 0, to = 0;
    if (!readPage(m_edtFrom, from) || !readPage(m_edtTo, to))
        return false;
    return print(from, to);
}

bool TfrmPreview::printCurrent()
{
    m_lastPrinted = 0;
    int page = 0;
    if (!readPage(m_edtFrom, page))
        return false;
    return print(page, page);
}

// The range is cut to 1..m_pageCount before the check, so 0..99 with 5 pages prints 1..5, while
// 4..2 returns false. m_printing refuses a second print while one is running. m_lastPrinted is
// reset first, so any failure leaves it at 0.
bool TfrmPreview::print(int from, int to)
{
    m_lastPrinted = 0;
    if (!m_pages || m_printing)
        return false;
    // The range is kept to the pages there are.
    from = std::clamp(from, 1, m_pageCount);
    to = std::clamp(to, 1, m_pageCount);
    if (from > to)
        return false;
    TPRPrinterList& pl = printers();
    // For the PDF entry with no path set, a path is asked for and put into the list only long
    // enough for configure to copy it into the QPrinter. The saved value is then restored, so the
    // next PDF print asks again. Cancelling the file dialog returns false before anything prints.
    const QString savedPath = pl.pdfOutputPath;
    if (pl.selectedPrinter() == TPRPrinterList::pdfPrinterName() && pl.pdfOutputPath.isEmpty()) {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("打印到文件"), QStringLiteral("报表.pdf"), QStringLiteral("PDF (*.pdf)"));
        if (path.isEmpty())
            return false;
        pl.pdfOutputPath = path;
    }
    QPrinter printer(QPrinter::HighResolution);
    pl.configure(printer);
    pl.pdfOutputPath = savedPath;
    m_cancel = false;
    m_printing = true;
    m_btnCancel->setEnabled(true);
    QString error;
    // Each page is loaded from its stream, so edits made on screen never
    // reach paper.
    const int printed = PrintPages(*m_pages, from, to, printer, &m_cancel, &error);
    m_printing = false;
    m_btnCancel->setEnabled(false);
    if (printed < 0) {
        tell(error, QStringLiteral("提示"), DlgKind::Warning);
        return false;
    }
    m_lastPrinted = printed;
    // The page on screen is shown again from its stream as well.
    showCurrentPage();
    return true;
}

void TfrmPreview::cancelPrint()
{
    m_cancel = true;
    m_btnCancel->setEnabled(false);
}

// The new source replaces m_pages and the page count is at least 1. first() then reloads page 1
// from the new streams. A null result from the handler leaves the window as it was.
void TfrmPreview::editTemplate()
{
    if (!editHandler) {
        tell(QStringLiteral("设计器尚未提供"), QStringLiteral("提示"), DlgKind::Information);
        return;
    }
    const PageSource* fresh = editHandler();
    if (!fresh)
        return;
    m_pages = fresh;
    m_pageCount = std::max(1, fresh->count());
    m_edtTo->setText(QString::number(m_pageCount));
    first();
}

} // namespace sp::report
