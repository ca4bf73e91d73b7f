/*
 * Fills the pinyin tables admPinyin and admPinyinWord from platform/Pinyin.h and, on PostgreSQL,
 * creates the SQL function GetPinyinS over them. fillTable replaces a table's contents with
 * batched inserts. createFunctions runs it for both tables on either backend, then puts the word
 * list into the function text and executes it, followed by stepFunctionSql().
 */
#include "accountdb/Functions.h"
#include "accountdb/StepBatch.h"

#include "platform/Database.h"
#include "platform/Pinyin.h"

namespace sp::accountdb {
namespace {

// Rows per insert statement: two values each, well below the bound-value
// limits of both drivers.
constexpr int kBatch = 500;

void fillTable(Database& db, const QString& table, const QString& columns,
               const QList<QPair<QString, QString>>& rows)
{
    // Only the row count is compared: a table holding exactly as many rows as given is left alone;
    // otherwise it is emptied and refilled in full.
    const QVariant have = db.scalar(QStringLiteral("select count(*) from %1").arg(table));
    if (have.toLongLong() == rows.size())
        return;
    db.exec(QStringLiteral("delete from %1").arg(table));
    // Rows go in batches of up to kBatch, each one multi-row insert of (?, ?) groups: 1203 rows go
    // in as 500, 500 and 203.
    for (qsizetype from = 0; from < rows.size(); from += kBatch) {
        const qsizetype n = std::min<qsizetype>(kBatch, rows.size() - from);
        QStringList marks;
        QVariantList params;
        params.reserve(n * 2);
        for (qsizetype i = from; i < from + n; ++i) {
            marks << QStringLiteral("(?, ?)");
            params << rows.at(i).first << rows.at(i).second;
        }
        db.exec(
            QStringLiteral("insert into %1 (%2) values %3").arg(table, columns, marks.join(QLatin1Char(','))),
            params);
    }
}

// The same walk as sp::pinyin::initials: ASCII letters and digits upper-cased,
// at a Han character the longest word of the table first, else the
// character's own initial; anything else is left out; at most 50 letters.
const char* const kPgGetPinyinS = R"SQL(
create or replace function GetPinyinS(s text) returns text
language plpgsql stable as $fn$
declare
  r text := '';
  i integer := 1;
  n integer;
  cp integer;
  hit text;
  hitlen integer;
begin
  if s is null then
    return null;
  end if;
  -- Without a word of the table, one join over the characters does it.
  if s !~ '%WORDS%' then
    return (select left(coalesce(string_agg(case
                when a.cp between 48 and 57 or a.cp between 65 and 90 then chr(a.cp)
                when a.cp between 97 and 122 then chr(a.cp - 32)
                when a.cp between 19968 and 40959 then p.fInitial end, '' order by a.n), ''), 50)
            from (select g.n, substr(s, g.n, 1) as ch, ascii(substr(s, g.n, 1)) as cp
                    from generate_series(1, char_length(s)) as g(n)) a
            left join admPinyin p on p.fChar = a.ch);
  end if;
  n := char_length(s);
  while i <= n and char_length(r) < 50 loop
    cp := ascii(substr(s, i, 1));
    if (cp between 48 and 57) or (cp between 65 and 90) then
      r := r || chr(cp);
      i := i + 1;
    elsif cp between 97 and 122 then
      r := r || chr(cp - 32);
      i := i + 1;
    elsif cp between 19968 and 40959 then
      select w.fInitials, char_length(w.fWord) into hit, hitlen from admPinyinWord w
       where w.fWord in (substr(s, i, 4), substr(s, i, 3), substr(s, i, 2))
       order by char_length(w.fWord) desc limit 1;
      if hit is not null then
        r := r || hit;
        i := i + hitlen;
      else
        select p.fInitial into hit from admPinyin p where p.fChar = substr(s, i, 1);
        if hit is not null then
          r := r || hit;
        end if;
        i := i + 1;
      end if;
    else
      i := i + 1;
    end if;
  end loop;
  return left(r, 50);
end
$fn$)SQL";

} // namespace

void createFunctions(Database& db)
{
    QList<QPair<QString, QString>> chars;
    // characterTable yields a character and its initial; the initial becomes a QString so both
    // columns are bound as text.
    for (const auto& [ch, initial] : pinyin::characterTable())
        chars.append({ch, QString(initial)});
    fillTable(db, QStringLiteral("admPinyin"), QStringLiteral("fChar, fInitial"), chars);
    fillTable(db, QStringLiteral("admPinyinWord"), QStringLiteral("fWord, fInitials"), pinyin::words());
    if (db.isPostgres()) {
        QStringList words;
        for (const auto& w : pinyin::words())
            words << w.first;
        // %WORDS% becomes every table word joined by '|', so the function's `s !~` test is a
        // regular expression that holds when s contains none of them. In that case the set-based
        // query maps each character alone. Only otherwise does the loop try words of four, three
        // and two characters at each Han character.
        db.exec(QString::fromLatin1(kPgGetPinyinS)
                    .replace(QLatin1String("%WORDS%"), words.join(QLatin1Char('|'))));
        db.exec(stepFunctionSql());
    }
}

} // namespace sp::accountdb
