// The spreadsheet import on both backends: bad rows with their messages and
// nothing written, good rows written with their keys and mnemonics, updates
// only when asked, opening stock booked through confirmed stock-in bills,
// refusals for other users and damaged files, and the window's grid.
#include "XlsxFixtures.h"
#include "admin/ExcelImport.h"
#include "admin/ExcelImportPreview.h"
#include "admin/SheetImport.h"
#include "shell/FormRegistry.h"
#include "tests/support/WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using namespace sp;
using namespace sp::sheetimport;

// Each test function starts from the fixture's init and ends with its cleanup.
class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }

    void badItemRowsWriteNothing_data() { backendRows(); }
    void badItemRowsWriteNothing();
    void itemsWrittenThenUpdatedWhenAsked_data() { backendRows(); }
    void itemsWrittenThenUpdatedWhenAsked();
    void partnersCheckedAndWritten_data() { backendRows(); }
    void partnersCheckedAndWritten();
    void openingStockBookedByConfirmedBills_data() { backendRows(); }
    void openingStockBookedByConfirmedBills();
    void refusedForOtherUsers_data() { backendRows(); }
    void refusedForOtherUsers();
    void unreadableFilesRefused_data() { backendRows(); }
    void unreadableFilesRefused();
    // This test has no data function and no database; it checks definitions only.
    void definitionsRefusedWhenUnusable();
    void olderDefinitionsGetTheirTarget_data() { backendRows(); }
    void olderDefinitionsGetTheirTarget();
    // The window and screenshot tests run on SQLite only.
    void windowGridAndImport();
    // With SUANPAN_IMPORT_SHOT=DIR: pictures of the window and of a preview
    // with its messages (scripts/screenshot-import.sh).
    void screenshot();

private:
    static void backendRows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Reads the backend column of the current data row, so only tests whose _data slot calls
    // backendRows may use it.
    void openDemo()
    {
        QFETCH(QString, backend);
        openDemo(backend);
    }
    // Opens the demo database, logs in as administrator, and sets the session's login date to
    // today in ISO form; admin() copies that date into BillUser.
    void openDemo(const QString& backend)
    {
        m_fx.open(backend, true);
        m_fx.loginAdmin();
        session().gLoginDate = QDate::currentDate().toString(Qt::ISODate);
    }
    Database& db() { return dm().adoERP; }
    test::WindowFixture<> m_fx;
    // One temporary directory for the whole test object. Each test writes files under names of its
    // own.
    QTemporaryDir m_dir;
};

namespace {

// The logged-in session user as a BillUser, marked as administrator.
BillUser admin()
{
    const Session& s = session();
    return BillUser{s.gUserID, s.gUserName, s.gLoginDate, true};
}

// Columns are numbered from 1 in list order. A missing type becomes an empty string through
// value(i), so {"A","B"} gives {1,"A",""} and {2,"B",""}.
Definition definition(const QString& target, const QStringList& fieldsByColumn, const QStringList& types = {})
{
    Definition d;
    d.code = QStringLiteral("T1");
    d.name = QStringLiteral("测试");
    d.target = target;
    for (int i = 0; i < fieldsByColumn.size(); ++i)
        d.columns.append({i + 1, fieldsByColumn[i], types.value(i)});
    return d;
}

const QStringList kItemFields{
    QStringLiteral("货品编号"), QStringLiteral("货品名称"), QStringLiteral("型号规格"),
    QStringLiteral("货品分类"), QStringLiteral("单位"),     QStringLiteral("默认仓库"),
    QStringLiteral("最小库存"), QStringLiteral("最大库存"), QStringLiteral("税率")};

// The header is sheet row 1, so the first data row is row 2 in the 第N行 messages.
QList<QStringList> withHeader(const QStringList& header, const QList<QStringList>& rows)
{
    return QList<QStringList>{header} + rows;
}

qint64 count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toLongLong();
}

// Unlike the maintenance tests, this version also compares amounts and keeps zero groups.
QStringList stockRows(Database& db, bool fromMovements)
{
    const QString sql =
        fromMovements
            ? QStringLiteral("select fItemID, fStoreID, round(cast(sum(fQtyIn - fQtyOut) as numeric), 6), "
                             "round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) from InvStorageIO group by "
                             "fItemID, fStoreID, fUnitID, fBatchNo order by 1, 2")
            : QStringLiteral("select fItemID, fStoreID, fQty, fAmt from InvStorage order by 1, 2");
    QStringList out;
    for (const QVariantList& r : db.rows(sql))
        out << QStringLiteral("%1/%2:%3:%4")
                   .arg(r.value(0).toInt())
                   .arg(r.value(1).toInt())
                   .arg(r.value(2).toDouble())
                   .arg(r.value(3).toDouble());
    return out;
}

} // namespace

