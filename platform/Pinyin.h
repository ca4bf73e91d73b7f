#pragma once
#include <QList>
#include <QPair>
#include <QString>

struct sqlite3;

// Pinyin initials, the mnemonic (助记码) of items, partners and employees.
//
// The account database offers the same computation as its own function
// GetPinyinS on both backends: on SQLite a C++ function registered on each
// connection, on PostgreSQL a function over two tables filled from the data
// below, so a mnemonic never depends on which backend computed it.
namespace sp::pinyin {

// Longest mnemonic produced: the width of the fAss columns.
inline constexpr int kMaxLength = 50;

// The initial of one Han character from its default reading ('\0' when the
// character has none, i.e. is no Han character ICU knows).
char initialOf(char32_t ch);

// Words whose polyphonic characters read otherwise than alone (银行 is
// yin-hang, not yin-xing), with their initials. Words are 2 or 3 characters.
const QList<QPair<QString, QString>>& words();

// Every Han character of the basic block with its initial, in code order.
QList<QPair<QString, QChar>> characterTable();

// The mnemonic of a text: Han characters give the initial of their reading
// (words of the table first, the longest match), ASCII letters and digits pass
// through upper-cased, anything else is left out. At most kMaxLength letters.
QString initials(const QString& text);

// Makes GetPinyinS(text) callable in SQL on a SQLite connection.
// Returns false when the function could not be registered.
bool registerSqliteFunction(sqlite3* handle);

} // namespace sp::pinyin
