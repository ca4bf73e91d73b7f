// "bill save|show|delete|approve|unapprove": bills written and read by other
// programs (a web shop, a scanner, another system) and by scripted checks, as
// JSON documents with the tables' own column names. Every write goes through
// the bill service the windows use, so a bill saved here is numbered, checked,
// versioned and audited exactly like one saved in its window.
//
// The document of a bill:
//   {"id": 0 or the key, "version": N, "header": {column: value},
//    "lines": [{column: value}], "approvals": [...]}
// "approvals" is what show reports; a save does not write approvals.
#include "accountdb/BillService.h"
#include "accountdb/Schema.h"
#include "cli/BillCli.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"
#include "platform/Decimal.h"
#include "platform/Dialect.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace sp::cli::billcli;
using sp::BillError;
using sp::billkinds::KindInfo;

const char* kUsage =
    "bill save URI BILLNAME FILE|- [--user CODE]\n"
    "                                  save a bill from a JSON document (\"-\" reads standard input):\n"
    "                                  {\"id\": 0 or the key, \"version\": N, \"header\": {column: value},\n"
    "                                  \"lines\": [{column: value}]}; numbers as JSON numbers or decimal "
    "texts;\n"
    "                                  prints {\"id\", \"no\", \"version\"}\n"
    "  bill show URI BILLNAME ID [--user CODE]\n"
    "                                  print a bill as that document, with every column, amounts as "
    "decimal\n"
    "                                  texts and its approval levels\n"
    "  bill delete URI BILLNAME ID VERSION [--user CODE]\n"
    "                                  delete an unconfirmed bill at the version last shown\n"
    "  bill approve|unapprove URI BILLNAME ID LEVEL [--user CODE]\n"
    "                                  approve or withdraw an intermediate approval level";

int usageError(QTextStream& err)
{
    err << "usage: suanpan-cli " << kUsage << '\n';
    return 2;
}

// --- the columns of a bill table ------------------------------------------------------------

struct ColumnInfo {
    QString name; // as the table declares it ("fItemID"), whatever the backend folds it to
    char kind;    // 'i' whole number, 'f' fractional number, 't' text (see columnKinds)
    int width;    // characters a text column holds; 0 when not limited or not known
};

