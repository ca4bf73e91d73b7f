/*
 * Lists the stored import definitions, lets an administrator add, edit, save and delete them, and
 * imports a workbook through the selected one. reload fetches the definitions into m_defs and
 * hands off to moveTo, which sets m_row, leaves editing, shows the definition in the form and
 * column grid, and enables the buttons; m_editing and m_appending decide what is enabled and what
 * saveDefinition writes. An import runs sheetimport::prepare, shows the preview through
 * confirmPreview, and calls sheetimport::commit only when the user accepts and the preview is ok.
 */
#include "admin/ExcelImport.h"

#include "admin/ExcelImportPreview.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmExcelImport> kRegistrar(QStringLiteral("TfrmExcelImport"));

// The order must match the header labels in build and the cells list in reload; DefineColumns is
// the column count used for both.
enum DefineColumn { ColCode, ColName, ColTarget, ColSheet, ColCount, DefineColumns };
// ColField holds a combo box set as a cell widget, while ColExcel and ColType hold plain items, so
// the two kinds are read in different ways.
enum GridColumn { ColExcel, ColField, ColType };

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The DbError leaves the constructor, so a non-administrator never gets a built window.
void refuseNonAdministrator()
{
    if (!session().gIsAdmin)
        throw DbError(QStringLiteral("只有系统管理员可以导入资料"), DbError::Refused);
}

} // namespace

// Uses the program's own connection from the data module.
TfrmExcelImport::TfrmExcelImport(QWidget* parent) : TfrmExcelImport(dm().adoERP, parent) {}