void TestSheetImport::badItemRowsWriteNothing()
{
    openDemo();
    // Header in row 1, then data rows 2 to 19. Row 18 is blank, and rows 2 and 19 are the only
    // good new rows.
    const QString file = xlsxfix::writeFile(
        m_dir, QStringLiteral("items.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("货品"),
              withHeader(kItemFields,
                         {
                             {"X-001", "测试电阻", "1K", "0101", "个", "01", "n:1", "n:100", "n:13"},
                             {"X-002", "测试电容", "", "0101", "箱子", "01"},
                             {"", "无编号", "", "0101", "个", "01"},
                             {"X-004", "", "", "0101", "个", "01"},
                             {"X-005", "无分类", "", "", "个", "01"},
                             {"X-001", "重复编号", "", "0101", "个", "01"},
                             {"0101-R001", "库中已有", "", "0101", "个", "01"},
                             {"X-008", "贴片电阻", "0805-1K", "0101", "个", "01"},
                             {"X-009", "测试电阻", "1K", "0101", "个", "01"},
                             {"X-010", "无单位", "", "0101", "", "01"},
                             {"X-011", "上下限", "", "0101", "个", "01", "n:5", "n:1"},
                             {"X-012", "负下限", "", "0101", "个", "01", "n:-1", "n:1"},
                             {"X-013", "税率", "", "0101", "个", "01", "", "", "abc"},
                             {"X-014", "仓库", "", "0101", "个", "99"},
                             {"X-015", "分类", "", "9999", "个", "01"},
                             {"X-016", QString(51, QChar(u'长')), "", "0101", "个", "01"},
                             {"", "", "", "", "", "", "", "", ""},
                             {"X-018", "测试螺母", "M3", "五金配件", "个", "原料仓"},
                         })}}));
    const qint64 before = count(db(), QStringLiteral("select count(*) from BasItem"));
    // Default Options, so existing codes are refused rather than updated.
    const Preview p = prepare(db(), definition(QStringLiteral("货品资料"), kItemFields), file, {}, admin());
    // One message per bad row, in row order. Row 7 repeats row 2's code and row 10 repeats its
    // name and spec, hence "与第2行重复". Row 9's name and spec are already in the database. Row 17's
    // 51-character name is cut to 20 characters and an ellipsis in the message.
    const QStringList expected{
        QStringLiteral("第3行 单位：“箱子”不存在"),
        QStringLiteral("第4行 货品编号不能为空,请重新输入！"),
        QStringLiteral("第5行 货品名称不能为空,请重新输入！"),
        QStringLiteral("第6行 货品分类编号不能为空,请重新输入！"),
        QStringLiteral("第7行 货品编号不能重复,请重新输入!(与第2行重复)"),
        QStringLiteral("第8行 货品编号：“0101-R001”已存在，要更新已有资料请勾选“更新已有资料”"),
        QStringLiteral("第9行 已存在相同名称和型号规格货品!"),
        QStringLiteral("第10行 已存在相同名称和型号规格货品!(与第2行重复)"),
        QStringLiteral("第11行 计量单位不能为空,请重新输入！"),
        QStringLiteral("第12行 最小库存不能大于最大库存,请重新输入！"),
        QStringLiteral("第13行 最小库存不能小于0,请重新输入！"),
        QStringLiteral("第14行 税率：“abc”不是数字"),
        QStringLiteral("第15行 默认仓库：“99”不存在"),
        QStringLiteral("第16行 货品分类：“9999”不存在"),
        QStringLiteral("第17行 货品名称：“%1…”超过50个字符").arg(QString(20, QChar(u'长'))),
    };
    QCOMPARE(p.messages, expected);
    QCOMPARE(p.messageCount, int(expected.size()));
    // 18 data rows minus the blank one gives 17.
    QCOMPARE(p.rowCount, 17); // the blank row is no row
    QCOMPARE(p.newCount, 2);
    // The first preview column holds the sheet row number. Field headers carry their column
    // letter, so the code field is headers[1].
    QCOMPARE(p.rows.value(0).value(0), QStringLiteral("2"));
    QCOMPARE(p.headers.value(1), QStringLiteral("货品编号(A)"));
    QVERIFY(!p.ok());
    // A preview with messages cannot be committed, and the refused commit writes nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, commit(db(), p, admin()));
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem")), before);
}

