// The sales order and contract windows and their lists on the demo database,
// on both backends: opened as the navigation opens them, a contract
// numbered, copied, saved, confirmed, printed and found again, the order's
// prices, and the contract reply in the list.
#include "accountdb/AccountDb.h"
#include "accountdb/SalesContracts.h"
#include "basedata/DBLookupCombo.h"
#include "framework/ImportBom.h"
#include "framework/Pickers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/DialogHost.h"
#include "platform/GroupGrid.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "sales/DictCombo.h"
#include "sales/ImportSalContract.h"
#include "sales/ListSalContract.h"
#include "sales/ListSalOrder.h"
#include "sales/SalContract.h"
#include "sales/SalOrder.h"
#include "sales/SalesOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestTabs.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// Stands in for the customer selection window. It is registered under that form's class name in
// initTestCase, and instead of showing anything it returns the id last stored in next.
class FakeCustomerPicker : public QWidget, public PartnerPicker {
public:
    explicit FakeCustomerPicker(QWidget* parent = nullptr) : QWidget(parent) {}
    // The parent is ignored. init resets next to -1 before every test, and a test sets it to
    // m_customer just before choosing the customer.
    int pick(QWidget*) override { return next; }
    // Static, so the test can set it without holding the instance the form itself creates.
    static inline int next = -1;
};

using sp::test::TestTabs;

// Setting the index from code does not emit activated, so the signal is raised by hand for the
// form's handler to react as it would to a user.
void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Edits one detail row: moves to it, enters edit, writes each field by its Latin-1 name and posts.
// The recalculated fields are read back only after the post.
void setLine(TfrmBillBase& form, int row, const QList<QPair<const char*, QVariant>>& values)
{
    form.QDetail->moveTo(row);
    form.QDetail->edit();
    for (const auto& v : values)
        form.QDetail->setValue(QString::fromLatin1(v.first), v.second);
    form.QDetail->post();
}

// Reads one number through the data module's connection, so dm() must already be open, as prepare
// leaves it.
qint64 scalarInt(const QString& sql, const QVariantList& params = {})
{
    return dm().adoERP.scalar(sql, params).toLongLong();
}

} // namespace

class TestSalesBills : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsOpenFromNavigation_data() { rows(); }
    void windowsOpenFromNavigation();
    void contractNumberedCopiedConfirmedPrinted_data() { rows(); }
    void contractNumberedCopiedConfirmedPrinted();
    void orderPricesAndChecks_data() { rows(); }
    void orderPricesAndChecks();
    void replyInList_data() { rows(); }
    void replyInList();
    // Not a check: with SUANPAN_SALCONTRACT_SHOT=out.png, a picture of a demo
    // contract with its clauses shown (see the README).
    void screenshot();

private:
    // Shared data function: each checking test runs once per backend. screenshot has none and uses
    // sqlite only.
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    QWidget* open(const char* form, const char* mode = nullptr);
    // Per-test objects, created in init or prepare and released in cleanup. m_customer and m_item
    // are ids that prepare takes from the demo data.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    std::unique_ptr<TestTabs> m_tabs;
    int m_customer = 0, m_item = 0;
};

void TestSalesBills::initTestCase()
{
    // Registered once for the whole run, so every window that asks for TfrmSelectCustomer gets the
    // fake.
    registerFormClass(QStringLiteral("TfrmSelectCustomer"),
                      [](QWidget* p) { return new FakeCustomerPicker(p); });
}

// Resets every global the windows read (install directory, session, dialog host, tab host) so that
// one test's state does not reach the next.
void TestSalesBills::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    // Dialogs are recorded instead of shown; tests queue answers and read the messages back
    // through this host.
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
    FakeCustomerPicker::next = -1;
}

