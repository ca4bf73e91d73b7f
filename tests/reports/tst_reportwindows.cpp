// The report windows on a known account: the runner's grid with its footer
// sums and the "自动合计" switch, rights per report code, two windows with
// their own rows, a report without placeholders running without the
// condition dialog, the search dialog's messages and look-ups, the report
// centre's catalogue edits, and "输出" writing where it is told.
#include "platform/GroupGrid.h"
#include "reports/ReportCenter.h"
#include "reports/Reports.h"
#include "reports/SearchRpt.h"
#include "reports/StpParam.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// Closes any modal dialog that appears, and remembers that one did.
struct ModalWatch {
    bool seen = false;
    QTimer timer;
    ModalWatch()
    {
        timer.setInterval(200);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = true;
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
            }
        });
        timer.start();
    }
};

} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { fx.init(); }
    void cleanup() { fx.cleanup(); }
    void runnerGrid_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void runnerGrid();
    void rightsPerReport_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void rightsPerReport();
    void searchDialog_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void searchDialog();
    void centre_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void centre();

private:
    void openAccount(const QString& backend)
    {
        fx.open(backend, false, [](Database& db) { makeReportData(db); });
        fx.loginAdmin();
    }
    WindowFixture<> fx;
};

void TestReportWindows::runnerGrid()
{
    QFETCH(QString, backend);
    openAccount(backend);
    // The amount of the stock list has its footer sum switched off.
    dm().adoERP.exec(
        QStringLiteral("insert into admSetting (fForm, fComponent, fCmpType, fProperty, fValue) values "
                       "('0602.0.DBGridEh', '金额', '', '自动合计', '0')"));
    TfrmReports one;
    QVERIFY(one.openReport(QStringLiteral("0602")));
    reports::RunRequest all;
    QVERIFY(one.runWith(all));
    GroupGridModel* m = one.grid()->model();
    QCOMPARE(one.data().rowCount(), 3);
    QVERIFY(m->columnProps(QStringLiteral("数量")).sum);
    QCOMPARE(m->total(QStringLiteral("数量")), 15.0);
    QVERIFY(!m->columnProps(QStringLiteral("金额")).sum);
    QCOMPARE(one.lblTitle->text(), QStringLiteral("库存余额表明细"));
    // SUANPAN_REPORT_SCREENSHOT=file.png: a picture of the window as it
    // stands, footer sums included (see README).
    const QString shot = qEnvironmentVariable("SUANPAN_REPORT_SCREENSHOT");
    if (!shot.isEmpty()) {
        one.resize(900, 360);
        one.show();
        QCoreApplication::processEvents();
        QVERIFY(one.grab().save(shot));
        one.hide();
    }

    // A second window with other conditions keeps its own rows.
    TfrmReports two;
    QVERIFY(two.openReport(QStringLiteral("0602")));
    reports::RunRequest a2;
    a2.conditions.itemCode = QStringLiteral("A2");
    QVERIFY(two.runWith(a2));
    QCOMPARE(two.data().rowCount(), 1);
    QVERIFY(one.runWith(all));
    QCOMPARE(two.reportSession().rowCount(two.run().table), qint64(1));
    QCOMPARE(one.data().rowCount(), 3);

    // The variant by store: its own settings key, every sum on.
    reports::RunRequest byStore;
    byStore.variant = 1;
    QVERIFY(one.runWith(byStore));
    QCOMPARE(one.data().rowCount(), 2);
    QVERIFY(one.grid()->model()->columnProps(QStringLiteral("金额")).sum);
    QCOMPARE(one.grid()->model()->total(QStringLiteral("金额")), 56.0);

    // A report without placeholders or variants runs at once, no dialog.
    TfrmReports alarm;
    QVERIFY(alarm.openReport(QStringLiteral("0612")));
    ModalWatch watch;
    alarm.acOpenExecute();
    QVERIFY(!watch.seen);
    QCOMPARE(alarm.data().rowCount(), 2);

    // "输出" writes the shown rows where it is told.
    const QString path = fx.home() + QStringLiteral("/库存.csv");
    QVERIFY(one.acExportExecute(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("仓库,数量,金额\n一号仓,11,46\n二号仓,4,10\n"));

    // A text the database refuses shows the database's message.
    dm().adoERP.exec(QStringLiteral("insert into admReport (fID, fModuleID, fCode, fName, fSqlBase) values "
                                    "(90, 6, 'BAD', '坏报表', 'select fNoSuchColumn from BasUnit')"));
    TfrmReports bad;
    QVERIFY(bad.openReport(QStringLiteral("BAD")));
    fx.dialogs.shown.clear();
    QVERIFY(!bad.runWith({}));
    QVERIFY2(fx.dialogs.lastMessage().contains(QStringLiteral("fnosuchcolumn"), Qt::CaseInsensitive),
             qPrintable(fx.dialogs.lastMessage()));
}

// No rights row for the report code: no open, find, print or export; a row
// for one report gives nothing for another; design is the administrator's.
void TestReportWindows::rightsPerReport()
{
    QFETCH(QString, backend);
    openAccount(backend);
    dm().adoERP.exec(
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser) values (50, 'U1', '张三', 1)"));
    Session& s = session();
    s.gUserID = 50;
    s.gUserCode = QStringLiteral("U1");
    s.gIsAdmin = false;
    TfrmReports w;
    QVERIFY(w.openReport(QStringLiteral("0602")));
    QVERIFY(!w.rights().search && !w.rights().print);
    QVERIFY(!w.acOpen->isEnabled() && !w.acFind->isEnabled() && !w.acExport->isEnabled() &&
            !w.acPrint->isEnabled());
    QVERIFY(!w.acDefine->isVisible() && !w.acSave->isVisible());
    ModalWatch watch;
    w.acOpenExecute();
    QVERIFY(!watch.seen);
    QVERIFY(w.run().table.isEmpty());
    QVERIFY(!w.acExportExecute(fx.home() + QStringLiteral("/x.csv")));
    QVERIFY(!QFile::exists(fx.home() + QStringLiteral("/x.csv")));

    dm().adoERP.exec(
        QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fSearch, fPrint) values "
                       "(50, '0612', 'frmReports', 1, 1, 1)"));
    QVERIFY(w.openReport(QStringLiteral("0612")));
    QVERIFY(w.rights().search && w.rights().print && !w.rights().admin);
    w.acOpenExecute();
    QCOMPARE(w.data().rowCount(), 2);
    // Back to a report without a row: the rights of the previous one go.
    QVERIFY(w.openReport(QStringLiteral("0602")));
    QVERIFY(!w.rights().search && !w.acOpen->isEnabled());
}

