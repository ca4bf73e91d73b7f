#pragma once
#include "shell/ConnectIni.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sp {

// The connection dialog: writes the server part of connect.ini. The
// account database key ("主数据库") is not written here; installation puts it
// there (the demo start writes it for its own database).
class TfrmSysDataConnect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysDataConnect(QWidget* parent = nullptr, bool stayOnTop = false);

    // What OK writes, from the current state of the controls.
    ConnectSettings settings() const;
    // Writes connect.ini (errors ignored, as the file then simply stays
    // missing) and closes with OK.
    void acceptAndWrite();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void updateEnabled();

    QComboBox* cboDbType = nullptr;
    QComboBox* cboServer = nullptr;
    QLineEdit* edtPort = nullptr;
    QRadioButton* rbtWindows = nullptr;
    QRadioButton* rbtSqlserver = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace sp
