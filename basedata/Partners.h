#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace sp {
class Database;
}

// Customers and providers: the rules of BasCp that the windows, the pickers,
// the command-line tool and the tests share. Everything runs on the given
// connection with bound values; nothing here shows a window.
namespace sp::partners {

// What sets the customer side and the provider side apart.
struct PartnerKind {
    QString cp;       // fCp: "C" or "P"
    QString typeView; // the type tree's rows
    QString areaView; // the area list's rows
    QString areaForm; // the area window ("frmBasAreaC")
    QString formName; // the partner window
    QString caption;  // the partner window's caption
    QString pickerCaption;
    QString priceType;   // BasItemPrice.fType of the partner's own prices
    QString priceTab;    // "销货价格" / "供货价格"
    QString ledgerView;  // receivables or payables ledger (fCpID, fDate, fD, fC)
    QString balanceName; // the balance column of the picker ("fAR" / "fAp")
    QString balanceLabel;
    QString operatorLabel; // 业务员 / 采购员
    QString fullNameLabel; // 客户全称 / 供应商全称
    QString msgNameRepeat, msgCodeEmpty, msgNameEmpty, msgCodeRepeat, msgTypeEmpty, msgCodeIsType;
};

const PartnerKind& customers();
const PartnerKind& providers();
// By fCp; anything but "P" is the customer side.
const PartnerKind& kindOf(const QString& cp);

// The outcome of the save checks: a refusal stops the save; a notice is told
// and the save goes on.
struct PartnerCheck {
    QString refusal;
    QString notice;
    bool ok() const { return refusal.isEmpty(); }
};

// The save checks of one partner, in their order: the name on another live
// partner of either kind, the code missing, the name missing, the code on
// another live partner of the same kind, the type missing (or not a live
// type of the kind), and last the notice that the code equals the code of
// the type chosen in the tree. id is null for a partner not yet saved.
PartnerCheck checkPartner(Database& db, const PartnerKind& kind, const QVariant& id, const QString& code,
                          const QString& name, const QVariant& typeId, const QString& treeTypeCode = {});

// What those checks ask about other partners (not the one with key id, 0
// for a new one): a live partner of either kind with the name, a live
// partner of the kind with the code, and whether typeId is a live type of
// the kind. The window asks the database; a spreadsheet import answers from
// what it read once, its own earlier rows included.
struct PartnerLookups {
    std::function<bool(const QString& name, qint64 id)> nameTaken;
    std::function<bool(const QString& code, qint64 id)> codeTaken;
    std::function<bool(qint64 typeId)> typeLive;
};
// The same checks in the same order, with the questions put to lookups.
PartnerCheck checkPartner(const PartnerKind& kind, const QVariant& id, const QString& code,
                          const QString& name, const QVariant& typeId, const PartnerLookups& lookups,
                          const QString& treeTypeCode = {});

// Marks the partner removed (fFlag "X"). Rows that refer to it stay valid,
// so nothing is tested; a removed partner's code and name may be used again.
void removePartner(Database& db, qint64 id);

// admParam "Precision" is "是" and the user is neither administrator nor
// manager: the user sees only customers of the employees the procedure
// pGetUsersAffiliated lists for him.
bool ownCustomersOnly(Database& db, bool isAdmin, bool isManager);

// The select of the window's list: the live partners of the kind under the
// type typeId and every type below it (0: all types), with partners without
// a type under each. With restrictToUser > 0 only customers whose responsible
// employee is affiliated to that user are listed; the affiliation list is
// filled here on the same connection. Values are appended to params.
QString partnerListSql(Database& db, const PartnerKind& kind, qint64 typeId, qint64 restrictToUser,
                       QVariantList& params);

// What the picker searches for: the type (0: any), parts of code and name;
// the name box finds the mnemonic too. "%", "_" and quotes are taken literally.
struct PartnerSearch {
    qint64 typeId = 0;
    QString code;
    QString name;
};

// The picker's select: partners of the kind in use, with or without ledger
// entries, each with its balance (opening balance plus debits minus credits
// of the ledger entries after the cut-off date, all entries without one) in
// the kind's balance column; ordered by code.
QString pickerSql(Database& db, const PartnerKind& kind, const PartnerSearch& search, QVariantList& params);

// admParam "CpBalanceDate": ledger entries dated on or before it are left out
// of the pickers' balances. Empty (the default): none are.
QString balanceCutoff(Database& db);

// Mnemonic of a name (pinyin initials) from the database's GetPinyinS.
QString mnemonicOf(Database& db, const QString& name);
// Gives every partner without a mnemonic the initials of its name.
void fillMissingMnemonics(Database& db);

} // namespace sp::partners
