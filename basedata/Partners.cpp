/*
 * Holds the shared partner rules for both kinds: two fixed kind tables, the save checks, soft
 * removal, the list and picker selects, and the mnemonic helpers. The database form of
 * checkPartner only wraps queries into PartnerLookups and hands over to the pure form, so a
 * spreadsheet import can run the same checks. The select builders return SQL text and append bound
 * values to params in the order of its placeholders, so the caller must run that text with exactly
 * that list. partnerListSql may call a procedure before returning, so its select belongs on the
 * same connection.
 */
#include "basedata/Partners.h"

#include "accountdb/Procedures.h"
#include "framework/TradeOps.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace sp::partners {

const PartnerKind& customers()
{
    // A function-local static is built once, on the first call, so every caller gets the same
    // object and the reference stays valid for the rest of the program.
    static const PartnerKind k{
        .cp = QStringLiteral("C"),
        .typeView = QStringLiteral("vBasCType"),
        .areaView = QStringLiteral("vBasCArea"),
        .areaForm = QStringLiteral("frmBasAreaC"),
        .formName = QStringLiteral("frmBasCustomer"),
        .caption = QStringLiteral("客户资料"),
        .pickerCaption = QStringLiteral("选择客户"),
        .priceType = QStringLiteral("SAL"),
        .priceTab = QStringLiteral("销货价格"),
        .ledgerView = QStringLiteral("vSalArm"),
        .balanceName = QStringLiteral("fAR"),
        .balanceLabel = QStringLiteral("最新应收帐款"),
        .operatorLabel = QStringLiteral("业务员"),
        .fullNameLabel = QStringLiteral("客户全称"),
        .msgNameRepeat = QStringLiteral("客户名称不能重复，请重新输入!"),
        .msgCodeEmpty = QStringLiteral("客户编号不能为空，请重新输入!"),
        .msgNameEmpty = QStringLiteral("客户名称不能为空，请重新输入!"),
        .msgCodeRepeat = QStringLiteral("客户编号不能重复,请重新输入!"),
        .msgTypeEmpty = QStringLiteral("客户分类不能为空，请重新输入!"),
        .msgCodeIsType = QStringLiteral("客户编号不能与客户分类编号相同!"),
    };
    return k;
}

const PartnerKind& providers()
{
    static const PartnerKind k{
        .cp = QStringLiteral("P"),
        .typeView = QStringLiteral("vBasPType"),
        .areaView = QStringLiteral("vBasPArea"),
        .areaForm = QStringLiteral("frmBasAreaP"),
        .formName = QStringLiteral("frmBasProvider"),
        .caption = QStringLiteral("供应商资料"),
        .pickerCaption = QStringLiteral("选择供应商"),
        .priceType = QStringLiteral("PUR"),
        .priceTab = QStringLiteral("供货价格"),
        .ledgerView = QStringLiteral("vPurApm"),
        .balanceName = QStringLiteral("fAp"),
        .balanceLabel = QStringLiteral("最新应付帐款"),
        .operatorLabel = QStringLiteral("采购员"),
        .fullNameLabel = QStringLiteral("供应商全称"),
        .msgNameRepeat = QStringLiteral("供应商名称不能重复，请重新输入!"),
        .msgCodeEmpty = QStringLiteral("供应商编号不能为空，请重新输入!"),
        .msgNameEmpty = QStringLiteral("供应商名称不能为空，请重新输入!"),
        .msgCodeRepeat = QStringLiteral("供应商编号不能重复,请重新输入!"),
        .msgTypeEmpty = QStringLiteral("供应商分类不能为空，请重新输入!"),
        .msgCodeIsType = QStringLiteral("供应商编号不能与供应商分类编号相同!"),
    };
    return k;
}

const PartnerKind& kindOf(const QString& cp)
{
    // The text is trimmed and compared without regard to case, so " p" gives the provider side,
    // while "", "X" or any other text gives the customer side.
    return cp.trimmed().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0 ? providers() : customers();
}

namespace {

bool hasKey(const QVariant& id)
{
    // An invalid, null or blank-text variant counts as no key; for example QVariant(QString("  "))
    // gives false.
    return id.isValid() && !id.isNull() && !id.toString().trimmed().isEmpty();
}

} // namespace

