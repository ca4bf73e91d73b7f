// The template designer on its own: opens the .prt file named by the first
// argument, or an empty page. "--screenshot OUT.png" after the file saves a
// picture of the window instead of running it (documentation, checks under a
// virtual X server or the offscreen platform).
#include "reportengine/prDesigner.h"
#include "reportengine/prPrinter.h"

#include <QApplication>
#include <QTimer>

using namespace sp::report;

// A purchase-order template built with the editing interface, for trying the
// designer out without a database.
static bool writeSampleBill(const QString& path)
{
    TPRClass doc;
    DefaultPageSize(doc);
    // The calls below write rows 0 to 6 and columns 0 to 5 of this table, taking the first index
    // of SetCellText as the row.
    doc.NewTable(6, 7);
    doc.SelectRange(0, 0, 5, 0);
    doc.MergeCells();
    doc.SetCellText(0, 0, QStringLiteral("采购订单"));
    doc.SetAlignment(1, 1);
    LogFont title = LogFont::defaultFont();
    title.setFaceName(QStringLiteral("黑体"));
    title.lfHeight = -29;
    title.lfWeight = 700;
    doc.SetCellFont(title);
    doc.SetBorders(false, 1, false, 1, false, 1, false, 1);
    doc.SetLineHeight(0, 48);
    const QStringList heads = {QStringLiteral("单号"),   QStringLiteral("主表.fNo"),
                               QStringLiteral("日期"),   QStringLiteral("主表.fDate"),
                               QStringLiteral("供应商"), QStringLiteral("主表.fProvider")};
    const QStringList cols = {QStringLiteral("序号"), QStringLiteral("物料"), QStringLiteral("规格"),
                              QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")};
    const QStringList data = {QStringLiteral("行号"),        QStringLiteral("细表.fName"),
                              QStringLiteral("细表.fSpec"),  QStringLiteral("细表.fQty"),
                              QStringLiteral("细表.fPrice"), QStringLiteral("细表.fAmount")};
    // One pass fills rows 1 to 3 with six cells each: labels beside field references in row 1,
    // column titles in row 2 and field references again in row 3.
    for (int i = 0; i < 6; ++i) {
        doc.SetCellText(1, i, heads[i]);
        doc.SetCellText(2, i, cols[i]);
        doc.SetCellText(3, i, data[i]);
    }
    doc.ClearSelection();
    doc.SelectRange(2, 0, 5, 2);
    doc.SetAlignment(1, 1);
    doc.SetBackColor(0xE0E0E0);
    doc.ClearSelection();
    doc.SelectRange(3, 3, 5, 3);
    doc.SetDisplayFormat(QStringLiteral("0.00"));
    doc.ClearSelection();
    // Row 4 and the merged columns 1 to 5 of row 5 carry the same formula text; only the second
    // one is given a display format of its own.
    doc.SetCellText(4, 0, QStringLiteral("合计"));
    doc.SetCellText(4, 5, QStringLiteral("列合计(6)"));
    doc.SetCellText(5, 0, QStringLiteral("大写"));
    doc.SelectRange(5, 1, 5, 5);
    doc.MergeCells();
    doc.SetCellText(5, 1, QStringLiteral("列合计(6)"));
    doc.SetDisplayFormat(QStringLiteral("大写"));
    doc.ClearSelection();
    doc.SelectRange(6, 0, 5, 6);
    doc.MergeCells();
    doc.SetCellText(6, 0, QStringLiteral("第?/N页"));
    doc.SetAlignment(2, 1);
    doc.ClearSelection();
    // Placed at the left margin, 20 pixels under the bottom of row 6, and only set up when
    // AddMoveCellAt gave a cell back.
    if (TPRMoveCell* m = doc.AddMoveCellAt(doc.MarginLeftPx, doc.line(6)->Rect.bottom + 20)) {
        m->setGeometry(m->Left, m->Top, 200, 20);
        m->Text = QStringLiteral("[打印人]");
    }
    return doc.SaveToFile(path);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("suanpan"));
    QApplication::setOrganizationName(QStringLiteral("suanpan"));
    const QStringList args = QApplication::arguments().mid(1);
    // This mode writes the template to the next argument, or to bill.prt, and exits with 0 or 1
    // according to the save result, without showing a window.
    if (args.value(0) == QLatin1String("--sample-bill"))
        return writeSampleBill(args.value(1, QStringLiteral("bill.prt"))) ? 0 : 1;
    TfrmDesigner designer;
    // An argument starting with -- is never taken as a file, so --screenshot given alone pictures
    // an empty page.
    if (!args.isEmpty() && !args.first().startsWith(QLatin1String("--")))
        designer.openFile(args.first());
    designer.show();
    // The option may stand anywhere in the list, and -1 means it is absent; the word after it
    // names the picture, designer.png by default.
    const int shot = int(args.indexOf(QStringLiteral("--screenshot")));
    if (shot >= 0) {
        const QString out = args.value(shot + 1, QStringLiteral("designer.png"));
        designer.resize(1200, 800);
        // The grab waits 300 ms inside the running event loop, so the resized window has been laid
        // out and painted; the exit code says whether the file was written. designer is captured
        // by reference and lives until app.exec returns.
        QTimer::singleShot(300, &designer, [&designer, out] {
            const bool ok = designer.grab().save(out);
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
