#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "platform/DbError.h"

namespace sp {
class Database;
}

// The business side of items and units: the save checks, the save of an item
// with its price rows, copy, delete and the picker's query. The windows add
// the questions and messages; tests and the command-line tool call these alike.
namespace sp::items {

// Refusals and notices of the item save, in the order they are checked.
namespace msg {
inline const QString kCodeEmpty = QStringLiteral("货品编号不能为空,请重新输入！");
inline const QString kNameEmpty = QStringLiteral("货品名称不能为空,请重新输入！");
inline const QString kTypeEmpty = QStringLiteral("货品分类编号不能为空,请重新输入！");
inline const QString kCodeRepeat = QStringLiteral("货品编号不能重复,请重新输入!");
inline const QString kNameSpecRepeat = QStringLiteral("已存在相同名称和型号规格货品!");
inline const QString kCodeIsTypeCode = QStringLiteral("货品编号不能与货品分类编号相同!");
inline const QString kUnitEmpty = QStringLiteral("计量单位不能为空,请重新输入！");
inline const QString kStoreEmpty = QStringLiteral("默认仓库不能为空,请重新输入！");
inline const QString kQtyMinNegative = QStringLiteral("最小库存不能小于0,请重新输入！");
inline const QString kQtyMinAboveMax = QStringLiteral("最小库存不能大于最大库存,请重新输入！");
inline const QString kNoItemType = QStringLiteral("请选择货品分类!");
inline const QString kOnBill = QStringLiteral("已经开单,不能删除");
inline const QString kHasPrice = QStringLiteral("已经有发生，不能删除");
inline const QString kUnitNameEmpty = QStringLiteral("单位名称不能为空，请重新输入!");
inline const QString kUnitNameRepeat = QStringLiteral("单位名称不能重复,请重新输入!");
inline const QString kUnitInUse = QStringLiteral("此单位已经使用,不能删除");
} // namespace msg

struct ItemCheck {
    QStringList notices; // shown, the save goes on
    QString error;       // shown, the save is refused
    bool ok() const { return error.isEmpty(); }
};

// The save checks of an item record (BasItem column names; fID null for a
// new item). typeCode is the code of the type selected in the tree.
ItemCheck checkItem(Database& db, const QVariantMap& item, const QString& typeCode);

// What the save checks ask about other items: whether another live item
// (not the one with key id; id null or 0 for a new item) has the code, or
// the name and specification. The window asks the database; a spreadsheet
// import answers from what it read once, its own earlier rows included.
struct ItemLookups {
    std::function<bool(const QString& code, const QVariant& id)> codeTaken;
    std::function<bool(const QString& name, const QString& spec, const QVariant& id)> nameSpecTaken;
};
// The same checks in the same order, with the questions put to lookups.
ItemCheck checkItem(const QVariantMap& item, const QString& typeCode, const ItemLookups& lookups);

struct PriceRow {
    QString fType;
    int fCpID = 0;
    double fPrice = 0;
    QString fDate; // yyyy-MM-dd, the sign-in day
    QString fMemo;
};

// Writes the item and its new price rows in one transaction. A new item gets
// the next free key at the moment of writing (another user's item saved
// meanwhile does not take it away: the next one is tried) and its price rows
// the key it actually received. fUnit follows fUnitID; fAss is the mnemonic of
// the name when not given. Returns the item's key. Does not run checkItem.
int saveItem(Database& db, QVariantMap item, const QList<PriceRow>& newPrices = {});

// The fields a copy takes over from the item shown; the code and the rest
// start as for a new item of the type.
QVariantMap copyItem(const QVariantMap& source, const QVariant& typeId, const QString& typeCode);
// A new item's starting values under the selected type.
QVariantMap newItem(const QVariant& typeId, const QString& typeCode);

// Why an item may not be removed ("" when it may).
QString deleteRefusal(Database& db, int itemId);
// Marks the item removed (fFlag "X"); it keeps its row, its code is free again.
void removeItem(Database& db, int itemId);

// Gives every item without a mnemonic the pinyin initials of its name.
void fillMnemonics(Database& db);
QString mnemonic(Database& db, const QString& name);

// Units: the save check ("" when fine) and why a unit may not be deleted.
QString checkUnit(Database& db, const QVariant& unitId, const QString& name);
QString unitDeleteRefusal(Database& db, int unitId);

// The item picker's search: one row per stock row of each live item, or one
// row with the default store and the item's unit for an item without stock.
struct PickerFilter {
    int typeId = 0; // 0: every type; else the type and its direct sub-types
    QString code, name, spec;
};
// The select with its bound values: the stock rows of the items from offset,
// at most limit items (0: all), in code order.
QString pickerSql(Backend backend, const PickerFilter& filter, QVariantList& params, int limit = 0,
                  int offset = 0);

} // namespace sp::items
