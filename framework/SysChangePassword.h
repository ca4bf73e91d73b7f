#pragma once
#include "framework/Base.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace sp {

class Database;

// The password change without a screen. The old password is checked as the
// login checks it (case-insensitively, against the stored hash); the new one
// is stored as the hash of the upper-cased confirmation, so it signs in the
// way it was typed in any letter case.
enum class PasswordChange { Changed, WrongOld, Mismatch, StoreFailed };
PasswordChange changePassword(Database& db, int userId, const QString& oldText, const QString& newText,
                              const QString& confirmText, QString* error = nullptr);

// The input methods this computer offers: Qt's input-method frameworks
// installed here (ibus, fcitx, compose ...). Empty when none can be found.
QStringList availableInputMethods();
// The user's stored choice (admParam ImeName) and storing it.
QString storedInputMethod(const QString& userCode);
void storeInputMethod(const QString& userCode, const QString& name);

// "个人设置": password change and the choice of input method.
class TfrmSysChangePassword : public TfrmBaseDialog {
    Q_OBJECT
public:
    explicit TfrmSysChangePassword(QWidget* parent = nullptr);

    QLineEdit* edtOld;
    QLineEdit* edtNew;
    QLineEdit* edtValidate;
    QComboBox* cboIme;
    QLabel* lblImeNote;

    void changeClicked(); // "修改密码(&O)"
    void imeClicked();    // "确定(&O)" of "其他设置"

private:
    QTabWidget* m_pages;
};

} // namespace sp
