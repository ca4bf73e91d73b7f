/*
 * Imports spreadsheet rows into items, customers, providers or opening stock, guided by an import
 * definition stored in XlsImport and XlsImportCol. prepare() reads the sheet and maps each column
 * to a field. It checks each row against the live master data it loaded once, and against rows
 * already accepted from the same sheet. It returns a Preview with counts, messages and the ready
 * insert and update rows. commit() takes that Preview and writes everything in one transaction.
 * Items and partners get bulk inserts keyed after the highest fID and one update through a
 * temporary table. Opening stock becomes one stock-in bill per store, saved and checked. Every
 * writing entry point first requires an administrator.
 */
#include "admin/SheetImport.h"

#include "basedata/ItemOps.h"
#include "basedata/Partners.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Decimal.h"
#include "platform/Dialect.h"
#include "platform/Pinyin.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace sp::sheetimport {

namespace {

// These are the type names stored in XlsImportCol.fType and compared by interpret() and
// definitionRefusal().
const QString kText = QStringLiteral("文本");
const QString kNumber = QStringLiteral("数字");
const QString kDate = QStringLiteral("日期");

// How a field's text becomes a value.
enum class Kind { Text, Number, ItemType, Unit, Store, CpType, Area, Item };

// Each field a definition can map has a name that the user picks and that is stored in the
// definition, the table column it writes, how its text is converted, and, for texts, the longest
// length accepted.
struct Spec {
    QString name;
    QString column; // the column written
    Kind kind;
    int width = 0; // texts: longest accepted
};

// The lists are function-local statics, so the Spec pointers that specOf() hands out and Mapped
// keeps stay valid for the program's lifetime. OpeningStock, and any value the switch does not
// name, gets the stock list.
const QList<Spec>& specs(Target t)
{
    static const QList<Spec> items{
        {QStringLiteral("货品编号"), QStringLiteral("fCode"), Kind::Text, 50},
        {QStringLiteral("货品名称"), QStringLiteral("fName"), Kind::Text, 50},
        {QStringLiteral("型号规格"), QStringLiteral("fSpec"), Kind::Text, 50},
        {QStringLiteral("货品分类"), QStringLiteral("fTypeID"), Kind::ItemType},
        {QStringLiteral("单位"), QStringLiteral("fUnitID"), Kind::Unit},
        {QStringLiteral("默认仓库"), QStringLiteral("fStoreID"), Kind::Store},
        {QStringLiteral("条形码"), QStringLiteral("fBarCode"), Kind::Text, 50},
        {QStringLiteral("税率"), QStringLiteral("fTaxRate"), Kind::Number},
        {QStringLiteral("最小库存"), QStringLiteral("fQtyMin"), Kind::Number},
        {QStringLiteral("最大库存"), QStringLiteral("fQtyMax"), Kind::Number},
        {QStringLiteral("商标"), QStringLiteral("fTrademark"), Kind::Text, 30},
        {QStringLiteral("助记码"), QStringLiteral("fAss"), Kind::Text, 50},
        {QStringLiteral("备注"), QStringLiteral("fNotes"), Kind::Text, 200},
    };
    static const QList<Spec> partners{
        {QStringLiteral("编号"), QStringLiteral("fCode"), Kind::Text, 50},
        {QStringLiteral("名称"), QStringLiteral("fName"), Kind::Text, 50},
        {QStringLiteral("全称"), QStringLiteral("fFullName"), Kind::Text, 200},
        {QStringLiteral("分类"), QStringLiteral("fTypeID"), Kind::CpType},
        {QStringLiteral("地区"), QStringLiteral("fAreaID"), Kind::Area},
        {QStringLiteral("联系人"), QStringLiteral("fRelation"), Kind::Text, 50},
        {QStringLiteral("电话"), QStringLiteral("fTel"), Kind::Text, 50},
        {QStringLiteral("传真"), QStringLiteral("fFax"), Kind::Text, 50},
        {QStringLiteral("手机"), QStringLiteral("fMobile"), Kind::Text, 50},
        {QStringLiteral("电子邮件"), QStringLiteral("fEmail"), Kind::Text, 50},
        {QStringLiteral("地址"), QStringLiteral("fAddress"), Kind::Text, 50},
        {QStringLiteral("邮编"), QStringLiteral("fPostCode"), Kind::Text, 50},
        {QStringLiteral("税号"), QStringLiteral("fTaxAccount"), Kind::Text, 50},
        {QStringLiteral("开户银行"), QStringLiteral("fBank"), Kind::Text, 50},
        {QStringLiteral("银行帐号"), QStringLiteral("fBankAccount"), Kind::Text, 50},
        {QStringLiteral("助记码"), QStringLiteral("fAss"), Kind::Text, 50},
        {QStringLiteral("备注"), QStringLiteral("fNotes"), Kind::Text, 2000},
    };
    static const QList<Spec> stock{
        {QStringLiteral("货品编号"), QStringLiteral("fItemID"), Kind::Item},
        {QStringLiteral("仓库"), QStringLiteral("fStoreID"), Kind::Store},
        {QStringLiteral("单位"), QStringLiteral("fUnitID"), Kind::Unit},
        {QStringLiteral("批号"), QStringLiteral("fBatchNo"), Kind::Text, 100},
        {QStringLiteral("数量"), QStringLiteral("fQty"), Kind::Number},
        {QStringLiteral("单价"), QStringLiteral("fPriceCost"), Kind::Number},
        {QStringLiteral("金额"), QStringLiteral("fAmount"), Kind::Number},
        {QStringLiteral("备注"), QStringLiteral("fMemo"), Kind::Text, 60},
    };
    switch (t) {
    case Target::Items:
        return items;
    case Target::Customers:
    case Target::Providers:
        return partners;
    case Target::OpeningStock:
        break;
    }
    return stock;
}

// This is a linear search by the user-facing field name. It returns null when the field does not
// belong to the target, which definitionRefusal() reports.
const Spec* specOf(Target t, const QString& field)
{
    for (const Spec& s : specs(t))
        if (s.name == field)
            return &s;
    return nullptr;
}

// Every target except Providers is treated as customers.
const partners::PartnerKind& partnerKind(Target t)
{
    return t == Target::Providers ? partners::providers() : partners::customers();
}

void requireAdministrator(const BillUser& user)
{
    if (!user.isAdmin)
        throw DbError(QStringLiteral("只有系统管理员可以导入资料"), DbError::Refused);
}

// This prefix, with its trailing space, is parsed by the preview dialog to shade rows, so changing
// its form breaks that marking.
QString row(int r)
{
    return QStringLiteral("第%1行 ").arg(r);
}

// Codes and names of a master table's live rows; a text finds a row by its
// code first, then by its name.
struct Names {
    // For a repeated code or name, a later row replaces an earlier one, so a lookup finds the last
    // row the query returned.
    QHash<QString, qint64> byCode, byName;
    QHash<qint64, QString> nameOf;
    // The query must return key, code and name as its first three columns.
    void load(Database& db, const QString& sql, const QVariantList& params = {})
    {
        for (const QVariantList& r : db.rows(sql, params)) {
            const qint64 id = r.value(0).toLongLong();
            byCode.insert(r.value(1).toString(), id);
            byName.insert(r.value(2).toString(), id);
            nameOf.insert(id, r.value(2).toString());
        }
    }
    // Key 0 means "not found". A text that is both one row's code and another row's name resolves
    // to the row with that code.
    qint64 find(const QString& text) const
    {
        const qint64 id = byCode.value(text, 0);
        return id ? id : byName.value(text, 0);
    }
};

// The cell read as the grid's data type says; an error text when it is no
// such value.
QString interpret(const xlsx::Cell& cell, const QString& type, QString* error)
{
    // An empty cell gives an empty text with no error, which convert() later treats as leaving the
    // field alone.
    if (cell.isEmpty())
        return {};
    if (type == kNumber) {
        if (cell.type == xlsx::Cell::Number)
            return cell.display();
        // A text in a number column is parsed and written back in Decimal's own form, so convert()
        // parses the same form again.
        if (cell.type == xlsx::Cell::Text) {
            try {
                return Decimal::fromString(cell.text.trimmed()).toString();
            } catch (const std::exception&) {
            }
        }
        *error = QStringLiteral("“%1”不是数字").arg(cell.display().left(40));
        return {};
    }
    if (type == kDate) {
        if (cell.type == xlsx::Cell::Date)
            return cell.dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The four text forms are tried in order and the first valid date wins. A text with
        // slashes, for example, comes out dashed and zero-padded in the yyyy-MM-dd form.
        if (cell.type == xlsx::Cell::Text) {
            const QString t = cell.text.trimmed();
            for (const char* f : {"yyyy-M-d", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d"}) {
                const QDate d = QDate::fromString(t, QString::fromLatin1(f));
                if (d.isValid())
                    return d.toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        *error = QStringLiteral("“%1”不是日期").arg(cell.display().left(40));
        return {};
    }
    // The text type, and any unknown type, takes the cell's displayed text trimmed.
    return cell.display().trimmed();
}

QString key2(const QString& a, const QString& b)
{
    // The 0x1f separator keeps pairs apart that plain joining would merge, such as "ab"+"c" and
    // "a"+"bc".
    return a + QChar(0x1f) + b;
}

} // namespace

struct Preview::Data {
    Target target = Target::Items;
    QString table;
    QStringList insertColumns;   // fID first
    QList<QVariantList> inserts; // fID left 0: keys are taken when writing
    QStringList updateColumns;   // fID first
    // Each update row starts with the existing fID and then holds values in updateColumns order. A
    // null value means "keep the stored value" in commit().
    QList<QVariantList> updates;
    // Opening stock: the lines by store, and the bills' date.
    std::map<qint64, QList<QVariantMap>> stockLines;
    QString billDate;
};

// targetOf() casts the list index to Target, so this order must follow the enum's order.
const QStringList& targetNames()
{
    static const QStringList n{QStringLiteral("货品资料"), QStringLiteral("客户资料"),
                               QStringLiteral("供应商资料"), QStringLiteral("期初库存")};
    return n;
}

// The name is trimmed before lookup. On failure *target is left untouched.
bool targetOf(const QString& name, Target* target)
{
    const qsizetype i = targetNames().indexOf(name.trimmed());
    if (i < 0)
        return false;
    *target = Target(i);
    return true;
}

const QStringList& dataTypes()
{
    static const QStringList t{kText, kNumber, kDate};
    return t;
}

// A field's default data type is number for numeric fields and text otherwise. The date type is
// never a default.
QList<FieldInfo> fields(Target target)
{
    QList<FieldInfo> out;
    for (const Spec& s : specs(target))
        out.append({s.name, s.kind == Kind::Number ? kNumber : kText});
    return out;
}

QStringList fieldNames(Target target)
{
    QStringList out;
    for (const Spec& s : specs(target))
        out << s.name;
    return out;
}

// This throws Refused when the definition is gone. A stored first row below 1 is read as 1, and
// columns come back in fSeq order.
Definition loadDefinition(Database& db, qint64 id)
{
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fID, fCode, fName, fTarget, fSheet, fFirstRow from XlsImport where fID = ?"),
        {id});
    if (r.isEmpty())
        throw DbError(QStringLiteral("导入定义不存在"), DbError::Refused);
    Definition d;
    d.id = r[0].value(0).toLongLong();
    d.code = r[0].value(1).toString();
    d.name = r[0].value(2).toString();
    d.target = r[0].value(3).toString();
    d.sheet = r[0].value(4).toString();
    d.firstRow = std::max(1, r[0].value(5).toInt());
    for (const QVariantList& c : db.rows(
             QStringLiteral("select fSeq, fField, fType from XlsImportCol where fImportID = ? order by fSeq"),
             {id}))
        d.columns.append({c.value(0).toInt(), c.value(1).toString(), c.value(2).toString()});
    return d;
}

// Each definition is loaded by its own query pair, in code order.
QList<Definition> definitions(Database& db)
{
    QList<Definition> out;
    for (const QVariantList& r : db.rows(QStringLiteral("select fID from XlsImport order by fCode")))
        out << loadDefinition(db, r.value(0).toLongLong());
    return out;
}

// seen is the definition as the editor loaded it. When it is given, a stored definition that now
// differs is refused as changed by someone else. The new key is returned.
qint64 saveDefinition(Database& db, const Definition& def, const BillUser& user, const Definition* seen)
{
    requireAdministrator(user);
    const QString code = def.code.trimmed();
    if (code.isEmpty())
        throw DbError(QStringLiteral("编号不能为空,请重新输入！"), DbError::Refused);
    bool any = false;
    for (const Column& c : def.columns)
        any = any || !c.field.trimmed().isEmpty();
    // Column checks run only when some column names a field, so a definition with no mapped
    // columns can still be saved.
    if (any) {
        const QString why = definitionRefusal(def);
        if (!why.isEmpty())
            throw DbError(why, DbError::Refused);
    }
    qint64 id = def.id;
    db.transact([&] {
        // For a new definition id is 0, so this compares against all rows, assuming stored keys
        // are nonzero.
        if (db.hasRows(QStringLiteral("select 1 from XlsImport where fCode = ? and fID <> ?"), {code, id}))
            throw DbError(QStringLiteral("编号不能重复,请重新输入!"), DbError::Refused);
        // fCol stores the count of all columns, blank ones included. Code, target and sheet are
        // stored trimmed, while the name is stored as given.
        const QVariantList values{code,
                                  def.name,
                                  int(def.columns.size()),
                                  def.target.trimmed(),
                                  def.sheet.trimmed(),
                                  std::max(1, def.firstRow)};
        if (id > 0) {
            // This locks the definition's row for the rest of the transaction before comparing, so
            // two saves cannot both pass the check.
            if (!db.hasRows(QStringLiteral("select 1 from XlsImport where fID = ?") +
                                dialect::lockRows(db.backend()),
                            {id}))
                throw DbError(QStringLiteral("导入定义已被其他用户删除"), DbError::Refused);
            if (seen && !(loadDefinition(db, id) == *seen))
                throw DbError(QStringLiteral("导入定义已被其他用户修改，请关闭窗口后重新打开"),
                              DbError::Refused);
            db.exec(QStringLiteral(
                        "update XlsImport set fCode = ?, fName = ?, fCol = ?, fTarget = ?, fSheet = ?, "
                        "fFirstRow = ? where fID = ?"),
                    values + QVariantList{id});
        } else {
            db.exec(QStringLiteral("insert into XlsImport (fCode, fName, fCol, fTarget, fSheet, fFirstRow) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    values);
            // The new key is found by code, which the duplicate check above made unique within
            // this transaction.
            id = db.scalar(QStringLiteral("select fID from XlsImport where fCode = ?"), {code}).toLongLong();
        }
        // Columns are replaced wholesale rather than matched up one by one.
        db.exec(QStringLiteral("delete from XlsImportCol where fImportID = ?"), {id});
        for (const Column& c : def.columns)
            db.exec(QStringLiteral(
                        "insert into XlsImportCol (fImportID, fSeq, fField, fType) values (?, ?, ?, ?)"),
                    {id, c.seq, c.field.trimmed(), c.type.trimmed()});
    });
    return id;
}

// Columns are deleted before their header row. A missing id deletes nothing and raises no error.
void deleteDefinition(Database& db, qint64 id, const BillUser& user)
{
    requireAdministrator(user);
    db.transact([&] {
        db.exec(QStringLiteral("delete from XlsImportCol where fImportID = ?"), {id});
        db.exec(QStringLiteral("delete from XlsImport where fID = ?"), {id});
    });
}

// This returns the first problem found, or an empty text when the definition can be used.
// prepare() relies on it to make every mapped field's Spec exist.
QString definitionRefusal(const Definition& def)
{
    Target t;
    if (!targetOf(def.target, &t))
        return QStringLiteral("请选择导入目标(%1)").arg(targetNames().join(QStringLiteral("、")));
    QSet<QString> seen;
    for (const Column& c : def.columns) {
        // Columns with a blank field are skipped here, in saving and in prepare().
        if (c.field.trimmed().isEmpty())
            continue;
        // 16384 is the most columns a worksheet can have, the last being XFD.
        if (c.seq < 1 || c.seq > 16384)
            return QStringLiteral("列号%1不对").arg(c.seq);
        if (!specOf(t, c.field.trimmed()))
            return QStringLiteral("第%1列:的字段名“%2”不是%3的字段").arg(c.seq).arg(c.field, def.target);
        if (!c.type.trimmed().isEmpty() && !dataTypes().contains(c.type.trimmed()))
            return QStringLiteral("第%1列:的数据类型“%2”应为文本、数字或日期").arg(c.seq).arg(c.type);
        if (seen.contains(c.field.trimmed()))
            return QStringLiteral("字段名“%1”指定了两次").arg(c.field.trimmed());
        seen.insert(c.field.trimmed());
    }
    // The code field is required because rows are matched to existing records by code. Opening
    // stock also needs a quantity.
    const QString keyField = t == Target::Customers || t == Target::Providers ? QStringLiteral("编号")
                                                                              : QStringLiteral("货品编号");
    if (!seen.contains(keyField))
        return QStringLiteral("请在字段名中指定“%1”").arg(keyField);
    if (t == Target::OpeningStock && !seen.contains(QStringLiteral("数量")))
        return QStringLiteral("请在字段名中指定“数量”");
    return {};
}

namespace {

// One mapped column of the sheet.
struct Mapped {
    // This is fSeq minus 1, the index into the cells of a sheet row.
    int index; // 0 is column A
    // This points into the static lists of specs().
    const Spec* spec;
    // The type is the column's stated type, or the field's default when that is blank.
    QString type;
};

// Everything prepare() asks the database, read once.
struct Known {
    // Only live rows (fFlag not 'X') are loaded. Stores are looked up for every target.
    Names itemTypes, stores, cpTypes, areas;
    // Units are matched by exact name only, and all units are loaded without a flag filter.
    QHash<QString, qint64> units;
    QHash<qint64, QString> unitName;
    // Live items: code -> key, name and spec -> key, and the values a save
    // check needs of each (fName, fSpec, fTypeID, fUnitID, fStoreID, fQtyMin, fQtyMax).
    QHash<QString, qint64> itemByCode, itemByNameSpec;
    // This holds the seven values listed above in that order. stock() reads index 3 as the unit
    // and index 4 as the store.
    QHash<qint64, QVariantList> item;
    // Live partners: names of both kinds, codes of the one kind, each one's type.
    QHash<QString, qint64> partnerByName, partnerByCode;
    QHash<qint64, QVariantList> partner; // fName, fTypeID
    // The key has the form "item/store/unit/batch", the same one stock() builds, with the batch
    // left as stored.
    QSet<QString> stocked;               // item, store, unit, batch with stock
};

void loadKnown(Database& db, Target t, Known& k)
{
    k.stores.load(db, QStringLiteral("select fID, fCode, fName from BasStore where fFlag <> 'X'"));
    for (const QVariantList& r : db.rows(QStringLiteral("select fID, fName from BasUnit"))) {
        k.units.insert(r.value(1).toString(), r.value(0).toLongLong());
        k.unitName.insert(r.value(0).toLongLong(), r.value(1).toString());
    }
    if (t == Target::Items || t == Target::OpeningStock) {
        k.itemTypes.load(db, QStringLiteral("select fID, fCode, fName from BasItemType where fFlag <> 'X'"));
        for (const QVariantList& r : db.rows(QStringLiteral(
                 "select fID, fCode, fName, fSpec, fTypeID, fUnitID, fStoreID, fQtyMin, fQtyMax "
                 "from BasItem where fFlag <> 'X'"))) {
            const qint64 id = r.value(0).toLongLong();
            k.itemByCode.insert(r.value(1).toString(), id);
            k.itemByNameSpec.insert(key2(r.value(2).toString(), r.value(3).toString()), id);
            // mid(2) drops key and code, leaving fName through fQtyMax.
            k.item.insert(id, r.mid(2));
        }
    }
    if (t == Target::Customers || t == Target::Providers) {
        // Types and areas are loaded only for the imported kind, so a customer's sheet cannot
        // resolve a provider's type.
        const QString cp = partnerKind(t).cp;
        k.cpTypes.load(
            db, QStringLiteral("select fID, fCode, fName from BasCpType where fCp = ? and fFlag <> 'X'"),
            {cp});
        k.areas.load(db, QStringLiteral("select fID, fCode, fName from BasArea where fCp = ?"), {cp});
        for (const QVariantList& r : db.rows(
                 QStringLiteral("select fID, fCp, fCode, fName, fTypeID from BasCp where fFlag <> 'X'"))) {
            const qint64 id = r.value(0).toLongLong();
            k.partnerByName.insert(r.value(3).toString(), id);
            if (r.value(1).toString() == cp) {
                k.partnerByCode.insert(r.value(2).toString(), id);
                k.partner.insert(id, {r.value(3), r.value(4)});
            }
        }
    }
    // A stock row counts as stocked when its quantity or amount is nonzero.
    if (t == Target::OpeningStock)
        for (const QVariantList& r : db.rows(QStringLiteral(
                 "select fItemID, fStoreID, fUnitID, fBatchNo from InvStorage where fQty <> 0 or fAmt <> 0")))
            k.stocked.insert(QStringLiteral("%1/%2/%3/")
                                 .arg(r.value(0).toLongLong())
                                 .arg(r.value(1).toLongLong())
                                 .arg(r.value(2).toLongLong()) +
                             r.value(3).toString());
}

// The checking of one target's rows; each row either adds its message(s)
// or its record to the data.
class Checker {
public:
    // This works on a copy of the Data that prepare() has set up, with table and columns already
    // filled. prepare() moves the copy back at the end.
    Checker(Target t, const Known& k, const Options& o, Preview& p)
        : target(t), known(k), options(o), preview(p)
    {
        data = *p.data;
    }

    // Every message is counted, but only the first maxMessages are kept. prepare() adds a note for
    // the rest.
    void message(const QString& m)
    {
        ++preview.messageCount;
        if (preview.messages.size() < options.maxMessages)
            preview.messages << m;
    }

    // Field values of the row by column name; false after a message.
    bool convert(int r, const QList<Mapped>& mapped, const QStringList& texts, QVariantMap& rec)
    {
        bool good = true;
        for (qsizetype i = 0; i < mapped.size(); ++i) {
            const Spec& s = *mapped[i].spec;
            const QString& text = texts[i];
            const auto bad = [&]() -> QString { return row(r) + s.name + QStringLiteral("："); };
            // An empty cell leaves the field as it is: its default for a new
            // record, its stored value for one updated.
            if (text.isEmpty()) {
                // The key is still inserted with a null value. partner() sees such a field as
                // present, and commit()'s coalesce keeps the stored value.
                rec.insert(s.column, QVariant());
                continue;
            }
            qint64 id = 0;
            switch (s.kind) {
            case Kind::Text:
                // With width 50, a 51-character text is refused, and the message quotes its first
                // 20 characters and an ellipsis.
                if (text.size() > s.width) {
                    message(bad() + QStringLiteral("“%1”超过%2个字符")
                                        .arg(text.left(20) + QStringLiteral("…"))
                                        .arg(s.width));
                    good = false;
                } else
                    rec.insert(s.column, text);
                continue;
            case Kind::Number:
                try {
                    // For a number column interpret() has already normalized the text. A number
                    // field mapped as text is parsed only here.
                    rec.insert(s.column, Decimal::fromString(text).toVariant());
                } catch (const std::exception&) {
                    message(bad() + QStringLiteral("“%1”不是数字").arg(text.left(40)));
                    good = false;
                }
                continue;
            case Kind::ItemType:
                id = known.itemTypes.find(text);
                break;
            case Kind::Unit:
                id = known.units.value(text, 0);
                break;
            case Kind::Store:
                id = known.stores.find(text);
                break;
            case Kind::CpType:
                id = known.cpTypes.find(text);
                break;
            case Kind::Area:
                id = known.areas.find(text);
                break;
            case Kind::Item:
                // Items are found by code only, never by name.
                id = known.itemByCode.value(text, 0);
                break;
            }
            if (!id) {
                message(bad() + QStringLiteral("“%1”不存在").arg(text.left(40)));
                good = false;
            } else
                rec.insert(s.column, id);
        }
        return good;
    }

    // The stored values are the base when updating an existing code and newItem()'s defaults
    // otherwise. The row's non-null fields are laid over that base, and the result goes through
    // the same checks as a single save.
    void item(int r, const QVariantMap& rec)
    {
        const QString code = rec.value(QStringLiteral("fCode")).toString();
        const qint64 existing = known.itemByCode.value(code, 0);
        QVariantMap full;
        if (existing && options.updateExisting) {
            const QVariantList& e = known.item[existing];
            const char* const cols[] = {"fName",    "fSpec",   "fTypeID", "fUnitID",
                                        "fStoreID", "fQtyMin", "fQtyMax"};
            for (int i = 0; i < 7; ++i)
                full.insert(QString::fromLatin1(cols[i]), e.value(i));
            full.insert(QStringLiteral("fID"), existing);
        } else {
            full = items::newItem(QVariant(), QString());
            // fTypeID is dropped from the defaults so that an unmapped type stays empty.
            full.remove(QStringLiteral("fTypeID"));
        }
        for (auto it = rec.cbegin(); it != rec.cend(); ++it)
            if (!it.value().isNull())
                full.insert(it.key(), it.value());
        int dupRow = 0;
        items::ItemLookups ask;
        // A match among the sheet's accepted rows is tested first and records that row for the
        // message. A database match counts only when it is another record.
        ask.codeTaken = [&](const QString& c, const QVariant& id) {
            if (const int seen = sheetCodes.value(c, 0)) {
                dupRow = seen;
                return true;
            }
            const qint64 other = known.itemByCode.value(c, 0);
            // For a new record id is null and reads as 0, so any live item with the code counts as
            // taken. That is the case the message tells the user to tick the update option for.
            return other && other != id.toLongLong();
        };
        ask.nameSpecTaken = [&](const QString& n, const QString& sp, const QVariant& id) {
            if (const int seen = sheetNameSpecs.value(key2(n, sp), 0)) {
                dupRow = seen;
                return true;
            }
            const qint64 other = known.itemByNameSpec.value(key2(n, sp), 0);
            return other && other != id.toLongLong();
        };
        const items::ItemCheck check = items::checkItem(full, QString(), ask);
        if (!check.ok()) {
            if (dupRow)
                message(row(r) + check.error + QStringLiteral("(与第%1行重复)").arg(dupRow));
            else if (check.error == items::msg::kCodeRepeat)
                message(row(r) +
                        QStringLiteral("货品编号：“%1”已存在，要更新已有资料请勾选“更新已有资料”").arg(code));
            else
                message(row(r) + check.error);
            return;
        }
        // Rows are recorded only after they pass, so a failed row never causes duplicate messages
        // on later rows.
        sheetCodes.insert(code, r);
        sheetNameSpecs.insert(key2(full.value(QStringLiteral("fName")).toString(),
                                   full.value(QStringLiteral("fSpec")).toString()),
                              r);
        const auto unitName = [&](const QVariant& unitId) {
            return known.unitName.value(unitId.toLongLong());
        };
        if (existing && options.updateExisting) {
            QVariantList v{existing};
            for (qsizetype i = 1; i < data.updateColumns.size(); ++i) {
                const QString& c = data.updateColumns[i];
                // fUnit is in updateColumns only when the unit is mapped, and it takes the name of
                // the chosen unit.
                v << (c == QLatin1String("fUnit") ? QVariant(unitName(full.value(QStringLiteral("fUnitID"))))
                                                  : full.value(c));
            }
            data.updates << v;
            ++preview.updateCount;
            return;
        }
        // A new item with an empty mnemonic gets the pinyin initials of its name.
        if (full.value(QStringLiteral("fAss")).toString().isEmpty())
            full.insert(QStringLiteral("fAss"),
                        pinyin::initials(full.value(QStringLiteral("fName")).toString()));
        full.insert(QStringLiteral("fUnit"), unitName(full.value(QStringLiteral("fUnitID"))));
        QVariantList v{0};
        for (qsizetype i = 1; i < data.insertColumns.size(); ++i) {
            const QVariant x = full.value(data.insertColumns[i]);
            // Null insert values become empty texts, which includes fTypeID when no type was
            // given.
            v << (x.isNull() ? QVariant(QStringLiteral("")) : x);
        }
        data.inserts << v;
        ++preview.newCount;
    }

    void partner(int r, const QVariantMap& rec)
    {
        const partners::PartnerKind& kind = partnerKind(target);
        const QString code = rec.value(QStringLiteral("fCode")).toString();
        const qint64 existing = known.partnerByCode.value(code, 0);
        const bool update = existing && options.updateExisting;
        QString name = rec.value(QStringLiteral("fName")).toString();
        QVariant type = rec.value(QStringLiteral("fTypeID"));
        if (update) {
            // The stored value is used only when the column is not mapped. A mapped but empty cell
            // reaches the check as an empty name or a null type.
            if (!rec.contains(QStringLiteral("fName")))
                name = known.partner[existing].value(0).toString();
            if (!rec.contains(QStringLiteral("fTypeID")))
                type = known.partner[existing].value(1);
        }
        int dupRow = 0;
        partners::PartnerLookups ask;
        ask.nameTaken = [&](const QString& n, qint64 id) {
            if (const int seen = sheetNames.value(n, 0)) {
                dupRow = seen;
                return true;
            }
            const qint64 other = known.partnerByName.value(n, 0);
            return other && other != id;
        };
        ask.codeTaken = [&](const QString& c, qint64 id) {
            if (const int seen = sheetCodes.value(c, 0)) {
                dupRow = seen;
                return true;
            }
            const qint64 other = known.partnerByCode.value(c, 0);
            return other && other != id;
        };
        // The type came from the live types of the kind, or it is missing.
        ask.typeLive = [](qint64) { return true; };
        const partners::PartnerCheck check =
            partners::checkPartner(kind, update ? QVariant(existing) : QVariant(), code, name, type, ask);
        if (!check.ok()) {
            if (dupRow)
                message(row(r) + check.refusal + QStringLiteral("(与第%1行重复)").arg(dupRow));
            else if (check.refusal == kind.msgCodeRepeat)
                message(row(r) +
                        QStringLiteral("编号：“%1”已存在，要更新已有资料请勾选“更新已有资料”").arg(code));
            else
                message(row(r) + check.refusal);
            return;
        }
        sheetCodes.insert(code, r);
        sheetNames.insert(name, r);
        if (update) {
            QVariantList v{existing};
            for (qsizetype i = 1; i < data.updateColumns.size(); ++i) {
                const QString& c = data.updateColumns[i];
                // Both stamp columns are always present in partner updates, so every updated
                // partner gets the current time and user.
                if (c == QLatin1String("fUpdateDate"))
                    v << now;
                else if (c == QLatin1String("fUpdateUser"))
                    v << userName;
                else
                    v << rec.value(c);
            }
            data.updates << v;
            ++preview.updateCount;
            return;
        }
        QVariantMap full = rec;
        full.insert(QStringLiteral("fCp"), kind.cp);
        if (full.value(QStringLiteral("fAss")).toString().isEmpty())
            full.insert(QStringLiteral("fAss"), pinyin::initials(name));
        full.insert(QStringLiteral("fUpdateDate"), now);
        full.insert(QStringLiteral("fUpdateUser"), userName);
        QVariantList v{0};
        for (qsizetype i = 1; i < data.insertColumns.size(); ++i) {
            const QString& c = data.insertColumns[i];
            const QVariant x = full.value(c);
            // Area and type stay null when empty instead of becoming empty texts. Every other null
            // becomes "".
            v << (x.isNull() && c != QLatin1String("fAreaID") && c != QLatin1String("fTypeID")
                      ? QVariant(QStringLiteral(""))
                      : x);
        }
        data.inserts << v;
        ++preview.newCount;
    }

    // rec is taken by value because the store and unit defaults are filled into it.
    void stock(int r, QVariantMap rec, const QStringList& texts, const QList<Mapped>& mapped)
    {
        // The original cell text is used to name the item in messages.
        const auto textOf = [&](const QString& column) {
            for (qsizetype i = 0; i < mapped.size(); ++i)
                if (mapped[i].spec->column == column)
                    return texts[i];
            return QString();
        };
        const qint64 itemId = rec.value(QStringLiteral("fItemID")).toLongLong();
        // An empty item cell was stored as null, which reads as 0 here.
        if (!itemId) {
            message(row(r) + QStringLiteral("货品编号不能为空"));
            return;
        }
        const QVariantList& it = known.item[itemId];
        // A missing store or unit falls back to the item's default store and unit.
        if (rec.value(QStringLiteral("fStoreID")).isNull())
            rec.insert(QStringLiteral("fStoreID"), it.value(4));
        if (rec.value(QStringLiteral("fUnitID")).isNull())
            rec.insert(QStringLiteral("fUnitID"), it.value(3));
        if (rec.value(QStringLiteral("fStoreID")).toLongLong() <= 0) {
            message(
                row(r) +
                QStringLiteral("仓库不能为空(货品“%1”没有默认仓库)").arg(textOf(QStringLiteral("fItemID"))));
            return;
        }
        if (rec.value(QStringLiteral("fUnitID")).toLongLong() <= 0) {
            message(
                row(r) +
                QStringLiteral("单位不能为空(货品“%1”没有计量单位)").arg(textOf(QStringLiteral("fItemID"))));
            return;
        }
        const Decimal qty = Decimal::fromVariant(rec.value(QStringLiteral("fQty")));
        if (qty <= Decimal()) {
            message(row(r) + QStringLiteral("数量：必须大于0"));
            return;
        }
        const bool hasPrice = !rec.value(QStringLiteral("fPriceCost")).isNull();
        const bool hasAmount = !rec.value(QStringLiteral("fAmount")).isNull();
        Decimal price = Decimal::fromVariant(rec.value(QStringLiteral("fPriceCost")));
        Decimal amount = Decimal::fromVariant(rec.value(QStringLiteral("fAmount")));
        if (price.isNegative() || amount.isNegative()) {
            message(row(r) + (price.isNegative() ? QStringLiteral("单价") : QStringLiteral("金额")) +
                    QStringLiteral("：不能小于0"));
            return;
        }
        // Without an amount, amount is qty times price rounded to 2 places, so 4 at 2.5 gives
        // 10.00. Without a price, price is amount over qty to 6 places, so 10 over 3 gives
        // 3.333333. When both are given, both are kept as they are.
        if (!hasAmount)
            amount = (qty * price).rounded(2);
        else if (!hasPrice)
            price = amount.div(qty, 6);
        // Never a null text: the batch is part of the stock row's key.
        const QString batch = rec.value(QStringLiteral("fBatchNo")).isNull()
                                  ? QStringLiteral("")
                                  : rec.value(QStringLiteral("fBatchNo")).toString();
        const QString where = QStringLiteral("%1/%2/%3/")
                                  .arg(itemId)
                                  .arg(rec.value(QStringLiteral("fStoreID")).toLongLong())
                                  .arg(rec.value(QStringLiteral("fUnitID")).toLongLong()) +
                              batch;
        const QString itemText = textOf(QStringLiteral("fItemID"));
        // Rows are duplicates when item, store, unit and batch all match an earlier accepted row
        // of the sheet. The message names that earlier row.
        if (const int seen = stockRows.value(where, 0)) {
            message(row(r) +
                    QStringLiteral("货品“%1”与第%2行重复(仓库、单位和批号相同)").arg(itemText).arg(seen));
            return;
        }
        // Existing nonzero stock under the same key refuses the row, since opening stock may only
        // be entered once.
        if (known.stocked.contains(where)) {
            message(row(r) + QStringLiteral("货品“%1”在仓库“%2”已有库存，不能再导入期初库存")
                                 .arg(itemText, known.stores.nameOf.value(
                                                    rec.value(QStringLiteral("fStoreID")).toLongLong())));
            return;
        }
        stockRows.insert(where, r);
        const qint64 store = rec.value(QStringLiteral("fStoreID")).toLongLong();
        QList<QVariantMap>& lines = data.stockLines[store];
        // fSeq counts lines within the store's bill, from 1.
        lines << QVariantMap{{QStringLiteral("fSeq"), int(lines.size() + 1)},
                             {QStringLiteral("fItemID"), itemId},
                             {QStringLiteral("fStoreID"), store},
                             {QStringLiteral("fUnitID"), rec.value(QStringLiteral("fUnitID"))},
                             {QStringLiteral("fBatchNo"), batch},
                             {QStringLiteral("fQty"), qty.toVariant()},
                             {QStringLiteral("fPriceCost"), price.toVariant()},
                             {QStringLiteral("fAmount"), amount.toVariant()},
                             {QStringLiteral("fMemo"), rec.value(QStringLiteral("fMemo")).toString()}};
        ++preview.newCount;
    }

    Target target;
    const Known& known;
    const Options& options;
    Preview& preview;
    Preview::Data data;
    // prepare() sets these after construction. partner() writes them into update stamps.
    QString now, userName;
    // Each maps a key to the sheet row that first claimed it. They are filled only by rows that
    // passed.
    QHash<QString, int> sheetCodes, sheetNameSpecs, sheetNames, stockRows;
};

// Rows in statements of many rows each: a fixed number of statements per
// thousand rows, far below either backend's limit of bound values. On
// PostgreSQL each statement is a round trip, so they are long; on SQLite,
// where a statement costs little but binding grows faster than the number of
// values, they are short.
void insertRows(Database& db, const QString& table, const QStringList& columns,
                const QList<QVariantList>& rows)
{
    // With no rows there is no statement, since an empty values list would be invalid SQL.
    if (rows.isEmpty())
        return;
    const qsizetype values = db.isPostgres() ? 20000 : 200;
    // With 16 columns, PostgreSQL gets 20000/16 = 1250 rows, clamped to 500. SQLite gets 200/16 =
    // 12 rows, or 192 bound values. The last statement takes the rest.
    const int per = int(std::clamp<qsizetype>(values / columns.size(), 1, 500));
    const QString one = QStringLiteral("(") +
                        QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                        QStringLiteral(")");
    const QString head =
        QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QStringLiteral(", ")));
    for (qsizetype from = 0; from < rows.size(); from += per) {
        const qsizetype n = std::min<qsizetype>(per, rows.size() - from);
        QVariantList params;
        params.reserve(n * columns.size());
        for (qsizetype i = 0; i < n; ++i)
            params += rows[from + i];
        db.exec(head + QStringList(n, one).join(QLatin1Char(',')), params);
    }
}

} // namespace

// The definition is checked again here because it may not have been saved. Column types are
// applied per cell. Rows that pass become prepared inserts, updates or stock lines, and nothing is
// written.
Preview prepare(Database& db, const Definition& def, const QString& file, const Options& options,
                const BillUser& user)
{
    requireAdministrator(user);
    const QString why = definitionRefusal(def);
    if (!why.isEmpty())
        throw DbError(why, DbError::Refused);
    Target target;
    // The result is ignored because definitionRefusal() has already accepted the target.
    targetOf(def.target, &target);

    QList<Mapped> mapped;
    QList<Column> cols = def.columns;
    // Columns are sorted by sheet position, so the grid's columns follow the sheet.
    std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.seq < b.seq; });
    Preview p;
    p.headers << QStringLiteral("行号");
    QSet<QString> mappedCols;
    for (const Column& c : cols) {
        if (c.field.trimmed().isEmpty())
            continue;
        // This is never null here, because definitionRefusal() refused unknown fields.
        const Spec* s = specOf(target, c.field.trimmed());
        QString type = c.type.trimmed();
        if (type.isEmpty())
            type = s->kind == Kind::Number ? kNumber : kText;
        mapped.append({c.seq - 1, s, type});
        mappedCols.insert(s->column);
        // A header such as "货品名称(B)" names the field and the sheet column it came from.
        p.headers << QStringLiteral("%1(%2)").arg(s->name, xlsx::columnName(c.seq - 1));
    }

