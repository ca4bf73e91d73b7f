#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// The report texts as administrators write them: placeholder words that the
// condition dialog fills in, and the binding of those words as values so that
// whatever a user types can only ever be a value.
namespace sp::reports {

// Which condition rows a report text asks for.
struct PlaceholderUse {
    bool period = false;   // "期间"
    bool dates = false;    // "开始日期" or "截止日期"
    bool customer = false; // ":客户"
    bool provider = false; // ":供应商" (only when there is no ":客户")
    bool itemCode = false; // ":品号"
    bool itemName = false; // ":品名"
    bool itemSpec = false; // ":型号"
    bool free = false;     // "^label^"
    QString freeLabel;

    bool any() const
    {
        return period || dates || customer || provider || itemCode || itemName || itemSpec || free;
    }
};

PlaceholderUse scanPlaceholders(const QString& text);

// The date choices of the condition dialog, in its order.
enum class DateChoice { Given = 0, All = 1, UpTo = 2 };

// What the user entered in the condition dialog (or on the command line).
struct Conditions {
    DateChoice dateChoice = DateChoice::Given;
    QDate begin;
    QDate end;
    QDate period;
    QString partner;
    QString itemCode;
    QString itemName;
    QString itemSpec;
    QString free;
};

// A text with its values taken out: pieces.size() == values.size() + 1, a
// value between every two pieces. Rendered with "?" or "$n" per backend.
struct BoundText {
    QStringList pieces{QString()};
    QVariantList values;
    QString conditions; // "日期范围:…" and the partner and free texts, for the print-out

    QString render(bool dollarMarkers) const;
    // The text with each value shown as a quoted literal, for messages and logs only.
    QString display() const;
    // Appends a plain text piece or a value.
    void addText(const QString& text) { pieces.last() += text; }
    void addValue(const QVariant& v)
    {
        values.append(v);
        pieces.append(QString());
    }
    void append(const BoundText& other);
};

// The bounds the date choice gives: "全部" 1900-01-01 to 2099-01-01, "截至"
// from 1900-01-01 to the end given.
QDate effectiveBegin(const Conditions& c);
QDate effectiveEnd(const Conditions& c);

// The report text with its placeholder words bound. A quoted literal holding
// placeholder words becomes one value: the literal with the words replaced
// (every 开始日期, 截止日期, :客户, :供应商; the first :期间, :品号, :品名,
// :型号 and ^label^ of the whole text). A word outside quotes becomes a value
// of its own. Dates are bound as "yyyy-MM-dd", the form dates are stored in,
// so that they compare with stored dates; the period as "yyyyMM". baseTable,
// when given, replaces "#基本查询" outside quotes (a statistics text reading
// the base query's table). Nothing else of the text is touched.
BoundText bindPlaceholders(const QString& text, const PlaceholderUse& use, const Conditions& c,
                           const QString& baseTable = {});

// "日期范围:2024年01月01日～2024年01月31日", "日期范围:无限制", …
QString dateRangeText(const Conditions& c);

} // namespace sp::reports
