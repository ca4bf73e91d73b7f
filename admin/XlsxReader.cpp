/*
 * Reads .xlsx workbooks as a stream. minizip walks the zip container through callbacks over a
 * QIODevice, and the nested Part class unpacks each XML part 64 KiB at a time into a
 * QXmlStreamReader. Opening a Reader reads several parts into Impl, one part at a time and in this
 * order: the package relations, the workbook's sheet list, the styles (to learn which cell styles
 * are dates) and the shared strings. readSheet then walks one worksheet part, builds Cell values
 * from the shared strings and the date styles, and hands each non-empty row to a callback.
 * Failures end as a message in m_error, checked through ok().
 */
#include "admin/XlsxReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVector>
#include <QXmlStreamReader>
#include <cmath>
#include <unzip.h>

namespace sp::xlsx {

namespace {

// The %1 takes a part name, a part name with the XML parser's message, or a short reason such as
// there being no sheets.
const QString kDamaged = QStringLiteral("文件已损坏或不是 Excel 工作簿(.xlsx)：%1");

// minizip reads through these, so a file and bytes in memory take the same road.
voidpf ioOpen(voidpf opaque, const void*, int)
{
    // The opaque pointer is the QIODevice itself, so the stream that minizip passes to every other
    // callback is that device, and the file name handed to unzOpen2_64 is never used.
    return opaque;
}
uLong ioRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), qint64(size));
    // A read error from the device reaches minizip as zero bytes read.
    return n < 0 ? 0 : uLong(n);
}
uLong ioWrite(voidpf, voidpf, const void*, uLong)
{
    // The device is opened read-only, so a write reports that nothing was written.
    return 0;
}
ZPOS64_T ioTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}
long ioSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* dev = static_cast<QIODevice*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = dev->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = dev->size();
    const qint64 target = base + qint64(offset);
    // The first test runs on the unsigned offset before the cast can wrap it. An offset of 2^64−1
    // would become -1 as qint64, and with SEEK_END the target would be size−1, which passes the
    // range test. Any target outside 0..size gives -1.
    if (offset > ZPOS64_T(dev->size()) || target < 0 || target > dev->size())
        return -1;
    return dev->seek(target) ? 0 : -1;
}
int ioClose(voidpf, voidpf)
{
    // The device belongs to Impl, so minizip's close leaves it alone.
    return 0;
}
int ioError(voidpf, voidpf)
{
    return 0;
}

// Number formats 14-22 and the East Asian 27-36 and 50-58 are dates or times.
bool builtinDateFormat(int id)
{
    // Besides the ranges named above, ids 45 to 47 also count as dates or times. A custom numFmt
    // with the same id is looked up first, in readStyles.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A custom format is a date when, outside quoted text, escapes and brackets,
// it has a day, month, year, hour or second part.
bool customDateFormat(const QString& code)
{
    // "yyyy-mm-dd" returns true at the first 'y'. "[Red]0.00" returns false because its letters
    // are inside brackets. "0\"d\"" returns false because the d is quoted. "[h]:mm" returns true
    // through the m after the bracket.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
            ++i;
        else if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dDmMyYhHsS").contains(c))
            return true;
    }
    return false;
}

QDateTime fromSerial(double serial, bool date1904)
{
    // Negative, infinite and NaN serials, and those above the upper bound, give an invalid
    // QDateTime, and readSheet then keeps the cell a Number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)
        return {};
    double days = std::floor(serial);
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (days < 60)
        base = QDate(1899, 12, 31); // before the year 1900's false 29 February
    else
        base = QDate(1899, 12, 30);
    // The fraction of the day becomes milliseconds: serial 1.5 in the 1900 system gives 43200000
    // ms, which is 1900-01-01 12:00:00.
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    // Rounding can produce a full day, for example from a fraction of 0.9999999999. That rolls
    // into the next date at 00:00 instead of handing 86400000 ms to QTime.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    return QDateTime(base.addDays(qint64(days)), QTime(0, 0).addMSecs(int(ms)));
}

} // namespace

