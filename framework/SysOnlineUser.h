#pragma once
#include "framework/Base.h"

class QToolButton;

namespace sp {

class DataSet;
class DBGrid;

// "在线用户": one row per running program that is signed in (login,
// computer, program start, server process), with the means to end a
// session: the program is then signed out and keeps its user's unsaved
// windows for a new sign-in. Closing only hides the window.
class TfrmSysOnlineUser : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSysOnlineUser(QWidget* parent = nullptr);
    ~TfrmSysOnlineUser() override;

    DataSet* QOnlineUser() const { return m_query; }
    DBGrid* grid() const { return m_grid; }

    void refreshUsers(); // "刷新用户"
    void endCurrent();   // "终止程序"
    void endAll();       // "终止全部"
    void liftLockouts(); // "解除锁定": logins locked after wrong passwords

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    DataSet* m_query;
    DBGrid* m_grid;
};

} // namespace sp
