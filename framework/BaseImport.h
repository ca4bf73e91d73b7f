#pragma once
#include "framework/Base.h"

#include <QVariantList>
#include <QVariantMap>
#include <functional>

class QAction;
class QSplitter;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace sp {
class DataSet;
class DataSource;
class DBGrid;

// The pick dialog: source headers in one grid, the lines of the current
// header in the other, "导入" to take them. A derived dialog sets the header
// query (with its values bound) and the line query, whose one "?" is the
// current header's fID, then calls openQueries(). The caller shows it with
// run() and, on true, reads currentHeader() and chosenLines(): the lines
// selected, in the order they were selected, or every line when none is.
class TfrmBaseImport : public TfrmBaseSingle {
    Q_OBJECT
public:
    explicit TfrmBaseImport(QWidget* parent = nullptr);
    ~TfrmBaseImport() override;

    DataSet *QMaster, *QDetail;
    DataSource *dsMaster, *dsDetail;
    DBGrid *dbgMaster, *dbgDetail;
    QToolBar* ToolBar;
    QAction *acFirst, *acPrior, *acNext, *acLast, *acImport, *acExit;

    // The header query and its bound values; the line query takes the
    // header's fID as its one "?" and gets " order by fSeq" when it names no order.
    void setMasterSql(const QString& sql, const QVariantList& params = {});
    void setDetailSql(const QString& sql);
    // Opens the headers unless open (which opens the lines of the first).
    void openQueries();

    void acFirstExecute();
    void acPriorExecute();
    void acNextExecute();
    void acLastExecute();
    void acImportExecute(); // chooses: modal result OK
    void acExitExecute();   // cancels
    // Keeps the actions in step with the headers.
    void updateActions();

    // The current header (column -> value); empty when there is none.
    QVariantMap currentHeader() const;
    // Rows of QDetail the user selected, in selection order (empty when none is).
    QList<int> selectedDetailRows() const;
    // Selects lines as the user does with Ctrl+click, in this order.
    void selectDetailRows(const QList<int>& rows);
    // The selected lines, or every line of the header when none is selected.
    QList<int> chosenRows() const;
    QList<QVariantMap> chosenLines() const;

    // Shows the dialog modally; true when the user chose ("导入").
    bool run();
    // Tests answer the dialog instead of a user: the hook gets the dialog
    // (queries open) and returns whether it was chosen. Empty restores the user.
    using RunHook = std::function<bool(TfrmBaseImport& dlg)>;
    static void setRunHook(RunHook hook);

protected:
    // For the dialog with pages: the grids go on `page` instead of the dialog.
    TfrmBaseImport(QWidget* parent, bool onPage);
    // Where the grids sit: the dialog itself, or the first page.
    QWidget* gridHost() const { return m_gridHost; }
    QVBoxLayout* mainLayout() const { return m_layout; }
    // The page control of the dialog with pages (nullptr otherwise).
    QTabWidget* pageControl() const { return m_pages; }
    // The place between the tool bar and the grids (filter boxes).
    QWidget* pnlTop;
    virtual void QMasterAfterOpen();
    virtual void dsMasterDataChange();

private:
    void build(bool onPage);
    void openDetail();
    QString m_detailSql;
    QVariant m_detailKey;
    QWidget* m_gridHost = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_pages = nullptr;
};

} // namespace sp
