/*
 * Implements the two settings dialogs of the report designer. TfrmSetting copies a TPRClass's
 * report settings and margins into its controls (loadFrom) and writes them back (applyTo), with
 * choosePaper running the standard Qt page setup dialog to change the process-wide paper in
 * processPageState(). TfrmPageSetup works on a private TPRPageSetting copy: setup fills it and the
 * printer list, printerChanged rebuilds the paper and bin lists and selects the matching entries,
 * the control handlers edit the copy, and apply pushes it into printers(). Both dialogs share
 * state through printers() and processPageState(), so the printer a dialog selects stays selected
 * after it closes.
 */
#include "reportengine/prPageSetup.h"

#include "platform/DialogHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp::report {

namespace {

// Builds a margin editor in whole millimetres from 0 to 200 and gives it the object name passed
// in.
QSpinBox* marginBox(QWidget* parent, const char* name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, 200);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

} // namespace

// ------------------------------------------------------------------ 设置

TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("设置"));
    auto* tabs = new QTabWidget(this);
    // Only the report tab is shown; paper definitions live with the printer.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsReport"));
    tabs->addTab(page, QStringLiteral("报表设置"));
    auto* form = new QFormLayout(page);

    edtDataLine = new QLineEdit(page);
    edtDataLine->setObjectName(QStringLiteral("edtDataLine"));
    form->addRow(QStringLiteral("每页最大明细行数"), edtDataLine);
    chkAddSpace = new QCheckBox(QStringLiteral("每页自动补充空行"), page);
    chkAddSpace->setObjectName(QStringLiteral("chkAddSpace"));
    form->addRow(chkAddSpace);
    // Editable, so any field name can be typed; applyTo reads currentText(), not a list index.
    cboGroupField = new QComboBox(page);
    cboGroupField->setObjectName(QStringLiteral("cboGroupField"));
    cboGroupField->setEditable(true);
    form->addRow(QStringLiteral("分组字段:"), cboGroupField);
    chkGroupFieldSum = new QCheckBox(QStringLiteral("分页"), page);
    chkGroupFieldSum->setObjectName(QStringLiteral("chkGroupFieldSum"));
    form->addRow(chkGroupFieldSum);
    cboPagedField = new QComboBox(page);
    cboPagedField->setObjectName(QStringLiteral("cboPagedField"));
    cboPagedField->setEditable(true);
    form->addRow(QStringLiteral("分页字段:"), cboPagedField);

    auto* printerRow = new QHBoxLayout;
    cboPrinter = new QComboBox(page);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    auto* paperButton = new QPushButton(QStringLiteral("纸张"), page);
    paperButton->setObjectName(QStringLiteral("SpeedButton2"));
    printerRow->addWidget(cboPrinter, 1);
    printerRow->addWidget(paperButton);
    form->addRow(QStringLiteral("打印机:"), printerRow);
    cboPaper = new QComboBox(page);
    cboPaper->setObjectName(QStringLiteral("cboPaper"));
    form->addRow(QString(), cboPaper);
    edtWidth = new QLineEdit(page);
    edtWidth->setObjectName(QStringLiteral("edtWidth"));
    // Width and height are only shown: loadFrom fills them from the printer's physical page in
    // pixels, and applyTo never reads them back.
    edtWidth->setReadOnly(true);
    edtHeight = new QLineEdit(page);
    edtHeight->setObjectName(QStringLiteral("edtHeight"));
    edtHeight->setReadOnly(true);
    form->addRow(QStringLiteral("宽度:"), edtWidth);
    form->addRow(QStringLiteral("高度:"), edtHeight);
    LeftMargin = marginBox(page, "LeftMargin");
    TopMargin = marginBox(page, "TopMargin");
    RightMargin = marginBox(page, "RightMargin");
    BottomMargin = marginBox(page, "BottomMargin");
    form->addRow(QStringLiteral("左边距:"), LeftMargin);
    form->addRow(QStringLiteral("上边距:"), TopMargin);
    form->addRow(QStringLiteral("右边距:"), RightMargin);
    form->addRow(QStringLiteral("下边距:"), BottomMargin);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(tabs);
    v->addWidget(buttons);

    // loadFrom blocks this signal while it fills the printer list and then calls printerChanged
    // once itself, so the paper list is rebuilt once per load, not once per added printer.
    connect(cboPrinter, &QComboBox::currentIndexChanged, this, &TfrmSetting::printerChanged);
    connect(paperButton, &QPushButton::clicked, this, &TfrmSetting::choosePaper);
}

