#pragma once
#include <QList>
#include <QString>

namespace sp {

class Database;
class DBGrid;
class IniFile;

// The per-computer layout files of the "Column" folder: one ini file per
// form, named after the form ("frmBasItem.ini").
QString columnDir();
QString columnIniPath(const QString& formName);

// Column widths of a grid from the section of its name, in column order.
// A missing or non-numeric width ends the loading of that grid: the columns
// from there on keep their designed widths (a column added after the file
// was written must not shift the widths of the others). Returns the number
// of columns set.
int loadGridWidths(const IniFile& ini, const QString& section, DBGrid& grid);
void saveGridWidths(IniFile& ini, const QString& section, const DBGrid& grid);

// The longest prefix of the text whose GBK encoding fits into maxBytes bytes,
// never splitting a character. Stored layout captions are counted in GBK
// bytes, the encoding the older clients and the column width were made for:
// twelve Chinese characters become ten under a limit of 20 bytes.
QString cutToGbkBytes(const QString& text, int maxBytes);
inline constexpr int kLayoutValueBytes = 20;

// One admSetting row of a form's stored layout.
struct LayoutRow {
    QString component;
    QString cmpType;  // "TLabel" or "TWinControl"
    QString property; // "caption", "top" or "left"
    QString value;
    bool operator==(const LayoutRow&) const = default;
};
inline const QString kLabelType = QStringLiteral("TLabel");
inline const QString kWinControlType = QStringLiteral("TWinControl");

QList<LayoutRow> loadLayout(Database& db, const QString& formKey);
// Replaces the form's rows by these in one transaction; captions are cut to
// the stored width.
void storeLayout(Database& db, const QString& formKey, const QList<LayoutRow>& rows);
void resetLayout(Database& db, const QString& formKey);

} // namespace sp
