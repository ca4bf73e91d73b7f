#pragma once
// Printing one bill, shared by the bill window and `suanpan-cli bill print`:
// the same template choice, the same rights (no price columns for a user
// without the kind's price right), the same data. The window shows or
// prints the engine's pages; the command line writes them to a PDF file.
#include "accountdb/BillPrintData.h"

#include <QByteArray>
#include <QString>

namespace sp {
class Database;
namespace report {
class TPRExecute;
}

class BillPrintJob {
public:
    // Reads everything the print needs. False with *error set when the user
    // may not print the bill, the template named does not exist or the bill
    // is gone. Throws DbError when the database fails.
    bool prepare(Database& db, const billkinds::KindInfo& kind, qint64 id, const billprint::PrintUser& user,
                 const QString& templateName, QString* error);

    // Loads the template into the engine, binds "主表" and "细表" and sets
    // "打印人". The bindings live as long as this job.
    bool bindTo(report::TPRExecute& engine) const;

    const QByteArray& templateBytes() const { return m_template; }
    const QString& templateName() const { return m_templateName; } // empty: the default one
    bool withPrices() const { return m_withPrices; }

private:
    QByteArray m_template;
    QString m_templateName;
    QString m_userName;
    bool m_withPrices = true;
    billprint::BillSources m_sources;
};

// The whole print to a PDF file, one page per engine page at the template's
// page size. Returns the number of pages written, or -1 with *error set.
int printBillToPdf(Database& db, const billkinds::KindInfo& kind, qint64 id, const billprint::PrintUser& user,
                   const QString& templateName, const QString& pdfPath, QString* error);

} // namespace sp
