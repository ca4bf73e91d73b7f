#include "accountdb/StepBatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace sp::accountdb {
namespace {

// Each read's rows come back as one JSON text, a list of rows each a list of
// values in column order (json_each keeps the order of the columns).
const char* const kFunction = R"SQL(create or replace function spRunSteps(p_sql text[], p_mode integer[])
returns table (fStep integer, fRows text) language plpgsql volatile as $fn$
declare
    i integer;
    r text;
begin
    for i in 1 .. coalesce(array_length(p_sql, 1), 0) loop
        if p_mode[i] = 0 then
            execute p_sql[i];
        else
            execute 'with t as (' || p_sql[i] || ') select coalesce(json_agg(x.v), ''[]'')::text from '
                || '(select (select json_agg(e.value order by e.n) from json_each(row_to_json(t)) '
                || 'with ordinality as e(k, value, n)) as v from t) x' into r;
            fStep := i - 1;
            fRows := r;
            return next;
            if p_mode[i] = 2 and r = '[]' then
                return;
            end if;
        end if;
    end loop;
end
$fn$)SQL";

QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QList<QVariantList> parseRows(const QString& json)
{
    QList<QVariantList> out;
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    out.reserve(rows.size());
    for (const QJsonValue& r : rows) {
        QVariantList row;
        for (const QJsonValue& v : r.toArray())
            row << (v.isNull() || v.isUndefined() ? QVariant() : v.toVariant());
        out << row;
    }
    return out;
}

StepResults runEach(Database& db, const QList<Step>& steps)
{
    StepResults res;
    res.rows.resize(steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const Step& s = steps.at(i);
        if (s.mode == Step::Write) {
            db.exec(s.sql, s.params);
            continue;
        }
        res.rows[i] = db.rows(s.sql, s.params);
        if (s.mode == Step::ReadOrStop && res.rows.at(i).isEmpty()) {
            res.stoppedAt = i;
            break;
        }
    }
    return res;
}

StepResults runOnServer(Database& db, const QList<Step>& steps)
{
    QStringList texts;
    QStringList modes;
    for (const Step& s : steps) {
        // Connections refuse a server without standard_conforming_strings,
        // so the text goes in a plain literal with its quotes doubled; values
        // in it that carry backslashes are E'' literals of their own.
        texts << quoted(Database::inlineParameters(s.sql, s.params));
        modes << QString::number(int(s.mode));
    }
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fStep, fRows from spRunSteps(array[%1]::text[], array[%2]::integer[])")
                    .arg(texts.join(QStringLiteral(", ")), modes.join(QStringLiteral(", "))));
    StepResults res;
    res.rows.resize(steps.size());
    for (const QVariantList& row : r) {
        const int i = row.value(0).toInt();
        if (i < 0 || i >= steps.size())
            throw DbError(QStringLiteral("spRunSteps 返回了不存在的语句序号: %1").arg(i));
        res.rows[i] = parseRows(row.value(1).toString());
        if (steps.at(i).mode == Step::ReadOrStop && res.rows.at(i).isEmpty())
            res.stoppedAt = i;
    }
    return res;
}

} // namespace

StepResults runSteps(Database& db, const QList<Step>& steps)
{
    if (db.isPostgres() && steps.size() > 1)
        return runOnServer(db, steps);
    return runEach(db, steps);
}

QString stepFunctionSql()
{
    return QString::fromLatin1(kFunction);
}

} // namespace sp::accountdb