TfrmExcelImport::TfrmExcelImport(Database& db, QWidget* parent) : QWidget(parent), m_db(db)
{
    refuseNonAdministrator();
    setObjectName(QStringLiteral("frmExcelImport"));
    // Opened in a tab as well, where nothing behind it paints.
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Excel导入"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);
    build();
    // Set after build and before any import; tests may replace it once the window exists.
    confirmPreview = [this](const sheetimport::Preview& p, const QString& file) {
        TfrmExcelImportPreview dlg(p, file, this);
        return dlg.exec() == QDialog::Accepted;
    };
    // A failed load is shown as a tip, and the window still opens with an empty list.
    try {
        reload(0);
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
}

void TfrmExcelImport::build()
{
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnAppend = button(this, QStringLiteral("新增"), "btnAppend");
    btnEdit = button(this, QStringLiteral("编辑"), "btnEdit");
    btnDelete = button(this, QStringLiteral("删除"), "btnDelete");
    btnSave = button(this, QStringLiteral("保存"), "btnSave");
    btnFirst = button(this, QStringLiteral("首条"), "btnFirst");
    btnPrior = button(this, QStringLiteral("上条"), "btnPrior");
    btnNext = button(this, QStringLiteral("下条"), "btnNext");
    btnLast = button(this, QStringLiteral("未条"), "btnLast");
    btnImport = button(this, QStringLiteral("导入"), "btnImport");
    btnClose = button(this, QStringLiteral("关闭"), "btnClose");
    for (QPushButton* b : {btnAppend, btnEdit, btnDelete, btnSave, btnFirst, btnPrior, btnNext, btnLast,
                           btnImport, btnClose}) {
        // Without this a button could take Enter pressed in an edit box.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    chkUpdate = new QCheckBox(QStringLiteral("更新已有资料"), this);
    chkUpdate->setObjectName(QStringLiteral("chkUpdate"));
    bar->addWidget(chkUpdate);
    bar->addStretch(1);
    outer->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    grdDefine = new QTableWidget(0, DefineColumns, split);
    grdDefine->setObjectName(QStringLiteral("grdDefine"));
    grdDefine->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称"),
                                          QStringLiteral("导入目标"), QStringLiteral("工作表"),
                                          QStringLiteral("列数")});
    grdDefine->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDefine->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDefine->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDefine->verticalHeader()->hide();

    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    auto* form = new QFormLayout;
    edtCode = new QLineEdit(right);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(50);
    edtName = new QLineEdit(right);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(100);
    cboTarget = new QComboBox(right);
    cboTarget->setObjectName(QStringLiteral("cboTarget"));
    cboTarget->addItems(sheetimport::targetNames());
    edtSheet = new QLineEdit(right);
    edtSheet->setObjectName(QStringLiteral("edtSheet"));
    edtSheet->setPlaceholderText(QStringLiteral("空：第一张工作表"));
    spnCol = new QSpinBox(right);
    spnCol->setObjectName(QStringLiteral("spnCol"));
    spnCol->setRange(0, 200);
    spnFirstRow = new QSpinBox(right);
    spnFirstRow->setObjectName(QStringLiteral("spnFirstRow"));
    spnFirstRow->setRange(1, 1048576);
    spnFirstRow->setValue(2);
    form->addRow(QStringLiteral("编号"), edtCode);
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QStringLiteral("导入目标"), cboTarget);
    form->addRow(QStringLiteral("工作表"), edtSheet);
    form->addRow(QStringLiteral("列数"), spnCol);
    form->addRow(QStringLiteral("资料起始行"), spnFirstRow);
    rv->addLayout(form);
    grdCol = new QTableWidget(0, 3, right);
    grdCol->setObjectName(QStringLiteral("grdCol"));
    grdCol->setHorizontalHeaderLabels(
        {QStringLiteral("excel列"), QStringLiteral("字段名"), QStringLiteral("数据类型")});
    grdCol->verticalHeader()->hide();
    grdCol->horizontalHeader()->setStretchLastSection(true);
    grdCol->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rv->addWidget(grdCol, 1);
    split->addWidget(grdDefine);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    connect(btnAppend, &QPushButton::clicked, this, &TfrmExcelImport::appendDefinition);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmExcelImport::editDefinition);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmExcelImport::deleteDefinition);
    connect(btnSave, &QPushButton::clicked, this, &TfrmExcelImport::saveDefinition);
    connect(btnFirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { moveTo(m_row - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { moveTo(m_row + 1); });
    connect(btnLast, &QPushButton::clicked, this, [this] { moveTo(int(m_defs.size()) - 1); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // Double-clicks also come here, so the enabled state of "导入" decides: there is no import while
    // editing or when there are no definitions.
    const auto chooseAndImport = [this] {
        if (!btnImport->isEnabled())
            return;
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择要导入的文件"), QString(),
            QStringLiteral("Excel 工作簿(*.xlsx);;Excel 97-2003 工作簿(*.xls);;所有文件(*.*)"));
        if (!file.isEmpty())
            importFile(file);
    };
    connect(btnImport, &QPushButton::clicked, this, chooseAndImport);
    connect(grdDefine, &QTableWidget::cellDoubleClicked, this, chooseAndImport);
    // While editing, a double-click on the data type cell edits it; any other cell, or any cell
    // outside editing, starts an import.
    connect(grdCol, &QTableWidget::cellDoubleClicked, this, [this, chooseAndImport](int, int col) {
        if (!m_editing || col != ColType)
            chooseAndImport();
    });
    // moveTo blocks this grid's signals when it sets the cell itself, so this only follows the
    // user's clicks; the same row is not shown again.
    connect(grdDefine, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row != m_row)
            moveTo(row);
    });
    // Outside editing the count only mirrors the definition, and showDefinition also blocks these
    // signals while it sets the value.
    connect(spnCol, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_editing)
            setGridRows(n);
    });
    // Changing the target refills every field list, keeping each choice the new list also offers.
    connect(cboTarget, &QComboBox::currentTextChanged, this, [this] {
        if (m_editing)
            fillFieldChoices();
    });
    setEditing(false);
}

BillUser TfrmExcelImport::user() const
{
    const Session& s = session();
    return BillUser{s.gUserID, s.gUserName, s.gLoginDate, s.gIsAdmin};
}

void TfrmExcelImport::reload(qint64 keepId)
{
    // The list signals are blocked while rows are rebuilt, so filling cells cannot call moveTo
    // halfway.
    m_defs = sheetimport::definitions(m_db);
    const QSignalBlocker block(grdDefine);
    grdDefine->setRowCount(int(m_defs.size()));
    // The first row is selected unless keepId matches a definition; an empty list leaves nothing
    // selected.
    int keep = m_defs.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_defs.size(); ++r) {
        const sheetimport::Definition& d = m_defs[r];
        const QStringList cells{d.code, d.name, d.target, d.sheet, QString::number(d.columns.size())};
        for (int c = 0; c < DefineColumns; ++c)
            grdDefine->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (d.id == keepId)
            keep = r;
    }
    m_row = -1;
    moveTo(keep);
}

int TfrmExcelImport::currentRow() const
{
    return m_row;
}

