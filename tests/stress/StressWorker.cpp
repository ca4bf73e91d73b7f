// One client of the several-users stress run: signs in as its own user and,
// until its time is up, goes through what a user's client does all day: the
// watchdog's query, the server time, master-data saves (new rows and changes
// of its own rows), the input-method setting and the password change. It
// counts what it wrote and every error that would have reached the user, and
// prints one result line for the driver to check against the database.
#include "framework/SysChangePassword.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cstdio>

using namespace sp;

namespace {

// Counters printed in the RESULT line. locked holds busy and lock errors; errors holds every other
// failure, including an empty server time and a refused password change.
struct Counts {
    int inserted = 0, updated = 0, passwords = 0, settings = 0, ticks = 0;
    int locked = 0, errors = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the offscreen platform is used and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Fewer than four arguments after the program name exit with 2 before any connection is made.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: suanpan_stress_worker URI INDEX MILLISECONDS HOME\n");
        return 2;
    }
    const DbUri uri = DbUri::parse(args.at(1));
    const int index = args.at(2).toInt();
    const int millis = args.at(3).toInt();
    setInstallDir(args.at(4));
    // Only its shown list is read, at the end, as the shown= count; the driver fails any nonzero
    // value.
    RecordingDialogHost host;
    session().gComputerName = QStringLiteral("STRESS%1").arg(index);
    const QString code = QStringLiteral("S%1").arg(index);
    Counts n;
    // Starts as the PW<index> password seeded by the driver and follows each successful change;
    // the final value is printed for the driver's check.
    QString password = QStringLiteral("PW%1").arg(index);
    // A DbError of kind Busy or LockTimeout, or any message containing "database is locked",
    // counts as locked; everything else counts as an error. The text goes to stderr, which the
    // driver adds to its failure messages.
    auto fault = [&](const QString& what, const std::exception& e) {
        const DbError* db = dynamic_cast<const DbError*>(&e);
        const QString text = db ? db->message() : QString::fromUtf8(e.what());
        if ((db && (db->kind() == DbError::Busy || db->kind() == DbError::LockTimeout)) ||
            text.contains(QLatin1String("database is locked")))
            ++n.locked;
        else
            ++n.errors;
        std::fprintf(stderr, "worker %d: %s: %s\n", index, qPrintable(what), qPrintable(text));
    };

    try {
        dm().connectAccount(uri);
        dm().QUser.open(dm().adoERP);
        const int row = dm().QUser.indexOfCode(code);
        // Exit 3 without a RESULT line, so the driver reports both the exit code and that nothing
        // was reported.
        if (row < 0) {
            std::fprintf(stderr, "worker %d: no user %s\n", index, qPrintable(code));
            return 3;
        }
        const UserRow user = *dm().QUser.row(row);
        if (!login::checkUserPassword(dm().adoERP, user.fID, password)) {
            std::fprintf(stderr, "worker %d: password refused\n", index);
            return 3;
        }
        login::completeLogin(user);
    } catch (const std::exception& e) {
        fault(QStringLiteral("login"), e);
        std::printf("RESULT inserted=0 updated=0 passwords=0 settings=0 ticks=0 locked=%d errors=%d shown=0 "
                    "password=%s\n",
                    n.locked, n.errors, qPrintable(password));
        return 1;
    }

    // The dataset holds only this worker's W<index>-% rows, so its edits never touch another
    // worker's rows.
    DataSet units(dm().adoERP);
    units.setSql(QStringLiteral("select fID, fName, fNotes from BasUnit where fName like ? order by fID"),
                 {QStringLiteral("W%1-%").arg(index)});
    units.setUpdateTable(QStringLiteral("BasUnit"), {QStringLiteral("fID")});
    // New keys are max(fID)+1 over the whole table, so workers inserting at the same moment can
    // compete for one key; such a failure reaches fault.
    units.setKeyGenerator([](DataSet& d) {
        return d.database().scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from BasUnit"));
    });
    QHash<qint64, QString> notes; // what this worker last saved in each of its rows
    QElapsedTimer clock;
    clock.start();
    // Only the start of each round checks the clock, so a round already under way finishes and the
    // run can exceed millis. Updates run on rounds 2, 5, 8…, input-method saves on 1, 6, 11…, and
    // password changes on 4, 14, 24….
    for (int round = 0; clock.elapsed() < millis; ++round) {
        try {
            watchdogRound();
            ++n.ticks;
            // An empty server time is an error even without an exception.
            if (GetServerTime().isEmpty())
                ++n.errors;
        } catch (const std::exception& e) {
            fault(QStringLiteral("watchdog"), e);
        }
        try {
            if (!units.isActive())
                units.open();
            units.append();
            units.setValue(QStringLiteral("fName"), QStringLiteral("W%1-%2").arg(index).arg(round));
            units.setValue(QStringLiteral("fNotes"), QStringLiteral("新"));
            units.post();
            ++n.inserted;
            // notes keeps the last text saved for each fID, which the final re-read compares
            // against.
            notes.insert(units.value(QStringLiteral("fID")).toLongLong(), QStringLiteral("新"));
        } catch (const std::exception& e) {
            fault(QStringLiteral("insert"), e);
            // A failed post can leave the record being edited; cancel ends that before the next
            // step.
            if (units.isEditing())
                units.cancel();
        }
        try {
            if (round % 3 == 2 && !units.isEmpty()) {
                // Picks a row by round modulo the record count; round 8 with 3 rows moves to row
                // 2.
                units.moveTo(round % units.recordCount());
                units.edit();
                const QString text = QStringLiteral("改%1").arg(round);
                units.setValue(QStringLiteral("fNotes"), text);
                units.post();
                ++n.updated;
                notes.insert(units.value(QStringLiteral("fID")).toLongLong(), text);
            }
        } catch (const std::exception& e) {
            fault(QStringLiteral("update"), e);
            if (units.isEditing())
                units.cancel();
        }
        try {
            if (round % 5 == 1) {
                storeInputMethod(code, QStringLiteral("ime%1").arg(round));
                ++n.settings;
            }
        } catch (const std::exception& e) {
            fault(QStringLiteral("input method"), e);
        }
        if (round % 10 == 4) {
            const QString next = QStringLiteral("PW%1-%2").arg(index).arg(round);
            QString error;
            // The current password is the old one and next is given as both new and confirmation;
            // any result other than Changed keeps the old password and counts an error.
            const PasswordChange r =
                changePassword(dm().adoERP, session().gUserID, password, next, next, &error);
            if (r == PasswordChange::Changed) {
                password = next;
                ++n.passwords;
            } else {
                ++n.errors;
                std::fprintf(stderr, "worker %d: password: %s\n", index, qPrintable(error));
            }
        }
    }
    // The worker's own check of its rows, from a fresh read.
    int wrong = 0;
    // Each recorded fID is read again; a missing row or different notes counts as wrong.
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        if (GetSqlValue(QStringLiteral("select fNotes from BasUnit where fID = ?"), {it.key()}) != it.value())
            ++wrong;
    std::printf(
        "RESULT inserted=%d updated=%d passwords=%d settings=%d ticks=%d locked=%d errors=%d shown=%d "
        "wrong=%d password=%s\n",
        n.inserted, n.updated, n.passwords, n.settings, n.ticks, n.locked, n.errors, int(host.shown.size()),
        wrong, qPrintable(password));
    // Flushed before closing and returning so the RESULT line is written out for the driver to
    // read.
    std::fflush(stdout);
    dm().close();
    return 0;
}