void TestSheetImport::itemsWrittenThenUpdatedWhenAsked()
{
    openDemo();
    const Definition def = definition(QStringLiteral("货品资料"), kItemFields);
    const QString file = xlsxfix::writeFile(
        m_dir, QStringLiteral("good.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("货品"),
              withHeader(kItemFields, {
                                          {"n:9001", "测试电阻", "1K", "0101", "个", "01", "", "n:50"},
                                          {"X-002", "银行卡套", "", "办公用品", "件", "成品仓"},
                                      })}}));
    // New ids follow the current maximum, so the first inserted item gets maxBefore + 1.
    const qint64 maxBefore = count(db(), QStringLiteral("select max(fID) from BasItem"));
    Preview p = prepare(db(), def, file, {}, admin());
    QVERIFY2(p.ok(), qPrintable(p.messages.join(QLatin1Char('\n'))));
    const Result r = commit(db(), p, admin());
    QCOMPARE(r.inserted, 2);
    // Rows are ordered by code, so '9001' comes before 'X-002'. GetPinyinS is called in the query
    // so the stored mnemonic can be compared with the database's own.
    const QList<QVariantList> rows = db().rows(
        QStringLiteral("select i.fID, i.fCode, i.fAss, GetPinyinS(i.fName), i.fUnit, t.fCode, s.fCode, "
                       "i.fTaxRate, i.fQtyMax from BasItem i join BasItemType t on t.fID = i.fTypeID "
                       "join BasStore s on s.fID = i.fStoreID where i.fCode in ('9001', 'X-002') "
                       "order by i.fCode"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(0).toLongLong(), maxBefore + 1);
    QCOMPARE(rows[0].value(2).toString(),
             rows[0].value(3).toString());                         // the mnemonic as the database makes it
    QCOMPARE(rows[1].value(2).toString(), QStringLiteral("YHKT")); // 银行 reads yin-hang
    QCOMPARE(rows[0].value(4).toString(), QStringLiteral("个"));
    // X-002's type and store were given by name and resolve to codes 04 and 02.
    QCOMPARE(rows[1].value(5).toString(), QStringLiteral("04")); // type and store found by name
    QCOMPARE(rows[1].value(6).toString(), QStringLiteral("02"));
    // No tax-rate cell, so the stored rate is 17.
    QCOMPARE(rows[0].value(7).toDouble(), 17.0); // the item window's default
    QCOMPARE(rows[0].value(8).toDouble(), 50.0);

    // The same codes again: refused unless updating is asked for; then the
    // mapped fields change, empty cells keep what is stored.
    const QString again = xlsxfix::writeFile(
        m_dir, QStringLiteral("again.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("货品"), withHeader(kItemFields, {{"9001", "测试电阻改", "", "0101", "台"}})}}));
    p = prepare(db(), def, again, {}, admin());
    QCOMPARE(p.messages,
             QStringList{QStringLiteral("第2行 货品编号：“9001”已存在，要更新已有资料请勾选“更新已有资料”")});
    // With updateExisting set, the same row counts as an update instead of an error.
    Options update;
    update.updateExisting = true;
    p = prepare(db(), def, again, update, admin());
    QVERIFY2(p.ok(), qPrintable(p.messages.join(QLatin1Char('\n'))));
    QCOMPARE(p.updateCount, 1);
    QCOMPARE(commit(db(), p, admin()).updated, 1);
    // Only rows whose fFlag is not 'X' are read.
    const QVariantList after =
        db().rows(QStringLiteral("select fName, fSpec, fUnit, fQtyMax, fID from BasItem "
                                 "where fCode = '9001' and fFlag <> 'X'"))
            .value(0);
    QCOMPARE(after.value(0).toString(), QStringLiteral("测试电阻改"));
    // The empty spec cell kept 1K, the absent maximum kept 50, and the id is unchanged, so the row
    // was updated in place.
    QCOMPARE(after.value(1).toString(), QStringLiteral("1K"));
    QCOMPARE(after.value(2).toString(), QStringLiteral("台"));
    QCOMPARE(after.value(3).toDouble(), 50.0);
    QCOMPARE(after.value(4).toLongLong(), maxBefore + 1);
}

void TestSheetImport::partnersCheckedAndWritten()
{
    openDemo();
    // The lowest supplier name and the lowest customer code present. Using them shows that names
    // are checked across suppliers too, and codes against existing customers.
    const QString providerName =
        db().scalar(QStringLiteral("select min(fName) from BasCp where fCp = 'P' and fFlag <> 'X'"))
            .toString();
    const QString customerCode =
        db().scalar(QStringLiteral("select min(fCode) from BasCp where fCp = 'C' and fFlag <> 'X'"))
            .toString();
    const QStringList fields{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("分类"),
                             QStringLiteral("地区"), QStringLiteral("电话")};
    // Data rows 2 to 11. Rows 2 and 11 are good; every other row trips exactly one rule.
    const QString file = xlsxfix::writeFile(
        m_dir, QStringLiteral("cp.xlsx"),
        xlsxfix::workbook({{QStringLiteral("客户"),
                            withHeader(fields, {
                                                   {"K01", "测试客户甲", "01", "上海", "n:12345678"},
                                                   {"K02", providerName, "01"},
                                                   {"", "无编号客户", "01"},
                                                   {"K04", "", "01"},
                                                   {"K01", "测试客户乙", "01"},
                                                   {customerCode, "测试客户丙", "01"},
                                                   {"K07", "测试客户丁", ""},
                                                   {"K08", "测试客户戊", "原料供应商"},
                                                   {"K09", "测试客户甲", "02"},
                                                   {"K10", "测试客户己", "重点客户", "", "i:021-1"},
                                               })}}));
    // The 客户资料 target writes the rows as customers, which is checked below as fCp 'C'.
    const Definition def = definition(QStringLiteral("客户资料"), fields);
    const qint64 before = count(db(), QStringLiteral("select count(*) from BasCp"));
    Preview p = prepare(db(), def, file, {}, admin());
    const QStringList expected{
        QStringLiteral("第3行 客户名称不能重复，请重新输入!"),
        QStringLiteral("第4行 客户编号不能为空，请重新输入!"),
        QStringLiteral("第5行 客户名称不能为空，请重新输入!"),
        QStringLiteral("第6行 客户编号不能重复,请重新输入!(与第2行重复)"),
        QStringLiteral("第7行 编号：“%1”已存在，要更新已有资料请勾选“更新已有资料”").arg(customerCode),
        QStringLiteral("第8行 客户分类不能为空，请重新输入!"),
        QStringLiteral("第9行 分类：“原料供应商”不存在"),
        QStringLiteral("第10行 客户名称不能重复，请重新输入!(与第2行重复)"),
    };
    QCOMPARE(p.messages, expected);
    QVERIFY_THROWS_EXCEPTION(DbError, commit(db(), p, admin()));
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasCp")), before);

    const QString good = xlsxfix::writeFile(
        m_dir, QStringLiteral("cp2.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("客户"), withHeader(fields, {{"K01", "测试客户甲", "01", "上海", "n:12345678"},
                                                          {"K10", "测试客户己", "重点客户"}})}}));
    // The two good rows alone now pass and are inserted.
    p = prepare(db(), def, good, {}, admin());
    QVERIFY2(p.ok(), qPrintable(p.messages.join(QLatin1Char('\n'))));
    QCOMPARE(commit(db(), p, admin()).inserted, 2);
    const QList<QVariantList> rows = db().rows(QStringLiteral(
        "select c.fCp, c.fAss, c.fTel, a.fName, t.fName, c.fUpdateUser from BasCp c join BasCpType t "
        "on t.fID = c.fTypeID left join BasArea a on a.fID = c.fAreaID where c.fCode in ('K01', 'K10') "
        "order by c.fCode"));
    QCOMPARE(rows.size(), 2);
    // The mnemonic is made from the name and the area is found by name. A numeric phone cell is
    // stored as 12345678, without a decimal part.
    QCOMPARE(rows[0].value(0).toString(), QStringLiteral("C"));
    QCOMPARE(rows[0].value(1).toString(), QStringLiteral("CSKHJ"));
    QCOMPARE(rows[0].value(2).toString(), QStringLiteral("12345678"));
    QCOMPARE(rows[0].value(3).toString(), QStringLiteral("上海"));
    QCOMPARE(rows[1].value(4).toString(), QStringLiteral("重点客户"));
    // K10 names no area, so the left join yields null.
    QVERIFY(rows[1].value(3).isNull());
    QCOMPARE(rows[1].value(5).toString(), session().gUserName);
}