void TfrmExcelImport::moveTo(int row)
{
    if (m_defs.isEmpty()) {
        m_row = -1;
    } else {
        // Clamped, so with 3 definitions moveTo(5) shows row 2 and moveTo(-1) shows row 0; any
        // move also drops unsaved edits by leaving editing.
        m_row = std::clamp(row, 0, int(m_defs.size()) - 1);
        const QSignalBlocker block(grdDefine);
        grdDefine->setCurrentCell(m_row, 0);
    }
    setEditing(false);
    showDefinition();
    updateActions();
}

void TfrmExcelImport::showDefinition()
{
    // With nothing selected the form shows the defaults of an empty Definition, first row 2
    // included.
    const sheetimport::Definition d = m_row >= 0 ? m_defs[m_row] : sheetimport::Definition();
    edtCode->setText(d.code);
    edtName->setText(d.name);
    // A target missing from the list falls back to the first entry.
    cboTarget->setCurrentIndex(std::max<qsizetype>(0, sheetimport::targetNames().indexOf(d.target)));
    edtSheet->setText(d.sheet);
    {
        const QSignalBlocker block(spnCol);
        spnCol->setValue(int(d.columns.size()));
    }
    spnFirstRow->setValue(d.firstRow);
    // A definition without columns leaves the grid as it was.
    if (d.columns.isEmpty() && m_row >= 0)
        return;
    setGridRows(int(d.columns.size()));
    // Column seq is 1-based, so seq 3 fills grid row 2; a seq outside the grid is skipped, and
    // rows named by no column keep what they showed.
    for (const sheetimport::Column& c : d.columns) {
        if (c.seq < 1 || c.seq > grdCol->rowCount())
            continue;
        if (auto* box = qobject_cast<QComboBox*>(grdCol->cellWidget(c.seq - 1, ColField)))
            box->setCurrentText(c.field);
        grdCol->item(c.seq - 1, ColType)->setText(c.type);
    }
}

void TfrmExcelImport::setGridRows(int n)
{
    // Only rows added beyond the current count get a label, an empty type item and a field combo;
    // existing rows keep their contents and rows past n are dropped.
    const int before = grdCol->rowCount();
    grdCol->setRowCount(n);
    for (int r = before; r < n; ++r) {
        auto* label = new QTableWidgetItem(QStringLiteral("第%1列:").arg(r + 1));
        label->setFlags(Qt::ItemIsEnabled);
        grdCol->setItem(r, ColExcel, label);
        grdCol->setItem(r, ColType, new QTableWidgetItem);
        auto* box = new QComboBox(grdCol);
        box->setObjectName(QStringLiteral("cboField%1").arg(r + 1));
        grdCol->setCellWidget(r, ColField, box);
    }
    fillFieldChoices();
}

void TfrmExcelImport::fillFieldChoices()
{
    // t starts as Items before targetOf is given the combo's text.
    sheetimport::Target t = sheetimport::Target::Items;
    sheetimport::targetOf(cboTarget->currentText(), &t);
    // The leading empty entry lets a column map to no field.
    const QStringList names = QStringList{QString()} + sheetimport::fieldNames(t);
    for (int r = 0; r < grdCol->rowCount(); ++r) {
        auto* box = qobject_cast<QComboBox*>(grdCol->cellWidget(r, ColField));
        if (!box)
            continue;
        const QString was = box->currentText();
        box->clear();
        box->addItems(names);
        // A previous choice missing from the new list becomes the empty entry.
        box->setCurrentIndex(std::max<qsizetype>(0, names.indexOf(was)));
        box->setEnabled(m_editing);
    }
}

void TfrmExcelImport::setEditing(bool on)
{
    m_editing = on;
    // Leaving editing always ends appending, so a later save updates the selected definition
    // instead of adding one.
    if (!on)
        m_appending = false;
    for (QWidget* w : std::initializer_list<QWidget*>{edtCode, edtName, edtSheet})
        static_cast<QLineEdit*>(w)->setReadOnly(!on);
    cboTarget->setEnabled(on);
    // Only the data type is typed; the label is fixed and the field comes
    // from the target's list.
    grdCol->setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    spnCol->setEnabled(on);
    spnFirstRow->setEnabled(on);
    for (int r = 0; r < grdCol->rowCount(); ++r)
        if (QWidget* box = grdCol->cellWidget(r, ColField))
            box->setEnabled(on);
    updateActions();
}

