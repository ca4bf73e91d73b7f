#include "accountdb/BillService.h"

#include "accountdb/Procedures.h"
#include "accountdb/StepBatch.h"
#include "accountdb/StockMovement.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace sp {

BillError::BillError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

namespace billservice {
namespace {

constexpr qint64 kBlock = 1000000;
// Rows per insert statement; keeps the bound values far below the limits of
// both backends.
constexpr int kMaxValuesPerInsert = 900;

// Statements sent by one operation, for the save benchmark.
struct Counter {
    Database& db;
    int n = 0;
    QSqlQuery exec(const QString& sql, const QVariantList& params = {})
    {
        ++n;
        return db.exec(sql, params);
    }
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {})
    {
        ++n;
        return db.rows(sql, params);
    }
    int affected(const QString& sql, const QVariantList& params)
    {
        return exec(sql, params).numRowsAffected();
    }
};

// What procedureAfterCheck() hands out: setChecked() recognises it and, for a
// stock booking, sends the booking with its own statements.
struct ProcedureCall {
    QString procedure;
    void operator()(Database& db, qint64 id, bool checked) const
    {
        accountdb::callProcedure(
            db, procedure, {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
    }
};

// The columns of a table as the database describes them (name, type, NOT NULL).
QSqlRecord tableRecord(Counter& c, const QString& table)
{
    ++c.n;
    // Unquoted names are folded to lower case by PostgreSQL.
    const QString name = c.db.isPostgres() ? checkedIdentifier(table).toLower() : checkedIdentifier(table);
    const QSqlRecord rec = c.db.qdb().record(name);
    if (rec.isEmpty())
        throw DbError(QStringLiteral("表不存在: %1").arg(table));
    return rec;
}

QStringList namesOf(const QSqlRecord& rec)
{
    QStringList out;
    out.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

// What the save needs to know of a table: its columns, their kinds and the
// values of their defaults.
struct TableInfo {
    QSqlRecord rec;
    QHash<QString, char> kinds;       // lower-case name -> 'i', 'f', 't'
    QHash<QString, QString> defaults; // lower-case name -> default expression
    QHash<QString, QVariant> values;  // lower-case name -> the default's value
};

bool isUnset(const QVariant& v)
{
    // A null QString counts as unset: the drivers bind it as NULL.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull());
}

// A value the caller did not set (absent, or null from the window) takes the
// column's default, as an insert without the column would; a NOT NULL column
// without a default gets the empty value of its kind ('' or 0).
QVariant storable(const TableInfo& t, const QString& column, const QVariant& v)
{
    if (!isUnset(v))
        return v;
    const QString key = column.toLower();
    const auto d = t.values.constFind(key);
    if (d != t.values.cend())
        return d.value();
    const QSqlField f = t.rec.field(column);
    if (f.requiredStatus() != QSqlField::Required)
        return v;
    if (t.kinds.value(key, 't') != 't')
        return 0;
    return QString(QLatin1String(""));
}

// Looks a column up whatever its letter case; empty when the table has none.
QString columnNamed(const QStringList& columns, const QString& name)
{
    for (const QString& c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

QVariant valueNamed(const QVariantMap& map, const QString& name)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

bool hasValue(const QVariantMap& map, const QString& name)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isConfirmColumn(const QString& name)
{
    static const QStringList kept{QStringLiteral("fID"), QStringLiteral("fVersion"),
                                  QStringLiteral("fCheckFlag"), QStringLiteral("fCheckerID"),
                                  QStringLiteral("fCheckDate")};
    for (const QString& k : kept)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Why a conditional write of the header found no row: tells the user in
// words. verb is what was refused ("修改", "删除", "审核").
[[noreturn]] void refuseStale(Counter& c, const BillKind& kind, qint64 id, const QString& verb)
{
    const QList<QVariantList> r = c.rows(
        QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(checkedIdentifier(kind.masterTable())),
        {id});
    if (r.isEmpty())
        throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除,不能%1!").arg(verb));
    if (r.first().value(0).toInt() != 0)
        throw BillError(BillError::Confirmed, QStringLiteral("单据已经审核,不能%1!").arg(verb));
    throw BillError(
        BillError::Changed,
        QStringLiteral("单据已被其他用户修改,不能%1!请刷新后再试,您的修改仍保留在窗口中。").arg(verb));
}

void audit(Counter& c, const BillKind& kind, qint64 id, const QString& no, const QString& action,
           const BillUser& user, const QString& notes = QString(QLatin1String("")))
{
    c.exec(QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, fTime, "
                          "fNotes) values (?, ?, ?, ?, ?, ?, %1, ?)")
               .arg(dialect::now(c.db.backend())),
           {kind.billName, id, no, action, user.id, user.name, notes});
}

char kindOfType(const QString& declared)
{
    const QString type = declared.toLower();
    if (type.contains(QLatin1String("int")))
        return 'i';
    if (type.contains(QLatin1String("double")) || type.contains(QLatin1String("real")) ||
        type.contains(QLatin1String("float")) || type.contains(QLatin1String("numeric")) ||
        type.contains(QLatin1String("decimal")))
        return 'f';
    return 't';
}

// The table's columns, their kinds and their default expressions, as the
// database declares them (two statements).
TableInfo readTable(Counter& c, const QString& table)
{
    TableInfo t;
    t.rec = tableRecord(c, table);
    const QList<QVariantList> rows =
        c.db.isPostgres()
            ? c.rows(QStringLiteral(
                         "select column_name, data_type, column_default from information_schema.columns "
                         "where table_schema = current_schema() and table_name = lower(?)"),
                     {table})
            : c.rows(QStringLiteral("select name, type, dflt_value from pragma_table_info(?)"), {table});
    for (const QVariantList& r : rows) {
        const QString name = r.value(0).toString().toLower();
        t.kinds.insert(name, kindOfType(r.value(1).toString()));
        const QString dflt = r.value(2).toString().trimmed();
        // Server-numbered keys are never defaulted by us: evaluating the
        // sequence would use a number up.
        if (!dflt.isEmpty() && !dflt.contains(QLatin1String("nextval("), Qt::CaseInsensitive))
            t.defaults.insert(name, dflt);
    }
    return t;
}

// The values of the tables' defaults, all in one statement; the expressions
// are the database's own declarations.
void evaluateDefaults(Counter& c, const QList<TableInfo*>& tables)
{
    QStringList exprs;
    QList<QPair<TableInfo*, QString>> targets;
    for (TableInfo* t : tables) {
        for (auto it = t->defaults.cbegin(); it != t->defaults.cend(); ++it) {
            exprs << QLatin1Char('(') + it.value() + QLatin1Char(')');
            targets << qMakePair(t, it.key());
        }
    }
    if (exprs.isEmpty())
        return;
    const QVariantList r = c.rows(QStringLiteral("select ") + exprs.join(QStringLiteral(", "))).value(0);
    for (qsizetype i = 0; i < targets.size(); ++i)
        targets.at(i).first->values.insert(targets.at(i).second, r.value(int(i)));
}

int yearOf(Counter& c, const BillUser& user)
{
    bool ok = false;
    const int y = user.loginDate.left(4).toInt(&ok);
    if (ok && y > 0)
        return y;
    return c.rows(QStringLiteral("select %1").arg(dialect::currentYear(c.db.backend())))
        .value(0)
        .value(0)
        .toInt();
}

// "yyMM" of a stored date text ("2026-05-17 10:00:00" -> "2605").
QString yyMMOf(const QVariant& date)
{
    QString t = date.toString().trimmed();
    if (date.typeId() == QMetaType::QDate)
        t = date.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (date.typeId() == QMetaType::QDateTime)
        t = date.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    if (t.size() < 7)
        return {};
    return t.mid(2, 2) + t.mid(5, 2);
}

qint64 nextKey(Counter& c, const QString& masterTable, int year)
{
    const qint64 base = qint64(year) * kBlock;
    const QString table = checkedIdentifier(masterTable);
    const QString stem = QStringLiteral("#fID%1").arg(year);
    const QString counterKey = table.toLower();
    // The counter never hands out a key below one already in the table, so
    // keys written by other means are stepped over.
    const QString step =
        QStringLiteral(
            "update admBillNo set fLast = case when fLast + 1 > m.n then fLast + 1 else m.n end "
            "from (select coalesce(max(fID) - ?, 0) + 1 as n from %1 where fID > ? and fID <= ?) m "
            "where fTable = ? and fStem = ? returning fLast")
            .arg(table);
    const QVariantList params{base, base, base + kBlock - 1, counterKey, stem};
    QList<QVariantList> r = c.rows(step, params);
    if (r.isEmpty()) {
        c.exec(QStringLiteral("insert into admBillNo (fTable, fStem, fLast) values (?, ?, 0) "
                              "on conflict (fTable, fStem) do nothing"),
               {counterKey, stem});
        r = c.rows(step, params);
    }
    const qint64 n = r.value(0).value(0).toLongLong();
    if (n <= 0 || n >= kBlock)
        throw BillError(BillError::Invalid, QStringLiteral("%1 年的单据编号已经用完!").arg(year));
    return base + n;
}

// "yyyymmdd" of a date as a bill holds it (text "yyyy-mm-dd ...", QDate or
// QDateTime), the form the periods' fProcBeg and fProcEnd take; empty when
// there is no date.
QString compactDate(const QVariant& date)
{
    QString t = date.toString().trimmed();
    if (date.typeId() == QMetaType::QDate)
        t = date.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (date.typeId() == QMetaType::QDateTime)
        t = date.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    if (t.size() < 10)
        return {};
    return t.left(4) + t.mid(5, 2) + t.mid(8, 2);
}

// SQL expression: the stored date of the kind's header as "yyyymmdd".
QString storedCompactDate(const billkinds::KindInfo& info)
{
    return dialect::dateText(checkedIdentifier(info.dateColumn), dialect::DateStyle::Compact);
}

// Bills of a kind with an effect on stock or money stay out of a closed
// period: a refusal when any of the dates ("yyyymmdd") lies in one. The
// periods read are share-locked on PostgreSQL until the end of the bill's
// transaction, so a closing (which locks its period for update) waits for
// the bill or the bill for the closing, never both passing. Runs after the
// bill's header is locked: header first, then the period, in every operation.
// The periods read, in the order read: the first one closed refuses.
void refusePeriods(const QList<QVariantList>& periods)
{
    for (const QVariantList& p : periods) {
        if (p.value(3).toInt() == 0)
            continue;
        throw BillError(BillError::ClosedPeriod,
                        QStringLiteral("单据日期所在期间已结帐! 期间 %1 (%2 - %3)")
                            .arg(p.value(0).toString().trimmed(), p.value(1).toString().trimmed(),
                                 p.value(2).toString().trimmed()));
    }
}

const QString kPeriodColumns = QStringLiteral("select fPeriod, fProcBeg, fProcEnd, fProcFlag from SpePost");

void refuseClosedPeriod(Counter& c, const billkinds::KindInfo& info, QStringList dates)
{
    if (!info.hasEffect())
        return;
    dates.removeAll(QString());
    dates.removeDuplicates();
    if (dates.isEmpty())
        return;
    QStringList conds;
    QVariantList params;
    for (const QString& d : dates) {
        conds << QStringLiteral("(fProcEnd >= ? and fProcBeg <= ?)");
        params << d << d;
    }
    refusePeriods(c.rows(
        QStringLiteral("%1 where %2 order by fProcBeg, fID%3")
            .arg(kPeriodColumns, conds.join(QStringLiteral(" or ")), dialect::shareRows(c.db.backend())),
        params));
}

// The same read for the date the stored header carries, as a statement that
// can go with the header's own (the confirm sends them together).
accountdb::Step periodsOfHeader(Backend b, const billkinds::KindInfo& info, const QString& mas, qint64 id)
{
    const QString date =
        QStringLiteral("(select %1 from %2 where fID = ?)").arg(storedCompactDate(info), mas);
    return {QStringLiteral("%1 where %2 <> '' and fProcEnd >= %2 and fProcBeg <= %2 order by fProcBeg, fID%3")
                .arg(kPeriodColumns, date, dialect::shareRows(b)),
            {id, id, id},
            accountdb::Step::Read};
}

// Inserts the lines of one bill with as few statements as the row count allows.
void insertLines(Counter& c, const QString& table, const TableInfo& t, qint64 id,
                 const QList<QVariantMap>& lines)
{
    const QStringList columns = namesOf(t.rec);
    if (lines.isEmpty())
        return;
    // The columns any line names, fID and fSeq first.
    QStringList cols{columnNamed(columns, QStringLiteral("fID")),
                     columnNamed(columns, QStringLiteral("fSeq"))};
    for (const QString& col : columns) {
        if (cols.contains(col))
            continue;
        for (const QVariantMap& line : lines) {
            if (hasValue(line, col)) {
                cols << col;
                break;
            }
        }
    }
    const int perRow = int(cols.size());
    const int rowsPerStatement = qMax(1, kMaxValuesPerInsert / perRow);
    const QString one =
        QLatin1Char('(') + QStringList(perRow, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    for (qsizetype start = 0; start < lines.size(); start += rowsPerStatement) {
        const qsizetype end = qMin(lines.size(), start + rowsPerStatement);
        QVariantList params;
        params.reserve(int((end - start) * perRow));
        QStringList tuples;
        for (qsizetype i = start; i < end; ++i) {
            const QVariantMap& line = lines.at(i);
            params << id;
            const QVariant seq = valueNamed(line, QStringLiteral("fSeq"));
            if (seq.isNull() || seq.toLongLong() <= 0)
                throw BillError(BillError::Invalid, QStringLiteral("第 %1 行明细没有行号").arg(i + 1));
            params << seq.toLongLong();
            for (int k = 2; k < perRow; ++k)
                params << storable(t, cols.at(k), valueNamed(line, cols.at(k)));
            tuples << one;
        }
        c.exec(QStringLiteral("insert into %1 (%2) values %3")
                   .arg(table, cols.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", "))),
               params);
    }
}

// The kind's own rules inside the transaction (see guardProcedure).
void runGuard(Counter& c, const billkinds::KindInfo& info, qint64 id, const QString& action)
{
    const QString proc = info.guardProcedure();
    if (!accountdb::procedureExists(proc))
        return;
    ++c.n;
    const QString refusal =
        accountdb::callProcedure(c.db, proc,
                                 {{QStringLiteral("@ID"), id}, {QStringLiteral("@Action"), action}})
            .outputs.value(QStringLiteral("@Refusal"))
            .toString();
    if (!refusal.isEmpty())
        throw BillError(BillError::InUse, refusal);
}

// The kind's rule over what a save wrote (KindInfo::afterSaveProcedure).
void runAfterSave(Counter& c, const billkinds::KindInfo& info, qint64 id)
{
    const QString proc = info.afterSaveProcedure();
    if (!accountdb::procedureExists(proc))
        return;
    ++c.n;
    const QString refusal = accountdb::callProcedure(c.db, proc, {{QStringLiteral("@ID"), id}})
                                .outputs.value(QStringLiteral("@Refusal"))
                                .toString();
    if (!refusal.isEmpty())
        throw BillError(BillError::Invalid, refusal);
}

// Reads the approvals once the header is locked: an approval withdrawn by a
// transaction that committed before the lock was taken is seen. The reads go
// with the header's statement; approvalsRefused() judges what they found.
QList<accountdb::Step> approvalReads(const BillKind& kind, qint64 id, const BillUser& user, int levels)
{
    if (levels <= 1)
        return {};
    QStringList flags;
    for (int n = 1; n < levels; ++n)
        flags << QStringLiteral("fCheckFlag%1").arg(n);
    QList<accountdb::Step> steps{{QStringLiteral("select %1 from PubCheckLog where fBillID = ? and fForm = ?")
                                      .arg(flags.join(QStringLiteral(", "))),
                                  {id, kind.form()},
                                  accountdb::Step::Read}};
    if (!user.isAdmin)
        steps << accountdb::Step{
            QStringLiteral("select 1 from PubChecker where fForm = ? and fUserID = ? and fCheckSeq = ?"),
            {kind.form(), user.id, levels},
            accountdb::Step::Read};
    return steps;
}

void refuseApprovals(const accountdb::StepResults& r, int at, const BillUser& user, int levels)
{
    if (levels <= 1)
        return;
    const QList<QVariantList>& log = r.rows.at(at);
    for (int n = 1; n < levels; ++n) {
        if (log.isEmpty() || log.first().value(n - 1).toInt() == 0)
            throw BillError(BillError::Approval, QStringLiteral("第 %1 级审批没完成").arg(n));
    }
    if (!user.isAdmin && r.rows.at(at + 1).isEmpty())
        throw BillError(BillError::Approval, QStringLiteral("您没有第%1级审批权限").arg(levels));
}

// The columns a unique violation of the header names, as the database told
// it: SQLite "UNIQUE constraint failed: T.a, T.b", PostgreSQL "Key (a, b)=…"
// or, without the detail, the constraint's name ("t_a_key", "t_pkey").
QStringList clashedColumns(const DbError& e, const QStringList& columns)
{
    const QString m = e.message();
    QStringList named;
    QRegularExpressionMatch k = QRegularExpression(QStringLiteral("Key \\(([^)]*)\\)=")).match(m);
    if (k.hasMatch()) {
        named = k.captured(1).split(QLatin1Char(','));
    } else {
        k = QRegularExpression(QStringLiteral("UNIQUE constraint failed: ([^\\n]*)")).match(m);
        if (k.hasMatch()) {
            for (const QString& part : k.captured(1).split(QLatin1Char(',')))
                named << part.section(QLatin1Char('.'), -1);
        } else {
            k = QRegularExpression(QStringLiteral("constraint \"([^\"]*)\"")).match(m);
            if (k.hasMatch()) {
                const QString constraint = k.captured(1).toLower();
                if (constraint.endsWith(QLatin1String("_pkey")))
                    named << QStringLiteral("fID");
                for (const QString& col : columns) {
                    const QString part = QLatin1Char('_') + col.toLower();
                    if (constraint.contains(part + QLatin1Char('_')) || constraint.endsWith(part))
                        named << col;
                }
            }
        }
    }
    QStringList out;
    for (const QString& n : named) {
        const QString col = columnNamed(columns, n.trimmed());
        out << (col.isEmpty() ? n.trimmed() : col);
    }
    out.removeAll(QString());
    return out;
}

// The caller's names (the header's keys) are how the user's program spells
// the columns; PostgreSQL reports them in lower case.
[[noreturn]] void refuseUnique(const DbError& e, const QStringList& columns, const QStringList& spelled)
{
    QStringList clashed = clashedColumns(e, columns);
    for (QString& col : clashed) {
        const QString named = columnNamed(spelled, col);
        if (!named.isEmpty())
            col = named;
    }
    if (clashed.isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("数据重复,不能保存! %1").arg(e.message()));
    if (clashed.size() == 1 && clashed.first().compare(QStringLiteral("fNo"), Qt::CaseInsensitive) == 0)
        throw BillError(BillError::Invalid, QStringLiteral("该单号已经存在！"));
    throw BillError(BillError::Invalid,
                    QStringLiteral("%1 的值已经存在！").arg(clashed.join(QStringLiteral(", "))));
}

} // namespace

const billkinds::KindInfo& kindInfo(const BillKind& kind)
{
    const billkinds::KindInfo* info = billkinds::find(kind.billName);
    if (!info)
        throw BillError(BillError::UnknownKind, QStringLiteral("没有这种单据: %1").arg(kind.billName));
    return *info;
}

QHash<QString, char> columnKinds(Database& db, const QString& table)
{
    const QList<QVariantList> rows =
        db.isPostgres()
            ? db.rows(QStringLiteral("select column_name, data_type from information_schema.columns "
                                     "where table_schema = current_schema() and table_name = lower(?)"),
                      {table})
            : db.rows(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    QHash<QString, char> out;
    for (const QVariantList& r : rows)
        out.insert(r.value(0).toString().toLower(), kindOfType(r.value(1).toString()));
    return out;
}

qint64 nextBillKey(Database& db, const QString& masterTable, int year)
{
    qint64 key = 0;
    db.transact([&] {
        Counter c{db};
        key = nextKey(c, masterTable, year);
    });
    return key;
}

SaveResult saveBill(Database& db, const BillKind& kind, const BillData& bill, const BillUser& user)
{
    const billkinds::KindInfo& info = kindInfo(kind);
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());

    // Checks that need no database come first, so nothing is begun for them.
    const QVariant date = valueNamed(bill.header, QStringLiteral("fDate"));
    if (date.isNull() || date.toString().trimmed().isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("请输入日期"));
    QString typedNo = valueNamed(bill.header, QStringLiteral("fNo")).toString();
    if (!typedNo.isEmpty() && typedNo.trimmed().isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("单号不能为空！"));
    typedNo = typedNo.trimmed();
    const QString newDate = compactDate(valueNamed(bill.header, info.dateColumn));

    SaveResult result;
    db.transact([&] {
        // Everything an attempt finds or draws is its own: a retried attempt
        // draws its number again instead of reusing one that was rolled back.
        Counter c{db};
        QString no = typedNo;
        TableInfo masT = readTable(c, mas);
        TableInfo detT = readTable(c, det);
        evaluateDefaults(c, {&masT, &detT});
        const QStringList masCols = namesOf(masT.rec);

        if (!no.isEmpty() &&
            !c.rows(QStringLiteral("select 1 from %1 where fNo = ? and fID <> ?").arg(mas), {no, bill.id})
                 .isEmpty())
            throw BillError(BillError::Invalid, QStringLiteral("该单号已经存在！"));
        runGuard(c, info, bill.id, QStringLiteral("保存"));

        QStringList names;
        QVariantList values;
        for (const QString& col : masCols) {
            if (isConfirmColumn(col) || col.compare(QStringLiteral("fNo"), Qt::CaseInsensitive) == 0 ||
                !hasValue(bill.header, col))
                continue;
            names << col;
            values << storable(masT, col, valueNamed(bill.header, col));
        }

        qint64 id = bill.id;
        qint64 version = 0;
        QString notes;
        try {
            if (id == 0) {
                id = nextKey(c, mas, yearOf(c, user));
                if (no.isEmpty()) {
                    const QString yyMM = yyMMOf(date);
                    try {
                        ++c.n;
                        no = accountdb::callProcedure(
                                 db, QStringLiteral("spGetBillNo"),
                                 {{QStringLiteral("@MasterTable"), mas}, {QStringLiteral("@yyMM"), yyMM}})
                                 .outputs.value(QStringLiteral("@NewBillNo"))
                                 .toString();
                    } catch (const DbError& e) {
                        if (e.isRetryable())
                            throw;
                        no.clear();
                    }
                    if (no.trimmed().isEmpty())
                        throw BillError(BillError::NumberFailed, QStringLiteral("取单据号失败!"));
                }
                QStringList cols{QStringLiteral("fID"), QStringLiteral("fNo"), QStringLiteral("fCheckFlag"),
                                 QStringLiteral("fVersion")};
                QVariantList params{id, no, 0, 1};
                cols << names;
                params << values;
                c.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(mas, cols.join(QStringLiteral(", ")),
                                QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                       params);
                version = 1;
                refuseClosedPeriod(c, info, {newDate});
            } else {
                // The stored date, read before the header is claimed: the
                // claim below names the version this read saw, so a date
                // changed in between makes the claim fail.
                QString storedDate;
                if (info.hasEffect())
                    storedDate = c.rows(QStringLiteral("select %1 from %2 where fID = ? and fVersion = ?")
                                            .arg(storedCompactDate(info), mas),
                                        {id, bill.version})
                                     .value(0)
                                     .value(0)
                                     .toString();
                QStringList sets{QStringLiteral("fVersion = fVersion + 1")};
                QVariantList params;
                // A header that does not name its number keeps the stored one.
                if (!no.isEmpty()) {
                    sets << QStringLiteral("fNo = ?");
                    params << no;
                }
                for (const QString& n : names)
                    sets << n + QStringLiteral(" = ?");
                params << values << id << bill.version;
                const QList<QVariantList> r = c.rows(
                    QStringLiteral("update %1 set %2 where fID = ? and fVersion = ? and fCheckFlag = 0 "
                                   "returning fNo")
                        .arg(mas, sets.join(QStringLiteral(", "))),
                    params);
                if (r.isEmpty())
                    refuseStale(c, kind, id, QStringLiteral("修改"));
                no = r.first().value(0).toString();
                version = bill.version + 1;
                refuseClosedPeriod(c, info, {storedDate, newDate});
                // Approvals were given to what the bill said before.
                if (c.affected(QStringLiteral("delete from PubCheckLog where fBillID = ? and fForm = ? and "
                                              "(fCheckFlag1 = 1 or fCheckFlag2 = 1 or fCheckFlag3 = 1 or "
                                              "fCheckFlag4 = 1)"),
                               {id, kind.form()}) > 0)
                    notes = QStringLiteral("审批已清除");
                c.exec(QStringLiteral("delete from %1 where fID = ?").arg(det), {id});
            }
        } catch (const DbError& e) {
            // fNo is unique: a number typed or taken by another user at the
            // same moment. Other unique columns are named.
            if (e.kind() == DbError::UniqueViolation)
                refuseUnique(e, masCols, bill.header.keys());
            throw;
        }
        insertLines(c, det, detT, id, bill.lines);
        runAfterSave(c, info, id);
        audit(c, kind, id, no, QStringLiteral("保存"), user, notes);
        result = SaveResult{id, version, no, c.n};
    });
    return result;
}

void deleteBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    const billkinds::KindInfo& info = kindInfo(kind);
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());
    db.transact([&] {
        Counter c{db};
        // Claims the row first: a bill confirmed or changed meanwhile stays as it is.
        const QList<QVariantList> r =
            c.rows(QStringLiteral("update %1 set fVersion = fVersion + 1 where fID = ? "
                                  "and fVersion = ? and fCheckFlag = 0 returning fNo, %2")
                       .arg(mas, storedCompactDate(info)),
                   {id, version});
        if (r.isEmpty())
            refuseStale(c, kind, id, QStringLiteral("删除"));
        refuseClosedPeriod(c, info, {r.first().value(1).toString()});
        runGuard(c, info, id, QStringLiteral("删除"));
        const QString no = r.first().value(0).toString();
        // Messages about this bill; a message naming another kind's bill of the same number stays.
        c.exec(QStringLiteral("delete from admMessage where fBillNo = ? and "
                              "(fForm is null or fForm = '' or lower(fForm) = lower(?))"),
               {no, kind.form()});
        c.exec(QStringLiteral("delete from %1 where fID = ?").arg(det), {id});
        c.exec(QStringLiteral("delete from PubCheckLog where fBillID = ? and fForm = ?"), {id, kind.form()});
        c.exec(QStringLiteral("delete from %1 where fID = ?").arg(mas), {id});
        audit(c, kind, id, no, QStringLiteral("删除"), user);
    });
}

qint64 setChecked(Database& db, const BillKind& kind, qint64 id, qint64 version, bool checked,
                  const BillUser& user, int approvalLevels, const AfterCheckFn& afterCheck)
{
    using accountdb::Step;
    const billkinds::KindInfo& info = kindInfo(kind);
    // A kind that declares a confirm procedure books through it: without it
    // the confirm would say done and book nothing.
    if (!info.checkProcedure.isEmpty() && !accountdb::procedureExists(info.checkProcedure))
        throw BillError(BillError::NoProcedure, info.caption + QStringLiteral("的审核过程尚未提供"));
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString action = checked ? QStringLiteral("审核") : QStringLiteral("反审");
    const QString returning =
        QStringLiteral("fNo, fVersion, %1, %2")
            .arg(storedCompactDate(info),
                 info.closes ? QStringLiteral("coalesce(fFinishFlag, 0)") : QStringLiteral("0"));

    // Everything up to the kind's procedure goes as one batch: the header
    // claimed at the version seen, the approvals and the period read once it
    // is locked. A procedure that only books stock (and a kind without guard)
    // joins the batch with the audit row, so a confirm is one round trip on
    // PostgreSQL and the stock rows stay locked for that trip only. Anything
    // else runs after the batch, as the kind's procedure and guard say.
    QList<Step> steps;
    if (checked)
        steps << Step{QStringLiteral("update %1 set fCheckFlag = 1, fCheckerID = ?, fCheckDate = %2, "
                                     "fVersion = fVersion + 1 "
                                     "where fID = ? and fCheckFlag = 0 and fVersion = ? returning %3")
                          .arg(mas, dialect::now(db.backend()), returning),
                      {user.id, id, version},
                      Step::ReadOrStop};
    else
        steps << Step{QStringLiteral("update %1 set fCheckFlag = 0, fCheckerID = 0, fCheckDate = ?, "
                                     "fVersion = fVersion + 1 "
                                     "where fID = ? and fCheckFlag = 1 and fVersion = ? returning %2")
                          .arg(mas, returning),
                      {user.loginDate, id, version},
                      Step::ReadOrStop};
    const int approvalsAt = int(steps.size());
    steps << approvalReads(kind, id, user, approvalLevels);
    const int periodAt = int(steps.size());
    if (info.hasEffect())
        steps << periodsOfHeader(db.backend(), info, mas, id);

    // The stock booking the procedure stands for, when afterCheck is nothing
    // but a call of a procedure made by stock::procedure().
    accountdb::Procedure procedure;
    const accountdb::stock::BillMovements* movements = nullptr;
    if (const ProcedureCall* call = afterCheck.target<ProcedureCall>();
        call && !accountdb::procedureExists(info.guardProcedure())) {
        procedure = accountdb::findProcedure(call->procedure);
        movements = accountdb::stock::movementsOf(procedure);
    }
    accountdb::stock::BookingPlan booking;
    int bookingAt = -1;
    if (movements) {
        booking = accountdb::stock::plan(*movements, id, checked, db.backend());
        bookingAt = int(steps.size());
        steps << booking.steps;
        steps << Step{
            QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, "
                           "fTime, fNotes) select ?, fID, fNo, ?, ?, ?, %1, '' from %2 where fID = ?")
                .arg(dialect::now(db.backend()), mas),
            {kind.billName, action, user.id, user.name, id}};
    }