// The paper is applied before physicalPagePixels is read further down, so the width and height
// shown are read after the process paper has reached the printer.
void TfrmSetting::loadFrom(const TPRClass& doc)
{
    // The dialog writes the process's paper values into the printer, as
    // loading a template does.
    printers().applyPaperSimple(processPageState().paper);
    edtDataLine->setText(QString::number(doc.DataLine));
    chkAddSpace->setChecked(doc.AddSpace != 0);
    cboGroupField->setEditText(doc.GroupField);
    cboPagedField->setEditText(doc.PagedField);
    chkGroupFieldSum->setChecked(doc.GroupPageBreak != 0);
    // With signals blocked, clear, addItems and setCurrentText do not trigger printerChanged.
    // addItems makes the first printer current, and setCurrentText only moves the selection when
    // the selected printer's name is in the list, so an unknown name leaves the first printer
    // chosen.
    cboPrinter->blockSignals(true);
    cboPrinter->clear();
    cboPrinter->addItems(printers().printerNames());
    cboPrinter->setCurrentText(printers().selectedPrinter());
    cboPrinter->blockSignals(false);
    printerChanged();
    const QSize px = printers().physicalPagePixels();
    edtWidth->setText(QString::number(px.width()));
    edtHeight->setText(QString::number(px.height()));
    // QSpinBox clamps each value to the 0..200 range set in marginBox, so a stored margin of 250
    // mm is shown as 200.
    LeftMargin->setValue(doc.MarginLeftMm);
    TopMargin->setValue(doc.MarginTopMm);
    RightMargin->setValue(doc.MarginRightMm);
    BottomMargin->setValue(doc.MarginBottomMm);
}

// Replaces the paper names with those of the printer now shown in the combo, not the printer that
// printers() has selected.
void TfrmSetting::printerChanged()
{
    cboPaper->clear();
    cboPaper->addItems(printers().PaperNames(cboPrinter->currentText()));
}

// Selects the combo's printer first, so the QPrinter that configure sets up belongs to it.
// Cancelling leaves processPageState().paper unchanged. On OK the paper code and orientation are
// always stored, but width and length only for kUserPaper, in tenths of a millimetre: 210.0 by
// 297.0 mm gives 2100 and 2970.
void TfrmSetting::choosePaper()
{
    printers().selectPrinter(cboPrinter->currentText());
    QPrinter printer;
    printers().configure(printer);
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted) {
        PaperValues& paper = processPageState().paper;
        const QPageLayout layout = printer.pageLayout();
        // windowsId gives the Windows paper code of the chosen page size.
        paper.paperSize = qint16(layout.pageSize().windowsId());
        paper.orientation = layout.orientation() == QPageLayout::Landscape ? kLandscape : kPortrait;
        if (paper.paperSize == kUserPaper) {
            const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
            paper.paperWidth = qint16(qRound(mm.width() * 10));
            paper.paperLength = qint16(qRound(mm.height() * 10));
        }
    }
    // Puts the combo back on whatever printer printers() reports as selected after the dialog.
    cboPrinter->setCurrentText(printers().selectedPrinter());
}

