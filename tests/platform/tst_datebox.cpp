// Dates as clerks type them: the forms that are understood, the list's date
// box (applied on Enter and on leaving, refused with "日期格式不正确") and the
// date fields of forms (written whole, as yyyy-MM-dd, keeping a held time).
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "platform/DateBox.h"
#include "platform/DialogHost.h"
#include "tests/support/TestDb.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace sp;
using namespace sp::test;

class TestDateBox : public QObject {
    Q_OBJECT
private slots:
    // Each test routes dialogs into m_dialogs, so a refused date shows up in lastMessage() and no
    // window opens.
    void init() { setDialogHost(&m_dialogs); }
    void cleanup()
    {
        // The host is detached and its record emptied, so a message checked in one test cannot
        // come from an earlier one.
        setDialogHost(nullptr);
        m_dialogs.shown.clear();
    }
    void parsing_data();
    void parsing();
    void box();
    void dateField_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void dateField();

private:
    RecordingDialogHost m_dialogs;
};

void TestDateBox::parsing_data()
{
    QTest::addColumn<QString>("text");
    // An invalid QDate in this column marks text that must be refused.
    QTest::addColumn<QDate>("date"); // invalid: refused
    const QDate none;
    QTest::newRow("iso") << "2026-11-02" << QDate(2026, 11, 2);
    QTest::newRow("single digits") << "2026-1-2" << QDate(2026, 1, 2);
    QTest::newRow("slashes") << "2026/11/02" << QDate(2026, 11, 2);
    // The two-digit year 26 is read as 2026, the century of the reference date passed in
    // parsing().
    QTest::newRow("dots, short year") << "26.11.2" << QDate(2026, 11, 2);
    QTest::newRow("chinese") << "2026年11月2日" << QDate(2026, 11, 2);
    QTest::newRow("digits") << "20261102" << QDate(2026, 11, 2);
    QTest::newRow("six digits") << "261102" << QDate(2026, 11, 2);
    // With no year given, the year comes from the reference date, 2026-06-01, so 3-15 becomes
    // 2026-03-15.
    QTest::newRow("month and day") << "3-15" << QDate(2026, 3, 15);
    // A stored date-and-time value still parses: the time after the date is dropped.
    QTest::newRow("stored moment") << "2026-11-02 08:30:00" << QDate(2026, 11, 2);
    QTest::newRow("blanks") << "  2026-11-02 " << QDate(2026, 11, 2);
    QTest::newRow("no such day") << "2026-02-30" << none;
    QTest::newRow("month 13") << "2026-13-01" << none;
    QTest::newRow("text") << "明天" << none;
    QTest::newRow("empty") << "" << none;
    // Seven digits fit neither the eight-digit yyyyMMdd form nor the six-digit yyMMdd form, so the
    // text is refused.
    QTest::newRow("seven digits") << "2026111" << none;
    QTest::newRow("three-digit year") << "202-11-02" << none;
}

void TestDateBox::parsing()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // The second argument is the reference date; only the rows without a year or with a two-digit
    // year depend on it.
    const std::optional<QDate> d = parseTypedDate(text, QDate(2026, 6, 1));
    // Comparing has_value() with isValid() requires refused text to come back as an empty
    // optional, not as an invalid QDate.
    QCOMPARE(d.has_value(), date.isValid());
    if (d)
        QCOMPARE(*d, date);
}

