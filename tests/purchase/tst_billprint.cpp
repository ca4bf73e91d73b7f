// Printing bills on the first day, on the demo database and both backends:
// every kind prints its designed template, every column on the paper, with
// the header a clerk needs and sums only where sums mean something; a user
// without the price right gets no price columns; a bill kind without any
// template prints the default one at once; and `suanpan-cli bill print`
// prints what the window prints.
#include "accountdb/AccountDb.h"
#include "accountdb/BillKinds.h"
#include "accountdb/BillPrintData.h"
#include "basedata/SelectItem.h"
#include "framework/BillPrintJob.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "purchase/ListPurOrder.h"
#include "purchase/PurOrder.h"
#include "reportengine/prBillTemplate.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// The kinds the demo has bills of, each with a window.
const char* const kDemoKinds[] = {"PurPlan", "PurOrder", "PurContract", "InvStockin", "InvStockout"};

// What one print run produced. The overflow field doubles as the error channel: a refused or
// failed job leaves pages at 0 and puts the reason there, so a caller that checks both pages >= 1
// and an empty overflow catches both outcomes with the reason in its message.
struct Printed {
    int pages = 0;
    QStringList texts;  // every cell text of every page
    QStringList titles; // the column titles (the line above the first detail line)
    QString overflow;   // the first cell that ends outside the printable width
};

// Prepares a BillPrintJob for one bill and user, binds it to a fresh report engine, runs it, then
// reads back the job's template and every generated page. Column titles come from the template,
// not the pages: they are the cells of the first line l whose next line l + 1 holds a cell
// starting with "细表.". Each page cell's text is collected, and the first cell whose right edge
// passes that page's width minus its right margin is recorded. For example, with a width of 1123
// and a margin of 40, the limit is 1083, so a cell ending at 1130 is reported.
Printed runJob(Database& db, const billkinds::KindInfo& kind, qint64 id, const billprint::PrintUser& user,
               const QString& templateName = {})
{
    Printed out;
    BillPrintJob job;
    QString error;
    // A refusal returns at once with pages still 0, so the caller's page check fails and shows the
    // prepare error.
    if (!job.prepare(db, kind, id, user, templateName, &error)) {
        out.overflow = QStringLiteral("refused: ") + error;
        return out;
    }
    report::TPRExecute engine;
    // run is tried only after a successful bind, and either failure is reported with the engine's
    // last error.
    if (!job.bindTo(engine) || !engine.run()) {
        out.overflow = QStringLiteral("run failed: ") + engine.lastError();
        return out;
    }
    const auto pages = engine.pages();
    out.pages = pages->count();
    report::TPRClass tpl;
    // The template is reloaded from the job's bytes because the pages hold only the filled-in
    // texts, not which line carried the detail fields.
    tpl.LoadFromBlob(job.templateBytes());
    // The condition l + 1 < lineCount keeps line(l + 1) in range. The inner break leaves only the
    // cell loop, and the non-empty titles then end the outer loop, so only the first match counts.
    for (int l = 0; l + 1 < tpl.lineCount() && out.titles.isEmpty(); ++l)
        for (const auto& c : tpl.line(l + 1)->Cells)
            if (c->Text.startsWith(QStringLiteral("细表."))) {
                for (const auto& t : tpl.line(l)->Cells)
                    out.titles << t->Text;
                break;
            }
    for (int p = 0; p < out.pages; ++p) {
        report::TPRClass page;
        pages->loadPage(p, page);
        // The limit is taken from each page's own width and margin, so landscape and portrait
        // pages are each measured against their own edge.
        const qint32 limit = page.PageWidth - page.MarginRightPx;
        for (int l = 0; l < page.lineCount(); ++l)
            for (const auto& c : page.line(l)->Cells) {
                out.texts << c->Text;
                // Only the first overflowing cell is kept; later ones never overwrite it. The page
                // number is one-based and the line number zero-based.
                if (c->right() > limit && out.overflow.isEmpty())
                    out.overflow = QStringLiteral("page %1 line %2 \"%3\" ends at %4 of %5")
                                       .arg(p + 1)
                                       .arg(l)
                                       .arg(c->Text)
                                       .arg(c->right())
                                       .arg(limit);
            }
    }
    return out;
}

