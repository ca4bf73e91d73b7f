/*
 * Writes a GroupGridModel's rows to an .xlsx workbook with libxlsxwriter in constant-memory mode.
 * It reads either the PagedGridData in one forEachRow pass or the in-memory GridData through the
 * model's order(). First it builds one OutColumn per grouping and shown field found in the data,
 * with one shared lxw_format per distinct number format. Then newSheet writes the titles and
 * column headers, and each row is written cell by cell, with a new sheet started at the row limit.
 * Output goes to a ".part" file that is renamed over the target only after a clean close; a cancel
 * or an error removes it.
 */
#include "platform/GroupGridExport.h"

#include "platform/DbError.h"
#include "platform/GroupGrid.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <xlsxwriter.h>

namespace sp {
namespace {

// One output column: its index among the data's columns, its type, its cell format (null for text
// and for numbers without a display format) and the UTF-8 header label kept alive for the writer
// calls.
struct OutColumn {
    int col = -1;
    GridData::ColType type = GridData::ColType::Text;
    lxw_format* format = nullptr;
    QByteArray label;
};

// "yyyy-mm-dd[ hh:mm[:ss]]" as stored; false for anything else.
bool parseDate(const QString& s, lxw_datetime* dt)
{
    // Under 10 characters cannot hold "yyyy-mm-dd"; only the digit fields at offsets 0, 5 and 8
    // are read, the separators are not looked at.
    if (s.size() < 10)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    dt->year = s.mid(0, 4).toInt(&ok1);
    dt->month = s.mid(5, 2).toInt(&ok2);
    dt->day = s.mid(8, 2).toInt(&ok3);
    dt->hour = dt->min = 0;
    dt->sec = 0;
    // A year before 1900 is rejected; the day is only checked to lie in 1..31.
    if (!ok1 || !ok2 || !ok3 || dt->year < 1900 || dt->month < 1 || dt->month > 12 || dt->day < 1 ||
        dt->day > 31)
        return false;
    // Hours and minutes are read once the text reaches 16 characters ("yyyy-mm-dd hh:mm"), seconds
    // once it reaches 19; these parts are not checked, so non-digits give 0.
    if (s.size() >= 16) {
        dt->hour = s.mid(11, 2).toInt();
        dt->min = s.mid(14, 2).toInt();
        if (s.size() >= 19)
            dt->sec = s.mid(17, 2).toDouble();
    }
    return true;
}

} // namespace

GridExportResult exportGroupGridXlsx(const GroupGridModel& model, const QString& path,
                                     const GridExportOptions& options, QString* error)
{
    const GridData* data = model.gridData();
    const PagedGridData* paged = model.pagedData();
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return GridExportResult::Failed;
    };
    // Paged data takes precedence when it is set; otherwise the GridData must exist and be active.
    if (paged ? !paged->isActive() : !data || !data->isActive())
        return fail(QStringLiteral("没有可导出的数据"));

    const QByteArray tmpdir = QDir::tempPath().toLocal8Bit();
    lxw_workbook_options wo{};
    // In constant-memory mode each row is flushed once a later row is written, so cells must
    // arrive in increasing row order, which both passes below keep.
    wo.constant_memory = LXW_TRUE;
    wo.tmpdir = const_cast<char*>(tmpdir.constData());
    wo.use_zip64 = LXW_TRUE;
    // Written beside the target and moved over it at the end: a cancelled or
    // failed export leaves an earlier file of that name as it was.
    const QString part = path + QStringLiteral(".part");
    const QByteArray file = QFile::encodeName(part);
    lxw_workbook* wb = workbook_new_opt(file.constData(), &wo);
    if (!wb)
        return fail(QStringLiteral("无法创建文件 %1").arg(path));

