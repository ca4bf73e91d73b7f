#pragma once
// The database side of the sales contract beyond what every bill has:
// contract numbers, the copy of an earlier contract, remembered pick lists,
// delivered and issued quantities and the contract reply. The windows, the
// demo data, the command-line tool and the tests call the same functions.
#include "accountdb/BillService.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace sp {
class Database;
}

namespace sp::sales {

// The customer's salesman and that salesman's office (0 when none).
struct CustomerDefaults {
    qint64 operatorId = 0;
    qint64 deptId = 0;
};
CustomerDefaults customerDefaults(Database& db, qint64 customerId);

// ---- contract numbers: "ZX-" T "-" N "-yy-MM-" sequence "-0" ----

// The dictionary of a drop-down box of the contract window: "SC." + box name.
QString dictCodeOfBox(const QString& boxName);
// The box that holds the contract type; its dictionary codes the types.
inline constexpr const char* kContractTypeBox = "dbcConType";

// The prefix of a contract's number, up to and with the "-" before the
// sequence. Refused with a BillError (Invalid) when the contract type is
// blank or has no code in the type box's dictionary.
QString contractNumberPrefix(Database& db, qint64 customerId, const QString& contractType, const QDate& date);
// The sequence of a number: the part before the final "-0"; -1 when that is
// no whole number.
qint64 contractSequence(const QString& number);
// The next free number of the prefix: the numeric maximum of the sequences
// stored under it plus one, at least three digits.
QString nextContractNumber(Database& db, const QString& prefix);

// What closing the type box does to the number: a new number for a
// contract without one, or whose stored type differs and whose stored
// number no other bill carries; otherwise empty (the number stays).
std::optional<QString> numberForType(Database& db, qint64 contractId, const QString& currentNumber,
                                     qint64 customerId, const QString& contractType, const QDate& date);
// Whether purchase or sales orders, deliveries or stock-outs carry the number.
bool contractNumberInUse(Database& db, const QString& number);

struct ContractSave {
    SaveResult saved;
    QString number;          // the number stored
    bool renumbered = false; // the made number was taken meanwhile and moved on
};
// Saves a contract through the bill service. A number the window made
// (numberMadeHere) that another user saved meanwhile moves on to the next
// free sequence of its prefix; a typed number that another contract has is
// refused ("合同编号不能重复,请重新输入!").
ContractSave saveContract(Database& db, const BillData& bill, const BillUser& user, bool numberMadeHere);

// ---- the contract copy ----

// The unsaved contract `current` filled from the stored contract `sourceId`:
// clauses, texts and lines with prices; executed quantities 0; confirmation,
// reply and closing cleared; the current key, number, contract number, date
// and creator kept. Reads only. Refused with a BillError when the source is
// gone, the current contract has no customer ("请先选择客户") or no date
// ("日期不能为空").
BillData copyContract(Database& db, qint64 sourceId, const BillData& current);

// ---- remembered pick lists ("记忆") ----

struct RememberedText {
    QString boxName; // "dbcType"
    QString caption; // "签订方式"
    QString text;
};
// Adds each non-blank text to its box's dictionary, creating the dictionary
// when missing, in one transaction; a text already there is not added again
// (also when two users remember it at once). Returns how many were added.
int rememberTexts(Database& db, const QList<RememberedText>& texts);
// The entries of a box's dictionary, by name.
QStringList dictTexts(Database& db, const QString& boxName);

// ---- quantities, order number and reply ----

struct LineQuantities {
    double delivered = 0; // confirmed delivery lines drawn on the contract line
    double issued = 0;    // confirmed stock-out lines drawn on those delivery lines
};
// By contract line number (fSeq), in one statement.
QHash<int, LineQuantities> contractQuantities(Database& db, qint64 contractId);

// The number of the sales order that carries the contract number; empty when none.
QString orderNoOfContract(Database& db, const QString& contractNo);

// Sets (reply true) or clears the contract reply at the version the user
// saw: fFdbkDate the server's date (a date column), fFdbkID the user. Refused with
// "没有合同回复权限" for a user whose employee flag is not "B", and as every
// write when the contract moved on. Returns the new version.
qint64 setContractReply(Database& db, qint64 id, qint64 version, bool reply, const BillUser& user);
bool mayReply(Database& db, int userId);

} // namespace sp::sales
