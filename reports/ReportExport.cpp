/*
 * Streams the rows of one run table, optionally narrowed by a where clause with bound values, into
 * a .csv or .xlsx file that is first written as "<path>.part". The session's forEachRow calls back
 * once per row. A shared tick counter reports progress every 5000 rows and lets the caller stop
 * the export, after which the part file is deleted. csvField, isNumber and storedDate decide how
 * each value is written in the two formats. Only after writing ends with no database error,
 * cancellation or file error is the target removed and the part file renamed onto it.
 */
#include "reports/ReportExport.h"

#include "reports/ReportSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <xlsxwriter.h>

namespace sp::reports {
namespace {

// Rows one worksheet holds. The first sheet spends three rows on title, subtitle and column titles
// and later sheets spend one, so the first sheet carries two fewer data rows.
constexpr lxw_row_t kSheetRows = 1048576;

// Accepts only a text value of 10 characters ("yyyy-MM-dd") or 19 characters ("yyyy-MM-dd
// hh:mm:ss") and fills dt from it. Non-text values are never dates, so numbers keep their numeric
// cells.
bool storedDate(const QVariant& v, lxw_datetime* dt)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    if (s.size() != 10 && s.size() != 19)
        return false;
    if (s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    dt->year = s.mid(0, 4).toInt(&ok1);
    dt->month = s.mid(5, 2).toInt(&ok2);
    dt->day = s.mid(8, 2).toInt(&ok3);
    // The time fields are zeroed first, so a date-only text leaves no stale hour, minute or second
    // in dt.
    dt->hour = dt->min = 0;
    dt->sec = 0;
    // The ok flags catch non-digits in the year, month and day slots, and the ranges turn away
    // values such as month 13 or day 0.
    if (!ok1 || !ok2 || !ok3 || dt->year < 1900 || dt->month < 1 || dt->month > 12 || dt->day < 1 ||
        dt->day > 31)
        return false;
    if (s.size() == 19) {
        dt->hour = s.mid(11, 2).toInt();
        dt->min = s.mid(14, 2).toInt();
        dt->sec = s.mid(17, 2).toDouble();
    }
    return true;
}

// Only the integral and floating meta-types count. Numeric text such as "12" stays text, and so
// does a bool.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A null value gives an empty field. A double is printed with the fewest digits that read back to
// the same value. A field holding a comma, quote, CR or LF is wrapped in quotes with its inner
// quotes doubled, so a"b,c becomes "a""b,c".
QString csvField(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString s = isNumber(v) && v.typeId() == QMetaType::Double
                    ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                    : v.toString();
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

} // namespace

// Returns true only once the target has been replaced. On any failure, error (when given) receives
// the reason and the part file is removed.
bool exportRunTable(ReportSession& session, const QString& table, const QString& path,
                    const ReportExportOptions& options, QString* error)
{
    const auto fail = [&](const QString& m) {
        if (error)
            *error = m;
        return false;
    };
    const QStringList cols = session.columns(table);
    // Writing beside the target keeps an existing file intact until the new one is complete. A
    // part file left from an earlier run is removed first.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    // options.where is appended as given; its "?" marks take options.values in order inside
    // forEachRow.
    QString select = QStringLiteral("select * from \"%1\"").arg(table);
    if (!options.where.isEmpty())
        select += QStringLiteral(" where ") + options.where;
    qint64 done = 0;
    bool stopped = false;
    // Runs once per written row, and returning false stops forEachRow. Progress is asked only at
    // multiples of 5000, so 12000 rows call it at 5000 and 10000. A false answer sets stopped,
    // which later turns the run into a cancellation.
    const auto tick = [&]() {
        ++done;
        if (options.progress && done % 5000 == 0 && !options.progress(done)) {
            stopped = true;
            return false;
        }
        return true;
    };

    // Only a ".csv" suffix, in any letter case, selects CSV; every other name is written as xlsx.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("无法创建文件 %1: %2").arg(path, f.errorString()));
        QStringList head;
        for (const QString& c : cols)
            head << csvField(c);
        // Column names also go through csvField, so a name holding a comma is quoted. Every line
        // ends with a bare LF.
        f.write(head.join(QLatin1Char(',')).toUtf8() + '\n');
        try {
            session.forEachRow(select, options.values, [&](const QVariantList& row) {
                QStringList fields;
                fields.reserve(row.size());
                for (const QVariant& v : row)
                    fields << csvField(v);
                f.write(fields.join(QLatin1Char(',')).toUtf8() + '\n');
                return tick();
            });
        } catch (const DbError& e) {
            f.close();
            QFile::remove(part);
            return fail(e.message());
        }
        f.close();
        // stopped is checked after close, so a cancelled export also loses its half-written part.
        if (f.error() != QFileDevice::NoError || stopped) {
            QFile::remove(part);
            return stopped ? fail(QStringLiteral("输出已取消")) : fail(f.errorString());
        }
    } else {
        // wo.tmpdir only points into this QByteArray, which must outlive the workbook. In
        // constant_memory mode the library flushes each row to temporary files as it goes, so
        // memory stays flat but rows must be written in ascending order, as they are here.
        // use_zip64 lets the archive grow past the 4 GB zip limit.
        const QByteArray tmpdir = QDir::tempPath().toLocal8Bit();
        lxw_workbook_options wo{};
        wo.constant_memory = LXW_TRUE;
        wo.tmpdir = const_cast<char*>(tmpdir.constData());
        wo.use_zip64 = LXW_TRUE;
        const QByteArray file = QFile::encodeName(part);
        lxw_workbook* wb = workbook_new_opt(file.constData(), &wo);
        if (!wb)
            return fail(QStringLiteral("无法创建文件 %1").arg(path));
        lxw_format* titleFmt = workbook_add_format(wb);
        format_set_bold(titleFmt);
        format_set_font_size(titleFmt, 18);
        lxw_format* subFmt = workbook_add_format(wb);
        format_set_font_size(subFmt, 12);
        lxw_format* headFmt = workbook_add_format(wb);
        format_set_bold(headFmt);
        lxw_format* dateFmt = workbook_add_format(wb);
        format_set_num_format(dateFmt, "yyyy-mm-dd");
        lxw_format* momentFmt = workbook_add_format(wb);
        format_set_num_format(momentFmt, "yyyy-mm-dd hh:mm:ss");
        QList<QByteArray> heads;
        for (const QString& c : cols)
            heads << c.toUtf8();

        lxw_worksheet* ws = nullptr;
        lxw_row_t row = 0;
        // Adds a worksheet and resets row. The first sheet gets the title at row 0 and the
        // subtitle at row 1, so its column titles land on row 2 and its data starts at row 3.
        // Later sheets put the column titles on row 0.
        const auto newSheet = [&](bool first) {
            ws = workbook_add_worksheet(wb, nullptr);
            row = 0;
            if (first) {
                worksheet_write_string(ws, 0, 0, options.title.toUtf8().constData(), titleFmt);
                worksheet_write_string(ws, 1, 0, options.subtitle.toUtf8().constData(), subFmt);
                row = 2;
            }
            for (qsizetype c = 0; c < heads.size(); ++c)
                worksheet_write_string(ws, row, lxw_col_t(c), heads.at(c).constData(), headFmt);
            ++row;
        };
        newSheet(true);
        try {
            session.forEachRow(select, options.values, [&](const QVariantList& values) {
                // Once row reaches kSheetRows the current sheet is full, and the row goes to a
                // fresh sheet under repeated column titles.
                if (row >= kSheetRows)
                    newSheet(false);
                for (qsizetype c = 0; c < values.size(); ++c) {
                    const QVariant& v = values.at(c);
                    // Null cells are left blank instead of being written as empty strings.
                    if (v.isNull())
                        continue;
                    lxw_datetime dt{};
                    // Numbers are tested first, so a numeric value is never read as a date. A
                    // 10-character date gets the day format and a 19-character one gets the
                    // date-time format.
                    if (isNumber(v))
                        worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
                    else if (storedDate(v, &dt))
                        worksheet_write_datetime(ws, row, lxw_col_t(c), &dt,
                                                 v.toString().size() == 10 ? dateFmt : momentFmt);
                    else
                        worksheet_write_string(ws, row, lxw_col_t(c), v.toString().toUtf8().constData(),
                                               nullptr);
                }
                ++row;
                return tick();
            });
        } catch (const DbError& e) {
            // The workbook is closed to release its handle and temporary files even though its
            // output is discarded.
            workbook_close(wb);
            QFile::remove(part);
            return fail(e.message());
        }
        // Closing writes the archive out, so write errors surface only here. A cancellation is
        // reported in preference to a close error.
        const lxw_error closed = workbook_close(wb);
        if (stopped) {
            QFile::remove(part);
            return fail(QStringLiteral("输出已取消"));
        }
        if (closed != LXW_NO_ERROR) {
            QFile::remove(part);
            return fail(
                QStringLiteral("无法写入文件 %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed))));
        }
    }
    // The old target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    }
    return true;
}

} // namespace sp::reports
