#pragma once
#include "admin/UserRights.h"
#include "framework/Base.h"

#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace sp {

// "用户权限设置": per user and function, what the user may do (one check
// column per right), and the user's viewing flags. Users on the left with the
// modules below them; the flags above the function tree on the right. The
// reading and writing lives in admin/UserRights.h.
class TfrmBasUserRight : public TfrmBaseSingle {
    Q_OBJECT
public:
    explicit TfrmBasUserRight(QWidget* parent = nullptr);
    ~TfrmBasUserRight() override;

    // Tree column of a right (kRightColumns order); column 0 is the function.
    static int columnOfRight(int right) { return right + 1; }

    // Commands, also for tests.
    bool selectUser(int row); // stores a pending flag edit first; false when it stays
    bool selectModule(int row);
    void first();
    void prior();
    void next();
    void last();
    void checkAll(bool on);               // "全选" / "全清"
    void checkColumn(int right, bool on); // one right column
    bool save();                          // the rights of the tree
    bool saveAll();                       // "保存": the flags and the tree, then says so
    void copyFromUser();                  // "复制权限"
    void resetPassword();                 // "重置口令"
    void returnToRoot();                  // "返回根目录"

    int currentUserRow() const { return m_userRow; }
    int currentModuleRow() const { return m_moduleRow; }
    bool flagsPending() const;
    bool treeModified() const;
    // The tree's rights in tree order (depth first).
    QList<userrights::FunctionRight> treeRights() const;

    QTableWidget* dbgUser = nullptr;
    QTableWidget* dbgModule = nullptr;
    QTreeWidget* tvFunction = nullptr;
    QLineEdit* edtFlag = nullptr;
    QCheckBox* chkIsManager = nullptr;
    QCheckBox* chkViewPurPrice = nullptr;
    QCheckBox* chkViewCstPrice = nullptr;
    QCheckBox* chkViewSalPrice = nullptr;
    QCheckBox* chkViewOthersBill = nullptr;
    QPushButton* btnResetPassword = nullptr;
    QAction* tbtFirst = nullptr;
    QAction* tbtPrior = nullptr;
    QAction* tbtNext = nullptr;
    QAction* tbtLast = nullptr;
    QAction* tbtSelectAll = nullptr;
    QAction* tbtClearAll = nullptr;
    QAction* tbtSave = nullptr;
    QAction* tbtCopy = nullptr;
    QAction* tbtClose = nullptr;
    QAction* pmReturnRoot = nullptr;

    // For tests: the user chosen by "复制权限" instead of the list dialog
    // (returns the user's fID, or 0 for cancel).
    static void setCopySourceChooser(std::function<int(const QList<userrights::User>&)> chooser);
    // For tests: the password typed twice in "重置口令" (empty for none),
    // or nothing for cancel.
    static void setPasswordPrompt(std::function<std::optional<QString>(const userrights::User&)> prompt);

protected:
    bool formCloseQuery() override;

private:
    userrights::Actor actor() const;
    userrights::UserFlags panelFlags() const;
    void showFlags(const userrights::UserFlags& f);
    void reloadUsers(int keepID);
    void reloadModules();
    void rebuildTree();
    bool storePendingFlags();
    bool settleTree(); // asks to save a modified tree; false to stay
    void updateActions();
    void headerClicked(int section);
    bool guarded(const std::function<void()>& fn);

    QList<userrights::User> m_users;
    QList<userrights::Module> m_modules;
    QList<userrights::FunctionRight> m_loaded;
    int m_userRow = -1;
    int m_moduleRow = -1;
    bool m_filling = false;
};

} // namespace sp