void TestSheetImport::openingStockBookedByConfirmedBills()
{
    openDemo();
    // Items of our own, without any stock yet, imported first.
    const QString items = xlsxfix::writeFile(
        m_dir, QStringLiteral("stockitems.xlsx"),
        xlsxfix::workbook({{QStringLiteral("货品"),
                            withHeader(kItemFields, {{"S-1", "期初甲", "", "0101", "个", "04"},
                                                     {"S-2", "期初乙", "", "0101", "个", "04"},
                                                     {"S-3", "期初丙", "", "0101", "台", "02"}})}}));
    Preview p = prepare(db(), definition(QStringLiteral("货品资料"), kItemFields), items, {}, admin());
    QVERIFY2(p.ok(), qPrintable(p.messages.join(QLatin1Char('\n'))));
    commit(db(), p, admin());

    const QStringList fields{QStringLiteral("货品编号"), QStringLiteral("仓库"), QStringLiteral("批号"),
                             QStringLiteral("数量"),     QStringLiteral("单价"), QStringLiteral("金额")};
    const Definition def = definition(QStringLiteral("期初库存"), fields);
    // Rows 2 to 8. Row 2 is refused for quantity 0, so row 4 is the first good S-1, and row 5 is
    // reported as repeating row 4.
    const QString bad = xlsxfix::writeFile(
        m_dir, QStringLiteral("stockbad.xlsx"),
        xlsxfix::workbook({{QStringLiteral("期初"), withHeader(fields, {
                                                                           {"S-1", "04", "", "n:0"},
                                                                           {"NOPE", "04", "", "n:1"},
                                                                           {"S-1", "04", "", "n:1"},
                                                                           {"S-1", "04", "", "n:2"},
                                                                           {"S-2", "04", "", "n:1", "n:-2"},
                                                                           {"S-2", "04", "", "abc"},
                                                                           {"S-2", "05", "", "n:1"},
                                                                       })}}));
    const qint64 billsBefore = count(db(), QStringLiteral("select count(*) from InvStockinMas"));
    p = prepare(db(), def, bad, {}, admin());
    QCOMPARE(p.messages, (QStringList{
                             QStringLiteral("第2行 数量：必须大于0"),
                             QStringLiteral("第3行 货品编号：“NOPE”不存在"),
                             QStringLiteral("第5行 货品“S-1”与第4行重复(仓库、单位和批号相同)"),
                             QStringLiteral("第6行 单价：不能小于0"),
                             QStringLiteral("第7行 数量：“abc”不是数字"),
                             QStringLiteral("第8行 仓库：“05”不存在"),
                         }));
    QVERIFY_THROWS_EXCEPTION(DbError, commit(db(), p, admin()));
    // No stock-in bill was written for the refused sheet.
    QCOMPARE(count(db(), QStringLiteral("select count(*) from InvStockinMas")), billsBefore);

    // S-1: 100 × 0.025 = 2.5. S-2 B1 gives an amount and no price, so the price is 10 / 3. S-2 B2:
    // 2 × 1.5 = 3. S-3 in the store named 退货仓 lands in store 4, and S-3 with no store goes to its
    // default store 02: 2 × 85 = 170.
    const QString file =
        xlsxfix::writeFile(m_dir, QStringLiteral("stock.xlsx"),
                           xlsxfix::workbook({{QStringLiteral("期初"),
                                               withHeader(fields, {
                                                                      {"S-1", "04", "", "n:100", "n:0.025"},
                                                                      {"S-2", "04", "B1", "n:3", "", "n:10"},
                                                                      {"S-2", "04", "B2", "n:2", "n:1.5"},
                                                                      {"S-3", "退货仓", "", "n:40", "n:0.05"},
                                                                      {"S-3", "", "", "n:2", "n:85"},
                                                                  })}}));
    p = prepare(db(), def, file, {}, admin());
    QVERIFY2(p.ok(), qPrintable(p.messages.join(QLatin1Char('\n'))));
    const Result r = commit(db(), p, admin());
    // Five rows, one bill per store.
    QCOMPARE(r.billNos.size(), 2); // one bill per store: 04, and 02 where S-3 is kept
    QCOMPARE(r.inserted, 5);
    QCOMPARE(count(db(), QStringLiteral("select count(*) from InvStockinMas")), billsBefore + 2);
    // Both bills are written already confirmed.
    QCOMPARE(
        count(db(),
              QStringLiteral("select count(*) from InvStockinMas where fNo in (?, ?) and fCheckFlag = 1"),
              {r.billNos[0], r.billNos[1]}),
        2);
    // First matching stock row as quantity and amount. An empty list if there is none, which reads
    // as 0.
    const auto stock = [&](const char* item, int store, const char* batch) {
        return db()
            .rows(
                QStringLiteral("select s.fQty, s.fAmt from InvStorage s join BasItem i on i.fID = s.fItemID "
                               "where i.fCode = ? and s.fStoreID = ? and s.fBatchNo = ?"),
                {QString::fromLatin1(item), store, QString::fromLatin1(batch)})
            .value(0);
    };
    QCOMPARE(stock("S-1", 4, "").value(0).toDouble(), 100.0);
    QCOMPARE(stock("S-1", 4, "").value(1).toDouble(), 2.5);
    QCOMPARE(stock("S-2", 4, "B1").value(1).toDouble(), 10.0);
    QCOMPARE(stock("S-2", 4, "B2").value(1).toDouble(), 3.0);
    QCOMPARE(stock("S-3", 4, "").value(0).toDouble(), 40.0);
    QCOMPARE(stock("S-3", 2, "").value(1).toDouble(), 170.0);
    // The unit cost derived from 10 / 3 is kept to six places.
    QCOMPARE(db().scalar(QStringLiteral(
                             "select d.fPriceCost from InvStockinDet d join BasItem i on i.fID = d.fItemID "
                             "where i.fCode = 'S-2' and d.fBatchNo = 'B1'"))
                 .toDouble(),
             3.333333);
    // Quantities and amounts in the stock table equal the net of the movements the bills booked.
    QCOMPARE(stockRows(db(), false), stockRows(db(), true));

    // Imported once: the same stock again is refused.
    p = prepare(db(), def, file, {}, admin());
    QCOMPARE(p.messages.value(0),
             QStringLiteral("第2行 货品“S-1”在仓库“退货仓”已有库存，不能再导入期初库存"));
}