PartnerCheck checkPartner(Database& db, const PartnerKind& kind, const QVariant& id, const QString& code,
                          const QString& name, const QVariant& typeId, const QString& treeTypeCode)
{
    PartnerLookups ask;
    // The name query has no fCp test, which makes a name clash across customers and providers
    // together.
    ask.nameTaken = [&db](const QString& n, qint64 key) {
        return db.hasRows(QStringLiteral("select 1 from BasCp where fFlag <> 'X' and fID <> ? and fName = ?"),
                          {key, n});
    };
    ask.codeTaken = [&db, &kind](const QString& c, qint64 key) {
        return db.hasRows(
            QStringLiteral("select 1 from BasCp where fFlag <> 'X' and fCp = ? and fID <> ? and fCode = ?"),
            {kind.cp, key, c});
    };
    ask.typeLive = [&db, &kind](qint64 type) {
        return db.hasRows(
            QStringLiteral("select 1 from BasCpType where fID = ? and fCp = ? and fFlag <> 'X'"),
            {type, kind.cp});
    };
    // The lambdas capture db and kind by reference and are used only within this call, so those
    // references stay valid while they are used.
    return checkPartner(kind, id, code, name, typeId, ask, treeTypeCode);
}

PartnerCheck checkPartner(const PartnerKind& kind, const QVariant& id, const QString& code,
                          const QString& name, const QVariant& typeId, const PartnerLookups& lookups,
                          const QString& treeTypeCode)
{
    // A partner not yet saved gets key 0, so the fID <> ? tests skip only a row whose fID is 0.
    const qint64 key = hasKey(id) ? id.toLongLong() : 0;
    PartnerCheck r;
    // Names are unique over customers and providers together: a bill shows
    // the partner by name only.
    if (lookups.nameTaken(name, key)) {
        r.refusal = kind.msgNameRepeat;
        return r;
    }
    if (code.trimmed().isEmpty()) {
        r.refusal = kind.msgCodeEmpty;
        return r;
    }
    if (name.trimmed().isEmpty()) {
        r.refusal = kind.msgNameEmpty;
        return r;
    }
    // The code goes to codeTaken untrimmed, while the empty test above trims it.
    if (lookups.codeTaken(code, key)) {
        r.refusal = kind.msgCodeRepeat;
        return r;
    }
    // A type of the other kind or a removed one is no type of this partner.
    if (!hasKey(typeId) || !lookups.typeLive(typeId.toLongLong())) {
        r.refusal = kind.msgTypeEmpty;
        return r;
    }
    // Only a notice is set here, so ok() stays true and the save goes on.
    if (!treeTypeCode.isEmpty() && code == treeTypeCode)
        r.notice = kind.msgCodeIsType;
    return r;
}

void removePartner(Database& db, qint64 id)
{
    // The row is kept and only its flag changes, so the partner's own prices and other referring
    // rows are not touched.
    db.transact([&] { db.exec(QStringLiteral("update BasCp set fFlag = 'X' where fID = ?"), {id}); });
}

bool ownCustomersOnly(Database& db, bool isAdmin, bool isManager)
{
    // Administrators and managers are never restricted; for anyone else only the trimmed value "是"
    // turns the restriction on.
    if (isAdmin || isManager)
        return false;
    return db.scalar(QStringLiteral(
                         "select fValue from admParam where fUserCode = 'Admin' and fCode = 'Precision'"))
               .toString()
               .trimmed() == QStringLiteral("是");
}

