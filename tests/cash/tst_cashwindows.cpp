// The cash windows on the demo database, on both backends: the eight bill
// and list windows opened as the navigation opens them, a revenue bill made
// from its list through the account picker, saved, confirmed, printed and
// found; a receipt's partner, balance and payment method; the picker itself.
#include "accountdb/AccountDb.h"
#include "accountdb/BillKinds.h"
#include "basedata/DBLookupCombo.h"
#include "cash/CasExpense.h"
#include "cash/CasPayment.h"
#include "cash/CasReceipt.h"
#include "cash/CasRevenue.h"
#include "cash/CashOps.h"
#include "cash/ListCasExpense.h"
#include "cash/ListCasRevenue.h"
#include "cash/SelectIERP.h"
#include "framework/Pickers.h"
#include "framework/TradeOps.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/DialogHost.h"
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestTabs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// Stands in for the form class "TfrmSelectCustomer", which initTestCase registers to build this
// type; pick ignores its parent and returns the static next, so a test sets next to a partner id
// before choosing the "<选择>" row, and it stays -1 otherwise.
class FakeCustomerPicker : public QWidget, public PartnerPicker {
public:
    explicit FakeCustomerPicker(QWidget* parent = nullptr) : QWidget(parent) {}
    int pick(QWidget*) override { return next; }
    // Shared by every instance because the window creates its own picker; init puts it back to -1
    // so a partner chosen in one test row never reaches the next.
    static inline int next = -1;
};

using sp::test::TestTabs;

// Mimics a user's choice: in Qt, setCurrentIndex emits currentIndexChanged but never activated,
// which only user interaction raises, so the signal is emitted by hand after the index is set, for
// any window code that reacts to activated.
void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Finds the first row whose item data, compared as text, equals key, so an int key matches a
// qint64 stored in the combo and the reverse (dept is a qint64 here, m_bank an int); rows with
// null data are skipped; -1 when absent, which revenueFromListToPaper uses to prove the income
// item is not offered.
int indexOfData(QComboBox* combo, const QVariant& key)
{
    for (int i = 0; i < combo->count(); ++i)
        if (!combo->itemData(i).isNull() && combo->itemData(i).toString() == key.toString())
            return i;
    return -1;
}

// Reads only the top-level rows of the grouped model and turns each group value into a bill number
// through billNoOfGroupKey; collected in a set, so duplicates collapse and row order does not
// matter to the checks.
QSet<QString> billsOf(const GroupGridModel& m)
{
    QSet<QString> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << TfrmBaseList::billNoOfGroupKey(m.groupValue(m.index(r, 0)).toString());
    return out;
}

// Runs sql on the data module's connection and returns its first value as a qint64; a null result,
// as from a query matching no row, converts to 0, which is why prepare checks its ids with > 0.
qint64 scalarInt(const QString& sql, const QVariantList& params = {})
{
    return dm().adoERP.scalar(sql, params).toLongLong();
}

// Walks the tab pages in order and every T below each page, keeping the last one seen, so if pages
// are appended as windows open it yields the most recent T; nullptr when no page holds one.
// revenueFromListToPaper uses it to reach the bill window that btnNewClick opened.
template <class T> T* newest(const QList<QWidget*>& pages)
{
    T* found = nullptr;
    for (QWidget* page : pages)
        for (T* f : page->findChildren<T*>())
            found = f;
    return found;
}

} // namespace

// Each check slot is paired with a _data slot that calls rows, so QtTest runs it once per backend
// row, and each body starts with QFETCH(backend) and prepare.
class TestCashWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsOpenFromNavigation_data() { rows(); }
    void windowsOpenFromNavigation();
    void revenueFromListToPaper_data() { rows(); }
    void revenueFromListToPaper();
    void receiptPartnerAndMethod_data() { rows(); }
    void receiptPartnerAndMethod();
    void expenseOfficeAndChecks_data() { rows(); }
    void expenseOfficeAndChecks();
    void accountPicker_data() { rows(); }
    void accountPicker();
    // Not a check: with SUANPAN_CASREVENUE_SHOT=out.png, a picture of a
    // revenue bill with lines (see the README).
    void screenshot();

