/*
 * An administrator-only window for upgrading and clearing the database. Automatic upgrade loads a
 * task file into m_tasks, shows each task's state as read from the database in grdTask, and runs
 * tasks from the selected row on through upgrade::runTasks, writing memos back to both m_tasks and
 * the file. Manual upgrade runs Memo1's text as one batch; selecting a task copies its SQL into
 * Memo1 and memSql. The three clearing buttons go through confirmClearing (two questions and an
 * optional backup) and then call a stored procedure on dm().stpTemp with the user and, where
 * needed, a "yyyyMMddyyyyMMdd" period.
 */
#include "admin/SqlExecute.h"

#include "accountdb/Backup.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmSqlExecute> kRegistrar(QStringLiteral("TfrmSqlExecute"));

enum TaskColumn { ColOrd, ColName, ColMemo, ColState };

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

upgrade::User currentUser()
{
    return {session().gUserID, session().gUserCode, session().gUserName};
}

} // namespace

TfrmSqlExecute::TfrmSqlExecute(QWidget* parent) : QWidget(parent)
{
    // Thrown before any widget is built, so a non-administrator gets a DbError (Refused) from
    // construction instead of a window.
    if (!session().gIsAdmin)
        throw DbError(QStringLiteral("只有系统管理员可以升级和清除数据"), DbError::Refused);
    setObjectName(QStringLiteral("frmSqlExecute"));
    // Opened in a tab as well, where nothing behind it paints.
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("数据升级"));
    // Any of the three close buttons therefore destroys the window, together with m_tasks.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期范围"), this));
    dtpBegDate = new QDateEdit(this);
    dtpBegDate->setObjectName(QStringLiteral("dtpBegDate"));
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setObjectName(QStringLiteral("dtpEndDate"));
    for (QDateEdit* d : {dtpBegDate, dtpEndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
        d->setCalendarPopup(true);
    }
    top->addWidget(dtpBegDate);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(dtpEndDate);
    btnDelInfo = button(this, QStringLiteral("清除基础资料"), "btnDelInfo");
    btnDelRange = button(this, QStringLiteral("清除日期范围内数据"), "btnDelRange");
    btnDelAll = button(this, QStringLiteral("清除所有业务数据"), "btnDelAll");
    btnStock = button(this, QStringLiteral("更新最新库存"), "btnStock");
    auto* btnClose = button(this, QStringLiteral("关闭(&C)"), "btnClose");
    for (QPushButton* b : {btnDelInfo, btnDelRange, btnDelAll, btnStock, btnClose})
        top->addWidget(b);
    top->addStretch(1);
    outer->addLayout(top);

    auto* split = new QSplitter(this);
    auto* manual = new QGroupBox(QStringLiteral("手动升级"), split);
    auto* ml = new QVBoxLayout(manual);
    auto* mb = new QHBoxLayout;
    btnManualRun = button(manual, QStringLiteral("执行(&E)"), "btnManualRun");
    auto* btnManualClose = button(manual, QStringLiteral("关闭(&C)"), "btnManualClose");
    mb->addWidget(btnManualRun);
    mb->addWidget(btnManualClose);
    mb->addStretch(1);
    ml->addLayout(mb);
    Memo1 = new QPlainTextEdit(manual);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ml->addWidget(Memo1, 1);

    auto* automatic = new QGroupBox(QStringLiteral("自动升级"), split);
    auto* al = new QVBoxLayout(automatic);
    auto* ab = new QHBoxLayout;
    btnAutoRun = button(automatic, QStringLiteral("执行(&E)"), "btnAutoRun");
    auto* btnAutoClose = button(automatic, QStringLiteral("关闭(&C)"), "btnAutoClose");
    btnOpenFile = button(automatic, QStringLiteral("打开文件(&O)"), "btnOpenFile");
    ab->addWidget(btnAutoRun);
    ab->addWidget(btnAutoClose);
    ab->addWidget(btnOpenFile);
    ab->addStretch(1);
    al->addLayout(ab);
    lblWarning = new QLabel(automatic);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblWarning->hide();
    al->addWidget(lblWarning);
    grdTask = new QTableWidget(0, 4, automatic);
    grdTask->setObjectName(QStringLiteral("grdTask"));
    grdTask->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("备注"), QStringLiteral("状态")});
    grdTask->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grdTask->horizontalHeader()->setStretchLastSection(true);
    grdTask->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTask->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTask->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTask->verticalHeader()->hide();
    al->addWidget(grdTask, 2);
    memSql = new QPlainTextEdit(automatic);
    memSql->setObjectName(QStringLiteral("memSql"));
    memSql->setReadOnly(true);
    al->addWidget(memSql, 1);
    split->addWidget(manual);
    split->addWidget(automatic);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);

    for (QPushButton* b : {btnClose, btnManualClose, btnAutoClose})
        connect(b, &QPushButton::clicked, this, &QWidget::close);
    connect(btnDelInfo, &QPushButton::clicked, this, &TfrmSqlExecute::clearBaseData);
    connect(btnDelRange, &QPushButton::clicked, this, &TfrmSqlExecute::clearRange);
    connect(btnDelAll, &QPushButton::clicked, this, &TfrmSqlExecute::clearAll);
    connect(btnStock, &QPushButton::clicked, this, &TfrmSqlExecute::refreshStock);
    connect(btnManualRun, &QPushButton::clicked, this, &TfrmSqlExecute::runManual);
    connect(btnAutoRun, &QPushButton::clicked, this, &TfrmSqlExecute::runAutomatic);
    connect(btnOpenFile, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), installDir(),
                                                          QStringLiteral("文件(*.db)"));
        if (!file.isEmpty())
            openTaskFile(file);
    });
    // currentCellChanged passes -1 when there is no current cell; setCurrentTask ignores that.
    connect(grdTask, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { setCurrentTask(row); });

    // Takes the first 10 characters of gLoginDate as an ISO date and falls back to the system date
    // when they do not parse; the default range then spans the 360 days up to that day.
    const QDate login = QDate::fromString(session().gLoginDate.left(10), Qt::ISODate);
    const QDate today = login.isValid() ? login : QDate::currentDate();
    dtpBegDate->setDate(today.addDays(-360));
    dtpEndDate->setDate(today);

    // The default task file is opened only when it exists; otherwise the grid starts empty until a
    // file is chosen.
    const QString defaultFile = installPath(QStringLiteral("升级.db"));
    if (QFileInfo::exists(defaultFile))
        openTaskFile(defaultFile);
}