void TestSheetImport::refusedForOtherUsers()
{
    openDemo();
    const Definition def = definition(QStringLiteral("货品资料"), kItemFields);
    const QString file = xlsxfix::writeFile(
        m_dir, QStringLiteral("u.xlsx"),
        xlsxfix::workbook({{QStringLiteral("货品"),
                            withHeader(kItemFields, {{"U1", "用户测试", "", "0101", "个", "01"}})}}));
    const Preview p = prepare(db(), def, file, {}, admin());
    QVERIFY(p.ok());
    // A copy of the administrator with the flag cleared and the id of employee '003'.
    BillUser clerk = admin();
    clerk.isAdmin = false;
    clerk.id = db().scalar(QStringLiteral("select fID from BasEmployee where fCode = '003'")).toInt();
    // Preparing, committing, saving a definition and deleting one must each throw the same
    // refusal.
    for (const auto& attempt : std::initializer_list<std::function<void()>>{
             [&] { prepare(db(), def, file, {}, clerk); }, [&] { commit(db(), p, clerk); },
             [&] { saveDefinition(db(), def, clerk); }, [&] { deleteDefinition(db(), 1, clerk); }}) {
        try {
            attempt();
            QFAIL("a clerk was let through");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("只有系统管理员可以导入资料"));
        }
    }
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem where fCode = 'U1'")), 0);
    // With the session no longer administrator, creating the import window by class name throws.
    session().gIsAdmin = false;
    QVERIFY_THROWS_EXCEPTION(DbError, delete createFormOfClass(QStringLiteral("TfrmExcelImport")));
}

