#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <stdexcept>

namespace sp::report {

// A failure while a report is generated: bad data, a bad template text or a
// calculator error. The run stops and reports it; the text says what was wrong.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The upper-case numeral of one digit: 零 壹 贰 叁 肆 伍 陆 柒 捌 玖.
QString upperDigit(int digit);

// An amount in words from its two-decimal text ("1234.56" gives
// 壹仟贰佰叁拾肆圆伍角陆分, "-3.00" gives 负叁圆整). Amounts of a trillion and
// more have no words here and raise ReportError, as does a text that is not a
// number.
QString amountInWords(const QString& fixed2Text);
// Same for a value: its "0.00" text in words.
QString amountInWordsOf(double value);

// 数支: the amount in cents as full-width digits behind "￥", padded on the
// left with full-width zeros to the width of the cheque field ("1234.56" gives
// ００００￥１２３４５６). The value is rounded to cents first. A negative value or
// a text that is not a number raises ReportError.
QString chequeDigits(const QString& argument);

// The built-in functions of template texts: 年 月 日 年N 月N 日N 数支 日期 时间
// 日期时间, written as NAME(ARGUMENT). Returns false, leaving *result alone,
// when the name is none of them.
bool builtInFunction(const QString& text, const QDateTime& now, QString* result);

// Page-number texts 第?页, 第?/N页, 第N-?页 (each also in square brackets) and
// ?/N for page `page` of `count`. Returns false when the text is none of them.
bool pageNumberText(const QString& text, int page, int count, QString* result);

// Column totals: "列合计(1)+(2)+10" over the page sums, "列累计(3)" over the
// running sums, optionally after one leading ASCII character such as "`".
enum class ColumnTotalKind { None, PageSum, RunningSum };
ColumnTotalKind columnTotalKind(const QString& text);
// Evaluates a column-total text strictly left to right; `column` gives the
// accumulator of a 0-based data-line position (0 outside 0..40). A zero
// divisor is skipped. A column number that is not an integer, or a trailing
// constant that is not a number, raises ReportError.
double columnTotalValue(const QString& text, const std::function<double(int)>& column);
// The displayed text: formatFloat(displayFormat), or the amount in words when
// the display format is "大写"; trimmed.
QString columnTotalText(const QString& text, const QString& displayFormat,
                        const std::function<double(int)>& column);

// A field value formatted for a cell by its display format: "大写..." gives
// the amount in words, another mask formatFloat, no mask the plain value.
QString formatNumberForCell(double value, const QString& displayFormat);

} // namespace sp::report
