#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace sp {

// "结帐处理": the accounting periods, kept up to date by the server when the
// window opens, read-only. "结账预处理" closes the current period (its
// totals and the closed flag in one transaction, accountdb/PeriodClosing);
// a double click on a closed period reopens it.
class TfrmSpePost : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSpePost(QWidget* parent = nullptr);

    // Reads the periods again and goes to the one named ("yyyy-mm"; the
    // last one when empty or gone).
    void reload(const QString& current = {});
    // The period of the current row, empty without rows.
    QString currentPeriod() const;
    // "结账预处理" and the double click on a row; true when something was done.
    bool closeCurrent();
    bool reopenRow(int row);

    QTableWidget* grdMain = nullptr;
    QPushButton* btnPreProc = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblInfo = nullptr;
};

} // namespace sp
