#pragma once
#include "accountdb/Procedures.h"
#include "accountdb/StepBatch.h"

#include <QString>

// The stock-movement core: what every bill that moves stock books into
// InvStorage and InvStorageIO when it is confirmed, and takes back when it is
// un-confirmed. A bill kind only says which movements its lines make, as one
// SELECT over its own lines; the core values them, locks and moves the stock
// rows, tests negative stock and writes the movement log, in a fixed number of
// statements whatever the number of lines. accountdb/README.md ("Stock")
// describes the rules.
namespace sp::accountdb::stock {

// How a leg is valued (the column fValuation of the legs).
enum Valuation {
    // fAmt as the bill gives it (a receipt's line amount); fPrice is shown in
    // the ledger.
    GivenAmount = 0,
    // At the moving average of its stock row as the row stood before the
    // bill: the legs of one row together take round(value x quantity /
    // quantity on hand), and the whole value when they take exactly what the
    // row holds.
    MovingAverage = 1,
    // The value the MovingAverage legs of the same line took: the receiving
    // leg of a transfer carries what its issuing leg took out.
    LineAverage = 2,
};

// The movements of one bill kind.
struct BillMovements {
    // The kind's bill name: the movement rows' fBillName; the header table is
    // billName + "Mas" (fNo, fDate, fCheckFlag, fCheckerID).
    QString billName;
    // A SELECT that yields the bill's legs, every "?" in it standing for
    // the bill key, with these columns by name:
    //   fSeq        the bill line
    //   fLeg        the leg of the line, 1, 2 ... (unique per line)
    //   fItemID, fStoreID, fUnitID, fBatchNo   the stock row
    //   fDir        1 into stock, -1 out of it
    //   fQty        quantity (6 decimals)
    //   fAmt        the value of a GivenAmount leg (ignored otherwise)
    //   fPrice      the price a GivenAmount leg shows (ignored otherwise)
    //   fValuation  Valuation
    // A leg whose item, store or unit is null refuses the booking, naming
    // its line.
    QString legs;
    // Statements that belong to the booking and run after it in the same
    // transaction (and round trip), each "?" standing for the bill key: what
    // the bill's booking changes beyond stock, such as the receipt lines a
    // produced stock-in bill puts into stock.
    QStringList followUps;
};

// Books (checked) or reverses the bill's movements, with the @CheckFlag
// meaning of the stock procedures: checked = true books a bill whose header
// is confirmed, false reverses one whose header is not (the bill service
// flips the flag first, then calls). Anything else, a second booking of the
// same bill, a line without stock row or stock going negative where
// admParam "Negative" is "否" is refused with a DbError (Refused) and the
// caller's transaction rolls back. Runs on the caller's transaction (opens
// one when there is none).
void book(Database& db, const BillMovements& movements, qint64 id, bool checked);

// The stock procedure of a kind: @ID, @CheckFlag, calling book().
Procedure procedure(const BillMovements& movements);

// book() in parts, for a caller that sends the booking together with
// statements of its own (the bill service's confirm, in one round trip on
// PostgreSQL): the statements in their order, the one read among them that
// judge() reads, and what an error of theirs means.
struct BookingPlan {
    QList<Step> steps;
    int check = -1; // index in steps of the read judge() takes
};
BookingPlan plan(const BillMovements& movements, qint64 id, bool checked, Backend backend);
// Refuses (DbError Refused) what the check read says is wrong: the header in
// the other state, a line without stock row, negative stock.
void judge(const QList<QVariantList>& checkRows, qint64 id, bool checked);
// The error the plan's statements raised as book() reports it.
[[noreturn]] void rethrow(const DbError& e);

// What procedure() makes, so that a caller holding the registered procedure
// can find the movements it books.
struct BookingProcedure {
    BillMovements movements;
    ProcResult operator()(Database& db, const ProcParams& p) const;
};
// The movements a procedure made by procedure() books; null for any other.
const BillMovements* movementsOf(const Procedure& procedure);

} // namespace sp::accountdb::stock
