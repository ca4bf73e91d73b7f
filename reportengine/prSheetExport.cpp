/*
 * Writes .xlsx worksheets through libxlsxwriter and exports decoded report pages into them. A
 * SheetWriter is used in this order: open, optionally setMargins, appendRow for each row, then
 * close. The workbook goes to a hidden reserved file beside the target and is renamed over the
 * target only when close succeeds; otherwise the destructor closes any open workbook and deletes
 * the reserved file. appendRow turns texts that look like plain or comma-grouped numbers into
 * numeric cells with a matching number format, and caches one format per mask.
 */
#include "reportengine/prSheetExport.h"
#include "reportengine/prPageStream.h"
#include "reportengine/prReport.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace sp::report {

struct SheetWriter::Impl {
    // Null before open and after close, and each method checks it before use.
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    // Holds the bytes options.tmpdir points at, so the pointer stays valid for as long as the
    // writer lives.
    QByteArray tmpdir;
    // One format per mask string, created on first use and reused by every later cell with that
    // mask.
    QHash<QString, lxw_format*> formats;
    // The workbook is written under a temporary name in the target's folder
    // and renamed over the target once complete, so an earlier export of the
    // same name survives a failed one.
    QString target;
    QString partial;
    // Calling it a second time does nothing, since the name is cleared.
    void dropPartial()
    {
        if (!partial.isEmpty())
            QFile::remove(partial);
        partial.clear();
    }
};

namespace {

QString lxwMessage(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// The number a text shows, and the mask that shows it the same way; false for
// any other text. Leading zeros ("007") stay text: they are codes.
bool numericCell(const QString& text, double* value, QString* mask)
{
    // Accepts "0", "12" and "-3.25"; refuses "007", "1.", ".5" and "+1".
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9]\\d*)(\\.(\\d+))?$"));
    // Needs exactly three digits after every comma: "1,234" and "12,345.6" match, "1234,5" does
    // not.
    static const QRegularExpression grouped(QStringLiteral("^-?[1-9]\\d{0,2}(,\\d{3})+(\\.(\\d+))?$"));
    auto m = plain.match(text);
    bool thousands = false;
    if (!m.hasMatch()) {
        m = grouped.match(text);
        if (!m.hasMatch())
            return false;
        thousands = true;
    }
    // More than 15 significant digits would not survive as a number.
    QString digits = text;
    digits.remove(QLatin1Char(',')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    while (digits.startsWith(QLatin1Char('0')) && digits.size() > 1)
        digits.remove(0, 1);
    if (digits.size() > 15)
        return false;
    bool ok = false;
    *value = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok)
        return false;
    // Group 3 holds the decimal digits in both patterns.
    const int decimals = int(m.captured(thousands ? 3 : 3).size());
    QString f = thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    *mask = (f == QLatin1String("0")) ? QString() : f;
    return true;
}

} // namespace

SheetWriter::SheetWriter() : d(std::make_unique<Impl>()) {}

SheetWriter::~SheetWriter()
{
    if (d->wb) {
        // An unfinished file is closed so the library frees its memory.
        workbook_close(d->wb);
        d->wb = nullptr;
    }
    d->dropPartial();
}

bool SheetWriter::open(const QString& path, QString* error)
{
    d->tmpdir = QDir::tempPath().toLocal8Bit();
    // constant_memory streams each row to disk as it is written, so rows must arrive in order.
    // zip64 lets the archive grow past the plain zip limits.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    const QFileInfo target(path);
    // The reserved file sits in the target's own folder, hidden by the leading dot, so the later
    // rename stays within one file system.
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
    // The reserved file must outlive reserve, because the workbook is written to that name.
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        if (error)
            *error = QStringLiteral("无法创建Xls文件 %1: %2").arg(path, reserve.errorString());
        return false;
    }
    d->target = target.absoluteFilePath();
    d->partial = reserve.fileName();
    // Closed before the library opens the same name for writing.
    reserve.close();
    const QByteArray file = QFile::encodeName(d->partial);
    d->wb = workbook_new_opt(file.constData(), &options);
    if (!d->wb) {
        d->dropPartial();
        if (error)
            *error = QStringLiteral("无法创建Xls文件 %1").arg(path);
        return false;
    }
    d->ws = workbook_add_worksheet(d->wb, nullptr);
    m_row = 0;
    // A missing worksheet fails without an error text; the open workbook is then left for close or
    // the destructor.
    return d->ws != nullptr;
}

void SheetWriter::setMargins(const SheetMarginsMm& m)
{
    // Before open or after close, margins are ignored.
    if (d->ws)
        worksheet_set_margins(d->ws, mmToInches(m.left), mmToInches(m.right), mmToInches(m.top),
                              mmToInches(m.bottom));
}

