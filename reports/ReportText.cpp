/*
 * Turns an administrator's report text into a BoundText in which the condition values a user
 * enters are bound values, not SQL text. scanPlaceholders decides which condition rows the dialog
 * asks for. bindPlaceholders walks the text once, copying quoted names and comments unchanged. It
 * hands plain stretches and literals that contain placeholder words to a Binder, which finds the
 * words and adds what each replaced to a conditions caption. BoundText keeps pieces and values
 * interleaved, so it can be rendered with "?" or "$n" markers or shown with quoted literals for
 * messages.
 */
#include "reports/ReportText.h"

#include <QLocale>
#include <array>

namespace sp::reports {
namespace {

const QString kBegin = QStringLiteral("开始日期");
const QString kEnd = QStringLiteral("截止日期");
const QString kCustomer = QStringLiteral(":客户");
const QString kProvider = QStringLiteral(":供应商");
const QString kPeriod = QStringLiteral(":期间");
const QString kItemCode = QStringLiteral(":品号");
const QString kItemName = QStringLiteral(":品名");
const QString kItemSpec = QStringLiteral(":型号");
const QString kBaseTable = QStringLiteral("#基本查询");

// Returns the text between the first two carets, or everything after a lone caret. "a ^经办人^ b"
// gives "经办人", "x^abc" gives "abc", and no caret gives an empty string.
QString freeLabelOf(const QString& text)
{
    const qsizetype a = text.indexOf(QLatin1Char('^'));
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(QLatin1Char('^'), a + 1);
    return b < 0 ? text.mid(a + 1) : text.mid(a + 1, b - a - 1);
}

// One placeholder word, what it becomes and whether only its first
// occurrence in the whole text counts.
struct Word {
    QString word;
    QString value;
    bool firstOnly = false;
    // Set once the word is replaced. With firstOnly it hides the word from every later search,
    // because one Binder serves the whole bindPlaceholders call.
    bool used = false;
    QString conditionPrefix; // appended to the conditions text for each one replaced
};

// Replaces the placeholder words in a piece of text (a literal's content or a
// stretch of plain text). Plain stretches produce one value per word;
// literals one value for the whole literal.
class Binder {
public:
    // Date words are listed only when the text uses them; the partner, period and item words are
    // always listed and simply never match when unused. One partner value serves both :客户 and
    // :供应商.
    Binder(const PlaceholderUse& use, const Conditions& c)
    {
        const QDate b = effectiveBegin(c);
        const QDate e = effectiveEnd(c);
        const QString iso = QStringLiteral("yyyy-MM-dd");
        if (use.dates) {
            m_words.push_back({kBegin, b.toString(iso)});
            m_words.push_back({kEnd, e.toString(iso)});
        }
        const QString partner = c.partner.trimmed();
        m_words.push_back({kCustomer, partner, false, false, QStringLiteral(" 客户:") + partner});
        m_words.push_back({kProvider, partner, false, false, QStringLiteral(" 供应商:") + partner});
        // An unset period falls back to the current month, written as yyyyMM.
        const QDate period = c.period.isValid() ? c.period : QDate::currentDate();
        m_words.push_back({kPeriod, period.toString(QStringLiteral("yyyyMM")), true});
        m_words.push_back({kItemCode, c.itemCode.trimmed(), true});
        m_words.push_back({kItemName, c.itemName.trimmed(), true});
        m_words.push_back({kItemSpec, c.itemSpec.trimmed(), true});
        if (use.free) {
            const QString label = use.freeLabel;
            m_words.push_back({QLatin1Char('^') + label + QLatin1Char('^'), c.free.trimmed(), true, false,
                               QLatin1Char(' ') + label + QLatin1Char(':') + c.free.trimmed()});
        }
    }

    // Finds the next word at or after pos still to be replaced; -1 when none.
    qsizetype next(const QString& s, qsizetype pos, int* which) const
    {
        qsizetype best = -1;
        for (int i = 0; i < int(m_words.size()); ++i) {
            const Word& w = m_words[size_t(i)];
            if (w.firstOnly && w.used)
                continue;
            const qsizetype at = s.indexOf(w.word, pos);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                *which = i;
            }
        }
        return best;
    }

    Word& word(int i) { return m_words[size_t(i)]; }

    QString conditions;

private:
    std::vector<Word> m_words;
};

} // namespace

QString BoundText::render(bool dollarMarkers) const
{
    // pieces starts with one element, so first() is valid even with no values.
    QString out = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // The $ markers count from 1 in the order of values, the numbering PostgreSQL uses for
        // parameters.
        out += dollarMarkers ? QStringLiteral("$%1").arg(i) : QStringLiteral("?");
        out += pieces.at(i);
    }
    return out;
}

QString BoundText::display() const
{
    QString out = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString v = values.at(i - 1).toString();
        // Embedded quotes are doubled, so the shown literal reads as SQL; the result is only
        // displayed.
        v.replace(QLatin1Char('\''), QStringLiteral("''"));
        out += QLatin1Char('\'') + v + QLatin1Char('\'') + pieces.at(i);
    }
    return out;
}

void BoundText::append(const BoundText& other)
{
    // The other text's first piece joins this text's last piece, which keeps pieces one longer
    // than values after the append.
    pieces.last() += other.pieces.first();
    for (qsizetype i = 1; i < other.pieces.size(); ++i) {
        values.append(other.values.at(i - 1));
        pieces.append(other.pieces.at(i));
    }
}

