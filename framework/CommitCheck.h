#pragma once
#include "accountdb/BillService.h"

#include <QObject>
#include <QString>
#include <functional>

namespace sp {

class Database;

// When the connection goes in the middle of a save, a delete or a confirm,
// the program cannot know whether the server committed before it went (the
// answer to COMMIT may be what was lost). Trying again blindly could save a
// bill twice; telling the user it failed could be false. Instead the bill is
// read again once the server is back and compared with what was sent: the
// version number every write raises tells whether the bill moved, the
// stored values tell whether it moved to what this window sent.
namespace commitcheck {

enum class Outcome {
    Done,    // what the window sent is what the database holds
    NotDone, // the bill is as it was before the operation
    Changed, // another user changed the bill meanwhile; this window's edit is not stored
    Deleted, // the bill is gone
};

struct Verdict {
    Outcome outcome = Outcome::NotDone;
    qint64 id = 0;
    qint64 version = 0;
    QString no;
    QString message; // what the user is told
};

// The highest key of the kind's bills; taken before a new bill is saved,
// so that its row can be found afterwards among the bills saved since.
qint64 lastKey(Database& db, const BillKind& kind);

// A save of `sent` (sent.id 0: a new bill, saved when lastKeyBefore was the
// highest key).
Verdict verifySave(Database& db, const BillKind& kind, const BillData& sent, qint64 lastKeyBefore);
// A confirm (wanted true) or un-confirm of bill id seen at seenVersion.
Verdict verifyChecked(Database& db, const BillKind& kind, qint64 id, qint64 seenVersion, bool wanted);
// A delete of bill id seen at seenVersion.
Verdict verifyDeleted(Database& db, const BillKind& kind, qint64 id, qint64 seenVersion);

// The window's part after an operation failed because the connection went.
// One try to reconnect at once: when the server is back, the verdict is
// told at once and handed to apply(). Otherwise the user is told that the
// connection is being opened again and that the outcome follows; the check
// runs when the connection is back (as long as the window exists).
// `what` names the operation ("保存", "审核", "反审", "删除").
void afterLostConnection(QObject* window, const QString& what, std::function<Verdict(Database&)> verify,
                         std::function<void(const Verdict&)> apply);

// True when the two values are the same stored value: null and empty text
// and 0 of a number column alike, numbers within half a unit of the scale,
// dates with or without a midnight time.
bool sameValue(const QVariant& sent, const QVariant& stored, int scale = 6);

} // namespace commitcheck
} // namespace sp