// Matches a part inside any cell, unlike QStringList::contains, which needs a whole cell. It is
// used where the wanted text sits inside a longer cell, such as an amount in words.
bool anyContains(const QStringList& texts, const QString& part)
{
    for (const QString& t : texts)
        if (t.contains(part))
            return true;
    return false;
}

// An unknown code gives a default-constructed PrintUser instead of failing, so callers that care
// check the id, as noPriceRight does.
billprint::PrintUser userOf(Database& db, const QString& code)
{
    const std::optional<billprint::PrintUser> u = billprint::findUser(db, code);
    return u.value_or(billprint::PrintUser{});
}

// Text of a PDF, as a reader sees it: compatibility forms folded (the CJK
// font maps some characters to radicals) and without blanks, so words that
// a layout splits are found whole.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    // This waits up to 60 seconds. If the tool times out or cannot start, the result is empty and
    // the callers' contains checks fail with an empty dump.
    if (!p.waitForFinished(60000))
        return {};
    // NFKC folds the compatibility forms, and removing every whitespace character means the
    // expected words must be searched for without blanks.
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

// Each slot starts from the fresh install directory, session and recording dialog host made by
// init. Every backend-driven slot must call prepare first, because prepare creates the database
// and signs Admin in.
class TestBillPrint : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitting_data();
    void fitting();
    void demoBillsPrint_data() { rows(); }
    void demoBillsPrint();
    void noPriceRight_data() { rows(); }
    void noPriceRight();
    void windowWithoutTemplate_data() { rows(); }
    void windowWithoutTemplate();
    void cliPrint_data() { rows(); }
    void cliPrint();
    // Not a check: with SUANPAN_FIRSTDAY_SHOTS=DIR, pictures of the item
    // picker finding by mnemonic and of the order list with a typed date
    // range (see the README).
    void screenshots();

private:
    // The shared data function for the backend slots: one column named backend and one row per
    // backend, from the TestDb helpers.
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    // This temporary directory serves both as the install directory and as the folder for the PDFs
    // the command line writes.
    std::unique_ptr<QTemporaryDir> m_home;
    // The per-slot database. It is reset in cleanup only after dm() has closed its connection to
    // it.
    std::unique_ptr<ScratchDb> m_scratch;
    // Records dialogs instead of showing them, so slots can check what was shown and supply
    // answers.
    std::unique_ptr<RecordingDialogHost> m_dialogs;
};

void TestBillPrint::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // The install directory is set before anything in the slot can read it.
    setInstallDir(m_home->path());
    // The session is reset so a sign-in from an earlier slot cannot carry over.
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
}

void TestBillPrint::cleanup()
{
    // Pending deferred deletes are flushed so forms that free themselves on close are destroyed
    // before the database they use is closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // dm() is closed before the scratch database is destroyed.
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
    // The name prompt set by windowWithoutTemplate is cleared so it cannot answer for later slots.
    TfrmBillBase::setNamePrompt({});
}

void TestBillPrint::prepare(const QString& backend)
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
    // Admin's id is looked up rather than assumed, since it may differ between backends.
    s.gUserID =
        dm().adoERP.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    s.gListDays = QStringLiteral("3650");
}

// The default template on paper: portrait while it fits, then landscape,
// then smaller type down to the minimum and narrower columns; the table
// always ends inside the printable width and sums only quantities and amounts.
void TestBillPrint::fitting_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("smaller");
    // The rows grow wider. Five columns of 5 characters stay portrait at full type. Ten need
    // landscape. Sixteen also need smaller type. Forty of 8 characters go past the minimum type,
    // so the columns themselves must narrow.
    QTest::newRow("few") << 5 << 5 << false << false;
    QTest::newRow("landscape") << 10 << 5 << true << false;
    QTest::newRow("smaller type") << 16 << 5 << true << true;
    QTest::newRow("beyond the minimum") << 40 << 8 << true << true;
}

