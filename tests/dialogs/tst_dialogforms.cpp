/*
 * Drives the report-range, bill-column, template-name and search dialogs through their widgets
 * with Qt Test. It then checks the results in a settings file, a grid model, a data set or a
 * recording dialog host. Before every test, init swaps in a fresh temporary install directory, so
 * files one test writes are gone before the next. The column and pick-list tests build a DataSet
 * over a scratch SQLite database. searchGrid runs once per backend row and applies the dialog's
 * condition both as an SQL filter and as an in-memory predicate.
 */
#include "accountdb/AccountDb.h"
#include "framework/Search.h"
#include "framework/SetBillColumn.h"
#include "framework/SetRange.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "tests/support/TestDb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace sp;

class TestDialogForms : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function. Replacing m_home destroys the previous
    // QTemporaryDir, which removes its folder by default.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Each test then starts with no files under the install directory, so a dialog sees no
        // remembered values unless the test writes them.
        setInstallDir(m_home->path());
    }

    void rangeDefaultsWithoutRememberedValues();
    void rangeRemembersValuesOnEveryClose();
    void rangeDateChoices();
    void rangeUnreadableRememberedDates();
    void lineColumnsOnSeveralSelected();
    void templateNameRefusesBlank();
    // Each row added here makes searchGrid run once, reading the row's value through
    // QFETCH(QString, backend).
    void searchGrid_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void searchGrid();
    void searchPickListAndDate();

private:
    // Owned so the folder outlives each test body and is removed when init replaces it or the
    // object is destroyed.
    std::unique_ptr<QTemporaryDir> m_home;
};

// With no settings file, the dialog picks Given and spans the first of the current month to today.
// For example, on 2025-02-10 that is 2025-02-01 to 2025-02-10.
void TestDialogForms::rangeDefaultsWithoutRememberedValues()
{
    TfrmSetRange dlg;
    const QDate today = QDate::currentDate();
    QCOMPARE(dlg.dateChoice(), int(TfrmSetRange::Given));
    QCOMPARE(dlg.dtpBegDate->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(dlg.dtpEndDate->date(), today);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("报表查询条件"));
}

void TestDialogForms::rangeRemembersValuesOnEveryClose()
{
    {
        TfrmSetRange dlg;
        dlg.show(); // showing fills the boxes from the file: type after it
        dlg.setDateChoice(TfrmSetRange::Given);
        dlg.dtpBegDate->setDate(QDate(2024, 1, 5));
        dlg.dtpEndDate->setDate(QDate(2024, 2, 6));
        dlg.edtCp->setText(QStringLiteral("华强'电子"));
        dlg.edtCode->setText(QStringLiteral("A01"));
        dlg.edtName->setText(QStringLiteral("螺丝"));
        dlg.edtSpec->setText(QStringLiteral("M3"));
        dlg.edtOther->setText(QStringLiteral("张三"));
        // Closing the dialog leaves its scope, so the file checked below must already be complete
        // at this point.
        dlg.reject(); // cancel writes too
    }
    IniFile ini;
    QVERIFY(ini.load(TfrmSetRange::settingsPath()));
    const QString s = QStringLiteral("报表查询");
    // Given is stored as "0". The quote in the 厂商 text is kept verbatim.
    QCOMPARE(ini.value(s, QStringLiteral("日期")), QStringLiteral("0"));
    QCOMPARE(ini.value(s, QStringLiteral("开始日期")), QStringLiteral("2024-01-05"));
    QCOMPARE(ini.value(s, QStringLiteral("结束日期")), QStringLiteral("2024-02-06"));
    QCOMPARE(ini.value(s, QStringLiteral("厂商")), QStringLiteral("华强'电子"));
    QCOMPARE(ini.value(s, QStringLiteral("其他")), QStringLiteral("张三"));

    // The dates and dtpPeriod are compared before show, so construction alone reads them. The text
    // boxes are only compared after show.
    TfrmSetRange again;
    QCOMPARE(again.dtpBegDate->date(), QDate(2024, 1, 5));
    QCOMPARE(again.dtpEndDate->date(), QDate(2024, 2, 6));
    QCOMPARE(again.dtpPeriod->date(), QDate(2024, 1, 5));
    // Hidden rows are not filled.
    TfrmSetRange::setRowHeight(again.pnlItemSpec, 0);
    // pnlItemSpec has zero height, so edtSpec stays empty although M3 was stored for it.
    again.show();
    QCOMPARE(again.edtCp->text(), QStringLiteral("华强'电子"));
    QCOMPARE(again.edtCode->text(), QStringLiteral("A01"));
    QCOMPARE(again.edtSpec->text(), QString());
    // "清除条件" empties the texts only.
    again.btnClear->click();
    QCOMPARE(again.edtCp->text(), QString());
    QCOMPARE(again.edtOther->text(), QString());
    QCOMPARE(again.dtpBegDate->date(), QDate(2024, 1, 5));
    // OK writes again, so the emptied 厂商 value replaces the stored text.
    again.btnOk->click();
    QVERIFY(ini.load(TfrmSetRange::settingsPath()));
    QCOMPARE(ini.value(s, QStringLiteral("厂商")), QString());
}

