/*
 * Business rules for items and units, with no window code. checkItem runs the save checks in a
 * fixed order and asks an ItemLookups for the two duplicate questions, so a database or an
 * importer's own memory can answer them. saveItem writes one item, new or existing, together with
 * its price rows in one transaction, choosing a new key by retrying on a key collision. The rest
 * covers starting values, soft removal with its refusal checks, mnemonics, unit checks, and
 * building the item picker's two-level query with its bound parameters.
 */
#include "basedata/ItemOps.h"

#include "platform/Database.h"
#include "platform/Dialect.h"

namespace sp::items {
namespace {

// The columns of BasItem a save writes when the record carries them.
const char* const kItemColumns[] = {"fCode",   "fName",     "fSpec",    "fAss",     "fTypeID", "fUnitID",
                                    "fUnit",   "fStoreID",  "fBarCode", "fTaxRate", "fStatus", "fQtyMin",
                                    "fQtyMax", "fQtyBatch", "fBatchNo", "fPM",      "fIsBom",  "fTrademark",
                                    "fQtyX",   "fQtyT",     "fNotes"};

// Null, empty and all-whitespace values all count as missing, so a code of spaces is refused like
// an empty one.
bool blank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Null, zero or a negative key means the record has not been saved yet.
bool hasKey(const QVariant& id)
{
    return !id.isNull() && id.toLongLong() > 0;
}

// Rows of table matching the condition, the record itself left out when it has a key.
bool another(Database& db, const QString& sql, QVariantList params, const QVariant& id)
{
    // For a saved record its own row is excluded: code "A01" with id 5 runs "… fCode = ? and fID
    // <> ?" with {"A01", 5}, while with id null it runs only "… fCode = ?".
    QString full = sql;
    if (hasKey(id)) {
        full += QStringLiteral(" and fID <> ?");
        params << id;
    }
    return db.hasRows(full, params);
}

} // namespace

// Both questions skip removed items (fFlag 'X'), so the code of a removed item can be used again;
// a null specification in the table compares equal to an empty one through coalesce.
ItemCheck checkItem(Database& db, const QVariantMap& item, const QString& typeCode)
{
    ItemLookups ask;
    ask.codeTaken = [&db](const QString& code, const QVariant& id) {
        return another(db, QStringLiteral("select 1 from BasItem where fFlag <> 'X' and fCode = ?"), {code},
                       id);
    };
    ask.nameSpecTaken = [&db](const QString& name, const QString& spec, const QVariant& id) {
        return another(db,
                       QStringLiteral("select 1 from BasItem where fFlag <> 'X' and fName = ? and "
                                      "coalesce(fSpec, '') = ?"),
                       {name, spec}, id);
    };
    return checkItem(item, typeCode, ask);
}

// The first failed check sets the only error. The duplicate lookups run only after code, name and
// type are present, and each lookup runs only when every earlier check has passed.
ItemCheck checkItem(const QVariantMap& item, const QString& typeCode, const ItemLookups& lookups)
{
    ItemCheck r;
    const QVariant id = item.value(QStringLiteral("fID"));
    const QString code = item.value(QStringLiteral("fCode")).toString();
    const QString name = item.value(QStringLiteral("fName")).toString();
    // An empty text, never a null one: a null bound value compares as unknown.
    const QString spec = item.value(QStringLiteral("fSpec")).toString() + QLatin1String("");
    if (blank(code))
        r.error = msg::kCodeEmpty;
    else if (blank(name))
        r.error = msg::kNameEmpty;
    else if (blank(item.value(QStringLiteral("fTypeID"))))
        r.error = msg::kTypeEmpty;
    else if (lookups.codeTaken(code, id))
        r.error = msg::kCodeRepeat;
    else if (lookups.nameSpecTaken(name, spec, id))
        r.error = msg::kNameSpecRepeat;
    // A refused record gets no notices, and the unit, store and quantity checks are skipped for
    // it.
    if (!r.ok())
        return r;
    // Matching the type's code is only a notice, and the save still goes on; an empty typeCode
    // skips this comparison.
    if (!typeCode.isEmpty() && code == typeCode)
        r.notices << msg::kCodeIsTypeCode;
    // A missing or null quantity reads as 0. Min 5 with max 0 is refused as above the maximum, and
    // min 0 with max 0 passes.
    const double qtyMin = item.value(QStringLiteral("fQtyMin")).toDouble();
    const double qtyMax = item.value(QStringLiteral("fQtyMax")).toDouble();
    if (blank(item.value(QStringLiteral("fUnitID"))))
        r.error = msg::kUnitEmpty;
    else if (blank(item.value(QStringLiteral("fStoreID"))))
        r.error = msg::kStoreEmpty;
    else if (qtyMin < 0)
        r.error = msg::kQtyMinNegative;
    else if (qtyMin > qtyMax)
        r.error = msg::kQtyMinAboveMax;
    // The unit and store checks come after the notice, so a record can carry both a notice and an
    // error.
    return r;
}

int saveItem(Database& db, QVariantMap item, const QList<PriceRow>& newPrices)
{
    int id = 0;
    // Everything below, including the key retries and the price rows, runs inside this one
    // transact call.
    db.transact([&] {
        QVariantMap rec = item;
        // fUnit is always replaced by the unit's name when a unit key is given; an unknown key
        // stores whatever the scalar returns for no row.
        if (!blank(rec.value(QStringLiteral("fUnitID"))))
            rec.insert(QStringLiteral("fUnit"),
                       db.scalar(QStringLiteral("select fName from BasUnit where fID = ?"),
                                 {rec.value(QStringLiteral("fUnitID"))}));
        if (blank(rec.value(QStringLiteral("fAss"))))
            rec.insert(QStringLiteral("fAss"), mnemonic(db, rec.value(QStringLiteral("fName")).toString()));
        const QVariant given = rec.value(QStringLiteral("fID"));
        QStringList cols;
        QVariantList vals;
        // Only listed columns that the map actually contains are written; fID is handled
        // separately, and any other keys in the map are ignored.
        for (const char* c : kItemColumns) {
            const QString col = QString::fromLatin1(c);
            if (!rec.contains(col))
                continue;
            QVariant v = rec.value(col);
            // A null on a new row leaves the column out of the insert so its default applies. On
            // an existing row the null is written, except that the three text columns are written
            // as empty.
            if (v.isNull()) {
                // A new row takes the column's default; texts that are never
                // null (codes, names, batch numbers) are empty instead.
                if (!hasKey(given))
                    continue;
                if (col == QLatin1String("fCode") || col == QLatin1String("fName") ||
                    col == QLatin1String("fBatchNo"))
                    v = QString();
            }
            cols << col;
            vals << v;
        }
        if (hasKey(given)) {
            // Updating keeps the given key, and the price rows below use it.
            id = given.toInt();
            QStringList sets;
            for (const QString& c : cols)
                sets << c + QStringLiteral(" = ?");
            db.exec(
                QStringLiteral("update BasItem set %1 where fID = ?").arg(sets.join(QStringLiteral(", "))),
                vals + QVariantList{id});
        } else {
            // One placeholder for fID plus one per column: three columns give "?, ?, ?, ?".
            QStringList marks(cols.size() + 1, QStringLiteral("?"));
            const QString sql = QStringLiteral("insert into BasItem (fID, %1) values (%2)")
                                    .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            // The key is taken when the row is written, never earlier: a key
            // another user's item took meanwhile makes us try the next one.
            for (int attempt = 1;; ++attempt) {
                // The next key is read again on each attempt; an empty table gives 1.
                id = db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from BasItem")).toInt();
                try {
                    // The insert runs in its own nested transact call, so a failing attempt
                    // reaches the catch below.
                    db.transact([&] { db.exec(sql, QVariantList{id} + vals); });
                    break;
                } catch (const DbError& e) {
                    // A retry happens only on a unique violation where a row with that key now
                    // exists, which means the clash was on fID rather than on another unique
                    // column; on the twentieth failure, or any other error, the exception
                    // propagates.
                    if (e.kind() != DbError::UniqueViolation || attempt >= 20 ||
                        !db.hasRows(QStringLiteral("select 1 from BasItem where fID = ?"), {id}))
                        throw;
                }
            }
        }
        // Price rows are always inserted as new rows, with the key the item actually received.
        for (const PriceRow& p : newPrices)
            db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {id, p.fType, p.fCpID, p.fPrice, p.fDate, p.fMemo});
    });
    // The key is returned only after the whole transaction has succeeded; a failure propagates as
    // an exception instead.
    return id;
}

