// Damaged and hostile template files: built with AddressSanitizer and
// UBSan. Every truncation point and thousands of random byte changes must end
// in "报表格式不能识别" or in a model that saves, loads and draws.
#include "TemplateFixtures.h"
#include "reportengine/prPaint.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

namespace {

// Four little-endian bytes, for splicing raw values into hand-built files.
QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A 10009 header with empty strings and no background: 70 bytes.
QByteArray header()
{
    TPRClass d;
    d.SetPageSize(400, 400);
    QByteArray b = VersionEncoder(kCurrentVersion).encode(d);
    // 70 bytes end right before the line count: 4 version, 3 flag bytes, GroupField and PagedField
    // as empty strings (4 each), GroupPageBreak and ShowBackground (1 each), the fixed 100, 8 of
    // page size, 32 of margins, then 1, 4 and 4. So offset 7 is GroupField's length, 11 follows
    // it, 16 is ShowBackground and 17 follows it.
    return b.left(70);
}

} // namespace

class TestPrDamage : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and resets the state returned by processPageState(), so no
    // test starts with another's leftovers.
    void init() { processPageState() = ProcessPageState(); }

    void everyTruncationFails()
    {
        const QByteArray full = sampleTemplate().SaveToBlob();
        TPRClass doc = sampleTemplate();
        const QByteArray before = doc.encodePage();
        // Every prefix from 0 bytes up to one short of the full file must be refused with the same
        // message.
        for (qsizetype n = 0; n < full.size(); ++n) {
            QString error;
            if (doc.LoadFromBlob(full.left(n), &error))
                QFAIL(qPrintable(QStringLiteral("truncated to %1 bytes but loaded").arg(n)));
            QCOMPARE(error, QStringLiteral("报表格式不能识别"));
        }
        // All the refused loads together must leave the already filled model exactly as it was.
        QCOMPARE(doc.encodePage(), before);
        QVERIFY(doc.LoadFromBlob(full));
    }

    void randomByteChanges()
    {
        const QByteArray full = sampleTemplate().SaveToBlob();
        // A fixed seed makes the 4000 rounds repeat the same changes on every run.
        QRandomGenerator rng(20261211);
        int loaded = 0, refused = 0;
        for (int round = 0; round < 4000; ++round) {
            QByteArray b = full;
            // Between one and six changed bytes per round.
            const int flips = 1 + int(rng.bounded(6));
            for (int i = 0; i < flips; ++i) {
                const qsizetype at = rng.bounded(int(b.size()));
                // Flip one bit, write a random byte, or write 0xFF.
                switch (rng.bounded(3)) {
                case 0:
                    b[at] = char(b[at] ^ (1 << rng.bounded(8)));
                    break;
                case 1:
                    b[at] = char(rng.bounded(256));
                    break;
                default:
                    b[at] = char(0xFF); // makes negative or huge integers
                    break;
                }
            }
            TPRClass doc;
            QString error;
            if (!doc.LoadFromBlob(b, &error)) {
                QCOMPARE(error, QStringLiteral("报表格式不能识别"));
                ++refused;
                continue;
            }
            ++loaded;
            // What loads is a valid model: it saves, loads again and draws.
            const QByteArray again = doc.SaveToBlob();
            TPRClass second;
            QVERIFY2(second.LoadFromBlob(again, &error), qPrintable(second.LoadErrorDetail));
            // Saving the reloaded model must give the same bytes, so whatever loads is stable
            // under save.
            QCOMPARE(second.SaveToBlob(), again);
            // Every eighth round also draws: rounds 0, 16, 32 and so on use PrintMode 0, and
            // rounds 8, 24, 40 and so on use 1.
            if (round % 8 == 0) {
                doc.PrintMode = round % 16 == 0 ? 0 : 1;
                PaintOptions opt = screenOptions(doc);
                QImage img = renderImage(doc, 200, 280, opt);
                Q_UNUSED(img);
            }
        }
        qInfo("loaded %d, refused %d", loaded, refused);
        // Both outcomes must occur; otherwise the changes were too weak or too strong to test both
        // paths.
        QVERIFY(loaded > 0 && refused > 0);
    }

    void hostileValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray h = header();
        // Seven integers after a zero line count: an empty printer name, paper 9, 1, 0, 0,
        // FirstFooterLine 0 and no floating cells.
        const QByteArray tail =
            i32(0) + i32(9) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0); // printer..floating
        QTest::newRow("huge line count") << h + i32(0x7FFFFFFF) + tail;
        QTest::newRow("negative line count") << h + i32(-1) + tail;
        // One line claiming 0x40000000 cells, followed by only 64 bytes.
        QTest::newRow("huge cell count") << h + i32(1) + i32(0x40000000) + QByteArray(64, '\0');
        QTest::newRow("negative cell count") << h + i32(1) + i32(-5) + QByteArray(64, '\0');
        // Zero lines, the same printer and paper fields, then a floating-cell count of 0x10000000
        // with nothing after it.
        QTest::newRow("huge floating count")
            << h + i32(0) + i32(0) + i32(9) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0x10000000);
        // Replaces GroupField's empty length at offset 7 with 500 while only 3 bytes follow.
        QTest::newRow("string past the end") << (h.left(7) + i32(500) + QByteArray("abc"));
        QTest::newRow("negative string length") << (h.left(7) + i32(-2) + h.mid(11));
        // All 3001 bytes are present, so only the 3000-byte limit can refuse this.
        QTest::newRow("string over 3000 bytes")
            << (h.left(7) + i32(3001) + QByteArray(3001, 'a') + h.mid(11));
        QByteArray bg = h;
        bg[16] = 1; // ShowBackground with a bitmap whose size runs past the end
        QTest::newRow("bitmap past the end")
            << bg.left(17) + QByteArray("BM") + i32(100000) + QByteArray(40, '\0') + bg.mid(17);
        QTest::newRow("bitmap without signature") << bg.left(17) + QByteArray(60, 'x') + bg.mid(17);
        // A claimed size of 3 is smaller than the six bytes of "BM" and the size field themselves.
        QTest::newRow("bitmap too small")
            << bg.left(17) + QByteArray("BM") + i32(3) + QByteArray(40, '\0') + bg.mid(17);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("version only") << i32(10009);

        // Merge references out of range, on a one-line, two-cell grid.
        TPRClass d;
        d.SetPageSize(400, 400);
        d.AppendLine(2, 50);
        // The 28 trailing bytes are an empty printer name (4), paper (16), FirstFooterLine (4) and
        // the floating count (4); before them come the last cell's 60-byte font, owner pair and
        // slave count.
        const QByteArray good = VersionEncoder(kCurrentVersion).encode(d);
        // Overwrites the four bytes that start fromEnd bytes before the end.
        auto patched = [&](qsizetype fromEnd, qint32 v) {
            QByteArray b = good;
            qToLittleEndian(v, b.data() + b.size() - fromEnd);
            return b;
        };
        // Last cell: owner (line, cell), slave count, then 28 trailing bytes.
        auto owner = [&](qint32 line, qint32 cell) {
            // Counted from the end: owner line at 40, owner cell at 36, slave count at 32.
            QByteArray b = patched(28 + 12, line);
            qToLittleEndian<qint32>(cell, b.data() + b.size() - 28 - 8);
            return b;
        };
        QTest::newRow("owner line out of range") << owner(5, 0);
        QTest::newRow("owner cell out of range") << owner(0, 9);
        QTest::newRow("owner line only") << patched(28 + 12, 0); // cell index still -1: not merged
        // (0, 1) is the last cell's own position.
        QTest::newRow("owner is itself") << owner(0, 1);
        QTest::newRow("slave count huge") << patched(28 + 4, 0x7FFFFFF0);
        // Three slave pairs would take 24 of the 28 trailing bytes, leaving too few for the
        // printer, paper and floating fields.
        QTest::newRow("slave count past data") << patched(28 + 4, 3);
        QByteArray slave = good;
        slave.chop(28);
        // Chopping the trailer puts the slave count in the last four bytes; it becomes 1, and the
        // pair (0, 7) follows.
        qToLittleEndian<qint32>(1, slave.data() + slave.size() - 4);
        QTest::newRow("slave out of range") << slave + i32(0) + i32(7) + good.right(28);
        QTest::newRow("slave is itself") << slave + i32(0) + i32(1) + good.right(28);
    }
    void hostileValues()
    {
        QFETCH(QByteArray, bytes);
        // Loading over a filled model checks that a refused load leaves it untouched.
        TPRClass doc = sampleTemplate();
        const QByteArray before = doc.encodePage();
        QString error;
        const bool ok = doc.LoadFromBlob(bytes, &error);
        if (QByteArray(QTest::currentDataTag()) == "owner line only") {
            // (0, -1) is "none", not a reference to the cell itself.
            QVERIFY(ok);
            return;
        }
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("报表格式不能识别"));
        // Besides the fixed user message, a non-empty detail must be recorded.
        QVERIFY(!doc.LoadErrorDetail.isEmpty());
        QCOMPARE(doc.encodePage(), before);
    }

    void saveCutsOverlongTexts()
    {
        TPRClass doc;
        doc.SetPageSize(400, 400);
        doc.AppendLine(1, 100);
        // 2000 characters of two GBK bytes each.
        doc.SetCellText(0, 0, QString(2000, QChar(0x6C49))); // 4000 bytes in GBK
        TPRClass back;
        QVERIFY(back.LoadFromBlob(doc.SaveToBlob()));
        // The saved text is cut to 1500 characters, which is 3000 GBK bytes, the same limit the
        // loader enforces on read.
        QCOMPARE(back.cell(0, 0)->Text, QString(1500, QChar(0x6C49)));
    }

    // Values at or near the 32-bit limits, including two widths of opposite sign that cancel and a
    // minimum font height, must still lay out, draw in both print modes and round-trip through
    // save and load.
    void extremeGeometryDraws()
    {
        TPRClass doc;
        doc.SetPageSize(300, 300);
        doc.AppendLine(3, 50);
        doc.cell(0, 0)->Width = 0x7FFFFFF0;
        doc.cell(0, 1)->Width = -0x7FFFFFF0;
        doc.cell(0, 2)->RightLineWidth = 0x7FFFFFFF;
        doc.cell(0, 2)->Diagonals = -1;
        doc.cell(0, 2)->Text = QStringLiteral("文字");
        doc.cell(0, 2)->Font.lfHeight = std::numeric_limits<qint32>::min();
        doc.cell(0, 2)->TextMargin = std::numeric_limits<qint32>::max();
        doc.line(0)->ManualHeight = 0x7FFFFFFF;
        doc.MarginTopPx = 0x7FFFFF00;
        doc.RecalcLayout();
        doc.RecalcAllInformationalHeights();
        for (int mode = 0; mode < 2; ++mode) {
            doc.PrintMode = quint8(mode);
            QImage img = renderImage(doc, 150, 150, screenOptions(doc));
            QVERIFY(!img.isNull());
        }
        TPRClass back;
        QVERIFY(back.LoadFromBlob(doc.SaveToBlob()));
    }
};

QTEST_MAIN(TestPrDamage)
#include "tst_prdamage.moc"
