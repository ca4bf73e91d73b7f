// Procedures of the shell and the bill base: start-up, bill numbers, the
// users whose records a user may see.
#include "accountdb/Procedures.h"
#include "accountdb/Seed.h"
#include "platform/Dialect.h"

#include <QRegularExpression>

namespace sp::accountdb {
namespace {

constexpr int kBillNoWidth = 20; // fNo is varchar(20)

// Run at every login: makes sure the parameters the client reads exist.
ProcResult spSysInitialize(Database& db, const ProcParams&)
{
    seedParameters(db);
    return {};
}

// A header table name given by the caller becomes part of the statement
// text, so it must be a plain identifier of a bill header table ("...Mas");
// a name that passes but names no such table fails in the database.
QString checkedBillTable(const QString& name)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,56}[Mm][Aa][Ss]$"));
    if (!ident.match(name).hasMatch())
        throw DbError(QStringLiteral("单据表不存在: %1").arg(name));
    return name;
}

// @MasterTable (e.g. "PurOrderMas"), @yyMM (the bill date's "yyMM") ->
// @NewBillNo = bill type prefix + yyMM + running number of the bill type's
// suffix length, e.g. "CG2605" + "0007". The running number comes from a
// counter row that is incremented with UPDATE ... RETURNING, so concurrent
// callers queue on the row and never get the same number; numbers typed by
// hand are skipped, and the first use of a month starts above the highest
// number of that month already in the table.
ProcResult spGetBillNo(Database& db, const ProcParams& p)
{
    QString table = p.text(QStringLiteral("@MasterTable")).trimmed();
    if (table.isEmpty() && p.has(QStringLiteral("@BillName")))
        table = QString(p.text(QStringLiteral("@BillName")).trimmed() + QStringLiteral("Mas"));
    table = checkedBillTable(table);

    const QString yyMM = p.text(QStringLiteral("@yyMM")).trimmed();
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(yyMM).hasMatch())
        throw DbError(QStringLiteral("单据年月不正确: %1").arg(yyMM));

    QString bill = table;
    if (bill.endsWith(QLatin1String("mas"), Qt::CaseInsensitive))
        bill.chop(3);
    QString prefix;
    int length = 4;
    const QList<QVariantList> type =
        db.rows(QStringLiteral("select fCode, fLength from admBillType where lower(fForm) = lower(?)"),
                {QString(QStringLiteral("frm") + bill)});
    if (!type.isEmpty()) {
        prefix = type.first().value(0).toString().trimmed();
        const int l = type.first().value(1).toInt();
        if (l > 0)
            length = l;
    }
    const QString stem = prefix + yyMM;
    length = qBound(1, length, kBillNoWidth - int(stem.size()));
    if (stem.size() >= kBillNoWidth)
        throw DbError(QStringLiteral("单号前缀太长: %1").arg(prefix));

    const QString counterKey = table.toLower();
    const int stemLength = int(stem.size());
    const QString next = QStringLiteral("update admBillNo set fLast = fLast + 1 "
                                        "where fTable = ? and fStem = ? returning fLast");
    const auto nextNumber = [&]() -> QVariant { return db.scalar(next, {counterKey, stem}); };
    QVariant n = nextNumber();
    if (!n.isValid()) {
        // First number of this stem: start above what the table already holds
        // (numbers from before the counter, or typed by hand). Two clients may
        // get here at once; the key lets one insert win and both go on.
        db.exec(
            QStringLiteral("insert into admBillNo (fTable, fStem, fLast) "
                           "select ?, ?, coalesce(max(%1), 0) from %2 "
                           "where fNo like ?%3 and length(fNo) = %4 "
                           "on conflict (fTable, fStem) do nothing")
                .arg(dialect::toInteger(db.backend(), QStringLiteral("substr(fNo, %1)").arg(stemLength + 1)),
                     table, QLatin1String(dialect::kLikeEscape))
                .arg(stemLength + length),
            {counterKey, stem, dialect::likeStartsWith(stem)});
        n = nextNumber();
    }

    const QString exists = QStringLiteral("select 1 from %1 where fNo = ?").arg(table);
    for (;; n = nextNumber()) {
        const QString number =
            stem + QString::number(n.toLongLong()).rightJustified(length, QLatin1Char('0'));
        if (number.size() > kBillNoWidth)
            throw DbError(QStringLiteral("%1 的单号已经用完").arg(stem));
        if (!db.hasRows(exists, {number})) {
            ProcResult r;
            r.outputs.insert(QStringLiteral("@NewBillNo"), number);
            return r;
        }
    }
}

// @UserID -> the temporary table TempUser(fUserID) holds the employees whose
// bills and customers the user may see: the user, and for a manager every
// employee of the manager's department and the departments below it. The
// table is temporary, so each connection has its own and users do not see
// each other's lists. The same ids come back as the result rows.
ProcResult pGetUsersAffiliated(Database& db, const ProcParams& p)
{
    const qint64 user = p.integer(QStringLiteral("@UserID"));
    db.exec(QStringLiteral("create temporary table if not exists TempUser (fUserID integer not null)"));
    db.exec(QStringLiteral("delete from TempUser"));
    db.exec(QStringLiteral("insert into TempUser (fUserID) values (?)"), {user});
    db.exec(QStringLiteral(
                "insert into TempUser (fUserID) "
                "with recursive dept (fID) as ("
                "  select fDeptID from BasEmployee where fID = ? and fIsManager = 1 and fDeptID is not null"
                "  union"
                "  select d.fID from BasDept d join dept on d.fParentID = dept.fID"
                ") "
                "select e.fID from BasEmployee e where e.fDeptID in (select fID from dept) and e.fID <> ?"),
            {user, user});
    return selectResult(db, QStringLiteral("select fUserID from TempUser order by fUserID"));
}

} // namespace

void registerSystemProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spSysInitialize"), spSysInitialize);
    reg.add(QStringLiteral("spGetBillNo"), spGetBillNo);
    reg.add(QStringLiteral("pGetUsersAffiliated"), pGetUsersAffiliated);
}

} // namespace sp::accountdb
