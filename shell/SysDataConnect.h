#pragma once
#include "shell/ConnectIni.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sp {

// The connection dialog: writes connect.ini whole, the account database
// included, so a station is set up here and nowhere else. For a PostgreSQL
// server it offers the server's databases, checks the port and tries the
// connection ("测试连接") with the server's own answer.
class TfrmSysDataConnect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysDataConnect(QWidget* parent = nullptr, bool stayOnTop = false);

    // What OK writes, from the current state of the controls.
    ConnectSettings settings() const;
    // Checks the entries, writes connect.ini and closes with OK; a problem
    // is told and the dialog stays open.
    void acceptAndWrite();
    // "测试连接": opens the account database with the entries and tells what
    // the server said. Returns whether it worked; the text is in lastMessage().
    bool testConnection();
    // "读取列表": the databases of the server the login may connect to.
    bool listDatabases();
    const QString& lastMessage() const { return m_message; }
    // Why the entries cannot be used ("" when they can).
    QString entryProblem() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void updateEnabled();
    void fillFrom(const ConnectSettings& s);

    QComboBox* cboDbType = nullptr;
    QLabel* lblKind = nullptr;
    QComboBox* cboServer = nullptr;
    QLineEdit* edtPort = nullptr;
    QComboBox* cboDatabase = nullptr;
    QPushButton* btnList = nullptr;
    QRadioButton* rbtWindows = nullptr;
    QRadioButton* rbtSqlserver = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblHelp = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QString m_message;
};

} // namespace sp
