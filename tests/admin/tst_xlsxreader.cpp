// The workbook reader: every kind of cell, cells placed by reference,
// workbooks written by another program, and damaged, hostile or oversized
// files, which must end in a message. Built with AddressSanitizer and UBSan.
#include "XlsxFixtures.h"
#include "admin/XlsxReader.h"

#include <QRandomGenerator>
#include <QtTest>
#include <xlsxwriter.h>

using namespace sp::xlsx;
using xlsxfix::Part;

namespace {

// Outcome of one read: whether it succeeded, the reader's message, and each delivered row keyed by
// its row number.
struct Read {
    bool ok = false;
    QString error;
    QMap<int, QList<Cell>> rows;
};

// Reads one sheet into a Read, where an empty name means the first sheet. Because of the
// short-circuit, readSheet is never called on a reader that failed to open, but the error is taken
// either way. The callback returns true to keep reading, and a row number seen twice keeps only
// its last cells.
Read readAll(Reader& r, const QString& sheet = {})
{
    Read out;
    out.ok = r.ok() && r.readSheet(sheet, [&](int row, const QList<Cell>& cells) {
        out.rows.insert(row, cells);
        return true;
    });
    out.error = r.error();
    return out;
}

// Flattens a Read into text, one "row=type:display|…" line per row in row order, so two reads can
// be compared as a whole, types included.
QString dump(const Read& r)
{
    QStringList out;
    for (auto it = r.rows.cbegin(); it != r.rows.cend(); ++it) {
        QStringList cells;
        for (const Cell& c : it.value())
            cells << QString::number(int(c.type)) + QLatin1Char(':') + c.display();
        out << QString::number(it.key()) + QLatin1Char('=') + cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

// Opens a reader on bytes in memory instead of a file; default Limits unless given.
Read readBytes(const QByteArray& bytes, const Limits& limits = {})
{
    Reader r(bytes, limits);
    return readAll(r);
}

// A workbook whose first sheet has the given XML inside sheetData.
QByteArray withSheetData(const QByteArray& rowsXml, const QByteArray& sharedXml = {})
{
    // Starts from a fixture workbook with one empty sheet and swaps in the sheet XML. The shared
    // strings part is replaced only when sharedXml is non-empty; otherwise the fixture's own part
    // stays.
    QList<Part> parts = xlsxfix::workbookParts({{QStringLiteral("表1"), {}}});
    for (Part& p : parts) {
        if (p.name == QLatin1String("xl/worksheets/sheet1.xml"))
            p.data =
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                rowsXml + "</sheetData></worksheet>";
        else if (p.name == QLatin1String("xl/sharedStrings.xml") && !sharedXml.isEmpty())
            p.data = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedXml +
                     "</sst>";
    }
    return xlsxfix::zipParts(parts);
}

// Two sheets: the first has a header and two data rows (rows 1–3), and the second has none. The
// prefixes pick the cell kind: i: inline text, n: number, d: date, c: date with time, b: boolean,
// and no prefix plain text.
QByteArray sample()
{
    return xlsxfix::workbook(
        {{QStringLiteral("货品"),
          {{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("日期")},
           {QStringLiteral("A001"), QStringLiteral("i:电阻"), QStringLiteral("n:12.5"),
            QStringLiteral("d:45292")},
           {QStringLiteral("n:1002"), QStringLiteral("电容"), QStringLiteral("b:1"),
            QStringLiteral("c:45292.5")}}},
         {QStringLiteral("空"), {}}});
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

private slots:
    void everyKindOfCell()
    {
        // One row with one cell of each kind. The expected table below pairs each with its type
        // and display text, for example serial 45292.5 shows as 2024-01-01 12:00:00 because .5 of
        // a day is noon.
        const Read r = readBytes(xlsxfix::workbook(
            {{QStringLiteral("表1"),
              {{QStringLiteral("名称"), QStringLiteral("i:内联 文字"), QStringLiteral("n:12.5"),
                QStringLiteral("d:45292"), QStringLiteral("c:45292.5"), QStringLiteral("b:1"),
                QStringLiteral("e:#N/A"), QStringLiteral("n:3"), QStringLiteral("n:1E-3")}}}}));
        QVERIFY2(r.ok, qPrintable(r.error));
        // value() gives an empty list for a missing row, so a missing row fails the size check
        // rather than crashing.
        const QList<Cell> c = r.rows.value(1);
        QCOMPARE(c.size(), 9);
        const struct {
            Cell::Type type;
            const char* display;
        } expected[] = {{Cell::Text, "名称"},
                        {Cell::Text, "内联 文字"},
                        {Cell::Number, "12.5"},
                        {Cell::Date, "2024-01-01"},
                        {Cell::Date, "2024-01-01 12:00:00"},
                        {Cell::Bool, "TRUE"},
                        {Cell::Error, "#N/A"},
                        {Cell::Number, "3"},
                        {Cell::Number, "0.001"}};
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(c[i].type, expected[i].type);
            QCOMPARE(c[i].display(), QString::fromUtf8(expected[i].display));
        }
    }

    void cellsPlacedByReference()
    {
        // Cells out of order, one without a reference (it follows the last),
        // a gap, rows without numbers, an empty row and a rich shared string
        // with a phonetic guide that is not part of the text.
        const Read r = readBytes(withSheetData(
            "<row r=\"3\"><c r=\"C3\"><v>1</v></c><c r=\"A3\" t=\"s\"><v>0</v></c><c><v>2</v></c></row>"
            "<row><c r=\"E4\" t=\"inlineStr\"><is><r><t>甲</t></r><r><t>乙</t></r></is></c></row>"
            "<row r=\"6\"><c r=\"A6\" t=\"s\"/></row>",
            "<si><r><t>上</t></r><r><t>海</t></r><rPh sb=\"0\" eb=\"2\"><t>シャンハイ</t></rPh></si>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // Row 6 holds only a shared-string cell with no value, so no row is delivered for it. The
        // unnumbered row follows row 3 and becomes row 4.
        QCOMPARE(r.rows.keys(), (QList<int>{3, 4}));
        const QList<Cell> row3 = r.rows.value(3);
        // C3 and A3 fill columns C and A. The unreferenced cell follows A3 and lands in B3, so the
        // order by column is 上海, 2, 1 even though the XML order differs.
        QCOMPARE(row3.size(), 3);
        // Only the runs' text is joined. The rPh phonetic text is left out.
        QCOMPARE(row3[0].display(), QStringLiteral("上海"));
        QCOMPARE(row3[1].display(), QStringLiteral("2"));
        QCOMPARE(row3[2].display(), QStringLiteral("1"));
        const QList<Cell> row4 = r.rows.value(4);
        // E4 sits in the fifth column, so columns A–D come back as empty cells that fill the gap.
        QCOMPARE(row4.size(), 5);
        QVERIFY(row4[0].isEmpty());
        QCOMPARE(row4[4].display(), QStringLiteral("甲乙"));
    }

    void dateSystems_data()
    {
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("date");
        // In the 1900 system serial 1 is the first day. Serials 59 and 61 land on consecutive
        // dates, so serial 60, the false leap day, maps to no date of its own.
        QTest::newRow("1900: first day") << false << "1"
                                         << "1900-01-01";
        QTest::newRow("1900: before the false leap day") << false << "59"
                                                         << "1900-02-28";
        QTest::newRow("1900: after it") << false << "61"
                                        << "1900-03-01";
        // The fraction .25 of a day adds six hours to 2024-01-01.
        QTest::newRow("1900: a time") << false << "45292.25"
                                      << "2024-01-01 06:00:00";
        // In the 1904 system serial 0 is the first day. The same date, 2024-01-01, is 43830 here
        // versus 45292 in the 1900 system.
        QTest::newRow("1904: day zero") << true << "0"
                                        << "1904-01-01";
        QTest::newRow("1904: 2024") << true << "43830"
                                    << "2024-01-01";
    }
    void dateSystems()
    {
        QFETCH(bool, date1904);
        QFETCH(QString, serial);
        QFETCH(QString, date);
        const Read r = readBytes(
            xlsxfix::workbook({{QStringLiteral("表1"), {{QStringLiteral("d:") + serial}}}}, date1904));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows.value(1).value(0).type, Cell::Date);
        QCOMPARE(r.rows.value(1).value(0).display(), date);
    }

    void sheetsByName()
    {
        // One Reader serves several reads in turn: the empty sheet, then the default (first)
        // sheet, then a missing name. Each read must start afresh.
        Reader r(sample());
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("货品"), QStringLiteral("空")}));
        QCOMPARE(readAll(r, QStringLiteral("空")).rows.size(), 0);
        const Read first = readAll(r);
        QCOMPARE(first.rows.size(), 3);
        // Row 3 of the first sheet starts with the number 1002, shown without a decimal part.
        QCOMPARE(first.rows.value(3).value(0).display(), QStringLiteral("1002"));
        // A missing sheet makes readSheet return false and leaves a message naming the sheet in
        // error().
        QVERIFY(!r.readSheet(QStringLiteral("没有"), [](int, const QList<Cell>&) { return true; }));
        QVERIFY2(r.error().contains(QStringLiteral("工作表“没有”不存在")), qPrintable(r.error()));
    }