bool SheetWriter::appendRow(const QStringList& cells, QString* error)
{
    if (!d->ws)
        return false;
    // Past the library's last row the row is refused with a message, and m_row stays where it was.
    if (m_row >= LXW_ROW_MAX) {
        if (error)
            *error = QStringLiteral("导出的行数超过了工作表的上限 %1 行").arg(LXW_ROW_MAX);
        return false;
    }
    const lxw_row_t row = lxw_row_t(m_row);
    // Cells beyond the library's column limit are dropped without notice.
    for (int c = 0; c < cells.size() && c < LXW_COL_MAX; ++c) {
        const QString& text = cells[c];
        if (text.isEmpty())
            continue;
        lxw_error e;
        double value = 0;
        QString mask;
        if (numericCell(text, &value, &mask)) {
            lxw_format* fmt = nullptr;
            if (!mask.isEmpty()) {
                fmt = d->formats.value(mask);
                if (!fmt) {
                    fmt = workbook_add_format(d->wb);
                    format_set_num_format(fmt, mask.toUtf8().constData());
                    d->formats.insert(mask, fmt);
                }
            }
            e = worksheet_write_number(d->ws, row, lxw_col_t(c), value, fmt);
        } else {
            e = worksheet_write_string(d->ws, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
        if (e != LXW_NO_ERROR) {
            if (error)
                *error = QStringLiteral("写入第 %1 行第 %2 列时出错: %3")
                             .arg(m_row + 1)
                             .arg(c + 1)
                             .arg(lxwMessage(e));
            return false;
        }
    }
    // Only a fully written row is counted.
    ++m_row;
    return true;
}

bool SheetWriter::close(QString* error)
{
    // If the workbook was never opened or is already closed, this returns false with no error
    // text.
    if (!d->wb)
        return false;
    const lxw_error e = workbook_close(d->wb);
    // Cleared before the result is checked, so neither a second close nor the destructor closes
    // the workbook again.
    d->wb = nullptr;
    d->ws = nullptr;
    if (e != LXW_NO_ERROR) {
        d->dropPartial();
        if (error)
            *error = QStringLiteral("无法创建Xls文件: %1").arg(lxwMessage(e));
        return false;
    }
    // The reserved name was created private to this user; the export is an
    // ordinary document.
    QFile::setPermissions(d->partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // rename() replaces the target in one step; the old file stays until then.
    if (std::rename(QFile::encodeName(d->partial).constData(), QFile::encodeName(d->target).constData()) !=
        0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        d->dropPartial();
        if (error)
            *error = QStringLiteral("无法创建Xls文件 %1: %2").arg(d->target, why);
        return false;
    }
    // Cleared so the destructor does not delete the finished export.
    d->partial.clear();
    return true;
}

bool writeSheet(const QString& path, const QList<QStringList>& rows, const SheetMarginsMm& margins,
                QString* error)
{
    // On any early return the writer's destructor closes the workbook and deletes the reserved
    // file.
    SheetWriter w;
    if (!w.open(path, error))
        return false;
    w.setMargins(margins);
    for (const QStringList& r : rows)
        if (!w.appendRow(r, error))
            return false;
    return w.close(error);
}

bool exportPages(const PageSource& pages, int first, int last, const QString& path, QString* error)
{
    // If first is above last after clamping, no rows are written and an empty workbook is still
    // produced.
    first = std::max(first, 1);
    last = std::min(last, pages.count());
    SheetWriter w;
    if (!w.open(path, error))
        return false;
    bool marginsSet = false;
    // Reused for every page; each decode replaces its whole content.
    TPRClass page;
    for (int p = first; p <= last; ++p) {
        QString why;
        if (!TPRClass::decodePage(pages.page(p - 1), page, &why)) {
            if (error)
                *error = QStringLiteral("第 %1 页无法读取: %2").arg(p).arg(why);
            return false;
        }
        if (!marginsSet) {
            // Margins come from the first page only; the order left, top, right, bottom matches
            // the fields of SheetMarginsMm.
            const auto m = page.GetMargins(); // left, top, right, bottom
            w.setMargins({double(m[0]), double(m[1]), double(m[2]), double(m[3])});
            marginsSet = true;
        }
        for (const auto& line : page.Lines) {
            QStringList cells;
            cells.reserve(int(line->Cells.size()));
            for (const auto& c : line->Cells)
                cells << c->Text;
            if (!w.appendRow(cells, error))
                return false;
        }
    }
    return w.close(error);
}

QString exportPagesAndOpen(const PageSource& pages, int first, int last, QString* error)
{
    const QString path = defaultExportPath(QStringLiteral("报表"));
    QString why;
    if (!exportPages(pages, first, last, path, &why)) {
        if (error)
            *error = QStringLiteral("无法创建Xls文件，请确认是否安装EXCEL") + QLatin1Char('\n') + why;
        return {};
    }
    // The written path is returned whether or not the desktop manages to open the file.
    openWithDesktop(path);
    return path;
}

QString defaultExportPath(const QString& title)
{
    QString name = title.isEmpty() ? QStringLiteral("报表") : title;
    // Characters not allowed in Windows file names become "_", so the title "a/b" gives "a_b-",
    // then the time, then ".xlsx".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return QDir(QDir::tempPath())
        .filePath(name + QLatin1Char('-') +
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                  QStringLiteral(".xlsx"));
}

bool openWithDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace sp::report
