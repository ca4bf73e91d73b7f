/*
 * After a connection loss during a save, confirm or delete, these functions read the bill again
 * and decide whether the operation reached the database. The outcome is Done, NotDone, Changed or
 * Deleted. verifySave first compares version numbers. It then compares the stored header and lines
 * with what was sent, through sameRecord, sameLines and sameValue. A new bill is looked for among
 * rows whose keys lie above the one lastKey returned before the save. verifyChecked and
 * verifyDeleted look only at the flag and version. afterLostConnection tries once to reconnect,
 * then runs the chosen check at once or leaves it to the connection keeper; either way the verdict
 * is logged, shown and applied.
 */
#include "framework/CommitCheck.h"

#include "platform/Database.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace sp::commitcheck {
namespace {

// Columns a save does not write (the server's own, or the confirm's).
bool notWrittenBySave(const QString& name)
{
    // Matched case-insensitively, so a key spelled "fid" or "FVERSION" in the sent map is skipped
    // as well.
    static const QStringList skipped{QStringLiteral("fID"), QStringLiteral("fVersion"),
                                     QStringLiteral("fCheckFlag"), QStringLiteral("fCheckerID"),
                                     QStringLiteral("fCheckDate")};
    for (const QString& k : skipped)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Every row is copied out as a record so it can be compared after the query is gone. No rows gives
// an empty list, which verifySave reads as a missing bill.
QList<QSqlRecord> readRows(Database& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = db.exec(sql, params);
    QList<QSqlRecord> out;
    while (q.next())
        out << q.record();
    return out;
}

// Example: a numeric(18,2) column reports 2, so values within 0.005 match. A precision of 0, or of
// 12 and more, falls back to 6 decimals.
int scaleOf(const QSqlField& f)
{
    // PostgreSQL reports the declared scale of numeric columns; doubles and
    // SQLite's values are compared to 6 decimals.
    return f.precision() > 0 && f.precision() < 12 ? f.precision() : 6;
}

// Every value the window sent for a column the table has, as stored.
bool sameRecord(const QVariantMap& sent, const QSqlRecord& stored, bool skipNo)
{
    // The loop runs over the sent keys only. Stored columns the window never sent are ignored, and
    // sent keys the table lacks (indexOf gives -1) are skipped. One differing value makes the
    // result false.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (notWrittenBySave(it.key()))
            continue;
        // With skipNo the stored number is not held against a blank sent number, since the save
        // filled it in.
        if (skipNo && it.key().compare(QStringLiteral("fNo"), Qt::CaseInsensitive) == 0)
            continue;
        const int i = stored.indexOf(it.key());
        if (i < 0)
            continue;
        if (!sameValue(it.value(), stored.value(i), scaleOf(stored.field(i))))
            return false;
    }
    return true;
}

// stored is taken by value so matched rows can be removed from this copy only.
bool sameLines(const QList<QVariantMap>& sent, QList<QSqlRecord> stored)
{
    if (sent.size() != stored.size())
        return false;
    // Lines are matched regardless of order, each sent line using up the first stored row it
    // equals. Example: sent {A, A} against stored {A, B}: the first A removes stored A, the second
    // finds only B, and the result is false.
    for (const QVariantMap& line : sent) {
        bool found = false;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (sameRecord(line, stored.at(i), false)) {
                stored.removeAt(i);
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool sameBill(Database& db, const BillKind& kind, const BillData& sent, const QSqlRecord& header)
{
    // noGiven is true when the window sent a number of its own; only then is fNo compared.
    const bool noGiven = !sent.header.value(QStringLiteral("fNo")).toString().trimmed().isEmpty();
    if (!sameRecord(sent.header, header, !noGiven))
        return false;
    // The detail rows share the header's fID. They are read only once the header has matched.
    const qint64 id = header.value(QStringLiteral("fID")).toLongLong();
    return sameLines(
        sent.lines,
        readRows(db, QStringLiteral("select * from %1 where fID = ?").arg(kind.detailTable()), {id}));
}

QString kept()
{
    return QStringLiteral("您的修改仍保留在窗口中。");
}

} // namespace

// Only the sent side is normalised; the stored value is used as the driver returned it.
bool sameValue(const QVariant& sentRaw, const QVariant& stored, int scale)
{
    const QVariant sent = Database::normalise(sentRaw);
    const bool sentEmpty = sent.isNull() || sent.toString().isEmpty();
    const bool storedEmpty = stored.isNull() || stored.toString().isEmpty();
    // Example: sent null against stored "0" or "0.00" gives true; sent empty against stored "abc"
    // gives false, since "abc" is not a number.
    if (sentEmpty || storedEmpty) {
        // A save stores a missing value as empty text or 0, by the column.
        const QVariant other = sentEmpty ? stored : sent;
        if (sentEmpty && storedEmpty)
            return true;
        bool num = false;
        const double d = other.toString().toDouble(&num);
        return num && d == 0.0;
    }
    bool a = false, b = false;
    const double x = sent.toString().toDouble(&a);
    const double y = stored.toString().toDouble(&b);
    // The tolerance is half a unit of the last decimal plus a relative 1e-9. Example, scale 2:
    // 10.004 against 10.0 differs by 0.004, within 0.005, so true; 10.006 gives false.
    if (a && b)
        return std::fabs(x - y) <= 0.5 * std::pow(10.0, -scale) + 1e-9 * std::fabs(x);
    // Neither side reads as a number on both ends, so the trimmed texts are compared.
    QString s = sent.toString().trimmed();
    QString t = stored.toString().trimmed();
    if (s == t)
        return true;
    // A day sent as "yyyy-mm-dd" and kept with a midnight time, or the other way round.
    for (const QString& midnight : {QStringLiteral(" 00:00:00"), QStringLiteral(" 00:00")}) {
        if (s + midnight == t || t + midnight == s)
            return true;
    }
    return false;
}

qint64 lastKey(Database& db, const BillKind& kind)
{
    // coalesce turns an empty table into 0, so any bill saved afterwards has a key above the
    // result.
    return db.scalar(QStringLiteral("select coalesce(max(fID), 0) from %1").arg(kind.masterTable()))
        .toLongLong();
}

Verdict verifySave(Database& db, const BillKind& kind, const BillData& sent, qint64 lastKeyBefore)
{
    Verdict v;
    const QString mas = kind.masterTable();
    // An existing bill: every write raises fVersion, so an unchanged version means the save did
    // not commit.
    if (sent.id != 0) {
        const QList<QSqlRecord> rows =
            readRows(db, QStringLiteral("select * from %1 where fID = ?").arg(mas), {sent.id});
        // The row is gone; the verdict keeps id and version 0.
        if (rows.isEmpty()) {
            v.outcome = Outcome::Deleted;
            v.message = QStringLiteral("单据已被其他用户删除，您的修改没有保存。") + kept();
            return v;
        }
        const QSqlRecord& h = rows.first();
        v.id = sent.id;
        v.version = h.value(QStringLiteral("fVersion")).toLongLong();
        v.no = h.value(QStringLiteral("fNo")).toString();
        if (v.version == sent.version) {
            v.outcome = Outcome::NotDone;
            v.message = QStringLiteral("连接断开时保存没有完成，单据仍是保存前的样子。") + kept() +
                        QStringLiteral("请再保存一次。");
        } else if (sameBill(db, kind, sent, h)) {
            v.outcome = Outcome::Done;
            v.message = QStringLiteral("连接断开前单据 %1 已经保存成功。").arg(v.no);
        } else {
            v.outcome = Outcome::Changed;
            v.message = QStringLiteral("单据已被其他用户修改，您的修改没有保存。") + kept() +
                        QStringLiteral("请刷新后再修改。");
        }
        return v;
    }
    // A new bill: among the bills saved since, the one holding what was sent.
    const QString no = sent.header.value(QStringLiteral("fNo")).toString().trimmed();
    const QList<QSqlRecord> rows =
        no.isEmpty() ? readRows(db, QStringLiteral("select * from %1 where fID > ? order by fID").arg(mas),
                                {lastKeyBefore})
                     : readRows(db, QStringLiteral("select * from %1 where fID > ? and fNo = ?").arg(mas),
                                {lastKeyBefore, no});
    for (const QSqlRecord& h : rows) {
        // A freshly inserted bill has version 1. A row written again since, or holding other
        // values, is passed over, and the first match wins.
        if (h.value(QStringLiteral("fVersion")).toLongLong() != 1 || !sameBill(db, kind, sent, h))
            continue;
        v.outcome = Outcome::Done;
        v.id = h.value(QStringLiteral("fID")).toLongLong();
        v.version = 1;
        v.no = h.value(QStringLiteral("fNo")).toString();
        v.message = QStringLiteral("连接断开前单据 %1 已经保存成功。").arg(v.no);
        return v;
    }
    // No later row matched, so the verdict keeps id 0.
    v.outcome = Outcome::NotDone;
    v.message = QStringLiteral("连接断开时新单据没有保存。") + kept() + QStringLiteral("请再保存一次。");
    return v;
}

Verdict verifyChecked(Database& db, const BillKind& kind, qint64 id, qint64 seenVersion, bool wanted)
{
    Verdict v;
    v.id = id;
    const QString verb = wanted ? QStringLiteral("审核") : QStringLiteral("反审");
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fCheckFlag, fVersion, fNo from %1 where fID = ?").arg(kind.masterTable()),
        {id});
    if (r.isEmpty()) {
        v.outcome = Outcome::Deleted;
        v.message = QStringLiteral("单据已被其他用户删除。");
        return v;
    }
    // Any nonzero flag counts as confirmed.
    const bool checked = r.first().value(0).toInt() != 0;
    v.version = r.first().value(1).toLongLong();
    v.no = r.first().value(2).toString();
    // The flag is not as wanted. An unchanged version means nothing happened; a moved version
    // means another write came in between.
    if (checked != wanted) {
        v.outcome = v.version == seenVersion ? Outcome::NotDone : Outcome::Changed;
        v.message = v.version == seenVersion
                        ? QStringLiteral("连接断开时%1没有完成，单据仍是原来的状态。").arg(verb)
                        : QStringLiteral("%1没有完成：单据已被其他用户修改。").arg(verb);
        return v;
    }
    // The flag is as wanted, but the confirm counts as this window's only if the version rose by
    // exactly one. Example, seen 4: stored 5 gives Done, stored 6 gives Changed.
    v.outcome = v.version == seenVersion + 1 ? Outcome::Done : Outcome::Changed;
    v.message = v.outcome == Outcome::Done ? QStringLiteral("连接断开前单据 %1 已经%2成功。").arg(v.no, verb)
                                           : QStringLiteral("单据 %1 已由其他用户%2。").arg(v.no, verb);
    return v;
}

Verdict verifyDeleted(Database& db, const BillKind& kind, qint64 id, qint64 seenVersion)
{
    Verdict v;
    v.id = id;
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id});
    // A missing row is taken as this window's delete having committed.
    if (r.isEmpty()) {
        v.outcome = Outcome::Done;
        v.message = QStringLiteral("连接断开前单据已经删除。");
        return v;
    }
    v.version = r.first().value(0).toLongLong();
    v.outcome = v.version == seenVersion ? Outcome::NotDone : Outcome::Changed;
    v.message = v.version == seenVersion ? QStringLiteral("连接断开时删除没有完成，单据仍然存在。")
                                         : QStringLiteral("删除没有完成：单据已被其他用户修改。");
    return v;
}

