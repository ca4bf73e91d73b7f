/*
 * Drives sign-in. The login namespace reads connect.ini into the session, opens the account
 * database, checks a user's password against BasEmployee with the failure guard, and records a
 * completed sign-in; TfrmLogin is the dialog that calls these. The constructor builds the widgets,
 * may show the connection dialog, starts the time-out timer and connects. showEvent() then runs
 * prepare() once to load the user list, and onOk() runs tryPassword(), an optional new-password
 * prompt, completeLogin() and rememberLastUser() in that order. emptyReason() and showReason()
 * explain in the dialog why no user can be chosen, and the last user's code is kept in
 * Column/setting.ini.
 */
#include "shell/Login.h"

#include "accountdb/LoginGuard.h"
#include "accountdb/Password.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"
#include "shell/SysDataConnect.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>

namespace sp {
namespace login {

// Copies the connect.ini values into the global session, upper-casing the server and computer
// names. connectAccount() later takes the account, mode and login values from the session, not
// from the file.
void readConnectionSettings()
{
    const ConnectSettings s = readConnectIni(connectIniPath());
    Session& g = session();
    g.gAccountDB = s.accountDb;
    g.gServer = s.server.toUpper();
    g.gConnectMode = s.connectMode;
    g.gSystemDB = s.systemDb;
    g.gLoginName = s.loginName;
    g.gLoginPassword = s.password;
    g.gComputerName = GetComputerNameText().toUpper();
}

// The fixed open-failure text, with the reason on a second line when one is given.
QString openFailedMessage(const QString& reason)
{
    const QString text = QStringLiteral("打开帐套失败!请确定当前帐套数据库是否存在!");
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

// Returns true when the account database is open afterwards. It returns false with *error set when
// the PostgreSQL port is invalid, the SQLite file is missing or the data module throws. When no
// address can be built from the settings, the result is only whether a connection is already open.
bool connectAccount(bool createDemo, QString* error)
{
    Session& g = session();
    ConnectSettings s = readConnectIni(connectIniPath());
    // The session's values are the ones read at creation; the server name
    // was upper-cased, which host names do not mind.
    s.accountDb = g.gAccountDB;
    s.connectMode = g.gConnectMode;
    s.loginName = g.gLoginName;
    s.password = g.gLoginPassword;
    // A bad port is reported before any connection attempt, and an open connection is not closed.
    if (settingsBackend(s) == Backend::PostgreSQL && !portProblem(s.port).isEmpty()) {
        const QString reason = QStringLiteral("connect.ini: ") + portProblem(s.port);
        WriteLog(reason);
        if (error)
            *error = reason;
        return false;
    }
    const std::optional<DbUri> uri = accountUri(s, installDir());
    // No address: nothing new is opened, and an earlier connection stays in use.
    if (!uri)
        return dm().connected();
    // The connection text is kept without the password; the data module
    // holds the full address.
    g.gAccountConnStr = uri->toString(false);
    // A re-login to the database already open keeps the connection, so the
    // windows that are open keep their data.
    if (dm().connected() && dm().adoERP.uri().toString(true) == uri->toString(true))
        return true;
    // Only the demo database of this installation is ever filled with demo data.
    const bool demo = createDemo && uri->backend == Backend::SQLite &&
                      uri->path == QDir::cleanPath(installPath(QStringLiteral("demo.db")));
    // fail() logs the address without its password, closes the data module so no half-open
    // connection remains, and returns false.
    auto fail = [&](const QString& reason) {
        WriteLog(QStringLiteral("connect %1: %2").arg(uri->toString(false), reason));
        if (error)
            *error = reason;
        dm().close();
        return false;
    };
    // Opening a SQLite file that is not there would create an empty one under
    // the account database's name, which the next start then takes for a
    // broken account.
    if (uri->backend == Backend::SQLite && !demo && !QFileInfo::exists(uri->path))
        return fail(QStringLiteral("帐套文件不存在: %1").arg(QDir::toNativeSeparators(uri->path)));
    // Both kinds of error end in fail(): a DbError gives its own message, and any other exception
    // gives its what() text.
    try {
        dm().connectAccount(*uri, demo);
    } catch (const DbError& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return true;
}

// Only active users match (fStatus 1, fIsUser 1, fFlag not 'X'), so an unknown or disabled id
// gives false. Passwords are compared upper-cased, so they are not case-sensitive: typing "abc"
// matches a stored "ABC" or a hash of "ABC".
bool checkUserPassword(Database& db, int userId, const QString& typed)
{
    QSqlQuery q =
        db.exec(QStringLiteral("select fPassword from BasEmployee where fID = ? and fStatus = 1 and "
                               "fIsUser = 1 and coalesce(fFlag, '') <> 'X'"),
                {userId});
    if (!q.next())
        return false;
    // A NULL column reads as an empty string, so a user without a password matches an empty typed
    // text.
    const QString stored = q.value(0).isNull() ? QString() : q.value(0).toString();
    const QString upper = typed.toUpper();
    if (isPasswordHash(stored))
        return verifyPassword(upper, stored);
    // An older database keeps the password in clear text: accept it once and
    // store its hash in its place (only if nobody changed it meanwhile).
    if (stored.toUpper() != upper)
        return false;
    // The condition on the old text makes this update do nothing if the password was changed since
    // it was read; the sign-in is accepted either way.
    db.exec(
        QStringLiteral("update BasEmployee set fPassword = ? where fID = ? and coalesce(fPassword, '') = ?"),
        {hashPassword(upper), userId, stored});
    return true;
}

// The wait is checked before the password, so while a user is locked out even the right password
// gives MustWait, and no failure is counted.
Attempt tryPassword(Database& db, const UserRow& user, const QString& typed)
{
    Attempt a;
    const int wait = loginguard::secondsToWait(db, user.fCode);
    if (wait > 0) {
        a.result = Attempt::MustWait;
        a.waitSeconds = wait;
        a.message = loginguard::waitMessage(wait);
        return a;
    }
    if (!checkUserPassword(db, user.fID, typed)) {
        a.result = Attempt::Wrong;
        // recordFailure() returns the wait that this failure starts, if any, and that wait is
        // appended to the message.
        a.waitSeconds = loginguard::recordFailure(db, user.fCode, user.fID, user.fName.trimmed(),
                                                  session().gComputerName);
        a.message = QStringLiteral("密码验证失败，请输入正确的密码!");
        if (a.waitSeconds > 0)
            a.message += QLatin1Char('\n') + loginguard::waitMessage(a.waitSeconds);
        return a;
    }
    loginguard::clearFailures(db, user.fCode);
    a.result = Attempt::Ok;
    // An empty typed password that passed means the stored one is empty; onOk() then asks for a
    // new one before signing in.
    a.mustSetPassword = typed.isEmpty();
    return a;
}

// Blank text throws, so a password set here is never empty. The untrimmed text, upper-cased, is
// what gets hashed.
void setNewPassword(Database& db, int userId, const QString& text)
{
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("密码不能为空"), DbError::Refused);
    // Sign-in compares upper-cased text, so the upper-cased text is hashed.
    db.exec(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"),
            {hashPassword(text.toUpper()), userId});
}

// Needs an open account database. The date comes from the server clock: its first ten characters
// become gLoginDate, and an empty server time throws ConnectionLost before anything is written.
// The online row and the optional admLog row are written in one transaction, and the session's
// user fields are set only after that returns.
void completeLogin(const UserRow& user)
{
    Database& db = dm().adoERP;
    const QString serverTime = GetServerTime();
    if (serverTime.isEmpty())
        throw DbError(QStringLiteral("无法获取系统日期"), DbError::ConnectionLost);
    const QString loginDate = serverTime.left(10);
    const QString userName = user.fName.trimmed();
    // Logging is on only when the IsLog parameter holds exactly the text 是.
    const bool isLog = GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'IsLog'")) ==
                       QStringLiteral("是");
    db.transact([&] {
        // This program's row replaces the one of the previous user of the
        // same session; rows of programs that are gone are dropped with it.
        online::signIn(db, online::SignIn{user.fCode, userName, session().gComputerName, GetLocalIP(),
                                          QString(QCoreApplication::applicationDirPath() + QLatin1Char('/')),
                                          serverTime});
        if (isLog)
            db.exec(QStringLiteral(
                        "insert into admLog (fUserName, fComputer, fTime, fDescription) values (?, ?, ?, ?)"),
                    {userName, session().gComputerName, serverTime, QStringLiteral("进入系统")});
    });

    Session& g = session();
    g.gLoginDate = loginDate;
    g.gUserID = user.fID;
    g.gUserDeptID = user.fDeptID;
    g.gUserCode = user.fCode;
    g.gUserName = userName;
    // Admin rights follow only from the code "Admin", compared case-sensitively.
    g.gIsAdmin = user.fCode == QLatin1String("Admin");
    g.gIsManager = user.fIsManager;
    // The stored password is not kept in memory; the password-change window
    // checks the old password with checkUserPassword().
    g.gUserPassword.clear();

    QString title;
    // With a company row, the title is the company name that prepare() read, and ListDays is
    // loaded; without one, the user's name becomes the title.
    if (SqlHasRows(QStringLiteral("select 1 from admCompany"))) {
        g.gListDays = GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'ListDays'"));
        title = g.gCompanyName;
    } else {
        title = g.gUserName;
    }
    QGuiApplication::setApplicationDisplayName(title);
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

} // namespace login

// --- dialog ---------------------------------------------------------------------

namespace {

// Returns the confirmed text, or nullopt when cancelled. The dialog stays open on a blank or
// mismatched entry. The two entries are compared upper-cased like the password check, so "abc" and
// "ABC" confirm each other.
std::optional<QString> askNewPassword(QWidget* parent, const QString& userName)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("frmNewPassword"));
    dlg.setWindowTitle(QStringLiteral("设置密码"));
    auto* grid = new QGridLayout(&dlg);
    auto* hint =
        new QLabel(QStringLiteral("%1 还没有密码。请设置一个密码，以后登录时输入它。").arg(userName), &dlg);
    hint->setWordWrap(true);
    auto* edtNew = new QLineEdit(&dlg);
    edtNew->setObjectName(QStringLiteral("edtNew"));
    edtNew->setEchoMode(QLineEdit::Password);
    auto* edtAgain = new QLineEdit(&dlg);
    edtAgain->setObjectName(QStringLiteral("edtValidate"));
    edtAgain->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), &dlg);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &dlg);
    grid->addWidget(hint, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("新 密 码"), &dlg), 1, 0);
    grid->addWidget(edtNew, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码验证"), &dlg), 2, 0);
    grid->addWidget(edtAgain, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
        if (edtNew->text().trimmed().isEmpty()) {
            ShowTip(QStringLiteral("密码不能为空"));
            return;
        }
        if (edtNew->text().toUpper() != edtAgain->text().toUpper()) {
            ShowTip(QStringLiteral("验证密码与新密码不同！"));
            return;
        }
        dlg.accept();
    });
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return edtAgain->text();
}