// Visible forms in the tab pages are closed and their deferred deletes flushed while the tab host
// and data module still exist. Only then do the tab host, the data module's connection and the
// scratch database go, and the static hooks set by single tests are cleared.
void TestSalesBills::cleanup()
{
    for (QWidget* page : m_tabs->pages)
        for (auto* form : page->findChildren<TfrmBase*>(Qt::FindDirectChildrenOnly))
            if (form->isVisible())
                form->close();
    // Closing may schedule deleteLater; flushing DeferredDelete here deletes those forms before
    // the objects they use are released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setTabHost(nullptr);
    m_tabs.reset();
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
    // Both hooks are static and may hold lambdas that capture a finished test's locals by
    // reference; clearing them keeps those references from being called later.
    TfrmBillBase::setNamePrompt({});
    TfrmBaseImport::setRunHook({});
}

// Creates a scratch account with demo data, opens the data module on it and logs in as
// administrator. Every test must call it before opening a window.
void TestSalesBills::prepare(const QString& backend)
{
    m_scratch = std::make_unique<ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, true);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = int(scalarInt(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")));
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = QStringLiteral("2026-04-28");
    s.gListDays = QStringLiteral("60");
    m_customer = int(scalarInt(QStringLiteral("select fID from BasCp where fCp = 'C' and fCode = 'C001'")));
    m_item =
        int(scalarInt(QStringLiteral("select min(fID) from BasItem where fFlag <> 'X' and fStoreID > 0")));
    // A failed QVERIFY here returns from prepare only; screenshot therefore checks
    // currentTestFailed after calling it.
    QVERIFY(m_customer > 0 && m_item > 0);
}

// Opens a window as the navigation does. It looks up the admFunction row for the form name and
// passes its name and code to OpenFormInTab, with mode "list" for the list. Returns null when the
// form has no such row.
QWidget* TestSalesBills::open(const char* form, const char* mode)
{
    const QString name = QString::fromLatin1(form);
    const QList<QVariantList> fn =
        dm().adoERP.rows(QStringLiteral("select fCode, fName from admFunction where fForm = ?"), {name});
    if (fn.isEmpty())
        return nullptr;
    // Column 1 is fName and column 0 is fCode, in the order of the select.
    return OpenFormInTab(name, fn.first().at(1).toString(), fn.first().at(0).toString(),
                         mode ? QString::fromLatin1(mode) : QString());
}

// The four windows open from the navigation; the contract list finds a
// contract by its contract number and shows the order that carries it.
void TestSalesBills::windowsOpenFromNavigation()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Each form opens twice, as the bill and in list mode, and the class names must be built from
    // the kind, e.g. sp::TfrmSalOrder and sp::TfrmListSalOrder.
    const QList<std::pair<const char*, const char*>> windows{{"frmSalOrder", "SalOrder"},
                                                             {"frmSalContract", "SalContract"}};
    for (const auto& [form, kind] : windows) {
        auto* bill = qobject_cast<TfrmBillBase*>(open(form));
        QVERIFY2(bill, form);
        QCOMPARE(QString::fromLatin1(bill->metaObject()->className()),
                 QStringLiteral("sp::Tfrm") + QLatin1String(kind));
        QVERIFY2(bill->QMaster->recordCount() > 0, form);
        auto* list = qobject_cast<TfrmBaseList*>(open(form, "list"));
        QVERIFY2(list, form);
        QCOMPARE(QString::fromLatin1(list->metaObject()->className()),
                 QStringLiteral("sp::TfrmList") + QLatin1String(kind));
        QCOMPARE(list->BillName, QString::fromLatin1(kind));
        QVERIFY2(list->dxDBGrid->model()->rowCount() > 0, form);
    }
    // The contract window opened in the loop. Its clauses panel is hidden until btnItemsClick, and
    // then it holds eleven group boxes.
    auto* contract = TfrmSalContract::current();
    QVERIFY(contract);
    QCOMPARE(contract->windowTitle(), QStringLiteral("销售合同"));
    QVERIFY(!contract->showsClauses());
    contract->btnItemsClick();
    QVERIFY(contract->showsClauses());
    QCOMPARE(contract->pnlItems->findChildren<QGroupBox*>().size(), qsizetype(11));

    auto* list = qobject_cast<TfrmListSalContract*>(open("frmSalContract", "list"));
    QVERIFY(list);
    // The contract number of the first order that carries one. Nine characters from index 3 are
    // typed, so the search must match inside the number, not only at its start.
    const QString carried =
        dm().adoERP
            .scalar(QStringLiteral("select fContractNo from SalOrderMas where fContractNo <> '' "
                                   "order by fID"))
            .toString();
    list->edtNo->setText(carried.mid(3, 9));
    list->edtNoKeyPress();
    QVERIFY(list->aqMaster->recordCount() >= 1);
    // Several contracts may match the fragment. locate picks the carried one, whose cOrderNo must
    // be the first order carrying that number.
    QVERIFY(list->aqMaster->locate(QStringLiteral("fContractNo"), carried));
    QCOMPARE(list->aqMaster->value(QStringLiteral("cOrderNo")).toString(),
             dm().adoERP
                 .scalar(QStringLiteral("select fNo from SalOrderMas where fContractNo = ? order by fID"),
                         {carried})
                 .toString());
    // Typed text is a pattern, never SQL.
    list->edtNo->setText(QStringLiteral("' or 1=1 --"));
    // The quote must not end the pattern: this text matches no contract at all.
    list->edtNoKeyPress();
    QCOMPARE(list->aqMaster->recordCount(), 0);
}