void TestSheetImport::unreadableFilesRefused()
{
    openDemo();
    const Definition def = definition(QStringLiteral("货品资料"), kItemFields);
    const qint64 before = count(db(), QStringLiteral("select count(*) from BasItem"));
    const QByteArray good = xlsxfix::workbook(
        {{QStringLiteral("货品"), withHeader(kItemFields, {{"D1", "损坏测试", "", "0101", "个", "01"}})}});
    // Good workbook bytes under an .xls name, the first half of the workbook, and plain
    // comma-separated text each fail the read with their own message.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"old.xls", good, "请另存为 .xlsx"},
        {"cut.xlsx", good.left(good.size() / 2), "已损坏"},
        {"text.xlsx", QByteArray("编号,名称\nD1,损坏测试\n"), "已损坏"},
    };
    for (const auto& c : cases) {
        const QString file = xlsxfix::writeFile(m_dir, QString::fromLatin1(c.name), c.bytes);
        try {
            prepare(db(), def, file, {}, admin());
            QFAIL(c.name);
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QString::fromUtf8(c.message)), qPrintable(e.message()));
        }
    }
    // A sheet name not in the file is refused, and the message lists the sheets the file does
    // have.
    Definition other = def;
    other.sheet = QStringLiteral("没有这张");
    try {
        prepare(db(), other, xlsxfix::writeFile(m_dir, QStringLiteral("ok.xlsx"), good), {}, admin());
        QFAIL("a missing sheet was read");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("工作表“没有这张”不存在(文件中有：货品)"));
    }
    // None of the refused files wrote an item.
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem")), before);
}

// definitionRefusal returns an empty string for a usable definition, as in the first case. Each
// later case breaks one rule, and the refusal must be exactly its text.
void TestSheetImport::definitionsRefusedWhenUnusable()
{
    const struct {
        const char* target;
        QStringList fields;
        QStringList types;
        const char* refusal;
    } cases[] = {
        {"货品资料", {"货品编号", "货品名称"}, {}, ""},
        {"", {"货品编号"}, {}, "请选择导入目标(货品资料、客户资料、供应商资料、期初库存)"},
        {"货品资料", {"货品名称"}, {}, "请在字段名中指定“货品编号”"},
        {"客户资料", {"货品编号"}, {}, "第1列:的字段名“货品编号”不是客户资料的字段"},
        {"供应商资料", {"编号", "名称", "编号"}, {}, "字段名“编号”指定了两次"},
        {"期初库存", {"货品编号", "仓库"}, {}, "请在字段名中指定“数量”"},
        {"期初库存", {"货品编号", "数量"}, {"文本", "金额"}, "第2列:的数据类型“金额”应为文本、数字或日期"},
    };
    for (const auto& c : cases) {
        const Definition d = definition(QString::fromUtf8(c.target), c.fields, c.types);
        QCOMPARE(definitionRefusal(d), QString::fromUtf8(c.refusal));
    }
}

