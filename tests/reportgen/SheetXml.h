/*
 * Reads the first worksheet of an .xlsx file and turns its XML into rows of cell texts. sheetXml
 * extracts the worksheet member through an unzip process, and sheetRows walks that text with three
 * regular expressions for rows, cells and values, placing each text by its row number and column
 * letters and padding skipped rows and columns with empty texts.
 */
#pragma once
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace sp::test {

// The first worksheet's XML of an .xlsx file, read with unzip.
inline QString sheetXml(const QString& xlsx)
{
    QProcess p;
    p.start(QStringLiteral("unzip"),
            {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    // Gives an empty text when unzip cannot start or does not finish within 30 s.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sheet's rows as texts per column (inline strings and numbers as
// written), empty cells as empty texts.
inline QList<QStringList> sheetRows(const QString& xml)
{
    QList<QStringList> rows;
    static const QRegularExpression rowRe(QStringLiteral("<row r=\"(\\d+)\"[^>]*>(.*?)</row>"));
    static const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+)(\\d+)\"[^>]*?(?:/>|>(.*?)</c>)"));
    static const QRegularExpression valueRe(QStringLiteral("<(?:v|t[^>]*)>(.*?)</(?:v|t)>"));
    auto it = rowRe.globalMatch(xml);
    while (it.hasNext()) {
        const auto m = it.next();
        const int r = m.captured(1).toInt();
        while (rows.size() < r)
            rows.append(QStringList());
        QStringList& row = rows[r - 1];
        auto ci = cellRe.globalMatch(m.captured(2));
        while (ci.hasNext()) {
            const auto c = ci.next();
            int col = 0;
            // Column letters read as base 26 with A as 1: AB gives 1 × 26 + 2 = 28.
            for (QChar ch : c.captured(1))
                col = col * 26 + (ch.unicode() - 'A' + 1);
            const auto v = valueRe.match(c.captured(3));
            QString text = v.hasMatch() ? v.captured(1) : QString();
            // &amp; is replaced last, so a cell holding &amp;lt; ends as &lt; rather than <.
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            while (row.size() < col)
                row.append(QString());
            row[col - 1] = text;
        }
    }
    return rows;
}

} // namespace sp::test
