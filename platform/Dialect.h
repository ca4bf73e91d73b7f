#pragma once
#include "platform/DbError.h"

#include <QString>

// The few places where SQLite and PostgreSQL truly differ. Everything else is
// written once in SQL both accept: "||" for joining texts, coalesce, length,
// limit, CREATE TEMPORARY TABLE ... AS SELECT, RETURNING.
//
// Dates are stored as texts, "yyyy-mm-dd" for days and "yyyy-mm-dd hh:mm:ss"
// for moments, on both backends; they compare and sort as texts.
namespace sp::dialect {

enum class DateStyle {
    Iso,     // yyyy-mm-dd        (120 cut to 10)
    Compact, // yyyymmdd          (112)
    Short,   // yymmdd            (12)
    Minute,  // yyyy-mm-dd hh:mm  (120 cut to 16)
    Second,  // yyyy-mm-dd hh:mm:ss
};

// SQL expression: the server's current local time as "yyyy-mm-dd hh:mm:ss".
QString now(Backend b);
// SQL expression: the server's current year as an integer.
QString currentYear(Backend b);
// SQL expression: the stored date text expr rendered in the style.
QString dateText(const QString& expr, DateStyle style);
// SQL expression: the date text expr moved by the integer expression days, as "yyyy-mm-dd".
QString addDays(Backend b, const QString& expr, const QString& days);
// Column type of an auto-numbered integer key (with PRIMARY KEY).
QString autoKey(Backend b);
// Column type of binary data (pictures, report templates).
QString blobType(Backend b);
// SQL expression converting a text expression to an integer (0 when it is no number).
QString toInteger(Backend b, const QString& expr);
// SQL expression converting any expression to text.
QString toText(Backend b, const QString& expr);
// ORDER BY term that sorts alike on both backends: NULL before every value
// (after them when descending), as SQLite does by itself; texts by code
// point (byCodePoint), as the grid sorts the texts it holds, which on
// PostgreSQL takes a collation (the database's own would put "a" beside "A"
// and pass over blanks).
QString orderTerm(Backend b, const QString& expr, bool byCodePoint, bool descending);
// SQL expression over the rows of a table read without a join, giving them
// in the order they were inserted, for a table only ever inserted into (a
// report's run table): SQLite's rowid; on PostgreSQL the place of the row,
// as a number.
QString insertionOrder(Backend b, const QString& alias);
// Creates a temporary table from a select; returns the statement.
QString createTempTableAs(const QString& name, const QString& select);
QString dropTempTable(Backend b, const QString& name);

// Appended to a select that must lock the rows it reads until the end of the
// transaction: "for update" on PostgreSQL; SQLite's write transaction already
// holds the whole database.
QString lockRows(Backend b);
// The same for rows that must not change (or be locked for update by
// another user) until the end of the transaction while others may read and
// share-lock them too: "for share" on PostgreSQL, nothing on SQLite.
QString shareRows(Backend b);

// A statement that keeps other writers out of the tables (a comma-separated
// list, taken in that order) until the end of the transaction while readers
// go on; empty on SQLite, whose write transaction already does.
QString lockTablesExclusive(Backend b, const QString& tables);

// LIKE patterns built from user text: "%", "_" and the escape character are
// taken literally. Use with "like ? escape '!'" (the clause below), which both
// backends read the same way; a backslash is then an ordinary character.
QString likeContains(const QString& text);
QString likeStartsWith(const QString& text);
inline constexpr const char* kLikeEscape = " escape '!'";

} // namespace sp::dialect

namespace sp {
// Table and column names that the code (never the user) supplies are
// written into SQL text; they must be plain identifiers. Throws DbError
// (Refused) otherwise.
const QString& checkedIdentifier(const QString& name);
bool isIdentifier(const QString& name);
} // namespace sp
