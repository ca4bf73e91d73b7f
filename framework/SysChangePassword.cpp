/*
 * Provides the password change and the storage of the input-method choice as free functions over
 * the database, plus a two-tab dialog that calls them. changePassword checks the old text,
 * compares the new text with the confirmation ignoring case, and then writes the hash of the
 * upper-cased confirmation in one update. It reports the outcome as a PasswordChange value and
 * puts any database message in *error. The input-method tab lists the plugins found in Qt's
 * platforminputcontexts folder together with the user's stored choice from admParam, and saves the
 * selection through storeInputMethod.
 */
#include "framework/SysChangePassword.h"

#include "accountdb/Password.h"
#include "platform/Database.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Login.h"
#include "shell/Session.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp {
namespace {

// A namespace-scope FormRegistrar, built at program start with the dialog's class name.
const FormRegistrar<TfrmSysChangePassword> kRegistrar(QStringLiteral("TfrmSysChangePassword"));

} // namespace

PasswordChange changePassword(Database& db, int userId, const QString& oldText, const QString& newText,
                              const QString& confirmText, QString* error)
{
    // A database error while checking the old password is reported as StoreFailed with the
    // message, and the new texts are not compared.
    try {
        if (!login::checkUserPassword(db, userId, oldText))
            return PasswordChange::WrongOld;
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return PasswordChange::StoreFailed;
    }
    // The old password is checked first, so a wrong old password is reported even when the new
    // texts differ; "abc" and "ABC" count as matching here.
    if (newText.toUpper() != confirmText.toUpper())
        return PasswordChange::Mismatch;
    try {
        // Hashes the upper-cased confirmation; since the two texts matched ignoring case, the new
        // text would give the same hash.
        QSqlQuery q = db.exec(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"),
                              {hashPassword(confirmText.toUpper()), userId});
        // No row for userId (or more than one) means the password was not stored as intended, so
        // this is reported as StoreFailed.
        if (q.numRowsAffected() != 1) {
            if (error)
                *error = QStringLiteral("用户记录不存在");
            return PasswordChange::StoreFailed;
        }
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return PasswordChange::StoreFailed;
    }
    return PasswordChange::Changed;
}

// Turns each plugin file name into a short name, for example
// "libibusplatforminputcontextplugin.so" → "libibusplatforminputcontextplugin" →
// "ibusplatforminputcontextplugin" → "ibus"; names come in file-name order, and empty names and
// duplicates are skipped.
QStringList availableInputMethods()
{
    QStringList out;
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts"));
    for (QString f :
         dir.entryList({QStringLiteral("*.so"), QStringLiteral("*.dll"), QStringLiteral("*.dylib")},
                       QDir::Files, QDir::Name)) {
        // Cuts at the first dot, so suffixes such as version numbers after the extension go too.
        f = f.section(QLatin1Char('.'), 0, 0);
        if (f.startsWith(QLatin1String("lib")))
            f = f.mid(3);
        f.remove(QStringLiteral("platforminputcontextplugin"));
        f.remove(QStringLiteral("inputcontextplugin"));
        if (!f.isEmpty() && !out.contains(f))
            out << f;
    }
    return out;
}

QString storedInputMethod(const QString& userCode)
{
    return GetSqlValue(QStringLiteral("select fName from admParam where fUserCode = ? and fCode = 'ImeName'"),
                       {userCode});
}

void storeInputMethod(const QString& userCode, const QString& name)
{
    Database& db = dm().adoERP;
    // Inserts the user's ImeName row when it is missing and then updates its fName, so both a
    // first and a later save go through the same update.
    db.transact([&] {
        if (!db.hasRows(QStringLiteral("select 1 from admParam where fUserCode = ? and fCode = 'ImeName'"),
                        {userCode}))
            db.exec(QStringLiteral("insert into admParam (fUserCode, fCode) values (?, 'ImeName')"),
                    {userCode});
        db.exec(QStringLiteral("update admParam set fName = ? where fUserCode = ? and fCode = 'ImeName'"),
                {name, userCode});
    });
}

