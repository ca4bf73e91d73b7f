#include "accountdb/AccountDb.h"
#include "platform/Pinyin.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;

// The mnemonic function GetPinyinS gives the same answers on both backends and
// in the client.
class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    void initialsOnEveryBackend_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void initialsOnEveryBackend();
    void upgradeKeepsFunction_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void upgradeKeepsFunction();
};

namespace {

struct Case {
    const char* name;
    const char* expected;
};

// Common words, polyphonic characters in and out of the words that change
// them, Latin text, digits, punctuation and characters that are no Han.
const Case kCases[] = {
    {"重庆", "CQ"},
    {"银行", "YH"},
    {"中国银行重庆分行", "ZGYHCQFH"},
    {"重要", "ZY"},
    {"行走", "XZ"},
    {"长沙市长", "CSSZ"},
    {"厦门", "XM"},
    {"会计", "KJ"},
    {"开会", "KH"},
    {"螺丝钉", "LSD"},
    {"不锈钢板", "BXGB"},
    {"空调", "KT"},
    {"调整", "TZ"},
    {"音乐", "YY"},
    {"快乐", "KL"},
    {"ABC", "ABC"},
    {"abc Def", "ABCDEF"},
    {"M8×30 螺栓", "M830LS"},
    {"304不锈钢", "304BXG"},
    {"圆珠笔（蓝）", "YZBL"},
    {"O'Brien 100%_x", "OBRIEN100X"},
    {"Café", "CAF"},
    {"", ""},
    {"  ", ""},
    {"😀表情", "BQ"},
};

} // namespace

void TestPinyin::initialsOnEveryBackend()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // A second connection made after the database exists, as every client has.
    auto other = scratch.connect();

    for (const Case& c : kCases) {
        const QString name = QString::fromUtf8(c.name);
        const QString expected = QString::fromUtf8(c.expected);
        QCOMPARE(pinyin::initials(name), expected);
        QCOMPARE(db->scalar(QStringLiteral("select GetPinyinS(?)"), {name}).toString(), expected);
        QCOMPARE(other->scalar(QStringLiteral("select GetPinyinS(?)"), {name}).toString(), expected);
    }

    // No name, no mnemonic; a long name gives no more than the column holds.
    QVERIFY(db->scalar(QStringLiteral("select GetPinyinS(null)")).isNull());
    const QString longName = QString::fromUtf8("不锈钢").repeated(25);
    const QString longInitials = db->scalar(QStringLiteral("select GetPinyinS(?)"), {longName}).toString();
    QCOMPARE(longInitials.size(), pinyin::kMaxLength);
    QCOMPARE(longInitials, pinyin::initials(longName));
    QVERIFY(longInitials.startsWith(QLatin1String("BXGBXG")));

    // Set-based use over a table, as the mnemonic updates of the windows run it.
    db->exec(QStringLiteral(
                 "insert into BasUnit (fID, fName, fNotes) values (1, 'x', ?), (2, 'y', ?), (3, 'z', null)"),
             {QString::fromUtf8("重庆"), QString::fromUtf8("银行")});
    const auto rows = db->rows(QStringLiteral("select GetPinyinS(fNotes) from BasUnit order by fID"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(0).toString(), QStringLiteral("CQ"));
    QCOMPARE(rows.at(1).at(0).toString(), QStringLiteral("YH"));
    QVERIFY(rows.at(2).at(0).isNull());
}

void TestPinyin::upgradeKeepsFunction()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Readings lost from the table (a half restored database) are filled
    // again when the database is brought forward.
    db->exec(QStringLiteral("delete from admPinyin"));
    db->exec(QStringLiteral("update admSchemaVersion set fVersion = 2"));
    accountdb::upgrade(*db);
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    QCOMPARE(db->scalar(QStringLiteral("select GetPinyinS(?)"), {QString::fromUtf8("货品资料")}).toString(),
             QStringLiteral("HPZL"));
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
