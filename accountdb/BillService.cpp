#include "accountdb/BillService.h"

#include "accountdb/Procedures.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QDate>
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

// A value left empty by the window goes into a NOT NULL column as the empty
// value of its kind ('' or 0), as the column's default would have it.
QVariant storable(const QSqlRecord& rec, const QHash<QString, char>& kinds, const QString& column,
                  const QVariant& v)
{
    // A null QString counts as empty: the drivers bind it as NULL.
    if (!v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isNull()))
        return v;
    const QSqlField f = rec.field(column);
    if (f.requiredStatus() != QSqlField::Required)
        return v;
    if (kinds.value(column.toLower(), 't') != 't')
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
           const BillUser& user)
{
    c.exec(QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, fTime) "
                          "values (?, ?, ?, ?, ?, ?, %1)")
               .arg(dialect::now(c.db.backend())),
           {kind.billName, id, no, action, user.id, user.name});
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

// Inserts the lines of one bill with as few statements as the row count allows.
void insertLines(Counter& c, const QString& table, const QSqlRecord& rec, const QHash<QString, char>& kinds,
                 qint64 id, const QList<QVariantMap>& lines)
{
    const QStringList columns = namesOf(rec);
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
            for (int k = 2; k < perRow; ++k) {
                params << storable(rec, kinds, cols.at(k), valueNamed(line, cols.at(k)));
            }
            tuples << one;
        }
        c.exec(QStringLiteral("insert into %1 (%2) values %3")
                   .arg(table, cols.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", "))),
               params);
    }
}

// The kind's own rules inside the transaction (see guardProcedure).
void runGuard(Counter& c, const BillKind& kind, qint64 id, const QString& action)
{
    const QString proc = guardProcedure(kind.billName);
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

void checkApprovals(Counter& c, const BillKind& kind, qint64 id, const BillUser& user, int levels)
{
    if (levels <= 1)
        return;
    QStringList flags;
    for (int n = 1; n < levels; ++n)
        flags << QStringLiteral("fCheckFlag%1").arg(n);
    const QList<QVariantList> r =
        c.rows(QStringLiteral("select %1 from PubCheckLog where fBillID = ? and fForm = ?")
                   .arg(flags.join(QStringLiteral(", "))),
               {id, kind.form()});
    for (int n = 1; n < levels; ++n) {
        if (r.isEmpty() || r.first().value(n - 1).toInt() == 0)
            throw BillError(BillError::Approval, QStringLiteral("第 %1 级审批没完成").arg(n));
    }
    if (user.isAdmin)
        return;
    if (c.rows(QStringLiteral("select 1 from PubChecker where fForm = ? and fUserID = ? and fCheckSeq = ?"),
               {kind.form(), user.id, levels})
            .isEmpty())
        throw BillError(BillError::Approval, QStringLiteral("您没有第%1级审批权限").arg(levels));
}

} // namespace