void TestDateBox::box()
{
    DateBox box;
    box.setDate(QDate(2026, 3, 1));
    box.show();
    QSignalSpy applied(&box, &DateBox::dateApplied);
    QLineEdit* e = box.lineEdit();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("2026/3/9"));
    // Typing alone must not emit dateApplied; only Enter, Return or leaving the box applies the
    // date.
    QCOMPARE(applied.count(), 0); // not while typing
    QTest::keyClick(e, Qt::Key_Enter);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(box.date(), QDate(2026, 3, 9));
    // After it is applied, the typed 2026/3/9 is shown again in the yyyy-MM-dd form.
    QCOMPARE(e->text(), QStringLiteral("2026-03-09"));
    // The same date again applies nothing.
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(applied.count(), 1);
    e->selectAll();
    // Day 99 cannot exist, so Return brings up the message; the date, the shown text and the
    // signal count all stay as they were.
    QTest::keyClicks(e, QStringLiteral("2026-3-99"));
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(m_dialogs.lastMessage(), QStringLiteral("日期格式不正确"));
    QCOMPARE(box.date(), QDate(2026, 3, 9));
    QCOMPARE(e->text(), QStringLiteral("2026-03-09"));
    QCOMPARE(applied.count(), 1);
}

void TestDateBox::dateField()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    // fDate holds a date with a time, fBirthday only a date, and fName is plain text that is not
    // treated as a date.
    db->exec(QStringLiteral("create table tdate (fID integer primary key, fDate varchar(19), "
                            "fBirthday varchar(10), fName varchar(20))"));
    db->exec(QStringLiteral("insert into tdate values (1, '2026-01-05 08:30:00', null, 'a')"));
    DataSet ds(*db);
    ds.setSql(QStringLiteral("select * from tdate"));
    ds.setUpdateTable(QStringLiteral("tdate"), {QStringLiteral("fID")});
    ds.open();
    DataSource src;
    src.setDataSet(&ds);
    QWidget w;
    auto* date = new DBEdit(&w);
    date->bind(&src, QStringLiteral("fDate"));
    auto* birthday = new DBEdit(&w);
    birthday->bind(&src, QStringLiteral("fBirthday"));
    auto* name = new DBEdit(&w);
    name->bind(&src, QStringLiteral("fName"));
    // Only the two date columns are expected to put their edits into date mode.
    QVERIFY(date->dateMode() && birthday->dateMode() && !name->dateMode());
    w.show();

    // Typed whole, written on commit with the held time kept.
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("2026/2/3"));
    // Keystrokes alone leave the field untouched; the value changes only when commitDate() runs.
    QCOMPARE(ds.field(QStringLiteral("fDate")).asString(), QStringLiteral("2026-01-05 08:30:00"));
    QVERIFY(date->commitDate());
    // Only the date part is replaced, and the 08:30:00 already held in the field is kept.
    QCOMPARE(ds.field(QStringLiteral("fDate")).asString(), QStringLiteral("2026-02-03 08:30:00"));
    birthday->setText(QStringLiteral("19900715"));
    // QLineEdit::setText clears the modified flag, so it is set again to make the text count as
    // typed.
    birthday->setModified(true);
    QVERIFY(birthday->commitDate());
    // Digits only: 19900715 is written as 1990-07-15, with no time because the field held none.
    QCOMPARE(ds.field(QStringLiteral("fBirthday")).asString(), QStringLiteral("1990-07-15"));
    // Refused: the field keeps its date and the box shows it again.
    birthday->setText(QStringLiteral("1990-02-31"));
    birthday->setModified(true);
    // February has no 31st, so commitDate() returns false.
    QVERIFY(!birthday->commitDate());
    QCOMPARE(m_dialogs.lastMessage(), QStringLiteral("日期格式不正确"));
    QCOMPARE(ds.field(QStringLiteral("fBirthday")).asString(), QStringLiteral("1990-07-15"));
    QCOMPARE(birthday->text(), QStringLiteral("1990-07-15"));
    // Emptied: no date.
    birthday->clear();
    birthday->setModified(true);
    // An emptied box counts as a successful commit, and the field is left without a value.
    QVERIFY(birthday->commitDate());
    QVERIFY(ds.field(QStringLiteral("fBirthday")).asString().isEmpty());
    // post() writes the row back to tdate; the select shows that the committed date and the kept
    // time reached the database.
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fDate from tdate")).toString(),
             QStringLiteral("2026-02-03 08:30:00"));
}

QTEST_MAIN(TestDateBox)
#include "tst_datebox.moc"
