/*
 * Builds the bill-type settings window, with the bill-type grid on the left and an edit pane above
 * a read-only list of line-table columns on the right. Whenever the bill-type data set opens or
 * scrolls, openColumns reopens the column query for that row's fTableDetail, so the lower grid
 * follows the selected type. The fSubmitTimes validator is attached in afterOpen, so it exists
 * only once the data set has been opened. Posting runs the base-class check first, then requires a
 * non-blank prefix.
 */
#include "basedata/SysBillType.h"

#include "basedata/DBComboBox.h"
#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QGroupBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {
// Registers the window under the name TfrmSysBillType.
static FormRegistrar<TfrmSysBillType> reg(QStringLiteral("TfrmSysBillType"));
} // namespace

TfrmSysBillType::TfrmSysBillType(QWidget* parent) : TfrmInfoBase(parent)
{
    setObjectName(QStringLiteral("frmSysBillType"));
    setWindowTitle(QStringLiteral("单据设置"));
    resize(900, 560);
    auto* split = new QSplitter(Qt::Horizontal, ClientArea);
    grdBillType = new DBGrid(split);
    grdBillType->setObjectName(QStringLiteral("grdBillType"));
    auto* right = new QSplitter(Qt::Vertical, split);
    auto* pane = new QWidget(right);
    pane->setObjectName(QStringLiteral("pnlEdit"));
    pane->setMinimumHeight(130);
    auto* columns = new QGroupBox(QStringLiteral("明细字段"), right);
    columns->setObjectName(QStringLiteral("gbColumns"));
    auto* cbox = new QVBoxLayout(columns);
    grdColumns = new DBGrid(columns);
    grdColumns->setObjectName(QStringLiteral("grdColumns"));
    cbox->addWidget(grdColumns);
    right->addWidget(pane);
    right->addWidget(columns);
    right->setSizes({140, 360});
    split->addWidget(grdBillType);
    split->addWidget(right);
    split->setSizes({260, 620});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);

    PaneBuilder b(pane, dsBaseInfo, 72, 150);
    edtCode = b.edit(QStringLiteral("fCode"), QStringLiteral("单号前缀"), QStringLiteral("edtCode"), 0, 0, 10,
                     true);
    // The suffix length is picked from 2, 3 or 4; a new record starts at 4.
    cboLength = b.combo(QStringLiteral("fLength"), QStringLiteral("单号后缀长"), QStringLiteral("cboLength"),
                        1, 0, {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    edtName =
        b.edit(QStringLiteral("fName"), QStringLiteral("单据名称"), QStringLiteral("edtName"), 0, 1, 50);
    // The bill name is shown but cannot be typed over here.
    edtName->setReadOnly(true);
    edtSubmitCaption = b.edit(QStringLiteral("fSubmitCaption"), QStringLiteral("审核标题"),
                              QStringLiteral("edtSubmitCaption"), 0, 2, 10);
    edtSubmitTimes = b.edit(QStringLiteral("fSubmitTimes"), QStringLiteral("审批级数"),
                            QStringLiteral("edtSubmitTimes"), 1, 2, 2);
    edtUnSubmitCaption = b.edit(QStringLiteral("fUnSubmitCaption"), QStringLiteral("反审标题"),
                                QStringLiteral("edtUnSubmitCaption"), 0, 3, 10);

    // Column rows come from AdmTable, and no update table is set for this data set.
    QColumns = new DataSet(dm().adoERP, this);
    QColumns->setObjectName(QStringLiteral("QColumns"));
    for (auto [name, label] : {std::pair{"fField", "字段"},
                               {"fDataType", "数据类型"},
                               {"fWidth", "宽度"},
                               {"fTitle", "标题"},
                               {"fOrd", "顺序"},
                               {"fMemo", "备注"}})
        QColumns->defineField(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
    grdColumns->setDataSet(QColumns);
    // The column grid only displays rows; cells cannot be edited.
    grdColumns->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    QBaseInfo->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("单号前缀"));
    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("单据名称"));
    QBaseInfo->setSql(QStringLiteral("select * from admBillType order by fID"));
    QBaseInfo->setUpdateTable(QStringLiteral("admBillType"), {QStringLiteral("fID")});
    // The validator is attached to the field each time the data set opens, and the column list is
    // loaded for the row the data set opened on.
    QBaseInfo->afterOpen = [this](DataSet& ds) {
        // More levels than the approval log has columns for are refused as they are typed.
        ds.field(QStringLiteral("fSubmitTimes")).onValidate = [](Field&, const QVariant& v) {
            // Trimmed text is converted to a number, and text that is not a number converts to 0
            // and passes. For example, " 5 " becomes 5, which is above 4, so the tip shows and
            // Abort refuses the value.
            if (!v.isNull() && v.toString().trimmed().toLongLong() > kMaxSubmitTimes) {
                ShowTip(QStringLiteral("系统审批级数最大为4级"));
                throw Abort();
            }
        };
        openColumns();
    };
    // Moving to another bill type reloads its columns.
    QBaseInfo->afterScroll = [this](DataSet&) { openColumns(); };
    // New bill types start with a 4-digit suffix, one approval level and the default approve and
    // unapprove captions.
    QBaseInfo->onNewRecord = [](DataSet& ds) {
        ds.setValue(QStringLiteral("fLength"), 4);
        ds.setValue(QStringLiteral("fSubmitTimes"), 1);
        ds.setValue(QStringLiteral("fSubmitCaption"), QStringLiteral("审核"));
        ds.setValue(QStringLiteral("fUnSubmitCaption"), QStringLiteral("反审"));
    };
    grdBillType->setDataSet(QBaseInfo);
    // The left grid lists only the code and the name.
    grdBillType->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName")});
    grdBillType->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The key is the server's: no TableName.
    FormCreate();
}

void TfrmSysBillType::openColumns()
{
    // With no open row the table name is empty, but the query is still reopened with it, so the
    // lower grid never keeps the previous type's columns.
    const QString table = QBaseInfo->isActive() && !QBaseInfo->isEmpty()
                              ? QBaseInfo->field(QStringLiteral("fTableDetail")).asString()
                              : QString();
    // The query is closed before its SQL and parameter are replaced, then opened again with the
    // new table name.
    QColumns->close();
    QColumns->setSql(QStringLiteral("select fField, fDataType, fWidth, fTitle, fOrd, fMemo from AdmTable "
                                    "where fTable = ? order by fOrd"),
                     {table});
    QColumns->open();
}

bool TfrmSysBillType::QBaseInfoBeforePost()
{
    // A refusal from the base class stops the post before the prefix is checked.
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    // A prefix of only spaces counts as empty.
    if (QBaseInfo->field(QStringLiteral("fCode")).asString().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("单据编号不能为空，请重新输入！"));
        return false;
    }
    return true;
}

} // namespace sp
