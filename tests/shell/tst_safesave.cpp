// Files the program owns are replaced whole or not at all: a write that fails
// half-way (a full disk, simulated with a file-size limit) leaves the old
// file exactly as it was, leaves no half-written file beside it, and the
// caller hears about it.
#include "reportengine/prReport.h"
#include "reportengine/prSheetExport.h"
#include "shell/CommonFun.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace sp;

// Writes version `big` (false: small, true: several kilobytes) of one kind of
// file; false with the reason on failure.
using Writer = std::function<bool(const QString& path, bool big, QString* error)>;
Q_DECLARE_METATYPE(Writer)

namespace {

// While alive, no file of this process can grow past `bytes`: writes beyond
// fail with EFBIG as they would on a full disk.
class DiskAlmostFull {
public:
    explicit DiskAlmostFull(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~DiskAlmostFull()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeTemplate(const QString& path, bool big, QString* error)
{
    report::TPRClass doc;
    const int lines = big ? 400 : 2;
    doc.NewTable(4, lines);
    for (int line = 0; line < lines; ++line)
        for (int cell = 0; cell < 4; ++cell)
            doc.SetCellText(line, cell,
                            QStringLiteral("第%1行第%2格 %3 %4")
                                .arg(line)
                                .arg(cell)
                                .arg(big ? QStringLiteral("新") : QStringLiteral("旧"))
                                .arg(qHash(line * 4 + cell), 0, 16));
    return doc.SaveToFile(path, error);
}

bool writeIni(const QString& path, bool big, QString* error)
{
    IniFile ini;
    for (int i = 0; i < (big ? 400 : 3); ++i)
        ini.setValue(QStringLiteral("单据显示"), QStringLiteral("列%1").arg(i), QString::number(i * 7));
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

bool writeExport(const QString& path, bool big, QString* error)
{
    QList<QStringList> rows;
    for (int i = 0; i < (big ? 3000 : 2); ++i)
        rows << QStringList{QStringLiteral("品名%1").arg(i * 7919), QString::number(i * 1.25, 'f', 2),
                            QString::number(qHash(i), 16)};
    return report::writeSheet(path, rows, report::SheetMarginsMm{}, error);
}

} // namespace

class TestSafeSave : public QObject {
    Q_OBJECT
private slots:
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void settingsFileFailureIsTold();
};

void TestSafeSave::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Writer>("write");
    QTest::newRow("report template") << QStringLiteral("发货单.prt") << Writer(writeTemplate);
    QTest::newRow("ini file") << QStringLiteral("frmBasItem.ini") << Writer(writeIni);
    QTest::newRow("spreadsheet export") << QStringLiteral("报表.xlsx") << Writer(writeExport);
}

void TestSafeSave::failedWriteKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(Writer, write);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(write(path, false, &error), qPrintable(error));
    const QByteArray old = readAll(path);
    QVERIFY(!old.isEmpty());

    bool ok = true;
    {
        DiskAlmostFull full(rlim_t(old.size()) + 64);
        ok = write(path, true, &error);
    }
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    // With room again the new version replaces the old one.
    QVERIFY2(write(path, true, &error), qPrintable(error));
    QVERIFY(readAll(path).size() > old.size());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestSafeSave::settingsFileFailureIsTold()
{
    QTemporaryDir dir;
    setInstallDir(dir.path());
    RecordingDialogHost host;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    IniFile ini;
    ini.setValue(QStringLiteral("软件设置"), QStringLiteral("列表天数"), QStringLiteral("60"));
    QVERIFY(SaveIniFile(ini, path));
    QVERIFY(host.shown.isEmpty());
    for (int i = 0; i < 400; ++i)
        ini.setValue(QStringLiteral("软件设置"), QStringLiteral("键%1").arg(i), QStringLiteral("值"));
    bool saved = true;
    {
        DiskAlmostFull full(1024);
        saved = SaveIniFile(ini, path);
    }
    QVERIFY(!saved);
    QCOMPARE(host.shown.size(), 1);
    QVERIFY2(host.lastMessage().startsWith(QStringLiteral("文件未能保存: ") + QDir::toNativeSeparators(path)),
             qPrintable(host.lastMessage()));
    IniFile back;
    QVERIFY(back.load(path));
    QCOMPARE(back.value(QStringLiteral("软件设置"), QStringLiteral("列表天数")), QStringLiteral("60"));
    QVERIFY(!back.contains(QStringLiteral("软件设置"), QStringLiteral("键0")));
}

QTEST_MAIN(TestSafeSave)
#include "tst_safesave.moc"