private:
    // Adds the backend column and one row per backend through the shared test helpers; screenshot
    // has no _data slot and runs once, on sqlite only.
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    QWidget* open(const char* form, const char* mode = nullptr, const QString& arg = {});
    // A fresh temporary directory per test, set as install directory, so anything written under
    // it, such as the PDF, never outlives the test.
    std::unique_ptr<QTemporaryDir> m_home;
    // The scratch database of the current backend; cleanup resets it only after dm() has closed
    // its connection.
    std::unique_ptr<ScratchDb> m_scratch;
    // Records each message shown and serves the scripted answers a test puts in answers.
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    // Receives the windows that OpenFormInTab opens; tests read its pages.
    std::unique_ptr<TestTabs> m_tabs;
    // Ids looked up by code in prepare: an employee used as cashier, a bank account and a cash
    // account; zero until prepare runs.
    int m_cashier = 0, m_bank = 0, m_cash = 0;
};

// Registered once for the whole run, before any window can ask the registry for the customer
// picker, so every such request in every test builds FakeCustomerPicker.
void TestCashWindows::initTestCase()
{
    registerFormClass(QStringLiteral("TfrmSelectCustomer"),
                      [](QWidget* p) { return new FakeCustomerPicker(p); });
}

// QtTest calls this before each test function and each data row, so every run starts with a new
// install directory, an empty Session, fresh dialog and tab hosts, and no leftover picker answer
// or pick hook.
void TestCashWindows::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
    FakeCustomerPicker::next = -1;
    TfrmSelectIERP::setPickHook({});
}

// Teardown runs in reverse dependency order: visible forms are closed while their tab host and
// database still exist, the deferred deletes this queues are flushed, then the tab host goes, the
// data module closes its connection, and only then is the scratch database dropped.
void TestCashWindows::cleanup()
{
    for (QWidget* page : m_tabs->pages)
        for (auto* form : page->findChildren<TfrmBase*>(Qt::FindDirectChildrenOnly))
            if (form->isVisible())
                form->close();
    // Runs pending deleteLater calls now, so windows that delete themselves when closed are
    // destroyed here, while the hosts still exist, rather than during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setTabHost(nullptr);
    m_tabs.reset();
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
    // These hooks are static, so they are cleared here to keep one test's name prompt or picker
    // script out of the next.
    TfrmBillBase::setNamePrompt({});
    TfrmSelectIERP::setPickHook({});
}

