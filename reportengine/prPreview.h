#pragma once
// The preview window "打印预览": pages of a run shown one at a time from
// their page streams, paging, zoom, printing the current page or a range,
// and the edit-template command. The same window, never shown, prints all
// pages when a caller prints directly.
#include "reportengine/prPageStream.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace sp::report {

class TPRControl;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // Set by the caller before ShowOrPrint.
    void setEnableEdit(bool enable) { m_enableEdit = enable; }
    void setPrintMode(int mode);
    // The template the edit command opens (for the caption and the designer).
    void setTemplateFile(const QString& path);
    void setTemplateBlob(const QString& fieldLabel);
    // Opens the designer on the template and regenerates; returns the new
    // pages, or nullptr when nothing changed. Without a handler the command
    // says the designer is not available yet.
    std::function<const PageSource*()> editHandler;
    // "导出Excel" exports the pages edtFrom..edtTo through this handler (the
    // spreadsheet export lives above the engine); without it the button is off.
    std::function<void(const PageSource& pages, int from, int to)> exportHandler;

    // Shows the window modally over the pages, or prints them all without
    // showing it. With no pages it does nothing.
    void ShowOrPrint(const PageSource* pages, bool print);

    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    int zoom() const { return m_zoom; }
    TPRControl* grid() const { return m_grid; }

    // Commands, also bound to the buttons.
    void first();
    void prior();
    void next();
    void last();
    void zoomBy(int delta);
    void setZoom(int percent);
    void fit();
    void scaleChosen(int index);
    bool printRange();   // edtFrom .. edtTo
    bool printCurrent(); // the page in edtFrom
    void cancelPrint();
    void editTemplate();
    bool exportRange(); // edtFrom .. edtTo through exportHandler
    // How many pages the last print put out.
    int lastPrinted() const { return m_lastPrinted; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentPage();
    void applyZoom(int percent);
    bool readPage(QLineEdit* edit, int& page);
    bool print(int from, int to);

    const PageSource* m_pages = nullptr;
    int m_pageCount = 1;
    int m_currentPage = 1;
    int m_zoom = 100;
    bool m_enableEdit = false;
    bool m_showingStreams = false;
    bool m_cancel = false;
    bool m_printing = false;
    int m_lastPrinted = 0;
    bool m_templateIsBlob = false;
    QString m_templatePath;
    QString m_templateField;

    TPRControl* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_status = nullptr;
    QToolButton *m_btnFirst, *m_btnPrior, *m_btnNext, *m_btnLast, *m_btnPrintCur, *m_btnZoomOut, *m_btnZoomIn,
        *m_btnFit, *m_btnEdit, *m_btnPrint, *m_btnCancel, *m_btnClose, *m_btnExcel;
    QComboBox* m_cboScale = nullptr;
    QLineEdit* m_edtFrom = nullptr;
    QLineEdit* m_edtTo = nullptr;
};

} // namespace sp::report
