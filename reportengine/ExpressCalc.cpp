/*
 * Implements a recursive-descent calculator over doubles. setExpression stores the text,
 * normalises it and resets the parser state, then evaluates through expr, term and factor, which
 * share the cursor m_pos and m_ch. Errors are marked in member fields or thrown. A zero divisor,
 * an invalid factor or a non-finite result leave a result of 0. An unclosed bracket keeps the
 * partial value.
 */
#include "reportengine/ExpressCalc.h"
#include "reportengine/prFormat.h"

#include <cmath>

namespace sp::report {

namespace {

bool isOp(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/');
}

bool isDigitOrPoint(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

} // namespace

QString TSmpExprCalc::normalise(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('='))
            s += c;
    if (s.startsWith(QLatin1Char('+')))
        s.remove(0, 1);
    // A leading minus becomes a subtraction from 0, because factor does not accept a sign.
    if (s.startsWith(QLatin1Char('-')))
        s.prepend(QLatin1Char('0'));
    // The rules repeat until nothing changes, since one pass can leave a new pair. For example,
    // "1---2" becomes "1+-2", and the next pass makes it "1-2".
    for (bool changed = true; changed;) {
        const QString before = s;
        s.replace(QLatin1String("+-"), QLatin1String("-"));
        s.replace(QLatin1String("--"), QLatin1String("+"));
        s.replace(QLatin1String("++"), QLatin1String("+"));
        s.replace(QLatin1String("-+"), QLatin1String("-"));
        changed = s != before;
    }

    s = s.trimmed();
    // Adjacent brackets multiply.
    s.replace(QLatin1String(")("), QLatin1String(")*("));
    QString t;
    t.reserve(s.size() * 2);
    for (int i = 0; i < s.size(); ++i) {
        t += s[i];
        if (i + 1 < s.size()) {
            const QChar a = s[i];
            const QChar b = s[i + 1];
            // A number touching a bracket multiplies too, so "2(3+4)" becomes "2*(3+4)" and
            // "(1+2)3" becomes "(1+2)*3".
            if ((isDigitOrPoint(a) && b == QLatin1Char('(')) || (a == QLatin1Char(')') && isDigitOrPoint(b)))
                t += QLatin1Char('*');
        }
    }
    // Of two adjacent operators the second wins ("3*-2" is read as "3-2"); the
    // last two characters are never looked at.
    for (int i = int(t.size()) - 3; i >= 0; --i)
        if (isOp(t[i]) && isOp(t[i + 1]))
            t.remove(i, 1);
    return t;
}

void TSmpExprCalc::setExpression(const QString& text)
{
    m_expression = text;
    m_text = normalise(text);
    m_pos = 0;
    m_error = false;
    m_errorCode = 0;
    m_errorPos = 0;
    m_result = 0;
    // A null QChar stands for the end of the text here and in nextChar.
    m_ch = m_text.isEmpty() ? QChar() : m_text[0];

    bool zeroDivide = false;
    double v = 0;
    try {
        v = expr();
    } catch (const std::domain_error&) {
        zeroDivide = true;
    }
    // An unclosed bracket sets the error flag without a code, so its partial value is kept. An
    // ExprError thrown from fail is not caught here and leaves the result at 0.
    if (zeroDivide || !std::isfinite(v) || (m_error && m_errorCode == InvalidExpression))
        v = 0;
    m_result = v;
}

void TSmpExprCalc::nextChar()
{
    ++m_pos;
    m_ch = m_pos < m_text.size() ? m_text[m_pos] : QChar();
}

void TSmpExprCalc::fail(int code)
{
    m_error = true;
    m_errorCode = code;
    // The reported position is 1-based.
    m_errorPos = m_pos + 1;
    if (m_canRaiseError)
        throw ExprError(QStringLiteral("Expression: %1 invalid at position %2!").arg(m_text).arg(m_errorPos));
}

double TSmpExprCalc::expr()
{
    double v = term();
    while (m_ch == QLatin1Char('+') || m_ch == QLatin1Char('-')) {
        const QChar op = m_ch;
        nextChar();
        const double t = term();
        v = op == QLatin1Char('+') ? v + t : v - t;
    }
    return v;
}

double TSmpExprCalc::term()
{
    // Once an error is set, term and factor return 0, so the remaining loops end without reading
    // further.
    if (m_error)
        return 0;
    double v = factor();
    while (m_ch == QLatin1Char('*') || m_ch == QLatin1Char('/')) {
        const QChar op = m_ch;
        nextChar();
        const double f = factor();
        if (op == QLatin1Char('*')) {
            v *= f;
        } else {
            // A zero divisor throws, and setExpression turns that into a result of 0.
            if (f == 0)
                throw std::domain_error("division by zero");
            v /= f;
        }
    }
    return v;
}

double TSmpExprCalc::factor()
{
    if (m_error)
        return 0;
    if (m_ch == QLatin1Char('(')) {
        nextChar();
        const double v = expr();
        if (m_ch == QLatin1Char(')'))
            nextChar();
        else
            m_error = true; // the value so far stands; what follows counts as 0
        return v;
    }
    if (!m_ch.isNull() && isDigitOrPoint(m_ch)) {
        const int start = m_pos;
        while (!m_ch.isNull() && isDigitOrPoint(m_ch))
            nextChar();
        bool ok = false;
        // Text such as "1.2.3" fails to convert. The error position then points at the start of
        // the number.
        double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok) {
            m_pos = start;
            fail(InvalidExpression);
            return 0;
        }
        // A trailing percent sign divides the number by 100, so "50%" gives 0.5.
        if (m_ch == QLatin1Char('%')) {
            v /= 100;
            nextChar();
        }
        return v;
    }
    fail(InvalidExpression);
    return 0;
}

QString TSmpExprCalc::resultText() const
{
    // The value is formatted with formatFloat, using the mask set through setFormatStr or "0.00"
    // when none is set.
    return formatFloat(m_formatStr.isEmpty() ? QStringLiteral("0.00") : m_formatStr, m_result);
}

QString TSmpExprCalc::errorMessage() const
{
    switch (m_errorCode) {
    case Overflow:
        return QStringLiteral("Expression Overflow.");
    case InvalidExpression:
        return QStringLiteral("Invalid Expression.");
    default:
        return QStringLiteral("Unknown Error :(.");
    }
}

} // namespace sp::report
