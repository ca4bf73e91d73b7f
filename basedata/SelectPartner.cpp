/*
 * A partner picker dialog whose caption, type group (cp), balance column and maintenance form come
 * from the PartnerKind given at construction. Each show reloads the type list and searches.
 * Changing a criterion reruns the query built by partners::pickerSql into QCp. OK or a
 * double-click ends the dialog with the current row's fID as the exec result, and Cancel or Escape
 * ends it with -1, which pick returns directly.
 */
#include "basedata/SelectPartner.h"

#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {

TfrmSelectPartner::TfrmSelectPartner(const partners::PartnerKind& kind, QWidget* parent)
    : TfrmBaseDialog(parent), m_kind(kind)
{
    setWindowTitle(kind.pickerCaption);
    resize(560, 460);

    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, focusing a button never makes it the dialog's default, so Enter
        // in a criterion box clicks no button.
        b->setAutoDefault(false);
        return b;
    };
    btnSearch = button(QStringLiteral("检索(&F)"), "btnSearch");
    btnClear = button(QStringLiteral("清空(&C)"), "btnClear");
    btnEdit = button(QStringLiteral("维护(&E)"), "btnEdit");
    btnOK = button(QStringLiteral("确定(&O)"), "btnOK");
    btnCancel = button(QStringLiteral("取消(&C)"), "btnCancel");

    QCp = new DataSet(dm().adoERP, this);
    QCp->setObjectName(QStringLiteral("QCp"));
    // The fields are defined before any open so the captions and the two-decimal balance format
    // apply to the query's columns.
    QCp->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QCp->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QCp->defineField(kind.balanceName)
        .setDisplayLabel(kind.balanceLabel)
        .setType(FieldType::Float)
        .setDisplayFormat(QStringLiteral("#,##0.00"));
    grdCp = new DBGrid(this);
    grdCp->setObjectName(QStringLiteral("grdCp"));

    auto* criteria = new QGridLayout;
    auto* lblType = new QLabel(QStringLiteral("类别"), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    auto* lblCode = new QLabel(QStringLiteral("编号"), this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    auto* lblName = new QLabel(QStringLiteral("名称"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    criteria->addWidget(lblType, 0, 0);
    criteria->addWidget(cboType, 0, 1);
    criteria->addWidget(btnSearch, 0, 2);
    criteria->addWidget(lblCode, 1, 0);
    criteria->addWidget(edtCode, 1, 1);
    criteria->addWidget(btnClear, 1, 2);
    criteria->addWidget(lblName, 2, 0);
    criteria->addWidget(edtName, 2, 1);
    criteria->addWidget(btnEdit, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(criteria);
    box->addWidget(grdCp, 1);
    box->addLayout(buttons);

    // Abort is swallowed silently, data-set errors show a tip and database errors an error dialog.
    auto guarded = [this](void (TfrmSelectPartner::*fn)()) {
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
    connect(btnSearch, &QPushButton::clicked, this, guarded(&TfrmSelectPartner::btnSearchClick));
    connect(btnClear, &QPushButton::clicked, this, guarded(&TfrmSelectPartner::btnClearClick));
    connect(btnEdit, &QPushButton::clicked, this, guarded(&TfrmSelectPartner::btnEditClick));
    connect(btnOK, &QPushButton::clicked, this, guarded(&TfrmSelectPartner::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmSelectPartner::btnCancelClick));
    // Each change of a criterion searches again.
    connect(edtCode, &QLineEdit::textChanged, this, guarded(&TfrmSelectPartner::btnSearchClick));
    connect(edtName, &QLineEdit::textChanged, this, guarded(&TfrmSelectPartner::btnSearchClick));
    connect(cboType, &QComboBox::activated, this, guarded(&TfrmSelectPartner::btnSearchClick));
    connect(grdCp->view(), &QTableView::doubleClicked, this, guarded(&TfrmSelectPartner::btnOKClick));
}

TfrmSelectPartner::~TfrmSelectPartner() = default;

void TfrmSelectPartner::formShow()
{
    // Every show resets the caption, reloads the types, searches again and focuses the name box.
    TfrmBaseDialog::formShow();
    // No navigation entry names the pickers: their caption is their own.
    setWindowTitle(m_kind.pickerCaption);
    loadTypes();
    btnSearchClick();
    edtName->setFocus();
}

void TfrmSelectPartner::loadTypes()
{
    // The chosen type is kept across the reload; if it is gone, the blank entry (id 0) is
    // selected.
    const QVariant current = cboType->currentData();
    cboType->clear();
    cboType->addItem(QString(), 0);
    for (const QVariantList& r : dm().adoERP.rows(
             QStringLiteral(
                 "select fID, fCode, fName from BasCpType where fCp = ? and fFlag <> 'X' order by fCode"),
             {m_kind.cp}))
        cboType->addItem(r.value(1).toString() + QLatin1Char(' ') + r.value(2).toString(), r.value(0));
    const int at = cboType->findData(current);
    cboType->setCurrentIndex(at < 0 ? 0 : at);
}

void TfrmSelectPartner::btnSearchClick()
{
    partners::PartnerSearch search;
    search.typeId = cboType->currentData().toLongLong();
    search.code = edtCode->text();
    search.name = edtName->text();
    QVariantList params;
    const QString sql = partners::pickerSql(dm().adoERP, m_kind, search, params);
    QCp->close();
    QCp->setSql(sql, params);
    QCp->open();
    if (grdCp->dataSet() != QCp) {
        grdCp->setDataSet(QCp);
        grdCp->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName"), m_kind.balanceName});
        grdCp->model()->setReadOnly(true);
    }
}

void TfrmSelectPartner::btnClearClick()
{
    {
        const QSignalBlocker a(edtCode), b(edtName);
        edtCode->clear();
        edtName->clear();
    }
    loadTypes();
    btnSearchClick();
}

void TfrmSelectPartner::btnEditClick()
{
    // The maintenance form is opened by the name 'T' plus the kind's form name; types and list are
    // reloaded afterwards to reflect any edits.
    ShowModalFormOf(QLatin1Char('T') + m_kind.formName, this);
    loadTypes();
    btnSearchClick();
}

void TfrmSelectPartner::btnOKClick()
{
    // Does nothing when no row is available.
    if (!QCp->isActive() || QCp->isEmpty())
        return;
    // The current partner's fID becomes the exec result returned by pick.
    done(int(QCp->field(QStringLiteral("fID")).asInteger()));
}

void TfrmSelectPartner::btnCancelClick()
{
    done(-1);
}

// Escape routes here too, so it returns -1 like Cancel.
void TfrmSelectPartner::reject()
{
    done(-1);
}

int TfrmSelectPartner::pick(QWidget* parent)
{
    // The parent is ignored; the dialog runs under whatever parent it was built with.
    Q_UNUSED(parent);
    return exec();
}

} // namespace sp
