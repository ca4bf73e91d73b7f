/*
 * Builds the bill-of-materials import dialog on top of TfrmBaseImport. A filter row goes in
 * pnlTop, and labels, hidden columns and formats are set for the master and detail data sets. The
 * master lists BasItem rows with fIsBom = 1. The detail lists BasBom lines joined to their
 * component items, and its SQL takes one parameter, a parent key. btnFindClick rebuilds and
 * reopens the master query from the two boxes, and it runs on every edit and on the button. choose
 * runs a modal instance, then turns the chosen parent and its detail rows into a Choice.
 */
#include "framework/ImportBom.h"

#include "platform/DataSet.h"
#include "platform/Dialect.h"
#include "shell/FormRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sp {
namespace {
// Registers the form class under the name "TfrmImportBom" when the program starts.
const FormRegistrar<TfrmImportBom> kRegistrar(QStringLiteral("TfrmImportBom"));
} // namespace

TfrmImportBom::TfrmImportBom(QWidget* parent) : TfrmBaseImport(parent)
{
    setObjectName(QStringLiteral("frmImportBom"));
    setWindowTitle(QStringLiteral("导入物料清单(BOM)"));
    auto* row = new QHBoxLayout(pnlTop);
    row->setContentsMargins(0, 0, 0, 0);
    edtCode = new QLineEdit(pnlTop);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(pnlTop);
    edtName->setObjectName(QStringLiteral("edtName"));
    btnFind = new QPushButton(QStringLiteral("检索(&F)"), pnlTop);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    row->addWidget(new QLabel(QStringLiteral("编码"), pnlTop));
    row->addWidget(edtCode);
    row->addWidget(new QLabel(QStringLiteral("名称"), pnlTop));
    row->addWidget(edtName);
    row->addWidget(btnFind);
    row->addStretch(1);

    struct Col {
        const char* name;
        const char* label;
    };
    for (const Col& c : {Col{"fCode", "编码"}, Col{"fName", "名称"}, Col{"fSpec", "规格"}})
        QMaster->defineField(QString::fromLatin1(c.name)).setDisplayLabel(QString::fromUtf8(c.label));
    // fID and fBatchNo are selected by btnFindClick and read by choose through currentHeader, but
    // not shown.
    for (const char* hidden : {"fID", "fBatchNo"})
        QMaster->defineField(QString::fromLatin1(hidden)).setVisible(false);
    for (const Col& c : {Col{"fCode", "子产品代码"}, Col{"fName", "名称"}, Col{"fSpec", "规格"},
                         Col{"fWasteRate", "损耗率"}, Col{"fQty", "数量"}})
        QDetail->defineField(QString::fromLatin1(c.name)).setDisplayLabel(QString::fromUtf8(c.label));
    // Several of these hidden columns are still read by componentsAt (fPartID, fItemUnitID,
    // fItemStoreID, fBatchNo, fDeptID), so they must stay in the select.
    for (const char* hidden :
         {"fID", "fParentID", "fPartID", "fBatchNo", "fDeptID", "fNotes", "fItemUnitID", "fItemStoreID"})
        QDetail->defineField(QString::fromLatin1(hidden)).setVisible(false);
    for (const char* n : {"fQty", "fWasteRate"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.######"));
    // The item's unit and store are aliased to fItemUnitID and fItemStoreID. They then do not
    // clash with BasBom columns, and componentsAt reads them by exactly these names.
    setDetailSql(
        QStringLiteral("select a.fID, a.fParentID, a.fPartID, b.fCode, b.fName, b.fSpec, a.fWasteRate, "
                       "a.fQty, a.fBatchNo, a.fDeptID, a.fNotes, b.fUnitID as fItemUnitID, "
                       "b.fStoreID as fItemStoreID from BasBom a join BasItem b on a.fPartID = b.fID "
                       "where a.fParentID = ? order by b.fCode, a.fID"));
    // Runs before the signals are connected. With both boxes empty, the dialog opens on every BOM
    // parent ordered by code.
    btnFindClick();
    // Every keystroke in either box re-runs the master query.
    connect(edtCode, &QLineEdit::textChanged, this, [this] { btnFindClick(); });
    connect(edtName, &QLineEdit::textChanged, this, [this] { btnFindClick(); });
    connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
}

void TfrmImportBom::setFilter(const QString& code, const QString& name)
{
    // Blocking both boxes keeps the two setText calls from running the query twice. It runs once
    // below, and the blockers lift when the function returns.
    const QSignalBlocker c(edtCode), n(edtName);
    edtCode->setText(code);
    edtName->setText(name);
    btnFindClick();
}

void TfrmImportBom::btnFindClick()
{
    QString sql = QStringLiteral("select fID, fCode, fName, fSpec, fBatchNo from BasItem where fIsBom = 1");
    QVariantList params;
    const QString code = edtCode->text().trimmed();
    const QString name = edtName->text().trimmed();
    if (!code.isEmpty()) {
        // The box text goes in as a bound parameter built by dialect::likeContains, with the
        // dialect's escape clause after the placeholder, never spliced into the SQL.
        sql += QStringLiteral(" and fCode like ?") + QLatin1String(dialect::kLikeEscape);
        params << dialect::likeContains(code);
    }
    if (!name.isEmpty()) {
        sql += QStringLiteral(" and fName like ?") + QLatin1String(dialect::kLikeEscape);
        params << dialect::likeContains(name);
    }
    sql += QStringLiteral(" order by fCode");
    // The master is closed before its SQL changes and reopened after. updateActions then follows
    // the new contents.
    QMaster->close();
    setMasterSql(sql, params);
    QMaster->open();
    updateActions();
}

QList<bom::Component> TfrmImportBom::componentsAt(const QList<int>& rows) const
{
    QList<bom::Component> out;
    // An empty list stands for every detail row, 0 to recordCount() - 1.
    QList<int> which = rows;
    if (which.isEmpty())
        for (int r = 0; r < QDetail->recordCount(); ++r)
            which << r;
    for (int r : which) {
        // Out-of-range indices are skipped, so the result can be shorter than rows.
        if (r < 0 || r >= QDetail->recordCount())
            continue;
        auto v = [&](const char* col) { return QDetail->valueAt(r, QString::fromLatin1(col)); };
        bom::Component c;
        c.partId = v("fPartID").toLongLong();
        c.code = v("fCode").toString();
        c.name = v("fName").toString();
        c.spec = v("fSpec").toString();
        c.qty = Decimal::fromVariant(v("fQty"));
        c.wasteRate = Decimal::fromVariant(v("fWasteRate"));
        c.unitId = v("fItemUnitID").toLongLong();
        c.storeId = v("fItemStoreID").toLongLong();
        c.batchNo = v("fBatchNo").toString();
        c.deptId = v("fDeptID").toLongLong();
        out << c;
    }
    return out;
}

std::optional<TfrmImportBom::Choice> TfrmImportBom::choose(QWidget* parent, const QString& code,
                                                           const QString& name)
{
    TfrmImportBom dlg(parent);
    dlg.setFilter(code, name);
    // A false run means the dialog was cancelled.
    if (!dlg.run())
        return std::nullopt;
    const QVariantMap header = dlg.currentHeader();
    // An accepted dialog with no current parent, such as an empty list, also yields nothing.
    if (header.isEmpty())
        return std::nullopt;
    Choice c;
    c.parentId = header.value(QStringLiteral("fID")).toLongLong();
    c.parentCode = header.value(QStringLiteral("fCode")).toString();
    c.parentName = header.value(QStringLiteral("fName")).toString();
    // With no detail rows selected, componentsAt gets an empty list and returns every component of
    // the parent.
    c.components = dlg.componentsAt(dlg.selectedDetailRows());
    return c;
}

} // namespace sp