void TestBillPrint::fitting()
{
    QFETCH(int, columns);
    QFETCH(int, chars);
    QFETCH(bool, landscape);
    QFETCH(bool, smaller);
    report::BillTemplateSpec spec;
    spec.company = QStringLiteral("算盘公司");
    spec.caption = QStringLiteral("采购订单");
    spec.header << report::BillTemplateField{QStringLiteral("单据号"), QStringLiteral("主表.fNo")};
    for (int i = 0; i < columns; ++i) {
        report::BillTemplateColumn c;
        c.field = QStringLiteral("f%1").arg(i);
        c.label = QStringLiteral("列%1").arg(i);
        c.chars = chars;
        // Columns repeat in threes: i % 3 == 0 is text with no sum, 1 is a quantity and 2 is an
        // amount. With 5 columns, columns 0 and 3 have no sum and columns 1, 2 and 4 do.
        c.numeric = i % 3 != 0;
        c.sum = i % 3 == 1
                    ? report::BillTemplateColumn::Quantity
                    : (i % 3 == 2 ? report::BillTemplateColumn::Amount : report::BillTemplateColumn::NoSum);
        spec.columns << c;
    }
    report::BillTemplateFit fit;
    report::TPRClass doc = report::buildBillTemplate(spec, &fit);
    QCOMPARE(fit.landscape, landscape);
    QCOMPARE(doc.PageWidth > doc.PageHeight, landscape);
    // Smaller means the type dropped below kLinePointSize. The next check holds even for the
    // 40-column row.
    QCOMPARE(fit.pointSize < report::kLinePointSize, smaller);
    QVERIFY(fit.pointSize >= report::kMinLinePointSize);
    const qint32 limit = doc.PageWidth - doc.MarginRightPx;
    for (int l = 0; l < doc.lineCount(); ++l)
        for (const auto& c : doc.line(l)->Cells)
            QVERIFY2(c->right() <= limit, qPrintable(QStringLiteral("line %1 \"%2\" ends at %3 of %4")
                                                         .arg(l)
                                                         .arg(c->Text)
                                                         .arg(c->right())
                                                         .arg(limit)));
    // Totals under quantity and amount columns only, and the amount in words.
    int totals = 0;
    for (int l = 0; l < doc.lineCount(); ++l)
        for (const auto& c : doc.line(l)->Cells) {
            // A total cell reads 列累计(n), where n is a one-based column number, so n - 1 indexes
            // spec.columns.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^列累计\\((\\d+)\\)$")).match(c->Text);
            if (!m.hasMatch())
                continue;
            const int col = m.captured(1).toInt() - 1;
            QVERIFY2(spec.columns.at(col).sum != report::BillTemplateColumn::NoSum, qPrintable(c->Text));
            ++totals;
        }
    // The columns without a sum are those with i % 3 == 0, which number (columns + 2) / 3. For 5
    // columns that gives 2, leaving 3 sums plus 1, so 4. For 40 columns it gives 14, leaving 26
    // plus 1, so 27.
    QCOMPARE(totals, columns - (columns + 2) / 3 + 1); // the sums, then the amount in words
    // At least one cell must carry the DisplayFormat "大写".
    QVERIFY(std::any_of(doc.Lines.begin(), doc.Lines.end(), [](const auto& l) {
        return std::any_of(l->Cells.begin(), l->Cells.end(),
                           [](const auto& c) { return c->DisplayFormat == QStringLiteral("大写"); });
    }));
}

