/*
 * Edits one report definition: base SQL, the total and alarm flags with the alarm note, the stored
 * procedure, a parameter grid and a list of variants that each hold a name and their own SQL. load
 * fills every widget while m_loading is set, so the change handlers leave m_modified false; edits
 * made after that set it. Variant SQL lives in m_variants, indexed like grdTotal's rows, and
 * edtTotalSql shows and writes back the entry at m_variantRow. definition, variants and params
 * rebuild the values from the widgets for saving.
 */
#include "reports/ReportDefinePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {
namespace {

QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

// Returns a cell's trimmed text, or an empty string when the cell has no item, so blank and
// missing cells read alike.
QString text(const QTableWidget* t, int row, int col)
{
    const QTableWidgetItem* it = t->item(row, col);
    return it ? it->text().trimmed() : QString();
}

} // namespace

ReportDefinePanel::ReportDefinePanel(const QString& procedureLabel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlDefine"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    chkTotal = new QCheckBox(QStringLiteral("统计表"), this);
    chkAlarm = new QCheckBox(QStringLiteral("提示"), this);
    lblAlarm = new QLabel(QStringLiteral("提示信息"), this);
    edtAlarm = new QLineEdit(this);
    edtAlarm->setMaxLength(50);
    lblProcedure = new QLabel(procedureLabel, this);
    edtProcedure = new QLineEdit(this);
    edtProcedure->setMaxLength(100);
    top->addWidget(chkTotal, 0, 0);
    top->addWidget(chkAlarm, 0, 1);
    top->addWidget(lblAlarm, 0, 2);
    top->addWidget(edtAlarm, 0, 3);
    top->addWidget(lblProcedure, 1, 0);
    top->addWidget(edtProcedure, 1, 1, 1, 3);
    v->addLayout(top);
    edtSql = new QPlainTextEdit(this);
    edtSql->setObjectName(QStringLiteral("edtSql"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(edtSql);
    grdParam = new QTableWidget(0, 5, this);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    grdParam->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("参数名称"),
                                         QStringLiteral("参数代码"), QStringLiteral("数据类型"),
                                         QStringLiteral("长度")});
    split->addWidget(grdParam);
    // The lower pane pairs the variant list with the SQL of the selected variant.
    auto* lower = new QSplitter(Qt::Horizontal, split);
    grdTotal = new QTableWidget(0, 1, lower);
    grdTotal->setObjectName(QStringLiteral("grdTotal"));
    grdTotal->setHorizontalHeaderLabels({QStringLiteral("统计方式")});
    grdTotal->horizontalHeader()->setStretchLastSection(true);
    edtTotalSql = new QPlainTextEdit(lower);
    edtTotalSql->setObjectName(QStringLiteral("edtTotalSql"));
    split->addWidget(lower);
    v->addWidget(split, 1);

    // add and remove are pointers to members of this panel, called through this; the menu's Save
    // only emits saveRequested and leaves the saving to the owner.
    const auto menuFor = [this](QTableWidget* grid, auto add, auto remove) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, add, remove](const QPoint& p) {
            QMenu m(this);
            QAction* a = m.addAction(QStringLiteral("新增"));
            QAction* d = m.addAction(QStringLiteral("删除"));
            QAction* s = m.addAction(QStringLiteral("保存"));
            a->setEnabled(isEnabled());
            QAction* chosen = m.exec(grid->viewport()->mapToGlobal(p));
            if (chosen == a)
                (this->*add)();
            else if (chosen == d)
                (this->*remove)();
            else if (chosen == s)
                emit saveRequested();
        });
    };
    menuFor(grdParam, &ReportDefinePanel::addParam, &ReportDefinePanel::removeParam);
    menuFor(grdTotal, &ReportDefinePanel::addVariant, &ReportDefinePanel::removeVariant);

    // Marks the definition modified only for changes made outside load and variantChosen, which
    // both raise m_loading while they set widgets.
    const auto modified = [this] {
        if (!m_loading)
            m_modified = true;
    };
    connect(edtSql, &QPlainTextEdit::textChanged, this, modified);
    connect(edtTotalSql, &QPlainTextEdit::textChanged, this, [this, modified] {
        // Copies the text into the current variant so that switching rows keeps unsaved edits; the
        // bounds check covers an m_variantRow of -1 and rows without an m_variants entry.
        if (m_variantRow >= 0 && m_variantRow < m_variants.size() && !m_loading)
            m_variants[m_variantRow].sql = edtTotalSql->toPlainText();
        modified();
    });
    // textEdited fires only when the user types, unlike toggled, itemChanged and textChanged,
    // which also fire on programmatic changes and so rely on the m_loading guard.
    connect(edtProcedure, &QLineEdit::textEdited, this, modified);
    connect(edtAlarm, &QLineEdit::textEdited, this, modified);
    connect(chkTotal, &QCheckBox::toggled, this, modified);
    connect(chkAlarm, &QCheckBox::toggled, this, [this, modified](bool on) {
        lblAlarm->setVisible(on);
        edtAlarm->setVisible(on);
        modified();
    });
    connect(grdParam, &QTableWidget::itemChanged, this, modified);
    connect(grdTotal, &QTableWidget::itemChanged, this, modified);
    connect(grdTotal, &QTableWidget::currentCellChanged, this, [this] { variantChosen(); });
    // Start hidden to match the unchecked alarm box; load and the toggled handler keep them in
    // step afterwards.
    lblAlarm->hide();
    edtAlarm->hide();
}

