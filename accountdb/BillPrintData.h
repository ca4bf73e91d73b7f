#pragma once
// What a printed bill consists of, the same for the bill window and
// `suanpan-cli bill print`: the template chosen for the bill kind (a designed
// one from admReportFile, or the default built from the kind's columns), the
// header and lines read from the database with the names the templates use,
// and what a user without the kind's price right does not get to see.
#include "accountdb/BillKinds.h"
#include "reportengine/prBillTemplate.h"
#include "reportengine/prDataSource.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace sp {
class Database;
}

namespace sp::billprint {

struct PrintUser {
    int id = 0;
    QString code;
    QString name;
    bool isAdmin = false;
};

// The employee by code; empty when there is none.
std::optional<PrintUser> findUser(Database& db, const QString& code);

// Whether the user sees the kind's prices: the administrator always; in
// purchase bills the purchase-price right, in sales bills the sales-price
// right, in warehouse bills the cost-price right; other kinds have no right
// of their own.
bool seesPrices(Database& db, const billkinds::KindInfo& kind, const PrintUser& user);

// Why the user may not print the bill, or empty: the print right of the
// user's rights row for the bill's form, and "only confirmed bills are
// printed" (admParam PrintChecked).
QString printRefusal(Database& db, const billkinds::KindInfo& kind, qint64 id, const PrintUser& user);

// The line columns the kind prints, in order: the item, quantities, prices
// and amounts, remarks; only those its line table has.
QList<report::BillTemplateColumn> lineColumns(Database& db, const billkinds::KindInfo& kind);
// Number, date, partner, operator and the kind's other header fields.
QList<report::BillTemplateField> headerFields(Database& db, const billkinds::KindInfo& kind);
report::BillTemplateSpec templateSpec(Database& db, const billkinds::KindInfo& kind);
// The default template of the kind, ready to store or load.
QByteArray defaultTemplate(Database& db, const billkinds::KindInfo& kind);

struct ChosenTemplate {
    QString name;     // empty for the default template
    QByteArray bytes; // the template document
};
// The template named, or the kind's first when no name is given, or the
// default one when the kind has none. A name the kind does not have is an
// error (*error says so) and gives nothing.
std::optional<ChosenTemplate> chooseTemplate(Database& db, const billkinds::KindInfo& kind,
                                             const QString& name, QString* error);

// The template as this user prints it: without the price columns when the
// user lacks the right.
QByteArray templateForUser(const QByteArray& bytes, bool withPrices, const billkinds::KindInfo& kind);

// The bill's header (one row) and lines as the templates name them: the
// table columns plus sCpCode, sCpName, sRelation, sTel, sDept, sOperator,
// sCreator, sChecker on the header and sCode, sName, sSpec, sUnit1, sStore,
// cAmountNoTax, cTax on the lines. Without prices, the kind's price columns
// are empty. Throws DbError; an unknown bill gives empty sources.
struct BillSources {
    std::unique_ptr<report::MemoryDataSource> master;
    std::unique_ptr<report::MemoryDataSource> detail;
};
BillSources loadBill(Database& db, const billkinds::KindInfo& kind, qint64 id, bool withPrices);

// Stores the default template for every kind that has tables and no
// template yet, under the kind's caption.
void seedTemplates(Database& db);

} // namespace sp::billprint