void TestDialogForms::rangeDateChoices()
{
    {
        TfrmSetRange dlg;
        dlg.setDateChoice(TfrmSetRange::ThisMonth);
        dlg.reject();
    }
    // Reopened another month: that month's first and last day, not the stored dates.
    TfrmSetRange dlg;
    QCOMPARE(dlg.dateChoice(), int(TfrmSetRange::ThisMonth));
    // setToday fixes the date, and FormShow recomputes the ThisMonth range from it. February 2025
    // has 28 days, so the range is 2025-02-01 to 2025-02-28.
    dlg.setToday(QDate(2025, 2, 10));
    dlg.FormShow();
    QCOMPARE(dlg.dtpBegDate->date(), QDate(2025, 2, 1));
    QCOMPARE(dlg.dtpEndDate->date(), QDate(2025, 2, 28));
    QVERIFY(!dlg.dtpBegDate->isEnabled() && !dlg.dtpEndDate->isEnabled());

    struct C {
        int choice;
        bool begEnabled, endEnabled;
    };
    // Expected enabled state of the begin and end pickers for each choice, clicked in this order
    // on the same dialog.
    for (const C& c : {C{TfrmSetRange::Given, true, true}, C{TfrmSetRange::All, false, false},
                       C{TfrmSetRange::UpTo, false, true}, C{TfrmSetRange::Today, false, false}}) {
        dlg.rdgDateSet->button(c.choice)->click();
        QCOMPARE(dlg.dtpBegDate->isEnabled(), c.begEnabled);
        QCOMPARE(dlg.dtpEndDate->isEnabled(), c.endEnabled);
    }
    // Today was clicked last, so both dates are the injected 2025-02-10.
    QCOMPARE(dlg.dtpBegDate->date(), QDate(2025, 2, 10));
    QCOMPARE(dlg.dtpEndDate->date(), QDate(2025, 2, 10));
}