QString Cell::display() const
{
    switch (type) {
    case Empty:
        return {};
    case Text:
    case Error:
        return text;
    case Bool:
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Date:
        return dateTime.time() == QTime(0, 0) ? dateTime.date().toString(QStringLiteral("yyyy-MM-dd"))
                                              : dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case Number:
        // Whole values under 1e15 print without a decimal point (3.0 gives "3"). Everything else
        // uses 15 significant digits, so 0.1 gives "0.1" and 1e15 gives "1e+15".
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    return {};
}

int columnIndex(const QString& letters)
{
    // Names longer than three letters are refused, which keeps n far from int overflow; the
    // largest accepted name, "ZZZ", gives 18277.
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        // Base 26 with digits 1 to 26: "AB" gives 1*26 + 2 = 28, which is returned as 27. Lower
        // case is accepted through toUpper.
        n = n * 26 + (u - u'A' + 1);
    }
    return n - 1;
}

QString columnName(int index)
{
    QString s;
    // Reverses columnIndex. Index 27 gives n = 28, which yields 'B' from 27 % 26; then n = 1
    // yields 'A', so the result is "AB". A negative index gives an empty string.
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// State shared by Reader::open and readSheet. readWorkbook fills it once, and afterwards readSheet
// only reads it.
struct Reader::Impl {
    // Owns the device that the zip callbacks read through, so it must outlive zip.
    std::unique_ptr<QIODevice> device;
    unzFile zip = nullptr;
    Limits limits;
    // Shared strings in part order; the index stored in an "s" cell picks its position here.
    QStringList shared;
    // One flag per cellXfs xf, in document order. A cell's s attribute indexes this to decide
    // whether its number is a date.
    QVector<bool> dateStyle;
    bool date1904 = false;
    QHash<QString, QString> sheetPath; // sheet name -> part name
    // Sheet names in workbook order; readSheet uses the first one when given an empty name.
    QStringList sheetOrder;

    ~Impl()
    {
        // The destructor body runs before the members are destroyed, so minizip is closed while
        // the device it reads is still alive.
        if (zip)
            unzClose(zip);
    }

    // One part of the package, unpacked piece by piece into the XML reader.
    class Part {
    public:
        // Part borrows the Impl's single zip handle. minizip keeps one current entry per handle,
        // so only one Part may be open at a time.
        Part(Impl& impl) : m(impl) {}
        ~Part()
        {
            // Closes only an entry that is still open, since feed already closes it at the end of
            // the data.
            if (m_open)
                unzCloseCurrentFile(m.zip);
        }
        // False when the part is missing (error() empty) or cannot be opened.
        bool open(const QString& name)
        {
            // The 2 asks minizip for a case-insensitive name match. A missing entry returns false
            // with error() empty, which callers treat as an absent optional part.
            if (unzLocateFile(m.zip, QFile::encodeName(name).constData(), 2) != UNZ_OK)
                return false;
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(m.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(m.zip) != UNZ_OK) {
                m_error = kDamaged.arg(name);
                return false;
            }
            m_open = true;
            m_name = name;
            return true;
        }
        QXmlStreamReader::TokenType next()
        {
            // The XML reader only sees the bytes fed so far, so a premature-end error means more
            // input is needed: a chunk is fed and the read retried. When the data runs out or
            // feeding fails, the part is reported damaged with the parser's message, unless feed
            // already set a more specific error.
            for (;;) {
                const QXmlStreamReader::TokenType t = xml.readNext();
                if (t != QXmlStreamReader::Invalid)
                    return t;
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_eof &&
                    m_error.isEmpty() && feed())
                    continue;
                if (m_error.isEmpty())
                    m_error = kDamaged.arg(m_name + QStringLiteral(" ") + xml.errorString());
                return QXmlStreamReader::Invalid;
            }
        }
        bool atEnd() const { return xml.atEnd() && m_error.isEmpty(); }
        const QString& error() const { return m_error; }
        QXmlStreamReader xml;

        // The text of the current element up to its end, child elements' text
        // included unless they are phonetic guides.
        QString elementText(qint64 maxChars)
        {
            // Called just after a start element. depth starts at 1, and the loop ends having
            // consumed the matching end element. skip holds the depth of an rPh element so its
            // text is dropped until it closes; <si><t>ab</t><rPh><t>x</t></rPh></si> gives "ab".
            // Returns empty with error() set when parsing fails or the text exceeds maxChars.
            QString s;
            int depth = 1, skip = 0;
            while (depth > 0) {
                const auto t = next();
                if (t == QXmlStreamReader::Invalid)
                    return {};
                if (t == QXmlStreamReader::StartElement) {
                    ++depth;
                    if (xml.name() == u"rPh" && !skip)
                        skip = depth;
                } else if (t == QXmlStreamReader::EndElement) {
                    if (skip == depth)
                        skip = 0;
                    --depth;
                } else if (t == QXmlStreamReader::Characters && !skip) {
                    s += xml.text();
                    if (s.size() > maxChars) {
                        m_error = QStringLiteral("工作表中的文字太长，不能导入");
                        return {};
                    }
                }
            }
            return s;
        }

    private:
        bool feed()
        {
            // Each call reads at most 64 KiB into a stack buffer and copies it into the XML
            // reader.
            char buf[65536];
            const int n = unzReadCurrentFile(m.zip, buf, sizeof buf);
            if (n < 0) {
                m_error = kDamaged.arg(m_name);
                return false;
            }
            // Zero bytes marks the end of the entry, which is closed here; minizip reports a
            // failed CRC check on that close. Returning false leaves next() to report the document
            // as incomplete.
            if (n == 0) {
                m_eof = true;
                m_open = false;
                if (unzCloseCurrentFile(m.zip) != UNZ_OK)
                    m_error = kDamaged.arg(m_name);
                return false;
            }
            // Counts unpacked bytes, so an entry that expands hugely is stopped once it passes
            // maxPartBytes, before that chunk reaches the parser.
            m_total += n;
            if (m_total > m.limits.maxPartBytes) {
                m_error = QStringLiteral("文件太大，不能导入(%1 超过 %2 MB)")
                              .arg(m_name)
                              .arg(m.limits.maxPartBytes / (1024 * 1024));
                return false;
            }
            xml.addData(QByteArray(buf, n));
            return true;
        }
        Impl& m;
        QString m_name;
        QString m_error;
        qint64 m_total = 0;
        bool m_open = false;
        bool m_eof = false;
    };

    static QString resolve(const QString& base, const QString& target)
    {
        // A leading slash means the package root; any other target is relative to base. Base "xl/"
        // with "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and cleanPath folds "../"
        // steps.
        if (target.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(target.mid(1));
        return QDir::cleanPath(base + target);
    }

    // Relationship ids to their part names, from a .rels part.
    QString readRels(const QString& relsName, const QString& base, QHash<QString, QString>& out,
                     QString* officeDocument = nullptr)
    {
        // A missing rels part returns an empty error and leaves out untouched. A repeated Id
        // replaces the earlier entry in out.
        Part p(*this);
        if (!p.open(relsName))
            return p.error();
        while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
            if (p.xml.isStartElement() && p.xml.name() == u"Relationship") {
                const auto a = p.xml.attributes();
                const QString target = resolve(base, a.value(QLatin1String("Target")).toString());
                out.insert(a.value(QLatin1String("Id")).toString(), target);
                if (officeDocument && a.value(QLatin1String("Type")).endsWith(u"/officeDocument"))
                    *officeDocument = target;
            }
        }
        return p.error();
    }

    QString readWorkbook()
    {
        QHash<QString, QString> rootRels;
        QString workbook;
        // The root relations sit at the package root, so base is empty; the officeDocument
        // relation names the workbook part.
        QString err = readRels(QStringLiteral("_rels/.rels"), {}, rootRels, &workbook);
        if (!err.isEmpty())
            return err;
        if (workbook.isEmpty())
            workbook = QStringLiteral("xl/workbook.xml");
        // Workbook "xl/workbook.xml" gives dir "xl/" and relations "xl/_rels/workbook.xml.rels"; a
        // workbook at the root gives an empty dir.
        const QString dir = QFileInfo(workbook).path() == QLatin1String(".")
                                ? QString()
                                : QFileInfo(workbook).path() + QLatin1Char('/');
        QHash<QString, QString> rels;
        err = readRels(dir + QStringLiteral("_rels/") + QFileInfo(workbook).fileName() +
                           QStringLiteral(".rels"),
                       dir, rels);
        if (!err.isEmpty())
            return err;
        QString sharedName, stylesName;
        {
            // The package's own relations name the shared strings and styles.
            Part p(*this);
            // The same rels part is opened a second time, now for relation types. If it is
            // missing, no styles or shared strings are read.
            if (p.open(dir + QStringLiteral("_rels/") + QFileInfo(workbook).fileName() +
                       QStringLiteral(".rels"))) {
                while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
                    if (!p.xml.isStartElement() || p.xml.name() != u"Relationship")
                        continue;
                    const auto a = p.xml.attributes();
                    const QString target = resolve(dir, a.value(QLatin1String("Target")).toString());
                    if (a.value(QLatin1String("Type")).endsWith(u"/sharedStrings"))
                        sharedName = target;
                    else if (a.value(QLatin1String("Type")).endsWith(u"/styles"))
                        stylesName = target;
                }
            }
        }
        // One part is open at a time: the workbook is read to its end first.
        err = readSheetList(workbook, rels);
        if (!err.isEmpty())
            return err;
        // Reached also when the workbook relations are missing, because then no sheet id resolves.
        if (sheetOrder.isEmpty())
            return kDamaged.arg(QStringLiteral("没有工作表"));
        // Styles and shared strings are optional. Without styles no number becomes a date; without
        // shared strings every "s" cell fails in readSheet.
        if (!stylesName.isEmpty()) {
            err = readStyles(stylesName);
            if (!err.isEmpty())
                return err;
        }
        if (!sharedName.isEmpty())
            return readShared(sharedName);
        return {};
    }

    QString readSheetList(const QString& workbook, const QHash<QString, QString>& rels)
    {
        Part p(*this);
        if (!p.open(workbook))
            return p.error().isEmpty() ? kDamaged.arg(workbook) : p.error();
        while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
            if (!p.xml.isStartElement())
                continue;
            const auto a = p.xml.attributes();
            if (p.xml.name() == u"workbookPr") {
                const auto v = a.value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (p.xml.name() == u"sheet") {
                QString id;
                // The relation id is a namespaced attribute. Matching the local name "id" finds it
                // whatever prefix the file binds, which a lookup by qualified name would miss.
                for (const QXmlStreamAttribute& at : a)
                    if (at.name() == u"id")
                        id = at.value().toString();
                const QString name = a.value(QLatin1String("name")).toString();
                // Sheets whose id has no relation are dropped, and a repeated name keeps its first
                // part.
                if (rels.contains(id) && !sheetPath.contains(name)) {
                    sheetPath.insert(name, rels.value(id));
                    sheetOrder << name;
                }
            }
        }
        return p.error();
    }

    QString readStyles(const QString& name)
    {
        Part p(*this);
        if (!p.open(name))
            return p.error();
        // Maps a numFmt id to its date flag. numFmt elements must come before cellXfs in the part
        // for their ids to be known when each xf is classified.
        QHash<int, bool> custom;
        bool inXfs = false;
        while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
            // inXfs is true only inside cellXfs, so xf elements under cellStyleXfs are not counted
            // and the indexes match the cells' s attributes.
            if (p.xml.isEndElement() && p.xml.name() == u"cellXfs")
                inXfs = false;
            if (!p.xml.isStartElement())
                continue;
            const auto a = p.xml.attributes();
            if (p.xml.name() == u"numFmt")
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              customDateFormat(a.value(QLatin1String("formatCode")).toString()));
            else if (p.xml.name() == u"cellXfs")
                inXfs = true;
            else if (inXfs && p.xml.name() == u"xf") {
                if (dateStyle.size() >= 65536)
                    return kDamaged.arg(QStringLiteral("样式太多"));
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                dateStyle.append(custom.contains(id) ? custom.value(id) : builtinDateFormat(id));
            }
        }
        return p.error();
    }

    QString readShared(const QString& name)
    {
        Part p(*this);
        if (!p.open(name))
            return p.error();
        // Each string costs its length plus one, so even empty strings use up the budget; the
        // remainder goes to elementText. With a limit of 10, "abc" leaves 6 for the rest.
        qint64 chars = 0;
        while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
            if (p.xml.isStartElement() && p.xml.name() == u"si") {
                const QString s = p.elementText(limits.maxSharedStringChars - chars);
                if (!p.error().isEmpty())
                    break;
                chars += s.size() + 1;
                shared << s;
            }
        }
        return p.error();
    }
};