// Validates the data line count before writing anything. If it fails, the error is shown, false is
// returned and doc keeps all its old values. " 12 " is accepted as 12 because of trimmed(), while
// "12a" is rejected.
bool TfrmSetting::applyTo(TPRClass& doc)
{
    bool ok = false;
    const int dataLine = edtDataLine->text().trimmed().toInt(&ok);
    if (!ok) {
        DialogRequest r;
        r.message = QStringLiteral("'%1' is not a valid integer value").arg(edtDataLine->text());
        r.caption = QStringLiteral("提示");
        r.kind = DlgKind::Error;
        r.buttons = {DlgButton::Ok};
        dialogHost().show(r);
        return false;
    }
    doc.DataLine = dataLine;
    doc.AddSpace = chkAddSpace->isChecked() ? 1 : 0;
    doc.GroupField = cboGroupField->currentText();
    doc.PagedField = cboPagedField->currentText();
    doc.GroupPageBreak = chkGroupFieldSum->isChecked() ? 1 : 0;
    doc.PrinterName = cboPrinter->currentText();
    // The process paper is copied before selectPrinter runs, and this copy is what gets applied to
    // the newly selected printer.
    const PaperValues paper = processPageState().paper;
    // The printer is switched and the paper applied only when the name differs, so keeping the
    // same printer leaves its current paper as it is.
    if (printers().selectedPrinter() != doc.PrinterName) {
        printers().selectPrinter(doc.PrinterName);
        // Changing the printer keeps the paper the template asked for.
        printers().applyPaperSimple(paper);
    }
    // Margins are set before the page size is reset and RecalcLayout runs last, so the layout is
    // rebuilt from both the new margins and the printer's page size.
    doc.SetMargins(LeftMargin->value(), TopMargin->value(), RightMargin->value(), BottomMargin->value());
    // The page size follows the selected printer.
    ForgetPageSize();
    DefaultPageSize(doc);
    doc.RecalcLayout();
    return true;
}

// ------------------------------------------------------------------ 页面设置

TfrmPageSetup::TfrmPageSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto* tabs = new QTabWidget(this);

    auto* paperTab = new QWidget;
    auto* pf = new QFormLayout(paperTab);
    cmbPrinterNames = new QComboBox(paperTab);
    cmbPrinterNames->setObjectName(QStringLiteral("cmbPrinterNames"));
    pf->addRow(QStringLiteral("打印机:"), cmbPrinterNames);
    cmbPaperNames = new QComboBox(paperTab);
    cmbPaperNames->setObjectName(QStringLiteral("cmbPaperNames"));
    pf->addRow(QStringLiteral("纸张:"), cmbPaperNames);
    auto* orient = new QGroupBox(QStringLiteral("方向"), paperTab);
    auto* oh = new QHBoxLayout(orient);
    rbPortrait = new QRadioButton(QStringLiteral("纵向"), orient);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("横向"), orient);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    oh->addWidget(rbPortrait);
    oh->addWidget(rbLandscape);
    pf->addRow(orient);
    edtTitle = new QLineEdit(paperTab);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    pf->addRow(QStringLiteral("文档名称:"), edtTitle);
    auto* previewBox = new QGroupBox(QStringLiteral("预览"), paperTab);
    auto* pv = new QVBoxLayout(previewBox);
    imgPreview = new QLabel(previewBox);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(140, 140);
    pv->addWidget(imgPreview);
    pf->addRow(previewBox);
    tabs->addTab(paperTab, QStringLiteral("纸张"));

    auto* binTab = new QWidget;
    auto* bv = new QVBoxLayout(binTab);
    lstBinNames = new QListWidget(binTab);
    lstBinNames->setObjectName(QStringLiteral("lstBinNames"));
    bv->addWidget(lstBinNames);
    tabs->addTab(binTab, QStringLiteral("来源"));
    // The margins tab is an empty page. Margins are only checked in apply, against the printer's
    // minimum margins.
    tabs->addTab(new QWidget, QStringLiteral("边距"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(tabs);
    v->addWidget(buttons);

    connect(cmbPrinterNames, &QComboBox::currentIndexChanged, this, &TfrmPageSetup::printerChanged);
    // activated fires only on a user choice, so the setCurrentIndex in printerChanged never
    // changes the setting's paper size.
    connect(cmbPaperNames, &QComboBox::activated, this, &TfrmPageSetup::paperChosen);
    // The two radio buttons are exclusive within their group box, so the toggled signal of
    // rbLandscape alone reports a change in either direction.
    connect(rbLandscape, &QRadioButton::toggled, this, &TfrmPageSetup::orientationChosen);
    // m_filling ignores the row changes that clear and refill the list cause in printerChanged.
    // The range check drops the row of -1 that an emptied list reports.
    connect(lstBinNames, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling && row >= 0 && row < m_bins.size())
            m_setting.Bin = m_bins[row].code;
    });
    // textEdited fires only on typing, not on the setText in setup.
    connect(edtTitle, &QLineEdit::textEdited, this, [this](const QString& t) { m_setting.Title = t; });
}