TfrmLogin::NewPasswordPrompt& promptSlot()
{
    // Holds a replacement prompt set through setNewPasswordPrompt(); it starts empty.
    static TfrmLogin::NewPasswordPrompt p;
    return p;
}

} // namespace

void TfrmLogin::setNewPasswordPrompt(NewPasswordPrompt prompt)
{
    promptSlot() = std::move(prompt);
}

TfrmLogin::NewPasswordPrompt TfrmLogin::newPasswordPrompt()
{
    // An empty slot falls back to the built-in dialog, so setting an empty function restores it.
    return promptSlot() ? promptSlot() : NewPasswordPrompt(askNewPassword);
}

TfrmLogin::TfrmLogin(QWidget* parent) : TfrmLogin(Options{}, parent) {}

// build() must run first, since connectNow() and showReason() use its widgets. The connection
// dialog comes before connectNow() reads connect.ini, so settings entered there are used at once.
TfrmLogin::TfrmLogin(const Options& options, QWidget* parent)
    : QDialog(parent, options.stayOnTop ? Qt::Dialog | Qt::WindowStaysOnTopHint : Qt::Dialog),
      m_options(options)
{
    build();
    // Creation: connection settings, time-out, connection.
    m_ticks = 0;
    // Shown only when asked for and when connect.ini does not exist. Its result is not checked,
    // because connectNow() reads whatever file is there afterwards.
    if (m_options.showConnectDialog && !QFile::exists(connectIniPath())) {
        TfrmSysDataConnect connectDlg(this, m_options.stayOnTop);
        connectDlg.exec();
    }
    // A re-login keeps the server of the open windows.
    btnSetup->setVisible(session().gUserCode.isEmpty());
    // The timer starts before connecting, so the time spent connecting counts toward the time-out.
    Timer1->start(m_options.tickIntervalMs);
    connectNow();
}