// The demo's designed template of every kind with a window, over every
// demo bill of the kind: it fits the page and names what the bill is about.
void TestBillPrint::demoBillsPrint()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const billprint::PrintUser admin = userOf(db, QStringLiteral("Admin"));
    // The company name from admCompany must appear as a whole cell on every bill printed below.
    const QString company = db.scalar(QStringLiteral("select fCompanyName from admCompany")).toString();
    QVERIFY(!company.isEmpty());
    for (const char* name : kDemoKinds) {
        const billkinds::KindInfo* kind = billkinds::find(QString::fromLatin1(name));
        QVERIFY(kind);
        // Each kind's form must have exactly one stored template in the demo.
        QCOMPARE(
            db.scalar(QStringLiteral("select count(*) from admReportFile where fForm = ?"), {kind->form()})
                .toInt(),
            1);
        // The columns are 0 fID, 1 fNo, 2 fDate and 3 operator name. The left join leaves the
        // operator name null when no employee matches.
        const QList<QVariantList> bills = db.rows(
            QStringLiteral("select m.fID, m.fNo, m.fDate, e.fName from %1 m left join BasEmployee e on "
                           "e.fID = m.fOperatorID order by m.fID")
                .arg(kind->masterTable()));
        QVERIFY2(!bills.isEmpty(), name);
        for (const QVariantList& b : bills) {
            const QString what = QStringLiteral("%1 %2").arg(QLatin1String(name), b.value(1).toString());
            const Printed p = runJob(db, *kind, b.value(0).toLongLong(), admin);
            QVERIFY2(p.pages >= 1, qPrintable(what + QLatin1Char(' ') + p.overflow));
            QVERIFY2(p.overflow.isEmpty(), qPrintable(what + QLatin1Char(' ') + p.overflow));
            // The date is compared by its first 10 characters. The page footer uses the counted
            // pages, so a two-page bill must show 第 1 页 共 2 页. Every entry must match a whole
            // cell.
            for (const QString& part :
                 {company, kind->caption, b.value(1).toString(), b.value(2).toString().left(10),
                  QStringLiteral("第 1 页 共 %1 页").arg(p.pages), QStringLiteral("制单："),
                  QStringLiteral("打印时间：")})
                QVERIFY2(p.texts.contains(part), qPrintable(what + QStringLiteral(" lacks ") + part));
            // The operator is checked only when the join found a name.
            if (!b.value(3).toString().isEmpty())
                QVERIFY2(p.texts.contains(b.value(3).toString()),
                         qPrintable(what + QStringLiteral(" operator")));
            if (!kind->partnerColumn.isEmpty()) {
                const QString partner =
                    db.scalar(QStringLiteral("select c.fName from %1 m join BasCp c on c.fID = m.fCpID where "
                                             "m.fID = ?")
                                  .arg(kind->masterTable()),
                              {b.value(0)})
                        .toString();
                // A bill with no provider name found is let through rather than failing.
                QVERIFY2(partner.isEmpty() || p.texts.contains(partner),
                         qPrintable(what + QStringLiteral(" partner")));
            }
            // Amounts in words where the bill has amounts.
            if (p.titles.contains(QStringLiteral("金额")))
                QVERIFY2(anyContains(p.texts, QStringLiteral("圆")),
                         qPrintable(what + QStringLiteral(" words")));
        }
        if (kind->billName == QLatin1String("PurOrder")) {
            // The first order is printed again to check the full set of column titles once.
            const Printed p = runJob(db, *kind, bills.first().value(0).toLongLong(), admin);
            for (const char* title :
                 {"货品编码", "货品名称", "数量", "单价", "税率%", "不含税价", "金额", "不含税金额", "税额"})
                QVERIFY2(p.titles.contains(QString::fromUtf8(title)), title);
        }
    }
}

// A user without the price right prints the same template without a price
// or amount column and without the amount in words; quantities stay.
void TestBillPrint::noPriceRight()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Both price rights of employee 001 are cleared.
    db.exec(
        QStringLiteral("update BasEmployee set fViewPurPrice = 0, fViewCstPrice = 0 where fCode = '001'"));
    const billprint::PrintUser clerk = userOf(db, QStringLiteral("001"));
    // This catches userOf falling back to a default user when 001 is not found.
    QVERIFY(clerk.id > 0);
    for (const char* name : {"PurOrder", "PurContract", "InvStockin"}) {
        const billkinds::KindInfo* kind = billkinds::find(QString::fromLatin1(name));
        // The newest bill of each kind is used.
        const qint64 id =
            db.scalar(QStringLiteral("select max(fID) from %1").arg(kind->masterTable())).toLongLong();
        // Admin prints the same bill as a control. The check on 金额 below proves the template has
        // the column, so its absence for the clerk comes from the missing right.
        const Printed admin = runJob(db, *kind, id, userOf(db, QStringLiteral("Admin")));
        const Printed p = runJob(db, *kind, id, clerk);
        QVERIFY2(p.pages >= 1 && p.overflow.isEmpty(), qPrintable(QString::fromLatin1(name) + p.overflow));
        QVERIFY2(p.titles.contains(QStringLiteral("数量")), name);
        QVERIFY2(admin.titles.contains(QStringLiteral("金额")), name);
        for (const char* title : {"单价", "不含税价", "金额", "不含税金额", "税额", "成本价", "原价"})
            QVERIFY2(!p.titles.contains(QString::fromUtf8(title)),
                     qPrintable(QString::fromLatin1(name) + QString::fromUtf8(title)));
        // No cell may contain 圆, so no amount in words survives even inside a longer cell.
        QVERIFY2(!anyContains(p.texts, QStringLiteral("圆")), name);
        QVERIFY2(!p.texts.contains(QStringLiteral("金额大写")), name);
    }
}