// The columns of the table in the database's order, named as the account
// database declares them, so a document reads the same on both backends.
QList<ColumnInfo> columnsOf(sp::Database& db, const QString& table)
{
    const sp::accountdb::schema::Table* declared = nullptr;
    for (const auto& t : sp::accountdb::schema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            declared = &t;
    const QHash<QString, char> kinds = sp::billservice::columnKinds(db, table);
    const QSqlRecord rec = db.qdb().record(db.isPostgres() ? table.toLower() : table);
    static const QRegularExpression varchar(QStringLiteral("^(?:var)?char\\((\\d+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<ColumnInfo> out;
    for (int i = 0; i < rec.count(); ++i) {
        ColumnInfo c{rec.fieldName(i), kinds.value(rec.fieldName(i).toLower(), 't'), 0};
        if (declared) {
            for (const auto& d : declared->columns) {
                if (d.name.compare(c.name, Qt::CaseInsensitive) != 0)
                    continue;
                c.name = d.name;
                const QRegularExpressionMatch m = varchar.match(d.definition.trimmed());
                if (m.hasMatch())
                    c.width = m.captured(1).toInt();
            }
        }
        out << c;
    }
    if (out.isEmpty())
        throw sp::DbError(QStringLiteral("表不存在: %1").arg(table));
    return out;
}

const ColumnInfo* columnNamed(const QList<ColumnInfo>& cols, const QString& name)
{
    for (const ColumnInfo& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Columns the bill service keeps to itself: the key, the version, the
// confirmation and the closing ("结单") have operations of their own. A
// document may carry them (show prints them) but cannot change them.
bool isKeptColumn(const QString& name)
{
    return isOneOf(name, {"fID", "fVersion", "fCheckFlag", "fCheckerID", "fCheckDate", "fFinishFlag",
                          "fFinishDate", "fFinishUser"});
}

// --- reading a document -----------------------------------------------------------------------

[[noreturn]] void bad(const QString& where, const QString& what)
{
    throw BadInput{QStringLiteral("%1: %2").arg(where, what)};
}

qint64 wholeNumber(const QString& where, const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Beyond 2^53 a JSON number is no longer a whole number exactly.
        if (std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
            bad(where, QStringLiteral("应为整数, 而不是 %1").arg(QString::number(d, 'g', 17)));
        return qint64(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            bad(where, QStringLiteral("应为整数, 而不是 \"%1\"").arg(v.toString()));
        return n;
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    bad(where, QStringLiteral("应为整数"));
}

bool isDateColumn(const QString& name)
{
    return name.endsWith(QLatin1String("Date"), Qt::CaseInsensitive);
}

bool isDateText(const QString& t)
{
    for (const char* f : {"yyyy-MM-dd", "yyyy-MM-dd hh:mm", "yyyy-MM-dd hh:mm:ss"})
        if (QDateTime::fromString(t, QString::fromLatin1(f)).isValid())
            return true;
    return false;
}

// The value of one column as the bill service stores it. A decimal text goes
// on as text, so the database reads it itself: "0.123456" is stored as the
// number the program meant, never through a double of ours.
QVariant columnValue(const QString& where, const ColumnInfo& col, const QJsonValue& v)
{
    if (v.isNull())
        return QVariant();
    if (v.isArray() || v.isObject())
        bad(where, QStringLiteral("应为单个值"));
    switch (col.kind) {
    case 'i':
        return wholeNumber(where, v);
    case 'f':
        if (v.isDouble())
            return v.toDouble();
        if (v.isString()) {
            try {
                return sp::Decimal::fromString(v.toString()).toString();
            } catch (const std::exception&) {
                bad(where, QStringLiteral("应为数字, 而不是 \"%1\"").arg(v.toString()));
            }
        }
        bad(where, QStringLiteral("应为数字"));
    default:
        if (!v.isString())
            bad(where, QStringLiteral("应为文本 (加双引号)"));
        const QString t = v.toString();
        if (col.width > 0 && t.toUcs4().size() > col.width)
            bad(where, QStringLiteral("文本过长, 最多 %1 个字符").arg(col.width));
        if (isDateColumn(col.name) && !t.trimmed().isEmpty() && !isDateText(t.trimmed()))
            bad(where, QStringLiteral("日期应为 yyyy-mm-dd 或 yyyy-mm-dd hh:mm:ss, 而不是 \"%1\"").arg(t));
        return t;
    }
}

// One row of the document (header or line) as column values, every name
// checked against the table.
QVariantMap rowValues(const QString& where, const QString& table, const QList<ColumnInfo>& cols,
                      const QJsonObject& row)
{
    QVariantMap out;
    QSet<QString> seen;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString path = where + QLatin1Char('.') + it.key();
        const ColumnInfo* col = columnNamed(cols, it.key());
        if (!col)
            bad(path, QStringLiteral("%1 没有这一列").arg(table));
        if (seen.contains(col->name.toLower()))
            bad(path, QStringLiteral("列 %1 出现了两次").arg(col->name));
        seen.insert(col->name.toLower());
        out.insert(col->name, columnValue(path, *col, it.value()));
    }
    return out;
}

// A text that is empty after trimming, a null or a zero: what a new bill holds
// in a column nobody set.
bool isBlank(const QVariant& v)
{
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return true;
        try {
            return sp::Decimal::fromString(t).isZero();
        } catch (const std::exception&) {
            return false;
        }
    }
    return v.toDouble() == 0;
}

bool sameValue(const QVariant& stored, const QVariant& given)
{
    if (isBlank(stored) && isBlank(given))
        return true;
    if (stored.isNull() != given.isNull())
        return false;
    try {
        return sp::Decimal::fromVariant(stored) == sp::Decimal::fromVariant(given);
    } catch (const std::exception&) {
        return stored.toString() == given.toString();
    }
}

QByteArray readInput(const QString& file)
{
    QFile f;
    bool ok;
    if (file == QLatin1String("-")) {
        ok = f.open(stdin, QIODevice::ReadOnly);
    } else {
        f.setFileName(file);
        ok = f.open(QIODevice::ReadOnly);
    }
    if (!ok)
        throw BadInput{QStringLiteral("不能读取文件 %1: %2").arg(file, f.errorString())};
    return f.readAll();
}

QJsonObject parseDocument(const QByteArray& text)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    if (pe.error != QJsonParseError::NoError) {
        // Where, as an editor shows it: line and column of the offending character.
        const QByteArray before = text.left(pe.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size()) + 1;
        throw BadInput{QStringLiteral("JSON 格式错误, 第 %1 行第 %2 列: %3")
                           .arg(line)
                           .arg(column)
                           .arg(pe.errorString())};
    }
    if (!doc.isObject())
        throw BadInput{QStringLiteral("JSON 文档应为对象 {\"id\", \"version\", \"header\", \"lines\"}")};
    return doc.object();
}

// --- writing a document -----------------------------------------------------------------------

QString jsonText(const QString& s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// An amount exactly as the database holds it, as decimal text: the shortest
// text that reads back as the stored double, or PostgreSQL's own text of the
// stored number.
QString amountText(const QVariant& v)
{
    try {
        if (v.typeId() == QMetaType::QString)
            return sp::Decimal::fromString(v.toString()).toString();
        return sp::Decimal::fromDouble(v.toDouble()).toString();
    } catch (const std::exception&) {
        return v.toString(); // NaN, infinity or beyond 38 digits: as the database wrote it
    }
}

QString valueJson(const ColumnInfo& col, const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    switch (col.kind) {
    case 'i': {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok ? QString::number(n) : jsonText(v.toString());
    }
    case 'f':
        return jsonText(amountText(v));
    default:
        return jsonText(v.toString());
    }
}

QString objectJson(const QList<ColumnInfo>& cols, const QVariantList& row)
{
    QStringList parts;
    for (qsizetype i = 0; i < cols.size(); ++i)
        parts << jsonText(cols.at(i).name) + QStringLiteral(": ") + valueJson(cols.at(i), row.value(i));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// "select" list of the columns; PostgreSQL hands fractional numbers over as
// its own text, so a numeric column keeps all its digits.
QString selectList(sp::Database& db, const QList<ColumnInfo>& cols)
{
    QStringList out;
    for (const ColumnInfo& c : cols) {
        const QString name = sp::checkedIdentifier(c.name);
        out << (db.isPostgres() && c.kind == 'f' ? QStringLiteral("cast(%1 as text) as %1").arg(name) : name);
    }
    return out.join(QStringLiteral(", "));
}

// --- the commands -----------------------------------------------------------------------------

struct Context {
    sp::Database& db;
    const KindInfo& info;
    sp::BillKind kind;
    sp::BillUser user;
};

QVariantList headerRow(Context& c, const QString& select, qint64 id, const QString& condition = {})
{
    const QList<QVariantList> r =
        c.db.rows(QStringLiteral("select %1 from %2 where fID = ?%3")
                      .arg(select, c.kind.masterTable(),
                           condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition),
                  {id});
    if (r.isEmpty())
        throw BillError(BillError::Deleted, QStringLiteral("单据不存在: %1 %2").arg(c.info.billName).arg(id));
    return r.first();
}

int save(Context& c, const QString& file, QTextStream& out)
{
    const QJsonObject doc = parseDocument(readInput(file));
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (!isOneOf(it.key(), {"id", "version", "header", "lines", "approvals"}))
            bad(it.key(), QStringLiteral("未知的键 (应为 id, version, header, lines)"));
    sp::BillData bill;
    bill.id = doc.contains(QStringLiteral("id"))
                  ? wholeNumber(QStringLiteral("id"), doc.value(QStringLiteral("id")))
                  : 0;
    if (bill.id < 0)
        bad(QStringLiteral("id"), QStringLiteral("应为 0 (新单据) 或单据的 fID"));
    if (bill.id > 0 && !doc.contains(QStringLiteral("version")))
        bad(QStringLiteral("version"), QStringLiteral("修改单据须给出显示时的版本"));
    bill.version = doc.contains(QStringLiteral("version"))
                       ? wholeNumber(QStringLiteral("version"), doc.value(QStringLiteral("version")))
                       : 0;
    if (!doc.value(QStringLiteral("header")).isObject())
        bad(QStringLiteral("header"), QStringLiteral("缺少表头对象"));
    // Lines replace the stored ones: a document without them would empty the bill.
    if (!doc.value(QStringLiteral("lines")).isArray())
        bad(QStringLiteral("lines"), QStringLiteral("缺少明细数组 (没有明细时写 [])"));

    const QString mas = c.kind.masterTable();
    const QString det = c.kind.detailTable();
    const QList<ColumnInfo> masCols = columnsOf(c.db, mas);
    const QList<ColumnInfo> detCols = columnsOf(c.db, det);
    QVariantMap header =
        rowValues(QStringLiteral("header"), mas, masCols, doc.value(QStringLiteral("header")).toObject());

    const QJsonArray lines = doc.value(QStringLiteral("lines")).toArray();
    QSet<qint64> seqs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString where = QStringLiteral("lines[%1]").arg(i);
        if (!lines.at(i).isObject())
            bad(where, QStringLiteral("应为对象"));
        QVariantMap line = rowValues(where, det, detCols, lines.at(i).toObject());
        for (auto it = line.begin(); it != line.end();) {
            if (it.key() == QLatin1String("fID")) {
                // The line belongs to the bill saved; another bill's key is a mistake.
                if (!isBlank(it.value()) && bill.id != 0 && it.value().toLongLong() != bill.id)
                    bad(where + QStringLiteral(".fID"), QStringLiteral("与 id 不一致"));
                it = line.erase(it);
            } else {
                ++it;
            }
        }
        const QVariant seq = line.value(QStringLiteral("fSeq"));
        if (!seq.isNull() && seqs.contains(seq.toLongLong()))
            bad(where + QStringLiteral(".fSeq"), QStringLiteral("行号 %1 重复").arg(seq.toLongLong()));
        seqs.insert(seq.toLongLong());
        bill.lines << line;
    }

    // The key, version, confirmation and closing stay as the bill service keeps
    // them; a document that changes one is refused rather than half applied.
    QStringList kept;
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        if (isKeptColumn(it.key()))
            kept << it.key();
    if (bill.id == 0) {
        for (const QString& k : kept)
            if (!isBlank(header.value(k)))
                bad(QStringLiteral("header.") + k,
                    isOneOf(k, {"fID", "fVersion"})
                        ? QStringLiteral("新单据不能带 %1 (由系统分配)").arg(k)
                        : QStringLiteral("新单据不能带 %1 (审核和结单有各自的命令)").arg(k));
    } else if (!kept.isEmpty()) {
        QStringList select{QStringLiteral("fVersion")};
        select << kept;
        const QVariantList stored = headerRow(c, select.join(QStringLiteral(", ")), bill.id);
        // At another version the service refuses the save as stale, which says more.
        if (stored.value(0).toLongLong() == bill.version) {
            for (qsizetype i = 0; i < kept.size(); ++i) {
                const QString& k = kept.at(i);
                if (k == QLatin1String("fVersion") || sameValue(stored.value(i + 1), header.value(k)))
                    continue;
                if (k == QLatin1String("fID"))
                    bad(QStringLiteral("header.fID"), QStringLiteral("与 id 不一致"));
                bad(QStringLiteral("header.") + k,
                    QStringLiteral("保存不改变 %1 (审核、反审和结单有各自的命令)").arg(k));
            }
        }
        if (header.contains(QStringLiteral("fVersion")) &&
            header.value(QStringLiteral("fVersion")).toLongLong() != bill.version)
            bad(QStringLiteral("header.fVersion"), QStringLiteral("与 version 不一致"));
    }
    for (const QString& k : kept)
        header.remove(k);

    if (bill.id == 0) {
        requireRight(c.db, c.user, c.info, "fAdd", QStringLiteral("您没有新增权限!"));
        // What "新增" puts into a new bill before the user types anything.
        if (!header.contains(QStringLiteral("fCreatorID")) &&
            columnNamed(masCols, QStringLiteral("fCreatorID")))
            header.insert(QStringLiteral("fCreatorID"), c.user.id);
        if (!header.contains(QStringLiteral("fOperatorID")) &&
            columnNamed(masCols, QStringLiteral("fOperatorID")))
            header.insert(QStringLiteral("fOperatorID"), c.user.id);
        if (!header.contains(QStringLiteral("fDate")))
            header.insert(QStringLiteral("fDate"),
                          c.db.scalar(QStringLiteral("select %1").arg(sp::dialect::now(c.db.backend())))
                              .toString()
                              .left(19));
        if (!header.contains(QStringLiteral("fDeptID")) && columnNamed(masCols, QStringLiteral("fDeptID")))
            header.insert(
                QStringLiteral("fDeptID"),
                c.db.scalar(QStringLiteral("select fDeptID from BasEmployee where fID = ?"), {c.user.id}));
    } else {
        requireRight(c.db, c.user, c.info, "fEdit", QStringLiteral("您没有修改权限!"));
    }
    bill.header = header;
    const sp::SaveResult r = sp::billservice::saveBill(c.db, c.kind, bill, c.user);
    out << "{\"id\": " << r.id << ", \"no\": " << jsonText(r.no) << ", \"version\": " << r.version << "}\n";
    return 0;
}

int show(Context& c, qint64 id, QTextStream& out)
{
    requireRight(c.db, c.user, c.info, "fSearch", QStringLiteral("您没有查询权限!"));
    const QList<ColumnInfo> masCols = columnsOf(c.db, c.kind.masterTable());
    const QList<ColumnInfo> detCols = columnsOf(c.db, c.kind.detailTable());
    // A user limited to their own bills sees here what their window shows.
    const QString own = sp::billservice::ownBillsCondition(c.db, c.user);
    const QVariantList header = headerRow(c, selectList(c.db, masCols), id, own);
    const QList<QVariantList> lines =
        c.db.rows(QStringLiteral("select %1 from %2 where fID = ? order by fSeq")
                      .arg(selectList(c.db, detCols), c.kind.detailTable()),
                  {id});

    qint64 version = 0;
    QVariant checkFlag, checkerID, checkDate;
    for (qsizetype i = 0; i < masCols.size(); ++i) {
        const QString& n = masCols.at(i).name;
        if (n == QLatin1String("fVersion"))
            version = header.value(i).toLongLong();
        else if (n == QLatin1String("fCheckFlag"))
            checkFlag = header.value(i);
        else if (n == QLatin1String("fCheckerID"))
            checkerID = header.value(i);
        else if (n == QLatin1String("fCheckDate"))
            checkDate = header.value(i);
    }

    // Every level: the intermediate ones from the approval row, the last one
    // is the confirmation itself.
    const int levels = sp::billservice::approvalLevels(c.db, c.kind);
    QStringList flags;
    for (int n = 1; n < levels; ++n)
        flags << QStringLiteral("fCheckFlag%1, fCheckerID%1, fCheckDate%1").arg(n);
    const QVariantList log =
        levels > 1 ? c.db.rows(QStringLiteral("select %1 from PubCheckLog where fBillID = ? and fForm = ?")
                                   .arg(flags.join(QStringLiteral(", "))),
                               {id, c.kind.form()})
                         .value(0)
                   : QVariantList();
    QStringList approvals;
    for (int n = 1; n <= levels; ++n) {
        const bool last = n == levels;
        const bool approved = (last ? checkFlag : log.value((n - 1) * 3)).toInt() != 0;
        const qint64 checker = (last ? checkerID : log.value((n - 1) * 3 + 1)).toLongLong();
        const QVariant date = last ? checkDate : log.value((n - 1) * 3 + 2);
        QString entry = QStringLiteral("{\"level\": %1, \"approved\": %2")
                            .arg(n)
                            .arg(approved ? QStringLiteral("true") : QStringLiteral("false"));
        if (approved) {
            const QString name =
                c.db.scalar(QStringLiteral("select fName from BasEmployee where fID = ?"), {checker})
                    .toString();
            entry +=
                QStringLiteral(", \"checkerID\": %1, \"checker\": %2, \"date\": %3")
                    .arg(checker)
                    .arg(jsonText(name), date.isNull() ? QStringLiteral("null") : jsonText(date.toString()));
        }
        approvals << entry + QLatin1Char('}');
    }

    out << "{\n  \"id\": " << id << ",\n  \"version\": " << version
        << ",\n  \"header\": " << objectJson(masCols, header) << ",\n  \"lines\": [";
    for (qsizetype i = 0; i < lines.size(); ++i)
        out << (i ? ",\n    " : "\n    ") << objectJson(detCols, lines.at(i));
    out << (lines.isEmpty() ? "]" : "\n  ]") << ",\n  \"approvals\": [";
    for (qsizetype i = 0; i < approvals.size(); ++i)
        out << (i ? ",\n    " : "\n    ") << approvals.at(i);
    out << "\n  ]\n}\n";
    return 0;
}

int remove(Context& c, qint64 id, qint64 version, QTextStream& out)
{
    requireRight(c.db, c.user, c.info, "fDelete", QStringLiteral("您没有删除权限!"));
    const QString no =
        c.db.scalar(QStringLiteral("select fNo from %1 where fID = ?").arg(c.kind.masterTable()), {id})
            .toString();
    sp::billservice::deleteBill(c.db, c.kind, id, version, c.user);
    out << "{\"id\": " << id << ", \"no\": " << jsonText(no) << ", \"deleted\": true}\n";
    return 0;
}

int approve(Context& c, qint64 id, int level, bool approve, QTextStream& out)
{
    const int levels = sp::billservice::approvalLevels(c.db, c.kind);
    if (level >= levels)
        throw BillError(BillError::Approval,
                        levels == 1
                            ? QStringLiteral("%1只有一级审批, 用 bill confirm 审核").arg(c.info.caption)
                            : QStringLiteral("第 %1 级不是中间审批级 (%2共 %3 级, 最后一级用 bill "
                                             "confirm 审核)")
                                  .arg(level)
                                  .arg(c.info.caption)
                                  .arg(levels));
    // At the version the bill has now: the command names no version, and
    // the service refuses a level already as asked, so a second "approve"
    // never withdraws what the first one gave.
    const qint64 seen = headerRow(c, QStringLiteral("fVersion"), id).value(0).toLongLong();
    const qint64 version =
        sp::billservice::setApproval(c.db, c.kind, id, seen, level, approve, c.user, levels);
    out << "{\"id\": " << id << ", \"level\": " << level << ", \"approved\": " << (approve ? "true" : "false")
        << ", \"version\": " << version << "}\n";
    return 0;
}

qint64 numberArgument(const QString& text, const QString& what, qint64 min)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < min)
        throw BadInput{QStringLiteral("%1不正确: %2").arg(what, text)};
    return n;
}

int runBillDocument(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList positional;
    QString userCode;
    if (!splitArguments(args, &positional, &userCode))
        return usageError(err);
    const QString action = positional.value(0);
    const qsizetype wanted = isOneOf(action, {"save", "show"}) ? 4 : 5;
    if (positional.size() != wanted)
        return usageError(err);
    try {
        // Arguments first, so a mistyped one is told before anything is opened.
        qint64 id = 0, number = 0;
        if (action != QLatin1String("save")) {
            id = numberArgument(positional.at(3), QStringLiteral("单据号"), 1);
            if (wanted == 5)
                number = numberArgument(positional.at(4),
                                        action == QLatin1String("delete") ? QStringLiteral("版本")
                                                                          : QStringLiteral("审批级"),
                                        action == QLatin1String("delete") ? 0 : 1);
        }
        if (!sp::isIdentifier(positional.at(2)))
            throw BadInput{QStringLiteral("单据类型不正确: %1").arg(positional.at(2))};
        sp::Database db;
        openAccount(db, positional.at(1));
        const KindInfo& info = kindNamed(db, positional.at(2));
        Context c{db, info, sp::BillKind{info.billName}, userOf(db, userCode)};
        if (action == QLatin1String("save"))
            return save(c, positional.at(3), out);
        if (action == QLatin1String("show"))
            return show(c, id, out);
        if (action == QLatin1String("delete"))
            return remove(c, id, number, out);
        return approve(c, id, int(number), action == QLatin1String("approve"), out);
    } catch (const BadInput& e) {
        return refuse(err, e.message, 2);
    } catch (const BillError& e) {
        return refuse(err, e.message());
    } catch (const sp::DbError& e) {
        return refuse(err, e.message());
    } catch (const std::exception& e) {
        return refuse(err, QString::fromUtf8(e.what()));
    }
}

const sp::cli::CliRegistrar billDocumentCommand({QStringLiteral("bill"),
                                                 QString::fromLatin1(kUsage),
                                                 runBillDocument,
                                                 {QStringLiteral("save"), QStringLiteral("show"),
                                                  QStringLiteral("delete"), QStringLiteral("approve"),
                                                  QStringLiteral("unapprove")}});

} // namespace
