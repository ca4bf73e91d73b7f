#pragma once
#include "accountdb/BillService.h"
#include "platform/DbUri.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace sp {
class Database;
}

// The stock reliability battery: many client processes confirming and
// un-confirming warehouse bills over a few hot stock rows, processes killed
// and servers stopped in the middle, and afterwards a checker that reads the
// whole stock back and says where a unit was lost or invented.
namespace sp::battery {

// The stock-in bills book into stock, the stock-out bills take out of it,
// the transfers move stock between the stores (each line out of one store
// and into another, in both directions between the three); the
// stocktakings bring rows to a counted quantity.
inline const BillKind kStockin{QStringLiteral("InvStockin")};
inline const BillKind kStockout{QStringLiteral("InvStockout")};
inline const BillKind kTransfer{QStringLiteral("InvTransfer")};
inline const BillKind kStocktaking{QStringLiteral("InvCheck")};
// The kinds every worker of the cycles writes and toggles.
inline const QList<BillKind> kCycleKinds{kStockin, kStockout, kTransfer};

// The hot items: every bill of the battery draws its lines from these.
struct Layout {
    int items = 50;
    int stores = 3;
};

// Account tables (when empty), one unit, the stores and items of the layout,
// one user per worker (fID 9000 + index) and negative stock allowed, so that a
// stock-out is never refused for want of stock and every confirm must succeed.
// With stockRows the stock rows are created at zero beforehand (the naive
// booking below cannot insert them safely).
void prepare(Database& db, int workers, const Layout& layout = {}, bool stockRows = false);

// The user of worker `index`.
BillUser workerUser(int index);

// A bill of `lines` lines over the layout's items and stores, from the seed;
// quantities and prices carry decimals so that rounding takes part.
BillData makeBill(const BillKind& kind, int lines, quint32 seed, const Layout& layout, int userId);

// The booking a confirm runs: the bill's own procedure (spInvStockin,
// spInvStockout, spInvTransfer, pCheckInvCheck), or with naive the way a careless client would do it: read
// the stock rows, add in the client, write the sums back. The naive one loses
// increments when two confirms interleave; the battery must see that.
AfterCheckFn booking(const BillKind& kind, bool naive);

// Confirms (checked) or un-confirms a bill at its current version through the
// bill service. attempts counts the runs of the booking, so attempts - 1 is
// how often the transaction was rolled back and run again after a deadlock or
// serialization failure that the user never saw. Returns the new version.
// version -1 reads the bill's current version first; a window passes the one
// its user saw.
qint64 toggle(Database& db, const BillKind& kind, qint64 id, bool checked, const BillUser& user, bool naive,
              int* attempts = nullptr, qint64 version = -1);

// One acknowledged confirm or un-confirm as its worker logged it, after the
// commit and before telling anybody: after a crash the database must hold at
// least this version of the bill, and this state when it holds this version.
struct Ack {
    QString bill; // bill name
    qint64 id = 0;
    bool checked = false;
    qint64 version = 0;
};
// Reads the "ack BILL ID FLAG VERSION" lines of the workers' logs in dir.
QList<Ack> readAcks(const QString& dir);

// What the checker found; empty faults means the stock is sound.
struct CheckReport {
    QStringList faults;
    int stockRows = 0;         // rows of InvStorage
    int movementRows = 0;      // rows of InvStorageIO
    int bills = 0;             // bills of both kinds
    int confirmedBills = 0;    // of them confirmed
    int rowMismatches = 0;     // stock rows that differ from the sum of their movements
    int tornBills = 0;         // bills whose movements are neither all their lines nor none
    int rebuildMismatches = 0; // stock rows SppStorage computes differently
    int lostAcks = 0;          // acknowledged confirms or un-confirms the database does not hold
    int duplicateNumbers = 0;
    // Items whose stock over all stores is not what the stock-ins and
    // stock-outs (and the revaluations of rows passing through zero) give,
    // and transfer lines that left with another quantity or value than they
    // arrived with.
    int conservationFaults = 0;
    QString integrity = QStringLiteral("ok"); // PRAGMA integrity_check on SQLite
};

// Reads everything back: each stock row against the sum of its movements; each
// bill's movements against its lines and its flag (all lines when confirmed,
// nothing when not); the stock rebuilt by SppStorage against the stock as
// booked (with rebuild, which rewrites InvStorage); bill numbers unique and
// present; the acknowledged states; on SQLite the file's integrity.
CheckReport check(Database& db, const QList<Ack>& acks = {}, bool rebuild = true);
QString describe(const CheckReport& r);

// The worker processes.
struct WorkerResult {
    int exitCode = -1;
    bool crashed = false;          // killed or crashed rather than exited
    QMap<QString, QString> values; // the RESULT line by key
    QString errors;                // what it wrote to stderr
};

struct RunConfig {
    QString workerPath;
    QString dir; // bill lists and acknowledgement logs of the workers
    int workers = 4;
    int cycles = 10; // confirm/un-confirm cycles per worker (0: until millis)
    int millis = 0;  // time limit of each worker's cycling, 0 for none
    int lines = 20;
    int billsPerKind = 2; // each worker's own bills of each of kCycleKinds
    bool naive = false;
    qint64 startAt = 0; // epoch milliseconds all workers begin cycling at (0: at once)
    Layout layout;
};

// Runs the workers to their end; the failures are what a user would have seen
// (errors, refusals, crashes) plus workers that did no work.
struct RunOutcome {
    QList<WorkerResult> workers;
    QStringList failures;
    long operations = 0; // confirms and un-confirms acknowledged
    long retries = 0;    // transactions run again after a deadlock or serialization failure
    long lockWaits = 0;  // operations tried again after the lock time-out ran out (a busy machine)
    qint64 elapsedMs = 0;
};
RunOutcome runCycles(const DbUri& uri, const RunConfig& config);

// Starts the workers and, once each has acknowledged `acksBefore` operations,
// calls interrupt() (which kills them or stops the server) and collects what
// they said. Used by the crash rounds.
RunOutcome runInterrupted(const DbUri& uri, const RunConfig& config, int acksBefore, int extraMs,
                          const std::function<void(QList<qint64> pids)>& interrupt);

// Stocktakings racing stock-outs of their rows: `drainers` workers confirm
// small stock-outs of the hot rows while one worker saves and confirms
// `counts` stocktakings of them. Afterwards the movements of each row are
// replayed in booking order: each stocktaking must have left its row at
// exactly its counted quantity.
struct CountRace {
    RunOutcome run;
    int stocktakings = 0;
    QStringList faults; // stocktakings that did not end at their count
};
CountRace stocktakingsRacingStockouts(const DbUri& uri, const QString& workerPath, const QString& dir,
                                      int drainers, int counts);
// The replay alone (also for a database filled otherwise).
QStringList replayStocktakings(Database& db, int* stocktakings = nullptr);

// Same bill, many hands: `hands` processes confirm (or un-confirm) the one bill
// at the same moment. Returns their outcomes: "ok" or the refusal's message.
QStringList race(const DbUri& uri, const QString& workerPath, const BillKind& kind, qint64 id, bool checked,
                 int hands);

// The same through `suanpan-cli bill confirm|unconfirm URI BILLNAME ID --user
// CODE`, the administrators' way: `hands` commands started together, each as
// its own worker user. Returns "ok" for an exit status 0, else the message on
// stderr.
QStringList raceCli(const DbUri& uri, const QString& cliPath, const BillKind& kind, qint64 id, bool checked,
                    int hands);

// A throwaway PostgreSQL cluster of its own (scripts/pg-cluster.sh), so that the
// battery may stop it without mercy. available() is false, with the reason,
// when the server programs are not installed.
class PgCluster {
public:
    PgCluster(const QString& script, int port);
    ~PgCluster();
    static bool available(QString* why);
    bool start(QString* error);
    bool stopImmediate(QString* error); // pg_ctl stop -m immediate: a power cut to the server
    bool resume(QString* error);        // starts it again after the cut (crash recovery)
    DbUri uri() const;
    QString dir() const { return m_dir; }
    int port() const { return m_port; }

private:
    bool run(const QStringList& args, QString* error);
    QString m_script;
    QString m_dir;
    int m_port;
    bool m_started = false;
};

// Crash rounds: workers cycling on one database, interrupted `rounds` times in
// the middle of their confirms, the checker run after each interruption with
// the acknowledgements of all rounds so far.
struct CrashOutcome {
    int rounds = 0;
    long operations = 0; // acknowledged before the interruptions
    QStringList faults;  // what a checker found after some round ("round n: ...")
    QStringList notes;   // workers that stopped on an error of their own before the interruption
    CheckReport last;
};
// SQLite: kill -9 of every worker.
CrashOutcome sqliteCrashRounds(const QString& workerPath, int rounds, int workers);
// PostgreSQL: pg_ctl stop -m immediate of the server under the workers, then
// crash recovery.
CrashOutcome pgCrashRounds(PgCluster& cluster, const QString& workerPath, int rounds, int workers);

} // namespace sp::battery