    // The file is opened and the sheet checked before any master data is loaded, so a bad file
    // fails without database reads.
    xlsx::Reader reader(file, options.limits);
    if (!reader.ok())
        throw DbError(reader.error(), DbError::Refused);
    if (!def.sheet.isEmpty() && !reader.sheetNames().contains(def.sheet))
        throw DbError(QStringLiteral("工作表“%1”不存在(文件中有：%2)")
                          .arg(def.sheet, reader.sheetNames().join(QStringLiteral("、"))),
                      DbError::Refused);

    Known known;
    loadKnown(db, target, known);
    p.data = std::make_shared<Preview::Data>();
    Preview::Data& d = *p.data;
    d.target = target;
    if (target == Target::Items) {
        d.table = QStringLiteral("BasItem");
        d.insertColumns =
            QStringList{QStringLiteral("fID"),      QStringLiteral("fCode"),    QStringLiteral("fName"),
                        QStringLiteral("fSpec"),    QStringLiteral("fAss"),     QStringLiteral("fTypeID"),
                        QStringLiteral("fUnitID"),  QStringLiteral("fUnit"),    QStringLiteral("fStoreID"),
                        QStringLiteral("fBarCode"), QStringLiteral("fTaxRate"), QStringLiteral("fStatus"),
                        QStringLiteral("fQtyMin"),  QStringLiteral("fQtyMax"),  QStringLiteral("fTrademark"),
                        QStringLiteral("fNotes")};
    } else if (target != Target::OpeningStock) {
        d.table = QStringLiteral("BasCp");
        // Partners insert fID and fCp, then every spec column in spec order, then the two stamps,
        // whether mapped or not.
        d.insertColumns = QStringList{QStringLiteral("fID"), QStringLiteral("fCp")};
        for (const Spec& s : specs(target))
            d.insertColumns << s.column;
        d.insertColumns << QStringLiteral("fUpdateDate") << QStringLiteral("fUpdateUser");
    }
    // fCode is left out of updates because it is the matching key and stays unchanged.
    d.updateColumns << QStringLiteral("fID");
    for (const Mapped& m : mapped)
        if (m.spec->column != QLatin1String("fCode"))
            d.updateColumns << m.spec->column;
    if (target == Target::Items && mappedCols.contains(QStringLiteral("fUnitID")))
        d.updateColumns << QStringLiteral("fUnit");
    if (target == Target::Customers || target == Target::Providers)
        d.updateColumns << QStringLiteral("fUpdateDate") << QStringLiteral("fUpdateUser");
    // Without a bill date, the user's login date is used.
    d.billDate = options.billDate.isEmpty() ? user.loginDate : options.billDate;