    lxw_format* titleFmt = workbook_add_format(wb);
    format_set_font_size(titleFmt, 18);
    format_set_bold(titleFmt);
    lxw_format* subFmt = workbook_add_format(wb);
    format_set_font_size(subFmt, 12);
    lxw_format* headFmt = workbook_add_format(wb);
    format_set_bold(headFmt);
    format_set_align(headFmt, LXW_ALIGN_CENTER);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "yyyy-mm-dd");

    QList<OutColumn> cols;
    QHash<QString, lxw_format*> numFormats;
    // Grouping fields come first, in grouping order, then the shown fields.
    const QStringList fields = model.groupColumns() + model.shownFields();
    for (const QString& f : fields) {
        OutColumn oc;
        oc.col = paged ? paged->columnIndex(f) : data->columnIndex(f);
        // Fields missing from the data are dropped, so positions in cols, not in fields, are the
        // sheet's columns.
        if (oc.col < 0)
            continue;
        oc.type = paged ? paged->columnType(oc.col) : data->column(oc.col).type;
        oc.label = model.labelOf(f).toUtf8();
        if (oc.type == GridData::ColType::Date) {
            oc.format = dateFmt;
        } else if (oc.type == GridData::ColType::Number) {
            const QString nf = model.columnProps(f).format;
            if (!nf.isEmpty()) {
                // The reference creates a null entry the first time a format text is seen; two
                // columns formatted "0.00" then share one lxw_format.
                lxw_format*& fmt = numFormats[nf];
                if (!fmt) {
                    fmt = workbook_add_format(wb);
                    format_set_num_format(fmt, nf.toUtf8().constData());
                }
                oc.format = fmt;
            }
        }
        cols << oc;
    }
    // Dates repeat: each distinct text is parsed once.
    struct DateCache {
        // Both vectors are indexed by the column's dictionary index, so each distinct date text is
        // parsed at most once.
        std::vector<qint8> state; // 0 not yet parsed, 1 a date, 2 no date
        std::vector<lxw_datetime> value;
    };
    QHash<int, DateCache> dates;

    lxw_worksheet* ws = nullptr;
    lxw_row_t row = 0;
    // The first sheet gets the title in row 0, the subtitle in row 1 and headers in row 2; later
    // sheets put the headers in row 0. Data always starts on the row after the headers.
    auto newSheet = [&](bool first) {
        ws = workbook_add_worksheet(wb, nullptr);
        row = 0;
        if (first) {
            worksheet_set_row(ws, 0, LXW_DEF_ROW_HEIGHT * 1.6, titleFmt);
            worksheet_write_string(ws, 0, 0, options.title.toUtf8().constData(), titleFmt);
            worksheet_set_row(ws, 1, LXW_DEF_ROW_HEIGHT * 1.15, subFmt);
            worksheet_write_string(ws, 1, 0, options.subtitle.toUtf8().constData(), subFmt);
            row = 2;
        }
        // Columns beyond LXW_COL_MAX are left out here and in every row loop.
        for (int c = 0; c < cols.size() && c < LXW_COL_MAX; ++c) {
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                 cols.at(c).type == GridData::ColType::Text ? 14 : 12, nullptr);
            worksheet_write_string(ws, row, lxw_col_t(c), cols.at(c).label.constData(), headFmt);
        }
        ++row;
    };
    newSheet(true);

    bool cancelled = false;
    if (paged) {
        // One ordered pass over the database's rows: nothing but the row
        // being written is held.
        const qint64 total = paged->rowCount();
        qint64 pos = 0;
        QByteArray utf8;
        try {
            paged->forEachRow([&](const QVariantList& values) {
                // Progress is asked at positions 0, 4096, 8192 and so on; returning false from the
                // callback ends forEachRow.
                if (options.progress && pos % 4096 == 0 && !options.progress(pos, total)) {
                    cancelled = true;
                    return false;
                }
                // Reaching the worksheet row limit continues on a new sheet under the same
                // headers.
                if (row >= LXW_ROW_MAX)
                    newSheet(false);
                for (int c = 0; c < cols.size() && c < LXW_COL_MAX; ++c) {
                    const OutColumn& oc = cols.at(c);
                    // Row values are indexed by data column, not by output position.
                    const QVariant& v = values.at(oc.col);
                    if (v.isNull())
                        continue;
                    if (oc.type == GridData::ColType::Number) {
                        bool ok = false;
                        const double d = v.toDouble(&ok);
                        // A value in a number column that does not convert is left as an empty
                        // cell.
                        if (ok)
                            worksheet_write_number(ws, row, lxw_col_t(c), d, oc.format);
                        continue;
                    }
                    const QString text = v.toString();
                    lxw_datetime dt{};
                    // Date text that does not parse falls through and is written as a string.
                    if (oc.type == GridData::ColType::Date && parseDate(text, &dt)) {
                        worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, oc.format);
                        continue;
                    }
                    utf8 = text.toUtf8();
                    if (!utf8.isEmpty())
                        worksheet_write_string(ws, row, lxw_col_t(c), utf8.constData(), nullptr);
                }
                ++row;
                ++pos;
                return true;
            });
        } catch (const DbError& e) {
            // The workbook is closed before the part file is removed, and the database's message
            // becomes the error.
            workbook_close(wb);
            QFile::remove(part);
            return fail(e.message());
        }
        // A finished pass reports total of total once more.
        if (!cancelled && options.progress)
            options.progress(total, total);
    }
    const std::vector<int>& order = model.order();
    // Zero when paged, so this loop only runs for in-memory data.
    const qint64 total = paged ? 0 : qint64(order.size());
    for (qint64 pos = 0; pos < total; ++pos) {
        if (options.progress && pos % 4096 == 0 && !options.progress(pos, total)) {
            cancelled = true;
            break;
        }
        if (row >= LXW_ROW_MAX)
            newSheet(false);
        const int r = order[size_t(pos)];
        for (int c = 0; c < cols.size() && c < LXW_COL_MAX; ++c) {
            const OutColumn& oc = cols.at(c);
            const GridData::Column& dc = data->column(oc.col);
            if (oc.type == GridData::ColType::Number) {
                // NaN marks a missing number.
                const double v = dc.num[size_t(r)];
                if (!std::isnan(v))
                    worksheet_write_number(ws, row, lxw_col_t(c), v, oc.format);
                continue;
            }
            const int32_t i = dc.idx[size_t(r)];
            // A negative dictionary index means the cell has no value.
            if (i < 0)
                continue;
            if (oc.type == GridData::ColType::Date) {
                DateCache& cache = dates[oc.col];
                // The cache is sized to the column's dictionary on first use and reset if the
                // dictionary size differs.
                if (cache.state.size() != size_t(dc.dict.size())) {
                    cache.state.assign(size_t(dc.dict.size()), 0);
                    cache.value.assign(size_t(dc.dict.size()), lxw_datetime{});
                }
                if (cache.state[size_t(i)] == 0)
                    cache.state[size_t(i)] = parseDate(dc.dict.at(i), &cache.value[size_t(i)]) ? 1 : 2;
                if (cache.state[size_t(i)] == 1) {
                    worksheet_write_datetime(ws, row, lxw_col_t(c), &cache.value[size_t(i)], oc.format);
                    continue;
                }
            }
            // Text columns and date texts that did not parse are written from the data's stored
            // UTF-8.
            const QByteArray& text = data->utf8Of(oc.col, i);
            if (!text.isEmpty())
                worksheet_write_string(ws, row, lxw_col_t(c), text.constData(), nullptr);
        }
        ++row;
    }
    if (!paged && !cancelled && options.progress)
        options.progress(total, total);
    // Closing always runs, even after a cancel, so the workbook is freed before the part file is
    // deleted.
    const lxw_error closed = workbook_close(wb);
    if (cancelled) {
        QFile::remove(part);
        return GridExportResult::Cancelled;
    }
    if (closed != LXW_NO_ERROR) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件 %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed))));
    }
    // The old target is removed first because QFile::rename does not replace an existing file;
    // removal fails while another program holds it open.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(part);
        return fail(QStringLiteral("无法覆盖文件 %1，可能已被其他程序打开").arg(path));
    }
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    }
    return GridExportResult::Written;
}

} // namespace sp