void ReportDefinePanel::clear()
{
    // Loads a default definition with no variants or parameters, which empties every field.
    load({}, {}, {});
}

void ReportDefinePanel::load(const reports::ReportDef& def, const QList<reports::ReportVariant>& variants,
                             const QList<reports::ReportParam>& params)
{
    m_loading = true;
    m_def = def;
    m_variants = variants;
    // Reset before the grid is rebuilt so that no write-back can target an entry of the old list.
    m_variantRow = -1;
    edtSql->setPlainText(def.sqlBase);
    chkTotal->setChecked(def.total);
    chkAlarm->setChecked(def.alarm);
    lblAlarm->setVisible(def.alarm);
    edtAlarm->setVisible(def.alarm);
    edtAlarm->setText(def.alarmNote);
    edtProcedure->setText(def.storedProcedure);
    grdParam->setRowCount(0);
    for (const reports::ReportParam& p : params) {
        const int r = grdParam->rowCount();
        grdParam->insertRow(r);
        auto* seq = cell(QString::number(p.seq));
        // The parameter's key is kept in UserRole of the sequence cell, where params reads it
        // back.
        seq->setData(Qt::UserRole, p.id);
        grdParam->setItem(r, 0, seq);
        grdParam->setItem(r, 1, cell(p.name));
        grdParam->setItem(r, 2, cell(p.code));
        grdParam->setItem(r, 3, cell(p.type));
        grdParam->setItem(r, 4, cell(QString::number(p.size)));
    }
    grdTotal->setRowCount(0);
    for (const reports::ReportVariant& t : variants) {
        const int r = grdTotal->rowCount();
        grdTotal->insertRow(r);
        grdTotal->setItem(r, 0, cell(t.name));
    }
    edtTotalSql->clear();
    // Selecting the first row emits currentCellChanged and so calls variantChosen; the explicit
    // call below also covers an empty list or an unchanged current cell.
    if (!variants.isEmpty())
        grdTotal->setCurrentCell(0, 0);
    variantChosen();
    // Cleared last, after every signal raised by the filling, so a freshly loaded report counts as
    // unmodified.
    m_modified = false;
    m_loading = false;
}

void ReportDefinePanel::variantChosen()
{
    // Restores the caller's m_loading afterwards, so a call from within load keeps the guard up
    // until load ends. Example: with three variants and row 1 current, the box shows the SQL of
    // m_variants[1]; with no current row it shows nothing.
    const bool was = m_loading;
    m_loading = true;
    m_variantRow = grdTotal->currentRow();
    edtTotalSql->setPlainText(
        m_variantRow >= 0 && m_variantRow < m_variants.size() ? m_variants.at(m_variantRow).sql : QString());
    m_loading = was;
}