    Checker check(target, known, options, p);
    check.now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    check.userName = user.name;
    const bool read = reader.readSheet(def.sheet, [&](int r, const QList<xlsx::Cell>& cells) {
        // Rows above the definition's first row, such as titles and headers, are skipped.
        if (r < def.firstRow)
            return true;
        QStringList texts;
        texts.reserve(mapped.size());
        QStringList cellErrors;
        bool any = false;
        for (const Mapped& m : mapped) {
            QString error;
            // A column beyond the row's last cell reads as an empty cell.
            const xlsx::Cell& cell = cells.value(m.index);
            const QString text = interpret(cell, m.type, &error);
            // A cell that is not of its type is shown as it stands.
            texts << (error.isEmpty() ? text : cell.display());
            // A cell with a type error counts as content even when its text would be empty.
            any = any || !texts.constLast().isEmpty() || !error.isEmpty();
            if (!error.isEmpty())
                cellErrors << row(r) + m.spec->name + QStringLiteral("：") + error;
        }
        if (!any)
            return true; // a blank row, or one with only unmapped columns
        // Only rows with content are counted, and the grid keeps at most previewRows of them.
        ++p.rowCount;
        if (p.rows.size() < options.previewRows)
            p.rows << (QStringList{QString::number(r)} + texts);
        for (const QString& e : cellErrors)
            check.message(e);
        // A row with type errors gets only those messages and is not converted or checked further.
        if (!cellErrors.isEmpty())
            return true;
        QVariantMap rec;
        if (!check.convert(r, mapped, texts, rec))
            return true;
        if (target == Target::Items)
            check.item(r, rec);
        else if (target == Target::OpeningStock)
            check.stock(r, rec, texts, mapped);
        else
            check.partner(r, rec);
        // Returning true asks the reader to go on with the next row.
        return true;
    });
    if (!read)
        throw DbError(reader.error(), DbError::Refused);
    // The note adds one entry beyond maxMessages, telling how many messages were not listed.
    if (p.messageCount > p.messages.size())
        p.messages << QStringLiteral("……另有%1处错误未列出").arg(p.messageCount - p.messages.size());
    if (p.rowCount == 0 && p.messageCount == 0) {
        // A sheet with nothing to import counts as one error, so it cannot be committed as an
        // empty success.
        p.messages << QStringLiteral("工作表中从第%1行起没有资料").arg(def.firstRow);
        p.messageCount = 1;
    }
    *p.data = std::move(check.data);
    return p;
}