// m_connectError is set only when an account database is configured and cannot be opened. It stays
// empty when none is configured, which prepare() treats as nothing to report.
void TfrmLogin::connectNow()
{
    m_connectError.clear();
    login::readConnectionSettings();
    if (!session().gAccountDB.isEmpty() && !login::connectAccount(m_options.createDemo, &m_connectError) &&
        m_connectError.isEmpty())
        m_connectError = QStringLiteral("无法连接帐套数据库");
    showReason();
}

// Returns the first reason that applies, in this order: users available (no reason), a connect
// error, no connect.ini, no account database named, an open but empty user list. A user list that
// is not open on an open connection gives no reason.
QString TfrmLogin::emptyReason() const
{
    if (dm().connected() && dm().QUser.rowCount() > 0)
        return {};
    if (!m_connectError.isEmpty())
        return m_connectError;
    if (!QFile::exists(connectIniPath()))
        return QStringLiteral("没有数据库连接设置（连接对话框被取消），所以没有可选的用户。"
                              "请点“连接设置”设置服务器和帐套数据库。");
    if (session().gAccountDB.isEmpty())
        return QStringLiteral("connect.ini 中没有指定帐套数据库，所以没有可选的用户。请点“连接设置”。");
    if (dm().connected() && dm().QUser.isOpen())
        return QStringLiteral("帐套数据库中没有可以登录的用户。");
    return {};
}

