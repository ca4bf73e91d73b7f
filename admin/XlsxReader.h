#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;

// A streaming reader of .xlsx workbooks (the zip container through minizip,
// each part through QXmlStreamReader). Rows are handed out one by one, so a
// sheet of any length is read in memory bounded by its widest row and the
// shared strings. Damaged, hostile or oversized files end in a message,
// never in a crash or an unbounded allocation.
namespace sp::xlsx {

struct Cell {
    enum Type { Empty, Text, Number, Date, Bool, Error };
    Type type = Empty;
    QString text;       // Text and Error; the literal text of Number as stored
    double number = 0;  // Number, Date (the serial), Bool (0 or 1)
    QDateTime dateTime; // Date
    bool isEmpty() const { return type == Empty || (type == Text && text.isEmpty()); }
    // The cell as the user would read it: a whole number without ".0", a date
    // as yyyy-MM-dd (with the time when it has one), a boolean as TRUE/FALSE.
    QString display() const;
};

// Limits that keep a hostile file from taking the machine; tests lower them.
struct Limits {
    qint64 maxFileBytes = 256LL * 1024 * 1024; // the .xlsx itself
    qint64 maxPartBytes = 512LL * 1024 * 1024; // one part, unpacked
    qint64 maxSharedStringChars = 64LL * 1024 * 1024;
    int maxRows = 1048576;
    int maxColumns = 16384;
};

// "A" -> 0, "AB" -> 27; -1 for anything that is no column name.
int columnIndex(const QString& letters);
QString columnName(int index);

class Reader {
public:
    // Opens the workbook: its sheet list, shared strings and styles are read
    // here. ok() tells whether that worked, error() why not.
    explicit Reader(const QString& path, const Limits& limits = {});
    // The same from bytes in memory (the damage tests).
    explicit Reader(const QByteArray& bytes, const Limits& limits = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QStringList& sheetNames() const { return m_sheetNames; }

    // Streams the rows of the sheet (by name; empty: the first sheet). onRow
    // gets the row number as the sheet numbers it (1 for the first row) and
    // the cells by column (index 0 is column A), trailing empty cells left
    // out; rows without any cell are skipped. onRow returning false stops the
    // reading (a success). Returns false with error() set when the sheet
    // cannot be read to its end.
    bool readSheet(const QString& sheet, const std::function<bool(int row, const QList<Cell>& cells)>& onRow);

    struct Impl;

private:
    void open(std::unique_ptr<QIODevice> device, const QString& displayName);
    std::unique_ptr<Impl> d;
    QString m_error;
    QStringList m_sheetNames;
};

} // namespace sp::xlsx