    // A deadlock or a busy database is no failure of the bill: the whole
    // confirm is rolled back and run again by transact(). A lost connection
    // is told as such, so the window can find out what became of it.
    auto procedureFailed = [&](const DbError& e) {
        if (e.isRetryable() || e.kind() == DbError::ConnectionLost)
            throw;
        throw BillError(BillError::ProcedureFailed, QStringLiteral("%1失败: %2").arg(action, e.message()));
    };

    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        accountdb::StepResults r;
        try {
            r = accountdb::runSteps(db, steps);
        } catch (const DbError& e) {
            if (!movements)
                throw;
            try {
                accountdb::stock::rethrow(e);
            } catch (const DbError& booked) {
                procedureFailed(booked);
            }
        }
        if (r.stoppedAt == 0) {
            const QList<QVariantList> now =
                c.rows(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(mas), {id});
            if (now.isEmpty())
                throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
            const bool isChecked = now.first().value(0).toInt() != 0;
            if (checked && isChecked)
                throw BillError(BillError::Confirmed, QStringLiteral("单据已被其他用户审核!"));
            if (!checked && !isChecked)
                throw BillError(BillError::NotConfirmed, QStringLiteral("单据已被其他用户反审!"));
            throw BillError(BillError::Changed,
                            QStringLiteral("单据已被其他用户修改,请刷新后再%1!").arg(action));
        }
        const QVariantList& h = r.rows.at(0).first();
        newVersion = h.value(1).toLongLong();
        if (h.value(3).toInt() != 0)
            throw BillError(BillError::Finished, QStringLiteral("单据已经结单,不能") + action);
        refuseApprovals(r, approvalsAt, user, approvalLevels);
        if (info.hasEffect())
            refusePeriods(r.rows.at(periodAt));
        if (movements) {
            try {
                accountdb::stock::judge(r.rows.at(bookingAt + booking.check), id, checked);
            } catch (const DbError& e) {
                procedureFailed(e);
            }
            return;
        }
        runGuard(c, info, id, action);
        if (afterCheck) {
            try {
                afterCheck(db, id, checked);
            } catch (const BillError&) {
                throw;
            } catch (const DbError& e) {
                procedureFailed(e);
            }
        }
        audit(c, kind, id, h.value(0).toString(), action, user);
    });
    return newVersion;
}

