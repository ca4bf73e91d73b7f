// The pick dialogs and the bill-of-materials explosion: what a caller gets
// back (the current header, the lines in selection order or all), the
// actions' states, the filters taken literally, on both backends.
#include "framework/BaseImport.h"
#include "framework/BaseImports.h"
#include "framework/BomExplosion.h"
#include "framework/ImportBom.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

namespace sp {
// Failure messages show a decimal as its digits.
inline char* toString(const Decimal& d)
{
    return qstrdup(d.toString().toLatin1().constData());
}
} // namespace sp

using namespace sp;
using namespace sp::test;

namespace {

// Two parents with components out of code order, a third parent without
// components, an item that is no parent, and a parent whose name holds the
// characters a LIKE pattern would read.
void makeBoms(Database& db)
{
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个'), (4, '箱')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓'), (2, '02', '配件仓')"));
    db.exec(QStringLiteral(
        "insert into BasItem (fID, fCode, fName, fUnitID, fStoreID, fIsBom) values "
        "(1, 'P-100', '电源甲', 3, 1, 1), (2, 'P-200', '电源乙', 3, 1, 1), (3, 'P-300', '空清单', 3, 1, 1), "
        "(4, 'X_1', '百分%之''百', 3, 1, 1), "
        "(11, 'C-03', '螺丝', 4, 2, 0), (12, 'C-01', '电阻', 3, 1, 0), (13, 'C-02', '电容', 3, 2, 0)"));
    db.exec(QStringLiteral("insert into BasBom (fParentID, fPartID, fQty, fWasteRate, fBatchNo) values "
                           "(1, 11, 4, 0.05, 'B1'), (1, 12, 8, 0, ''), (1, 13, 2.5, 0.1, ''), "
                           "(2, 12, 1, 0.01, '')"));
}

QStringList masterCodes(const TfrmBaseImport& dlg)
{
    QStringList out;
    for (int r = 0; r < dlg.QMaster->recordCount(); ++r)
        out << dlg.QMaster->valueAt(r, QStringLiteral("fCode")).toString();
    return out;
}

QList<qint64> items(const QList<bom::Line>& lines)
{
    QList<qint64> out;
    for (const bom::Line& l : lines)
        out << l.itemId;
    return out;
}

} // namespace

class TestImportDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fx.init(); }
    void cleanup()
    {
        TfrmBaseImport::setRunHook({});
        m_fx.cleanup();
    }

    void explosionVariants_data();
    void explosionVariants();
    void filtersAreValues_data();
    void filtersAreValues();
    void navigationAndChoice_data() { addBackendColumn(), addBackendRows(); }
    void navigationAndChoice();
    void chooseAndCancel_data() { addBackendColumn(), addBackendRows(); }
    void chooseAndCancel();
    void formsRegistered();

private:
    void openDb(const QString& backend)
    {
        m_fx.open(backend, false, makeBoms);
        m_fx.loginAdmin();
    }
    WindowFixture<> m_fx;
};

// Components come in code order (电阻 C-01, 电容 C-02, 螺丝 C-03); the
// selection order is kept; Q multiplies unless it is 0; the request adds waste.
void TestImportDialogs::explosionVariants_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("q");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<qint64>>("expectItems");
    QTest::addColumn<QStringList>("expectQty");
    for (const QString& b : backends()) {
        const QByteArray p = b.toLatin1() + ": ";
        const int per = int(bom::Variant::PerQuantity), waste = int(bom::Variant::WithWaste);
        QTest::newRow(QByteArray(p + "all, Q 0 keeps the quantities").constData())
            << b << per << QStringLiteral("0") << QList<int>{} << QList<qint64>{12, 13, 11}
            << QStringList{"8", "2.5", "4"};
        QTest::newRow(QByteArray(p + "all, Q 3").constData())
            << b << per << QStringLiteral("3") << QList<int>{} << QList<qint64>{12, 13, 11}
            << QStringList{"24", "7.5", "12"};
        QTest::newRow(QByteArray(p + "selected in selection order").constData())
            << b << per << QStringLiteral("2") << QList<int>{2, 0} << QList<qint64>{11, 12}
            << QStringList{"8", "16"};
        QTest::newRow(QByteArray(p + "selection outside the rows is none").constData())
            << b << per << QStringLiteral("0") << QList<int>{7} << QList<qint64>{12, 13, 11}
            << QStringList{"8", "2.5", "4"};
        QTest::newRow(QByteArray(p + "request: with the waste rate").constData())
            << b << waste << QStringLiteral("5") << QList<int>{} << QList<qint64>{12, 13, 11}
            << QStringList{"8", "2.75", "4.2"};
    }
}