// Works on a copy of the setting with Copies forced to 1. The template's printer is chosen if it
// is listed, otherwise the printer printers() has selected. If neither is listed, findText returns
// -1 and no printer is current.
void TfrmPageSetup::setup(const QString& templatePrinter, const TPRPageSetting& setting)
{
    m_setting = setting;
    m_setting.Copies = 1;
    edtTitle->setText(m_setting.Title);
    cmbPrinterNames->blockSignals(true);
    cmbPrinterNames->clear();
    cmbPrinterNames->addItems(printers().printerNames());
    const int at = cmbPrinterNames->findText(templatePrinter);
    cmbPrinterNames->setCurrentIndex(at >= 0 ? at : cmbPrinterNames->findText(printers().selectedPrinter()));
    cmbPrinterNames->blockSignals(false);
    // Signals were blocked while the list was filled, so the paper, bin and preview controls are
    // filled by this single explicit call.
    printerChanged();
}

// m_filling stays true until all lists and buttons are set, so orientationChosen and the bin
// handler ignore the changes made here. Papers are compared in portrait terms within one tenth of
// a millimetre: a landscape A4 setting of 2970 by 2100 is swapped to 2100 by 2970 and matches an
// A4 entry of 2100 by 2970 or 2101 by 2969.
void TfrmPageSetup::printerChanged()
{
    m_filling = true;
    const QString printer = cmbPrinterNames->currentText();
    m_papers = printers().papers(printer);
    m_bins = printers().bins(printer);
    cmbPaperNames->clear();
    for (const PaperInfo& p : m_papers)
        cmbPaperNames->addItem(p.name);
    lstBinNames->clear();
    for (const BinInfo& b : m_bins)
        lstBinNames->addItem(b.name);
    // The paper whose size matches the setting's (exchanged for landscape)
    // within a tenth of a millimetre, else the last one.
    int w = m_setting.PaperWidth, h = m_setting.PaperHeight;
    if (m_setting.Orientation == 1)
        std::swap(w, h);
    // With no match the last entry is chosen, and with an empty list found is -1, so no paper is
    // shown.
    int found = int(m_papers.size()) - 1;
    for (int i = 0; i < m_papers.size(); ++i)
        if (qAbs(m_papers[i].width - w) <= 1 && qAbs(m_papers[i].height - h) <= 1) {
            found = i;
            break;
        }
    cmbPaperNames->setCurrentIndex(found);
    (m_setting.Orientation == 1 ? rbLandscape : rbPortrait)->setChecked(true);
    // No break, so if several bins share the code the last one becomes current.
    for (int i = 0; i < m_bins.size(); ++i)
        if (m_bins[i].code == m_setting.Bin)
            lstBinNames->setCurrentRow(i);
    m_filling = false;
    drawPreview();
}

// List sizes are portrait and are swapped for a landscape setting. The index test also rejects
// everything when the list is empty, because size() - 1 is then -1.
void TfrmPageSetup::paperChosen(int index)
{
    // The last item is the user-defined paper, whose size stays as it is.
    if (index < 0 || index >= m_papers.size() - 1)
        return;
    const PaperInfo& p = m_papers[index];
    m_setting.PaperCode = p.code;
    m_setting.PaperWidth = p.width;
    m_setting.PaperHeight = p.height;
    if (m_setting.Orientation == 1)
        std::swap(m_setting.PaperWidth, m_setting.PaperHeight);
    drawPreview();
}

// Width and height are swapped only when the orientation really changes, so a repeated toggle to
// the same orientation cannot swap them twice.
void TfrmPageSetup::orientationChosen(bool landscape)
{
    if (m_filling)
        return;
    const int o = landscape ? 1 : 0;
    if (o != m_setting.Orientation) {
        m_setting.Orientation = o;
        std::swap(m_setting.PaperWidth, m_setting.PaperHeight);
    }
    drawPreview();
}

