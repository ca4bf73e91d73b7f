/*
 * Builds XLSX workbooks in memory for the import tests, so each test controls the exact XML of
 * every part. workbookParts assembles the package: fixed relationship, workbook, style and
 * shared-string parts first, then one worksheet per sheet. sheetXml renders the rows and fills a
 * single shared-string list that spans all sheets. That list is only complete after the last
 * sheet, so the shared-strings part is built after the loop. zipParts deflates a part list into
 * archive bytes, workbook chains the two steps, and writeFile puts such bytes on disk for code
 * that opens a path.
 */
#pragma once
// Workbooks for the import tests, written part by part so a test can give
// exactly the XML it means (shared and inline strings, styles, references
// out of order, damage). Cells of a row are written in a little notation:
//   "text"      a shared string        "i:text"  an inline string
//   "n:12.5"    a number               "b:1"     a boolean
//   "d:45292"   a number in built-in date format 14
//   "c:45292"   a number in the custom date format "yyyy/m/d"
//   "e:#N/A"    an error               ""        no cell at all
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <zip.h>

namespace xlsxfix {

// One archive entry: its path inside the zip and its bytes. A test can edit, drop or reorder
// entries of a list from workbookParts before zipping it.
struct Part {
    QString name;
    QByteArray data;
};

// Writes each part in list order as a deflated entry of book.zip in a temporary directory, then
// reads the file back whole. Returns an empty array when the archive cannot be created.
inline QByteArray zipParts(const QList<Part>& parts)
{
    // The directory and the archive in it are deleted when dir goes out of scope, so the bytes
    // must be read back before this function returns.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("book.zip")));
    zipFile zf = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return {};
    for (const Part& p : parts) {
        // The zero-initialised info leaves every entry's date and attributes at zero.
        zip_fileinfo zi{};
        const QByteArray name = p.name.toUtf8();
        zipOpenNewFileInZip64(zf, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zf, p.data.constData(), unsigned(p.data.size()));
        zipCloseFileInZip(zf);
    }
    // The archive becomes a complete zip only after this call writes its central directory, so the
    // read below must come after it.
    zipClose(zf, nullptr);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// toHtmlEscaped replaces &, <, > and the double quote. That covers element text and the
// double-quoted attributes this fixture writes.
inline QByteArray escaped(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Turns a zero-based column index into spreadsheet letters in bijective base 26. For example, 0
// gives A and 25 gives Z. For 26, n = 27 gives A, then n = 1 gives another A, so the result is AA.
// For 27, n = 28 gives B, then A, so the result is AB.
inline QString columnName(int index)
{
    QString s;
    // Taking one off before both the remainder and the division is what turns 26 into Z instead of
    // carrying into a zero digit.
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

using Sheet = QPair<QString, QList<QStringList>>;

// The sheet XML of rows; shared strings are appended to shared.
inline QByteArray sheetXml(const QList<QStringList>& rows, QStringList& shared)
{
    QByteArray x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Row numbers are one-based. Every row is written, even one whose cells are all empty, which
    // gives an empty row element.
    for (int r = 0; r < rows.size(); ++r) {
        x += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& v = rows[r][c];
            // The column letter comes from the cell's position in the list, so an empty entry
            // leaves a gap, and the next cell keeps its own column.
            if (v.isEmpty())
                continue;
            const QByteArray ref = (columnName(c) + QString::number(r + 1)).toLatin1();
            // The two-character prefix is cut off for typed cells only. A shared string is stored
            // whole, so a shared text cannot begin with one of the prefixes.
            const QString body = v.mid(2);
            // The style indexes 1 and 2 point at the second and third entries of cellXfs in
            // workbookParts, so the two must change together.
            if (v.startsWith(QStringLiteral("n:")))
                x += "<c r=\"" + ref + "\"><v>" + escaped(body) + "</v></c>";
            else if (v.startsWith(QStringLiteral("d:")))
                x += "<c r=\"" + ref + "\" s=\"1\"><v>" + escaped(body) + "</v></c>";
            else if (v.startsWith(QStringLiteral("c:")))
                x += "<c r=\"" + ref + "\" s=\"2\"><v>" + escaped(body) + "</v></c>";
            else if (v.startsWith(QStringLiteral("b:")))
                x += "<c r=\"" + ref + "\" t=\"b\"><v>" + escaped(body) + "</v></c>";
            else if (v.startsWith(QStringLiteral("e:")))
                x += "<c r=\"" + ref + "\" t=\"e\"><v>" + escaped(body) + "</v></c>";
            else if (v.startsWith(QStringLiteral("i:")))
                x += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + escaped(body) + "</t></is></c>";
            else {
                // Shared strings are deduplicated by exact text, and the index runs across all
                // sheets. For example, the cells "a", "b", "a" get indexes 0, 1, 0.
                qsizetype i = shared.indexOf(v);
                if (i < 0) {
                    i = shared.size();
                    shared << v;
                }
                x += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
            }
        }
        x += "</row>";
    }
    x += "</sheetData></worksheet>";
    return x;
}

// Sheet n gets sheetId n, relationship rIdn and the part worksheets/sheetn.xml. The parts come out
// as content types, package rels, workbook, workbook rels, styles, shared strings, then the sheets
// in order.
inline QList<Part> workbookParts(const QList<Sheet>& sheets, bool date1904 = false)
{
    QStringList shared;
    QList<Part> parts;
    QByteArray book = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // With the flag set, the workbook declares the 1904 date system; without it, no workbookPr
    // element is written.
    if (date1904)
        book += "<workbookPr date1904=\"1\"/>";
    book += "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheets are rendered in order, so shared-string indexes are handed out in the order the cells
    // first appear across the workbook.
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        book +=
            "<sheet name=\"" + escaped(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts << Part{QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                      sheetXml(sheets[i].second, shared)};
    }
    book += "</sheets></workbook>";
    // The styles and shared-strings relationships use the ids rIdS and rIdT, which cannot collide
    // with the numbered sheet ids.
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>"
            "<Relationship Id=\"rIdT\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/></Relationships>";
    // The shared-strings part is written even when no cell uses one, as an sst element with no
    // entries.
    QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QString& s : shared)
        sst += "<si><t xml:space=\"preserve\">" + escaped(s) + "</t></si>";
    sst += "</sst>";
    // The cell style formats list date format 14 too: only cellXfs count.
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
        "<cellStyleXfs count=\"2\"><xf numFmtId=\"14\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
        "</styleSheet>";
    // Each prepend goes to the front, so these are added in reverse of their final order.
    parts.prepend(Part{QStringLiteral("xl/sharedStrings.xml"), sst});
    parts.prepend(Part{QStringLiteral("xl/styles.xml"), styles});
    parts.prepend(Part{QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    parts.prepend(Part{QStringLiteral("xl/workbook.xml"), book});
    parts.prepend(Part{QStringLiteral("_rels/.rels"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                       "Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                       "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // The content types part is an empty Types element, with no Default or Override entries.
    parts.prepend(Part{QStringLiteral("[Content_Types].xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    return parts;
}

// The zipped bytes of workbookParts, for tests that need no damage to single parts.
inline QByteArray workbook(const QList<Sheet>& sheets, bool date1904 = false)
{
    return zipParts(workbookParts(sheets, date1904));
}

// Writes the bytes to name inside dir and returns the full path. The file is closed when f is
// destroyed at return, so the bytes are in the file before the caller uses the path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace xlsxfix