void TestImportDialogs::explosionVariants()
{
    QFETCH(QString, backend);
    QFETCH(int, variant);
    QFETCH(QString, q);
    QFETCH(QList<int>, selected);
    QFETCH(QList<qint64>, expectItems);
    QFETCH(QStringList, expectQty);
    openDb(backend);
    const QList<bom::Component> all = bom::components(dm().adoERP, 1);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).unitId, 4); // the component item's unit and store
    QCOMPARE(all.at(2).storeId, 2);
    QCOMPARE(all.at(2).batchNo, QStringLiteral("B1"));
    const QList<bom::Line> lines =
        bom::explode(bom::chosen(all, selected), bom::Variant(variant), Decimal::fromString(q));
    QCOMPARE(items(lines), expectItems);
    QCOMPARE(lines.size(), expectQty.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).qty == Decimal::fromString(expectQty.at(i)),
                 qPrintable(QStringLiteral("line %1: %2, expected %3")
                                .arg(i)
                                .arg(lines.at(i).qty.toString(), expectQty.at(i))));

    // The dialog yields the same components as the function, in its own order.
    TfrmImportBom dlg;
    dlg.setFilter(QStringLiteral("P-100"), {});
    dlg.openQueries();
    QCOMPARE(dlg.componentsAt({}).size(), all.size());
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(dlg.componentsAt({}).at(i).partId, all.at(i).partId);
        QCOMPARE(dlg.componentsAt({}).at(i).qty, all.at(i).qty);
        QCOMPARE(dlg.componentsAt({}).at(i).wasteRate, all.at(i).wasteRate);
    }
}

// Code and name filter the parents; what the user types is a value, never
// SQL: quotes, "%" and "_" match themselves.
void TestImportDialogs::filtersAreValues_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expect");
    for (const QString& b : backends()) {
        const QByteArray p = b.toLatin1() + ": ";
        QTest::newRow(QByteArray(p + "none").constData())
            << b << QString() << QString() << QStringList{"P-100", "P-200", "P-300", "X_1"};
        QTest::newRow(QByteArray(p + "code part").constData())
            << b << QStringLiteral(" 200 ") << QString() << QStringList{"P-200"};
        QTest::newRow(QByteArray(p + "name part").constData())
            << b << QString() << QStringLiteral("电源") << QStringList{"P-100", "P-200"};
        QTest::newRow(QByteArray(p + "both").constData())
            << b << QStringLiteral("P") << QStringLiteral("乙") << QStringList{"P-200"};
        QTest::newRow(QByteArray(p + "underscore literal").constData())
            << b << QStringLiteral("_") << QString() << QStringList{"X_1"};
        QTest::newRow(QByteArray(p + "percent literal").constData())
            << b << QString() << QStringLiteral("%") << QStringList{"X_1"};
        QTest::newRow(QByteArray(p + "quote literal").constData())
            << b << QString() << QStringLiteral("之'") << QStringList{"X_1"};
        QTest::newRow(QByteArray(p + "injection finds nothing").constData())
            << b << QStringLiteral("' or '1'='1") << QString() << QStringList{};
        QTest::newRow(QByteArray(p + "no parent").constData())
            << b << QStringLiteral("C-01") << QString() << QStringList{};
    }
}

void TestImportDialogs::filtersAreValues()
{
    QFETCH(QString, backend);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, expect);
    openDb(backend);
    TfrmImportBom dlg;
    dlg.setFilter(code, name);
    QCOMPARE(masterCodes(dlg), expect);
    QCOMPARE(dlg.acImport->isEnabled(), !expect.isEmpty());
    // Typing runs the same search as the button.
    dlg.setFilter({}, {});
    dlg.edtName->setText(name);
    dlg.edtCode->setText(code);
    QCOMPARE(masterCodes(dlg), expect);
}

