#pragma once
#include <QString>
#include <stdexcept>

namespace sp::report {

// Raised by TSmpExprCalc when CanRaiseError is set and a factor is invalid.
class ExprError : public std::runtime_error {
public:
    explicit ExprError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The small arithmetic calculator behind detail expressions such as
// 细表.fQty*细表.fPrice once the field values have been pasted in. It accepts
// what template authors actually type: blanks and "=" are ignored, doubled
// signs are collapsed, "2(3+4)" multiplies, "50%" is a half. Assigning the
// expression evaluates it at once.
class TSmpExprCalc {
public:
    enum ErrorCode { Overflow = 0, InvalidExpression = 1, UnknownError = 2 };

    void setExpression(const QString& text);
    QString expression() const { return m_expression; }
    // The text as it is parsed after normalisation.
    QString normalised() const { return m_text; }

    void setFormatStr(const QString& mask) { m_formatStr = mask; }
    QString formatStr() const { return m_formatStr; }
    void setCanRaiseError(bool on) { m_canRaiseError = on; }
    bool canRaiseError() const { return m_canRaiseError; }

    double result() const { return m_result; }
    // The result with FormatStr ("0.00" when empty).
    QString resultText() const;

    bool hasError() const { return m_error; }
    int errorCode() const { return m_errorCode; }
    int errorPosition() const { return m_errorPos; }
    QString errorMessage() const;

    // The normalisation rules on their own (blanks, signs, implicit products).
    static QString normalise(const QString& text);

private:
    void nextChar();
    double expr();
    double term();
    double factor();
    void fail(int code);

    QString m_expression;
    QString m_text;
    QString m_formatStr;
    bool m_canRaiseError = false;
    int m_pos = 0;
    QChar m_ch;
    bool m_error = false;
    int m_errorCode = 0;
    int m_errorPos = 0;
    double m_result = 0;
};

} // namespace sp::report
