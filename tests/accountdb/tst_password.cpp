/*
 * Checks the password helpers. hashPassword produces a '$'-separated string that isPasswordHash
 * recognizes. verifyPassword checks a typed password against either such a hash or a clear-text
 * value kept by older databases. hashForm pins the stored format, verify runs a table of stored
 * and typed pairs, and tamperedHashIsNoMatch shows that changing the stored hash makes the correct
 * password fail.
 */
#include "accountdb/Password.h"

#include <QtTest>

using namespace sp;

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void hashForm();
    void verify_data();
    void verify();
    void tamperedHashIsNoMatch();
};

void TestPassword::hashForm()
{
    const QString h = hashPassword(QStringLiteral("abc"));
    const QStringList parts = h.split(QLatin1Char('$'));
    // Four fields: the first reads 'pbkdf2', the second is the iteration count and must equal
    // kPasswordIterations, and two more fields follow.
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(0), QStringLiteral("pbkdf2"));
    QCOMPARE(parts.at(1).toInt(), kPasswordIterations);
    QVERIFY(isPasswordHash(h));
    QVERIFY(h.size() <= 200); // fits BasEmployee.fPassword
    // A fresh salt every time: equal passwords do not give equal hashes.
    QVERIFY(hashPassword(QStringLiteral("abc")) != h);
    QVERIFY(!isPasswordHash(QStringLiteral("abc")));
    QVERIFY(!isPasswordHash(QString()));
    // A string with the right shape but an iteration count of zero is still not taken for a hash.
    QVERIFY(!isPasswordHash(QStringLiteral("pbkdf2$0$AAAA$AAAA")));
}

void TestPassword::verify_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    const QString empty = hashPassword(QString());
    const QString secret = hashPassword(QStringLiteral("Secret9"));
    QTest::newRow("empty hash, empty typed") << empty << QString() << true;
    QTest::newRow("empty hash, blank typed") << empty << QStringLiteral(" ") << false;
    QTest::newRow("exact") << secret << QStringLiteral("Secret9") << true;
    // Matching ignores letter case for hashed passwords as well as for clear text. An added blank
    // is not ignored, as the blank-typed row shows.
    QTest::newRow("other letter case") << secret << QStringLiteral("sECRET9") << true;
    QTest::newRow("wrong") << secret << QStringLiteral("Secret8") << false;
    QTest::newRow("prefix only") << secret << QStringLiteral("Secret") << false;
    QTest::newRow("chinese") << hashPassword(QStringLiteral("密码")) << QStringLiteral("密码") << true;
    // Old databases keep clear text; it is accepted case-insensitively once.
    QTest::newRow("clear text") << QStringLiteral("abc") << QStringLiteral("ABC") << true;
    QTest::newRow("clear text wrong") << QStringLiteral("abc") << QStringLiteral("abd") << false;
    QTest::newRow("clear empty") << QString() << QString() << true;
    // Typing the stored hash string itself must not match, so a value that isPasswordHash accepts
    // is not compared as clear text.
    QTest::newRow("hash text typed as password") << secret << secret << false;
}

void TestPassword::verify()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QCOMPARE(verifyPassword(typed, stored), match);
}

void TestPassword::tamperedHashIsNoMatch()
{
    QString h = hashPassword(QStringLiteral("x"));
    // last is the '$' before the final field, so last + 2 is that field's second character.
    const qsizetype last = h.lastIndexOf(QLatin1Char('$'));
    // Flip one character of the stored hash.
    h[last + 2] = h.at(last + 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QVERIFY(!verifyPassword(QStringLiteral("x"), h));
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