qint64 setApproval(Database& db, const BillKind& kind, qint64 id, qint64 version, int level, bool approve,
                   const BillUser& user, int approvalLevels)
{
    kindInfo(kind);
    if (level < 1 || level >= approvalLevels || level > 3)
        throw BillError(BillError::Approval, QStringLiteral("第 %1 级不是中间审批级").arg(level));
    static const char* const names[] = {"一", "二", "三", "四"};
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString n = QString::number(level);
    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        if (!user.isAdmin &&
            c.rows(
                 QStringLiteral("select 1 from PubChecker where fForm = ? and fUserID = ? and fCheckSeq = ?"),
                 {kind.form(), user.id, level})
                .isEmpty())
            throw BillError(BillError::Approval,
                            QStringLiteral("您没有第%1级审批权限").arg(QString::fromUtf8(names[level - 1])));
        // Claims the header at the version the user saw: a confirm, a save
        // or another approval in between is told, and a confirm waiting on
        // the header reads the approvals as this leaves them.
        const QList<QVariantList> h =
            c.rows(QStringLiteral("update %1 set fVersion = fVersion + 1 where fID = ? and fVersion = ? "
                                  "and fCheckFlag = 0 returning fVersion, fNo")
                       .arg(mas),
                   {id, version});
        if (h.isEmpty()) {
            const QList<QVariantList> s =
                c.rows(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(mas), {id});
            if (s.isEmpty())
                throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
            if (s.first().value(0).toInt() != 0)
                throw BillError(BillError::Confirmed, QStringLiteral("单据已经审核,不能再改审批!"));
            throw BillError(BillError::Changed, QStringLiteral("单据已被其他用户修改,请刷新后再审批!"));
        }
        newVersion = h.first().value(0).toLongLong();
        c.exec(QStringLiteral("insert into PubCheckLog (fBillID, fForm) values (?, ?) "
                              "on conflict (fForm, fBillID) do nothing"),
               {id, kind.form()});
        if (c.affected(
                QStringLiteral("update PubCheckLog set fCheckFlag%1 = ?, fCheckerID%1 = ?, fCheckDate%1 = ? "
                               "where fBillID = ? and fForm = ? and fCheckFlag%1 = ?")
                    .arg(n),
                {approve ? 1 : 0, approve ? user.id : 0, user.loginDate, id, kind.form(), approve ? 0 : 1}) ==
            0)
            throw BillError(BillError::Approval, approve ? QStringLiteral("第 %1 级已经审批!").arg(level)
                                                         : QStringLiteral("第 %1 级尚未审批!").arg(level));
        audit(c, kind, id, h.first().value(1).toString(),
              approve ? QStringLiteral("审批") : QStringLiteral("取消审批"), user,
              QStringLiteral("第 %1 级").arg(level));
    });
    return newVersion;
}

