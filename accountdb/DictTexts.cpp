/*
 * Adds a text to a dictionary's entries once and returns its key. Both public overloads pass
 * remember a where clause on BasDictMas, by code or by key, with its value. remember does the
 * lookup, the code numbering and the insert in one db.transact call.
 */
#include "accountdb/DictTexts.h"

#include <QStringList>

namespace sp::accountdb {
namespace {

qint64 remember(Database& db, const QString& where, const QVariant& dict, const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return 0;
    qint64 key = 0;
    db.transact([&] {
        const QList<QVariantList> m =
            db.rows(QStringLiteral("select fID from BasDictMas where %1").arg(where), {dict});
        if (m.isEmpty())
            throw DbError(QStringLiteral("字典不存在: %1").arg(dict.toString()), DbError::Refused);
        const qint64 masId = m.first().value(0).toLongLong();
        // The next code after the highest numeric one ("01", "02" ... "10").
        int next = 1;
        int width = 2;
        // Only codes that parse as integers count, and the width grows only with a code that
        // raises next: "01", "02", "10" give next 11 at width 2, so "11"; a lone "007" gives
        // "008"; with no numeric code the first entry is "01".
        for (const QVariantList& r :
             db.rows(QStringLiteral("select fCode from BasDictDet where fMasID = ?"), {masId})) {
            bool ok = false;
            const QString code = r.value(0).toString().trimmed();
            const int n = code.toInt(&ok);
            if (ok && n >= next) {
                next = n + 1;
                width = qMax(width, int(code.size()));
            }
        }
        // The unique (fMasID, fName) decides between two users adding the
        // same text: the second insert waits for the first and then adds
        // nothing.
        db.exec(
            QStringLiteral("insert into BasDictDet (fMasID, fDictMasID, fCode, fName) values (?, ?, ?, ?) "
                           "on conflict (fMasID, fName) do nothing"),
            {masId, masId, QStringLiteral("%1").arg(next, width, 10, QLatin1Char('0')), name});
        // The key is read back by name, not taken from the insert, so a text already present, or
        // one another user just added, returns that entry's key.
        key = db.scalar(QStringLiteral("select fID from BasDictDet where fMasID = ? and fName = ?"),
                        {masId, name})
                  .toLongLong();
    });
    return key;
}

} // namespace

qint64 rememberDictText(Database& db, const QString& dictCode, const QString& text)
{
    return remember(db, QStringLiteral("fCode = ?"), dictCode, text);
}

qint64 rememberDictText(Database& db, qint64 dictId, const QString& text)
{
    return remember(db, QStringLiteral("fID = ?"), dictId, text);
}

} // namespace sp::accountdb