QVariantMap newItem(const QVariant& typeId, const QString& typeCode)
{
    // The code starts as the type's code, for the user to extend; both quantities start at 0,
    // which passes the min/max check.
    return {{QStringLiteral("fTypeID"), typeId}, {QStringLiteral("fCode"), typeCode},
            {QStringLiteral("fStatus"), 1},      {QStringLiteral("fTaxRate"), 17},
            {QStringLiteral("fQtyMin"), 0},      {QStringLiteral("fQtyMax"), 0}};
}

QVariantMap copyItem(const QVariantMap& source, const QVariant& typeId, const QString& typeCode)
{
    // No fID is set, so the copy saves as a new item, and its code is the type's code rather than
    // the source's.
    QVariantMap rec = newItem(typeId, typeCode);
    // fTypeID is in this list, so a source that carries a type replaces the typeId given.
    for (const char* c : {"fName", "fSpec", "fUnitID", "fUnit", "fStoreID", "fTypeID", "fQtyMin", "fQtyMax",
                          "fStatus", "fNotes"}) {
        const QString col = QString::fromLatin1(c);
        if (source.contains(col))
            rec.insert(col, source.value(col));
    }
    return rec;
}

QString deleteRefusal(Database& db, int itemId)
{
    // Bill lines are checked before price rows, so an item having both is refused with the bill
    // message; an empty string means the removal may go ahead.
    if (db.hasRows(QStringLiteral("select 1 from vSpeIO where fItemID = ?"), {itemId}))
        return msg::kOnBill;
    if (db.hasRows(QStringLiteral("select 1 from BasItemPrice where fItemID = ?"), {itemId}))
        return msg::kHasPrice;
    return {};
}

