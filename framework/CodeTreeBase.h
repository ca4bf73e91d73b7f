#pragma once
#include "framework/InfoBase.h"

#include <QList>

class QPushButton;
class QSplitter;
class QLabel;

namespace sp {
class DBEdit;
class TkvDBTreeView;

// What sets one classification window apart from the others: its table and
// tree source, its kind, its queries, its extra fields and its messages.
struct CodeTreeDef {
    QString formName; // "frmBasStore"
    QString caption;
    QString tableName; // also the table of the child check and the child-code rule
    QString dataName;  // the tree's rows
    QString kind;      // "C" or "P" where the table holds both, else empty
    bool hasParentCode = true;
    bool hasFlag = true; // rows marked "X" are hidden
    // Duplicate codes are tested per kind (types) or over both kinds (areas).
    bool uniquePerKind = true;
    QString btnParent, btnSelf, btnChild;
    QString msgCodeEmpty, msgNameEmpty, msgCodeRepeat;
    // "select 1 from ... where <column> = ?": a row found means the entry is in use.
    QString usageSql;
    QString msgInUse;
    struct Extra {
        QString field, label, name; // name: the edit box's object name
    };
    QList<Extra> extras = {};
    // acNew stays on while editing, so the tree actions do too (all but item types).
    bool forceNewEnabled = true;
    // Columns set on every new record besides fCp (departments: fStatus on).
    QList<QPair<QString, QVariant>> defaults = {};
    // The item-type tree offers "设为基类" in its pop-up menu.
    bool baseClassMenu = false;
    // A condition every listed entry meets (the chart of accounts leaves the
    // bank accounts out); plain SQL over the table's columns, no user text.
    QString filter = {};
};

// A code-tree window: the tree of entries on the left and the one selected
// entry on the right; add a top-level entry, make an entry top-level, add a
// child whose code follows the parent's, refuse deleting entries that have
// children or are in use.
class TfrmCodeTreeBase : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmCodeTreeBase(QWidget* parent = nullptr);
    ~TfrmCodeTreeBase() override;

    TkvDBTreeView* kvTree;
    QAction *acParent, *acSelf, *acChild;
    QPushButton *bbtParent, *bbtSelf, *bbtChild;
    DBEdit *edtCode, *edtName, *edtNotes;
    QList<DBEdit*> extraEdits;
    QAction* pmBaseClass = nullptr; // "设为基类" (item types)

    // The record last shown or inserted from.
    qint64 CurID = 0, CurParentID = 0;
    QString CurParentCode, CurCode;

    const CodeTreeDef& definition() const { return m_def; }

    void acParentExecute();
    void acSelfExecute();
    void acChildExecute();
    void kvTreeChange();
    void acDeleteExecute() override;
    // Finds among all entries of the kind, not just the one shown; the tree
    // follows the record found, and choosing a node ends the find.
    void acFindExecute() override;
    void dsBaseInfoStateChange() override;

    // The select of the whole kind, and of one entry (its fID bound).
    QString listSql() const;
    QString singleSql() const;
    QVariantList kindParams() const;
    // Locks the entry's row until the end of the transaction; false when it is gone.
    bool lockEntry(qint64 id);
    bool hasChildren(qint64 id);

    // The pane under the buttons, for windows that add controls of their own.
    QWidget* editPane() const { return m_pane; }

protected:
    // Builds the edit pane, the tree and the queries from the definition and runs
    // the base creation. Derived windows call it from their constructor.
    void setup(const CodeTreeDef& def);
    bool QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;

private:
    void fillCache();
    // Puts the tree's highlight on the record shown, without re-reading it.
    void followRecord();
    // The kind's entries, or (single) the one whose fID is bound last.
    QString selectSql(bool single) const;
    DBEdit* addField(const QString& field, const QString& label, const QString& name, int row, bool required);
    CodeTreeDef m_def;
    QWidget* m_pane = nullptr;
    QSplitter* m_splitter = nullptr;
    bool m_afterPostRunning = false;
    bool m_followingRecord = false;
};

} // namespace sp