    // What another program writes (shared strings, its own styles and
    // relationships) reads back as written.
    void writtenByLibxlsxwriter()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("w.xlsx")));
        // libxlsxwriter counts rows and columns from zero, so its row 1 is read back as row 2 and
        // its column 3 as the fourth cell.
        lxw_workbook* wb = workbook_new(path.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "货品");
        lxw_format* dateFmt = workbook_add_format(wb);
        format_set_num_format(dateFmt, "yyyy-mm-dd");
        worksheet_write_string(ws, 0, 0, "编号", nullptr);
        worksheet_write_number(ws, 1, 0, 42, nullptr);
        worksheet_write_string(ws, 1, 2, "电阻 0805", nullptr);
        lxw_datetime dt = {2026, 3, 15, 0, 0, 0};
        // The date is stored as a number with a date format, and the reader must use that format
        // to report a Date.
        worksheet_write_datetime(ws, 1, 3, &dt, dateFmt);
        worksheet_write_boolean(ws, 1, 4, 0, nullptr);
        // The file is written only on close, so close must succeed before the reader opens it.
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        // The path was encoded with QFile::encodeName, so it is decoded back to a QString for the
        // reader.
        Reader r(QString::fromLocal8Bit(path));
        const Read got = readAll(r);
        QVERIFY2(got.ok, qPrintable(got.error));
        const QList<Cell> row = got.rows.value(2);
        QCOMPARE(row.size(), 5);
        QCOMPARE(row[0].display(), QStringLiteral("42"));
        // Column 1 was never written, so it comes back as an empty cell between the filled ones.
        QVERIFY(row[1].isEmpty());
        QCOMPARE(row[2].display(), QStringLiteral("电阻 0805"));
        QCOMPARE(row[3].type, Cell::Date);
        QCOMPARE(row[3].display(), QStringLiteral("2026-03-15"));
        QCOMPARE(row[4].display(), QStringLiteral("FALSE"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        // The sign of limit chooses the Limits field. For example, -4096 sets maxPartBytes to
        // 4096.
        QTest::addColumn<int>("limit"); // 0: none; else maxFileBytes, or maxPartBytes when negative
        QTest::addColumn<QString>("message");
        const QString damaged = QStringLiteral("已损坏");
        QTest::newRow(".xls by its name") << sample() << "a.xls" << 0 << "请另存为 .xlsx";
        QTest::newRow(".xls by its content")
            << (QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')) << "a.xlsx" << 0
            << "请另存为 .xlsx";
        // An empty fileName makes the test point at a path that does not exist, so the bytes are
        // never written.
        QTest::newRow("no file") << QByteArray() << "" << 0 << "无法打开";
        QTest::newRow("not a zip") << QByteArray("just some text, not a workbook") << "a.xlsx" << 0
                                   << damaged;
        QTest::newRow("empty file") << QByteArray() << "a.xlsx" << 0 << damaged;
        QTest::newRow("zip without workbook")
            << xlsxfix::zipParts({{QStringLiteral("a.txt"), "hello"}}) << "a.xlsx" << 0 << damaged;
        QTest::newRow("file over the limit") << sample() << "a.xlsx" << 200 << "文件太大";
        // Two thousand repeated rows push the sheet part past a 4096-byte part limit while the
        // file itself stays under the default file limit.
        QTest::newRow("part over the limit")
            << withSheetData(QByteArray("<row r=\"1\"><c><v>1</v></c></row>").repeated(2000)) << "a.xlsx"
            << -4096 << "文件太大";
        QTest::newRow("row beyond the last")
            << withSheetData("<row r=\"1048577\"><c><v>1</v></c></row>") << "a.xlsx" << 0 << "行数太多";
        QTest::newRow("column beyond the last")
            << withSheetData("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << "a.xlsx" << 0 << "列数太多";
        // Shared index 7 with no shared strings added by this row.
        QTest::newRow("shared string that is not there")
            << withSheetData("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>") << "a.xlsx" << 0
            << damaged;
        // A comma is not accepted as a decimal separator.
        QTest::newRow("number that is none")
            << withSheetData("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>") << "a.xlsx" << 0 << damaged;
        QTest::newRow("reference that is none")
            << withSheetData("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>") << "a.xlsx" << 0 << damaged;
        QTest::newRow("row number that is none")
            << withSheetData("<row r=\"-3\"><c><v>1</v></c></row>") << "a.xlsx" << 0 << damaged;
        QTest::newRow("sheet cut short")
            << withSheetData("<row r=\"1\"><c><v>1</v>") << "a.xlsx" << 0 << damaged;
        // The text refers to the entity &a, and the workbook must be refused as damaged rather
        // than expanded.
        QTest::newRow("entity bomb") << withSheetData(
                                            "<row r=\"1\"><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>")
                                     << "a.xlsx" << 0 << damaged;
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(int, limit);
        QFETCH(QString, message);
        Limits limits;
        // Zero leaves both defaults in place.
        if (limit > 0)
            limits.maxFileBytes = limit;
        else if (limit < 0)
            limits.maxPartBytes = -limit;
        QTemporaryDir dir;
        // The file is written under the given name, since the .xls check looks at the name as well
        // as the bytes.
        const QString path = fileName.isEmpty() ? dir.filePath(QStringLiteral("missing.xlsx"))
                                                : xlsxfix::writeFile(dir, fileName, bytes);
        Reader r(path, limits);
        const Read got = readAll(r);
        QVERIFY2(!got.ok, "read without complaint");
        QVERIFY2(got.error.contains(message), qPrintable(got.error));
    }

    // Every prefix of a workbook is refused with a message, or (when only
    // bytes nothing depends on are cut, like the end of the zip directory)
    // read to exactly the same rows: never different data.
    void everyTruncationRefusedOrExact()
    {
        // Each prefix, from zero bytes up to one byte short, is read in turn.
        const QByteArray full = sample();
        const Read whole = readBytes(full);
        QVERIFY(whole.ok);
        int exact = 0;
        for (qsizetype n = 0; n < full.size(); ++n) {
            const Read r = readBytes(full.left(n));
            if (r.ok) {
                // A prefix that reads must match the whole file row for row and type for type.
                if (dump(r) != dump(whole))
                    QFAIL(qPrintable(
                        QStringLiteral("cut to %1 of %2 bytes: read other rows").arg(n).arg(full.size())));
                ++exact;
                continue;
            }
            QVERIFY2(!r.error.isEmpty(), qPrintable(QStringLiteral("cut to %1: no message").arg(n)));
        }
        // Only a few cuts may read at all, so nearly every cut must be noticed.
        QVERIFY2(exact < 20, qPrintable(QStringLiteral("%1 cut files read").arg(exact)));
    }

    // Random changes of the packed bytes and of the XML inside: a message or
    // rows, never a crash (the sanitizers watch).
    void randomDamage()
    {
        const QByteArray full = sample();
        // A fixed seed makes every round, and any failure, reproducible.
        QRandomGenerator rng(20261213);
        int read = 0, refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray b = full;
            // One to eight bytes of the packed file are overwritten with random values. b is never
            // empty, so bounded gets a non-zero range.
            const int changes = 1 + int(rng.bounded(8));
            for (int i = 0; i < changes; ++i)
                b[qsizetype(rng.bounded(quint32(b.size())))] = char(rng.bounded(256));
            const Read r = readBytes(b);
            r.ok ? ++read : ++refused;
            if (!r.ok)
                QVERIFY2(!r.error.isEmpty(), "refused without a message");
        }
        // The second phase damages the XML before zipping, so the zip stays intact and the damage
        // reaches the XML parsing itself.
        const QList<Part> parts = xlsxfix::workbookParts(
            {{QStringLiteral("表1"),
              {{QStringLiteral("编号"), QStringLiteral("n:1"), QStringLiteral("d:45000"),
                QStringLiteral("i:x")},
               {QStringLiteral("名称"), QStringLiteral("b:0"), QStringLiteral("e:#REF!")}}}});
        for (int round = 0; round < 600; ++round) {
            QList<Part> damaged = parts;
            Part& p = damaged[qsizetype(rng.bounded(quint32(damaged.size())))];
            const int changes = 1 + int(rng.bounded(4));
            // The guard stops once a part is emptied, because bounded needs a non-zero range.
            for (int i = 0; i < changes && !p.data.isEmpty(); ++i) {
                const qsizetype at = qsizetype(rng.bounded(quint32(p.data.size())));
                switch (rng.bounded(3)) {
                case 0:
                    // Swaps in one of the 27 characters of the literal, all of them meaningful in
                    // XML or cell references. The index never reaches the terminating null.
                    p.data[at] = "<>/\"=&0123456789ABZrcvtsi;x"[rng.bounded(27)];
                    break;
                case 1:
                    // Deletes up to 11 bytes, or none.
                    p.data.remove(at, qsizetype(rng.bounded(12)));
                    break;
                default:
                    // Copies up to ten bytes from elsewhere in the same part, which can duplicate
                    // tags or attributes.
                    p.data.insert(at, p.data.mid(qsizetype(rng.bounded(quint32(p.data.size()))), 10));
                }
            }
            const Read r = readBytes(xlsxfix::zipParts(damaged));
            r.ok ? ++read : ++refused;
            if (!r.ok)
                QVERIFY2(!r.error.isEmpty(), "refused without a message");
        }
        // The count covers both phases. At least one damaged file must be refused, and the totals
        // are printed for a look at the balance.
        QVERIFY2(refused > 0, "no damage was noticed");
        qInfo("%d read, %d refused", read, refused);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