// A bill kind without any template: preview and print use the default one
// at once; "新增模板" stores one and opens the designer on it.
void TestBillPrint::windowWithoutTemplate()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Every stored template is removed, for all kinds.
    db.exec(QStringLiteral("delete from admReportFile"));
    auto* order = new TfrmPurOrder; // frees itself when closed
    order->show();
    QVERIFY(!order->QMaster->isEmpty());
    int pages = 0;
    // The callback reads the page count, then queues the preview's close for the next event-loop
    // turn, so pmPreviewClick can return.
    order->PRExecute1->onPreviewCreated = [&](QWidget* preview) {
        pages = order->PRExecute1->pageCount();
        QTimer::singleShot(0, preview, &QWidget::close);
    };
    order->pmPreviewClick();
    QVERIFY2(pages >= 1, qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    // An empty shown list means the default template was used without any prompt.
    QVERIFY2(m_dialogs->shown.isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));

    // The prompt answers with a fixed name, so no dialog is needed.
    TfrmBillBase::setNamePrompt(
        [](const QString&) { return std::optional<QString>(QStringLiteral("我的订单")); });
    bool designed = false;
    // The designer is closed the same queued way as the preview.
    order->PRExecute1->onDesignerCreated = [&](report::TfrmDesigner* designer) {
        designed = true;
        QTimer::singleShot(0, designer, &QWidget::close);
    };
    order->pmAddModuleClick(true);
    QVERIFY(designed);
    // The new template is stored under the form name frmPurOrder with the prompted name as its
    // description.
    QCOMPARE(db.scalar(QStringLiteral("select fDescription from admReportFile where fForm = 'frmPurOrder'"))
                 .toString(),
             QStringLiteral("我的订单"));
    QCOMPARE(order->CurrentTemplate, QStringLiteral("我的订单"));
    order->close();
}

// The command line prints what the window prints, with the same rights.
void TestBillPrint::cliPrint()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Only fViewPurPrice is cleared here, unlike noPriceRight.
    db.exec(QStringLiteral("update BasEmployee set fViewPurPrice = 0 where fCode = '001'"));
    const qint64 id = db.scalar(QStringLiteral("select max(fID) from PurOrderMas")).toLongLong();
    // Digits run into letters (a bill number) do not come back out of the
    // PDF's text, so the order is recognised by its provider.
    const QString partner =
        db.scalar(QStringLiteral("select c.fName from PurOrderMas m join BasCp c on c.fID = "
                                 "m.fCpID where m.fID = ?"),
                  {id})
            .toString();
    QVERIFY(!partner.isEmpty());
    const QString uri = m_scratch->uriText();
    const QString adminPdf = m_home->filePath(QStringLiteral("admin.pdf"));
    const QString clerkPdf = m_home->filePath(QStringLiteral("clerk.pdf"));
    dm().close(); // the command line is another program on the same database

    // The first run passes no --user, and its output must name the kind.
    CliRun r = runCli({QStringLiteral("bill"), QStringLiteral("print"), uri, QStringLiteral("PurOrder"),
                       QString::number(id), QStringLiteral("--out"), adminPdf});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("PurOrder")));
    const QString adminText = pdfText(adminPdf);
    // All expected words are written without blanks, because pdfText removes whitespace.
    QVERIFY2(adminText.contains(partner) && adminText.contains(QStringLiteral("不含税价")) &&
                 adminText.contains(QStringLiteral("金额大写")),
             qPrintable(adminText.left(2000)));

    r = runCli({QStringLiteral("bill"), QStringLiteral("print"), uri, QStringLiteral("PurOrder"),
                QString::number(id), QStringLiteral("--out"), clerkPdf, QStringLiteral("--user"),
                QStringLiteral("001")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString clerkText = pdfText(clerkPdf);
    QVERIFY2(clerkText.contains(partner) && clerkText.contains(QStringLiteral("数量")),
             qPrintable(clerkText.left(2000)));
    // Prices, tax and the amount in words must be absent from the clerk's PDF.
    for (const char* hidden : {"单价", "不含税价", "税额", "金额大写"})
        QVERIFY2(!clerkText.contains(QString::fromUtf8(hidden)), hidden);

    // Refusals: a template the kind lacks, an unknown user, kind or bill.
    const QList<QStringList> refused{
        {QStringLiteral("--template"), QStringLiteral("没有这个模板")},
        {QStringLiteral("--user"), QStringLiteral("nobody")},
    };
    // Each refusal's options are appended to an otherwise valid command, so only that option
    // causes the refusal.
    for (const QStringList& extra : refused) {
        r = runCli(QStringList{QStringLiteral("bill"), QStringLiteral("print"), uri,
                               QStringLiteral("PurOrder"), QString::number(id), QStringLiteral("--out"),
                               m_home->filePath(QStringLiteral("x.pdf"))} +
                   extra);
        QVERIFY2(r.status != 0 && !r.err.isEmpty(), qPrintable(extra.join(QLatin1Char(' '))));
    }
    r = runCli({QStringLiteral("bill"), QStringLiteral("print"), uri, QStringLiteral("NoSuchKind"),
                QStringLiteral("1"), QStringLiteral("--out"), m_home->filePath(QStringLiteral("x.pdf"))});
    // An unknown kind exits with status 2.
    QCOMPARE(r.status, 2);
    r = runCli({QStringLiteral("bill"), QStringLiteral("print"), uri, QStringLiteral("PurOrder"),
                QStringLiteral("999999999"), QStringLiteral("--out"),
                m_home->filePath(QStringLiteral("x.pdf"))});
    // A missing bill exits with status 1.
    QVERIFY2(r.status == 1 && r.err.contains(QStringLiteral("单据不存在")), qPrintable(r.err));
    // Every refused run wrote to the same x.pdf, so its absence covers all of them.
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("x.pdf"))));
}

