/*
 * Drives the suanpan-cli "bill" command as a child process against a scratch account database,
 * then checks its exit status, its standard-error text and the rows it left behind. Each test
 * seeds the database through prepare or preparePurchase and runs the command with test::runCli,
 * either directly or through the bill helper, which can also feed standard input. It then reads
 * tables through its own open connection to see what the command booked. A status of 0 means the
 * command succeeded, 1 means the database's rules refused it, and 2 means the arguments or the
 * document were malformed. Tests whose _data adds the backend rows run once per backend; refusals,
 * kindWithoutProcedure and documentRefusals use sqlite only.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/BillKinds.h"
#include "accountdb/Procedures.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

// "suanpan-cli bill ...": the exit status and the message a script sees, the
// stock a confirm books, and bills written and read as JSON documents.
class TestBillCli : public QObject {
    Q_OBJECT
private slots:
    // Adds the backend column and its rows, so the test body runs once for each backend and reads
    // the name with QFETCH; the other _data functions below that make the same two calls work the
    // same way.
    void confirmAndUnconfirm_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void confirmAndUnconfirm();
    void refusals_data();
    void refusals();
    void kindWithoutProcedure();
    void warehouseKinds_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void warehouseKinds();

    void documentRoundTrip_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void documentRoundTrip();
    void documentRefusals_data();
    void documentRefusals();
    void documentRights_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void documentRights();
    void approvalLevels_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void approvalLevels();
};

namespace {

using Run = test::CliRun;

// An account database with one item in stock 5 (bill 1, confirmed), an issue
// of 3 (bill 2) and an issue of 9 (bill 3), both unconfirmed; user 004 may
// not confirm issues.
void prepare(Database& db)
{
    // Builds the account schema before the seed rows; the fixed keys inserted here (item 1, unit
    // 3, store 1, employee 5 with code 004) are the values the tests later pass on the command
    // line or expect back.
    accountdb::initialize(db, false);
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '总仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID) "
                           "values (1, '0101', '螺丝', 1, 3, 1)"));
    // Employee 5 is the user the tests select with --user 004; the fOperatorID columns below point
    // at this employee too.
    db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (5, '004', '刘洋')"));
    // Grants the issue form fRun but sets fConfirm and fUnConfirm to 0, so user 004 can reach
    // issue bills but is refused when confirming them.
    db.exec(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fConfirm, fUnConfirm) "
                           "values (5, '0402', 'frmInvStockout', 1, 0, 0)"));
    // No fCheckFlag is given, and the tests read it back as 0 until the command confirms the bill;
    // InvStorage stays empty until then.
    db.exec(QStringLiteral("insert into InvStockinMas (fID, fNo, fDate, fOperatorID) "
                           "values (1, 'RK1', '2026-05-01', 5)"));
    // One line of 5 at a cost of 2, amount 10; warehouseKinds relies on store 1 holding exactly 5
    // worth 10 once this receipt is confirmed.
    db.exec(QStringLiteral("insert into InvStockinDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty, "
                           "fPriceCost, fAmount) values (1, 1, 1, 3, 1, 5, 2, 10)"));
    // Two issues of the same item from store 1: bill 2 takes 3, which fits in the 5 received, and
    // bill 3 takes 9, which does not.
    db.exec(QStringLiteral("insert into InvStockoutMas (fID, fNo, fDate, fOperatorID) "
                           "values (2, 'CK1', '2026-05-02', 5), (3, 'CK2', '2026-05-02', 5)"));
    db.exec(QStringLiteral("insert into InvStockoutDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty) "
                           "values (2, 1, 1, 3, 1, 3), (3, 1, 1, 3, 1, 9)"));
}

double stockOf(Database& db)
{
    return db.scalar(QStringLiteral("select coalesce(sum(fQty), 0) from InvStorage")).toDouble();
}

} // namespace

void TestBillCli::confirmAndUnconfirm()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // The test keeps this connection open while the child process writes through the URI, so each
    // check below sees what the command committed.
    prepare(*db);
    const QString uri = scratch.uriText();

    Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri,
                          QStringLiteral("InvStockin"), QStringLiteral("1")});
    // On success the command must stay silent on standard error.
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.err.isEmpty());
    // Confirming receipt 1 books its 5 into InvStorage, sets the master flag to 1 and writes
    // exactly one audit row for this kind, bill and action.
    QCOMPARE(stockOf(*db), 5.0);
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockinMas where fID = 1")).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from admAuditLog where fKind = 'InvStockin' and "
                                       "fBillID = 1 and fAction = '审核'"))
                 .toInt(),
             1);

    // A second confirm is refused with the system's message; nothing moves.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    // A bill that is already confirmed is refused with status 1, and the stock stays at 5.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户审核!")), qPrintable(r.err));
    QCOMPARE(stockOf(*db), 5.0);

    // An issue beyond the stock is refused inside the confirm and stays unconfirmed.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("3")});
    // Issue 3 asks for 9 against 5 in stock. The message must name negative stock and the store,
    // and the flag must stay 0, so the refusal rolls back the whole confirm.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("负库存")) && r.err.contains(QStringLiteral("总仓")),
             qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockoutMas where fID = 3")).toInt(), 0);

    // A user without the right is refused; the administrator is not.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("2"), QStringLiteral("--user"), QStringLiteral("004")});
    // User 004 has fConfirm 0 for the issue form, so the command refuses before booking anything.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("您没有审核权限")), qPrintable(r.err));
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvStockout"),
                      QStringLiteral("2"), QStringLiteral("--user"), QStringLiteral("Admin")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The administrator's confirm of issue 2 takes 3 from 5, leaving 2.
    QCOMPARE(stockOf(*db), 2.0);

    // Un-confirming the receipt would leave -3: refused. The issue first, then the receipt.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    // Un-confirming the receipt would remove its 5 from the 2 left, giving -3, so the command
    // refuses.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("负库存")), qPrintable(r.err));
    // Order matters here: un-confirming issue 2 first puts its 3 back (stock 5), and the receipt
    // can then take out its 5, leaving 0.
    for (const char* bill : {"InvStockout", "InvStockin"}) {
        const QString id = QString::fromLatin1(bill) == QLatin1String("InvStockin") ? QStringLiteral("1")
                                                                                    : QStringLiteral("2");
        r = test::runCli(
            {QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QString::fromLatin1(bill), id});
        QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    QCOMPARE(stockOf(*db), 0.0);
    // After both un-confirms the movement table has no rows at all, so un-confirming removes the
    // bill's movements rather than adding reversing ones.
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from InvStorageIO")));
    // A second un-confirm of the now unconfirmed receipt is refused, just as the second confirm
    // was.
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), uri, QStringLiteral("InvStockin"),
                      QStringLiteral("1")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户反审!")), qPrintable(r.err));
}

// Each row gives the arguments after "bill", the expected status and a piece of the error text.
// %URI% is a placeholder, because the scratch database only exists inside refusals. Status 2 marks
// arguments rejected before the bill is looked up; status 1 marks refusals after the database is
// reached.
void TestBillCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString u = QStringLiteral("%URI%");
    QTest::newRow("no id") << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin")} << 2
                           << QStringLiteral("usage:");
    QTest::newRow("unknown action") << QStringList{QStringLiteral("post"), u, QStringLiteral("InvStockin"),
                                                   QStringLiteral("1")}
                                    << 2 << QStringLiteral("usage:");
    QTest::newRow("id not a number") << QStringList{QStringLiteral("confirm"), u,
                                                    QStringLiteral("InvStockin"), QStringLiteral("x1")}
                                     << 2 << QStringLiteral("单据号不正确");
    // A kind name containing a semicolon is rejected as malformed (status 2) before any lookup.
    // This case is kept apart from the well-formed but unknown kind in the next row.
    QTest::newRow("bill name with SQL")
        << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin;drop"), QStringLiteral("1")}
        << 2 << QStringLiteral("单据类型不正确");
    QTest::newRow("unknown bill kind")
        << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvNothing"), QStringLiteral("1")} << 2
        << QStringLiteral("单据类型不存在");
    QTest::newRow("no such bill") << QStringList{QStringLiteral("confirm"), u, QStringLiteral("InvStockin"),
                                                 QStringLiteral("77")}
                                  << 1 << QStringLiteral("单据不存在");
    QTest::newRow("unknown user") << QStringList{QStringLiteral("confirm"),    u,
                                                 QStringLiteral("InvStockin"), QStringLiteral("1"),
                                                 QStringLiteral("--user"),     QStringLiteral("nobody")}
                                  << 1 << QStringLiteral("用户不存在");
    // This row uses a fixed sqlite URI with no placeholder, so replaceInStrings leaves it
    // untouched and the command must report the missing database file.
    QTest::newRow("missing file") << QStringList{QStringLiteral("confirm"),
                                                 QStringLiteral("sqlite:///nonexistent/x.db"),
                                                 QStringLiteral("InvStockin"), QStringLiteral("1")}
                                  << 1 << QStringLiteral("帐套文件不存在");
}

void TestBillCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    prepare(*db);
    // Puts the real scratch URI into the row's arguments before prepending the command word.
    args.replaceInStrings(QStringLiteral("%URI%"), scratch.uriText());
    args.prepend(QStringLiteral("bill"));
    const Run r = test::runCli(args);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // No row confirms anything, including the rows that name receipt 1, so its flag must still be
    // 0 whichever refusal was hit.
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from InvStockinMas where fID = 1")).toInt(), 0);
}

void TestBillCli::kindWithoutProcedure()
{
    // Any kind whose confirm procedure this account database does not provide
    // yet: confirming it would mark it confirmed and book nothing.
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    prepare(*db);
    const billkinds::KindInfo* kind = nullptr;
    // Picks the first kind that names a confirm procedure which accountdb::procedureExists does
    // not report, and whose master table, lowered, appears in the scratch database's table list.
    for (const billkinds::KindInfo& k : billkinds::all())
        if (!k.checkProcedure.isEmpty() && !accountdb::procedureExists(k.checkProcedure) &&
            db->tableNames().contains(k.masterTable().toLower())) {
            kind = &k;
            break;
        }
    // The test is skipped rather than failed when every kind's procedure exists.
    if (!kind)
        QSKIP("every kind's confirm procedure is provided");
    // Inserts a bare master row 9 with no lines; this is enough to reach the confirm step for this
    // kind.
    db->exec(QStringLiteral("insert into %1 (fID, fNo, fDate) values (9, 'X9', '2026-05-02')")
                 .arg(kind->masterTable()));
    const Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), scratch.uriText(),
                                kind->billName, QStringLiteral("9")});
    QCOMPARE(r.status, 1);
    // The message is built from the kind's caption, and the flag stays 0, so nothing is marked
    // confirmed.
    QVERIFY2(r.err.contains(kind->caption + QStringLiteral("的审核过程尚未提供")), qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from %1 where fID = 9").arg(kind->masterTable()))
                 .toInt(),
             0);
}

void TestBillCli::warehouseKinds()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    const QString uri = scratch.uriText();
    // Store 2 exists only as the receiving store of the transfer below.
    db->exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (2, '02', '分仓')"));
    // Confirms receipt 1 first, so every case starts from store 1 holding 5 worth 10.
    Run r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri,
                          QStringLiteral("InvStockin"), QStringLiteral("1")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Store 1 holds 5 worth 10. One bill of each kind, confirmed and
    // un-confirmed by the command; the stock in between and after.
    db->exec(QStringLiteral(
        "insert into InvTransferMas (fID, fNo, fDate, fOperatorID) values (11, 'DB1', '2026-05-03', 5)"));
    // Moves 2 from store 1 (fStoreID) to store 2 (fStoreInID); the totals across all stores stay
    // at 5 and 10.
    db->exec(
        QStringLiteral("insert into InvTransferDet (fID, fSeq, fItemID, fUnitID, fStoreID, fStoreInID, fQty) "
                       "values (11, 1, 1, 3, 1, 2, 2)"));
    db->exec(QStringLiteral(
        "insert into InvCheckMas (fID, fNo, fDate, fOperatorID) values (12, 'PD1', '2026-05-03', 5)"));
    // The count finds 4 actually worth 9, so confirming it sets stock to 4 worth 9.
    db->exec(QStringLiteral(
        "insert into InvCheckDet (fID, fSeq, fItemID, fUnitID, fStoreID, fFactQty, fFactAmount) "
        "values (12, 1, 1, 3, 1, 4, 9)"));
    db->exec(QStringLiteral("insert into InvAssembleMas (fID, fNo, fDate) values (13, 'SY1', '2026-05-03')"));
    // The assembly line takes 1 out at the cost of 2: 5 - 1 = 4 and 10 - 2 = 8.
    db->exec(QStringLiteral("insert into InvAssembleDet (fID, fSeq, fItemID, fUnitID, fStoreID, fType, fQty) "
                            "values (13, 1, 1, 3, 1, '出库', 1)"));
    // The two kinds share one column layout and get keys 14 and 15; their numbers and keys are
    // passed as bound values. Taking 1 out gives 4 worth 8, and returning 1 at amount 3 gives 6
    // worth 13.
    for (const char* bill : {"InvItemtake", "InvItemback"}) {
        const int id = QLatin1String(bill) == QLatin1String("InvItemtake") ? 14 : 15;
        db->exec(QStringLiteral("insert into %1Mas (fID, fNo, fDate, fOperatorID, fWHMID) "
                                "values (?, ?, '2026-05-03', 5, 5)")
                     .arg(QLatin1String(bill)),
                 {id, QStringLiteral("LT%1").arg(id)});
        db->exec(QStringLiteral("insert into %1Det (fID, fSeq, fItemID, fUnitID, fStoreID, fQty, fAmount) "
                                "values (?, 1, 1, 3, 1, 1, 3)")
                     .arg(QLatin1String(bill)),
                 {id});
    }
    struct Case {
        const char* bill;
        int id;
        // Quantity and amount summed across all stores right after the confirm.
        double qty, amount; // what stock holds once the bill is confirmed
    };
    const Case cases[] = {{"InvTransfer", 11, 5, 10},
                          {"InvCheck", 12, 4, 9},
                          {"InvAssemble", 13, 4, 8},
                          {"InvItemtake", 14, 4, 8},
                          {"InvItemback", 15, 6, 13}};
    for (const Case& c : cases) {
        // Each case is confirmed and then un-confirmed, so it leaves the stock at 5 worth 10 for
        // the next case; the checks after the un-confirm expect exactly that.
        for (const bool confirm : {true, false}) {
            r = test::runCli({QStringLiteral("bill"),
                              confirm ? QStringLiteral("confirm") : QStringLiteral("unconfirm"), uri,
                              QString::fromLatin1(c.bill), QString::number(c.id)});
            QVERIFY2(r.status == 0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.bill), r.err)));
            QCOMPARE(
                db->scalar(
                      QStringLiteral("select fCheckFlag from %1Mas where fID = ?").arg(QLatin1String(c.bill)),
                      {c.id})
                    .toInt(),
                confirm ? 1 : 0);
            QCOMPARE(stockOf(*db), confirm ? c.qty : 5.0);
            // Checks the booked value as well as the quantity, through the fAmt column.
            QCOMPARE(db->scalar(QStringLiteral("select coalesce(sum(fAmt), 0) from InvStorage")).toDouble(),
                     confirm ? c.amount : 10.0);
        }
    }
    // A refusal reaches the script: 5 more out of store 1 than it holds.
    db->exec(QStringLiteral("update admParam set fValue = '否' where fCode = 'Negative'"));
    // Bill 14 now takes 6 from store 1, which holds 5 after every case was un-confirmed.
    db->exec(QStringLiteral("update InvItemtakeDet set fQty = 6 where fID = 14"));
    r = test::runCli({QStringLiteral("bill"), QStringLiteral("confirm"), uri, QStringLiteral("InvItemtake"),
                      QStringLiteral("14")});
    // Only a non-zero status is required here; the message text is what ties the refusal to the
    // stock rule.
    QVERIFY(r.status != 0);
    QVERIFY2(r.err.contains(QStringLiteral("本单审核后会出现负库存!")), qPrintable(r.err));
}

namespace {

// A provider and the purchase orders' three approval levels: user 004 holds
// level 1, nobody but the administrator level 2.
void preparePurchase(Database& db)
{
    prepare(db);
    // Provider 7 is the fCpID that kOrder and the documentRefusals documents refer to.
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (7, 'P', 'P01', '华东五金')"));
}

// Writes a document for the command to read. qFatal stops the whole run if the file cannot be
// opened, and the QFile closes when it goes out of scope, so the bytes are on disk before the path
// is used.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text);
    return path;
}

// Parses the command's standard output as UTF-8 JSON. On a parse error it warns with the error and
// the output and returns an empty object, so the comparisons that follow fail instead of crashing.
QJsonObject jsonOf(const Run& r)
{
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(r.out.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError)
        qWarning("not JSON (%s): %s", qPrintable(pe.errorString()), qPrintable(r.out));
    return d.object();
}

// An order with Chinese texts and amounts to 6 decimals, as a web shop would send it.
const char* kOrder = R"({
  "id": 0,
  "header": {"fDate": "2026-05-03", "fCpID": 7, "fRemarks": "加急，周五前交货", "fAmount": "1234.567891"},
  "lines": [
    {"fSeq": 1, "fItemID": 1, "fUnitID": 3, "fStoreID": 1, "fQty": 1000.5, "fPrice": "0.123456",
     "fAmount": "123.517728", "fMemo": "螺丝 M6×20 镀锌"},
    {"fSeq": 2, "fItemID": 1, "fUnitID": 3, "fStoreID": 1, "fQty": "0.000001", "fPrice": 999999.999999,
     "fAmount": "1", "fBatchNo": "批次-甲"}
  ]
})";

// Prepends "bill", passes the system environment unchanged and writes the given bytes to the
// child's standard input. The default of no bytes suits commands that read no document.
Run bill(const QStringList& args, const QByteArray& input = {})
{
    return test::runCli(QStringList{QStringLiteral("bill")} + args, QProcessEnvironment::systemEnvironment(),
                        input);
}

} // namespace

void TestBillCli::documentRoundTrip()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    preparePurchase(*db);
    const QString uri = scratch.uriText();
    const QString kind = QStringLiteral("PurOrder");

    // A new bill from standard input: key, number and version 1.
    Run r = bill({QStringLiteral("save"), uri, kind, QStringLiteral("-")}, kOrder);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonObject saved = jsonOf(r);
    const qint64 id = saved.value(QStringLiteral("id")).toInteger();
    // The new key must exceed the bound checked here; the raw output is shown on failure.
    QVERIFY2(id > 2000000000, qPrintable(r.out));
    QVERIFY(!saved.value(QStringLiteral("no")).toString().isEmpty());
    QCOMPARE(saved.value(QStringLiteral("version")).toInteger(), 1);

    r = bill({QStringLiteral("show"), uri, kind, QString::number(id)});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonObject shown = jsonOf(r);
    QCOMPARE(shown.value(QStringLiteral("id")).toInteger(), id);
    QCOMPARE(shown.value(QStringLiteral("version")).toInteger(), 1);
    const QJsonObject header = shown.value(QStringLiteral("header")).toObject();
    // Every column of the table, named as declared, amounts as exact decimal texts.
    QCOMPARE(header.value(QStringLiteral("fRemarks")).toString(), QStringLiteral("加急，周五前交货"));
    QCOMPARE(header.value(QStringLiteral("fAmount")).toString(), QStringLiteral("1234.567891"));
    QCOMPARE(header.value(QStringLiteral("fNo")).toString(), saved.value(QStringLiteral("no")).toString());
    QCOMPARE(header.value(QStringLiteral("fCheckFlag")).toInt(), 0);
    QCOMPARE(header.value(QStringLiteral("fCreatorID")).toInt(), 1); // Admin, as "新增" sets it
    QVERIFY(header.contains(QStringLiteral("fFinishFlag")) && header.contains(QStringLiteral("fABal")));
    const QJsonArray lines = shown.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 2);
    const QJsonObject l1 = lines.at(0).toObject();
    const QJsonObject l2 = lines.at(1).toObject();
    QCOMPARE(l1.value(QStringLiteral("fMemo")).toString(), QStringLiteral("螺丝 M6×20 镀锌"));
    QCOMPARE(l1.value(QStringLiteral("fPrice")).toString(), QStringLiteral("0.123456"));
    // Quantities and prices come back as decimal text whether the input gave them as JSON numbers
    // or strings; 1000.5 and 999999.999999 were sent as numbers.
    QCOMPARE(l1.value(QStringLiteral("fQty")).toString(), QStringLiteral("1000.5"));
    QCOMPARE(l1.value(QStringLiteral("fAmount")).toString(), QStringLiteral("123.517728"));
    QCOMPARE(l1.value(QStringLiteral("fDiscount")).toString(), QStringLiteral("100")); // the column default
    QCOMPARE(l2.value(QStringLiteral("fQty")).toString(), QStringLiteral("0.000001"));
    QCOMPARE(l2.value(QStringLiteral("fPrice")).toString(), QStringLiteral("999999.999999"));
    QCOMPARE(l2.value(QStringLiteral("fBatchNo")).toString(), QStringLiteral("批次-甲"));
    // With no approval levels configured, a fresh bill still shows one approval entry.
    QCOMPARE(shown.value(QStringLiteral("approvals")).toArray().size(), 1);

    // The shown document, edited and saved back at the shown version.
    QJsonObject edited = shown;
    QJsonObject h = header;
    h.insert(QStringLiteral("fRemarks"), QStringLiteral("改为下周一交货"));
    edited.insert(QStringLiteral("header"), h);
    QTemporaryDir dir;
    // This save reads from a file path instead of standard input.
    const QString file = writeFile(dir, QStringLiteral("order.json"), QJsonDocument(edited).toJson());
    r = bill({QStringLiteral("save"), uri, kind, file});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Editing keeps the key and raises the version to 2.
    QCOMPARE(jsonOf(r).value(QStringLiteral("version")).toInteger(), 2);
    QCOMPARE(jsonOf(r).value(QStringLiteral("id")).toInteger(), id);

    r = bill({QStringLiteral("show"), uri, kind, QString::number(id)});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QJsonObject again = jsonOf(r);
    QCOMPARE(again.value(QStringLiteral("version")).toInteger(), 2);
    QCOMPARE(again.value(QStringLiteral("lines")), shown.value(QStringLiteral("lines")));
    // The header shown after the save is exactly the edited header with fVersion raised to 2, so
    // no other column was changed by the save.
    QJsonObject expected = h;
    expected.insert(QStringLiteral("fVersion"), 2);
    QCOMPARE(again.value(QStringLiteral("header")).toObject(), expected);

    // The first version is stale now: refused with the system's message, nothing changes.
    r = bill({QStringLiteral("save"), uri, kind, file});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户修改")), qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fRemarks from PurOrderMas where fID = ?"), {id}).toString(),
             QStringLiteral("改为下周一交货"));

    // Confirmed bills are not saved, and not deleted.
    r = bill({QStringLiteral("confirm"), uri, kind, QString::number(id)});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = bill({QStringLiteral("show"), uri, kind, QString::number(id)});
    const QJsonObject confirmed = jsonOf(r);
    QCOMPARE(confirmed.value(QStringLiteral("approvals"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("checker"))
                 .toString(),
             QStringLiteral("系统管理员"));
    // The file holds the confirmed show output with its current version, so this refusal comes
    // from the confirmed state, not from a stale version.
    const QString confirmedFile = writeFile(dir, QStringLiteral("confirmed.json"), r.out.toUtf8());
    r = bill({QStringLiteral("save"), uri, kind, confirmedFile});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已经审核")), qPrintable(r.err));
    // The version seen while confirmed; it is reused after the un-confirm below.
    const QString v = QString::number(confirmed.value(QStringLiteral("version")).toInteger());
    r = bill({QStringLiteral("delete"), uri, kind, QString::number(id), v});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已经审核")), qPrintable(r.err));
    r = bill({QStringLiteral("unconfirm"), uri, kind, QString::number(id)});
    QVERIFY2(r.status == 0, qPrintable(r.err));

    // Delete at a stale version is refused; at the current one the bill goes, lines and all.
    r = bill({QStringLiteral("delete"), uri, kind, QString::number(id), v});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已被其他用户修改")), qPrintable(r.err));
    QVERIFY(db->hasRows(QStringLiteral("select 1 from PurOrderMas where fID = ?"), {id}));
    // Reads the stored version directly, as a script would obtain it from a fresh show.
    const qint64 current =
        db->scalar(QStringLiteral("select fVersion from PurOrderMas where fID = ?"), {id}).toLongLong();
    r = bill({QStringLiteral("delete"), uri, kind, QString::number(id), QString::number(current)});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from PurOrderMas where fID = ?"), {id}));
    // Deleting removes the detail lines with the master row.
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from PurOrderDet where fID = ?"), {id}));
    r = bill({QStringLiteral("show"), uri, kind, QString::number(id)});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据不存在")), qPrintable(r.err));
}

// Each row is a document that save must reject with status 2, plus a piece of the message that
// says where the document is wrong.
void TestBillCli::documentRefusals_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");
    const QByteArray lines =
        R"("lines": [{"fSeq": 1, "fItemID": 1, "fUnitID": 3, "fStoreID": 1, "fQty": 1}])";
    // Builds a document whose header holds fDate and fCpID 7 followed by the given extra text;
    // rest replaces the default lines. For example, doc(R"(, "fRemarks": 12)") gives a header
    // ending in , "fRemarks": 12}, then the single default line and a closing brace.
    auto doc = [&](const char* header, const QByteArray& rest = {}) -> QByteArray {
        return QByteArray(R"({"id": 0, "header": {"fDate": "2026-05-03", "fCpID": 7)") + header + "}, " +
               (rest.isEmpty() ? lines : rest) + "}";
    };
    // The trailing comma sits on the document's second line, and the message must report that
    // line.
    QTest::newRow("malformed JSON") << QByteArray("{\"id\": 0,\n \"header\": {\"fDate\": \"2026-05-03\",}\n}")
                                    << QStringLiteral("第 2 行");
    QTest::newRow("not an object") << QByteArray("[1, 2]") << QStringLiteral("JSON 文档应为对象");
    QTest::newRow("unknown key") << QByteArray(R"({"id": 0, "header": {}, "lines": [], "rows": []})")
                                 << QStringLiteral("rows: 未知的键");
    QTest::newRow("unknown header column")
        << doc(R"(, "fCustomer": "x")") << QStringLiteral("header.fCustomer");
    // sItemName is a look-up field, not a column of PurOrderDet, and the path of the offending key
    // is reported.
    QTest::newRow("look-up field") << doc("", R"("lines": [{"fSeq": 1, "sItemName": "螺丝"}])")
                                   << QStringLiteral("lines[0].sItemName: PurOrderDet 没有这一列");
    // fcpid repeats fCpID in another case, and this counts as the same column given twice.
    QTest::newRow("column twice") << doc(R"(, "fcpid": 7)") << QStringLiteral("出现了两次");
    QTest::newRow("lines missing") << QByteArray(R"({"id": 0, "header": {"fDate": "2026-05-03"}})")
                                   << QStringLiteral("lines: 缺少明细数组");
    // A decimal comma makes the quantity text invalid as a number.
    QTest::newRow("amount with comma")
        << doc("", R"("lines": [{"fSeq": 1, "fItemID": 1, "fUnitID": 3, "fStoreID": 1, "fQty": "1,5"}])")
        << QStringLiteral("lines[0].fQty: 应为数字");
    QTest::newRow("number for a text")
        << doc(R"(, "fRemarks": 12)") << QStringLiteral("header.fRemarks: 应为文本");
    QTest::newRow("fraction for a key")
        << doc("", R"("lines": [{"fSeq": 1.5}])") << QStringLiteral("lines[0].fSeq: 应为整数");
    // fNo is longer than the 20 characters the column allows.
    QTest::newRow("number too long") << doc(R"(, "fNo": "CG-2026-05-0000000000001")")
                                     << QStringLiteral("header.fNo: 文本过长, 最多 20 个字符");
    QTest::newRow("bad date") << QByteArray(R"({"id": 0, "header": {"fDate": "3.5.2026"}, "lines": []})")
                              << QStringLiteral("header.fDate: 日期应为");
    // A new bill may not arrive already confirmed.
    QTest::newRow("new bill confirmed") << doc(R"(, "fCheckFlag": 1)") << QStringLiteral("header.fCheckFlag");
    QTest::newRow("line number twice")
        << doc("", R"("lines": [{"fSeq": 1, "fItemID": 1}, {"fSeq": 1, "fItemID": 1}])")
        << QStringLiteral("lines[1].fSeq: 行号 1 重复");
    // A non-zero id means an edit, which must carry the version read from show.
    QTest::newRow("edit without version") << QByteArray(R"({"id": 2026000001, "header": {}, "lines": []})")
                                          << QStringLiteral("version: 修改单据须给出显示时的版本");
}

// Every row must leave standard output empty and both order tables without rows.
void TestBillCli::documentRefusals()
{
    // Malformed documents are told with where they are wrong (exit 2) and write nothing.
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    auto db = scratch.connect();
    preparePurchase(*db);
    const Run r =
        bill({QStringLiteral("save"), scratch.uriText(), QStringLiteral("PurOrder"), QStringLiteral("-")},
             document);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from PurOrderMas")));
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from PurOrderDet")));
}

void TestBillCli::documentRights()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    preparePurchase(*db);
    const QString uri = scratch.uriText();
    const QString kind = QStringLiteral("PurOrder");
    const QStringList as004{QStringLiteral("--user"), QStringLiteral("004")};
    // User 004 may run the purchase order form and has fSearch 1, but fAdd, fEdit and fDelete are
    // 0.
    db->exec(QStringLiteral(
        "insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fDelete, fSearch) "
        "values (5, '0202', 'frmPurOrder', 1, 0, 0, 0, 1)"));

    // The same order the administrator saves below is refused for user 004, and no master row is
    // written.
    Run r = bill(QStringList{QStringLiteral("save"), uri, kind, QStringLiteral("-")} + as004, kOrder);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("您没有新增权限")), qPrintable(r.err));
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from PurOrderMas")));

    r = bill({QStringLiteral("save"), uri, kind, QStringLiteral("-")}, kOrder);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString id = QString::number(jsonOf(r).value(QStringLiteral("id")).toInteger());
    r = bill(QStringList{QStringLiteral("show"), uri, kind, id} + as004);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Feeds 004's show output straight back to save; it carries the bill's key and version, so the
    // save counts as an edit and is refused for the missing edit right.
    r = bill(QStringList{QStringLiteral("save"), uri, kind, QStringLiteral("-")} + as004, r.out.toUtf8());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("您没有修改权限")), qPrintable(r.err));
    // The delete passes the current version 1, so the refusal comes from the missing right, not
    // from a stale version.
    r = bill(QStringList{QStringLiteral("delete"), uri, kind, id, QStringLiteral("1")} + as004);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("您没有删除权限")), qPrintable(r.err));
    // None of the refused commands changed the bill, so its version is still 1.
    QCOMPARE(db->scalar(QStringLiteral("select fVersion from PurOrderMas")).toInt(), 1);

    // Granted, the same user's edit goes through.
    db->exec(QStringLiteral("update admUserRight set fEdit = 1 where fUserID = 5"));
    // A fresh show by the administrator supplies the current version for 004's save.
    r = bill({QStringLiteral("show"), uri, kind, id});
    r = bill(QStringList{QStringLiteral("save"), uri, kind, QStringLiteral("-")} + as004, r.out.toUtf8());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(db->scalar(QStringLiteral("select fVersion from PurOrderMas")).toInt(), 2);
}

void TestBillCli::approvalLevels()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    preparePurchase(*db);
    // Three submit times give the order three approval levels; the steps below treat level 3 as
    // not an intermediate level.
    db->exec(QStringLiteral("update admBillType set fSubmitTimes = 3 where fForm = 'frmPurOrder'"));
    // Only employee 5 (code 004) is listed as checker for level 1; no checker row is added for any
    // other level.
    db->exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmPurOrder', 5, 1)"));
    const QString uri = scratch.uriText();
    const QString kind = QStringLiteral("PurOrder");
    Run r = bill({QStringLiteral("save"), uri, kind, QStringLiteral("-")}, kOrder);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString id = QString::number(jsonOf(r).value(QStringLiteral("id")).toInteger());
    // Runs approve or unapprove on the saved bill at level n as the given user, by default the
    // administrator.
    auto level = [&](const char* action, const char* n, const QString& user = QStringLiteral("Admin")) {
        return bill({QString::fromLatin1(action), uri, kind, id, QString::fromLatin1(n),
                     QStringLiteral("--user"), user});
    };

    // Cases in order; each names what a script sees.
    struct Step {
        const char* action;
        const char* level;
        const char* user;
        int status;
        const char* message;
    };
    // Each step depends on the ones before it. Level 1 is approved, approved again (refused),
    // refused for 004 at level 2, refused at 3 and at 0, and un-approval of the unapproved level 2
    // is refused. Level 1 is then un-approved twice (the second refused), approved again, and
    // finally level 2 is approved by the administrator.
    const Step steps[] = {
        {"approve", "1", "004", 0, ""},
        {"approve", "1", "004", 1, "第 1 级已经审批!"},
        {"approve", "2", "004", 1, "您没有第二级审批权限"},
        {"approve", "3", "Admin", 1, "第 3 级不是中间审批级"},
        {"approve", "0", "Admin", 2, "审批级不正确"},
        {"unapprove", "2", "Admin", 1, "第 2 级尚未审批!"},
        {"unapprove", "1", "004", 0, ""},
        {"unapprove", "1", "004", 1, "第 1 级尚未审批!"},
        {"approve", "1", "004", 0, ""},
        {"approve", "2", "Admin", 0, ""},
    };
    for (const Step& s : steps) {
        r = level(s.action, s.level, QString::fromLatin1(s.user));
        // The failure text names the step and the command's error output.
        const QByteArray what =
            QByteArray(s.action) + ' ' + s.level + " as " + s.user + ": " + r.err.toUtf8();
        QVERIFY2(r.status == s.status, what.constData());
        // An empty expected message matches any error text, so successful steps only pin the
        // status.
        QVERIFY2(r.err.contains(QString::fromUtf8(s.message)), what.constData());
    }

    r = bill({QStringLiteral("show"), uri, kind, id});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonArray approvals = jsonOf(r).value(QStringLiteral("approvals")).toArray();
    // One entry per level; the first holds employee 5 as checker, the second is approved, and the
    // third stays unapproved until the final confirm.
    QCOMPARE(approvals.size(), 3);
    QCOMPARE(approvals.at(0).toObject().value(QStringLiteral("checker")).toString(), QStringLiteral("刘洋"));
    QCOMPARE(approvals.at(0).toObject().value(QStringLiteral("checkerID")).toInt(), 5);
    QVERIFY(approvals.at(1).toObject().value(QStringLiteral("approved")).toBool());
    QVERIFY(!approvals.at(2).toObject().value(QStringLiteral("approved")).toBool());

    // With both intermediate levels approved the final confirm passes.
    r = bill({QStringLiteral("confirm"), uri, kind, id});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Once the bill is confirmed, un-approving an intermediate level is refused.
    r = level("unapprove", "1", QStringLiteral("004"));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("单据已经审核")), qPrintable(r.err));
}

// Runs the tests without a GUI application object; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBillCli)
#include "tst_billcli.moc"
