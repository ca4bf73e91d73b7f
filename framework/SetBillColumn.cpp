/*
 * Two dialogs: one renames and hides the columns of a DBGrid by editing its data set's fields as
 * the user works, and one asks for a print template name and refuses a blank one. The column
 * dialog refills its list each time it is shown, keeping m_fields parallel to the list rows.
 * Selecting an entry loads its label and visibility into the editors. Editing them writes to every
 * selected field and then passes the whole field list back to the grid's model. m_filling keeps
 * the selection handler quiet while the list is rebuilt.
 */
#include "framework/SetBillColumn.h"

#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sp {

TfrmSetBillColumn::TfrmSetBillColumn(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetBillColumn"));
    setWindowTitle(QStringLiteral("栏目设置"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("所有栏目")), 0, 0);
    ColumnList = new QListWidget(this);
    ColumnList->setObjectName(QStringLiteral("ColumnList"));
    ColumnList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lay->addWidget(ColumnList, 1, 0, 4, 1);
    lay->addWidget(new QLabel(QStringLiteral("栏目名称")), 1, 1);
    edtFormat = new QLineEdit(this);
    edtFormat->setObjectName(QStringLiteral("edtFormat"));
    lay->addWidget(edtFormat, 2, 1);
    chkVisible = new QCheckBox(QStringLiteral("是否可见"), this);
    chkVisible->setObjectName(QStringLiteral("chkVisible"));
    lay->addWidget(chkVisible, 3, 1);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("确认(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons, 5, 0, 1, 2);
    setFixedSize(sizeHint());

    connect(ColumnList, &QListWidget::itemSelectionChanged, this, &TfrmSetBillColumn::ColumnListClick);
    connect(edtFormat, &QLineEdit::textEdited, this, &TfrmSetBillColumn::edtFormatChange);
    connect(chkVisible, &QCheckBox::clicked, this, &TfrmSetBillColumn::chkVisibleClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// FormShow runs on every show, so the list follows the grid's current columns.
void TfrmSetBillColumn::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TfrmSetBillColumn::FormShow()
{
    // Clearing and filling the list emits itemSelectionChanged; m_filling makes ColumnListClick
    // ignore those signals.
    m_filling = true;
    ColumnList->clear();
    m_fields.clear();
    if (TargetGrid && TargetGrid->dataSet()) {
        DataSet* ds = TargetGrid->dataSet();
        // The grid shows the visible fields; hidden fields follow them so
        // they can be shown again.
        QStringList names = TargetGrid->model()->columns();
        for (Field* f : ds->fields())
            if (!names.contains(f->name()))
                names << f->name();
        for (const QString& n : names) {
            // Locked fields are matched case-insensitively and left out of both the list and
            // m_fields.
            if (LockedFields.contains(n, Qt::CaseInsensitive))
                continue;
            // A name with no field is skipped in both lists, which keeps m_fields aligned with the
            // list rows.
            if (Field* f = ds->findField(n)) {
                ColumnList->addItem(f->displayLabel());
                m_fields << n;
            }
        }
    }
    m_filling = false;
    // Set after m_filling is cleared, so the first entry's label and visibility load into the
    // editors.
    if (ColumnList->count() > 0)
        ColumnList->setCurrentRow(0);
    ColumnList->setFocus();
}

void TfrmSetBillColumn::ColumnListClick()
{
    if (m_filling || !TargetGrid || !TargetGrid->dataSet())
        return;
    // With several entries selected, the last one in selectedItems order fills the editors.
    for (QListWidgetItem* it : ColumnList->selectedItems()) {
        if (Field* f = TargetGrid->dataSet()->findField(m_fields.value(ColumnList->row(it)))) {
            edtFormat->setText(f->displayLabel());
            chkVisible->setChecked(f->visible());
        }
    }
}

// textEdited fires only on typing, not on the setText in ColumnListClick, so loading a label does
// not write it back.
void TfrmSetBillColumn::edtFormatChange()
{
    if (!TargetGrid || !TargetGrid->dataSet())
        return;
    for (QListWidgetItem* it : ColumnList->selectedItems())
        if (Field* f = TargetGrid->dataSet()->findField(m_fields.value(ColumnList->row(it))))
            f->setDisplayLabel(edtFormat->text());
    refreshGrid();
}

// clicked fires only on a user click, not on setChecked, so loading an entry changes no field.
void TfrmSetBillColumn::chkVisibleClick()
{
    if (!TargetGrid || !TargetGrid->dataSet())
        return;
    for (QListWidgetItem* it : ColumnList->selectedItems())
        if (Field* f = TargetGrid->dataSet()->findField(m_fields.value(ColumnList->row(it))))
            f->setVisible(chkVisible->isChecked());
    refreshGrid();
}

// All listed fields are passed, including hidden ones, so a field shown again returns at its list
// position; locked fields are not in m_fields and so are not passed.
void TfrmSetBillColumn::refreshGrid()
{
    // The model drops the hidden fields from the list itself.
    TargetGrid->model()->setColumns(m_fields);
}

TfrmBillModuleEdit::TfrmBillModuleEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBillModuleEdit"));
    setWindowTitle(QStringLiteral("模板名称"));
    auto* lay = new QHBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("模板名称")));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    lay->addWidget(Edit1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    lay->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, &TfrmBillModuleEdit::btnOKClick);
}

void TfrmBillModuleEdit::btnOKClick()
{
    // A name of only spaces counts as empty; the dialog stays open with the focus on the edit.
    if (Edit1->text().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("模板名称不能为空"));
        Edit1->setFocus();
        return;
    }
    accept();
}

} // namespace sp