void removeItem(Database& db, int itemId)
{
    // Only the flag changes; the live-item queries in this code all filter fFlag <> 'X'.
    db.exec(QStringLiteral("update BasItem set fFlag = 'X' where fID = ?"), {itemId});
}

void fillMnemonics(Database& db)
{
    // Items written by other programs (imports) have an empty mnemonic, not none.
    db.exec(QStringLiteral("update BasItem set fAss = GetPinyinS(fName) where fAss is null or fAss = ''"));
}

QString mnemonic(Database& db, const QString& name)
{
    // A null result becomes an empty string.
    return db.scalar(QStringLiteral("select GetPinyinS(?)"), {name}).toString();
}

QString checkUnit(Database& db, const QVariant& unitId, const QString& name)
{
    // Only a blank name is trimmed for this test; the duplicate query compares the name exactly as
    // given.
    if (name.trimmed().isEmpty())
        return msg::kUnitNameEmpty;
    // Unlike items, units have no removal flag here, so every unit row counts as a duplicate.
    QString sql = QStringLiteral("select 1 from BasUnit where fName = ?");
    QVariantList params{name};
    if (hasKey(unitId)) {
        sql += QStringLiteral(" and fID <> ?");
        params << unitId;
    }
    return db.hasRows(sql, params) ? msg::kUnitNameRepeat : QString();
}

QString unitDeleteRefusal(Database& db, int unitId)
{
    // Removed items still name their unit.
    return db.hasRows(QStringLiteral("select 1 from BasItem where fUnitID = ?"), {unitId}) ? msg::kUnitInUse
                                                                                           : QString();
}