TfrmSysChangePassword::TfrmSysChangePassword(QWidget* parent) : TfrmBaseDialog(parent)
{
    setObjectName(QStringLiteral("frmSysChangePassword"));
    setWindowTitle(QStringLiteral("个人设置"));
    setSizeGripEnabled(true);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcSetting"));

    auto* pwdPage = new QWidget;
    pwdPage->setObjectName(QStringLiteral("tshPassword"));
    auto* form = new QFormLayout;
    auto makeEdit = [&](const char* name, const char* label) {
        auto* e = new QLineEdit(pwdPage);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        auto* l = new QLabel(QString::fromUtf8(label), pwdPage);
        l->setBuddy(e);
        form->addRow(l, e);
        return e;
    };
    edtOld = makeEdit("edtOld", "原 密 码");
    edtNew = makeEdit("edtNew", "新 密 码");
    edtValidate = makeEdit("edtValidate", "密码验证");
    auto* btnOk = new QPushButton(QStringLiteral("修改密码(&O)"), pwdPage);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // None of the buttons becomes the default when it gets focus, so Enter in a password field
    // does not press a button by itself.
    btnOk->setAutoDefault(false);
    auto* btnClose = new QPushButton(QStringLiteral("关闭(&C)"), pwdPage);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto* pwdBox = new QVBoxLayout(pwdPage);
    pwdBox->addLayout(form);
    pwdBox->addStretch(1);
    pwdBox->addLayout(buttons);
    m_pages->addTab(pwdPage, QStringLiteral("密码修改"));

    auto* imePage = new QWidget;
    imePage->setObjectName(QStringLiteral("tshOther"));
    cboIme = new QComboBox(imePage);
    cboIme->setObjectName(QStringLiteral("cboIme"));
    lblImeNote = new QLabel(imePage);
    lblImeNote->setObjectName(QStringLiteral("lblImeNote"));
    lblImeNote->setWordWrap(true);
    auto* btnIme = new QPushButton(QStringLiteral("确定(&O)"), imePage);
    btnIme->setObjectName(QStringLiteral("btnImeOk"));
    btnIme->setAutoDefault(false);
    auto* imeForm = new QFormLayout;
    imeForm->addRow(QStringLiteral("输 入 法"), cboIme);
    auto* imeBox = new QVBoxLayout(imePage);
    imeBox->addLayout(imeForm);
    imeBox->addWidget(lblImeNote);
    imeBox->addStretch(1);
    imeBox->addWidget(btnIme, 0, Qt::AlignRight);
    m_pages->addTab(imePage, QStringLiteral("其他设置"));

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_pages);
    resize(360, 240);

    connect(btnOk, &QPushButton::clicked, this, &TfrmSysChangePassword::changeClicked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnIme, &QPushButton::clicked, this, &TfrmSysChangePassword::imeClicked);

    // The stored choice is read before the list is built so it can be added to the list and
    // selected below.
    const QString current = storedInputMethod(session().gUserCode);
    const QStringList methods = availableInputMethods();
    cboIme->addItems(methods);
    // Without a list the combo holds at most the stored name and is disabled; imeClicked then
    // refuses to save.
    if (methods.isEmpty()) {
        // Nothing to choose from here: keep what the user chose elsewhere.
        if (!current.isEmpty())
            cboIme->addItem(current);
        cboIme->setEnabled(false);
        lblImeNote->setText(QStringLiteral("本机无法列出可用的输入法，保留已保存的选择。"));
    } else if (!current.isEmpty()) {
        // A stored name that is not among this computer's plugins is appended so it stays shown
        // and selected.
        if (cboIme->findText(current) < 0)
            cboIme->addItem(current);
    }
    // Selects the stored name; with nothing stored, the first plugin, or no item at all when the
    // list is empty.
    cboIme->setCurrentIndex(current.isEmpty() ? (methods.isEmpty() ? -1 : 0) : cboIme->findText(current));
}

// Shows one message for each outcome; the three password fields are left as they were in every
// case.
void TfrmSysChangePassword::changeClicked()
{
    QString error;
    switch (changePassword(dm().adoERP, session().gUserID, edtOld->text(), edtNew->text(),
                           edtValidate->text(), &error)) {
    case PasswordChange::WrongOld:
        ShowTip(QStringLiteral("原密码不正确！"));
        return;
    case PasswordChange::Mismatch:
        ShowTip(QStringLiteral("验证密码与新密码不同！"));
        return;
    case PasswordChange::StoreFailed:
        // Only storage failures are logged, together with the database message.
        WriteLog(QStringLiteral("修改密码失败: ") + error);
        ShowTip(QStringLiteral("密码未能保存，原密码仍然有效！"));
        return;
    case PasswordChange::Changed:
        // The session keeps no password (the login checks against the database).
        ShowInfo(QStringLiteral("修改成功！"));
        return;
    }
}

void TfrmSysChangePassword::imeClicked()
{
    // When no list could be built, nothing is written, so the stored choice stays as it was.
    if (!cboIme->isEnabled()) {
        ShowTip(QStringLiteral("本机无法列出可用的输入法，保留已保存的选择。"));
        return;
    }
    storeInputMethod(session().gUserCode, cboIme->currentText());
    ShowTip(QStringLiteral("保存成功"));
}

} // namespace sp