// A new contract from the list: customer through "<选择>", the number made
// when the type box closes, a copy of the customer's first contract that
// writes nothing, then saved, confirmed, printed to PDF and found in the list.
void TestSalesBills::contractNumberedCopiedConfirmedPrinted()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    auto* list = qobject_cast<TfrmListSalContract*>(open("frmSalContract", "list"));
    QVERIFY(list);
    list->btnNewClick();
    TfrmSalContract* form = TfrmSalContract::current();
    QVERIFY(form);
    QVERIFY(form->editing());

    FakeCustomerPicker::next = m_customer;
    // The last entry of the customer combo calls the picker, here the fake returning m_customer.
    choose(form->dblCpName, form->dblCpName->count() - 1);
    QCOMPARE(form->QMaster->value(QStringLiteral("fCpID")).toInt(), m_customer);
    // The customer's salesman comes with the customer.
    QCOMPARE(form->QMaster->value(QStringLiteral("fOperatorID")).toLongLong(),
             scalarInt(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {m_customer}));
    form->QMaster->setValue(QStringLiteral("fDate"), QStringLiteral("2026-04-28 10:00:00"));
    QVERIFY(form->dbcConType->findText(QStringLiteral("工程合同")) >= 0);
    // Choosing the type is what makes the number. On failure the dialog host's last message is
    // printed along with the number.
    form->dbcConType->choose(QStringLiteral("工程合同"));
    const QString number = form->QMaster->value(QStringLiteral("fContractNo")).toString();
    QVERIFY2(number.startsWith(QStringLiteral("ZX-GC-01-26-04-")),
             qPrintable(number + m_dialogs->lastMessage()));
    QVERIFY(form->numberMadeHere());

    // The copy source is the customer's lowest-id contract with fCheckFlag = 1.
    const qint64 source =
        scalarInt(QStringLiteral("select min(fID) from SalContractMas where fCpID = ? and fCheckFlag = 1"),
                  {m_customer});
    QVERIFY(source > 0);
    const int contracts = int(scalarInt(QStringLiteral("select count(*) from SalContractMas")));
    // The copy dialog lists the customer's contracts; the user takes the source.
    qint64 offered = 0;
    // The hook replaces the copy dialog's modal run. It selects the source row and returns true as
    // an accepted dialog would; any other dialog, or a missing row, gives false.
    TfrmBaseImport::setRunHook([&](TfrmBaseImport& dlg) {
        auto* copy = qobject_cast<TfrmImportSalContract*>(&dlg);
        if (!copy || !copy->QMaster->locate(QStringLiteral("fID"), source))
            return false;
        offered = source;
        return true;
    });
    form->acCopy->trigger();
    QCOMPARE(offered, source);
    // The copy wrote nothing: the contract count is unchanged and the number and date made here
    // are kept, while the clause field fItem7 and the detail lines come from the source.
    QCOMPARE(scalarInt(QStringLiteral("select count(*) from SalContractMas")), qint64(contracts));
    QCOMPARE(form->QMaster->value(QStringLiteral("fContractNo")).toString(), number);
    QCOMPARE(form->QMaster->value(QStringLiteral("fDate")).toString().left(10), QStringLiteral("2026-04-28"));
    QCOMPARE(
        form->QMaster->value(QStringLiteral("fItem7")).toString(),
        db.scalar(QStringLiteral("select fItem7 from SalContractMas where fID = ?"), {source}).toString());
    QCOMPARE(form->QDetail->recordCount(),
             int(scalarInt(QStringLiteral("select count(*) from SalContractDet where fID = ?"), {source})));
    // The line arithmetic of the window: amount to cents.
    setLine(*form, 0, {{"fQty", 3}, {"fPrePrice", 1.2345678}});
    // 3 × 1.2345678 = 3.7037034, which rounds to cents as 3.70.
    QCOMPARE(form->QDetail->value(QStringLiteral("fAmount")).toDouble(), 3.7);

    // "物料清单" on that line: the components of the first parent, times 3.
    QList<std::pair<qint64, double>> components;
    // The BOM hook clears the filter, takes the first parent and records each component's id and
    // quantity. The window must append these after the existing lines, scaled by the current
    // line's quantity of 3.
    TfrmBaseImport::setRunHook([&](TfrmBaseImport& dlg) {
        auto* bomDlg = qobject_cast<TfrmImportBom*>(&dlg);
        if (!bomDlg)
            return false;
        bomDlg->setFilter(QString(), QString());
        bomDlg->QMaster->first();
        for (int r = 0; r < bomDlg->QDetail->recordCount(); ++r)
            components << std::pair{bomDlg->QDetail->valueAt(r, QStringLiteral("fPartID")).toLongLong(),
                                    bomDlg->QDetail->valueAt(r, QStringLiteral("fQty")).toDouble()};
        return true;
    });
    const int before = form->QDetail->recordCount();
    // The current detail row selects the line whose quantity multiplies the components.
    form->QDetail->moveTo(0);
    form->btnBom->click();
    QVERIFY(!components.isEmpty());
    QCOMPARE(form->QDetail->recordCount(), before + int(components.size()));
    for (int i = 0; i < components.size(); ++i) {
        QCOMPARE(form->QDetail->valueAt(before + i, QStringLiteral("fItemID")).toLongLong(),
                 components.at(i).first);
        QCOMPARE(form->QDetail->valueAt(before + i, QStringLiteral("fQty")).toDouble(),
                 components.at(i).second * 3);
    }

    // The save gives the contract a new id that keeps the number made earlier, and every saved
    // line has fIOQty 0.
    QVERIFY2(form->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form->QMaster->value(QStringLiteral("fID")).toLongLong();
    QVERIFY(id != source);
    QCOMPARE(
        db.scalar(QStringLiteral("select fContractNo from SalContractMas where fID = ?"), {id}).toString(),
        number);
    QCOMPARE(
        scalarInt(QStringLiteral("select count(*) from SalContractDet where fID = ? and fIOQty = 0"), {id}),
        qint64(form->QDetail->recordCount()));

    // The confirmation question is answered yes in advance.
    m_dialogs->answers = {DlgButton::Yes};
    form->acSubmitExecute();
    QVERIFY2(form->confirmed(), qPrintable(m_dialogs->lastMessage()));

    // The name prompt supplies the print module's name, and the designer closes on the next event
    // loop turn, so adding the module needs no user input.
    TfrmBillBase::setNamePrompt(
        [](const QString&) { return std::optional<QString>(QStringLiteral("合同")); });
    form->PRExecute1->onDesignerCreated = [](report::TfrmDesigner* d) {
        QTimer::singleShot(0, d, &QWidget::close);
    };
    form->pmAddModuleClick(true);
    const QString pdf = m_home->filePath(QStringLiteral("contract.pdf"));
    int written = 0;
    QString error;
    // Inside the preview, all pages are written to the PDF and the preview closes on the next
    // turn; the writer's result must be at least 1.
    form->PRExecute1->onPreviewCreated = [&](QWidget* preview) {
        const auto pages = form->PRExecute1->pages();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        written = report::writePdfPages(*pages, 1, pages->count(), printer, &error);
        QTimer::singleShot(0, preview, &QWidget::close);
    };
    form->pmPreviewClick();
    QVERIFY2(written >= 1, qPrintable(error + m_dialogs->lastMessage()));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");

    // The bill number is read before the window closes. Searched by the full contract number, the
    // list then holds exactly this contract.
    const QString no = form->QMaster->value(QStringLiteral("fNo")).toString();
    form->close();
    list->edtNo->setText(number);
    list->edtNoKeyPress();
    QCOMPARE(list->aqMaster->recordCount(), 1);
    QCOMPARE(list->aqMaster->value(QStringLiteral("fNo")).toString(), no);
}

