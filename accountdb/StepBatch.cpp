#include "accountdb/StepBatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace sp::accountdb {
namespace {

// Each statement is prepared once per session under a name drawn from its
// text, so the server plans it once instead of at every confirm (planning the
// booking's statements costs more than running them); the values come with
// each call. A read's rows come back as one JSON text, a list of rows each a
// list of values in column order (json_each keeps the order of the columns).
const char* const kFunction =
    R"SQL(create or replace function spRunSteps(p_sql text[], p_args text[], p_mode integer[])
returns table (fStep integer, fRows text) language plpgsql volatile as $fn$
declare
    i integer;
    n text;
    r text;
begin
    for i in 1 .. coalesce(array_length(p_sql, 1), 0) loop
        n := 'sps_' || md5(p_mode[i]::text || ':' || p_sql[i]);
        if not exists (select 1 from pg_prepared_statements s where s.name = n) then
            if p_mode[i] = 0 then
                execute format('prepare %I as %s', n, p_sql[i]);
            else
                execute format('prepare %I as with t as (%s) select coalesce(json_agg(x.v), ''[]'')::text from '
                    '(select (select json_agg(e.value order by e.n) from json_each(row_to_json(t)) '
                    'with ordinality as e(k, value, n)) as v from t) x', n, p_sql[i]);
            end if;
        end if;
        if p_mode[i] = 0 then
            execute format('execute %I%s', n, p_args[i]);
        else
            execute format('execute %I%s', n, p_args[i]) into r;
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

// The statement with its "?" (outside quotes and comments) numbered $1, $2
// ...; refused, as Database::exec refuses it, when the values do not match.
QString numbered(const QString& sql, qsizetype values)
{
    QString out;
    out.reserve(sql.size() + 16);
    int next = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar la = i + 1 < n ? sql.at(i + 1) : QChar();
        qsizetype end = -1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote inside is the end of one quoted part and the
            // start of the next, which copies the same.
            const qsizetype j = sql.indexOf(c, i + 1);
            end = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('-') && la == QLatin1Char('-')) {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            end = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && la == QLatin1Char('*')) {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = j < 0 ? n : j + 2;
        }
        if (end >= 0) {
            out += sql.mid(i, end - i);
            i = end - 1;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++next);
        } else {
            out += c;
        }
    }
    if (next != values)
        throw DbError(QStringLiteral("参数个数与语句不符"), DbError::Refused, {}, sql);
    return out;
}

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
        const QList<QVariantList> rows = db.rowsKept(s.sql, s.params);
        if (s.mode == Step::Write)
            continue;
        res.rows[i] = rows;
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
    QStringList args;
    QStringList modes;
    for (const Step& s : steps) {
        // Connections refuse a server without standard_conforming_strings,
        // so each text goes in a plain literal with its quotes doubled;
        // values in it that carry backslashes are E'' literals of their own.
        texts << quoted(numbered(s.sql, s.params.size()));
        args << quoted(
            s.params.isEmpty()
                ? QString()
                : QLatin1Char('(') +
                      Database::inlineParameters(
                          QStringList(s.params.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                          s.params) +
                      QLatin1Char(')'));
        modes << QString::number(int(s.mode));
    }
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fStep, fRows from spRunSteps(array[%1]::text[], array[%2]::text[], "
                               "array[%3]::integer[])")
                    .arg(texts.join(QStringLiteral(", ")), args.join(QStringLiteral(", ")),
                         modes.join(QStringLiteral(", "))));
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