TfrmSqlExecute::~TfrmSqlExecute() = default;

bool TfrmSqlExecute::openTaskFile(const QString& path)
{
    // Cleared before reading so that a failed read leaves an empty grid and no file name;
    // runAutomatic then does nothing because m_tasks is empty.
    m_tasks.clear();
    m_taskFile.clear();
    try {
        m_tasks = upgrade::readTaskFile(path);
        m_taskFile = path;
    } catch (const DbError& e) {
        fillGrid();
        ShowTip(e.message());
        return false;
    }
    fillGrid();
    // The warning label is shown only when orderWarning returns text.
    const QString warning = upgrade::orderWarning(m_tasks);
    lblWarning->setText(warning);
    lblWarning->setVisible(!warning.isEmpty());
    // Selecting row 0 fires currentCellChanged, which fills memSql and Memo1 with the first task's
    // SQL.
    if (!m_tasks.isEmpty())
        grdTask->setCurrentCell(0, 0);
    return true;
}

void TfrmSqlExecute::fillGrid()
{
    grdTask->setRowCount(int(m_tasks.size()));
    for (int i = 0; i < m_tasks.size(); ++i) {
        const upgrade::Task& t = m_tasks.at(i);
        QString state;
        try {
            // A task whose status cannot be read shows the error message as its state, and the
            // remaining rows still fill.
            state = upgrade::stateText(upgrade::statusOf(dm().adoERP, t));
        } catch (const DbError& e) {
            state = e.message();
        }
        const QStringList cells{t.ord, t.name, t.memo, state};
        for (int c = 0; c < cells.size(); ++c)
            grdTask->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
}

void TfrmSqlExecute::setCurrentTask(int row)
{
    if (row < 0 || row >= m_tasks.size())
        return;
    // Needed when called directly; from the signal the row is already current, so setCurrentCell
    // is skipped and the signal does not fire again.
    if (grdTask->currentRow() != row)
        grdTask->setCurrentCell(row, 0);
    memSql->setPlainText(m_tasks.at(row).sql);
    // Memo1 is editable, so a manual run uses the task's SQL as the user may have changed it.
    Memo1->setPlainText(m_tasks.at(row).sql);
}

int TfrmSqlExecute::currentTask() const
{
    return grdTask->currentRow();
}

upgrade::RunResult TfrmSqlExecute::runAutomatic()
{
    upgrade::RunResult r;
    // Runs from the selected task onward; with no selection or no tasks, it returns an empty
    // RunResult.
    const int from = currentTask();
    if (m_tasks.isEmpty() || from < 0)
        return r;
    // The memo is kept in m_tasks even when writing it to the file fails; that failure is only
    // logged, not shown.
    r = upgrade::runTasks(dm().adoERP, m_tasks, from, currentUser(), [this](int index, const QString& memo) {
        m_tasks[index].memo = memo;
        try {
            upgrade::writeMemo(m_taskFile, m_tasks.at(index).ord, memo);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("升级文件备注未能写入: ") + e.message());
        }
    });
    // Refilled so each task's state reflects the run.
    fillGrid();
    QStringList words;
    // The summary is joined with "，"; for example, 3 run and 1 skipped gives "执行 3 个，跳过已执行的 1 个".
    words << QStringLiteral("执行 %1 个").arg(r.ran.size());
    if (!r.skipped.isEmpty())
        words << QStringLiteral("跳过已执行的 %1 个").arg(r.skipped.size());
    if (!r.flagged.isEmpty())
        words << QStringLiteral("内容已改变未执行: %1").arg(r.flagged.join(QStringLiteral("、")));
    if (!r.ok()) {
        ShowTip(QStringLiteral("任务“%1”执行失败，升级已停止（该任务未做任何改动）：\n%2\n\n%3")
                    .arg(r.failedTask, r.error, words.join(QStringLiteral("，"))));
        // Moves the selection to the failed task by name; if several tasks share that name, the
        // last match wins.
        for (int i = 0; i < m_tasks.size(); ++i)
            if (m_tasks.at(i).name == r.failedTask)
                grdTask->setCurrentCell(i, 0);
    } else {
        ShowTip(QStringLiteral("数据升级完毕：%1").arg(words.join(QStringLiteral("，"))));
    }
    return r;
}

