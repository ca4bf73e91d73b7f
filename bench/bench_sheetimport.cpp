// The spreadsheet import of a 100,000-row item sheet (written by libxlsxwriter,
// with shared strings) on SQLite and (with SUANPAN_TEST_PG_URI set)
// PostgreSQL. Prints the time to read and check every row, the time to
// commit them, and the process's peak resident memory before and after.
// Targets: read and checked under 10 s, committed under 20 s.
#include "accountdb/AccountDb.h"
#include "admin/SheetImport.h"
#include "admin/XlsxReader.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <xlsxwriter.h>

using namespace sp;

namespace {

// Number of data rows below the header row; the printed figures and the "B%" count refer to it.
constexpr int kRows = 100000;

// This process's processor time: on a shared machine it says what the
// import costs when the wall clock says how busy the others are.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Adds user and system time, seconds and microseconds apart. For example, 1 s 250000 µs of
    // user time and 0 s 900000 µs of system time give 2.15 s.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kilobytes, so this is megabytes. The peak never falls, so the later
    // figures can only show growth.
    return u.ru_maxrss / 1024;
}

void writeSheet(const QString& path)
{
    // Names are built from these word lists and repeat, so the shared string table holds many
    // reused entries.
    const char* const words[] = {"不锈钢", "螺丝", "轴承", "电阻", "电容",
                                 "开关",   "电源", "插座", "电线", "阀门"};
    const char* const types[] = {"0101", "0102", "0103", "0201", "0202", "0301", "0302", "04"};
    const char* const units[] = {"个", "箱", "件", "台"};
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "货品");
    const char* header[] = {"货品编号", "货品名称", "型号规格", "货品分类", "单位",
                            "默认仓库", "最小库存", "最大库存", "条形码"};
    for (int c = 0; c < 9; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
    for (int r = 1; r <= kRows; ++r) {
        // Codes are "B" plus seven digits (r = 42 gives "B0000042"), unique per row and all
        // matching the "B%" count in run().
        const QByteArray code = QByteArray("B") + QByteArray::number(r).rightJustified(7, '0');
        // Row 123 is named words[3] + words[2] + "123", since 123 % 997 is 123.
        const QByteArray name =
            QByteArray(words[r % 10]) + words[(r / 10) % 10] + QByteArray::number(r % 997);
        const QByteArray spec = "M" + QByteArray::number(r);
        worksheet_write_string(ws, lxw_row_t(r), 0, code.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, name.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, spec.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, types[r % 8], nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, units[r % 4], nullptr);
        // Odd rows name the store by code and even rows by name, so both ways of naming a store
        // are checked.
        worksheet_write_string(ws, lxw_row_t(r), 5, r % 2 ? "01" : "配件仓", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 6, r % 5, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 7, 100 + r % 50, nullptr);
        // The barcode is "69" followed by 1000000000 + r; r = 1 gives "691000000001".
        worksheet_write_string(ws, lxw_row_t(r), 8,
                               QByteArray("69" + QByteArray::number(1000000000LL + r)).constData(), nullptr);
    }
    // Nothing is written to the file until the workbook is closed.
    workbook_close(wb);
}

void run(const QString& backend, const QString& file)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    // The import runs as the Admin employee, looked up by code in the freshly initialized
    // database.
    const BillUser admin{
        db->scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt(),
        QStringLiteral("系统管理员"), QStringLiteral("2026-12-13"), true};
    sheetimport::Definition def;
    def.code = QStringLiteral("B");
    def.target = QStringLiteral("货品资料");
    const QStringList fields{
        QStringLiteral("货品编号"), QStringLiteral("货品名称"), QStringLiteral("型号规格"),
        QStringLiteral("货品分类"), QStringLiteral("单位"),     QStringLiteral("默认仓库"),
        QStringLiteral("最小库存"), QStringLiteral("最大库存"), QStringLiteral("条形码")};
    // Sheet columns are numbered from 1 in header order, each mapped to the field of the same
    // name.
    for (int i = 0; i < fields.size(); ++i)
        def.columns.append({i + 1, fields[i], {}});
    // Taken before prepare(), so the first figure is the peak before any import work.
    const long before = peakMegabytes();
    QElapsedTimer t;
    t.start();
    double cpu = cpuSeconds();
    const sheetimport::Preview p = sheetimport::prepare(*db, def, file, {}, admin);
    const double readSecs = t.nsecsElapsed() / 1e9;
    const double readCpu = cpuSeconds() - cpu;
    // On a failed preview it prints the message count and the first message, and skips the commit
    // and its figures.
    if (!p.ok()) {
        std::printf("%s: %d messages, first: %s\n", qPrintable(backend), p.messageCount,
                    qPrintable(p.messages.value(0)));
        return;
    }
    const long afterRead = peakMegabytes();
    t.restart();
    cpu = cpuSeconds();
    const sheetimport::Result r = sheetimport::commit(*db, p, admin);
    const double commitSecs = t.nsecsElapsed() / 1e9;
    const double commitCpu = cpuSeconds() - cpu;
    const qint64 written =
        db->scalar(QStringLiteral("select count(*) from BasItem where fCode like 'B%'")).toLongLong();
    std::printf(
        "%-10s read and checked %d rows: %6.2f s, %.2f s processor (target < 10 s); committed %d (%lld "
        "in the table): %6.2f s, %.2f s processor here (target < 20 s); peak memory %ld MB before, %ld MB "
        "after reading, %ld MB after commit\n",
        qPrintable(backend), p.rowCount, readSecs, readCpu, r.inserted, written, commitSecs, commitCpu,
        before, afterRead, peakMegabytes());
    // Flushed so each backend's line appears before the next backend starts its run.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("items.xlsx"));
    QElapsedTimer t;
    t.start();
    writeSheet(file);
    std::printf("wrote %d rows (%lld bytes) in %.2f s\n", kRows, QFile(file).size(), t.nsecsElapsed() / 1e9);
    // The reader alone, for the share of the reading in the figures below.
    t.restart();
    xlsx::Reader reader(file);
    qint64 cells = 0;
    // The callback only counts cells and returns true for each row, so this times the reader
    // without any checking or database work.
    reader.readSheet({}, [&](int, const QList<xlsx::Cell>& row) {
        cells += row.size();
        return true;
    });
    std::printf("read alone: %lld cells in %.2f s%s\n", cells, t.nsecsElapsed() / 1e9,
                reader.ok() ? "" : qPrintable(QStringLiteral(" (%1)").arg(reader.error())));
    for (const QString& b : test::backends())
        run(b, file);
    return 0;
}
