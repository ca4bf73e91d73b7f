/*
 * Sales contract operations beyond the generic bill save: building a contract number from the
 * type's dictionary code, the customer type's notes and the date, then picking the next sequence
 * under that prefix; saving with automatic renumbering when a number this window generated was
 * taken meanwhile; copying another contract's content into the current one; remembering typed
 * texts into per-box dictionaries; summing delivered and issued quantities per contract line; and
 * setting the reply flag under a version check. numberForType drives contractNumberPrefix and
 * nextContractNumber, and saveContract reuses contractSequence and nextContractNumber to renumber.
 * Dictionary codes all come from dictCodeOfBox, so the prefix lookup, rememberTexts and dictTexts
 * share one naming.
 */
#include "accountdb/SalesContracts.h"

#include "accountdb/DictTexts.h"
#include "accountdb/Schema.h"
#include "platform/Database.h"
#include "platform/Decimal.h"
#include "platform/Dialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace sp::sales {
namespace {

// The declared spelling of a table's columns ("fContractNo"), which
// PostgreSQL reports in lower case.
QHash<QString, QString> spelling(const QString& table)
{
    QHash<QString, QString> out;
    // Lower-case name maps to declared name for the matching table only; an unknown table yields
    // an empty hash, so rowMaps then keeps the names the driver reported.
    for (const accountdb::schema::Table& t : accountdb::schema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            for (const accountdb::schema::Column& c : t.columns)
                out.insert(c.name.toLower(), c.name);
    return out;
}

// Keys each row by the schema's declared spelling so later exact-case map operations (QVariantMap
// insert and remove) hit the same key a caller writes, instead of leaving a lower-case duplicate
// beside it.
QList<QVariantMap> rowMaps(Database& db, const QString& table, const QString& sql, const QVariantList& params)
{
    const QHash<QString, QString> names = spelling(table);
    QSqlQuery q = db.exec(sql, params);
    QList<QVariantMap> out;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        QVariantMap m;
        for (int i = 0; i < rec.count(); ++i)
            m.insert(names.value(rec.fieldName(i).toLower(), rec.fieldName(i)), q.value(i));
        out << m;
    }
    return out;
}

// Case-insensitive lookup returning the first match in key order; an absent name gives an invalid
// QVariant, which callers test with isValid or read as empty text.
QVariant valueNamed(const QVariantMap& m, const QString& name)
{
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

bool isBlank(const QVariant& v)
{
    // Null, whitespace-only text and exactly "0" all count as blank, so an unset id of 0 is
    // treated as no choice.
    return v.isNull() || v.toString().trimmed().isEmpty() || v.toString() == QLatin1String("0");
}

} // namespace

CustomerDefaults customerDefaults(Database& db, qint64 customerId)
{
    CustomerDefaults d;
    // The left join keeps a customer whose operator has no employee row; both values then default
    // to 0, as they do when the customer itself is missing.
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select coalesce(c.fOperatorID, 0), coalesce(e.fDeptID, 0) from BasCp c "
                               "left join BasEmployee e on e.fID = c.fOperatorID where c.fID = ?"),
                {customerId});
    if (!r.isEmpty()) {
        d.operatorId = r.first().value(0).toLongLong();
        d.deptId = r.first().value(1).toLongLong();
    }
    return d;
}

QString dictCodeOfBox(const QString& boxName)
{
    return QStringLiteral("SC.") + boxName;
}

// Result has the form "ZX-<type code>-<customer type notes or __>-<yy>-<MM>-", ending with a dash
// so the sequence can be appended; type, its code and the date are each required and raise
// BillError::Invalid when missing.
QString contractNumberPrefix(Database& db, qint64 customerId, const QString& contractType, const QDate& date)
{
    const QString type = contractType.trimmed();
    if (type.isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("请先选择合同类别"));
    // The type's code from the type box's own dictionary: another
    // dictionary may hold an entry of the same name with another code.
    const QString code =
        db.scalar(QStringLiteral("select d.fCode from BasDictDet d join BasDictMas m on m.fID = d.fMasID "
                                 "where m.fCode = ? and d.fName = ?"),
                  {dictCodeOfBox(QString::fromLatin1(kContractTypeBox)), type})
            .toString()
            .trimmed();
    if (code.isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("合同类别没有编码，请在数据字典中设置"));
    QString cpType =
        db.scalar(QStringLiteral("select t.fNotes from BasCp c join BasCpType t on t.fID = c.fTypeID "
                                 "where c.fID = ?"),
                  {customerId})
            .toString()
            .trimmed();
    // "__" stands in the number's customer-type position when the customer's type has no notes,
    // keeping the part count fixed.
    if (cpType.isEmpty())
        cpType = QStringLiteral("__");
    if (!date.isValid())
        throw BillError(BillError::Invalid, QStringLiteral("日期不能为空"));
    return QStringLiteral("ZX-%1-%2-%3-").arg(code, cpType, date.toString(QStringLiteral("yy-MM")));
}

