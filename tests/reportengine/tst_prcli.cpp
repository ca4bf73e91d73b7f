// suanpan-cli template: dump, resave and render, and damaged input.
#include "TemplateFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

// Runs the built suanpan-cli binary as a separate process on files written into a temporary
// directory, which is removed together with the test object.
class TestPrCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Always prepends the "template" subcommand. Returns -1 when the process crashes or does not
    // finish within 60 seconds, otherwise its exit code, so -1 never clashes with the 0 and 1 the
    // tests expect; both output streams are read only after the process ends.
    int cli(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(SUANPAN_CLI), QStringList{QStringLiteral("template")} + args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Creates or overwrites the named file in the temporary directory and returns its full path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void dumpShowsTheWholeModel()
    {
        // SaveToBlob writes the current version, hence the 10009 expected below.
        const QString path = write(QStringLiteral("a.prt"), sampleTemplate().SaveToBlob());
        QByteArray out;
        QCOMPARE(cli({QStringLiteral("dump"), path}, &out), 0);
        const QJsonObject root = QJsonDocument::fromJson(out).object();
        QCOMPARE(root[QStringLiteral("header")][QStringLiteral("version")].toInt(), 10009);
        QCOMPARE(root[QStringLiteral("header")][QStringLiteral("groupField")].toString(),
                 QStringLiteral("细表.fStore"));
        const QJsonArray lines = root[QStringLiteral("lines")].toArray();
        QCOMPARE(lines.size(), 3);
        const QJsonObject cell = lines[1][QStringLiteral("cells")][1].toObject();
        // 0x201 is the 0x001 | 0x200 that sampleTemplate puts on cell (1, 1).
        QCOMPARE(cell[QStringLiteral("diagonals")].toInt(), 0x201);
        QCOMPARE(cell[QStringLiteral("font")][QStringLiteral("faceName")].toString(), QStringLiteral("黑体"));
        QCOMPARE(cell[QStringLiteral("font")][QStringLiteral("lfHeight")].toInt(), -21);
        const QJsonObject pic = lines[2][QStringLiteral("cells")][2][QStringLiteral("picture")].toObject();
        QCOMPARE(pic[QStringLiteral("width")].toInt(), 7);
        QCOMPARE(pic[QStringLiteral("height")].toInt(), 5);
        // Only the length is checked: a SHA-256 digest in hex is 64 characters.
        QCOMPARE(pic[QStringLiteral("sha256")].toString().size(), 64);
        // MergeVertically(0, 2, 3) in sampleTemplate makes (0, 3) the owner of the lowest cell in
        // column 3.
        QCOMPARE(lines[2][QStringLiteral("cells")][3][QStringLiteral("ownerCell")].toArray(),
                 (QJsonArray{0, 3}));
        QCOMPARE(root[QStringLiteral("moveCells")].toArray().size(), 2);
    }

    void resaveBringsOldVersionsToCurrent()
    {
        const TPRClass src = sampleTemplate();
        // A 10004 file lacks PagedField, GroupPageBreak, background, printer name and floating
        // cells; resave must still load it and write version 10009.
        const QString in = write(QStringLiteral("old.prt"), VersionEncoder(10004, {9, 1, 0, 0}).encode(src));
        const QString out = m_dir.filePath(QStringLiteral("new.prt"));
        QCOMPARE(cli({QStringLiteral("resave"), in, out}), 0);
        TPRClass doc;
        QVERIFY(doc.LoadFromFile(out));
        QCOMPARE(doc.Version, 10009);
        // MergeEqualVertically exists from 10004, so it survives; PagedField exists only from
        // 10006, so it comes back empty.
        QCOMPARE(doc.cell(1, 1)->MergeEqualVertically, quint8(1));
        QVERIFY(doc.PagedField.isEmpty());
        // An unchanged current template comes out byte for byte.
        const QByteArray current = VersionEncoder(10009, {9, 1, 0, 0}).encode(src);
        const QString in2 = write(QStringLiteral("cur.prt"), current);
        // The same output path is reused and overwritten.
        QCOMPARE(cli({QStringLiteral("resave"), in2, out}), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), current);
    }

    void renderWritesPdfAndPng()
    {
        const QString path = write(QStringLiteral("r.prt"), sampleTemplate().SaveToBlob());
        const QString pdf = m_dir.filePath(QStringLiteral("r.pdf")),
                      png = m_dir.filePath(QStringLiteral("r.png"));
        QByteArray err;
        QCOMPARE(cli({QStringLiteral("render"), path, QStringLiteral("--out"), pdf}, nullptr, &err), 0);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Every PDF file starts with these five bytes.
        QVERIFY(f.read(5) == "%PDF-");
        QCOMPARE(cli({QStringLiteral("render"), path, QStringLiteral("--out"), png, QStringLiteral("--zoom"),
                      QStringLiteral("50"), QStringLiteral("--design")}),
                 0);
        const QImage img(png);
        // At zoom 50 the 794×1123 page becomes 397 × 561.5, and the height comes out as 562.
        QCOMPARE(img.size(), QSize(397, 562));
    }

    void damagedInputFails()
    {
        QByteArray bytes = sampleTemplate().SaveToBlob();
        const QString path = write(QStringLiteral("bad.prt"), bytes.left(bytes.size() / 2));
        QByteArray err;
        // A half-length file must give exit code 1 and the Chinese error text on stderr, read as
        // UTF-8.
        QCOMPARE(cli({QStringLiteral("dump"), path}, nullptr, &err), 1);
        QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("报表格式不能识别")));
        QCOMPARE(cli({QStringLiteral("resave"), path, m_dir.filePath(QStringLiteral("x.prt"))}), 1);
        // A refused resave must not leave an output file behind.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.prt"))));
        QCOMPARE(cli({QStringLiteral("render"), path, QStringLiteral("--out"),
                      m_dir.filePath(QStringLiteral("x.png"))}),
                 1);
        QCOMPARE(cli({QStringLiteral("dump"), m_dir.filePath(QStringLiteral("missing.prt"))}), 1);
        QCOMPARE(cli({QStringLiteral("render"), path, QStringLiteral("--out"), QStringLiteral("x.gif")}), 1);
    }
};

QTEST_MAIN(TestPrCli)
#include "tst_prcli.moc"
