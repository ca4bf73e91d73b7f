#pragma once
#include "framework/Base.h"
#include "platform/DbError.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QToolBar;
class QToolButton;

namespace sp {
class DataSet;
class DataSource;
class TfrmSearch;
namespace report {
class TPRClass;
class TPRExecute;
class ReportDataSource;
} // namespace report

// The base of every master-data window: one table edited through one main
// query (QBaseInfo) with a tool bar of record actions. New rows get the next
// free key of TableName from the client (retried when another user took it
// meanwhile), each post and delete reaches the server at once, a delete the
// database refuses for a row still referred to says "已经使用，不能删除", and
// closing with unsaved changes asks first.
//
// A derived window builds its edit controls in ClientArea, gives QBaseInfo
// its select, sets TableName, and then calls FormCreate().
class TfrmInfoBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmInfoBase(QWidget* parent = nullptr);
    ~TfrmInfoBase() override;

    // Permission switches; InitRights turns them on, derived windows may
    // turn some off.
    bool CanNew = true, CanModify = true, CanDelete = true, CanBrowse = true, CanPrint = true;
    // The table whose fID is assigned on insert; empty: the key is left to
    // the server or to the window.
    QString TableName;

    DataSet* QBaseInfo;
    DataSource* dsBaseInfo;
    DataSet* QReportFile;
    std::unique_ptr<report::TPRClass> PRClass1;
    report::TPRExecute* PRExecute1;

    QToolBar* ToolBar;
    QWidget* ClientArea;
    QToolButton* btnPrint;
    QAction *acNew, *acModify, *acDelete, *acSave, *acCancel, *acFirst, *acPrior, *acNext, *acLast, *acFind,
        *acFilter, *acPrint, *acExit, *acRefresh;
    QAction *pmPreview, *pmDesigner;

    virtual void InitRights();

    // Action handlers (derived windows call them as their inherited step).
    virtual void acNewExecute();
    void acModifyExecute();
    virtual void acDeleteExecute();
    // Posts a pending change; false when it stayed unsaved (the user was told why).
    bool acSaveExecute();
    void acCancelExecute();
    virtual void acFindExecute();
    void acRefreshExecute();
    void pmPreviewClick();
    void pmDesignerClick();

    // Runs the action enabling of the tool bar (on every state and data change).
    virtual void dsBaseInfoStateChange();
    // Whether the window may close: asks "是否保存当前的修改？" while editing.
    bool CheckSaved();

    // Shows btnPrint with its two commands.
    void showPrintButton(bool on);

    // The search dialog used by Find; created on first use. Tests answer it
    // through setSearchHook.
    using SearchHook = std::function<bool(TfrmSearch& dlg)>;
    static void setSearchHook(SearchHook hook);

    // The default print template of a list with `fields` columns: a title
    // line and a sub-title line over the whole width, then four plain lines.
    static QByteArray defaultTemplate(int fields, report::TPRClass& model);

protected:
    // Runs a command of the window: a silent abort ends it, a refusal of the
    // data set or the database is shown; the window stays usable either way.
    void runCommand(const std::function<void()>& fn);

    // Creation: the rights, then the query opened (or the actions set when
    // the window opened it already).
    void FormCreate();
    void formShow() override;
    bool formCloseQuery() override;

    // Data-set events of the base; a derived window wraps them.
    virtual bool QBaseInfoBeforePost();
    virtual void QBaseInfoAfterPost();
    // Puts a row just added or re-coded where the list's own order (the
    // "order by" of its select) has it, the row staying current.
    void keepListOrder();
    // A refused delete: a reference still pointing at the row says so.
    void QBaseInfoDeleteError(const DbError& error);

private:
    void buildActions();
    // Runs fn with the main query bound as "主表" for the preview or the designer.
    void withMainQueryBound(const std::function<void()>& fn);
    void openReportFile();
    QByteArray currentTemplate() const;
    std::unique_ptr<report::ReportDataSource> m_mainSource;
    QAction* m_printAction = nullptr;
    TfrmSearch* m_search = nullptr;
};

} // namespace sp