// Sequence is the second-to-last dash-separated part, e.g. "P-007-0" gives 7; fewer than two
// parts, a non-digit character or more than 15 digits give -1, and the length cap keeps toLongLong
// within range.
qint64 contractSequence(const QString& number)
{
    const QStringList parts = number.split(QLatin1Char('-'));
    if (parts.size() < 2)
        return -1;
    const QString seq = parts.at(parts.size() - 2);
    if (seq.isEmpty() || seq.size() > 15 || !std::all_of(seq.begin(), seq.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return -1;
    return seq.toLongLong();
}

// Appends max+1, zero-padded to three digits, plus "-0": with "P-004-0" stored under prefix "P-",
// the result is "P-005-0"; past 999 the sequence simply grows to four digits. Two callers can get
// the same number, which saveContract handles.
QString nextContractNumber(Database& db, const QString& prefix)
{
    // Compared by position, not with like: "__" in a prefix is no wildcard.
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select fContractNo from SalContractMas where substr(fContractNo, 1, ?) = ?"),
                {prefix.size(), prefix});
    qint64 max = 0;
    for (const QVariantList& r : rows) {
        const QString rest = r.value(0).toString().mid(prefix.size());
        // Only numbers of this very prefix: the sequence is the next part.
        if (rest.count(QLatin1Char('-')) != 1)
            continue;
        // "x-" restores the part before the sequence so contractSequence can read it; a
        // non-numeric sequence returns -1, which never beats the starting 0.
        max = std::max(max, contractSequence(QStringLiteral("x-") + rest));
    }
    return prefix + QString::number(max + 1).rightJustified(3, QLatin1Char('0')) + QStringLiteral("-0");
}

bool contractNumberInUse(Database& db, const QString& number)
{
    // Blank numbers are never treated as used, so the union query is not run for them.
    if (number.trimmed().isEmpty())
        return false;
    return db.hasRows(QStringLiteral("select 1 from PurOrderMas where fContractNo = ? union all "
                                     "select 1 from SalOrderMas where fContractNo = ? union all "
                                     "select 1 from SalOrderoutMas where fContractNo = ? union all "
                                     "select 1 from InvStockoutMas where fContractNo = ?"),
                      {number, number, number, number});
}

// nullopt tells the caller to keep the number it has; otherwise a fresh number for the chosen
// type, customer and date is returned, or BillError is thrown when those are incomplete.
std::optional<QString> numberForType(Database& db, qint64 contractId, const QString& currentNumber,
                                     qint64 customerId, const QString& contractType, const QDate& date)
{
    if (contractId > 0) {
        const QList<QVariantList> stored = db.rows(
            QStringLiteral("select coalesce(fContractNo, ''), coalesce(fConType, '') from SalContractMas "
                           "where fID = ?"),
            {contractId});
        if (!stored.isEmpty()) {
            const QString no = stored.first().value(0).toString();
            const QString type = stored.first().value(1).toString();
            // The saved number is what the other bills name.
            if (!no.isEmpty() && (type == contractType.trimmed() || contractNumberInUse(db, no)))
                return std::nullopt;
        }
    } else if (!currentNumber.trimmed().isEmpty() && contractType.trimmed().isEmpty()) {
        // A new contract keeps a typed-in number while no type is chosen; with no number and no
        // type, the prefix call raises "choose a type".
        return std::nullopt;
    }
    return nextContractNumber(db, contractNumberPrefix(db, customerId, contractType, date));
}

ContractSave saveContract(Database& db, const BillData& bill, const BillUser& user, bool numberMadeHere)
{
    const BillKind kind{QStringLiteral("SalContract")};
    BillData b = bill;
    ContractSave out;
    // Each pass saves once; a number conflict either ends in an error or rewrites fContractNo and
    // tries again.
    for (int attempt = 0;; ++attempt) {
        const QString no = valueNamed(b.header, QStringLiteral("fContractNo")).toString().trimmed();
        b.header.insert(QStringLiteral("fContractNo"), no);
        try {
            // The unique index decides inside the save transaction; this
            // read only gives the user the contract's own words.
            if (!no.isEmpty() &&
                db.hasRows(QStringLiteral("select 1 from SalContractMas where fContractNo = ? and fID <> ?"),
                           {no, b.id}))
                throw BillError(BillError::Invalid, QStringLiteral("fContractNo 的值已经存在！"));
            out.saved = billservice::saveBill(db, kind, b, user);
            out.number = no;
            return out;
        } catch (const BillError& e) {
            // Any BillError whose message mentions fContractNo counts as a number conflict,
            // whether raised by the read below or by saveBill; all other errors pass through
            // unchanged.
            if (!e.message().contains(QStringLiteral("fContractNo")))
                throw;
            const qint64 seq = contractSequence(no);
            // Numbers the user typed, numbers without a readable sequence, and a 21st failed
            // attempt all end in the "must not repeat" error rather than being altered.
            if (!numberMadeHere || seq < 0 || attempt >= 20)
                throw BillError(BillError::Invalid, QStringLiteral("合同编号不能重复,请重新输入!"));
            // Someone saved the number this window made: the next one of the prefix.
            const QString prefix = no.left(no.lastIndexOf(QLatin1Char('-')));
            b.header.insert(QStringLiteral("fContractNo"),
                            nextContractNumber(db, prefix.left(prefix.lastIndexOf(QLatin1Char('-')) + 1)));
            out.renumbered = true;
        }
    }
}

BillData copyContract(Database& db, qint64 sourceId, const BillData& current)
{
    // Both checks read the current bill; the customer, like every field not in the kept list, then
    // comes from the source.
    if (isBlank(valueNamed(current.header, QStringLiteral("fCpID"))))
        throw BillError(BillError::Invalid, QStringLiteral("请先选择客户"));
    if (valueNamed(current.header, QStringLiteral("fDate")).toString().trimmed().isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("日期不能为空"));
    const QList<QVariantMap> head =
        rowMaps(db, QStringLiteral("SalContractMas"),
                QStringLiteral("select * from SalContractMas where fID = ?"), {sourceId});
    if (head.isEmpty())
        throw BillError(BillError::Deleted, QStringLiteral("所选合同已被其他用户删除!"));
    BillData out;
    out.id = current.id;
    out.version = current.version;
    // id and version come from the current bill, so saving the result overwrites the current
    // contract rather than the source.
    out.header = head.first();
    // What makes the current contract itself stays; what the source's life
    // put on it (confirmation, reply, closing) does not come along.
    static const char* const kept[] = {"fID", "fNo", "fContractNo", "fDate", "fCreatorID", "fVersion"};
    for (const char* k : kept) {
        const QString name = QString::fromLatin1(k);
        // A kept field the current header lacks ends up absent, not carried from the source; the
        // exact-case remove relies on rowMaps' declared spelling.
        out.header.remove(name);
        const QVariant v = valueNamed(current.header, name);
        if (v.isValid())
            out.header.insert(name, v);
    }
    const QVariant none;
    for (const char* k : {"fCheckFlag", "fCheckerID", "fFdbkFlag", "fFdbkID", "fFinishFlag"})
        out.header.insert(QLatin1String(k), 0);
    for (const char* k : {"fCheckDate", "fFdbkDate", "fFinishDate", "fFinishUser"})
        out.header.insert(QLatin1String(k), none);
    // The four extra check flags are reset only when the source table has them, so no columns are
    // invented.
    for (const char* k : {"fCheckFlag1", "fCheckFlag2", "fCheckFlag3", "fCheckFlag4"})
        if (out.header.contains(QLatin1String(k)))
            out.header.insert(QLatin1String(k), 0);
    out.lines =
        rowMaps(db, QStringLiteral("SalContractDet"),
                QStringLiteral("select * from SalContractDet where fID = ? order by fSeq"), {sourceId});
    for (QVariantMap& l : out.lines) {
        l.remove(QStringLiteral("fID"));
        // Lines lose their owner id and start with nothing issued against them.
        l.insert(QStringLiteral("fIOQty"), 0);
    }
    return out;
}

int rememberTexts(Database& db, const QList<RememberedText>& texts)
{
    int added = 0;
    // One transaction covers every text, so a failure remembers none of them.
    db.transact([&] {
        added = 0;
        for (const RememberedText& t : texts) {
            const QString text = t.text.trimmed();
            // Blank texts are skipped and add nothing to the count.
            if (text.isEmpty())
                continue;
            const QString code = dictCodeOfBox(t.boxName);
            // Two users remembering into a new dictionary at once: one row.
            db.exec(QStringLiteral(
                        "insert into BasDictMas (fCode, fName) values (?, ?) on conflict (fCode) do nothing"),
                    {code, t.caption});
            // The count before and after rememberDictText gives how many rows it actually added,
            // e.g. 0 when the text was already there.
            const qint64 before =
                db.scalar(QStringLiteral("select count(*) from BasDictDet d join BasDictMas m "
                                         "on m.fID = d.fMasID where m.fCode = ?"),
                          {code})
                    .toLongLong();
            accountdb::rememberDictText(db, code, text);
            const qint64 after =
                db.scalar(QStringLiteral("select count(*) from BasDictDet d join BasDictMas m "
                                         "on m.fID = d.fMasID where m.fCode = ?"),
                          {code})
                    .toLongLong();
            added += int(after - before);
        }
    });
    return added;
}

QStringList dictTexts(Database& db, const QString& boxName)
{
    QStringList out;
    // Sorted by name; a box without a dictionary yields an empty list.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select d.fName from BasDictDet d join BasDictMas m on m.fID = d.fMasID "
                                "where m.fCode = ? order by d.fName"),
                 {dictCodeOfBox(boxName)}))
        out << r.value(0).toString();
    return out;
}

