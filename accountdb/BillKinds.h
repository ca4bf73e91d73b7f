#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace sp::billkinds {

// What a confirmed bill of a kind changes beyond its own rows. Kinds with any
// effect are refused in a closed period.
enum Effect : unsigned {
    NoEffect = 0,
    Stock = 1u << 0,      // InvStorage / InvStorageIO
    Receivable = 1u << 1, // the customers' balance (vSalArm)
    Payable = 1u << 2,    // the providers' balance (vPurApm)
    Cash = 1u << 3,       // CasAccount / CasAccountIO
};

// A kind a bill draws lines from, and the line columns that name the source line.
struct SourceLink {
    QString billName;                              // "PurOrder"
    QString idColumn = QStringLiteral("fSrcID");   // the source header's fID
    QString seqColumn = QStringLiteral("fSrcSeq"); // the source line's fSeq
    QString noColumn = QStringLiteral("fSrcNo");   // the source's fNo, for people
};

// One bill kind of the system, as every layer sees it: the bill service (its
// procedure, guard, closed-period and closing rules), the windows (AfterCheck,
// price columns) and `suanpan-cli bill`. The naming conventions of the account
// database ("sp"/"pCheck" + name, "pGuard" + name, name + "Mas"/"Det") live
// here and nowhere else.
struct KindInfo {
    QString billName; // "PurOrder"
    QString caption;  // "采购订单"
    // The confirm procedure called with @ID and @CheckFlag inside the confirm
    // transaction; empty for a kind whose confirm books nothing (the request).
    QString checkProcedure;
    unsigned effects = NoEffect;
    bool closes = false;                          // has fFinishFlag ("结单")
    QString dateColumn = QStringLiteral("fDate"); // the date closed periods guard
    QString partnerColumn;                        // fCpID where the bill has a partner
    QList<SourceLink> sources;                    // kinds it draws lines from
    // Header and line columns (and calculated fields) that show prices or
    // amounts: hidden from users without the kind's price right in the grid,
    // footer, panels, column dialog, print and export.
    QStringList priceColumns;

    QString masterTable() const { return billName + QStringLiteral("Mas"); }
    QString detailTable() const { return billName + QStringLiteral("Det"); }
    QString form() const { return QStringLiteral("frm") + billName; }
    QString listForm() const { return QStringLiteral("frmList") + billName; }
    QString guardProcedure() const { return QStringLiteral("pGuard") + billName; }
    // The rule a save runs once header and lines are written, inside the save
    // transaction (over-receiving, a second line for one stock row ...):
    // called with @ID when registered, refusing through @Refusal.
    QString afterSaveProcedure() const { return QStringLiteral("pAfterSave") + billName; }
    bool hasEffect() const { return effects != NoEffect; }
};

// Every kind, in the order of the navigation (purchase, sales, warehouse, cash).
const QList<KindInfo>& all();

// The kind by bill name, whatever the letter case; nullptr when there is none.
// Kinds added by registerKind() are found as well.
const KindInfo* find(const QString& billName);

// Makes a kind that is not one of the system's known to find() (the tests'
// own bill kinds); a kind of the same name is replaced. Not listed by all().
void registerKind(const KindInfo& kind);

} // namespace sp::billkinds
