// Texts remembered in dictionaries: once per dictionary, also when two users
// add the same text at the same moment; the upgrade that makes them unique.
#include "accountdb/AccountDb.h"
#include "accountdb/DictTexts.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <thread>

using namespace sp;
using namespace sp::test;

namespace {

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

const QString kEntries =
    QStringLiteral("select count(*) from BasDictDet d join BasDictMas m on m.fID = d.fMasID "
                   "where m.fCode = 'PaymentType' and d.fName = ?");

} // namespace

class TestDictTexts : public QObject {
    Q_OBJECT
private slots:
    void remember_data() { addBackendColumn(), addBackendRows(); }
    void remember();
    void twoUsersAtOnce_data() { addBackendColumn(), addBackendRows(); }
    void twoUsersAtOnce();
    void upgradeMergesDuplicates_data() { addBackendColumn(), addBackendRows(); }
    void upgradeMergesDuplicates();
};

void TestDictTexts::remember()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);

    // A text the dictionary has: its entry, nothing added.
    const qint64 cash =
        db->scalar(QStringLiteral("select d.fID from BasDictDet d join BasDictMas m on "
                                  "m.fID = d.fMasID where m.fCode = 'PaymentType' and d.fName = '现金'"))
            .toLongLong();
    QCOMPARE(accountdb::rememberDictText(*db, QStringLiteral("PaymentType"), QStringLiteral(" 现金 ")), cash);
    const qint64 added =
        accountdb::rememberDictText(*db, QStringLiteral("PaymentType"), QStringLiteral("月结60天"));
    QVERIFY(added > cash);
    QCOMPARE(
        db->rows(QStringLiteral("select fCode, fName, fDictMasID from BasDictDet where fID = ?"), {added}),
        (QList<QVariantList>{{QStringLiteral("05"), QStringLiteral("月结60天"), 8002}}));
    // By the dictionary's key, once more: the same entry.
    QCOMPARE(accountdb::rememberDictText(*db, qint64(8002), QStringLiteral("月结60天")), added);
    QCOMPARE(count(*db, kEntries, {QStringLiteral("月结60天")}), 1);
    // Another dictionary takes the same text as its own entry.
    QVERIFY(accountdb::rememberDictText(*db, QStringLiteral("ReceiptType"), QStringLiteral("月结60天")) !=
            added);
    QCOMPARE(accountdb::rememberDictText(*db, QStringLiteral("PaymentType"), QStringLiteral("   ")), 0LL);
    QVERIFY_THROWS_EXCEPTION(DbError,
                             accountdb::rememberDictText(*db, QStringLiteral("NoSuch"), QStringLiteral("x")));

    // Inside the caller's transaction: rolled back with it.
    db->begin();
    accountdb::rememberDictText(*db, QStringLiteral("PaymentType"), QStringLiteral("信用证"));
    db->rollback();
    QCOMPARE(count(*db, kEntries, {QStringLiteral("信用证")}), 0);

    // Dictionaries are numbered by the server.
    db->exec(QStringLiteral("insert into BasDictMas (fCode, fName) values ('Clause', '合同条款')"));
    QVERIFY(db->scalar(QStringLiteral("select fID from BasDictMas where fCode = 'Clause'")).toLongLong() >
            8002);
}

// Two users remember the same text at the same moment: one entry, both get it.
void TestDictTexts::twoUsersAtOnce()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto dbA = scratch.connect();
    accountdb::initialize(*dbA, false);

    dbA->begin();
    const qint64 a =
        accountdb::rememberDictText(*dbA, QStringLiteral("PaymentType"), QStringLiteral("票到付款"));
    qint64 b = -1;
    QString failure;
    std::thread other([&] {
        try {
            Database dbB;
            dbB.open(scratch.uri());
            b = accountdb::rememberDictText(dbB, QStringLiteral("PaymentType"), QStringLiteral("票到付款"));
        } catch (const DbError& e) {
            failure = e.message();
        }
    });
    QThread::msleep(300);
    dbA->commit();
    other.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(b, a);
    QCOMPARE(count(*dbA, kEntries, {QStringLiteral("票到付款")}), 1);
}

// An older database with repeated entries: repeats of code and name become
// one entry, repeats of the name alone keep their code under a told-apart
// name; then the text is unique per dictionary.
void TestDictTexts::upgradeMergesDuplicates()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    db->exec(QStringLiteral("drop index ux_BasDictDet_name"));
    db->exec(QStringLiteral("insert into BasDictDet (fID, fMasID, fDictMasID, fCode, fName) values "
                            "(901, 8002, 8002, '01', '现金'), (902, 8002, 8002, '09', '现金'), "
                            "(903, 8001, 8001, '01', '现金')"));
    db->exec(QStringLiteral("update admSchemaVersion set fVersion = 4"));
    accountdb::upgrade(*db);
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    QCOMPARE(
        db->rows(QStringLiteral("select fID, fCode, fName from BasDictDet where fMasID = 8002 and "
                                "fName like '现金%' order by fID")),
        (QList<QVariantList>{{db->scalar(QStringLiteral("select min(fID) from BasDictDet where fMasID = 8002 "
                                                        "and fName = '现金'")),
                              QStringLiteral("01"), QStringLiteral("现金")},
                             {902, QStringLiteral("09"), QStringLiteral("现金#902")}}));
    QCOMPARE(
        count(*db, QStringLiteral("select count(*) from BasDictDet where fMasID = 8001 and fName = '现金'")),
        1);
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db->exec(QStringLiteral("insert into BasDictDet (fMasID, fDictMasID, fCode, "
                                                     "fName) values (8002, 8002, '10', '现金')")));
}

QTEST_GUILESS_MAIN(TestDictTexts)
#include "tst_dicttexts.moc"