PlaceholderUse scanPlaceholders(const QString& text)
{
    PlaceholderUse u;
    // Tests "期间" without the colon, so any occurrence of the word asks for the period row.
    u.period = text.contains(QStringLiteral("期间"));
    u.dates = text.contains(kBegin) || text.contains(kEnd);
    u.customer = text.contains(kCustomer);
    // With both words present, only the customer row is asked for; the binder still replaces :供应商
    // with the same partner value.
    u.provider = !u.customer && text.contains(kProvider);
    u.itemCode = text.contains(kItemCode);
    u.itemName = text.contains(kItemName);
    u.itemSpec = text.contains(kItemSpec);
    // Any caret turns on the free row, labelled from the first caret pair.
    u.free = text.contains(QLatin1Char('^'));
    if (u.free)
        u.freeLabel = freeLabelOf(text);
    return u;
}

QDate effectiveBegin(const Conditions& c)
{
    // All and UpTo start at 1900-01-01; Given uses the entered begin, or today when it is unset.
    if (c.dateChoice == DateChoice::All || c.dateChoice == DateChoice::UpTo)
        return QDate(1900, 1, 1);
    return c.begin.isValid() ? c.begin : QDate::currentDate();
}

QDate effectiveEnd(const Conditions& c)
{
    // Only All uses the fixed end; UpTo and Given take the entered end, or today.
    if (c.dateChoice == DateChoice::All)
        return QDate(2099, 1, 1);
    return c.end.isValid() ? c.end : QDate::currentDate();
}

QString dateRangeText(const Conditions& c)
{
    const QString f = QStringLiteral("yyyy年MM月dd日");
    switch (c.dateChoice) {
    case DateChoice::All:
        return QStringLiteral("日期范围:无限制");
    case DateChoice::UpTo:
        return QStringLiteral("日期范围:截至") + effectiveEnd(c).toString(f);
    case DateChoice::Given:
        break;
    }
    return QStringLiteral("日期范围:") + effectiveBegin(c).toString(f) + QStringLiteral("～") +
           effectiveEnd(c).toString(f);
}

BoundText bindPlaceholders(const QString& text, const PlaceholderUse& use, const Conditions& c,
                           const QString& baseTable)
{
    BoundText out;
    Binder binder(use, c);
    // The caption starts with the date range only when dates are asked for. Each replaced word
    // with a conditionPrefix then appends, e.g. " 客户:" plus the partner.
    if (use.dates)
        binder.conditions = dateRangeText(c);

    // Replaces the words of s; for a literal the whole result is one value,
    // for plain text each word is a value of its own. Returns whether any
    // word was found.
    const auto substitute = [&binder](const QString& s, bool literal, BoundText& into) {
        QString replaced;
        bool any = false;
        qsizetype pos = 0;
        int which = -1;
        for (qsizetype at = binder.next(s, pos, &which); at >= 0; at = binder.next(s, pos, &which)) {
            Word& w = binder.word(which);
            w.used = true;
            any = true;
            if (!w.conditionPrefix.isEmpty())
                binder.conditions += w.conditionPrefix;
            if (literal) {
                replaced += s.mid(pos, at - pos) + w.value;
            } else {
                into.addText(s.mid(pos, at - pos));
                into.addValue(w.value);
            }
            // Searching resumes after the replaced word in s, so a value that itself contains a
            // placeholder word is never replaced again.
            pos = at + w.word.size();
        }
        if (literal) {
            replaced += s.mid(pos);
            // Callers pass only literals in which next() found a word, so a literal that reaches
            // here always holds at least one replacement.
            into.addValue(replaced);
        } else {
            into.addText(s.mid(pos));
        }
        return any;
    };

    const qsizetype n = text.size();
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype upTo) {
        QString plain = text.mid(plainStart, upTo - plainStart);
        // "#基本查询" is replaced in plain stretches before the word search, so the table name is
        // written into the SQL, not bound.
        if (!baseTable.isEmpty())
            plain.replace(kBaseTable, baseTable);
        substitute(plain, false, out);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        const QChar la = i + 1 < n ? text.at(i + 1) : QChar();
        if (ch == QLatin1Char('\'')) {
            // A literal, with its doubled quotes.
            qsizetype j = i + 1;
            QString content;
            // Reads up to the closing quote, turning each '' into one quote. An unclosed literal
            // runs to the end, leaving j == n.
            while (j < n) {
                if (text.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && text.at(j + 1) == QLatin1Char('\'')) {
                        content += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                content += text.at(j);
                ++j;
            }
            int which = -1;
            // A literal without placeholder words stays in the plain stretch as written, quotes
            // included, because plainStart is not moved.
            if (binder.next(content, 0, &which) < 0) {
                i = j; // kept as written
                continue;
            }
            flushPlain(i);
            substitute(content, true, out);
            i = j;
            // The literal, quotes and all, has become a value marker; plain text resumes after the
            // closing quote.
            plainStart = j + 1;
        } else if (ch == QLatin1Char('"') || (ch == QLatin1Char('-') && la == QLatin1Char('-')) ||
                   (ch == QLatin1Char('/') && la == QLatin1Char('*'))) {
            // Quoted names and comments stay as written: a value marker in a
            // comment would leave a value without its place.
            qsizetype last = n - 1;
            if (ch == QLatin1Char('"')) {
                const qsizetype j = text.indexOf(QLatin1Char('"'), i + 1);
                last = j < 0 ? n - 1 : j;
            } else if (ch == QLatin1Char('-')) {
                const qsizetype j = text.indexOf(QLatin1Char('\n'), i);
                last = j < 0 ? n - 1 : j;
            } else {
                const qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
                last = j < 0 ? n - 1 : j + 1;
            }
            flushPlain(i);
            // These spans are copied verbatim, skipping both the #基本查询 replacement and the word
            // search.
            out.addText(text.mid(i, last - i + 1));
            i = last;
            plainStart = last + 1;
        }
    }
    flushPlain(n);
    out.conditions = binder.conditions;
    return out;
}

} // namespace sp::reports
