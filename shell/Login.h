#pragma once
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace sp {

class Database;
struct UserRow;
class TfrmSysDataConnect;

// The business steps of signing in, usable without a screen.
namespace login {

// Reads connect.ini (after offering the connection dialog when it is
// missing) into the connection variables of the session.
void readConnectionSettings();
// Connects the data module to the account database the session names and
// brings it up to date; failures are logged to error.txt, leave the data
// module unconnected and put the reason into *error. A SQLite file that does
// not exist is refused, never created, unless createDemo names the demo
// database of the installation (then an empty database gets the demo
// account). Returns whether the connection is open.
bool connectAccount(bool createDemo = false, QString* error = nullptr);

// What the user is told when the account database cannot be opened.
QString openFailedMessage(const QString& reason = {});

// Checks a typed password against the stored one of that user only
// (case-insensitively). An old clear-text password that matches is replaced
// by its hash on the spot. A removed or inactive user never matches.
// Throws DbError on database failure.
bool checkUserPassword(Database& db, int userId, const QString& typed);

// One try of a password for a user, with the lock-out rules: a login that
// must wait is refused before its password is looked at; a wrong password
// is counted (and may impose a wait); a good one clears the count.
struct Attempt {
    enum Result { Ok, Wrong, MustWait } result = Wrong;
    int waitSeconds = 0;          // MustWait: left to wait; Wrong: imposed by this failure
    bool mustSetPassword = false; // Ok with an empty password: a new one must be set first
    QString message;              // what the user is told (empty for Ok)
};
Attempt tryPassword(Database& db, const UserRow& user, const QString& typed);

// Stores a new sign-in password for the user (hashed); an empty one is refused.
void setNewPassword(Database& db, int userId, const QString& text);

// Steps after a good password, on the data module's connection: login date,
// online row, log row, title and the session variables. Database failures
// propagate with the session left as it was.
void completeLogin(const UserRow& user);

// The user code last signed in on this computer (setting.ini of the
// "Column" folder), offered first by the next login; empty when none.
QString lastUserCode();
void rememberLastUser(const QString& code);

// Where the login dialog goes on a screen: centred, unless that covers the
// company name of the splash (company, in screen coordinates; invalid when
// no splash is up); then below that name, or above it when below has no room.
QPoint placeBesideSplash(const QRect& screen, const QSize& dialog, const QRect& company);

// The application title after a login (company name or user name).
QString applicationTitle();

} // namespace login

// The login dialog. Result Accepted after a successful login; Rejected when
// the user cancels, the time-out ends the program, or the account database
// could not be opened (then failedToOpen() is true).
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    struct Options {
        bool showConnectDialog = true; // offer TfrmSysDataConnect when connect.ini is missing
        bool createDemo = false;       // create the demo account in an empty database
        int tickIntervalMs = 1000;     // the time-out timer's tick (45 ticks end the program)
        bool stayOnTop = false;        // above the splash at start-up (and so the connection dialog too)
    };
    explicit TfrmLogin(QWidget* parent = nullptr);
    TfrmLogin(const Options& options, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // The show-time steps (company name, spSysInitialize, user list). Runs
    // automatically the first time the dialog is shown; false when the
    // account database could not be opened.
    bool prepare();
    bool failedToOpen() const { return m_failed; }
    bool timedOut() const { return m_timedOut; }
    // Why the user list is empty ("" when it is not).
    QString emptyReason() const;
    // "连接设置": the connection dialog again; on OK the new settings are
    // read and the account database opened.
    void setUpConnection();
    int timeoutTicks() const { return m_ticks; }

    static constexpr int kTimeoutTicks = 45;

    // Asks for the new password of a user whose password is empty; nothing
    // when cancelled. Tests put their own answer here.
    using NewPasswordPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& userName)>;
    static void setNewPasswordPrompt(NewPasswordPrompt prompt);
    static NewPasswordPrompt newPasswordPrompt();

signals:
    // The company name for the splash label.
    void companyNameKnown(const QString& name);
    // The dialog is on screen with its user list loaded.
    void shownAndPrepared();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void onTick();
    void onOk();
    void connectNow();
    void showReason();
    QRect splashCompanyRect() const;

    Options m_options;
    QComboBox* dblUser = nullptr;
    QLineEdit* edtPassWord = nullptr;
    QPushButton* btbOk = nullptr;
    QPushButton* btbCancel = nullptr;
    QPushButton* btnSetup = nullptr;
    QLabel* lblReason = nullptr;
    QTimer* Timer1 = nullptr;
    int m_ticks = 0;
    bool m_prepared = false;
    bool m_failed = false;
    QString m_connectError; // why the account database could not be opened
    bool m_timedOut = false;
};

} // namespace sp
