/*
 * Dialog that edits connect.ini: database type, server and port, authentication mode, login and
 * password, and the account database. settings() turns the widgets into a ConnectSettings and
 * entryProblem() checks it. The three buttons act on that: test opens a throwaway connection and
 * reads the stored schema version, list reads database names through the server's postgres
 * database, and OK writes the file and accepts. updateEnabled keeps the server-only widgets in
 * step with the type and mode, and an existing connect.ini fills the widgets when the dialog is
 * built.
 */
#include "shell/SysDataConnect.h"

#include "accountdb/AccountDb.h"
#include "platform/Database.h"
#include "shell/CommonFun.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace sp {
namespace {

// Indexes of the two cboDbType items, in the order they are added below.
constexpr int kSqlite = 0;
constexpr int kPostgres = 1;

} // namespace

TfrmSysDataConnect::TfrmSysDataConnect(QWidget* parent, bool stayOnTop)
    : QDialog(parent, stayOnTop ? Qt::Dialog | Qt::WindowStaysOnTopHint : Qt::Dialog)
{
    setObjectName(QStringLiteral("frmSysDataConnect"));
    setWindowTitle(QStringLiteral("连接到数据库服务器"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("数据库连接设置"), this);
    auto* form = new QFormLayout(group);

    cboDbType = new QComboBox(group);
    cboDbType->setObjectName(QStringLiteral("cboDbType"));
    cboDbType->addItem(QStringLiteral("SQLite"));
    cboDbType->addItem(QStringLiteral("PostgreSQL"));
    // PostgreSQL is selected until fillFrom sets the stored type.
    cboDbType->setCurrentIndex(kPostgres);
    form->addRow(QStringLiteral("数据库类型"), cboDbType);

    lblKind = new QLabel(group);
    lblKind->setObjectName(QStringLiteral("lblKind"));
    lblKind->setWordWrap(true);
    form->addRow(lblKind);

    cboServer = new QComboBox(group);
    cboServer->setObjectName(QStringLiteral("cboServer"));
    cboServer->setEditable(true);
    form->addRow(QStringLiteral("服务器"), cboServer);

    // 5432 is shown by default, and fillFrom restores it when the stored port is empty.
    edtPort = new QLineEdit(QStringLiteral("5432"), group);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    form->addRow(QStringLiteral("端口"), edtPort);

    rbtWindows =
        new QRadioButton(QStringLiteral("操作系统身份验证(&W)（服务器按本机用户放行，不发送密码）"), group);
    rbtWindows->setObjectName(QStringLiteral("rbtWindows"));
    rbtSqlserver = new QRadioButton(QStringLiteral("服务器登录名和密码(&Q)"), group);
    rbtSqlserver->setObjectName(QStringLiteral("rbtSqlserver"));
    // Login-and-password is the default mode.
    rbtSqlserver->setChecked(true);
    form->addRow(rbtSqlserver);
    form->addRow(rbtWindows);

    edtUser = new QLineEdit(group);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setPlaceholderText(QStringLiteral("服务器上为工作站建立的登录角色"));
    form->addRow(QStringLiteral("登录名"), edtUser);
    edtPassword = new QLineEdit(group);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码"), edtPassword);
    lblHelp = new QLabel(
        QStringLiteral("密码：输入管理员用 suanpan-cli init --app-login 建立登录角色时打印的工作站密码；"
                       "程序把它换成存储形式保存并发给服务器。不是本程序用户（如 Admin）的密码。"),
        group);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    form->addRow(lblHelp);

    auto* dbRow = new QHBoxLayout;
    cboDatabase = new QComboBox(group);
    cboDatabase->setObjectName(QStringLiteral("cboDatabase"));
    cboDatabase->setEditable(true);
    cboDatabase->setMinimumWidth(180);
    btnList = new QPushButton(QStringLiteral("读取列表"), group);
    btnList->setObjectName(QStringLiteral("btnList"));
    btnList->setAutoDefault(false);
    dbRow->addWidget(cboDatabase, 1);
    dbRow->addWidget(btnList);
    form->addRow(QStringLiteral("帐套数据库"), dbRow);
    outer->addWidget(group);

    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(lblResult);

    auto* buttons = new QHBoxLayout;
    btnTest = new QPushButton(QStringLiteral("测试连接"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setAutoDefault(false);
    buttons->addWidget(btnTest);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK is the only default button and the others have autoDefault off, so Enter in a field
    // triggers OK and never test or list.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSysDataConnect::acceptAndWrite);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The bool results of test and list are dropped here; lblResult carries the outcome.
    connect(btnTest, &QPushButton::clicked, this, [this] { testConnection(); });
    connect(btnList, &QPushButton::clicked, this, [this] { listDatabases(); });
    connect(rbtWindows, &QRadioButton::toggled, this, &TfrmSysDataConnect::updateEnabled);
    connect(cboDbType, &QComboBox::currentIndexChanged, this, &TfrmSysDataConnect::updateEnabled);
    // An existing connect.ini is shown as it is, to be corrected.
    if (QFile::exists(connectIniPath()))
        fillFrom(readConnectIni(connectIniPath()));
    // Needed for the initial state, since the connected signals fire only when fillFrom actually
    // changes a widget, and not at all without a connect.ini.
    updateEnabled();
    setMinimumWidth(460);
    adjustSize();
}

// Copies stored settings into the widgets. settingsBackend maps every type that is not SQLite to
// the PostgreSQL item, and only a connectMode of exactly "Windows" checks the Windows option.
void TfrmSysDataConnect::fillFrom(const ConnectSettings& s)
{
    cboDbType->setCurrentIndex(settingsBackend(s) == Backend::SQLite ? kSqlite : kPostgres);
    cboServer->setEditText(s.server);
    edtPort->setText(s.port.isEmpty() ? QStringLiteral("5432") : s.port);
    (s.connectMode == QLatin1String("Windows") ? rbtWindows : rbtSqlserver)->setChecked(true);
    edtUser->setText(s.loginName);
    cboDatabase->setEditText(s.accountDb);
    // The stored password is the scrambled form and cannot be shown; an
    // empty box keeps it (see settings()).
}

void TfrmSysDataConnect::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Without a visible parent the dialog centres itself on its own screen's available area; raise
    // and activateWindow then bring it to the front.
    if ((!parentWidget() || !parentWidget()->isVisible()) && screen())
        move(screen()->availableGeometry().center() - rect().center());
    raise();
    activateWindow();
    // On each show, an empty PostgreSQL server box gets the session's computer name, or the local
    // computer name in upper case when the session has none.
    if (cboServer->currentText().isEmpty() && cboDbType->currentIndex() == kPostgres)
        cboServer->setEditText(session().gComputerName.isEmpty() ? GetComputerNameText().toUpper()
                                                                 : session().gComputerName);
}

// PostgreSQL enables server, port, both modes and the list button, and the login and password
// boxes also need the login-and-password mode. Disabled boxes take the button colour as background
// so they look inactive.
void TfrmSysDataConnect::updateEnabled()
{
    const bool server = cboDbType->currentIndex() == kPostgres;
    const bool credentials = server && rbtSqlserver->isChecked();
    lblKind->setText(server ? QStringLiteral("PostgreSQL 数据库服务器：多台工作站共用一个帐套数据库。")
                            : QStringLiteral("SQLite：帐套是本机上的一个文件，只供这一台电脑使用。"));
    cboServer->setEnabled(server);
    edtPort->setEnabled(server);
    rbtWindows->setEnabled(server);
    rbtSqlserver->setEnabled(server);
    btnList->setEnabled(server);
    btnTest->setEnabled(true);
    lblHelp->setVisible(server);
    cboDatabase->lineEdit()->setPlaceholderText(server ? QStringLiteral("服务器上的数据库名")
                                                       : QStringLiteral("帐套文件，如 demo.db"));
    for (QLineEdit* e : {edtUser, edtPassword}) {
        e->setEnabled(credentials);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, credentials ? QColor(Qt::white) : palette().color(QPalette::Button));
        e->setPalette(p);
    }
}

// Server and port are blank for SQLite, the system database is always the same fixed text, and
// connectMode follows the radio buttons for either type.
ConnectSettings TfrmSysDataConnect::settings() const
{
    ConnectSettings s;
    s.dbType = cboDbType->currentText();
    s.server = cboDbType->currentIndex() == kPostgres ? cboServer->currentText().trimmed() : QString();
    s.port = cboDbType->currentIndex() == kPostgres ? edtPort->text().trimmed() : QString();
    s.accountDb = cboDatabase->currentText().trimmed();
    s.systemDb = QStringLiteral("Tamsel");
    s.connectMode = rbtWindows->isChecked() ? QStringLiteral("Windows") : QStringLiteral("SQLServer");
    s.loginName = edtUser->text().trimmed();
    // Trimmed, so leading or trailing blanks are never stored. When no connect.ini exists, an
    // empty box is scrambled as empty text.
    const QString typed = edtPassword->text().trimmed();
    // An untouched password box keeps the password already in connect.ini.
    if (typed.isEmpty() && QFile::exists(connectIniPath()))
        s.password = readConnectIni(connectIniPath()).password;
    else
        s.password = EncryptText(typed, 2938);
    return s;
}

// Returns the first problem as a message for the user, or an empty string when the entries can be
// used. Checks run in this order: server, port, login (login-and-password mode only), then account
// database.
QString TfrmSysDataConnect::entryProblem() const
{
    const ConnectSettings s = settings();
    if (cboDbType->currentIndex() == kPostgres) {
        if (s.server.isEmpty())
            return QStringLiteral("请输入服务器（主机名或 IP 地址）");
        const QString port = portProblem(s.port);
        if (!port.isEmpty())
            return port;
        if (s.connectMode == QLatin1String("SQLServer") && s.loginName.isEmpty())
            return QStringLiteral("请输入登录名");
    }
    if (s.accountDb.isEmpty())
        return cboDbType->currentIndex() == kPostgres ? QStringLiteral("请选择或输入帐套数据库")
                                                      : QStringLiteral("请输入帐套文件");
    return {};
}

// Checks the entries, builds the URI with accountUri and, for SQLite, requires the file to exist
// before opening. Success needs a stored schema version above 0, so an empty database (version 0)
// gets its own message and returns false. Every path leaves its text in m_message and lblResult.
bool TfrmSysDataConnect::testConnection()
{
    const QString problem = entryProblem();
    if (!problem.isEmpty()) {
        m_message = problem;
        lblResult->setText(m_message);
        return false;
    }
    const ConnectSettings s = settings();
    const std::optional<DbUri> uri = accountUri(s, installDir());
    if (!uri) {
        m_message = QStringLiteral("连接设置不完整");
        lblResult->setText(m_message);
        return false;
    }
    if (uri->backend == Backend::SQLite && !QFile::exists(uri->path)) {
        m_message = QStringLiteral("帐套文件不存在: %1").arg(QDir::toNativeSeparators(uri->path));
        lblResult->setText(m_message);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    try {
        Database db;
        // This name keeps the test connection apart from the "suanpan/" names that the online
        // session rows match in pg_stat_activity.
        db.setApplicationName(QStringLiteral("suanpan-setup"));
        db.open(*uri);
        const int version = accountdb::storedVersion(db);
        QString server;
        if (db.isPostgres())
            server = db.scalar(QStringLiteral("select version()")).toString().section(QLatin1Char(','), 0, 0);
        if (version == 0)
            m_message = QStringLiteral("连接成功，但数据库 %1 是空的：请管理员先运行 suanpan-cli init。")
                            .arg(s.accountDb);
        else
            m_message = QStringLiteral("连接成功。%1帐套数据库 %2，版本 %3。")
                            .arg(server.isEmpty() ? QString() : server + QStringLiteral("；"), s.accountDb)
                            .arg(version);
        ok = version > 0;
    } catch (const DbError& e) {
        m_message = QStringLiteral("连接失败：") + e.message();
    }
    // Restored after the try block, so both the success path and the DbError path clear the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    lblResult->setText(m_message);
    return ok;
}

// Needs only a server and a valid port, and uses the login fields as they stand. On success the
// combo is refilled, keeping the typed name, or taking the first name when the box was empty.
bool TfrmSysDataConnect::listDatabases()
{
    ConnectSettings s = settings();
    const QString port = portProblem(s.port);
    if (!port.isEmpty() || s.server.isEmpty()) {
        m_message = s.server.isEmpty() ? QStringLiteral("请输入服务器（主机名或 IP 地址）") : port;
        lblResult->setText(m_message);
        return false;
    }
    // Asked in the server's maintenance database, which every login may
    // normally enter; a login that may not is told so and types the name.
    s.accountDb = QStringLiteral("postgres");
    const std::optional<DbUri> uri = accountUri(s, installDir());
    // accountUri returning nothing ends the call silently, with lblResult left unchanged.
    if (!uri)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    try {
        Database db;
        db.setApplicationName(QStringLiteral("suanpan-setup"));
        db.open(*uri);
        const QString current = cboDatabase->currentText();
        QStringList names;
        // Keeps databases that are not templates, accept connections, are not postgres itself and
        // that this login may connect to, sorted by name.
        for (const QVariantList& r : db.rows(
                 QStringLiteral("select datname from pg_database where not datistemplate and datallowconn "
                                "and datname <> 'postgres' and has_database_privilege(datname, 'CONNECT') "
                                "order by datname")))
            names << r.value(0).toString();
        cboDatabase->clear();
        cboDatabase->addItems(names);
        cboDatabase->setEditText(current.isEmpty() && !names.isEmpty() ? names.first() : current);
        m_message = names.isEmpty() ? QStringLiteral("服务器上没有这个登录名可用的数据库，请输入数据库名。")
                                    : QStringLiteral("服务器上有 %1 个可用的数据库。").arg(names.size());
        ok = true;
    } catch (const DbError& e) {
        m_message = QStringLiteral("无法读取数据库列表（可直接输入数据库名）：") + e.message();
    }
    QApplication::restoreOverrideCursor();
    lblResult->setText(m_message);
    return ok;
}

// OK handler: while entryProblem finds something it shows the message and returns. It accepts only
// once connect.ini has been written, and it never tests the connection.
void TfrmSysDataConnect::acceptAndWrite()
{
    const QString problem = entryProblem();
    if (!problem.isEmpty()) {
        m_message = problem;
        lblResult->setText(problem);
        ShowTip(problem);
        return;
    }
    // A connection file that could not be written would greet the user with
    // this dialog again at the next start: say so and stay open.
    if (!writeConnectIni(connectIniPath(), settings(), true)) {
        ShowTip(QStringLiteral("文件未能保存: %1").arg(QDir::toNativeSeparators(connectIniPath())));
        return;
    }
    accept();
}

} // namespace sp