void TestDialogForms::rangeUnreadableRememberedDates()
{
    // QFile does not create folders, so the Column folder must exist before the write.
    QDir().mkpath(m_home->path() + QStringLiteral("/Column"));
    QFile f(TfrmSetRange::settingsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The out-of-range choice 9, the impossible date and the empty end date all fall back to the
    // defaults checked in the first test.
    f.write(QStringLiteral("[报表查询]\n日期=9\n开始日期=2024/13/45\n结束日期=\n").toUtf8());
    f.close();
    TfrmSetRange dlg;
    const QDate today = QDate::currentDate();
    QCOMPARE(dlg.dateChoice(), int(TfrmSetRange::Given));
    QCOMPARE(dlg.dtpBegDate->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(dlg.dtpEndDate->date(), today);
}

void TestDialogForms::lineColumnsOnSeveralSelected()
{
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    DataSet ds(*db);
    ds.setSql(QStringLiteral("select 1 as fItemID, 'a' as fCode, 'b' as fName, 'c' as fSpec, 2.0 as fQty"));
    ds.open();
    // Hiding fItemID leaves the grid with 4 of the 5 fields.
    ds.field(QStringLiteral("fItemID")).setVisible(false);
    DBGrid grid;
    grid.setDataSet(&ds);
    QCOMPARE(grid.model()->columnCount(), 4);

    TfrmSetBillColumn dlg;
    dlg.TargetGrid = &grid;
    dlg.show();
    // Hidden columns are listed too.
    QCOMPARE(dlg.ColumnList->count(), 5);
    // The first entry starts current, and the selection below adds fCode, fName and fSpec.
    QCOMPARE(dlg.ColumnList->currentRow(), 0);
    // The grid's columns in order, then the hidden ones.
    QCOMPARE(dlg.ColumnList->item(4)->text(), QStringLiteral("fItemID"));
    for (int i = 0; i < 3; ++i) // fCode, fName, fSpec
        dlg.ColumnList->item(i)->setSelected(true);
    QVERIFY(dlg.chkVisible->isChecked());
    // The box starts checked for visible fields, and one click hides every selected field at once.
    dlg.chkVisible->click();
    QVERIFY(!ds.field(QStringLiteral("fCode")).visible());
    QVERIFY(!ds.field(QStringLiteral("fName")).visible());
    QVERIFY(!ds.field(QStringLiteral("fSpec")).visible());
    QCOMPARE(grid.model()->columns(), QStringList{QStringLiteral("fQty")});

    // Each typed key relabels every selected field. fQty is not selected, so its label stays as
    // its name.
    QTest::keyClicks(dlg.edtFormat, QStringLiteral("X"));
    QCOMPARE(ds.field(QStringLiteral("fCode")).displayLabel(), dlg.edtFormat->text());
    QCOMPARE(ds.field(QStringLiteral("fSpec")).displayLabel(), dlg.edtFormat->text());
    QCOMPARE(ds.field(QStringLiteral("fQty")).displayLabel(), QStringLiteral("fQty"));

    // Shown again and cancelled: the changes stay.
    dlg.ColumnList->clearSelection();
    dlg.ColumnList->item(0)->setSelected(true);
    dlg.chkVisible->click();
    dlg.btnCancel->click();
    // Cancel does not undo anything: fCode is shown again and sits before fQty.
    QCOMPARE(grid.model()->columns(), (QStringList{QStringLiteral("fCode"), QStringLiteral("fQty")}));
}

void TestDialogForms::templateNameRefusesBlank()
{
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmBillModuleEdit dlg;
    dlg.show();
    // Spaces alone count as blank, so OK warns through the host and keeps the dialog open.
    dlg.Edit1->setText(QStringLiteral("   "));
    dlg.btnOK->click();
    QCOMPARE(host.lastMessage(), QStringLiteral("模板名称不能为空"));
    QVERIFY(dlg.isVisible());
    dlg.Edit1->setText(QStringLiteral("送货单A"));
    dlg.btnOK->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    setDialogHost(nullptr);
}

void TestDialogForms::searchGrid()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    dm().open(scratch.uri());
    Database& db = dm().adoERP;
    // The account schema supplies BasEmployee, which the name lookup further down searches.
    accountdb::initialize(db, false);
    db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (901, 'E901', '张三丰')"));
    db.exec(QStringLiteral(
        "create table tS (fID integer not null primary key, fName varchar(50), fMan varchar(50), "
        "fDate varchar(10))"));
    // The three records are a name with a quote, an empty fMan, and all nulls.
    db.exec(QStringLiteral("insert into tS values (1, 'O''Brien', '张三丰', '2024-01-05'), (2, 'abc', '', "
                           "'2024-02-01'), (3, null, null, null)"));
    DataSet ds(db);
    ds.setSql(QStringLiteral("select fID, fName, fMan, fDate from tS"));
    ds.open();
    RecordingDialogHost host;
    setDialogHost(&host);

    TfrmSearch dlg;
    dlg.SearchDataSet = &ds;
    dlg.show();
    // Nothing labelled: an empty grid, and OK warns and gives no condition.
    QCOMPARE(dlg.StringGrid1->rowCount(), 0);
    dlg.btnOk->click();
    QCOMPARE(host.lastMessage(), QStringLiteral("没有输入有效的查询条件, 本次查询将被取消."));
    QCOMPARE(host.shown.last().caption, QStringLiteral("资料查询"));
    // OK with no condition still accepts but clears SearchDataSet. Every later show therefore sets
    // it again.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.SearchCondition.isEmpty());
    QVERIFY(!dlg.SearchDataSet);

    ds.field(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("品名"));
    ds.field(QStringLiteral("fMan")).setDisplayLabel(QStringLiteral("业务员"));
    ds.field(QStringLiteral("fDate")).setDisplayLabel(QStringLiteral("日期")).setType(FieldType::Date);
    dlg.SearchDataSet = &ds;
    dlg.show();
    QCOMPARE(dlg.StringGrid1->rowCount(), 4);
    // The four rows are fName and fMan on rows 0 and 1, then the date field on rows 2 and 3 as a
    // lower and an upper bound.
    QCOMPARE(dlg.compareBox(2)->currentText(), QStringLiteral("大于等于"));
    QCOMPARE(dlg.compareBox(3)->currentText(), QStringLiteral("小于等于"));

    // A quote is a character to look for, not SQL.
    dlg.StringGrid1->item(0, 2)->setText(QStringLiteral("'"));
    dlg.btnOk->click();
    // The quote is doubled inside the like pattern. Only O'Brien matches, both in the condition
    // text and in SearchSql with its SearchParams.
    QCOMPARE(dlg.SearchCondition, QStringLiteral("fName like '%''%'"));
    ds.setSqlFilter(dlg.SearchSql, dlg.SearchParams);
    ds.refresh();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("fID")).toInt(), 1);
    ds.setSqlFilter({});
    ds.refresh();

    // Enter on a typed employee name: the full name; a name not found is told.
    dlg.SearchDataSet = &ds;
    dlg.show();
    // Enter looks up the typed part of an employee name. 张 becomes the full name 张三丰, and RowKeys
    // keeps its fID 901 as text.
    dlg.StringGrid1->item(1, 2)->setText(QStringLiteral("张"));
    dlg.StringGrid1->setCurrentCell(1, 2);
    QTest::keyClick(dlg.StringGrid1, Qt::Key_Return);
    QCOMPARE(dlg.StringGrid1->item(1, 2)->text(), QStringLiteral("张三丰"));
    QCOMPARE(dlg.RowKeys.at(1), QStringLiteral("901"));
    dlg.StringGrid1->item(1, 2)->setText(QStringLiteral("李"));
    // No employee matches 李, so the host shows 没有此人员 and the typed text stays.
    QTest::keyClick(dlg.StringGrid1, Qt::Key_Return);
    QCOMPARE(host.lastMessage(), QStringLiteral("没有此人员"));
    QCOMPARE(dlg.StringGrid1->item(1, 2)->text(), QStringLiteral("李"));

    // "为空值" is a condition without a value; Delete turns it back to "等于".
    dlg.StringGrid1->item(1, 2)->setText(QString());
    dlg.compareBox(1)->setCurrentText(QStringLiteral("为空值"));
    // 240101 is the yymmdd form of 2024-01-01 and fills the lower bound. Record 1 fails the 为空值
    // test and record 3's date is null, which leaves record 2.
    dlg.StringGrid1->item(2, 2)->setText(QStringLiteral("240101"));
    dlg.btnOk->click();
    // The in-memory predicate and the SQL filter must agree, so both are checked for the same
    // single record.
    ds.setFilter(dlg.SearchPredicate);
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("fID")).toInt(), 2);
    ds.clearFilter();
    ds.setSqlFilter(dlg.SearchSql, dlg.SearchParams);
    ds.refresh();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("fID")).toInt(), 2);

    dlg.SearchDataSet = &ds;
    dlg.show();
    dlg.compareBox(1)->setCurrentText(QStringLiteral("不为空值"));
    dlg.StringGrid1->setCurrentCell(1, 0);
    // Delete in column 0 resets that row's comparison to 等于.
    QTest::keyClick(dlg.StringGrid1, Qt::Key_Delete);
    QCOMPARE(dlg.compareBox(1)->currentText(), QStringLiteral("等于"));
    dlg.StringGrid1->item(0, 2)->setText(QStringLiteral("abc"));
    // Clear empties the typed values.
    dlg.btnClear->click();
    QCOMPARE(dlg.StringGrid1->item(0, 2)->text(), QString());
    dlg.reject();
    setDialogHost(nullptr);
    dm().close();
}

