#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace sp {

// "报表定义": the code and name of a report; the caller reads the boxes after OK.
class TfrmReportDefineEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportDefineEdit(QWidget* parent = nullptr);

    QLineEdit* edtCode;
    QLineEdit* edtName;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace sp
