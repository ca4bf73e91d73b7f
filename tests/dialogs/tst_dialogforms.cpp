#include "framework/SetBillColumn.h"
#include "framework/SetRange.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "tests/support/TestDb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace sp;

class TestDialogForms : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        setInstallDir(m_home->path());
    }

    void rangeDefaultsWithoutRememberedValues();
    void rangeRemembersValuesOnEveryClose();
    void rangeDateChoices();
    void rangeUnreadableRememberedDates();
    void lineColumnsOnSeveralSelected();
    void templateNameRefusesBlank();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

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
        dlg.reject(); // cancel writes too
    }
    IniFile ini;
    QVERIFY(ini.load(TfrmSetRange::settingsPath()));
    const QString s = QStringLiteral("报表查询");
    QCOMPARE(ini.value(s, QStringLiteral("日期")), QStringLiteral("0"));
    QCOMPARE(ini.value(s, QStringLiteral("开始日期")), QStringLiteral("2024-01-05"));
    QCOMPARE(ini.value(s, QStringLiteral("结束日期")), QStringLiteral("2024-02-06"));
    QCOMPARE(ini.value(s, QStringLiteral("厂商")), QStringLiteral("华强'电子"));
    QCOMPARE(ini.value(s, QStringLiteral("其他")), QStringLiteral("张三"));

    TfrmSetRange again;
    QCOMPARE(again.dtpBegDate->date(), QDate(2024, 1, 5));
    QCOMPARE(again.dtpEndDate->date(), QDate(2024, 2, 6));
    QCOMPARE(again.dtpPeriod->date(), QDate(2024, 1, 5));
    // Hidden rows are not filled.
    TfrmSetRange::setRowHeight(again.pnlItemSpec, 0);
    again.show();
    QCOMPARE(again.edtCp->text(), QStringLiteral("华强'电子"));
    QCOMPARE(again.edtCode->text(), QStringLiteral("A01"));
    QCOMPARE(again.edtSpec->text(), QString());
    // "清除条件" empties the texts only.
    again.btnClear->click();
    QCOMPARE(again.edtCp->text(), QString());
    QCOMPARE(again.edtOther->text(), QString());
    QCOMPARE(again.dtpBegDate->date(), QDate(2024, 1, 5));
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
    dlg.setToday(QDate(2025, 2, 10));
    dlg.FormShow();
    QCOMPARE(dlg.dtpBegDate->date(), QDate(2025, 2, 1));
    QCOMPARE(dlg.dtpEndDate->date(), QDate(2025, 2, 28));
    QVERIFY(!dlg.dtpBegDate->isEnabled() && !dlg.dtpEndDate->isEnabled());

    struct C {
        int choice;
        bool begEnabled, endEnabled;
    };
    for (const C& c : {C{TfrmSetRange::Given, true, true}, C{TfrmSetRange::All, false, false},
                       C{TfrmSetRange::UpTo, false, true}, C{TfrmSetRange::Today, false, false}}) {
        dlg.rdgDateSet->button(c.choice)->click();
        QCOMPARE(dlg.dtpBegDate->isEnabled(), c.begEnabled);
        QCOMPARE(dlg.dtpEndDate->isEnabled(), c.endEnabled);
    }
    QCOMPARE(dlg.dtpBegDate->date(), QDate(2025, 2, 10));
    QCOMPARE(dlg.dtpEndDate->date(), QDate(2025, 2, 10));
}

void TestDialogForms::rangeUnreadableRememberedDates()
{
    QDir().mkpath(m_home->path() + QStringLiteral("/Column"));
    QFile f(TfrmSetRange::settingsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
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
    ds.field(QStringLiteral("fItemID")).setVisible(false);
    DBGrid grid;
    grid.setDataSet(&ds);
    QCOMPARE(grid.model()->columnCount(), 4);

    TfrmSetBillColumn dlg;
    dlg.TargetGrid = &grid;
    dlg.show();
    // Hidden columns are listed too.
    QCOMPARE(dlg.ColumnList->count(), 5);
    QCOMPARE(dlg.ColumnList->currentRow(), 0);
    // The grid's columns in order, then the hidden ones.
    QCOMPARE(dlg.ColumnList->item(4)->text(), QStringLiteral("fItemID"));
    for (int i = 0; i < 3; ++i) // fCode, fName, fSpec
        dlg.ColumnList->item(i)->setSelected(true);
    QVERIFY(dlg.chkVisible->isChecked());
    dlg.chkVisible->click();
    QVERIFY(!ds.field(QStringLiteral("fCode")).visible());
    QVERIFY(!ds.field(QStringLiteral("fName")).visible());
    QVERIFY(!ds.field(QStringLiteral("fSpec")).visible());
    QCOMPARE(grid.model()->columns(), QStringList{QStringLiteral("fQty")});

    QTest::keyClicks(dlg.edtFormat, QStringLiteral("X"));
    QCOMPARE(ds.field(QStringLiteral("fCode")).displayLabel(), dlg.edtFormat->text());
    QCOMPARE(ds.field(QStringLiteral("fSpec")).displayLabel(), dlg.edtFormat->text());
    QCOMPARE(ds.field(QStringLiteral("fQty")).displayLabel(), QStringLiteral("fQty"));

    // Shown again and cancelled: the changes stay.
    dlg.ColumnList->clearSelection();
    dlg.ColumnList->item(0)->setSelected(true);
    dlg.chkVisible->click();
    dlg.btnCancel->click();
    QCOMPARE(grid.model()->columns(), (QStringList{QStringLiteral("fCode"), QStringLiteral("fQty")}));
}

void TestDialogForms::templateNameRefusesBlank()
{
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmBillModuleEdit dlg;
    dlg.show();
    dlg.Edit1->setText(QStringLiteral("   "));
    dlg.btnOK->click();
    QCOMPARE(host.lastMessage(), QStringLiteral("模板名称不能为空"));
    QVERIFY(dlg.isVisible());
    dlg.Edit1->setText(QStringLiteral("送货单A"));
    dlg.btnOK->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    setDialogHost(nullptr);
}

QTEST_MAIN(TestDialogForms)
#include "tst_dialogforms.moc"