// The order: the customer's balance and last price, the net price typed
// giving the gross price, the checks before a save.
void TestSalesBills::orderPricesAndChecks()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The customer's last price for the item is replaced with 8.5 and the item's tax rate set to
    // 13, so the prices below are known.
    db.exec(
        QStringLiteral("delete from BasItemPrice where fItemID = ? and fCpID = ? and fType = 'SalLastPrice'"),
        {m_item, m_customer});
    db.exec(
        QStringLiteral(
            "insert into BasItemPrice (fItemID, fType, fCpID, fPrice) values (?, 'SalLastPrice', ?, 8.5)"),
        {m_item, m_customer});
    db.exec(QStringLiteral("update BasItem set fTaxRate = 13 where fID = ?"), {m_item});
    auto* form = qobject_cast<TfrmSalOrder*>(open("frmSalOrder"));
    QVERIFY(form);
    form->acNewExecute();
    QVERIFY(form->editing());
    // Saving a new order without a customer fails, and the recorded messages must include the
    // empty-customer message.
    QVERIFY(!form->acSaveExecute());
    QVERIFY2(m_dialogs->messages().contains(QStringLiteral("客户不能为空")),
             qPrintable(m_dialogs->messages().join('|')));

    FakeCustomerPicker::next = m_customer;
    choose(form->dblCpName, form->dblCpName->count() - 1);
    // Choosing the customer fills fABal with the balance that sales::receivablesBalance computes
    // for it.
    QCOMPARE(form->QMaster->value(QStringLiteral("fABal")).toDouble(),
             sales::receivablesBalance(db, m_customer));
    form->acAddLineExecute();
    form->QDetail->setValue(QStringLiteral("fItemID"), m_item);
    // Entering the item fills the price with the customer's last price, 8.5.
    QCOMPARE(form->QDetail->value(QStringLiteral("fPrice")).toDouble(), 8.5);
    form->QDetail->post();
    setLine(*form, 0, {{"fQty", 3}, {"fPrice", 11.3}});
    // Gross 11.3 at 13%: net 11.3 / 1.13 = 10.0, amount 3 × 11.3 = 33.9, tax 33.9 − 3 × 10.0 =
    // 3.9.
    QCOMPARE(form->QDetail->value(QStringLiteral("fPriceNT")).toDouble(), 10.0);
    QCOMPARE(form->QDetail->value(QStringLiteral("fAmount")).toDouble(), 33.9);
    QCOMPARE(form->QDetail->value(QStringLiteral("cTax")).toDouble(), 3.9);
    // Typing net 20 gives gross 20 × 1.13 = 22.6 and amount 3 × 22.6 = 67.8.
    setLine(*form, 0, {{"fPriceNT", 20}});
    QCOMPARE(form->QDetail->value(QStringLiteral("fPrice")).toDouble(), 22.6);
    QCOMPARE(form->QDetail->value(QStringLiteral("fAmount")).toDouble(), 67.8);
    form->QMaster->setValue(QStringLiteral("fOperatorID"), session().gUserID);
    QVERIFY2(form->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    m_dialogs->answers = {DlgButton::Yes};
    form->acSubmitExecute();
    QVERIFY2(form->confirmed(), qPrintable(m_dialogs->lastMessage()));
    // Confirming stores the gross 22.6 as the customer's last price for the item, replacing 8.5.
    QCOMPARE(GetSalLastPrice(m_item, m_customer), 22.6);
    QVERIFY(form->acFinish->isEnabled());
}