void TestSheetImport::olderDefinitionsGetTheirTarget()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Old rows carry only fTable, in any case. The upgrade must map BasItem and bascustomer to
    // their targets and leave the unknown admLog without one.
    db->exec(QStringLiteral(
        "insert into XlsImport (fCode, fName, fCol, fTable) values ('A', '货品', 2, 'BasItem'), "
        "('B', '客户', 0, 'bascustomer'), ('C', '别的', 0, 'admLog')"));
    // Setting the stored version to 8 makes upgrade run the steps that come after it.
    db->exec(QStringLiteral("update admSchemaVersion set fVersion = 8"));
    accountdb::upgrade(*db);
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    QStringList targets;
    for (const QVariantList& r : db->rows(QStringLiteral("select fTarget from XlsImport order by fCode")))
        targets << r.value(0).toString();
    // The third target reads as an empty string; toString makes null and empty alike.
    QCOMPARE(targets, (QStringList{QStringLiteral("货品资料"), QStringLiteral("客户资料"), QString()}));
}

void TestSheetImport::windowGridAndImport()
{
    openDemo(QStringLiteral("sqlite"));
    Definition def =
        definition(QStringLiteral("货品资料"),
                   {QStringLiteral("货品编号"), QStringLiteral("货品名称"), QStringLiteral("货品分类")});
    // Column 4 has no field, so T1 ends up with six columns.
    def.columns.append({4, QString(), QString()});
    def.columns.append({5, QStringLiteral("单位"), QStringLiteral("文本")});
    def.columns.append({6, QStringLiteral("默认仓库"), QString()});
    saveDefinition(db(), def, admin());
    Definition three = definition(QStringLiteral("客户资料"),
                                  {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("分类")});
    three.code = QStringLiteral("T2");
    saveDefinition(db(), three, admin());
    Definition none = definition(QStringLiteral("期初库存"), {});
    none.code = QStringLiteral("T3");
    saveDefinition(db(), none, admin());
    // T2's stored fCol is its column count, 3.
    QCOMPARE(db().scalar(QStringLiteral("select fCol from XlsImport where fCode = 'T2'")).toInt(), 3);

    auto* w = new TfrmExcelImport(db());
    // The scoped pointer deletes the window when the test returns.
    QScopedPointer<TfrmExcelImport> guard(w);
    QCOMPARE(w->definitionCount(), 3);
    // Position 1 is T2, whose three columns fill the grid.
    w->moveTo(1);
    QCOMPARE(w->grdCol->rowCount(), 3);
    QCOMPARE(w->grdCol->horizontalHeaderItem(0)->text(), QStringLiteral("excel列"));
    QCOMPARE(w->grdCol->horizontalHeaderItem(1)->text(), QStringLiteral("字段名"));
    QCOMPARE(w->grdCol->horizontalHeaderItem(2)->text(), QStringLiteral("数据类型"));
    for (int r = 0; r < 3; ++r)
        QCOMPARE(w->grdCol->item(r, 0)->text(), QStringLiteral("第%1列:").arg(r + 1));
    // The field cell is a combo box; row 3 shows T2's third field.
    QCOMPARE(qobject_cast<QComboBox*>(w->grdCol->cellWidget(2, 1))->currentText(), QStringLiteral("分类"));
    QVERIFY(w->btnNext->isEnabled() && w->btnPrior->isEnabled());
    // A definition without columns leaves the grid as it was.
    w->moveTo(2);
    QCOMPARE(w->grdCol->rowCount(), 3);
    QVERIFY(!w->btnNext->isEnabled() && !w->btnLast->isEnabled());
    w->moveTo(0);
    QVERIFY(!w->btnFirst->isEnabled() && !w->btnPrior->isEnabled());
    // T1 has six columns, and at the first definition, first and prior are disabled.
    QCOMPARE(w->grdCol->rowCount(), 6);

    // Editing: the grid follows the column count; the field list is the target's.
    w->editDefinition();
    // Raising the column count to 7 adds row 7 with its label.
    w->spnCol->setValue(7);
    QCOMPARE(w->grdCol->rowCount(), 7);
    QCOMPARE(w->grdCol->item(6, 0)->text(), QStringLiteral("第7列:"));
    auto* box = qobject_cast<QComboBox*>(w->grdCol->cellWidget(6, 1));
    // findText returns -1 when absent, so the item target's list must include 条形码 but not the
    // stock field 数量.
    QVERIFY(box->findText(QStringLiteral("条形码")) > 0 && box->findText(QStringLiteral("数量")) < 0);
    box->setCurrentText(QStringLiteral("条形码"));
    QVERIFY(w->saveDefinition());
    const Definition stored = loadDefinition(
        db(), db().scalar(QStringLiteral("select fID from XlsImport where fCode = 'T1'")).toLongLong());
    QCOMPARE(stored.columns.size(), 7);
    QCOMPARE(stored.columns[6].field, QStringLiteral("条形码"));
    // Column 5's type 文本 survives the save.
    QCOMPARE(stored.columns[4].type, QStringLiteral("文本"));

    // Another user's change in between is not overwritten.
    w->editDefinition();
    Definition other = stored;
    other.name = QStringLiteral("别人改过");
    // A save from outside between editDefinition and saveDefinition makes the window refuse its
    // own save.
    saveDefinition(db(), other, admin());
    w->edtName->setText(QStringLiteral("我改的"));
    QVERIFY(!w->saveDefinition());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("导入定义已被其他用户修改，请关闭窗口后重新打开"));
    QCOMPARE(loadDefinition(db(), stored.id).name, QStringLiteral("别人改过"));
    w->moveTo(0);

    // "导入": the preview is shown with its messages; only a good sheet is written.
    QStringList shown;
    bool answer = true;
    // Stands in for the preview dialog: it records the messages shown and returns the chosen
    // answer.
    w->confirmPreview = [&](const Preview& p, const QString&) {
        shown = p.messages;
        return answer;
    };
    // The header texts differ from the field names; fields come from column numbers. Column 4 has
    // no header, matching the unmapped column 4.
    const QStringList header{"编号", "名称", "分类", "", "单位", "仓库"};
    const QString bad = xlsxfix::writeFile(
        m_dir, QStringLiteral("w.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("表"), withHeader(header, {{"W1", "窗口导入", "0101", "", "箱", "01"},
                                                        {"W2", "窗口导入二", "0101", "", "盒", "01"}})}}));
    // Row 3's unknown unit makes the import fail, and even the good row 2 is not written.
    QVERIFY(!w->importFile(bad));
    QCOMPARE(shown, QStringList{QStringLiteral("第3行 单位：“盒”不存在")});
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem where fCode like 'W%'")), 0);
    const QString good = xlsxfix::writeFile(
        m_dir, QStringLiteral("w2.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("表"), withHeader(header, {{"W1", "窗口导入", "0101", "", "箱", "01"}})}}));
    answer = false;
    // A declined preview writes nothing.
    QVERIFY(!w->importFile(good));
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem where fCode like 'W%'")), 0);
    answer = true;
    // Accepted, the good sheet writes W1 and reports one insert and no updates.
    QVERIFY(w->importFile(good));
    QCOMPARE(count(db(), QStringLiteral("select count(*) from BasItem where fCode = 'W1'")), 1);
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("导入完毕：新增1条，更新0条"));
}