void TfrmLogin::showReason()
{
    const QString reason = emptyReason();
    lblReason->setText(reason);
    lblReason->setVisible(!reason.isEmpty());
    // The wrapped reason needs its lines' height.
    if (layout())
        layout()->activate();
    // The width is kept and the height follows the layout's heightForWidth() when it gives one, so
    // the dialog fits the label's wrapped lines; otherwise the size hint's height is used.
    resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

// Nothing changes unless the connection dialog is accepted. The connection is closed first, so
// connectAccount() cannot keep the old database as already open. m_failed is reset so an earlier
// failure no longer counts.
void TfrmLogin::setUpConnection()
{
    TfrmSysDataConnect connectDlg(this, m_options.stayOnTop);
    if (connectDlg.exec() != QDialog::Accepted)
        return;
    // Settings of another server: the user list is read anew from there.
    dm().close();
    connectNow();
    m_failed = false;
    if (dm().connected())
        prepare();
    else if (!m_connectError.isEmpty())
        ShowTip(login::openFailedMessage(m_connectError));
    showReason();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::build()
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    auto* grid = new QGridLayout(this);
    auto* lblUser = new QLabel(QStringLiteral("用户名称"), this);
    auto* lblPassword = new QLabel(QStringLiteral("密　  码"), this);
    dblUser = new QComboBox(this);
    dblUser->setObjectName(QStringLiteral("dblUser"));
    // The box shows the data module's shared user list, which prepare() closes and reopens; the
    // box follows that model.
    dblUser->setModel(&dm().QUser);
    dblUser->setModelColumn(UserList::ColCN);
    // The drop-down lists name and code.
    auto* view = new QTreeView(dblUser);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setAllColumnsShowFocus(true);
    dblUser->setView(view);
    view->setColumnHidden(UserList::ColCN, true);
    view->header()->setStretchLastSection(true);
    // The combo box sizes a tree popup for its current row only.
    view->setMinimumHeight(180);
    dblUser->setMinimumWidth(200);
    edtPassWord = new QLineEdit(this);
    edtPassWord->setObjectName(QStringLiteral("edtPassWord"));
    edtPassWord->setEchoMode(QLineEdit::Password);
    edtPassWord->setToolTip(QStringLiteral("初始密码为空"));
    edtPassWord->setPlaceholderText(QStringLiteral("初始密码为空"));
    // The password field and OK stay disabled until prepare() has opened the user list.
    edtPassWord->setEnabled(false);
    btbOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btbOk->setObjectName(QStringLiteral("btbOk"));
    btbOk->setEnabled(false);
    // No button is auto-default, so Return in the password field reaches onOk() only through
    // returnPressed.
    btbOk->setAutoDefault(false);
    btbCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btbCancel->setObjectName(QStringLiteral("btbCancel"));
    btbCancel->setAutoDefault(false);
    btnSetup = new QPushButton(QStringLiteral("连接设置(&S)"), this);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    btnSetup->setAutoDefault(false);
    lblUser->setBuddy(dblUser);
    lblPassword->setBuddy(edtPassWord);
    grid->addWidget(lblUser, 0, 0);
    grid->addWidget(dblUser, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(edtPassWord, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSetup);
    buttons->addStretch();
    buttons->addWidget(btbOk);
    buttons->addWidget(btbCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setWordWrap(true);
    lblReason->setStyleSheet(QStringLiteral("QLabel { color: #8a1f1f; }"));
    lblReason->setMinimumWidth(320);
    lblReason->hide();
    grid->addWidget(lblReason, 2, 0, 1, 2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TfrmLogin::onTick);
    connect(btbOk, &QPushButton::clicked, this, &TfrmLogin::onOk);
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSetup, &QPushButton::clicked, this, &TfrmLogin::setUpConnection);
    connect(edtPassWord, &QLineEdit::returnPressed, this, &TfrmLogin::onOk);
    // The filter turns Return in the user box into a move to the password field.
    dblUser->installEventFilter(this);
    adjustSize();
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dblUser && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edtPassWord->setFocus();
            // Returning true keeps the combo box and the dialog from acting on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred on the screen while the main window is not up yet, and above
    // the splash also where no window manager keeps the order.
    if ((!parentWidget() || !parentWidget()->isVisible()) && screen()) {
        // placeBesideSplash() keeps the dialog off the splash's company label.
        const QRect avail = screen()->availableGeometry();
        move(login::placeBesideSplash(avail, frameGeometry().size(), splashCompanyRect()));
    }
    raise();
    activateWindow();
    // prepare() runs only on the first show. A failure rejects the dialog from the event loop,
    // after this show has finished.
    if (!m_prepared && !prepare()) {
        // At start-up this ends the program; the caller sees failedToOpen().
        QTimer::singleShot(0, this, &QDialog::reject);
    }
    // Emitted on every show, also after a failed prepare().
    emit shownAndPrepared();
}

// Returns true when the user list was loaded or nothing is configured. Returns false, with
// m_failed set and the error shown, when the account cannot be opened or its start-up queries
// throw.
bool TfrmLogin::prepare()
{
    m_prepared = true;
    if (!dm().connected()) {
        if (m_connectError.isEmpty())
            return true; // nothing configured: the user can only cancel
        // A configured account that cannot be opened is told at once, not left
        // as an empty user list with a greyed 确定.
        ShowTip(login::openFailedMessage(m_connectError));
        m_failed = true;
        return false;
    }
    try {
        session().gCompanyName = GetSqlValue(QStringLiteral("select fName from admCompany"));
        emit companyNameKnown(session().gCompanyName);
        dm().stpTemp.call(QStringLiteral("spSysInitialize"));
        dm().QUser.close();
        dm().QUser.open(dm().adoERP);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("login: %1").arg(QString::fromUtf8(e.what())));
        ShowTip(QStringLiteral("打开帐套失败!请确定当前帐套数据库是否存在!"));
        m_failed = true;
        return false;
    }
    // The password field and OK follow whether the user list actually opened.
    const bool open = dm().QUser.isOpen();
    edtPassWord->setEnabled(open);
    btbOk->setEnabled(open);
    // Preselect the previous user on a re-login, else the last one of this
    // computer, else the first one.
    int previous = dm().QUser.indexOfCode(session().gUserCode);
    if (previous < 0)
        previous = dm().QUser.indexOfCode(login::lastUserCode());
    dblUser->setCurrentIndex(previous >= 0 ? previous : (dm().QUser.rowCount() > 0 ? 0 : -1));
    showReason();
    return true;
}

namespace {
// Section and key names of setting.ini. IniFile reads such files also when they are GBK-encoded.
const QString kSoftware = QStringLiteral("软件设置");
const QString kLastUser = QStringLiteral("上次登录用户");
QString settingIniPath()
{
    return GetSystemDir() + QStringLiteral("Column/setting.ini");
}
} // namespace

// Empty when the file is missing or unreadable; the stored code is trimmed.
QString login::lastUserCode()
{
    IniFile ini;
    if (!QFile::exists(settingIniPath()) || !ini.load(settingIniPath()))
        return {};
    return ini.value(kSoftware, kLastUser).trimmed();
}

// Nothing is written when the stored code already matches, and failures of mkpath() and save() are
// ignored. The file is written back as UTF-8 with its other sections kept.
void login::rememberLastUser(const QString& code)
{
    // A convenience: a file that cannot be written costs nothing but the choice.
    IniFile ini;
    if (QFile::exists(settingIniPath()))
        ini.load(settingIniPath());
    if (ini.value(kSoftware, kLastUser) == code.trimmed())
        return;
    ini.setValue(kSoftware, kLastUser, code.trimmed());
    QDir().mkpath(QFileInfo(settingIniPath()).absolutePath());
    ini.save(settingIniPath());
}

// Centres the dialog on the available area. Only when that overlaps a valid company rectangle is
// it moved, vertically, keeping the centred x. Example: a 1920x1080 screen and a 400x200 dialog
// give 760,440. A label spanning y 400 to 460 overlaps, and 460+8+200 fits, so the result is
// 760,468. When neither below nor above fits, the dialog sits against the screen's bottom.
QPoint login::placeBesideSplash(const QRect& screen, const QSize& dialog, const QRect& company)
{
    const QPoint centred(screen.x() + (screen.width() - dialog.width()) / 2,
                         screen.y() + (screen.height() - dialog.height()) / 2);
    const QRect atCentre(centred, dialog);
    if (!company.isValid() || !atCentre.intersects(company))
        return centred;
    // Below the company's name when the screen has the room, else above it.
    const int gap = 8;
    if (company.bottom() + gap + dialog.height() <= screen.bottom())
        return {centred.x(), company.bottom() + gap};
    if (company.top() - gap - dialog.height() >= screen.top())
        return {centred.x(), company.top() - gap - dialog.height()};
    return {centred.x(), screen.bottom() - dialog.height()};
}

// Looks for a visible top-level widget named frmSplash and returns its lblCompany label in global
// coordinates, or an invalid rectangle when there is none.
QRect TfrmLogin::splashCompanyRect() const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || w->objectName() != QLatin1String("frmSplash"))
            continue;
        if (auto* label = w->findChild<QLabel*>(QStringLiteral("lblCompany")))
            return QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
    }
    return {};
}