// Replying in the contract list: refused with the reason without the reply
// flag; set, and cleared only after the question is answered yes.
void TestSalesBills::replyInList()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    auto* list = qobject_cast<TfrmListSalContract*>(open("frmSalContract", "list"));
    QVERIFY(list);
    // "ZX-" matches the demo contracts; the first row found is the one replied to.
    list->edtNo->setText(QStringLiteral("ZX-"));
    list->edtNoKeyPress();
    QVERIFY(list->aqMaster->recordCount() > 0);
    const qint64 id = list->aqMaster->value(QStringLiteral("fID")).toLongLong();
    // Without the reply right the call returns false and records the reason.
    QVERIFY(!list->replyClick());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("没有合同回复权限"));

    // fFlag 'B' on the logged-in employee is what grants the reply here.
    db.exec(QStringLiteral("update BasEmployee set fFlag = 'B' where fID = ?"), {session().gUserID});
    QVERIFY(list->replyClick());
    QCOMPARE(scalarInt(QStringLiteral("select fFdbkFlag from SalContractMas where fID = ?"), {id}),
             qint64(1));
    QCOMPARE(list->aqMaster->value(QStringLiteral("sFdbk")).toString(), QStringLiteral("已回复"));
    // Clicking an already replied contract asks before clearing. No leaves fFdbkFlag at 1 and
    // returns false; Yes clears it to 0.
    m_dialogs->answers = {DlgButton::No};
    QVERIFY(!list->replyClick());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("您确定取消回复?"));
    QCOMPARE(scalarInt(QStringLiteral("select fFdbkFlag from SalContractMas where fID = ?"), {id}),
             qint64(1));
    m_dialogs->answers = {DlgButton::Yes};
    QVERIFY(list->replyClick());
    QCOMPARE(scalarInt(QStringLiteral("select fFdbkFlag from SalContractMas where fID = ?"), {id}),
             qint64(0));
}

void TestSalesBills::screenshot()
{
    const QString out = qEnvironmentVariable("SUANPAN_SALCONTRACT_SHOT");
    // Without the variable the test is skipped and writes nothing.
    if (out.isEmpty())
        QSKIP("SUANPAN_SALCONTRACT_SHOT not set");
    prepare(QStringLiteral("sqlite"));
    // A failed QVERIFY in prepare returns only from prepare, so the failure is checked here before
    // a window is built on a missing account.
    if (QTest::currentTestFailed())
        return;
    // The window is created only after gOpenArg holds the fNo of the lowest-id contract.
    session().gOpenArg =
        dm().adoERP.scalar(QStringLiteral("select fNo from SalContractMas order by fID")).toString();
    auto& form = *new TfrmSalContract; // frees itself when closed
    form.resize(1150, 760);
    form.show();
    form.btnItemsClick();
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    form.close();
}

QTEST_MAIN(TestSalesBills)
#include "tst_salesbills.moc"