QHash<int, LineQuantities> contractQuantities(Database& db, qint64 contractId)
{
    // Delivery lines name the contract line by its number (fSrcSeq), the
    // stock-out lines the delivery line by its own. Where a delivery line
    // names its source's number, it must be this contract's: keys of
    // different kinds can be equal.
    const QString drawn =
        QStringLiteral("from SalOrderoutDet a join SalOrderoutMas b on b.fID = a.fID and b.fCheckFlag = 1 %1"
                       "where a.fSrcID = c.fID and a.fSrcSeq = c.fSeq and a.fItemID = c.fItemID "
                       "and (coalesce(a.fSrcNo, '') = '' or a.fSrcNo = m.fNo)");
    // Each confirmed stock-out line that names a drawing delivery line adds its quantity, so
    // issued is counted through confirmed deliveries only.
    const QString issued =
        drawn.arg(QStringLiteral("join InvStockoutDet x on x.fSrcID = a.fID and x.fSrcSeq = a.fSeq "
                                 "join InvStockoutMas d on d.fID = x.fID and d.fCheckFlag = 1 "));
    const auto qty = [](const QVariant& v) {
        return v.isNull() ? 0.0 : Decimal::fromVariant(v).rounded(6).toDouble();
    };
    QHash<int, LineQuantities> out;
    // drawn.arg(QString()) drops the join placeholder for the delivery sum; every contract line
    // appears, and a line nobody drew on has null sums that qty turns into 0. Lines sharing an
    // fSeq overwrite each other in the hash.
    for (const QVariantList& r : db.rows(
             QStringLiteral("select c.fSeq, (select sum(a.fQty) %1), (select sum(x.fQty) %2) "
                            "from SalContractDet c join SalContractMas m on m.fID = c.fID where c.fID = ?")
                 .arg(drawn.arg(QString()), issued),
             {contractId}))
        out.insert(r.value(0).toInt(), {qty(r.value(1)), qty(r.value(2))});
    return out;
}

