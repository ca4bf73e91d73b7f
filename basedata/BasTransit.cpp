/*
 * Shows a grid of BasTransit rows above an edit pane for name and notes, with both edits bound to
 * the base class's dsBaseInfo. The constructor builds the widgets, sets the query and update table
 * on QBaseInfo, and only then calls FormCreate. New moves focus to the name. Posting needs the
 * base checks to pass and then a name that is not blank.
 */
#include "basedata/BasTransit.h"

#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {
static FormRegistrar<TfrmBasTransit> reg(QStringLiteral("TfrmBasTransit"));
} // namespace

TfrmBasTransit::TfrmBasTransit(QWidget* parent) : TfrmInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBasTransit"));
    setWindowTitle(QStringLiteral("运输方式"));
    resize(560, 420);
    // The splitter starts at 300:100. The pane's minimum height keeps it at least 90 pixels tall
    // however the splitter is dragged.
    auto* split = new QSplitter(Qt::Vertical, ClientArea);
    grdTransit = new DBGrid(split);
    grdTransit->setObjectName(QStringLiteral("grdTransit"));
    auto* pane = new QWidget(split);
    pane->setObjectName(QStringLiteral("pnlEdit"));
    pane->setMinimumHeight(90);
    split->addWidget(grdTransit);
    split->addWidget(pane);
    split->setSizes({300, 100});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);

    PaneBuilder b(pane, dsBaseInfo, 72, 300);
    edtName = b.edit(QStringLiteral("fName"), QStringLiteral("运输方式"), QStringLiteral("edtName"), 0, 0, 50,
                     true);
    edtNotes = b.edit(QStringLiteral("fNotes"), QStringLiteral("备注"), QStringLiteral("edtNotes"), 0, 1, 50);

    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("运输方式"));
    QBaseInfo->defineField(QStringLiteral("fNotes")).setDisplayLabel(QStringLiteral("备注"));
    QBaseInfo->setSql(QStringLiteral("select * from BasTransit order by fID"));
    QBaseInfo->setUpdateTable(QStringLiteral("BasTransit"), {QStringLiteral("fID")});
    // Hides fID once the dataset has opened. When the result has no fID column, findField gives
    // null and the lambda does nothing.
    QBaseInfo->afterOpen = [](DataSet& ds) {
        if (Field* f = ds.findField(QStringLiteral("fID")))
            f->setVisible(false);
    };
    grdTransit->setDataSet(QBaseInfo);
    // The grid is read-only; all edits go through the pane's DBEdits.
    grdTransit->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The key is the server's: no TableName.
    FormCreate();
}

void TfrmBasTransit::acNewExecute()
{
    TfrmInfoBase::acNewExecute();
    edtName->setFocus();
}

bool TfrmBasTransit::QBaseInfoBeforePost()
{
    // The base checks run first. A name made only of whitespace counts as empty after trimmed().
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    if (QBaseInfo->field(QStringLiteral("fName")).asString().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("运输方式名称不能为空,请重新输入！"));
        return false;
    }
    return true;
}

} // namespace sp