Reader::Reader(const QString& path, const Limits& limits) : d(std::make_unique<Impl>())
{
    d->limits = limits;
    const QFileInfo fi(path);
    // The suffix is checked before the file is opened; open repeats the check by content.
    if (fi.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        m_error = QStringLiteral("不能导入 Excel 97-2003 工作簿(.xls)，请另存为 .xlsx");
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        m_error =
            QStringLiteral("文件“%1”无法打开：%2").arg(QDir::toNativeSeparators(path), file->errorString());
        return;
    }
    open(std::move(file), fi.fileName());
}

// The buffer is opened read-only, and the display name is empty.
Reader::Reader(const QByteArray& bytes, const Limits& limits) : d(std::make_unique<Impl>())
{
    d->limits = limits;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    open(std::move(buffer), {});
}

Reader::~Reader() = default;

void Reader::open(std::unique_ptr<QIODevice> device, const QString&)
{
    // The size check comes before any read, so an oversized file never reaches minizip.
    if (device->size() > d->limits.maxFileBytes) {
        m_error =
            QStringLiteral("文件太大，不能导入(超过 %1 MB)").arg(d->limits.maxFileBytes / (1024 * 1024));
        return;
    }
    // peek leaves the position unchanged for minizip. Content that starts with these eight bytes
    // gets the same message as the .xls suffix, which covers byte input and files under another
    // name.
    const QByteArray magic = device->peek(8);
    if (magic.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) {
        m_error = QStringLiteral("不能导入 Excel 97-2003 工作簿(.xls)，请另存为 .xlsx");
        return;
    }
    // The device moves into Impl before its pointer becomes io.opaque, so that pointer stays valid
    // as long as zip does.
    d->device = std::move(device);
    zlib_filefunc64_def io{};
    io.zopen64_file = ioOpen;
    io.zread_file = ioRead;
    io.zwrite_file = ioWrite;
    io.ztell64_file = ioTell;
    io.zseek64_file = ioSeek;
    io.zclose_file = ioClose;
    io.zerror_file = ioError;
    io.opaque = d->device.get();
    d->zip = unzOpen2_64("", &io);
    if (!d->zip) {
        m_error = kDamaged.arg(QStringLiteral("不是 zip 文件"));
        return;
    }
    // m_sheetNames is filled only on success, so a failed open lists no sheets.
    m_error = d->readWorkbook();
    if (m_error.isEmpty())
        m_sheetNames = d->sheetOrder;
}

