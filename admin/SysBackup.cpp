/*
 * Builds the backup and restore dialog, which only administrators can open, and carries out both
 * jobs. A backup asks for a target file, then runs backup::backupDatabase on a worker thread
 * through runInWorker, whose local event loop keeps the window painting the progress reports
 * queued to the GUI thread. A restore first makes every check that can refuse it without touching
 * the session. Only then does it close module windows, stop the watchdog, drop the user's online
 * row and close the data module. After that it restores in the worker, reconnects and asks the
 * user to sign in again. m_busy is set only around the worker, and while it is set the buttons and
 * the window's close are blocked.
 */
#include "admin/SysBackup.h"

#include "accountdb/Backup.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace sp {
namespace {

// Static registrar, built before main runs, that ties the name TfrmSysBackup to this class in the
// form registry.
const FormRegistrar<TfrmSysBackup> kRegistrar(QStringLiteral("TfrmSysBackup"));

// File dialog filter: .bak files first, all files as the second choice.
const QString kFilter = QStringLiteral("备份文件(*.bak);;所有文件(*.*)");

// Finds the main window. It first walks up the parent chain of near, so a window hosted inside the
// main window finds it directly, and then searches the top-level widgets. It returns null when
// neither holds one, and callers then skip their main-window steps.
TfrmMain* mainWindow(QWidget* near)
{
    for (QWidget* w = near; w; w = w->parentWidget())
        if (auto* m = qobject_cast<TfrmMain*>(w))
            return m;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TfrmMain*>(w))
            return m;
    return nullptr;
}

// Backups and restores are the administrator's (the window refuses others
// even when it is opened by name).
void requireAdministrator()
{
    // Thrown as a Refused DbError. The constructor lets it escape, so the window is never built,
    // while restoreFrom catches it and shows it in pnlInfo and a tip.
    if (!session().gIsAdmin)
        throw DbError(QStringLiteral("只有系统管理员可以备份和恢复数据"), DbError::Refused);
}

} // namespace

TfrmSysBackup::TfrmSysBackup(QWidget* parent) : QDialog(parent)
{
    // Checked before any widget is created, so a refusal leaves nothing half built.
    requireAdministrator();
    setObjectName(QStringLiteral("frmSysBackup"));
    // Opened in a tab as well, where nothing behind it paints.
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    // Only a title, a system menu and a close button, so the dialog has no minimize or maximize
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(460, 190);

    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("数据备份/恢复路径(&P)"), this);
    edtPathName = new QLineEdit(this);
    edtPathName->setObjectName(QStringLiteral("edtPathName"));
    label->setBuddy(edtPathName);
    row->addWidget(label);
    row->addWidget(edtPathName, 1);
    outer->addLayout(row);

    pnlInfo = new QLabel(this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setFrameShape(QFrame::StyledPanel);
    pnlInfo->setWordWrap(true);
    pnlInfo->setMinimumHeight(44);
    outer->addWidget(pnlInfo);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("pgbProgress"));
    progress->setRange(0, 100);
    progress->setValue(0);
    outer->addWidget(progress);

    auto* buttons = new QHBoxLayout;
    btnBackup = new QPushButton(QStringLiteral("备份数据"), this);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    btnRecover = new QPushButton(QStringLiteral("恢复数据"), this);
    btnRecover->setObjectName(QStringLiteral("btnRecover"));
    CancelBtn = new QPushButton(QStringLiteral("取消[&C]"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch(1);
    buttons->addWidget(btnBackup);
    buttons->addWidget(btnRecover);
    buttons->addWidget(CancelBtn);
    outer->addLayout(buttons);

    // The proposal of the program directory; the connect.ini key replaces it when shown.
    edtPathName->setText(
        QDir(installDir())
            .filePath(QStringLiteral("Orvik%1.bak")
                          .arg(QDate::currentDate().startOfDay().toString(QStringLiteral("yyyyMMddhhmm")))));

    // While work runs, setBusy disables Cancel and closeEvent ignores a close, so there is no way
    // to reject mid-job.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBackup, &QPushButton::clicked, this, [this] {
        // The save dialog proposes proposedName, "store" + yyyyMMdd + ".bak", in the install
        // directory rather than the path shown in edtPathName. An empty result means the dialog
        // was cancelled and nothing happens.
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("备份数据"), QDir(installDir()).filePath(proposedName()), kFilter);
        if (!file.isEmpty())
            backupTo(file);
    });
    connect(btnRecover, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("恢复数据"), installDir(), kFilter);
        if (!file.isEmpty())
            restoreFrom(file);
    });

    // Default sign-in after a restore: the login dialog without its connection page, parented to
    // the main window when one is found. It returns true only when the dialog is accepted.
    signIn = [this] {
        TfrmLogin::Options opts;
        opts.showConnectDialog = false;
        TfrmLogin dlg(opts, mainWindow(this));
        return dlg.exec() == QDialog::Accepted;
    };
}