qint64 setFinished(Database& db, const BillKind& kind, qint64 id, qint64 version, bool finished,
                   const BillUser& user)
{
    const billkinds::KindInfo& info = kindInfo(kind);
    if (!info.closes)
        throw BillError(BillError::Invalid, info.caption + QStringLiteral("不能结单"));
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString action = finished ? QStringLiteral("结单") : QStringLiteral("取消结单");
    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        // One conditional write: whoever closes, confirms back or changes
        // the bill first wins, the other is told below.
        const QList<QVariantList> r =
            finished ? c.rows(QStringLiteral(
                                  "update %1 set fFinishFlag = 1, fFinishDate = ?, fFinishUser = ?, "
                                  "fVersion = fVersion + 1 where fID = ? and fVersion = ? and fCheckFlag = 1 "
                                  "and coalesce(fFinishFlag, 0) = 0 returning fNo, fVersion")
                                  .arg(mas),
                              {user.loginDate.left(10), user.name, id, version})
                     : c.rows(QStringLiteral(
                                  "update %1 set fFinishFlag = 0, fFinishDate = null, fFinishUser = '', "
                                  "fVersion = fVersion + 1 where fID = ? and fVersion = ? "
                                  "and coalesce(fFinishFlag, 0) = 1 returning fNo, fVersion")
                                  .arg(mas),
                              {id, version});
        if (r.isEmpty()) {
            const QList<QVariantList> s = c.rows(
                QStringLiteral("select fCheckFlag, coalesce(fFinishFlag, 0) from %1 where fID = ?").arg(mas),
                {id});
            if (s.isEmpty())
                throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
            const bool isFinished = s.first().value(1).toInt() != 0;
            if (finished && isFinished)
                throw BillError(BillError::Finished, QStringLiteral("单据已经结单!"));
            if (!finished && !isFinished)
                throw BillError(BillError::Invalid, QStringLiteral("单据没有结单!"));
            if (finished && s.first().value(0).toInt() == 0)
                throw BillError(BillError::NotConfirmed, QStringLiteral("单据未审核,不能结单!"));
            throw BillError(BillError::Changed, QStringLiteral("单据已被其他用户修改,请刷新后再操作!"));
        }
        newVersion = r.first().value(1).toLongLong();
        runGuard(c, info, id, action);
        audit(c, kind, id, r.first().value(0).toString(), action, user);
    });
    return newVersion;
}