QHash<QString, char> columnKinds(Database& db, const QString& table)
{
    const QList<QVariantList> rows =
        db.isPostgres()
            ? db.rows(QStringLiteral("select column_name, data_type from information_schema.columns "
                                     "where table_schema = current_schema() and table_name = lower(?)"),
                      {table})
            : db.rows(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    QHash<QString, char> out;
    for (const QVariantList& r : rows) {
        const QString type = r.value(1).toString().toLower();
        char kind = 't';
        if (type.contains(QLatin1String("int")))
            kind = 'i';
        else if (type.contains(QLatin1String("double")) || type.contains(QLatin1String("real")) ||
                 type.contains(QLatin1String("float")) || type.contains(QLatin1String("numeric")) ||
                 type.contains(QLatin1String("decimal")))
            kind = 'f';
        out.insert(r.value(0).toString().toLower(), kind);
    }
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
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());

    // Checks that need no database come first, so nothing is begun for them.
    const QVariant date = valueNamed(bill.header, QStringLiteral("fDate"));
    if (date.isNull() || date.toString().trimmed().isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("请输入日期"));
    QString no = valueNamed(bill.header, QStringLiteral("fNo")).toString();
    if (!no.isEmpty() && no.trimmed().isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("单号不能为空！"));
    no = no.trimmed();

    SaveResult result;
    db.transact([&] {
        Counter c{db};
        const QSqlRecord masRec = tableRecord(c, mas);
        const QSqlRecord detRec = tableRecord(c, det);
        const QStringList masCols = namesOf(masRec);
        ++c.n;
        const QHash<QString, char> masKinds = columnKinds(db, mas);
        ++c.n;
        const QHash<QString, char> detKinds = columnKinds(db, det);

        if (!no.isEmpty() &&
            !c.rows(QStringLiteral("select 1 from %1 where fNo = ? and fID <> ?").arg(mas), {no, bill.id})
                 .isEmpty())
            throw BillError(BillError::Invalid, QStringLiteral("该单号已经存在！"));
        runGuard(c, kind, bill.id, QStringLiteral("保存"));

        QStringList names;
        QVariantList values;
        for (const QString& col : masCols) {
            if (isConfirmColumn(col) || col.compare(QStringLiteral("fNo"), Qt::CaseInsensitive) == 0 ||
                !hasValue(bill.header, col))
                continue;
            names << col;
            values << storable(masRec, masKinds, col, valueNamed(bill.header, col));
        }

        qint64 id = bill.id;
        qint64 version = 0;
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
                    } catch (const DbError&) {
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
            } else {
                QStringList sets{QStringLiteral("fNo = ?"), QStringLiteral("fVersion = fVersion + 1")};
                QVariantList params{no};
                for (const QString& n : names)
                    sets << n + QStringLiteral(" = ?");
                params << values << id << bill.version;
                if (c.affected(
                        QStringLiteral("update %1 set %2 where fID = ? and fVersion = ? and fCheckFlag = 0")
                            .arg(mas, sets.join(QStringLiteral(", "))),
                        params) == 0)
                    refuseStale(c, kind, id, QStringLiteral("修改"));
                version = bill.version + 1;
                c.exec(QStringLiteral("delete from %1 where fID = ?").arg(det), {id});
            }
        } catch (const DbError& e) {
            // fNo is unique: a number typed or taken by another user at the same moment.
            if (e.kind() == DbError::UniqueViolation)
                throw BillError(BillError::Invalid, QStringLiteral("该单号已经存在！"));
            throw;
        }
        insertLines(c, det, detRec, detKinds, id, bill.lines);
        result = SaveResult{id, version, no, c.n};
    });
    return result;
}

void deleteBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());
    db.transact([&] {
        Counter c{db};
        // Claims the row first: a bill confirmed or changed meanwhile stays as it is.
        const QList<QVariantList> r =
            c.rows(QStringLiteral("update %1 set fVersion = fVersion + 1 where fID = ? "
                                  "and fVersion = ? and fCheckFlag = 0 returning fNo")
                       .arg(mas),
                   {id, version});
        if (r.isEmpty())
            refuseStale(c, kind, id, QStringLiteral("删除"));
        runGuard(c, kind, id, QStringLiteral("删除"));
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
    const QString mas = checkedIdentifier(kind.masterTable());
    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        checkApprovals(c, kind, id, user, approvalLevels);
        QList<QVariantList> r;
        if (checked)
            r = c.rows(
                QStringLiteral("update %1 set fCheckFlag = 1, fCheckerID = ?, fCheckDate = %2, "
                               "fVersion = fVersion + 1 "
                               "where fID = ? and fCheckFlag = 0 and fVersion = ? returning fNo, fVersion")
                    .arg(mas, dialect::now(db.backend())),
                {user.id, id, version});
        else
            r = c.rows(
                QStringLiteral("update %1 set fCheckFlag = 0, fCheckerID = 0, fCheckDate = ?, "
                               "fVersion = fVersion + 1 "
                               "where fID = ? and fCheckFlag = 1 and fVersion = ? returning fNo, fVersion")
                    .arg(mas),
                {user.loginDate, id, version});
        if (r.isEmpty()) {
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
                            QStringLiteral("单据已被其他用户修改,请刷新后再%1!")
                                .arg(checked ? QStringLiteral("审核") : QStringLiteral("反审")));
        }
        newVersion = r.first().value(1).toLongLong();
        runGuard(c, kind, id, checked ? QStringLiteral("审核") : QStringLiteral("反审"));
        if (afterCheck) {
            try {
                afterCheck(db, id, checked);
            } catch (const BillError&) {
                throw;
            } catch (const DbError& e) {
                // A deadlock or a busy database is no failure of the bill: the
                // whole confirm is rolled back and run again by transact().
                if (e.isRetryable())
                    throw;
                throw BillError(
                    BillError::ProcedureFailed,
                    QStringLiteral("%1失败: %2")
                        .arg(checked ? QStringLiteral("审核") : QStringLiteral("反审"), e.message()));
            }
        }
        audit(c, kind, id, r.first().value(0).toString(),
              checked ? QStringLiteral("审核") : QStringLiteral("反审"), user);
    });
    return newVersion;
}

