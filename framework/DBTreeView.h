#pragma once
#include <QPointer>
#include <QTreeWidget>

class QMenu;

namespace sp {
class DataSet;

// The three texts each node carries: its key, its parent's key and its text.
struct TMyTree {
    QString ID;
    QString ParentID;
    QString Text;
};

// A tree view over a parent-linked table: every row whose parent key is 0 is a
// top-level node, and each row hangs under the row its parent key names;
// siblings in code order. Rows whose chain of parents never reaches 0 are not
// shown. The menu and double click change only what is shown.
class TkvDBTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TkvDBTreeView(QWidget* parent = nullptr);
    ~TkvDBTreeView() override;

    // Only the data set's connection is used.
    DataSet* DataSource = nullptr;
    QString DataName;
    QString NodeValue = QStringLiteral("fName");
    QString NodeID = QStringLiteral("fID");
    QString NodeParentID = QStringLiteral("fParentID");
    bool AutoExpand = false;

    // Clears the nodes and builds them again from DataName, reading the table
    // once. Throws DbError when the table cannot be read.
    void BuildTree();
    // A value of the selected node: the key for "" and "fID", the parent key
    // for "fParentID", the text for "fName"; empty for anything else or with
    // no node selected.
    QString GetNodeValue(const QString& name = {}) const;
    static TMyTree nodeRecord(const QTreeWidgetItem* item);
    // The node whose key is id, or nullptr.
    QTreeWidgetItem* findNode(const QString& id) const;
    bool selectNode(const QString& id);

    QMenu* AnPopMenu() const { return m_menu; }
    // The menu commands.
    void appendNode();
    void appendChildNode();
    void deleteNode();
    void modifyNode();
    void expandNodes();
    void collapseNodes();

    // The standard change event: the selected node changed.
signals:
    void OnChange(QTreeWidgetItem* node);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* makeItem(const TMyTree& rec);
    QMenu* m_menu;
};

} // namespace sp