reports::ReportDef ReportDefinePanel::definition() const
{
    // Starts from the loaded m_def so fields the panel does not show are kept; the procedure name
    // is trimmed, the alarm note is not.
    reports::ReportDef d = m_def;
    d.sqlBase = edtSql->toPlainText();
    d.total = chkTotal->isChecked();
    d.alarm = chkAlarm->isChecked();
    d.alarmNote = edtAlarm->text();
    d.storedProcedure = edtProcedure->text().trimmed();
    return d;
}

QList<reports::ReportVariant> ReportDefinePanel::variants() const
{
    QList<reports::ReportVariant> out;
    for (int r = 0; r < grdTotal->rowCount(); ++r) {
        // The name comes from the grid, trimmed; the rest comes from m_variants at the same row,
        // or from a default-constructed entry when that row has none. This depends on add and
        // remove changing both lists at the same index.
        reports::ReportVariant v = m_variants.value(r);
        v.name = text(grdTotal, r, 0);
        out << v;
    }
    return out;
}

QList<reports::ReportParam> ReportDefinePanel::params() const
{
    QList<reports::ReportParam> out;
    for (int r = 0; r < grdParam->rowCount(); ++r) {
        reports::ReportParam p;
        const QTableWidgetItem* seq = grdParam->item(r, 0);
        // Rows added by addParam carry no key and read as 0. Non-numeric sequence or length text
        // becomes 0 through toInt, so "abc" in the length column gives size 0.
        p.id = seq ? seq->data(Qt::UserRole).toLongLong() : 0;
        p.seq = text(grdParam, r, 0).toInt();
        p.name = text(grdParam, r, 1);
        p.code = text(grdParam, r, 2);
        p.type = text(grdParam, r, 3);
        p.size = text(grdParam, r, 4).toInt();
        out << p;
    }
    return out;
}

void ReportDefinePanel::setEditable(bool editable)
{
    // The labels stay enabled; only the input widgets follow the flag.
    for (QWidget* w : std::initializer_list<QWidget*>{edtSql, chkTotal, chkAlarm, edtAlarm, edtProcedure,
                                                      grdParam, grdTotal, edtTotalSql})
        w->setEnabled(editable);
}

void ReportDefinePanel::addParam()
{
    const int r = grdParam->rowCount();
    grdParam->insertRow(r);
    // Defaults: the next sequence number (the third row gets 3), type 字符 and length 50; the cursor
    // then moves to the name column.
    grdParam->setItem(r, 0, cell(QString::number(r + 1)));
    grdParam->setItem(r, 1, cell(QString()));
    grdParam->setItem(r, 2, cell(QString()));
    grdParam->setItem(r, 3, cell(QStringLiteral("字符")));
    grdParam->setItem(r, 4, cell(QStringLiteral("50")));
    grdParam->setCurrentCell(r, 1);
    m_modified = true;
}

void ReportDefinePanel::removeParam()
{
    // Without a current row nothing is removed and the modified flag stays as it was.
    if (grdParam->currentRow() >= 0) {
        grdParam->removeRow(grdParam->currentRow());
        m_modified = true;
    }
}

void ReportDefinePanel::addVariant()
{
    const int r = grdTotal->rowCount();
    // Appended before the grid row is inserted, so when setCurrentCell fires variantChosen the new
    // index already has an entry, and its SQL is shown.
    m_variants.append({0, QString(), QStringLiteral("select * from #基本查询")});
    grdTotal->insertRow(r);
    // Named by position: with two variants present, the new one is 统计方式3.
    grdTotal->setItem(r, 0, cell(QStringLiteral("统计方式%1").arg(r + 1)));
    grdTotal->setCurrentCell(r, 0);
    m_modified = true;
}

void ReportDefinePanel::removeVariant()
{
    const int r = grdTotal->currentRow();
    if (r < 0)
        return;
    if (r < m_variants.size())
        m_variants.removeAt(r);
    // Drops the index into m_variants, whose later entries have shifted, until variantChosen reads
    // the grid's new current row.
    m_variantRow = -1;
    grdTotal->removeRow(r);
    m_modified = true;
    // Called explicitly in case removing the row emits no currentCellChanged.
    variantChosen();
}

} // namespace sp
