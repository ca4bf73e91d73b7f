#pragma once
// The designer's two settings dialogs: "设置" (report settings, printer and
// margins of a template) and "页面设置" (printer, paper, orientation, source).
#include "reportengine/prPrinter.h"
#include "reportengine/prReport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace sp::report {

class TfrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetting(QWidget* parent = nullptr);

    // Fills the controls from the grid and the selected printer.
    void loadFrom(const TPRClass& doc);
    // Applies the controls to the grid, in the order of the controls; a
    // "每页最大明细行数" that is not a number is told and leaves the grid
    // unchanged. On success the page size follows the chosen printer.
    bool applyTo(TPRClass& doc);

    QLineEdit* edtDataLine;
    QCheckBox* chkAddSpace;
    QComboBox* cboGroupField;
    QComboBox* cboPagedField;
    QCheckBox* chkGroupFieldSum;
    QComboBox* cboPrinter;
    QComboBox* cboPaper;
    QLineEdit* edtWidth;
    QLineEdit* edtHeight;
    QSpinBox* LeftMargin;
    QSpinBox* TopMargin;
    QSpinBox* RightMargin;
    QSpinBox* BottomMargin;

private:
    void printerChanged();
    void choosePaper();
};

// The page setting the "页面设置" dialog edits.
struct TPRPageSetting {
    QString Title;
    int PaperCode = 9;
    int PaperWidth = 2100; // tenths of a millimetre
    int PaperHeight = 2970;
    int Orientation = 0; // 0 portrait, 1 landscape
    int Bin = 7;
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    int Copies = 1;
    bool PrintToPrevPage = false, DoublePass = false, PrintVisible = false, PrintBackColor = false,
         AutoPageLength = false;
};

class TfrmPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPageSetup(QWidget* parent = nullptr);

    // On show: Copies 1, all printers listed, the template's printer chosen.
    void setup(const QString& templatePrinter, const TPRPageSetting& setting);
    TPRPageSetting setting() const { return m_setting; }
    // OK: selects the chosen printer and applies paper, orientation and bin.
    // Returns the printer name the template should store.
    QString apply();

    QComboBox* cmbPrinterNames;
    QComboBox* cmbPaperNames;
    QRadioButton* rbPortrait;
    QRadioButton* rbLandscape;
    QLineEdit* edtTitle;
    QListWidget* lstBinNames;
    QLabel* imgPreview;

private:
    void printerChanged();
    void paperChosen(int index);
    void orientationChosen(bool landscape);
    void drawPreview();

    TPRPageSetting m_setting;
    QList<PaperInfo> m_papers;
    QList<BinInfo> m_bins;
    bool m_filling = false;
};

} // namespace sp::report
