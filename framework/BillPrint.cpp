// Printing a bill through the grid report engine: the templates of the bill
// kind (admReportFile rows of "frm" + bill name) and the current one kept in
// the bill's settings file. What is printed, with which template and for
// whom is the print job's (BillPrintJob.h), shared with the command line.
#include "framework/BillBase.h"
#include "framework/BillPrintJob.h"
#include "framework/SetBillColumn.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/Session.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTableView>

namespace sp {
namespace {

// A single prompt is shared by every bill window. While it is set, askName calls it instead of
// showing the dialog.
TfrmBillBase::NamePrompt& namePrompt()
{
    static TfrmBillBase::NamePrompt p;
    return p;
}

// Section and key under which DefaultModule saves the chosen template's name in the window's
// settings file.
const QString kSection = QStringLiteral("默认报表模板");
const QString kKey = QStringLiteral("模板名称");

// Field types not listed here are passed to the engine as text.
report::ValueType valueTypeOf(const Field& f)
{
    switch (f.type()) {
    case FieldType::Integer:
        return report::ValueType::Integer;
    case FieldType::Float:
        return report::ValueType::Float;
    case FieldType::Boolean:
        return report::ValueType::Boolean;
    default:
        return report::ValueType::Text;
    }
}

// The lines as the report engine sees them, without the columns the user
// may not see: a template naming a price prints it empty.
class PriceFilteredSource : public report::ReportDataSource {
public:
    // m_map is built here, once, and holds the inner indexes of the fields not hidden, in inner
    // order. Example: with inner fields A, price, B and price hidden, m_map is {0, 2}, so outer
    // field 1 reads inner field 2. The hidden test is not asked again later.
    PriceFilteredSource(std::unique_ptr<report::ReportDataSource> inner,
                        const std::function<bool(const QString&)>& hidden)
        : m_inner(std::move(inner))
    {
        for (int i = 0; i < m_inner->fieldCount(); ++i)
            if (!hidden(m_inner->fieldName(i)))
                m_map << i;
    }
    // Field indexes go through m_map; record movement passes straight to the inner source, because
    // only columns are dropped, never rows.
    int fieldCount() const override { return int(m_map.size()); }
    QString fieldName(int f) const override { return m_inner->fieldName(m_map.at(f)); }
    report::ValueType fieldType(int f) const override { return m_inner->fieldType(m_map.at(f)); }
    QString fieldLabel(int f) const override { return m_inner->fieldLabel(m_map.at(f)); }
    int recordCount() const override { return m_inner->recordCount(); }
    void first() override { m_inner->first(); }
    void next() override { m_inner->next(); }
    bool eof() const override { return m_inner->eof(); }
    int recNo() const override { return m_inner->recNo(); }
    QVariant value(int f) const override { return m_inner->value(m_map.at(f)); }
    QString displayText(int f) const override { return m_inner->displayText(m_map.at(f)); }

private:
    std::unique_ptr<report::ReportDataSource> m_inner;
    QList<int> m_map;
};

} // namespace

void TfrmBillBase::setNamePrompt(NamePrompt prompt)
{
    // An empty function puts the dialog back in use.
    namePrompt() = std::move(prompt);
}

std::optional<QString> TfrmBillBase::askName(const QString& current)
{
    // A prompt that is set is the only one asked: the dialog is not shown. Its answer is returned
    // as given.
    if (namePrompt())
        return namePrompt()(current);
    TfrmBillModuleEdit dlg(this);
    dlg.Edit1->setText(current);
    // Cancel gives nullopt; an accepted answer is trimmed.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Edit1->text().trimmed();
}

QString TfrmBillBase::billCaption() const
{
    // The bill type's name is matched case-insensitively against "frm" + BillName.
    if (!windowTitle().isEmpty())
        return windowTitle();
    // A window opened without a registry row is named by its bill type.
    return GetSqlValue(QStringLiteral("select fName from admBillType where lower(fForm) = lower(?)"),
                       {QString(QStringLiteral("frm") + BillName)});
}

// --- template menus ----------------------------------------------------------------------

void TfrmBillBase::buildTemplateMenus()
{
    // The template query is reopened first. If the database fails, the function returns and the
    // menus stay as they were.
    const QString form = QStringLiteral("frm") + BillName;
    try {
        QReportFile->close();
        QReportFile->setSql(QStringLiteral("select * from admReportFile where fForm = ? order by fID"),
                            {form});
        QReportFile->open();
    } catch (const DbError&) {
        return;
    }
    mnuTemplates->clear();
    // Only print entries flagged "templateItem" are deleted, so the print menu's fixed entries
    // stay.
    for (QAction* a : pmPrint->actions())
        if (a->property("templateItem").toBool())
            delete a;
    pmCurrent->setText(QStringLiteral("当前模板"));
    for (int r = 0; r < QReportFile->recordCount(); ++r) {
        const QString name = QReportFile->valueAt(r, QStringLiteral("fDescription")).toString();
        // The choose and print handlers read their action's text when triggered. PrintModule cuts
        // the "-打印" suffix back off.
        QAction* choose = mnuTemplates->addAction(name);
        connect(choose, &QAction::triggered, this,
                [this, choose] { runCommand([this, choose] { DefaultModule(choose->text()); }); });
        QAction* print = pmPrint->addAction(name + QStringLiteral("-打印"));
        print->setProperty("templateItem", true);
        connect(print, &QAction::triggered, this,
                [this, print] { runCommand([this, print] { PrintModule(print->text()); }); });
        // A CurrentTemplate that matches no row leaves pmCurrent with its plain text.
        if (name == CurrentTemplate)
            pmCurrent->setText(QStringLiteral("当前模板:") + name + QStringLiteral("(&M)"));
    }
    // Positions the query on the current template, which is the row printBill and the designer
    // then use.
    if (!CurrentTemplate.isEmpty())
        QReportFile->locate(QStringLiteral("fDescription"), CurrentTemplate);
}

void TfrmBillBase::DefaultModule(const QString& caption)
{
    if (!QReportFile->isActive())
        return;
    // A caption with an accelerator ("name(&M)") is cut at its "("; a template
    // whose own name holds a "(" is found by its whole name first.
    QString name = caption;
    // Example: with a template named "A(B)", the whole caption "A(B)" is found first and is not
    // cut down to "A".
    if (!QReportFile->locate(QStringLiteral("fDescription"), name)) {
        const qsizetype cut = caption.indexOf(QLatin1Char('('));
        name = cut < 0 ? caption : caption.left(cut);
        if (!QReportFile->locate(QStringLiteral("fDescription"), name))
            return;
    }
    CurrentTemplate = name;
    pmCurrent->setText(QStringLiteral("当前模板:") + name + QStringLiteral("(&M)"));
    // Without a settings file the choice lasts only for this window. A failed save is logged, but
    // the choice still stands.
    if (m_settings) {
        m_settings->setValue(kSection, kKey, name);
        if (!m_settings->save(m_settingsPath))
            WriteLog(QStringLiteral("无法写入 ") + m_settingsPath);
    }
}

// --- print and preview --------------------------------------------------------------------

void TfrmBillBase::withSourcesBound(const std::function<void()>& fn)
{
    // The header source is the current bill only; the lines are the grid's.
    auto header = std::make_unique<report::MemoryDataSource>();
    // Values are appended in the same order as the columns, one per kept field, so the two line
    // up.
    QVector<QVariant> row;
    for (Field* f : QMaster->fields()) {
        if (priceHidden(f->name()))
            continue; // a price the user may not see is not printed either
        header->addColumn(f->name(), valueTypeOf(*f));
        // An empty master still gives one row, of nulls, so the header source always has one
        // record.
        row << (QMaster->isEmpty() ? QVariant() : f->value());
    }
    header->appendRow(row);
    m_masterSource = std::move(header);
    // The detail source filters prices with the same priceHidden test as the header.
    m_detailSource =
        std::make_unique<PriceFilteredSource>(std::make_unique<report::DataSetSource>(*QDetail),
                                              [this](const QString& n) { return priceHidden(n); });
    // The engine walks QDetail and moves its cursor, so the grid row is saved and the controls are
    // turned off until the guard runs.
    const int line = QDetail->currentRow();
    DBGrid1->setUpdatesEnabled(false);
    QDetail->disableControls();
    // The guard also runs if fn throws. Bindings are cleared before the sources are freed, so the
    // engine is never left pointing at a freed source.
    const auto restore = qScopeGuard([this, line] {
        PRExecute1->clearBindings();
        m_masterSource.reset();
        m_detailSource.reset();
        // The saved row is restored only if it still exists.
        if (line >= 0 && line < QDetail->recordCount())
            QDetail->moveTo(line);
        QDetail->enableControls();
        DBGrid1->setUpdatesEnabled(true);
    });
    // Cleared first so nothing from an earlier print stays bound alongside the new sources.
    PRExecute1->clearBindings();
    PRExecute1->bind(QStringLiteral("主表"), m_masterSource.get());
    PRExecute1->bind(QStringLiteral("细表"), m_detailSource.get());
    PRExecute1->SetVariable(QStringLiteral("打印人"), session().gUserName);
    fn();
}

billkinds::KindInfo TfrmBillBase::printKind() const
{
    // A kind not registered gets only its name and caption set; every other member keeps its
    // default.
    if (const billkinds::KindInfo* k = billkinds::find(BillName))
        return *k;
    // A bill kind of its own module: named by its window.
    billkinds::KindInfo k;
    k.billName = BillName;
    k.caption = billCaption();
    return k;
}

void TfrmBillBase::printBill(bool preview)
{
    if (!QMaster->isActive() || QMaster->isEmpty())
        return;
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    // Only a saved bill, with an id and no edit open, can be printed.
    if (editing() || id <= 0) {
        ShowTip(QStringLiteral("请先保存单据再打印"));
        return;
    }
    const Session& s = session();
    billprint::PrintUser user{s.gUserID, s.gUserCode, s.gUserName, s.gIsAdmin};
    // The current template of the menu, or the kind's first; without any,
    // the default one.
    QString name;
    // The row the template query stands on, set by buildTemplateMenus, DefaultModule or
    // PrintModule. It is empty when the kind has no templates.
    if (QReportFile->isActive() && !QReportFile->isEmpty())
        name = QReportFile->value(QStringLiteral("fDescription")).toString();
    BillPrintJob job;
    QString error;
    // prepare checks the user's rights, finds the template and loads the data; any refusal is
    // shown as a tip.
    if (!job.prepare(dm().adoERP, printKind(), id, user, name, &error)) {
        ShowTip(error);
        return;
    }
    DBGrid1->setUpdatesEnabled(false);
    // The guard is declared after job, so it runs first and clears the bindings before the job's
    // sources are destroyed.
    const auto restore = qScopeGuard([this] {
        PRExecute1->clearBindings();
        DBGrid1->setUpdatesEnabled(true);
    });
    // A template that does not load shows nothing.
    if (!job.bindTo(*PRExecute1))
        return;
    if (preview)
        PRExecute1->Preview();
    else
        PRExecute1->Print();
}

void TfrmBillBase::acPrintExecute()
{
    printBill(false);
}

void TfrmBillBase::pmPreviewClick()
{
    printBill(true);
}

void TfrmBillBase::PrintModule(const QString& caption)
{
    // lastIndexOf keeps any "-打印" inside the name itself: "A-打印-打印" gives "A-打印".
    const qsizetype cut = caption.lastIndexOf(QStringLiteral("-打印"));
    const QString name = cut < 0 ? caption : caption.left(cut);
    if (!QReportFile->isActive() || !QReportFile->locate(QStringLiteral("fDescription"), name))
        return;
    // A template chosen from the menu is previewed, not sent straight to the printer.
    pmPreviewClick();
}

// --- templates -----------------------------------------------------------------------------

QByteArray TfrmBillBase::defaultTemplate()
{
    return billprint::defaultTemplate(dm().adoERP, printKind());
}

void TfrmBillBase::pmAddModuleClick(bool newTemplate)
{
    // Only administrators make or design templates.
    if (!session().gIsAdmin)
        return;
    const QString form = QStringLiteral("frm") + BillName;
    if (!QReportFile->isActive())
        buildTemplateMenus();
    // A new row, holding the default template's bytes, is added on request or when the kind has no
    // template yet.
    if (newTemplate || QReportFile->isEmpty()) {
        const QByteArray blob = defaultTemplate();
        const std::optional<QString> asked = askName(billCaption());
        // If the answer is empty or cancelled, the name is the caption plus the template count
        // plus one: a caption "X" with two templates gives "X3".
        QString name = asked && !asked->trimmed().isEmpty()
                           ? asked->trimmed()
                           : billCaption() + QString::number(QReportFile->recordCount() + 1);
        // Same-named templates of this form are refused before anything is written.
        if (dm().adoERP.hasRows(
                QStringLiteral("select 1 from admReportFile where fForm = ? and fDescription = ?"),
                {form, name})) {
            ShowTip(QStringLiteral("模板名称已经存在"));
            return;
        }
        QReportFile->append();
        QReportFile->setValue(QStringLiteral("fForm"), form);
        // The stored name and the current name are both cut to 30 characters.
        QReportFile->setValue(QStringLiteral("fDescription"), name.left(30));
        QReportFile->setValue(QStringLiteral("fRptModule"), blob);
        QReportFile->post();
        CurrentTemplate = name.left(30);
        buildTemplateMenus();
        // The new template is the current one and opens in the designer at
        // once, so the administrator sees it was made and can shape it.
        DefaultModule(CurrentTemplate);
    }
    if (QReportFile->isEmpty())
        return;
    PRExecute1->reportFieldLabel = QStringLiteral("打印模板");
    // The designer saves through this callback into fRptModule of the row the query stands on. A
    // database error cancels the edit and returns its message with false.
    PRExecute1->storeReportField = [this](const QByteArray& bytes, QString* error) {
        try {
            if (QReportFile->state() == DataSet::Browse)
                QReportFile->edit();
            QReportFile->setValue(QStringLiteral("fRptModule"), bytes);
            QReportFile->post();
            return true;
        } catch (const DbError& e) {
            if (QReportFile->isEditing())
                QReportFile->cancel();
            if (error)
                *error = e.message();
            return false;
        }
    };
    // The bytes of the current row: either the template just made or the one located earlier.
    const QByteArray blob = QReportFile->value(QStringLiteral("fRptModule")).toByteArray();
    // The designer runs with the header and detail sources bound, prices filtered as in print.
    withSourcesBound([&] {
        if (PRExecute1->setReportField(blob))
            PRExecute1->Design();
    });
    // The callback is removed once the designer closes, so the engine has no callback left that
    // writes to the template table.
    PRExecute1->storeReportField = {};
}

void TfrmBillBase::pmChangeMdlNameClick()
{
    if (!QReportFile->isActive() || QReportFile->isEmpty())
        return;
    const QString form = QStringLiteral("frm") + BillName;
    const QString current = QReportFile->value(QStringLiteral("fDescription")).toString();
    const std::optional<QString> asked = askName(current.isEmpty() ? billCaption() : current);
    // A cancelled, empty or unchanged name does nothing.
    if (!asked || asked->trimmed().isEmpty() || asked->trimmed() == current)
        return;
    // Cut to 30 characters before the duplicate check, as it is stored.
    const QString name = asked->trimmed().left(30);
    if (dm().adoERP.hasRows(
            QStringLiteral("select 1 from admReportFile where fForm = ? and fDescription = ?"),
            {form, name})) {
        ShowTip(QStringLiteral("模板名称已经存在"));
        return;
    }
    QReportFile->edit();
    QReportFile->setValue(QStringLiteral("fDescription"), name);
    QReportFile->post();
    // Run before the menus are rebuilt, so CurrentTemplate and the saved setting already carry the
    // new name when pmCurrent is relabelled.
    if (CurrentTemplate == current)
        DefaultModule(name);
    buildTemplateMenus();
    ShowInfo(QStringLiteral("模板名称修改成功,请关闭单据再进入"));
}

void TfrmBillBase::pmDeleteModuleClick()
{
    if (!QReportFile->isActive() || QReportFile->isEmpty())
        return;
    // Removes the row the query stands on, without asking. If it was current, pmCurrent falls back
    // to its plain text, but CurrentTemplate keeps the old name.
    QReportFile->remove();
    buildTemplateMenus();
}

} // namespace sp
