#pragma once
#include "framework/Base.h"

class QToolButton;

namespace sp {

class DataSet;
class DBGrid;

// "在线用户": who is signed in where, with the means to remove entries.
// Removing a row does not stop that user's program; the row comes back at
// that user's next login. Closing only hides the window.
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

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    DataSet* m_query;
    DBGrid* m_grid;
};

} // namespace sp