// preview must come from prepare(). Nothing is written unless its data is present and ok() holds,
// and all writes share one transaction.
Result commit(Database& db, const Preview& preview, const BillUser& user)
{
    requireAdministrator(user);
    if (!preview.data || !preview.ok())
        throw DbError(QStringLiteral("资料有错误，没有导入"), DbError::Refused);
    const Preview::Data& d = *preview.data;
    Result res;
    db.transact([&] {
        // The result is reset inside the body, so it starts empty whenever the body runs.
        res = Result();
        if (d.target == Target::OpeningStock) {
            const BillKind kind{QStringLiteral("InvStockin")};
            const AfterCheckFn book = billservice::procedureAfterCheck(QStringLiteral("spInvStockin"));
            // Each store gets one stock-in bill whose total is the sum of its line amounts. It is
            // saved with an empty number and then checked, which books it through spInvStockin.
            for (const auto& [store, lines] : d.stockLines) {
                BillData bill;
                Decimal total;
                for (const QVariantMap& l : lines)
                    total += Decimal::fromVariant(l.value(QStringLiteral("fAmount")));
                bill.header = {{QStringLiteral("fNo"), QString()},
                               {QStringLiteral("fDate"), d.billDate},
                               {QStringLiteral("fOperatorID"), user.id},
                               {QStringLiteral("fCreatorID"), user.id},
                               {QStringLiteral("fRemarks"), QStringLiteral("期初库存")},
                               {QStringLiteral("fAmount"), total.toVariant()}};
                bill.lines = lines;
                const SaveResult saved = billservice::saveBill(db, kind, bill, user);
                billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1, book);
                res.billNos << saved.no;
                res.inserted += int(lines.size());
            }
            return;
        }
        // The exclusive lock makes the max(fID) below hold until the transaction ends. It runs
        // only when the dialect gives a statement.
        const QString lock = dialect::lockTablesExclusive(db.backend(), d.table);
        if (!lock.isEmpty())
            db.exec(lock);
        // Keys of new rows follow the highest one, taken while no other
        // writer can add a row.
        qint64 next = db.scalar(QStringLiteral("select coalesce(max(fID), 0) from ") + d.table).toLongLong();
        // The rows are copied because the preview is const. If max(fID) is 120, three new rows get
        // 121, 122 and 123.
        QList<QVariantList> inserts = d.inserts;
        for (QVariantList& r : inserts)
            r[0] = ++next;
        insertRows(db, d.table, d.insertColumns, inserts);
        res.inserted = int(inserts.size());
        // When updateColumns holds only fID, there is nothing to set.
        if (!d.updates.isEmpty() && d.updateColumns.size() > 1) {
            const QString tmp = QStringLiteral("tmpSheetImport");
            // Any leftover temporary table is dropped first. Selecting with "where 1 = 0" gives it
            // the target's column types and no rows.
            db.exec(dialect::dropTempTable(db.backend(), tmp));
            db.exec(dialect::createTempTableAs(
                tmp, QStringLiteral("select %1 from %2 where 1 = 0")
                         .arg(d.updateColumns.join(QStringLiteral(", ")), d.table)));
            insertRows(db, tmp, d.updateColumns, d.updates);
            QStringList sets;
            // Each column takes its temporary value, or keeps its stored value when that value is
            // null, that is, when the sheet cell was empty.
            for (qsizetype i = 1; i < d.updateColumns.size(); ++i)
                sets << QStringLiteral("%1 = coalesce((select t.%1 from %2 t where t.fID = %3.fID), %1)")
                            .arg(d.updateColumns[i], tmp, d.table);
            db.exec(QStringLiteral("update %1 set %2 where fID in (select fID from %3)")
                        .arg(d.table, sets.join(QStringLiteral(", ")), tmp));
            db.exec(dialect::dropTempTable(db.backend(), tmp));
            res.updated = int(d.updates.size());
        }
    });
    return res;
}

} // namespace sp::sheetimport
