#pragma once
#include "accountdb/UpgradeTasks.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace sp {

// "数据升级": upgrade tasks from a task file run once each against the account
// database (accountdb/UpgradeTasks.h), SQL typed by hand, and the clearing of
// business and master data through the clearing procedures. Every clearing
// is asked for, naming what goes, and offers a backup first.
// Administrators only.
class TfrmSqlExecute : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSqlExecute(QWidget* parent = nullptr);
    ~TfrmSqlExecute() override;

    // Commands, also for tests.
    bool openTaskFile(const QString& path); // "打开文件(&O)" after its dialog
    void setCurrentTask(int row);
    int currentTask() const;
    upgrade::RunResult runAutomatic(); // "执行(&E)" of 自动升级, from the current task
    bool runManual();                  // "执行(&E)" of 手动升级
    bool clearBaseData();              // "清除基础资料"
    bool clearRange();                 // "清除日期范围内数据"
    bool clearAll();                   // "清除所有业务数据"
    bool refreshStock();               // "更新最新库存"

    // "@Period" of the range clear: begin and end as yyyyMMdd, 16 digits.
    QString rangePeriod() const;
    static QString allPeriod(const QDate& today);

    const QList<upgrade::Task>& tasks() const { return m_tasks; }
    const QString& taskFile() const { return m_taskFile; }

    QDateEdit* dtpBegDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QTableWidget* grdTask = nullptr;
    QPlainTextEdit* memSql = nullptr; // the current task's fSql
    QPlainTextEdit* Memo1 = nullptr;  // the manual SQL
    QLabel* lblWarning = nullptr;
    QPushButton* btnDelInfo = nullptr;
    QPushButton* btnDelRange = nullptr;
    QPushButton* btnDelAll = nullptr;
    QPushButton* btnStock = nullptr;
    QPushButton* btnAutoRun = nullptr;
    QPushButton* btnOpenFile = nullptr;
    QPushButton* btnManualRun = nullptr;

private:
    void fillGrid();
    bool confirmClearing(const QString& what);
    bool runClearing(const QString& procedure, const QString& period, const QString& what);

    QList<upgrade::Task> m_tasks;
    QString m_taskFile;
};

} // namespace sp