TfrmSysBackup::~TfrmSysBackup() = default;

QString TfrmSysBackup::proposedName()
{
    return QStringLiteral("store%1.bak").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void TfrmSysBackup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // showEvent runs on every show; m_shown loads the connect.ini path only the first time, so a
    // path edited by hand survives hiding and showing again.
    if (m_shown)
        return;
    m_shown = true;
    // The installation's backup path, when connect.ini exists (empty when it
    // names none).
    const QString ini = connectIniPath();
    // Without a connect.ini the install-directory proposal stays. With one, its backupPath
    // replaces the proposal even when it is empty.
    if (QFileInfo::exists(ini))
        edtPathName->setText(readConnectIni(ini).backupPath);
}

void TfrmSysBackup::closeEvent(QCloseEvent* e)
{
    // A backup or restore half done cannot be walked away from.
    if (m_busy) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmSysBackup::setBusy(bool busy)
{
    // Cancel is disabled along with the two actions, which together with closeEvent keeps the
    // window open until the worker ends.
    m_busy = busy;
    btnBackup->setEnabled(!busy);
    btnRecover->setEnabled(!busy);
    CancelBtn->setEnabled(!busy);
}

QString
TfrmSysBackup::runInWorker(const std::function<void(const std::function<void(int, const QString&)>&)>& work)
{
    // The worker writes error and it is read only after wait(), so the two threads never use it at
    // the same time.
    QString error;
    // The QPointer lets a queued progress call do nothing if the window was destroyed before the
    // call runs.
    QPointer<TfrmSysBackup> self(this);
    const auto onProgress = [self](int percent, const QString& text) {
        // Progress is posted to qApp and applied on the GUI thread, since widgets must only be
        // touched there. An empty text keeps the current message and updates only the bar.
        QMetaObject::invokeMethod(
            qApp,
            [self, percent, text] {
                if (!self)
                    return;
                self->progress->setValue(percent);
                if (!text.isEmpty())
                    self->pnlInfo->setText(text);
            },
            Qt::QueuedConnection);
    };
    // The thread captures work, error and onProgress by reference. They outlive it because this
    // function waits for the thread before returning.
    QThread* thread = QThread::create([&] {
        try {
            work(onProgress);
        } catch (const DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    });
    // A local event loop replaces a blocking wait, so the window keeps painting and running the
    // queued progress calls until finished quits the loop.
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    setBusy(true);
    thread->start();
    loop.exec();
    // finished is emitted just before the thread really ends, so wait() is still needed before the
    // thread object is deleted.
    thread->wait();
    delete thread;
    // Progress reports still queued belong to the work just ended.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    setBusy(false);
    return error;
}

bool TfrmSysBackup::backupTo(const QString& file)
{
    pnlInfo->setText(QStringLiteral("数据备份中,请稍候..."));
    // The chosen file goes into the path box, so the window shows where the backup was written.
    edtPathName->setText(file);
    progress->setValue(0);
    // The uri is read on the GUI thread before the worker starts; the worker gets only this local
    // value, not the data module.
    const DbUri uri = dm().adoERP.uri();
    const QString error =
        runInWorker([&](const auto& onProgress) { backup::backupDatabase(uri, file, onProgress); });
    if (!error.isEmpty()) {
        // On failure the bar stays at the last value reported.
        pnlInfo->setText(QStringLiteral("数据备份失败！%1").arg(error));
        WriteLog(QStringLiteral("数据备份失败: ") + error);
        return false;
    }
    progress->setValue(100);
    pnlInfo->setText(QStringLiteral("数据备份成功！"));
    return true;
}

bool TfrmSysBackup::restoreFrom(const QString& file)
{
    edtPathName->setText(file);
    // The trimmed path is what gets checked and restored; a blank one returns false without asking
    // anything.
    const QString path = file.trimmed();
    if (path.isEmpty())
        return false;
    // Declining the warning returns false with nothing closed or changed.
    if (MessageDlgCn(QStringLiteral("此操作将使上次备份以后的所有数据丢失,是否继续?"),
                     QStringLiteral("恢复数据"), DlgKind::Confirmation, 1,
                     {DlgButton::Ok, DlgButton::Cancel}) != DlgButton::Ok)
        return false;
    const DbUri uri = dm().adoERP.uri();
    // Refusals that need nothing closed come first, so a refused restore
    // leaves the session as it was.
    try {
        requireAdministrator();
        const backup::FileKind kind = backup::fileKind(path);
        // Only a file recognised as a backup passes. Its backend must also match the current
        // account: a SQLite backup goes only into a SQLite account, and any other kind only into a
        // non-SQLite one.
        if (kind == backup::FileKind::Missing || kind == backup::FileKind::Unknown)
            throw DbError(QStringLiteral("这不是帐套的备份文件: %1").arg(path), DbError::Refused);
        if ((kind == backup::FileKind::SQLite) != (uri.backend == Backend::SQLite))
            throw DbError(
                QStringLiteral("这是 %1 帐套的备份，不能恢复到当前帐套").arg(backup::kindName(kind)),
                DbError::Refused);
        // Other signed-in users, excluding this one, block the restore, and their names are joined
        // with 、 in the message.
        const QStringList others = backup::otherUsersOnline(dm().adoERP, session().gUserCode);
        if (!others.isEmpty())
            throw DbError(QStringLiteral("以下用户正在使用系统，请他们退出后再恢复数据: %1")
                              .arg(others.join(QStringLiteral("、"))),
                          DbError::Refused);
    } catch (const DbError& e) {
        pnlInfo->setText(QStringLiteral("数据恢复失败！%1").arg(e.message()));
        ShowTip(e.message());
        return false;
    }
    // Module windows go as at a re-login; one that keeps unsaved work stops the restore.
    TfrmMain* main = mainWindow(this);
    if (main && !main->closeModuleWindows(this))
        return false;
    pnlInfo->setText(QStringLiteral("正在数据恢复中..."));
    progress->setValue(0);

    // Signed out: the online row goes and the connection is closed on purpose
    // (the watchdog stops first, so nobody takes that for a lost connection).
    if (main)
        main->watchdog()->stop();
    // The online row is removed on a best-effort basis: a DbError here is swallowed, and the
    // restore goes on.
    try {
        dm().adoERP.exec(QStringLiteral("delete from admOnlineUser where fUserCode = ?"),
                         {session().gUserCode});
    } catch (const DbError&) {
    }
    // The data module is closed before the worker starts and is reconnected below whatever the
    // outcome.
    dm().close();

    backup::RestoreOptions options;
    options.selfUserCode = session().gUserCode;
    // The backup of the data as it was before the restore goes into the chosen file's directory;
    // its path comes back in result.safetyBackup.
    options.safetyDir = QFileInfo(path).absolutePath();
    backup::RestoreResult result;
    const QString error = runInWorker(
        [&](const auto& onProgress) { result = backup::restoreDatabase(uri, path, options, onProgress); });

    // Connected again: to the restored data, or to the old data after a failure.
    QString reconnectError;
    // The reconnect runs whether or not the restore failed. Its error is kept separate and shown
    // after the restore's own result.
    try {
        dm().connectAccount(uri);
    } catch (const DbError& e) {
        reconnectError = e.message();
    }
    if (!error.isEmpty()) {
        pnlInfo->setText(QStringLiteral("数据恢复失败！%1").arg(error));
        WriteLog(QStringLiteral("数据恢复失败: ") + error);
        ShowTip(QStringLiteral("数据恢复失败，原数据未改变：%1").arg(error));
    } else {
        progress->setValue(100);
        pnlInfo->setText(QStringLiteral("数据恢复成功。恢复前的数据已备份为 %1").arg(result.safetyBackup));
    }
    if (!reconnectError.isEmpty())
        ShowTip(reconnectError);
    // Everyone signs in again, to the data as it now is.
    const bool signedIn = signIn && signIn();
    // A cancelled sign-in asks the application to end, and the return value still reports only
    // whether the restore itself succeeded.
    if (!signedIn) {
        requestTerminate();
        return error.isEmpty();
    }
    // The main window's views are refreshed and the watchdog started again only after a successful
    // sign-in.
    if (main) {
        main->refreshAfterSignIn();
        main->watchdog()->start();
    }
    return error.isEmpty();
}

} // namespace sp