// The actions follow the headers; the lines follow the current header; the
// caller gets the selected lines in the order they were selected, or all.
void TestImportDialogs::navigationAndChoice()
{
    QFETCH(QString, backend);
    openDb(backend);
    TfrmImportBom dlg;
    dlg.setFilter(QStringLiteral("P-"), {});
    dlg.openQueries();
    QCOMPARE(masterCodes(dlg), (QStringList{"P-100", "P-200", "P-300"}));
    auto states = [&] {
        return QList<bool>{dlg.acFirst->isEnabled(), dlg.acPrior->isEnabled(), dlg.acNext->isEnabled(),
                           dlg.acLast->isEnabled(), dlg.acImport->isEnabled()};
    };
    QCOMPARE(states(), (QList<bool>{false, false, true, true, true}));
    QCOMPARE(dlg.QDetail->recordCount(), 3);
    dlg.acNextExecute();
    QCOMPARE(states(), (QList<bool>{true, true, true, true, true}));
    QCOMPARE(dlg.currentHeader().value(QStringLiteral("fCode")).toString(), QStringLiteral("P-200"));
    QCOMPARE(dlg.QDetail->recordCount(), 1);
    dlg.acLastExecute();
    QCOMPARE(states(), (QList<bool>{true, true, false, false, true}));
    QCOMPARE(dlg.QDetail->recordCount(), 0);
    QVERIFY(dlg.chosenLines().isEmpty());
    dlg.acFirstExecute();
    QCOMPARE(dlg.QDetail->recordCount(), 3);

    // Nothing selected: every line, in code order.
    QCOMPARE(dlg.chosenRows(), (QList<int>{0, 1, 2}));
    dlg.selectDetailRows({2, 0});
    QCOMPARE(dlg.chosenRows(), (QList<int>{2, 0}));
    const QList<QVariantMap> lines = dlg.chosenLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).value(QStringLiteral("fPartID")).toInt(), 11);
    QCOMPARE(lines.at(1).value(QStringLiteral("fPartID")).toInt(), 12);
    // Another header drops the selection of the last one.
    dlg.acNextExecute();
    dlg.acPriorExecute();
    QCOMPARE(dlg.chosenRows(), (QList<int>{0, 1, 2}));

    // No header: nothing to import, "导入" does not close the dialog.
    dlg.setFilter(QStringLiteral("nothing"), {});
    QCOMPARE(states(), (QList<bool>{false, false, false, false, false}));
    QVERIFY(dlg.currentHeader().isEmpty());
    dlg.acImportExecute();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));

    // The dialog with pages holds the same grids on its first page.
    TfrmBaseImports pages;
    QCOMPARE(pages.pgcImport->tabText(0), QStringLiteral("导入信息"));
    QVERIFY(pages.tsImport->isAncestorOf(pages.dbgDetail));
    QCOMPARE(pages.pgcImport->indexOf(pages.addPage(QStringLiteral("导入销售订单"))), 1);
}

void TestImportDialogs::chooseAndCancel()
{
    QFETCH(QString, backend);
    openDb(backend);
    QString prefilled;
    TfrmBaseImport::setRunHook([&](TfrmBaseImport& d) {
        auto& dlg = static_cast<TfrmImportBom&>(d);
        prefilled = dlg.edtCode->text() + QLatin1Char('|') + dlg.edtName->text();
        dlg.selectDetailRows({1});
        return true;
    });
    auto choice = TfrmImportBom::choose(nullptr, QStringLiteral("P-100"), QStringLiteral("电源"));
    QCOMPARE(prefilled, QStringLiteral("P-100|电源"));
    QVERIFY(choice);
    QCOMPARE(choice->parentId, 1);
    QCOMPARE(choice->parentCode, QStringLiteral("P-100"));
    QCOMPARE(choice->components.size(), 1);
    QCOMPARE(choice->components.at(0).partId, 13);

    TfrmBaseImport::setRunHook([](TfrmBaseImport&) { return false; });
    QVERIFY(!TfrmImportBom::choose(nullptr, QStringLiteral("P-100"), {}));
    // Chosen, but the filter left no parent: no choice either.
    TfrmBaseImport::setRunHook([](TfrmBaseImport&) { return true; });
    QVERIFY(!TfrmImportBom::choose(nullptr, QStringLiteral("nothing"), {}));
}

void TestImportDialogs::formsRegistered()
{
    for (const char* name : {"TfrmBaseImport", "TfrmBaseImports", "TfrmImportBom"})
        QVERIFY2(isFormClassRegistered(QString::fromLatin1(name)), name);
}

QTEST_MAIN(TestImportDialogs)
#include "tst_importdialogs.moc"