bool Reader::readSheet(const QString& sheet, const std::function<bool(int, const QList<Cell>&)>& onRow)
{
    // After any earlier failure this returns false at once and keeps the old message.
    if (!ok())
        return false;
    const QString name = sheet.isEmpty() ? d->sheetOrder.value(0) : sheet;
    if (!d->sheetPath.contains(name)) {
        m_error = QStringLiteral("工作表“%1”不存在").arg(name);
        return false;
    }
    Impl::Part p(*d);
    if (!p.open(d->sheetPath.value(name))) {
        m_error = p.error().isEmpty() ? kDamaged.arg(d->sheetPath.value(name)) : p.error();
        return false;
    }
    const Limits& lim = d->limits;
    QList<Cell> cells;
    // rowNo and col carry the position for row and c elements without an r attribute.
    int rowNo = 0, col = -1;
    bool inData = false;
    const auto fail = [&](const QString& why) {
        m_error = kDamaged.arg(why);
        return false;
    };
    while (p.next() != QXmlStreamReader::Invalid && !p.xml.atEnd()) {
        if (p.xml.isEndElement()) {
            if (p.xml.name() == u"sheetData")
                inData = false;
            else if (inData && p.xml.name() == u"row") {
                // Trailing empty cells are trimmed and empty rows are never passed on. onRow
                // returning false ends the read as a success.
                while (!cells.isEmpty() && cells.constLast().isEmpty())
                    cells.removeLast();
                if (!cells.isEmpty() && !onRow(rowNo, cells))
                    return true;
            }
            continue;
        }
        if (!p.xml.isStartElement())
            continue;
        if (p.xml.name() == u"sheetData") {
            inData = true;
            continue;
        }
        if (!inData)
            continue;
        const auto a = p.xml.attributes();
        if (p.xml.name() == u"row") {
            const auto r = a.value(QLatin1String("r"));
            // A row without r follows the previous one; a row before any other gets 1.
            if (r.isEmpty())
                ++rowNo;
            else {
                bool good = false;
                rowNo = r.toInt(&good);
                if (!good || rowNo < 1)
                    return fail(QStringLiteral("行号“%1”").arg(r.toString()));
            }
            if (rowNo > lim.maxRows) {
                m_error = QStringLiteral("工作表的行数太多，不能导入(最多 %1 行)").arg(lim.maxRows);
                return false;
            }
            // Each row starts empty, and a cell without r then goes to column A.
            cells.clear();
            col = -1;
            continue;
        }
        if (p.xml.name() != u"c")
            continue;
        // The reference places the cell; without one it follows the last.
        const QStringView ref = a.value(QLatin1String("r"));
        // "C5" splits into letters "C", giving col 2, and digits 5. The row digits are only
        // validated, not compared with rowNo.
        if (ref.isEmpty())
            ++col;
        else {
            qsizetype i = 0;
            while (i < ref.size() && ref.at(i).isLetter())
                ++i;
            col = columnIndex(ref.left(i).toString());
            bool good = false;
            const int refRow = ref.mid(i).toInt(&good);
            if (col < 0 || !good || refRow < 1)
                return fail(QStringLiteral("单元格“%1”").arg(ref));
            // rowNo is still 0 only when a c appears before any row element.
            if (rowNo == 0)
                rowNo = refRow;
        }
        if (col >= lim.maxColumns) {
            m_error = QStringLiteral("工作表的列数太多，不能导入(最多 %1 列)").arg(lim.maxColumns);
            return false;
        }
        if (rowNo == 0)
            rowNo = 1;
        const QStringView type = a.value(QLatin1String("t"));
        // A missing s gives 0, so style 0 is still consulted for dates.
        const int style = a.value(QLatin1String("s")).toInt();
        Cell cell;
        QString value;
        bool hasValue = false;
        // The cell's children: the value, an inline string, a formula.
        for (int depth = 1; depth > 0;) {
            const auto t = p.next();
            if (t == QXmlStreamReader::Invalid)
                break;
            if (t == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (depth == 1 && p.xml.name() == u"v") {
                // maxSharedStringChars also caps any single value.
                value = p.elementText(lim.maxSharedStringChars);
                hasValue = true;
            } else if (depth == 1 && p.xml.name() == u"is") {
                value = p.elementText(lim.maxSharedStringChars);
                hasValue = true;
            } else
                ++depth;
        }
        // A parse or length error leaves the outer loop and is reported after it.
        if (!p.error().isEmpty())
            break;
        if (hasValue) {
            // The value is the shared string index: "3" picks shared[3], and an index outside the
            // list fails.
            if (type == u"s") {
                bool good = false;
                const int idx = value.trimmed().toInt(&good);
                if (!good || idx < 0 || idx >= d->shared.size())
                    return fail(QStringLiteral("单元格 %1%2 的共享文字").arg(columnName(col)).arg(rowNo));
                cell.type = Cell::Text;
                cell.text = d->shared.at(idx);
            } else if (type == u"inlineStr" || type == u"str") {
                cell.type = Cell::Text;
                cell.text = value;
            } else if (type == u"b") {
                cell.type = Cell::Bool;
                cell.number =
                    value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
            } else if (type == u"e") {
                cell.type = Cell::Error;
                cell.text = value;
            } else if (type == u"d") {
                cell.dateTime = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                cell.type = cell.dateTime.isValid() ? Cell::Date : Cell::Text;
                cell.text = value;
            } else {
                // No t, or any t not handled above, is parsed as a number, and a non-numeric value
                // fails. A date style turns the number into a Date, but when fromSerial refuses it
                // the cell stays a Number.
                bool good = false;
                cell.number = value.trimmed().toDouble(&good);
                if (!good || !std::isfinite(cell.number))
                    return fail(QStringLiteral("单元格 %1%2 的数值“%3”")
                                    .arg(columnName(col))
                                    .arg(rowNo)
                                    .arg(value.left(40)));
                cell.type = Cell::Number;
                cell.text = value.trimmed();
                if (style >= 0 && style < d->dateStyle.size() && d->dateStyle.at(style)) {
                    cell.dateTime = fromSerial(cell.number, d->date1904);
                    if (cell.dateTime.isValid())
                        cell.type = Cell::Date;
                }
            }
        }
        // Gaps between cells are filled with default Empty cells. A cell without a value still
        // takes its column, as Empty.
        if (cells.size() <= col)
            cells.resize(col + 1);
        cells[col] = cell;
    }
    if (!p.error().isEmpty()) {
        m_error = p.error();
        return false;
    }
    return true;
}

} // namespace sp::xlsx