QString partnerListSql(Database& db, const PartnerKind& kind, qint64 typeId, qint64 restrictToUser,
                       QVariantList& params)
{
    QString sql = QStringLiteral("select * from BasCp where fFlag <> 'X' and fCp = ?");
    params << kind.cp;
    // A typeId of 0 or below adds no type filter at all.
    if (typeId > 0) {
        // The chosen type and every type below it, of this kind only.
        sql += QStringLiteral(
            " and (fTypeID is null or fTypeID in ("
            "with recursive sub (fID) as (select fID from BasCpType where fCp = ? and fID = ? "
            "union select t.fID from BasCpType t join sub on t.fParentID = sub.fID where t.fCp = ?) "
            "select fID from sub))");
        // These values follow the three placeholders of the subquery; for customers and type 5
        // params becomes ["C", "C", 5, "C"].
        params << kind.cp << typeId << kind.cp;
    }
    // Only the customer side is ever restricted.
    if (restrictToUser > 0 && kind.cp == customers().cp) {
        // TempUser is filled now, so the select must run afterwards on this connection, before
        // anything refills that table.
        accountdb::callProcedure(db, QStringLiteral("pGetUsersAffiliated"),
                                 {{QStringLiteral("@UserID"), restrictToUser}});
        sql += QStringLiteral(" and fOperatorID in (select fUserID from TempUser)");
    }
    return sql + QStringLiteral(" order by fCode");
}

QString balanceCutoff(Database& db)
{
    // The text is returned as stored, only trimmed, and is never parsed as a date here.
    return db
        .scalar(QStringLiteral(
            "select fValue from admParam where fUserCode = 'Admin' and fCode = 'CpBalanceDate'"))
        .toString()
        .trimmed();
}

QString pickerSql(Database& db, const PartnerKind& kind, const PartnerSearch& search, QVariantList& params)
{
    // The entries every partner balance is made of (trade::partnerBalance),
    // summed for all partners at once.
    const trade::LedgerEntries e = trade::ledgerEntries(
        db, kind.cp == customers().cp ? trade::PartnerKind::Customer : trade::PartnerKind::Provider);
    // Partners with no ledger rows still appear through the left join, and coalesce turns the
    // missing sums into 0; an opening 100 with debits 30 and credits 50 shows 80.
    QString sql =
        QStringLiteral(
            "select a.*, coalesce(a.fOriginSum, 0) + coalesce(b.fDebit, 0) - coalesce(b.fCredit, 0) "
            "as ") +
        kind.balanceName +
        QStringLiteral(" from BasCp a left join (select fCpID, sum(fD) as fDebit, sum(fC) as fCredit from ") +
        e.view + QStringLiteral(" where ") + e.where;
    // The ledger's own values go first because e.where comes before the fCp placeholder in the
    // text.
    params << e.params;
    sql += QStringLiteral(" group by fCpID) b on b.fCpID = a.fID "
                          "where a.fFlag <> 'X' and a.fStatus = 1 and a.fCp = ?");
    params << kind.cp;
    if (search.typeId > 0) {
        sql += QStringLiteral(" and a.fTypeID = ?");
        params << search.typeId;
    }
    const QString code = search.code.trimmed();
    if (!code.isEmpty()) {
        // Both sides are lowercased, so the match ignores case.
        sql += QStringLiteral(" and lower(a.fCode) like ?") + QLatin1String(dialect::kLikeEscape);
        params << dialect::likeContains(code.toLower());
    }
    const QString name = search.name.trimmed();
    if (!name.isEmpty()) {
        sql += QStringLiteral(" and (lower(a.fName) like ?") + QLatin1String(dialect::kLikeEscape) +
               QStringLiteral(" or lower(coalesce(a.fAss, '')) like ?") +
               QLatin1String(dialect::kLikeEscape) + QStringLiteral(")");
        const QString pattern = dialect::likeContains(name.toLower());
        // One pattern is bound twice, once for the name and once for the mnemonic, which is read
        // as '' when it is null.
        params << pattern << pattern;
    }
    return sql + QStringLiteral(" order by a.fCode");
}

QString mnemonicOf(Database& db, const QString& name)
{
    // The name is cast to varchar(50) before GetPinyinS gets it.
    return db.scalar(QStringLiteral("select GetPinyinS(cast(? as varchar(50)))"), {name}).toString();
}

void fillMissingMnemonics(Database& db)
{
    db.transact([&] {
        // Removed partners and both kinds are filled too; a row that already has a mnemonic is
        // left as it is.
        db.exec(QStringLiteral("update BasCp set fAss = GetPinyinS(fName) where coalesce(fAss, '') = ''"));
    });
}

} // namespace sp::partners
