#pragma once
#include <QDateTime>
#include <QString>

namespace sp::report {

// Number and date formatting with the masks that templates carry in their
// DisplayFormat ("0.00", "#,##0.00", "yyyy-mm-dd", "yyyy年mm月dd日" ...).
// Templates were written for these mask languages, so they are reproduced
// here rather than mapped onto Qt's own.

// General format with 15 significant digits: "1234.5", "0.001", "1E20".
QString floatToStr(double value);

// Numeric mask: "0" and "#" digit placeholders, "." decimal point, ","
// thousands grouping, "E+00" scientific, quoted literals, up to three sections
// "positive;negative;zero". An empty mask gives floatToStr(). Rounding is half
// away from zero on the value's 15-digit decimal form, so 2.675 gives "2.68".
QString formatFloat(const QString& mask, double value);

// Date mask: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zzz am/pm,
// "m" right after an hour meaning minutes, "/" and ":" the date and time
// separators ("-" and ":"), quoted literals. An empty mask gives the short
// date, followed by the time when the time is not midnight.
QString formatDateTime(const QString& mask, const QDateTime& value);

// Parses a plain decimal number ("-12.5", "1e3", " 7 "). Thousands separators
// are not accepted. Returns false when the text is not a number.
bool textToFloat(const QString& text, double* value);

// Rounds to the given number of decimals, half away from zero, on the value's
// 15-digit decimal form (so 0.285 rounds to 0.29, not 0.28).
double roundDecimal(double value, int decimals);

} // namespace sp::report