QString orderNoOfContract(Database& db, const QString& contractNo)
{
    if (contractNo.trimmed().isEmpty())
        return {};
    // When several orders carry the number, the one with the lowest fID is used; no order gives an
    // empty string.
    return db
        .scalar(QStringLiteral("select fNo from SalOrderMas where fContractNo = ? order by fID"),
                {contractNo})
        .toString();
}

bool mayReply(Database& db, int userId)
{
    // Only an employee whose fFlag trims to "B" may reply; a missing employee reads as empty and
    // is refused.
    return db.scalar(QStringLiteral("select fFlag from BasEmployee where fID = ?"), {userId})
               .toString()
               .trimmed() == QLatin1String("B");
}

qint64 setContractReply(Database& db, qint64 id, qint64 version, bool reply, const BillUser& user)
{
    qint64 out = 0;
    // Permission check and update share the transaction, so a refusal leaves the contract
    // untouched.
    db.transact([&] {
        if (!mayReply(db, user.id))
            throw BillError(BillError::Invalid, QStringLiteral("没有合同回复权限"));
        // The update matches only the version the caller read and bumps it; replying stamps the
        // current time as ISO text and the replier, while withdrawing clears both.
        const QList<QVariantList> r =
            reply ? db.rows(QStringLiteral(
                                "update SalContractMas set fFdbkFlag = 1, fFdbkDate = %1, fFdbkID = ?, "
                                "fVersion = fVersion + 1 where fID = ? and fVersion = ? returning fVersion")
                                .arg(dialect::dateText(dialect::now(db.backend()), dialect::DateStyle::Iso)),
                            {user.id, id, version})
                  : db.rows(QStringLiteral(
                                "update SalContractMas set fFdbkFlag = 0, fFdbkDate = null, fFdbkID = 0, "
                                "fVersion = fVersion + 1 where fID = ? and fVersion = ? returning fVersion"),
                            {id, version});
        // No returned row means either the contract was deleted or its version moved on; the extra
        // read picks which error to raise.
        if (r.isEmpty()) {
            if (!db.hasRows(QStringLiteral("select 1 from SalContractMas where fID = ?"), {id}))
                throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
            throw BillError(BillError::Changed,
                            QStringLiteral("单据已被其他用户修改,不能回复!请刷新后再试。"));
        }
        // The new version is returned so the caller can make its next change without reloading.
        out = r.first().value(0).toLongLong();
    });
    return out;
}

} // namespace sp::sales
