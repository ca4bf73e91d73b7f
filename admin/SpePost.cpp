/*
 * Shows the SpePost accounting periods in a read-only grid and closes or reopens them through
 * accountdb::closing on dm().adoERP. The constructor first brings the periods up to date with
 * postPeriods; if that fails, the error is only shown and the grid still loads. closeCurrent and
 * reopenRow each ask for confirmation, call the closing function, then reload on the same period
 * whether the call succeeded or failed, so the grid always shows what the database holds
 * afterwards. kColumns drives both the select list and the captions, which ties query columns to
 * grid columns by position.
 */
#include "admin/SpePost.h"

#include "accountdb/PeriodClosing.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmSpePost> kRegistrar(QStringLiteral("TfrmSpePost"));

// Columns of the grid: the query's column and its caption; flags show as check marks.
struct GridColumn {
    const char* column;
    const char* caption;
    bool flag;
};
// Order matters: reload selects these columns in this order and reads each value by index, and
// column 0 (fPeriod) is the cell that currentPeriod and reopenRow read as the period.
const GridColumn kColumns[] = {
    {"fPeriod", "结帐期间", false},  {"fPeriodBeg", "开始时间", false}, {"fPeriodEnd", "结束时间", false},
    {"fPostFlag", "月初红冲", true}, {"fProcFlag", "结账标志", true},   {"fProcBeg", "期间起始", false},
    {"fProcEnd", "期间结束", false}, {"fPostTime", "结帐时间", false},  {"fPostUser", "结帐人", false},
    {"fMemo", "备注", false},
};
// Index of fProcFlag in kColumns; reopenRow reads this cell's check state, so it must move with
// the array.
constexpr int kFlagColumn = 4;

void showFailure(const DbError& e)
{
    MessageDlgCn(e.message(), QStringLiteral("提示"), DlgKind::Warning, 1, {DlgButton::Ok});
}

} // namespace

TfrmSpePost::TfrmSpePost(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSpePost"));
    setWindowTitle(QStringLiteral("结帐处理"));
    setAutoFillBackground(true);
    resize(760, 420);

    auto* outer = new QVBoxLayout(this);
    grdMain = new QTableWidget(0, int(std::size(kColumns)), this);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    QStringList captions;
    for (const GridColumn& c : kColumns)
        captions << QString::fromUtf8(c.caption);
    grdMain->setHorizontalHeaderLabels(captions);
    grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMain->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMain->verticalHeader()->setVisible(false);
    grdMain->setWordWrap(false);
    outer->addWidget(grdMain, 1);

    auto* bottom = new QHBoxLayout;
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    btnPreProc = new QPushButton(QStringLiteral("结账预处理"), this);
    btnPreProc->setObjectName(QStringLiteral("btnPreProc"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(lblInfo, 1);
    bottom->addWidget(btnPreProc);
    bottom->addWidget(btnClose);
    outer->addLayout(bottom);

    connect(btnPreProc, &QPushButton::clicked, this, [this] { closeCurrent(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(grdMain, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { reopenRow(row); });

    // A failure here does not stop the window from opening; the periods already stored are still
    // shown.
    try {
        accountdb::closing::postPeriods(dm().adoERP);
    } catch (const DbError& e) {
        showFailure(e);
    }
    reload();
}

void TfrmSpePost::reload(const QString& current)
{
    QList<QVariantList> rows;
    try {
        QStringList cols;
        for (const GridColumn& c : kColumns)
            cols << QString::fromLatin1(c.column);
        // On a DbError, rows stays empty and the grid is cleared to zero rows below.
        rows = dm().adoERP.rows(
            QStringLiteral("select %1 from SpePost order by fPeriod").arg(cols.join(QStringLiteral(", "))));
    } catch (const DbError& e) {
        showFailure(e);
    }
    grdMain->setRowCount(int(rows.size()));
    // Defaults to the last row, or -1 with no rows, in which case no current cell is set.
    int go = int(rows.size()) - 1;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            const QVariant v = rows.at(r).value(c);
            auto* item = new QTableWidgetItem;
            // Flag columns get only a check state (any non-zero value counts as checked) and no
            // text.
            if (kColumns[c].flag)
                item->setCheckState(v.toInt() != 0 ? Qt::Checked : Qt::Unchecked);
            else
                item->setText(v.toString().trimmed());
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            grdMain->setItem(r, c, item);
        }
        // Compared after trimming, the same way the cell text is trimmed, so padded fPeriod values
        // still match.
        if (!current.isEmpty() && rows.at(r).value(0).toString().trimmed() == current)
            go = r;
    }
    grdMain->resizeColumnsToContents();
    if (go >= 0)
        grdMain->setCurrentCell(go, 0);
}

QString TfrmSpePost::currentPeriod() const
{
    const int row = grdMain->currentRow();
    if (row < 0 || !grdMain->item(row, 0))
        return {};
    return grdMain->item(row, 0)->text();
}

bool TfrmSpePost::closeCurrent()
{
    const QString period = currentPeriod();
    // With no current row, nothing is asked and false is returned.
    if (period.isEmpty() || !AskYesNo(QStringLiteral("您确定要做预处理吗?")))
        return false;
    lblInfo->clear();
    try {
        // The user's name is recorded, or the user code when the name is empty.
        const QString user = session().gUserName.isEmpty() ? session().gUserCode : session().gUserName;
        accountdb::closing::closePeriod(dm().adoERP, period, user);
    } catch (const DbError& e) {
        showFailure(e);
        // Reloading after a failure as well keeps the grid in line with whatever the server left.
        reload(period);
        return false;
    }
    reload(period);
    lblInfo->setText(QStringLiteral("预处理完毕"));
    return true;
}

bool TfrmSpePost::reopenRow(int row)
{
    // Only rows whose closed flag is checked can be reopened; a double click on an open period
    // does nothing.
    const QTableWidgetItem* flag = grdMain->item(row, kFlagColumn);
    if (!flag || flag->checkState() != Qt::Checked)
        return false;
    const QString period = grdMain->item(row, 0)->text();
    if (!AskYesNo(QStringLiteral("您确定要反结账吗?")))
        return false;
    try {
        accountdb::closing::reopenPeriod(dm().adoERP, period);
    } catch (const DbError& e) {
        showFailure(e);
        reload(period);
        return false;
    }
    reload(period);
    return true;
}

} // namespace sp