// The sheet is fitted into the 140 by 140 label, starting 130 pixels high. Portrait A4 (2100 by
// 2970) gives a width of 91, which fits. Landscape A4 (2970 by 2100) gives 183, then 155 at a
// height of 110, then 127 at 90, where it stops. The max(1, ...) keeps a zero size from dividing
// by zero. The loop also stops at a height of 20 or less, even if the sheet is still too wide.
void TfrmPageSetup::drawPreview()
{
    const QSize box = imgPreview->size();
    QPixmap pm(box);
    pm.fill(palette().color(QPalette::Window));
    double w = std::max(1, m_setting.PaperWidth), h = std::max(1, m_setting.PaperHeight);
    // The sheet's height shrinks in steps until its scaled width fits.
    int sheetH = box.height() - 10;
    int sheetW = int(w * sheetH / h);
    while (sheetW > box.width() - 10 && sheetH > 20) {
        sheetH -= 20;
        sheetW = int(w * sheetH / h);
    }
    // Centres the sheet. The grey shadow, offset 6 pixels, is filled before the white sheet, so
    // the sheet covers it.
    const QRect sheet((box.width() - sheetW) / 2, (box.height() - sheetH) / 2, sheetW, sheetH);
    QPainter p(&pm);
    p.fillRect(sheet.translated(6, 6), Qt::gray);
    p.fillRect(sheet, Qt::white);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    const double k = sheetW / w * 10.0; // pixels per millimetre
    // The margins are in millimetres, and the dotted margin frame is set in a further 2 pixels.
    // For portrait A4, k = 91 / 2100 * 10, about 0.433, so a 20 mm margin is drawn 8 + 2 pixels
    // inside the sheet edge.
    p.drawRect(sheet.adjusted(int(m_setting.MarginLeft * k) + 2, int(m_setting.MarginTop * k) + 2,
                              -int(m_setting.MarginRight * k) - 2, -int(m_setting.MarginBottom * k) - 2));
    p.end();
    imgPreview->setPixmap(pm);
}

// Undoes the orientation swap, so ApplyTemplatePaper gets portrait sizes, passed height first and
// then width, together with the orientation. The bin becomes the device mode's default source.
QString TfrmPageSetup::apply()
{
    const QString name = cmbPrinterNames->currentText();
    TPRPrinterList& pl = printers();
    pl.selectPrinter(name);
    // Width and height of the setting are as seen in its orientation.
    int w = m_setting.PaperWidth, h = m_setting.PaperHeight;
    if (m_setting.Orientation == 1)
        std::swap(w, h);
    pl.ApplyTemplatePaper(qint16(m_setting.PaperCode), qint16(h), qint16(w),
                          m_setting.Orientation == 1 ? kLandscape : kPortrait);
    pl.deviceMode().defaultSource = qint16(m_setting.Bin);
    // A margin below what the printer can reach is asked about.
    QPrinter printer;
    pl.configure(printer);
    const QMarginsF min = printer.pageLayout().minimumMargins();
    // Converts the printer's minimum margins to millimetres through a portrait layout of the same
    // page size, so they compare directly with the setting's millimetre margins.
    const QMarginsF mm = QPageLayout(printer.pageLayout().pageSize(), QPageLayout::Portrait, min)
                             .margins(QPageLayout::Millimeter);
    if (m_setting.MarginLeft < mm.left() || m_setting.MarginTop < mm.top() ||
        m_setting.MarginRight < mm.right() || m_setting.MarginBottom < mm.bottom()) {
        DialogRequest r;
        r.message = QStringLiteral("2008");
        r.caption = QStringLiteral("2008");
        r.kind = DlgKind::Confirmation;
        r.buttons = {DlgButton::Yes, DlgButton::No};
        // Yes raises each margin to at least the printer's minimum, and No keeps the margins below
        // it. In both cases the printer name is returned.
        if (dialogHost().show(r) == DlgButton::Yes) {
            m_setting.MarginLeft = std::max(m_setting.MarginLeft, mm.left());
            m_setting.MarginTop = std::max(m_setting.MarginTop, mm.top());
            m_setting.MarginRight = std::max(m_setting.MarginRight, mm.right());
            m_setting.MarginBottom = std::max(m_setting.MarginBottom, mm.bottom());
        }
    }
    return name;
}

} // namespace sp::report