bool toggleApproval(Database& db, const BillKind& kind, qint64 id, int level, const BillUser& user,
                    int approvalLevels)
{
    if (level < 1 || level >= approvalLevels || level > 3)
        throw BillError(BillError::Approval, QStringLiteral("第 %1 级不是中间审批级").arg(level));
    static const char* const names[] = {"一", "二", "三", "四"};
    const QString mas = checkedIdentifier(kind.masterTable());
    bool approved = false;
    db.transact([&] {
        Counter c{db};
        if (!user.isAdmin &&
            c.rows(
                 QStringLiteral("select 1 from PubChecker where fForm = ? and fUserID = ? and fCheckSeq = ?"),
                 {kind.form(), user.id, level})
                .isEmpty())
            throw BillError(BillError::Approval,
                            QStringLiteral("您没有第%1级审批权限").arg(QString::fromUtf8(names[level - 1])));
        // Locks the header, so a confirm cannot pass between the check and the write.
        const QList<QVariantList> h = c.rows(
            QStringLiteral("update %1 set fVersion = fVersion where fID = ? returning fCheckFlag").arg(mas),
            {id});
        if (h.isEmpty())
            throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
        if (h.first().value(0).toInt() != 0)
            throw BillError(BillError::Confirmed, QStringLiteral("单据已经审核,不能再改审批!"));
        c.exec(QStringLiteral("insert into PubCheckLog (fBillID, fForm) values (?, ?) "
                              "on conflict (fForm, fBillID) do nothing"),
               {id, kind.form()});
        const QString n = QString::number(level);
        const QList<QVariantList> r = c.rows(
            QStringLiteral("update PubCheckLog set fCheckFlag%1 = 1 - fCheckFlag%1, "
                           "fCheckerID%1 = case when fCheckFlag%1 = 0 then ? else 0 end, fCheckDate%1 = ? "
                           "where fBillID = ? and fForm = ? returning fCheckFlag%1")
                .arg(n),
            {user.id, user.loginDate, id, kind.form()});
        approved = r.value(0).value(0).toInt() != 0;
    });
    return approved;
}

qint64 resortLines(Database& db, const BillKind& kind, qint64 id, qint64 version)
{
    const QString mas = checkedIdentifier(kind.masterTable());
    const QString det = checkedIdentifier(kind.detailTable());
    qint64 newVersion = 0;
    db.transact([&] {
        Counter c{db};
        const QList<QVariantList> r =
            c.rows(QStringLiteral("update %1 set fVersion = fVersion + 1 where fID = ? and fVersion = ? "
                                  "and fCheckFlag = 0 returning fVersion")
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
    });
    return newVersion;
}

QString guardProcedure(const QString& billName)
{
    return QStringLiteral("pGuard") + billName;
}

QString checkProcedureOf(const BillKind& kind)
{
    // The kinds whose confirm procedure is not "sp" + bill name.
    static const QStringList pCheckKinds{QStringLiteral("PurContract"), QStringLiteral("QuaPurin"),
                                         QStringLiteral("SalContract"), QStringLiteral("CasExpense"),
                                         QStringLiteral("CasRevenue")};
    const QString name = pCheckKinds.contains(kind.billName, Qt::CaseInsensitive)
                             ? QStringLiteral("pCheck") + kind.billName
                             : QStringLiteral("sp") + kind.billName;
    return accountdb::procedureExists(name) ? name : QString();
}

AfterCheckFn procedureAfterCheck(const QString& procedure)
{
    if (procedure.isEmpty())
        return {};
    return [procedure](Database& db, qint64 id, bool checked) {
        accountdb::callProcedure(
            db, procedure, {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
    };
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
