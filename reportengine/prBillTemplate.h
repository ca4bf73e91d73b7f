#pragma once
// The default bill template: a usable printed document built from a
// description of the bill (title, header fields, line columns), fitted to the
// paper. Bills without a designed template print with it, and the demo's
// designed templates start from it.
#include "reportengine/prReport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sp::report {

struct BillTemplateColumn {
    enum Sum { NoSum, Quantity, Amount };
    QString field; // detail field ("fQty")
    QString label; // column title ("数量")
    int chars = 6; // the width its content usually needs, in CJK characters
    Sum sum = NoSum;
    bool numeric = false;  // right-aligned
    QString displayFormat; // "0.####", "0.00"
};

struct BillTemplateField {
    QString label;     // "供应商"
    QString reference; // "主表.sCpName", or any cell text
    bool wide = false; // a line of its own (remarks)
};

struct BillTemplateSpec {
    QString company; // first title line
    QString caption; // the bill's caption, second title line
    QList<BillTemplateField> header;
    QList<BillTemplateColumn> columns;
    QList<BillTemplateField> footer; // creator, checker; the print time is added
};

// What fitting decided.
struct BillTemplateFit {
    bool landscape = false;
    double pointSize = 0; // the line text
    qint32 printableWidth = 0;
    qint32 tableWidth = 0;
};

// A4, 10 mm margins; lines in 10 pt when they fit, portrait when the columns
// fit it, else landscape, then narrower columns and smaller type, never
// below kMinLinePointSize. The table always ends inside the printable width.
constexpr double kLinePointSize = 10;
constexpr double kMinLinePointSize = 7.5;
TPRClass buildBillTemplate(const BillTemplateSpec& spec, BillTemplateFit* fit = nullptr);

// The document's bytes with the paper orientation of its page size, so a
// landscape template comes out landscape on a printer too.
QByteArray saveTemplateWithPaper(TPRClass& doc);

// Takes out of a template every column whose detail cell names one of the
// fields (case-insensitive): its cells go from every line and cells spanning
// it lose its width; column totals are renumbered, totals and master
// references of removed fields are blanked. For users who may not see
// prices. Returns whether anything was removed.
bool dropTemplateFields(TPRClass& doc, const QStringList& fields);

// The text width in page pixels of a text at a point size, counting a CJK
// character as one em and anything else as half of one.
qint32 estimatedTextWidth(const QString& text, double pointSize);

} // namespace sp::report