void TestBillPrint::screenshots()
{
    // Without the variable the slot is skipped, so ordinary runs take no pictures.
    const QString dir = qEnvironmentVariable("SUANPAN_FIRSTDAY_SHOTS");
    if (dir.isEmpty())
        QSKIP("SUANPAN_FIRSTDAY_SHOTS not set");
    prepare(QStringLiteral("sqlite"));
    {
        TfrmSelectItem picker;
        picker.show();
        // A mnemonic is typed into the name field, and the picker must find at least one item by
        // it.
        QTest::keyClicks(picker.edtName, QStringLiteral("BXGLS"));
        QVERIFY(picker.QItem->recordCount() > 0);
        picker.grdItem->view()->selectRow(0);
        // Events are processed so the selection is painted before the grab.
        QCoreApplication::processEvents();
        QVERIFY(picker.grab().save(dir + QStringLiteral("/picker-mnemonic.png")));
        picker.hide();
    }
    auto* list = new TfrmListPurOrder; // frees itself when closed
    list->resize(1100, 560);
    list->show();
    list->activateWindow();
    // The window must be active before keys are sent, or the typed dates would go elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(list));
    // The earliest order date is used so the typed range covers real orders.
    const QString first =
        dm().adoERP.scalar(QStringLiteral("select min(fDate) from PurOrderMas")).toString().left(10);
    const QDate from = QDate::fromString(first, QStringLiteral("yyyy-MM-dd"));
    QVERIFY(from.isValid());
    QLineEdit* beg = list->dbdBegDate->lineEdit();
    beg->setFocus();
    QCoreApplication::processEvents();
    // The begin date is typed as bare digits and the end date as yyyy/M/d, so both input forms
    // appear in the picture.
    QTest::keyClicks(beg, from.toString(QStringLiteral("yyyyMMdd")));
    QTest::keyClick(beg, Qt::Key_Return);
    QLineEdit* end = list->dbdEndDate->lineEdit();
    QCoreApplication::processEvents();
    QTest::keyClicks(end, from.addDays(20).toString(QStringLiteral("yyyy/M/d")));
    QTest::keyClick(end, Qt::Key_Return);
    // The typed digits must have been parsed back to the same date.
    QCOMPARE(list->dbdBegDate->date(), from);
    QCoreApplication::processEvents();
    QVERIFY(list->grab().save(dir + QStringLiteral("/list-typed-dates.png")));
    list->close();
}

// A full GUI application is needed because the slots show windows.
QTEST_MAIN(TestBillPrint)
#include "tst_billprint.moc"