void TestSheetImport::screenshot()
{
    const QString dir = qEnvironmentVariable("SUANPAN_IMPORT_SHOT");
    // Skipped unless the environment variable names a directory for the pictures.
    if (dir.isEmpty())
        QSKIP("SUANPAN_IMPORT_SHOT not set");
    openDemo(QStringLiteral("sqlite"));
    // Types for columns 1 to 3 and 7 to 9; columns 4 to 6 have none.
    Definition def = definition(QStringLiteral("货品资料"), kItemFields,
                                {QStringLiteral("文本"),
                                 QStringLiteral("文本"),
                                 QStringLiteral("文本"),
                                 {},
                                 {},
                                 {},
                                 QStringLiteral("数字"),
                                 QStringLiteral("数字"),
                                 QStringLiteral("数字")});
    def.code = QStringLiteral("01");
    def.name = QStringLiteral("货品资料导入");
    def.sheet = QStringLiteral("货品");
    saveDefinition(db(), def, admin());
    const QString file = xlsxfix::writeFile(
        m_dir, QStringLiteral("货品资料.xlsx"),
        xlsxfix::workbook(
            {{QStringLiteral("货品"),
              withHeader(kItemFields,
                         {
                             {"X-001", "测试电阻", "1K", "0101", "个", "01", "n:1", "n:100", "n:13"},
                             {"X-002", "测试电容", "10uF", "0102", "个", "原料仓", "", "n:500"},
                             {"X-003", "包装箱", "大号", "04", "箱", "01", "", "", "n:13"},
                             {"X-004", "电源线", "1.5米", "0201", "件", "配件仓"},
                             {"X-005", "测试螺母", "M3", "五金配件", "个", "03", "n:10", "n:5"},
                             {"X-001", "测试垫片", "M3", "0201", "个", "03"},
                             {"X-007", "测试弹簧", "", "0202", "盒", "03"},
                             {"0101-R001", "贴片电阻", "0805-1K", "0101", "个", "01"},
                             {"X-009", "散热片", "", "0103", "个", "01", "", "", "abc"},
                             {"X-010", "测试开关", "", "0301", "个", "02"},
                         })}}));
    TfrmExcelImport w(db());
    w.resize(1000, 560);
    w.show();
    const Preview p = prepare(db(), def, file, {}, admin());
    QVERIFY(!p.messages.isEmpty());
    // Processing events lets the shown window paint before it is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("import-window.png"))));
    // The preview dialog is built over the window from the prepared preview and its messages.
    TfrmExcelImportPreview preview(p, file, &w);
    preview.resize(1000, 560);
    preview.show();
    QCoreApplication::processEvents();
    QVERIFY(preview.grab().save(QDir(dir).filePath(QStringLiteral("import-preview.png"))));
}

QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