qint64 resortLines(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    kindInfo(kind);
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());
    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        const QList<QVariantList> r =
            c.rows(QStringLiteral("update %1 set fVersion = fVersion + 1 where fID = ? and fVersion = ? "
                                  "and fCheckFlag = 0 returning fVersion, fNo")
                       .arg(mas),
                   {id, version});
        if (r.isEmpty()) {
            const QList<QVariantList> s =
                c.rows(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(mas), {id});
            if (!s.isEmpty() && s.first().value(0).toInt() != 0)
                throw BillError(BillError::Confirmed, QStringLiteral("单据已经审核,不能再排序"));
            refuseStale(c, kind, id, QStringLiteral("排序"));
        }
        newVersion = r.first().value(0).toLongLong();
        // Two phases: the order is taken first, then the lines move out of the
        // way (negative numbers) before they get their new ones, so no two
        // lines ever share a number, whatever their items.
        const QString order = QStringLiteral("tmpBillSeq");
        c.exec(dialect::dropTempTable(db.backend(), order));
        c.exec(dialect::createTempTableAs(
            order, QStringLiteral("select a.fSeq as fOld, row_number() over "
                                  "(order by coalesce(b.fCode, ''), a.fSeq) as fNew "
                                  "from %1 a left join BasItem b on a.fItemID = b.fID where a.fID = %2")
                       .arg(det)
                       .arg(id)));
        c.exec(QStringLiteral("update %1 set fSeq = -fSeq where fID = ?").arg(det), {id});
        c.exec(QStringLiteral("update %1 set fSeq = (select t.fNew from %2 t where t.fOld = -%1.fSeq) "
                              "where fID = ?")
                   .arg(det, order),
               {id});
        c.exec(dialect::dropTempTable(db.backend(), order));
        audit(c, kind, id, r.first().value(1).toString(), QStringLiteral("排序"), user);
    });
    return newVersion;
}