void afterLostConnection(QObject* window, const QString& what, std::function<Verdict(Database&)> verify,
                         std::function<void(const Verdict&)> apply)
{
    ConnectionKeeper& keeper = dm().keeper;
    // verify and apply are captured by value, so check can still run after this function has
    // returned. It uses dm().adoERP as it is at run time.
    auto check = [verify, apply] {
        const Verdict v = verify(dm().adoERP);
        WriteLog(QStringLiteral("after reconnect: ") + v.message);
        ShowTip(v.message);
        apply(v);
    };
    // A short break (a server restarted at once) is mended here and the
    // user hears the outcome straight away.
    keeper.tryNow();
    // The check runs now only when the keeper reports Connected and the data module and the adoERP
    // connection both agree. Anything else defers it.
    if (keeper.state() == ConnectionKeeper::State::Connected && dm().connected() && !dm().adoERP.isLost()) {
        check();
        return;
    }
    // The waiting text depends on whether the keeper is signed out or still trying to reconnect.
    const QString wait = keeper.state() == ConnectionKeeper::State::SignedOut
                             ? ConnectionKeeper::signedOutText()
                             : ConnectionKeeper::lostText();
    ShowTip(wait + QLatin1Char('\n') +
            QStringLiteral("%1是否完成要等连接恢复后才能核对，核对后会告诉您。").arg(what) + kept());
    // The user has already been told the result will follow; check shows it and applies it when
    // the keeper calls back.
    keeper.whenBack(window, check);
}

} // namespace sp::commitcheck
