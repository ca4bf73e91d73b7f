#pragma once
#include "accountdb/BillService.h"
#include "admin/XlsxReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace sp {
class Database;
}

// The spreadsheet import behind "Excel导入", free of widgets: a definition
// (XlsImport with its column grid XlsImportCol) says which sheet column goes
// to which field of a target; prepare() reads the workbook, maps and checks
// every row (the item and partner windows' own save checks, in their order)
// and returns a preview with a message per bad row; commit() writes all rows
// in one transaction or nothing. Opening stock becomes one confirmed stock-in
// bill per store through the bill service. Administrators only.
namespace sp::sheetimport {

enum class Target { Items, Customers, Providers, OpeningStock };

// "货品资料", "客户资料", "供应商资料", "期初库存".
const QStringList& targetNames();
// False when name is none of them.
bool targetOf(const QString& name, Target* target);
// The three read types of the grid's "数据类型": "文本", "数字", "日期".
const QStringList& dataTypes();

struct FieldInfo {
    QString name;        // what the grid's "字段名" says
    QString defaultType; // when the grid leaves "数据类型" empty
};
// The fixed list of fields of a target, in their usual order.
QList<FieldInfo> fields(Target target);
QStringList fieldNames(Target target);

// One row of the column grid: sheet column seq (1 is column A) goes to field.
struct Column {
    int seq = 0;
    QString field; // empty: the column is not read
    QString type;  // empty: the field's default
    bool operator==(const Column&) const = default;
};

struct Definition {
    qint64 id = 0;
    QString code;
    QString name;
    QString target;
    QString sheet; // empty: the first sheet
    int firstRow = 2;
    QList<Column> columns;
    bool operator==(const Definition&) const = default;
};

// The definition with its grid; DbError (Refused) when there is none.
Definition loadDefinition(Database& db, qint64 id);
// Every definition with its grid, in the order of their codes.
QList<Definition> definitions(Database& db);
// Writes the definition (a new one when id is 0) and its grid in one
// transaction; returns its key. Refused: an empty or repeated code, a grid
// with fields that definitionRefusal() refuses. fCol becomes the grid's
// length. With seen (the definition as the user was shown it), a stored
// definition that another user changed or deleted meanwhile is refused.
// Administrators only.
qint64 saveDefinition(Database& db, const Definition& def, const BillUser& user,
                      const Definition* seen = nullptr);
void deleteDefinition(Database& db, qint64 id, const BillUser& user);
// Why the definition cannot import ("" when it can): no or an unknown
// target, a field that is not the target's, a field named twice, an unknown
// data type, the key field (货品编号, 编号) or the quantity not mapped.
QString definitionRefusal(const Definition& def);

struct Options {
    bool updateExisting = false; // "更新已有资料": rows whose code exists update it
    QString billDate;            // opening stock: the bills' date (empty: the sign-in day)
    xlsx::Limits limits;
    int previewRows = 1000; // rows kept for showing (all are checked)
    int maxMessages = 1000; // messages kept (all are counted)
};

struct Preview {
    QStringList headers;     // "行号" and the mapped fields in grid order
    QList<QStringList> rows; // the first previewRows rows as read, row number first
    QStringList messages;    // "第12行 单位：“箱”不存在", in row order
    int messageCount = 0;    // all of them, also those not kept
    int rowCount = 0;        // data rows read
    int newCount = 0;        // rows that add a record
    int updateCount = 0;     // rows that update one ("更新已有资料")
    bool ok() const { return messageCount == 0 && rowCount > 0; }

    struct Data;
    std::shared_ptr<Data> data; // what commit() writes
};

// Reads and checks; nothing is written. A file that cannot be read gives a
// DbError (Refused) with the reader's message; so does a non-administrator.
Preview prepare(Database& db, const Definition& def, const QString& file, const Options& options,
                const BillUser& user);

struct Result {
    int inserted = 0;
    int updated = 0;
    QStringList billNos; // opening stock: the stock-in bills, one per store
};

// Writes what prepare() accepted, in one transaction on db; refused (and
// nothing written) when the preview has messages. A database refusal (a code
// another user took meanwhile) rolls everything back and propagates.
Result commit(Database& db, const Preview& preview, const BillUser& user);

} // namespace sp::sheetimport