void TfrmExcelImport::updateActions()
{
    const bool any = !m_defs.isEmpty();
    // Import, edit and delete need a definition and are off while editing; save is on only while
    // editing.
    btnImport->setEnabled(any && !m_editing);
    btnFirst->setEnabled(any && m_row > 0);
    btnPrior->setEnabled(any && m_row > 0);
    // With 3 definitions and row 2 selected, "下条" and "未条" are off.
    btnNext->setEnabled(any && m_row < m_defs.size() - 1);
    btnLast->setEnabled(any && m_row < m_defs.size() - 1);
    btnEdit->setEnabled(any && !m_editing);
    btnDelete->setEnabled(any && !m_editing);
    btnSave->setEnabled(m_editing);
}

void TfrmExcelImport::appendDefinition()
{
    setEditing(true);
    // Set after setEditing(true); only setEditing(false) clears it.
    m_appending = true;
    edtCode->clear();
    edtName->clear();
    edtSheet->clear();
    spnFirstRow->setValue(2);
    // The grid is emptied directly because setting the spin box to 0 sends no signal when it
    // already shows 0. The target combo keeps its current choice.
    grdCol->setRowCount(0);
    spnCol->setValue(0);
    edtCode->setFocus();
}

void TfrmExcelImport::editDefinition()
{
    if (m_row < 0)
        return;
    setEditing(true);
}

sheetimport::Definition TfrmExcelImport::fromEdits() const
{
    sheetimport::Definition d;
    // Id 0 when appending or when nothing is selected, otherwise the selected definition's id.
    d.id = m_appending || m_row < 0 ? 0 : m_defs[m_row].id;
    d.code = edtCode->text().trimmed();
    d.name = edtName->text().trimmed();
    d.target = cboTarget->currentText();
    d.sheet = edtSheet->text().trimmed();
    d.firstRow = spnFirstRow->value();
    // Every grid row becomes a column numbered from 1, even one with no field chosen.
    for (int r = 0; r < grdCol->rowCount(); ++r) {
        const auto* box = qobject_cast<QComboBox*>(grdCol->cellWidget(r, ColField));
        const QTableWidgetItem* type = grdCol->item(r, ColType);
        d.columns.append(
            {r + 1, box ? box->currentText() : QString(), type ? type->text().trimmed() : QString()});
    }
    return d;
}

bool TfrmExcelImport::saveDefinition()
{
    if (!m_editing)
        return false;
    try {
        // The stored definition is passed when editing and null when adding.
        const qint64 id = sheetimport::saveDefinition(m_db, fromEdits(), user(),
                                                      m_appending || m_row < 0 ? nullptr : &m_defs[m_row]);
        // Reloading selects the saved definition and leaves editing; on an error the edits stay
        // open for correction.
        reload(id);
        return true;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
}

void TfrmExcelImport::deleteDefinition()
{
    if (m_row < 0 || m_editing)
        return;
    try {
        sheetimport::deleteDefinition(m_db, m_defs[m_row].id, user());
        // The position is kept so that after the reload the selection stays at the same place,
        // clamped by moveTo, so deleting the last row selects the new last.
        const int row = m_row;
        reload(0);
        moveTo(row);
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
}

bool TfrmExcelImport::importFile(const QString& file)
{
    if (m_row < 0)
        return false;
    try {
        sheetimport::Options options;
        options.updateExisting = chkUpdate->isChecked();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Every exception restores the wait cursor before it goes on to the outer handlers, so the
        // override cursor is always balanced.
        try {
            m_preview = sheetimport::prepare(m_db, m_defs[m_row], file, options, user());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // The preview is shown even when it is not ok, so the user sees the messages of bad rows;
        // it stays in m_preview either way.
        if (!confirmPreview(m_preview, file) || !m_preview.ok())
            return false;
        // Only reached after the user accepts a preview that is ok; the tip reports inserted and
        // updated counts and any bill numbers.
        const sheetimport::Result r = sheetimport::commit(m_db, m_preview, user());
        QString done = QStringLiteral("导入完毕：新增%1条，更新%2条").arg(r.inserted).arg(r.updated);
        if (!r.billNos.isEmpty())
            done += QStringLiteral("；已生成并审核入库单 %1").arg(r.billNos.join(QStringLiteral("、")));
        ShowTip(done);
        return true;
    } catch (const DbError& e) {
        ShowTip(e.message());
    } catch (const BillError& e) {
        ShowTip(e.message());
    } catch (const std::exception& e) {
        ShowTip(QString::fromUtf8(e.what()));
    }
    // Reached after any caught error: nothing was reported as written.
    return false;
}

} // namespace sp
