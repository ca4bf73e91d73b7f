#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace sp {

// "数据备份与恢复": a verified backup of the account database to a file and a
// restore from one (accountdb/Backup.h). The work runs on a worker thread, so
// the window keeps painting its progress bar. A restore signs the user out,
// restores, connects again and shows the login dialog. Administrators only.
class TfrmSysBackup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysBackup(QWidget* parent = nullptr);
    ~TfrmSysBackup() override;

    // "备份数据" and "恢复数据" after their file dialogs; true on success.
    bool backupTo(const QString& file);
    bool restoreFrom(const QString& file);

    // The sign-in after a restore: by default the login dialog (false when
    // it was cancelled); tests put their own.
    std::function<bool()> signIn;
    // The name a backup is proposed under: "store" + yyyyMMdd + ".bak".
    static QString proposedName();

    QLineEdit* edtPathName = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnRecover = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* pnlInfo = nullptr;
    QProgressBar* progress = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Runs work on a worker thread while this window stays responsive;
    // returns the error text, empty on success.
    QString runInWorker(const std::function<void(const std::function<void(int, const QString&)>&)>& work);
    void setBusy(bool busy);
    bool m_busy = false;
    bool m_shown = false;
};

} // namespace sp