// Builds the scratch database for backend, fills it through accountdb::initialize on a connection
// of its own, then points the data module at the same URI and fills the session as the Admin user.
void TestCashWindows::prepare(const QString& backend)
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
    // The user id comes from the database, so it is right for whichever backend assigned it.
    s.gUserID = int(scalarInt(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")));
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    // Today in yyyy-MM-dd form; receiptPartnerAndMethod builds its inserted bills' timestamps from
    // it.
    s.gLoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    s.gListDays = QStringLiteral("30");
    m_cashier = int(scalarInt(QStringLiteral("select fID from BasEmployee where fCode = '005'")));
    m_bank = int(scalarInt(QStringLiteral("select fID from BasAccount where fCode = '100201'")));
    m_cash = int(scalarInt(QStringLiteral("select fID from BasAccount where fCode = '100101'")));
    // A failed QVERIFY here returns only from prepare, not from the calling test; screenshot
    // therefore checks QTest::currentTestFailed after calling it.
    QVERIFY(m_cashier > 0 && m_bank > 0 && m_cash > 0);
}

// Opens a window the way the navigation does: the admFunction row whose fForm is form gives fName
// and, unless arg is given, fCode as the argument passed to OpenFormInTab; mode such as "list" is
// passed on. Returns nullptr when no such row exists, which callers turn into a failure.
QWidget* TestCashWindows::open(const char* form, const char* mode, const QString& arg)
{
    const QString name = QString::fromLatin1(form);
    const QList<QVariantList> fn =
        dm().adoERP.rows(QStringLiteral("select fCode, fName from admFunction where fForm = ?"), {name});
    if (fn.isEmpty())
        return nullptr;
    return OpenFormInTab(name, fn.first().at(1).toString(), arg.isEmpty() ? fn.first().at(0).toString() : arg,
                         mode ? QString::fromLatin1(mode) : QString());
}

// Each bill and each list opens from the navigation; a list shows the demo's
// bills of its kind (the unconfirmed ones whatever their date) and names its
// own bill window, settings file and caption.
void TestCashWindows::windowsOpenFromNavigation()
{
    QFETCH(QString, backend);
    prepare(backend);
    const QList<QPair<const char*, const char*>> windows{{"frmCasReceipt", "收款单"},
                                                         {"frmCasPayment", "付款单"},
                                                         {"frmCasExpense", "费用支出"},
                                                         {"frmCasRevenue", "其他收款"}};
    const QHash<QString, QString> listCaptions{{"frmCasReceipt", "收款单列表"},
                                               {"frmCasPayment", "付款单列表"},
                                               {"frmCasExpense", "费用列表"},
                                               {"frmCasRevenue", "其他收款列表"}};
    for (const auto& w : windows) {
        const QString form = QString::fromLatin1(w.first);
        // The bill name is the form name without its "frm" prefix: "frmCasReceipt" gives
        // "CasReceipt", which the checks expect in the window class "sp::TfrmCasReceipt", the list
        // class "sp::TfrmListCasReceipt", the settings file ending "frmCasReceipt.ini" and the
        // master table "CasReceiptMas".
        const QString bill = form.mid(3);
        QWidget* window = open(w.first);
        QVERIFY2(window, w.first);
        QCOMPARE(QString::fromLatin1(window->metaObject()->className()), QStringLiteral("sp::T") + form);
        auto* b = qobject_cast<TfrmBillBase*>(window);
        QVERIFY(b);
        QCOMPARE(b->lblBillCaption->text(), QString::fromUtf8(w.second));
        QCOMPARE(b->BillName, bill);
        // The same navigation row opened in "list" mode gives the list window instead of the bill.
        QWidget* listWindow = open(w.first, "list");
        QVERIFY2(listWindow, w.first);
        QCOMPARE(QString::fromLatin1(listWindow->metaObject()->className()),
                 QStringLiteral("sp::TfrmList") + form.mid(3));
        auto* l = qobject_cast<TfrmBaseList*>(listWindow);
        QCOMPARE(l->windowTitle().trimmed(), listCaptions.value(form));
        QCOMPARE(l->BillName, bill);
        QVERIFY2(l->BillIniPath.endsWith(QStringLiteral("frm") + bill + QStringLiteral(".ini")),
                 qPrintable(l->BillIniPath));
        // aqDetail being active shows the list has run its query.
        QVERIFY2(l->aqDetail->isActive(), w.first);
        // One unconfirmed bill of this kind, taken straight from the master table, must appear
        // among the list's groups.
        const QString unconfirmed =
            dm().adoERP.scalar(QStringLiteral("select fNo from %1Mas where fCheckFlag = 0").arg(bill))
                .toString();
        QVERIFY2(billsOf(*l->dxDBGrid->model()).contains(unconfirmed),
                 qPrintable(bill + QLatin1Char(' ') + unconfirmed));
        b->close();
        l->close();
    }
    // After all four pairs no dialog may have appeared; the recorded messages are joined into the
    // failure text.
    QVERIFY2(m_dialogs->shown.isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
}

// A revenue bill from its list: refused without account, then the account
// and the cashier chosen, the item of a line from the account picker, saved,
// confirmed (the bank account and the item move), printed to PDF with the
// default template and found in the list once its window closed.
void TestCashWindows::revenueFromListToPaper()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    auto* list = qobject_cast<TfrmListCasRevenue*>(open("frmCasRevenue", "list"));
    QVERIFY(list);
    list->btnNewClick();
    auto* bill = newest<TfrmCasRevenue>(m_tabs->pages);
    QVERIFY(bill);
    QVERIFY(bill->editing());
    QCOMPARE(bill->lblBillCaption->text(), QStringLiteral("其他收款"));

    // The item column opens the picker; the user looks for "%收入" among the
    // income items and takes the second row.
    QStringList foundNames;
    // Replaces the picker's own run: the hook sets the income type and the "%收入" pattern,
    // searches, records every name found in order, moves to the second record (index 1), presses
    // OK and returns the dialog's result as the picker's answer.
    TfrmSelectIERP::setPickHook([&](TfrmSelectIERP& dlg) {
        dlg.cbxType->setCurrentText(QStringLiteral("收入收益"));
        dlg.edtName->setText(QStringLiteral("%收入"));
        dlg.btnSearch->click();
        for (int r = 0; r < dlg.QAccount->recordCount(); ++r)
            foundNames << dlg.QAccount->valueAt(r, QStringLiteral("fName")).toString();
        dlg.QAccount->moveTo(1);
        dlg.btnOK->click();
        return dlg.result();
    });
    bill->acAddLineExecute();
    DataSetModel* m = bill->DBGrid1->model();
    // Row 0 exists after acAddLineExecute; selecting its sItem cell and emitting doubleClicked is
    // how the picker is reached.
    bill->DBGrid1->view()->setCurrentIndex(m->index(0, m->columnOf(QStringLiteral("sItem"))));
    emit bill->DBGrid1->view()->doubleClicked(bill->DBGrid1->view()->currentIndex());
    // The order is the query's; the second entry is the one the hook took, checked next by id and
    // by name.
    QCOMPARE(foundNames, (QStringList{"废品收入", "租金收入", "利息收入"}));
    const int rent = int(scalarInt(QStringLiteral("select fID from BasAccount where fName = '租金收入'")));
    QCOMPARE(bill->QDetail->value(QStringLiteral("fItemID")).toInt(), rent);
    QCOMPARE(bill->QDetail->value(QStringLiteral("sItem")).toString(), QStringLiteral("租金收入"));
    // post writes the line, then CalcAmount sums the lines into the master's fAmount, here a
    // single line of 1234.56.
    bill->QDetail->setValue(QStringLiteral("fAmount"), 1234.56);
    bill->QDetail->setValue(QStringLiteral("fDesc"), QStringLiteral("三月租金"));
    bill->QDetail->post();
    bill->CalcAmount();
    QCOMPARE(bill->QMaster->value(QStringLiteral("fAmount")).toDouble(), 1234.56);

    // Without account the save stops before the cashier is asked for.
    bill->QMaster->setValue(QStringLiteral("fOperatorID"), QVariant());
    // The operator was cleared as well, so the account message coming first shows the account is
    // checked before the cashier.
    QVERIFY(!bill->acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("收款帐户不能为空"));
    // Row 0 is not the bank account, hence > 0; the last row is the "<编辑>" entry rather than an
    // account.
    const int bankRow = indexOfData(bill->dblAccount, m_bank);
    QVERIFY(bankRow > 0);
    QCOMPARE(bill->dblAccount->itemText(bill->dblAccount->count() - 1), QStringLiteral("<编辑>"));
    // Only cash and bank accounts are offered.
    QCOMPARE(indexOfData(bill->dblAccount, rent), -1);
    choose(bill->dblAccount, bankRow);
    QCOMPARE(bill->QMaster->value(QStringLiteral("fAccountID")).toInt(), m_bank);
    QVERIFY(!bill->acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("出纳员不能为空"));
    const int cashierRow = indexOfData(bill->dbcOperator, m_cashier);
    QVERIFY(cashierRow >= 0);
    choose(bill->dbcOperator, cashierRow);
    QVERIFY2(bill->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // Saving assigns the id and bill number read back here.
    const qint64 id = bill->QMaster->value(QStringLiteral("fID")).toLongLong();
    const QString no = bill->QMaster->value(QStringLiteral("fNo")).toString();
    QVERIFY(id > 0 && !no.isEmpty());

    // The bank account's running change before confirmation; the difference afterwards is what
    // confirmation booked.
    const double bankBefore =
        db.scalar(QStringLiteral("select fChange from CasAccount where fAccountID = ?"), {m_bank}).toDouble();
    // The confirmation question is answered Yes by the recording host.
    m_dialogs->answers = {DlgButton::Yes};
    bill->acSubmitExecute();
    QVERIFY2(bill->confirmed(), qPrintable(m_dialogs->lastMessage()));
    // Compared in cents to escape float error: 1234.56 becomes 123456, so the bank's change must
    // rise by exactly that amount.
    QCOMPARE(
        qRound64(db.scalar(QStringLiteral("select fChange from CasAccount where fAccountID = ?"), {m_bank})
                     .toDouble() *
                 100) -
            qRound64(bankBefore * 100),
        qint64(123456));
    // The item side of the same confirmation: this bill's movement rows on the rent item sum to
    // the line amount in fIn.
    QCOMPARE(
        db.scalar(QStringLiteral("select sum(fIn) from CasAccountIO where fBillID = ? and fAccountID = ?"),
                  {id, rent})
            .toDouble(),
        1234.56);

    // Adding a print template asks for a name, answered here; the designer it opens is closed on
    // the next turn of the event loop so that pmAddModuleClick returns.
    TfrmBillBase::setNamePrompt(
        [](const QString&) { return std::optional<QString>(QStringLiteral("其他收款")); });
    bill->PRExecute1->onDesignerCreated = [](report::TfrmDesigner* d) {
        QTimer::singleShot(0, d, &QWidget::close);
    };
    bill->pmAddModuleClick(true);
    const QString pdf = m_home->filePath(QStringLiteral("revenue.pdf"));
    int written = 0;
    QString error;
    QStringList texts;
    // When the preview appears, every page it holds (1 to count) is written to the PDF and the
    // preview is closed on the next event loop turn; written and error carry the outcome out after
    // pmPreviewClick returns.
    bill->PRExecute1->onPreviewCreated = [&](QWidget* preview) {
        const auto pages = bill->PRExecute1->pages();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        written = report::writePdfPages(*pages, 1, pages->count(), printer, &error);
        QTimer::singleShot(0, preview, &QWidget::close);
    };
    bill->pmPreviewClick();
    QVERIFY2(written >= 1, qPrintable(error + m_dialogs->lastMessage()));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the file's "%PDF-" header is checked, not its content.
    QVERIFY(file.read(5) == "%PDF-");

    // The list does not show the new bill while its window is open, and does once the window
    // closes.
    QVERIFY(!billsOf(*list->dxDBGrid->model()).contains(no));
    bill->close();
    QVERIFY(billsOf(*list->dxDBGrid->model()).contains(no));
}

// A receipt: the customer through "<选择>" brings its balance and person in
// charge; a new payment method typed is remembered by the save and offered
// from then on; no lines are entered.
void TestCashWindows::receiptPartnerAndMethod()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Customer C005 and the employee stored as its operator, which choosing the customer must copy
    // to the bill.
    const int customer = int(scalarInt(QStringLiteral("select fID from BasCp where fCode = 'C005'")));
    const int salesman =
        int(scalarInt(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {customer}));
    QVERIFY(salesman > 0);
    const QString when = session().gLoginDate + QStringLiteral(" 08:00:00");
    // A confirmed invoice of 1000 and a confirmed receipt of 400 for this customer; the checks
    // below expect a balance of 600, that is 1000 - 400.
    db.exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                           "(9001, 'XS-T1', ?, 1, ?, 1000)"),
            {when, customer});
    db.exec(QStringLiteral("insert into CasReceiptMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                           "(9001, 'SK-T1', ?, 1, ?, 400)"),
            {when, customer});
    auto* bill = qobject_cast<TfrmCasReceipt*>(open("frmCasReceipt"));
    QVERIFY(bill);
    // A receipt has no lines: the grid is hidden and adding a line is disabled, in browse and in
    // edit mode alike.
    QVERIFY(!bill->DBGrid1->isVisible());
    QVERIFY(!bill->acAddLine->isEnabled());
    // "支票" is among the methods offered before any is added.
    QVERIFY(bill->cbxPayType->findText(QStringLiteral("支票")) >= 0);
    bill->acNewExecute();
    QVERIFY(bill->editing());
    QVERIFY(!bill->acAddLine->isEnabled() && !bill->acDelLine->isEnabled());
    // Set before the "<选择>" row is chosen, since that choice runs the fake picker, which returns
    // next.
    FakeCustomerPicker::next = customer;
    const int chooseRow = bill->dblCpName->count() - 1;
    QCOMPARE(bill->dblCpName->itemText(chooseRow), QStringLiteral("<选择>"));
    choose(bill->dblCpName, chooseRow);
    QCOMPARE(bill->QMaster->value(QStringLiteral("fCpID")).toInt(), customer);
    QCOMPARE(bill->QMaster->value(QStringLiteral("fABal")).toDouble(), 600.0);
    // fABal is shown but cannot be edited.
    QVERIFY(bill->dbeABal->isReadOnly());
    QCOMPARE(bill->QMaster->value(QStringLiteral("fOperatorID")).toInt(), salesman);
    // The same figure as the customer picker's.
    QCOMPARE(trade::partnerBalance(db, trade::PartnerKind::Customer, customer), 600.0);

    bill->QMaster->setValue(QStringLiteral("fAmount"), 250);
    // Focus goes to the line edit first so the input method event below reaches the editor the
    // window reads.
    bill->cbxPayType->lineEdit()->setFocus();
    // Typed through the input method, as Chinese text arrives.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("银行本票"));
    QCoreApplication::sendEvent(bill->cbxPayType->lineEdit(), &typed);
    // The typed method reaches fPayType at once, before any save, yet is not offered in the list
    // until saved.
    QCOMPARE(bill->QMaster->value(QStringLiteral("fPayType")).toString(), QStringLiteral("银行本票"));
    QVERIFY(bill->cbxPayType->findText(QStringLiteral("银行本票")) < 0);
    QVERIFY2(bill->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // Exactly one dictionary row for the new method after the save.
    QCOMPARE(scalarInt(QStringLiteral(
                 "select count(*) from BasDictDet where fMasID = 8001 and fName = '银行本票'")),
             1);
    QVERIFY(bill->cbxPayType->findText(QStringLiteral("银行本票")) >= 0);
    // Saved again: still once.
    bill->acModifyExecute();
    // Modified and saved again with another amount: the method already exists, so no second row
    // appears.
    bill->QMaster->setValue(QStringLiteral("fAmount"), 260);
    QVERIFY2(bill->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(scalarInt(QStringLiteral(
                 "select count(*) from BasDictDet where fMasID = 8001 and fName = '银行本票'")),
             1);
    m_dialogs->answers = {DlgButton::Yes};
    bill->acSubmitExecute();
    QVERIFY2(bill->confirmed(), qPrintable(m_dialogs->lastMessage()));
    // Confirming takes the last saved amount, 260, off the balance: 600 - 260 = 340.
    QCOMPARE(trade::partnerBalance(db, trade::PartnerKind::Customer, customer), 340.0);
    // The stored balance is the one at the time the customer was chosen.
    QCOMPARE(scalarInt(QStringLiteral("select fABal from CasReceiptMas where fID = ?"),
                       {bill->QMaster->value(QStringLiteral("fID"))}),
             600);
}

// An expense: the office narrows the operators to its own; without person in
// charge the save stops with the system's message.
void TestCashWindows::expenseOfficeAndChecks()
{
    QFETCH(QString, backend);
    prepare(backend);
    auto* bill = qobject_cast<TfrmCasExpense*>(open("frmCasExpense"));
    QVERIFY(bill);
    bill->acNewExecute();
    // The cashier's office; choosing it must keep the cashier among the operators.
    const qint64 dept =
        scalarInt(QStringLiteral("select fDeptID from BasEmployee where fID = ?"), {m_cashier});
    QVERIFY(dept > 0);
    const int deptRow = indexOfData(bill->dblDept, dept);
    QVERIFY(deptRow > 0);
    choose(bill->dblDept, deptRow);
    QCOMPARE(bill->QMaster->value(QStringLiteral("fDeptID")).toLongLong(), dept);
    // Employees of that office whose fFlag is not 'X'; the combo must hold exactly these plus the
    // "<编辑>" row.
    const qint64 inOffice = scalarInt(
        QStringLiteral("select count(*) from BasEmployee where fDeptID = ? and fFlag <> 'X'"), {dept});
    QCOMPARE(qint64(bill->dbcOperator->count()), inOffice + 1); // and "<编辑>"
    QVERIFY(indexOfData(bill->dbcOperator, m_cashier) >= 0);
    // With no operator the save fails with the same message as on the revenue bill.
    bill->QMaster->setValue(QStringLiteral("fOperatorID"), QVariant());
    QVERIFY(!bill->acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("出纳员不能为空"));
    choose(bill->dbcOperator, indexOfData(bill->dbcOperator, m_cashier));
    QVERIFY2(bill->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
}

// The picker on its own: equality without "%", like with it; "清除[&C]"
// empties both boxes and closes the list; "确定[&O]" needs a row; only its
// buttons end it.
void TestCashWindows::accountPicker()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmSelectIERP dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("检索"));
    // Seven item types are offered.
    QCOMPARE(dlg.cbxType->count(), 7);
    for (QPushButton* b : {dlg.btnSearch, dlg.btnClear, dlg.btnOK, dlg.btnCancel})
        QVERIFY(!b->text().isEmpty());
    QCOMPARE(dlg.btnSearch->text(), QStringLiteral("检索[&F]"));
    QCOMPARE(dlg.btnCancel->text(), QStringLiteral("取消[&E]"));
    // A name without "%" is matched exactly, so "现" alone finds nothing.
    dlg.edtName->setText(QStringLiteral("现"));
    dlg.btnSearch->click();
    QCOMPARE(dlg.QAccount->recordCount(), 0);
    // OK with no record leaves the dialog open and its result at 0.
    dlg.btnOK->click(); // nothing to take: still open
    QCOMPARE(dlg.result(), 0);
    // With "%" the name is matched as a pattern, so "现%" finds names starting with "现".
    dlg.edtName->setText(QStringLiteral("现%"));
    dlg.btnSearch->click();
    QVERIFY(dlg.QAccount->recordCount() >= 1);
    // Clear resets both the name box and the type box and closes the query.
    dlg.btnClear->click();
    QVERIFY(dlg.edtName->text().isEmpty());
    QCOMPARE(dlg.cbxType->currentIndex(), 0);
    QVERIFY(!dlg.QAccount->isActive());
    dlg.show();
    // close returns false and the dialog stays visible; only Cancel below ends it, leaving result
    // at -1.
    QVERIFY(!dlg.close()); // the close box is refused
    QVERIFY(dlg.isVisible());
    dlg.btnCancel->click();
    QCOMPARE(dlg.result(), -1);
    QVERIFY(!dlg.isVisible());
}

void TestCashWindows::screenshot()
{
    // Runs only when the variable names an output file; otherwise the slot is skipped.
    const QString out = qEnvironmentVariable("SUANPAN_CASREVENUE_SHOT");
    if (out.isEmpty())
        QSKIP("SUANPAN_CASREVENUE_SHOT not set");
    prepare(QStringLiteral("sqlite"));
    if (QTest::currentTestFailed())
        return;
    Database& db = dm().adoERP;
    // The bill is saved through billservice directly, not through the window, as the logged-in
    // user.
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 10:30:00"))},
                {QStringLiteral("fOperatorID"), m_cashier},
                {QStringLiteral("fCreatorID"), session().gUserID},
                {QStringLiteral("fAccountID"), m_bank},
                {QStringLiteral("fCheckNO"), QStringLiteral("ZP-0031")},
                {QStringLiteral("fRemarks"), QStringLiteral("三月杂项收入")}};
    // Revenue items in code order, reused in turn when fewer than five exist.
    const QList<QVariantList> items =
        db.rows(QStringLiteral("select fID, fName from vItemRevenue order by fCode"));
    // The total is 260 + 1380.6 + 3000 + 86.12 + 45.5 = 4772.22, stored as the header amount.
    const double amounts[] = {260, 1380.6, 3000, 86.12, 45.5};
    double total = 0;
    for (int i = 0; i < 5; ++i) {
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i + 1},
                               {QStringLiteral("fItemID"), items.at(i % items.size()).at(0)},
                               {QStringLiteral("fDesc"), QStringLiteral("第%1笔").arg(i + 1)},
                               {QStringLiteral("fAmount"), amounts[i]}};
        total += amounts[i];
    }
    b.header.insert(QStringLiteral("fAmount"), total);
    const SaveResult r = billservice::saveBill(db, BillKind{QStringLiteral("CasRevenue")}, b, u);
    // The new bill's number is put in gOpenArg before the window is built, for that window to
    // read.
    session().gOpenArg = r.no;
    auto& form = *new TfrmCasRevenue; // frees itself when closed
    form.resize(1000, 600);
    form.show();
    // Processes pending events, such as layout, before grab renders the window into the image
    // saved to out.
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    form.close();
}

QTEST_MAIN(TestCashWindows)
#include "tst_cashwindows.moc"