// At exactly kTimeoutTicks the timer stops, a warning is shown, termination is requested and the
// dialog is rejected; m_timedOut tells the caller why.
void TfrmLogin::onTick()
{
    ++m_ticks;
    if (m_ticks != kTimeoutTicks)
        return;
    Timer1->stop();
    MessageDlgCn(QStringLiteral("请及时登录系统"), QStringLiteral("提示"), DlgKind::Warning, 1,
                 {DlgButton::Ok});
    m_timedOut = true;
    requestTerminate();
    reject();
}

void TfrmLogin::onOk()
{
    // No selected row or a disabled OK makes this do nothing, which also covers Return in the
    // password field before prepare().
    const UserRow* user = dm().QUser.row(dblUser->currentIndex());
    if (!user || !btbOk->isEnabled())
        return;
    // The time-out stops on the first attempt and is not restarted after a wrong password.
    Timer1->stop();
    const UserRow chosen = *user;
    try {
        const login::Attempt a = login::tryPassword(dm().adoERP, chosen, edtPassWord->text());
        if (a.result != login::Attempt::Ok) {
            ShowTip(a.message);
            edtPassWord->clear();
            edtPassWord->setFocus();
            return;
        }
        if (a.mustSetPassword) {
            // An empty password is a first sign-in (a new user, the demo's
            // users): a password is set before the work starts.
            const std::optional<QString> fresh = newPasswordPrompt()(this, chosen.fName.trimmed());
            // Cancelling the new-password prompt keeps the dialog open and signs nobody in.
            if (!fresh) {
                ShowTip(QStringLiteral("请先设置密码再登录。"));
                return;
            }
            login::setNewPassword(dm().adoERP, chosen.fID, *fresh);
        }
        login::completeLogin(chosen);
        // Runs only after completeLogin() has returned without throwing.
        login::rememberLastUser(chosen.fCode);
    } catch (const std::exception& e) {
        // terminationRequested() separates an ending program from an ordinary error, which keeps
        // the dialog open for another try.
        if (terminationRequested()) {
            // The server clock could not be read: the program is ending.
            reject();
            return;
        }
        // The error box of the framework: the dialog stays open.
        MessageDlgCn(QString::fromUtf8(e.what()), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    accept();
}

} // namespace sp