QString guardProcedure(const QString& billName)
{
    return kindInfo(BillKind{billName}).guardProcedure();
}

QString checkProcedureOf(const BillKind& kind)
{
    return kindInfo(kind).checkProcedure;
}

AfterCheckFn procedureAfterCheck(const QString& procedure)
{
    if (procedure.isEmpty())
        return {};
    return ProcedureCall{procedure};
}

int approvalLevels(Database& db, const BillKind& kind)
{
    const QVariant v = db.scalar(
        QStringLiteral("select fSubmitTimes from admBillType where lower(fForm) = lower(?)"), {kind.form()});
    const int n = v.isNull() ? 1 : v.toInt();
    return qBound(1, n, 4);
}

QString ownBillsCondition(Database& db, const BillUser& user)
{
    if (user.isAdmin)
        return {};
    if (db.scalar(QStringLiteral("select fValue from admParam where fCode = 'Precision'")).toString() !=
        QStringLiteral("是"))
        return {};
    if (db.scalar(QStringLiteral("select fViewOthersBill from BasEmployee where fID = ?"), {user.id})
            .toInt() != 0)
        return {};
    accountdb::callProcedure(db, QStringLiteral("pGetUsersAffiliated"),
                             {{QStringLiteral("@UserID"), user.id}});
    return QStringLiteral("fOperatorID in (select fUserID from TempUser)");
}

} // namespace billservice
} // namespace sp
