#pragma once
#include "accountdb/BillService.h"
#include "platform/DbUri.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace sp {
class Database;
}

// The cash reliability battery: many client processes confirming and
// un-confirming receipts, payments, expenses and revenues over a few partners
// and accounts, processes killed in the middle, and a checker that reads
// every account and partner balance back against the bills.
namespace sp::cashbattery {

inline const QStringList kKinds{QStringLiteral("CasReceipt"), QStringLiteral("CasPayment"),
                                QStringLiteral("CasExpense"), QStringLiteral("CasRevenue")};

struct Layout {
    int partners = 20; // customers that are providers too
    int accounts = 3;  // cash and bank accounts
};

// Account tables (when empty), the partners (each with an opening balance
// and a confirmed invoice on both sides), the money accounts, two income and
// two expense items, and one user per worker (fID 9000 + index, code "K" + index).
void prepare(Database& db, int workers, const Layout& layout = {});

BillUser workerUser(int index);

// A bill of the kind over the layout, from the seed; amounts carry cents.
BillData makeBill(const QString& billName, quint32 seed, const Layout& layout, int userId);

// Confirms (checked) or un-confirms a bill through the bill service with the
// kind's procedure, at the version given (-1: the current one). attempts
// counts the runs of the procedure: attempts - 1 transactions were rolled
// back and run again after a deadlock or serialization failure the user
// never saw.
qint64 toggle(Database& db, const QString& billName, qint64 id, bool checked, const BillUser& user,
              int* attempts = nullptr, qint64 version = -1);

// An acknowledged confirm or un-confirm, as its worker logged it after the commit.
struct Ack {
    QString bill;
    qint64 id = 0;
    bool checked = false;
    qint64 version = 0;
};
QList<Ack> readAcks(const QString& dir);

// Every starting figure in cents: each account's fChange and each partner's
// receivable and payable balance.
QMap<QString, qint64> figures(Database& db);

struct CheckReport {
    QStringList faults;
    int bills = 0;
    int confirmedBills = 0;
    int movementRows = 0;
    int accountMismatches = 0; // CasAccount.fChange against the sum of its rows
    int tornBills = 0;         // bills whose rows are not exactly what their lines book (or nothing)
    int balanceMismatches = 0; // partner balances against the bills summed independently
    int lostAcks = 0;
    QString integrity = QStringLiteral("ok");
};
CheckReport check(Database& db, const QList<Ack>& acks = {});
QString describe(const CheckReport& r);

struct WorkerResult {
    int exitCode = -1;
    bool crashed = false;
    QMap<QString, QString> values;
    QString errors;
};

struct RunConfig {
    QString workerPath;
    QString dir;
    int workers = 4;
    int cycles = 10;
    int billsPerKind = 2;
    Layout layout;
};

struct RunOutcome {
    QList<WorkerResult> workers;
    QStringList failures;
    long operations = 0;
    long retries = 0;
    long lockWaits = 0;
    qint64 elapsedMs = 0;
};
RunOutcome runCycles(const DbUri& uri, const RunConfig& config);

// Runs the workers and kills every one of them (kill -9) once each has
// acknowledged acksBefore operations.
RunOutcome runKilled(const DbUri& uri, const RunConfig& config, int acksBefore);

// `hands` processes confirm (or un-confirm) one bill at the same moment:
// "ok" or the message each was shown.
QStringList race(const DbUri& uri, const QString& workerPath, const QString& billName, qint64 id,
                 bool checked, int hands);

// Un-confirms every confirmed bill through the bill service.
int unconfirmAll(Database& db);

} // namespace sp::cashbattery