void TestReportWindows::searchDialog()
{
    QFETCH(QString, backend);
    openAccount(backend);
    TfrmSearchRpt dlg;
    dlg.Columns = {QStringLiteral("客户"), QStringLiteral("日期")};
    dlg.Kinds = {reports::ColumnKind::Text, reports::ColumnKind::Date};
    dlg.FormShow();
    QCOMPARE(dlg.StringGrid1->rowCount(), 3);
    dlg.btnOkClick();
    QCOMPARE(fx.dialogs.lastMessage(), QStringLiteral("没有输入有效的查询条件, 本次查询将被取消."));
    QVERIFY(dlg.Result.where.isEmpty());

    dlg.FormShow();
    dlg.setValue(0, QStringLiteral("丙"));
    QVERIFY(dlg.resolveRow(0));
    QCOMPARE(dlg.rows().at(0).value, QStringLiteral("丙公司"));
    dlg.setValue(0, QStringLiteral("没有的名字"));
    QVERIFY(!dlg.resolveRow(0));
    QCOMPARE(fx.dialogs.lastMessage(), QStringLiteral("没有此单位"));
    dlg.setValue(0, QString());
    dlg.setValue(1, QStringLiteral("240101"));
    dlg.btnOkClick();
    QCOMPARE(dlg.Result.values, (QVariantList{QStringLiteral("2024-01-01")}));

    // The parameter dialog: defaults and the argument text.
    TfrmStpParam p;
    p.Params = {{0, 1, QStringLiteral("起始日期"), {}, QStringLiteral("字符"), 10},
                {0, 2, QStringLiteral("截止日期"), {}, QStringLiteral("日期"), 10},
                {0, 3, QStringLiteral("数量"), {}, QStringLiteral("数字"), 10}};
    p.Today = QDate(2024, 2, 10);
    p.FormShow();
    QCOMPARE(p.value(1), QStringLiteral("2024-02-29"));
    p.setValue(2, QStringLiteral("5"));
    p.btnOkClick();
    QCOMPARE(p.ArgumentText, QStringLiteral("'2024-02-01','2024-02-29',5"));
}

// The centre: a new report with its navigation entry, its deletion with
// everything that belongs to it.
void TestReportWindows::centre()
{
    QFETCH(QString, backend);
    openAccount(backend);
    TfrmReportCenter c;
    c.loadGroups();
    QVERIFY(c.grdReport->rowCount() >= 12);
    c.namePrompt = [](const QString&, const QString&) {
        return std::make_optional(std::make_pair(QStringLiteral("R9"), QStringLiteral("试验报表")));
    };
    c.acAddReport();
    Database& db = dm().adoERP;
    const qint64 id = db.scalar(QStringLiteral("select fID from admReport where fCode = 'R9'")).toLongLong();
    QVERIFY(id > 0);
    QCOMPARE(c.currentReport(), id);
    QCOMPARE(db.scalar(QStringLiteral(
                           "select count(*) from admFunction where fCode = 'R9' and fForm = 'frmReports'"))
                 .toInt(),
             1);
    // A second report of the same code is refused with the reason.
    fx.dialogs.shown.clear();
    c.acAddReport();
    QVERIFY2(fx.dialogs.lastMessage().contains(QStringLiteral("R9")), qPrintable(fx.dialogs.lastMessage()));
    db.exec(QStringLiteral(
                "insert into admReportTotal (fReportID, fName, fSqlTotal) values (?, 'x', 'select 1')"),
            {id});
    db.exec(QStringLiteral("insert into admReportParam (fReportID, fSeq, fName) values (?, 1, 'x')"), {id});
    fx.dialogs.shown.clear();
    fx.dialogs.answers = {DlgButton::Yes};
    c.acDeleteReport();
    QCOMPARE(fx.dialogs.shown.first().message, QStringLiteral("您确定要删除该报表吗?"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admReport where fID = ?"), {id}).toInt(), 0);
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from admReportTotal where fReportID = ?"), {id}).toInt(),
        0);
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from admReportParam where fReportID = ?"), {id}).toInt(),
        0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admFunction where fCode = 'R9'")).toInt(), 0);
}

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
