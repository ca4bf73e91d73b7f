#pragma once
// The template designer "打印模板": a page in design view with rulers, menus,
// tool bars and a cell panel, editing a template file or a template kept in a
// database field.
#include "reportengine/prControl.h"
#include "reportengine/prReport.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace sp::report {

class TprRuler;

// Where a template kept in a database field goes when it is saved. The shell
// implements it over its data set (edit, write the bytes, post); the engine
// knows nothing about data sets.
class TemplateBlobTarget {
public:
    virtual ~TemplateBlobTarget() = default;
    // The field's display label, for the caption.
    virtual QString label() const = 0;
    virtual bool store(const QByteArray& bytes, QString* error) = 0;
};

// A blob target from two callables.
class FunctionBlobTarget : public TemplateBlobTarget {
public:
    FunctionBlobTarget(QString label, std::function<bool(const QByteArray&, QString*)> store)
        : m_label(std::move(label)), m_store(std::move(store))
    {
    }
    QString label() const override { return m_label; }
    bool store(const QByteArray& bytes, QString* error) override { return m_store(bytes, error); }

private:
    QString m_label;
    std::function<bool(const QByteArray&, QString*)> m_store;
};

// One bound data source as the data-field picker offers it.
struct DataFieldDef {
    QString binding;   // "主表"
    QString component; // the data set's name on the form
    QStringList fieldNames;
    QStringList fieldLabels; // same order; an empty label shows the name
};

// The grid in design view: selection, boundary drags, floating cells.
class TPRDesignControl : public TPRControl {
    Q_OBJECT
public:
    explicit TPRDesignControl(QWidget* parent = nullptr);

    // "新增移动单元格" is down: the next click on free page space adds one.
    bool addingMoveCell = false;
    // A boundary or floating cell being dragged.
    bool dragging() const { return m_drag != Drag::None; }

signals:
    void cellPressed(TReportCell* cell);
    void moveCellPressed(TPRMoveCell* cell);
    void nothingPressed();
    void moveCellAdded(TPRMoveCell* cell);
    void mouseAt(const QPoint& pagePoint);
    void changed();
    void cellMenuRequested(const QPoint& globalPos);
    void moveCellMenuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Drag { None, Line, Column, MoveBottom, MoveTop, MoveRight, MoveLeft, MoveWhole };
    void hoverCursor(const QPoint& page);
    TReportCell* bottomEdgeAt(const QPoint& page) const;
    TReportCell* rightEdgeAt(const QPoint& page) const;

    Drag m_drag = Drag::None;
    TReportCell* m_dragCell = nullptr;
    TPRMoveCell* m_dragMove = nullptr;
    QPoint m_pressPage;
    PRRect m_moveStart;
    qint32 m_guide = -1; // the dotted line of a boundary drag, page pixels
};

class TfrmDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDesigner(QWidget* parent = nullptr);
    ~TfrmDesigner() override;

    TPRClass& model() { return m_grid->model(); }
    const TPRClass& model() const { return m_grid->model(); }
    TPRDesignControl* grid() const { return m_grid; }

    // --- Opening and saving.
    // Loads a .prt file: caption and FilePath become the path (FilePath not
    // in blob mode), the file goes to the top of the recent list, zoom 100.
    bool openFile(const QString& path);
    // Edits a template kept in a field; saving stores it through the target
    // (not owned, must outlive the designer).
    bool openBlob(const QByteArray& bytes, TemplateBlobTarget* target);
    // The save command: the file, a new file asked for, or the field.
    bool save();
    bool saveAs(const QString& path);
    // The close command ("确实要关闭文件吗？" first).
    bool closeFile();

    QString filePath() const { return m_filePath; }
    bool blobMode() const { return m_blobTarget != nullptr; }
    bool isSaved() const { return m_saved; }
    int zoom() const { return model().Zoom; }
    int target() const { return m_target; }
    TReportCell* currentCell() const { return m_currentCell; }

    void setDataFieldDefs(const QList<DataFieldDef>& defs) { m_fieldDefs = defs; }
    const QList<DataFieldDef>& dataFieldDefs() const { return m_fieldDefs; }

    // --- The recent-file list (section "RecentFile" of prReport.ini).
    void setSettingsFile(const QString& path) { m_settingsFile = path; }
    QString settingsFile() const;
    // Keys "1".. in order, after paths of missing files were dropped.
    QStringList recentFiles();
    void rebuildRecentMenu();

    // --- Hooks for whoever drives the window without a user (tests).
    // Runs a dialog modally; returns whether it was accepted.
    std::function<bool(QDialog* dialog)> execDialog;
    // Asks for a file: caption, filter, whether it is for saving. Empty when
    // cancelled.
    std::function<QString(const QString& caption, const QString& filter, bool save)> chooseFile;

    QAction* action(const QString& objectName) const;
    QLineEdit* contentBox() const { return m_edtContent; }
    QComboBox* formatBox() const { return m_cboFormat; }
    QSpinBox* spacingBox() const { return m_spnSpacing; }
    TprRuler* horizontalRuler() const { return m_hRuler; }
    TprRuler* verticalRuler() const { return m_vRuler; }
    QLabel* statusLabel() const { return m_status; }

    // Commands.
    void newTable();
    void setZoom(int percent);
    void applyToolbarFont();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildActions();
    QMenuBar* buildMenus();
    void buildToolBars(class QVBoxLayout* layout);
    void buildCellPanel(class QVBoxLayout* layout);
    QAction* addAction(const char* name, const QString& text, std::function<void()> slot,
                       const QKeySequence& key = {});
    bool runDialog(QDialog* d);
    // The floating cell the last press hit, when that is what commands act on.
    TPRMoveCell* floatingTarget() const { return m_target == 2 ? model().CurrentMoveCell : nullptr; }
    void tell(const QString& message, const QString& caption, int kind);
    bool needSelection();
    void edited(); // Saved := 0, layout, repaint, selection remains valid
    void afterLoad(const QString& caption);
    void addRecent(const QString& path);
    bool writeFile(const QString& path);
    void clearCurrent();
    void validateCurrent();
    // The tool bar and cell panel showing a cell's (or floating cell's) text settings.
    void showTextState(qint32 horz, qint32 vert, const LogFont& font, bool printText, const QString& text,
                       const QString& format);
    void showCellState(TReportCell* cell);
    void showMoveCellState(TPRMoveCell* cell);
    void updateRulers();

    // Command handlers.
    void cmdOpen();
    void cmdDeleteTable();
    void cmdBorders();
    void cmdDiagonals();
    void cmdFont();
    void cmdColors();
    void cmdTextColor(bool back);
    void cmdAlignment();
    void cmdSplit();
    void cmdDataField();
    void cmdPicture(bool clear);
    void cmdBackground(bool clear);
    void cmdPrintSetting();
    void cmdPageSetup();
    void cmdAddPaper();
    void cmdPrint();
    void contentEdited(const QString& text);
    void formatChosen(const QString& format);
    void functionChosen(int index);
    void spacingChanged(int value);

    TPRDesignControl* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    TprRuler* m_hRuler = nullptr;
    TprRuler* m_vRuler = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_posStatus = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_cellMenu = nullptr;
    QMenu* m_moveMenu = nullptr;
    QLineEdit* m_edtContent = nullptr;
    QComboBox* m_cboFormat = nullptr;
    QComboBox* m_cboFunctions = nullptr;
    QComboBox* m_cboFontName = nullptr;
    QComboBox* m_cboFontSize = nullptr;
    QSpinBox* m_spnSpacing = nullptr;
    QActionGroup* m_horzGroup = nullptr;
    QActionGroup* m_vertGroup = nullptr;

    QString m_filePath;
    TemplateBlobTarget* m_blobTarget = nullptr;
    QList<DataFieldDef> m_fieldDefs;
    bool m_saved = true;
    int m_target = 0; // 1 a grid cell, 2 a floating cell, 0 nothing
    TReportCell* m_currentCell = nullptr;
    QString m_settingsFile;
    bool m_showing = false; // the toolbar is being filled from a cell
};

} // namespace sp::report
