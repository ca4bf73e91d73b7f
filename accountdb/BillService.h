#pragma once
#include "accountdb/BillKinds.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

namespace sp {

class Database;

// The database side of every bill window: save, delete, confirm, un-confirm,
// intermediate approvals and re-sorting of lines. Each operation is one
// transaction on the caller's connection; the window, the command-line tool
// and the tests call the same functions, the window only adds its questions
// and messages.
//
// Concurrency: a header row carries fVersion, raised by every write. A save,
// delete or confirm names the version the user saw; when the row has moved on
// (changed, confirmed or deleted by another user) the operation is refused
// with a BillError and nothing is written, so the user's edit can stay in the
// window while the other user's work stays in the database.

// One bill kind, by its name ("PurOrder" -> PurOrderMas, PurOrderDet, frmPurOrder).
struct BillKind {
    QString billName;
    QString masterTable() const { return billName + QStringLiteral("Mas"); }
    QString detailTable() const { return billName + QStringLiteral("Det"); }
    QString form() const { return QStringLiteral("frm") + billName; }
};

// Who acts, as the audit trail and the confirmation columns record it.
struct BillUser {
    int id = 0;
    QString name;
    QString loginDate; // "yyyy-mm-dd"; its year picks the block of new keys
    bool isAdmin = false;
};

// A refusal the user is told about in words ("该单号已经存在！"); nothing was written.
class BillError : public std::runtime_error {
public:
    enum Kind {
        Invalid,         // the bill's own data is not acceptable
        Changed,         // another user saved the bill meanwhile
        Confirmed,       // the bill is (or was meanwhile) confirmed
        NotConfirmed,    // un-confirm of a bill that is not confirmed (any more)
        Deleted,         // the bill is gone
        Approval,        // an approval level is missing or not the user's
        NumberFailed,    // spGetBillNo failed
        ProcedureFailed, // the confirm procedure failed
        InUse,           // a later bill that refers to this one forbids the change
        NoProcedure,     // the kind's confirm procedure is not provided (yet)
        ClosedPeriod,    // the bill's date lies in a closed period ("结帐")
        Finished,        // the bill is closed ("结单")
        UnknownKind,     // no bill kind of that name
    };
    BillError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// What a save writes: the header's columns and the lines' columns by name.
// Names that are no column of the table (look-ups, calculated fields) are
// left out; the confirmation columns are never written by a save. A column
// the caller leaves out or sends as null takes the table's default (fSel 1,
// fDiscount 100), a NOT NULL column without one its empty value; a header
// without fNo gets a number when new and keeps its number when stored.
struct BillData {
    qint64 id = 0;            // 0 for a new bill
    qint64 version = 0;       // fVersion as the user saw it
    QVariantMap header;       // fNo, fDate, fOperatorID ...
    QList<QVariantMap> lines; // fSeq, fItemID, fQty ...
};

struct SaveResult {
    qint64 id = 0;
    qint64 version = 0;
    QString no;
    int statements = 0; // statements sent, for the benchmark
};

// Runs inside the confirm or un-confirm transaction, after the flag was
// flipped: the bill's procedure with @ID and @CheckFlag. Throwing rolls the
// flag back.
using AfterCheckFn = std::function<void(Database& db, qint64 id, bool checked)>;

namespace billservice {

// The description of the kind (accountdb/BillKinds.h); a kind the system does
// not know is refused with a BillError (UnknownKind).
const billkinds::KindInfo& kindInfo(const BillKind& kind);

// Saves a new bill (id 0: key and, when fNo is empty, number allocated here)
// or an existing one (only when it is still unconfirmed at the version the
// user saw). Lines replace the stored lines of the bill. Inside the one
// transaction: the guard ("保存"), the closed-period rule for the stored and
// the new date (kinds with an effect), the kind's after-write rule once header
// and lines are written, and the audit row. Saving a stored bill clears its
// intermediate approvals: they approved what the bill said before, so the
// approvers approve again.
SaveResult saveBill(Database& db, const BillKind& kind, const BillData& bill, const BillUser& user);

// Deletes an unconfirmed bill at the version seen, with its lines, approval
// row and messages.
void deleteBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user);

// Confirms (checked true) or un-confirms an unchanged bill; approvalLevels > 1
// requires the intermediate levels approved (as they stand once the header is
// locked) and the final level to be the user's. A kind whose declared confirm
// procedure is not registered is refused ("…的审核过程尚未提供") before
// anything is written; a closed bill ("结单") is not un-confirmed. Returns the
// new version.
qint64 setChecked(Database& db, const BillKind& kind, qint64 id, qint64 version, bool checked,
                  const BillUser& user, int approvalLevels, const AfterCheckFn& afterCheck = {});

// Approves (approve true) or withdraws intermediate approval level
// (1 .. approvalLevels - 1) of an unconfirmed bill at the version the user
// saw, for a user holding that level. Refused when the bill moved on or the
// level is already as asked. Raises fVersion (a confirm at the older version
// is then refused); returns the new version.
qint64 setApproval(Database& db, const BillKind& kind, qint64 id, qint64 version, int level, bool approve,
                   const BillUser& user, int approvalLevels);

// Closes ("结单", finished true) a confirmed bill of a kind that closes, or
// opens it again, at the version seen; the guard is asked with "结单" or
// "取消结单". Returns the new version.
qint64 setFinished(Database& db, const BillKind& kind, qint64 id, qint64 version, bool finished,
                   const BillUser& user);

// Renumbers fSeq 1, 2, 3 ... in the order of the items' codes (then the old
// order). Returns the new version.
qint64 resortLines(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user = {});

// Per-kind rules that must hold inside the writing transaction itself, so
// that no other user's confirm can slip in between the window's check and the
// write (a contract that a confirmed receipt draws from stays as it is). A
// kind has such rules when its guard procedure (KindInfo::guardProcedure) is
// registered; it is called with @ID (0 for a new bill) and @Action, one of
// "保存", "审核", "反审", "删除", "结单", "取消结单", and refuses by returning the
// user's message in the output @Refusal. A save asks before it writes (the
// stored number is the one later bills name); delete, confirm, un-confirm and
// closing ask once the header row is theirs, confirm and un-confirm before the
// bill's procedure runs. Unknown kinds are refused.
QString guardProcedure(const QString& billName);

// Calls the named procedure with @ID and @CheckFlag; empty name, no call.
AfterCheckFn procedureAfterCheck(const QString& procedure);

// The confirm procedure the kind declares (KindInfo::checkProcedure), whether
// registered or not; empty when the kind has none (the purchase request).
// Unknown kinds are refused.
QString checkProcedureOf(const BillKind& kind);

// admBillType.fSubmitTimes of the bill's form; 1 when empty or below 1.
int approvalLevels(Database& db, const BillKind& kind);

// The condition that limits a user to the bills of the users they may see,
// as an SQL condition on fOperatorID; empty when the user sees every bill.
// The list is filled for this connection only (a temporary table).
QString ownBillsCondition(Database& db, const BillUser& user);

// The kind of each column of a table by its declared type, lower-case name ->
// 'i' whole number, 'f' fractional number, 't' anything else. (The drivers
// report types from values, which an empty result does not have.)
QHash<QString, char> columnKinds(Database& db, const QString& table);

// The next key of the year's block (year * 1000000 + n) from the counter in
// admBillNo; never below a key already in the table.
qint64 nextBillKey(Database& db, const QString& masterTable, int year);

} // namespace billservice
} // namespace sp
