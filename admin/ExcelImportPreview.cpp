/*
 * Shows the result of a sheet import check as a modal dialog, with no database access of its own.
 * A summary line heads it, then a read-only grid of the previewed rows with the rows named by
 * messages shaded, then the message list and the import and cancel buttons. The caller learns the
 * choice from the dialog's accept or reject result.
 */
#include "admin/ExcelImportPreview.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sp {

TfrmExcelImportPreview::TfrmExcelImportPreview(const sheetimport::Preview& preview, const QString& file,
                                               QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExcelImportPreview"));
    // Only the file's name, not its directory, goes into the window title.
    setWindowTitle(QStringLiteral("导入预览 - %1").arg(QFileInfo(file).fileName()));
    resize(900, 560);
    auto* outer = new QVBoxLayout(this);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    QString summary = QStringLiteral("共%1行：新增%2条，更新%3条")
                          .arg(preview.rowCount)
                          .arg(preview.newCount)
                          .arg(preview.updateCount);
    if (preview.messageCount > 0)
        summary += QStringLiteral("；%1处错误，请改正后再导入").arg(preview.messageCount);
    // prepare() keeps at most its previewRows rows, so the grid can hold fewer rows than were
    // read; the summary then tells how many are shown.
    if (preview.rows.size() < preview.rowCount)
        summary += QStringLiteral("(只显示前%1行)").arg(preview.rows.size());
    lblSummary->setText(summary);
    outer->addWidget(lblSummary);

    auto* split = new QSplitter(Qt::Vertical, this);
    grdRows = new QTableWidget(int(preview.rows.size()), int(preview.headers.size()), split);
    grdRows->setObjectName(QStringLiteral("grdRows"));
    grdRows->setHorizontalHeaderLabels(preview.headers);
    grdRows->verticalHeader()->hide();
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows named by a message are marked, so the user finds them in the grid.
    QSet<QString> bad;
    // A row message begins with the prefix made by row() in SheetImport.cpp, so the text between
    // its first character and "行" is the row number. For "第12行 货品名称：…" the index of "行" is 3, and
    // mid(1, 2) gives "12". Only the stored messages are scanned, so a row whose message fell
    // beyond maxMessages is not shaded.
    for (const QString& m : preview.messages)
        if (m.startsWith(QStringLiteral("第")))
            bad.insert(m.mid(1, m.indexOf(QStringLiteral("行")) - 1));
    for (int r = 0; r < preview.rows.size(); ++r) {
        const QStringList& row = preview.rows[r];
        // Column 0 of every previewed row holds the sheet row number as text, which is the same
        // text that was parsed from the messages.
        const bool marked = bad.contains(row.value(0));
        // Any cells beyond the header count are dropped, so a short row leaves its trailing cells
        // empty.
        for (int c = 0; c < row.size() && c < preview.headers.size(); ++c) {
            auto* item = new QTableWidgetItem(row[c]);
            if (marked)
                item->setBackground(QColor(255, 220, 220));
            grdRows->setItem(r, c, item);
        }
    }
    grdRows->resizeColumnsToContents();
    lstMessages = new QListWidget(split);
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    // This lists the stored messages, including the closing note on any that were not listed.
    lstMessages->addItems(preview.messages);
    split->addWidget(grdRows);
    split->addWidget(lstMessages);
    // The grid gets three parts of the splitter's height for each part the message list gets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    btnImport = new QPushButton(QStringLiteral("导入(&I)"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    // The import button can be pressed only when preview.ok() holds.
    btnImport->setEnabled(preview.ok());
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    // Accepting closes the dialog with an accepted result, and the caller decides on that whether
    // to commit.
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace sp
