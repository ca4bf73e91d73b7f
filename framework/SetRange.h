#pragma once
#include <QDate>
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QFrame;

namespace sp {

// "报表查询条件": the optional condition rows of a report run. The caller
// hides a row by setting its panel's height to 0. The entered values are
// remembered in section "报表查询" of the per-computer setting.ini.
class TfrmSetRange : public QDialog {
    Q_OBJECT
public:
    enum DateChoice { Given = 0, All = 1, UpTo = 2, Today = 3, ThisMonth = 4 };

    explicit TfrmSetRange(QWidget* parent = nullptr);

    // The per-computer settings file ("Column/setting.ini").
    static QString settingsPath();
    // The day the date choices count from (the login date); today by default.
    void setToday(const QDate& d) { m_today = d; }
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }

    void FormCreate();
    void FormShow();
    void FormClose();
    void rdgDateSetClick();
    void btnClearClick();

    int dateChoice() const;
    void setDateChoice(int index);
    // A row counts as shown while its panel has a height.
    static bool rowShown(const QWidget* panel);
    static void setRowHeight(QWidget* panel, int height);

    QFrame* pnlPeriod;
    QDateEdit* dtpPeriod;
    QFrame* pnlDate;
    QButtonGroup* rdgDateSet;
    QDateEdit* dtpBegDate;
    QDateEdit* dtpEndDate;
    QFrame* pnlTotalName;
    QComboBox* dbcReportTotal;
    QFrame* pnlCp;
    QLabel* lblCp;
    QLineEdit* edtCp;
    QFrame* pnlItemCode;
    QLineEdit* edtCode;
    QFrame* pnlItemName;
    QLineEdit* edtName;
    QFrame* pnlItemSpec;
    QLineEdit* edtSpec;
    QFrame* pnlOperator;
    QLabel* lblOther;
    QLineEdit* edtOther;
    QPushButton* btnClear;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QDate m_today;
};

} // namespace sp