bool TfrmSqlExecute::runManual()
{
    const QString sql = Memo1->toPlainText();
    if (sql.trimmed().isEmpty())
        return false;
    try {
        // runBatch returns the affected row count, which the tip reports.
        const qint64 n = upgrade::runBatch(dm().adoERP, sql);
        ShowTip(QStringLiteral("数据升级完毕，%1 行受影响").arg(n));
        return true;
    } catch (const DbError& e) {
        ShowTip(QStringLiteral("数据更新失败：%1").arg(e.message()));
        return false;
    }
}

QString TfrmSqlExecute::rangePeriod() const
{
    // The period is the begin date's yyyyMMdd followed by the end date's, 16 characters in all, as
    // runClearing passes in @Period.
    return dtpBegDate->date().toString(QStringLiteral("yyyyMMdd")) +
           dtpEndDate->date().toString(QStringLiteral("yyyyMMdd"));
}

QString TfrmSqlExecute::allPeriod(const QDate& today)
{
    // The fixed start 19000101 makes the period cover everything up to today.
    return QStringLiteral("19000101") + today.toString(QStringLiteral("yyyyMMdd"));
}

// Asks before anything goes, then offers a backup of everything as it is.
bool TfrmSqlExecute::confirmClearing(const QString& what)
{
    if (!AskYesNo(QStringLiteral("将%1。\n此操作不能撤销，是否继续?").arg(what)))
        return false;
    // Answering No to the backup still proceeds with the clearing; only a failed backup stops it.
    if (!AskYesNo(QStringLiteral("清除前是否先备份数据?")))
        return true;
    // The backup goes to the install directory, stamped to the minute, so two clearings in the
    // same minute use the same file name.
    const QString file =
        installPath(QStringLiteral("清除前备份-%1.bak")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"))));
    try {
        backup::backupDatabase(dm().adoERP.uri(), file);
    } catch (const DbError& e) {
        ShowTip(QStringLiteral("数据备份失败！%1\n数据未清除。").arg(e.message()));
        return false;
    }
    ShowTip(QStringLiteral("数据已备份到 %1").arg(file));
    return true;
}

bool TfrmSqlExecute::runClearing(const QString& procedure, const QString& period, const QString& what)
{
    if (!confirmClearing(what))
        return false;
    // @Period is added only when non-empty; clearBaseData passes none.
    QVariantMap params{{QStringLiteral("@UserID"), session().gUserID},
                       {QStringLiteral("@UserName"), session().gUserName}};
    if (!period.isEmpty())
        params.insert(QStringLiteral("@Period"), period);
    try {
        const QVariantMap out = dm().stpTemp.call(procedure, params);
        const QString notes = out.value(QStringLiteral("@Notes")).toString();
        // The procedure's @Notes output, when present, is appended to the completion tip.
        ShowTip(notes.isEmpty() ? QStringLiteral("操作完毕") : QStringLiteral("操作完毕：%1").arg(notes));
        // Refilled because clearing changes what statusOf reads for each task.
        fillGrid();
        return true;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
}

bool TfrmSqlExecute::clearBaseData()
{
    return runClearing(
        QStringLiteral("SpsDelInfo;1"), {},
        QStringLiteral("清除全部基础资料（货品、货品类别、价格、客户和供应商、仓库、计量单位、运输方式）；"
                       "用户、部门、科目、字典和设置保留"));
}

bool TfrmSqlExecute::clearRange()
{
    const QString what = QStringLiteral("清除 %1 至 %2 的全部业务数据（单据及其库存、进价、现金记录），"
                                        "其余单据的库存和余额重新计算")
                             .arg(dtpBegDate->date().toString(QStringLiteral("yyyy年MM月dd日")),
                                  dtpEndDate->date().toString(QStringLiteral("yyyy年MM月dd日")));
    return runClearing(QStringLiteral("SpsDelBill;1"), rangePeriod(), what);
}

bool TfrmSqlExecute::clearAll()
{
    // Uses the system date, unlike the range default, which starts from the login date.
    const QDate today = QDate::currentDate();
    return runClearing(
        QStringLiteral("sysDelBill;1"), allPeriod(today),
        QStringLiteral("清除截至 %1 的所有业务数据（单据及其库存、进价、现金记录）；基础资料保留")
            .arg(today.toString(QStringLiteral("yyyy年MM月dd日"))));
}

bool TfrmSqlExecute::refreshStock()
{
    try {
        // @Count is the procedure's output; it is shown as the number of stock rows corrected.
        const QVariantMap out = dm().stpTemp.call(QStringLiteral("sysRefreshStock"),
                                                  {{QStringLiteral("@UserID"), session().gUserID},
                                                   {QStringLiteral("@UserName"), session().gUserName}});
        ShowTip(QStringLiteral("操作完毕：更正了 %1 行库存")
                    .arg(out.value(QStringLiteral("@Count")).toLongLong()));
        return true;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
}

} // namespace sp