void TestDialogForms::searchPickListAndDate()
{
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    DataSet ds(*db);
    ds.setSql(QStringLiteral("select 1 as fID, 'a' as fName, '2024-01-01' as fDate"));
    ds.open();
    ds.field(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("品名"));
    ds.field(QStringLiteral("fDate")).setDisplayLabel(QStringLiteral("日期")).setType(FieldType::Date);
    const QString file = m_home->path() + QStringLiteral("/frmMain.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file has an empty section name. Row=2 makes the dialog start on row index 1, column 2,
    // and 品名 lists three entries separated by |.
    f.write(QStringLiteral("[]\nRow=2\n品名=螺丝|螺母|not offered\n").toUtf8());
    f.close();

    TfrmSearch dlg;
    dlg.PickListFile = file;
    dlg.SearchDataSet = &ds;
    dlg.show();
    QCOMPARE(dlg.StringGrid1->currentRow(), 1);
    QCOMPARE(dlg.StringGrid1->currentColumn(), 2);
    // Only 螺丝 and 螺母 come back for 品名, not the third listed entry.
    QCOMPARE(dlg.pickListValues(QStringLiteral("品名")),
             (QStringList{QStringLiteral("螺丝"), QStringLiteral("螺母")}));

    dlg.StringGrid1->setCurrentCell(0, 2);
    QVERIFY(dlg.btnSelect->isVisible());
    dlg.btnSelect->click();
    QVERIFY(dlg.ListBox1->isVisible());
    QCOMPARE(dlg.ListBox1->count(), 2);
    QCOMPARE(dlg.ListBox1->currentRow(), 0);
    dlg.ListBox1->setCurrentRow(1);
    // Activating an entry writes it into the current cell and hides the list.
    emit dlg.ListBox1->itemActivated(dlg.ListBox1->currentItem());
    QCOMPARE(dlg.StringGrid1->item(0, 2)->text(), QStringLiteral("螺母"));
    QVERIFY(!dlg.ListBox1->isVisible());

    // On the date row, btnSelect opens dtpDate at LoginDate. Finishing the edit writes the date as
    // yymmdd, so 2024-03-09 becomes 240309.
    dlg.LoginDate = QDate(2024, 3, 9);
    dlg.StringGrid1->setCurrentCell(1, 2);
    dlg.btnSelect->click();
    QVERIFY(dlg.dtpDate->isVisible());
    QCOMPARE(dlg.dtpDate->date(), QDate(2024, 3, 9));
    emit dlg.dtpDate->editingFinished();
    QCOMPARE(dlg.StringGrid1->item(1, 2)->text(), QStringLiteral("240309"));
    dlg.reject();
}

QTEST_MAIN(TestDialogForms)
#include "tst_dialogforms.moc"