// Values are appended to params in placeholder order: the type twice, then each non-empty box's
// patterns, then the limit and the offset. For example, type 3 with only a name gives {3, 3,
// pattern, pattern}.
QString pickerSql(Backend backend, const PickerFilter& filter, QVariantList& params, int limit, int offset)
{
    // The items are chosen first, from the index that carries every column a
    // search reads, so that a keystroke costs one pass over that index and
    // the first page stops early; their stock rows are joined afterwards.
    QString where = QStringLiteral(" where i.fFlag <> 'X'");
    // Only the type itself and its direct children match; grandchildren are not included.
    if (filter.typeId > 0) {
        where +=
            QStringLiteral(" and i.fTypeID in (select fID from BasItemType where fID = ? or fParentID = ?)");
        params << filter.typeId << filter.typeId;
    }
    // Letter case does not matter on either backend (SQLite's LIKE ignores
    // it for Latin letters).
    const QLatin1String like =
        backend == Backend::PostgreSQL ? QLatin1String("ilike") : QLatin1String("like");
    // The code and name boxes also find the mnemonic (助记码): "BXGLS"
    // finds 不锈钢螺栓 whichever box it is typed into.
    const QString esc = QLatin1String(dialect::kLikeEscape);
    // Each box is trimmed; an empty box adds no condition.
    const std::pair<const char*, QString> boxes[] = {{"i.fCode", filter.code.trimmed()},
                                                     {"i.fName", filter.name.trimmed()},
                                                     {"i.fSpec", filter.spec.trimmed()}};
    for (const auto& [column, text] : boxes) {
        if (text.isEmpty())
            continue;
        const QString pattern = dialect::likeContains(text);
        // The specification is matched only in its own column, while code and name are also
        // matched against the mnemonic.
        if (QLatin1String(column) == QLatin1String("i.fSpec")) {
            where += QStringLiteral(" and %1 %2 ?%3").arg(QLatin1String(column), like, esc);
            params << pattern;
        } else {
            where += QStringLiteral(" and (%1 %2 ?%3 or coalesce(i.fAss, '') %2 ?%3)")
                         .arg(QLatin1String(column), like, esc);
            params << pattern << pattern;
        }
    }
    // Only SQLite is told which index to use; other backends choose it themselves.
    QString items = QStringLiteral("select i.fID from BasItem i") +
                    (backend == Backend::SQLite ? QStringLiteral(" indexed by ix_BasItem_pick") : QString()) +
                    where + QStringLiteral(" order by i.fCode");
    // Limit and offset count items, not result rows: limit 50 with offset 100 gives the items
    // ranked 101 to 150 by code, each with all its stock rows.
    if (limit > 0) {
        items += QStringLiteral(" limit ? offset ?");
        params << limit << offset;
    }
    // An item without stock shows its default store and its own unit.
    return QStringLiteral(
               "select a.fID, a.fCode, a.fName, a.fSpec, a.fAss, a.fBarCode, a.fTypeID, a.fNotes, "
               "coalesce(c.fName, e.fName) as fStore, coalesce(b.fStoreID, a.fStoreID) as fStoreID, "
               "coalesce(b.fBatchNo, a.fBatchNo) as fBatchNo, coalesce(b.fUnitID, a.fUnitID) as fUnitID, "
               "coalesce(d.fName, a.fUnit) as fUnit, coalesce(b.fQty, 0) as fQty "
               "from BasItem a left join InvStorage b on a.fID = b.fItemID "
               "left join BasStore c on b.fStoreID = c.fID left join BasStore e on a.fStoreID = e.fID "
               "left join BasUnit d on b.fUnitID = d.fID where a.fID in (") +
           items + QStringLiteral(") order by a.fCode, b.fStoreID, b.fUnitID, b.fBatchNo");
}

} // namespace sp::items
