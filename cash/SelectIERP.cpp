/*
 * A modal account picker over BasAccount: the user sets a type and a name, searches, and confirms
 * a row, and the dialog's result is that row's fID, or -1 on cancel. Each search builds its SQL
 * through cash::accountSearchSql and reopens QAccount, binding it to the grid the first time. A
 * flag set only by OK and Cancel lets reject and closeEvent through, so Escape and the close
 * button do nothing. pick runs the dialog with exec, or hands it to a hook installed by
 * setPickHook.
 */
#include "cash/SelectIERP.h"

#include "cash/CashOps.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {
// A function-local static, so the hook exists on first use; while empty, pick runs the dialog
// itself.
TfrmSelectIERP::PickHook& pickHook()
{
    static TfrmSelectIERP::PickHook hook;
    return hook;
}
} // namespace

TfrmSelectIERP::TfrmSelectIERP(QWidget* parent) : TfrmBaseDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectIERP"));
    setWindowTitle(QStringLiteral("检索"));
    resize(520, 420);
    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    // The empty first entry means any type, and btnClear returns to it.
    cbxType->addItem(QString());
    cbxType->addItems(cash::accountTypes());
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // No button is auto-default, so Enter does not press a button just because it has focus.
        b->setAutoDefault(false);
        return b;
    };
    btnSearch = button(QStringLiteral("检索[&F]"), "btnSearch");
    btnClear = button(QStringLiteral("清除[&C]"), "btnClear");
    btnOK = button(QStringLiteral("确定[&O]"), "btnOK");
    btnCancel = button(QStringLiteral("取消[&E]"), "btnCancel");
    // Created closed; the three labelled fields become the grid's columns after the first search.
    QAccount = new DataSet(dm().adoERP, this);
    QAccount->setObjectName(QStringLiteral("QAccount"));
    QAccount->defineField(QStringLiteral("fType")).setDisplayLabel(QStringLiteral("类型"));
    QAccount->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QAccount->defineField(QStringLiteral("fNotes")).setDisplayLabel(QStringLiteral("备注"));
    grdAccount = new DBGrid(this);
    grdAccount->setObjectName(QStringLiteral("grdAccount"));

    auto* criteria = new QGridLayout;
    criteria->addWidget(new QLabel(QStringLiteral("类型"), this), 0, 0);
    criteria->addWidget(cbxType, 0, 1);
    criteria->addWidget(btnSearch, 0, 2);
    criteria->addWidget(new QLabel(QStringLiteral("名称"), this), 1, 0);
    criteria->addWidget(edtName, 1, 1);
    criteria->addWidget(btnClear, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(criteria);
    box->addWidget(grdAccount, 1);
    box->addLayout(buttons);

    // Wraps each handler: Abort ends it silently, a data set error shows as a tip, a database
    // error as an error box, and any other exception passes on.
    auto guarded = [this](void (TfrmSelectIERP::*fn)()) {
        return [this, fn] {
            try {
                (this->*fn)();
            } catch (const Abort&) {
            } catch (const DataSetError& e) {
                ShowTip(e.message());
            } catch (const DbError& e) {
                MessageDlgCn(e.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
            }
        };
    };
    connect(btnSearch, &QPushButton::clicked, this, guarded(&TfrmSelectIERP::btnSearchClick));
    connect(btnClear, &QPushButton::clicked, this, guarded(&TfrmSelectIERP::btnClearClick));
    connect(btnOK, &QPushButton::clicked, this, guarded(&TfrmSelectIERP::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmSelectIERP::btnCancelClick));
    // Double-clicking a row confirms it like OK.
    connect(grdAccount->view(), &QTableView::doubleClicked, this, guarded(&TfrmSelectIERP::btnOKClick));
}

TfrmSelectIERP::~TfrmSelectIERP() = default;

void TfrmSelectIERP::btnSearchClick()
{
    QVariantList params;
    // params is fresh for each search, so it holds only this search's bound values.
    const QString sql = cash::accountSearchSql(cbxType->currentText(), edtName->text(), params);
    QAccount->close();
    QAccount->setSql(sql, params);
    QAccount->open();
    // The grid is bound and its columns set only on the first search; later searches just reopen
    // the same data set.
    if (grdAccount->dataSet() != QAccount) {
        grdAccount->setDataSet(QAccount);
        grdAccount->model()->setColumns(
            {QStringLiteral("fType"), QStringLiteral("fName"), QStringLiteral("fNotes")});
        grdAccount->model()->setReadOnly(true);
    }
}

void TfrmSelectIERP::btnClearClick()
{
    cbxType->setCurrentIndex(0);
    edtName->clear();
    // Closing the data set empties the grid, so OK does nothing until the next search.
    QAccount->close();
}

void TfrmSelectIERP::btnOKClick()
{
    // With no search run or no matching account, OK leaves the dialog open.
    if (!QAccount->isActive() || QAccount->isEmpty())
        return;
    // Marks the end as intended, so reject and closeEvent no longer hold the dialog.
    m_ending = true;
    done(int(QAccount->field(QStringLiteral("fID")).asInteger()));
}

void TfrmSelectIERP::btnCancelClick()
{
    m_ending = true;
    // -1 is the cancel result pick hands back to its caller.
    done(-1);
}

// Until OK or Cancel sets m_ending, reject, and so Escape, is swallowed.
void TfrmSelectIERP::reject()
{
    if (m_ending)
        TfrmBaseDialog::reject();
}

// Closing from the title bar is refused the same way until OK or Cancel.
void TfrmSelectIERP::closeEvent(QCloseEvent* e)
{
    if (!m_ending) {
        e->ignore();
        return;
    }
    TfrmBaseDialog::closeEvent(e);
}

int TfrmSelectIERP::pick(QWidget* parent)
{
    // The dialog lives on the stack for this call only.
    TfrmSelectIERP dlg(parent);
    // A hook receives the built dialog and returns the result in place of exec.
    if (pickHook())
        return pickHook()(dlg);
    return dlg.exec();
}

void TfrmSelectIERP::setPickHook(PickHook hook)
{
    // Installing an empty hook restores the exec path.
    pickHook() = std::move(hook);
}

} // namespace sp
