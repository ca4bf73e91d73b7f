/*
 * Builds the report-condition dialog as a fixed-width column of fixed-height row panels and
 * carries its values from one run to the next in section kSection of the settings file. The
 * constructor lays out the rows, wires the buttons and then calls FormCreate, which loads the date
 * choice and the date range. Each showEvent calls FormShow, which sets which pickers can be edited
 * for the choice and fills the text boxes of rows still shown. done calls FormClose, which writes
 * every value back before the dialog finishes. A row's visibility is read from its panel's height,
 * so a caller hides a row with setRowHeight(panel, 0) before the dialog is shown.
 */
#include "framework/SetRange.h"

#include "shell/CommonFun.h"
#include "shell/IniFile.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sp {

namespace {
// Every key this dialog reads or writes lives in this one section of setting.ini.
const QString kSection = QStringLiteral("报表查询");
// Serves both as the display format of the begin and end pickers and as the text format stored in
// the file; changing it makes dates saved earlier fail to parse, and they then fall back to their
// defaults.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The fixed height given here is what rowShown later reads, so every row starts out shown; a
// caller hides it by setting that height to 0.
QFrame* panel(QWidget* parent, QVBoxLayout* into, const char* name, int height)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFixedHeight(height);
    into->addWidget(p);
    return p;
}

// Gives panel p a horizontal layout holding the label and then a new line edit, and returns the
// edit so the caller can keep it in a member.
QLineEdit* textRow(QFrame* p, QLabel* label, const char* name)
{
    auto* lay = new QHBoxLayout(p);
    lay->setContentsMargins(4, 0, 4, 0);
    lay->addWidget(label);
    auto* e = new QLineEdit(p);
    e->setObjectName(QString::fromLatin1(name));
    lay->addWidget(e);
    return e;
}

// With the "yyyy-MM" format used for the period, the picker shows and edits only the year and the
// month of its date.
QDateEdit* datePicker(QWidget* parent, const char* name, const QString& format)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(format);
    d->setCalendarPopup(true);
    return d;
}
} // namespace

TfrmSetRange::TfrmSetRange(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetRange"));
    setWindowTitle(QStringLiteral("报表查询条件"));
    setFixedWidth(323);
    auto* v = new QVBoxLayout(this);
    // With no margins and no spacing, the dialog's height is just the sum of the panel heights, so
    // a row set to height 0 leaves no gap.
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    pnlPeriod = panel(this, v, "pnlPeriod", 25);
    {
        auto* lay = new QHBoxLayout(pnlPeriod);
        lay->setContentsMargins(4, 0, 4, 0);
        lay->addWidget(new QLabel(QStringLiteral("期  间")));
        dtpPeriod = datePicker(pnlPeriod, "dtpPeriod", QStringLiteral("yyyy-MM"));
        lay->addWidget(dtpPeriod);
    }
    pnlDate = panel(this, v, "pnlDate", 81);
    {
        auto* lay = new QVBoxLayout(pnlDate);
        lay->setContentsMargins(4, 2, 4, 2);
        auto* choices = new QHBoxLayout;
        choices->addWidget(new QLabel(QStringLiteral("日期")));
        // Button ids are the indexes in names, 0 to 4, which must stay in the order of DateChoice
        // (Given to ThisMonth), because dateChoice and setDateChoice use the ids directly as that
        // enum.
        rdgDateSet = new QButtonGroup(this);
        rdgDateSet->setObjectName(QStringLiteral("rdgDateSet"));
        const QStringList names = {QStringLiteral("指定"), QStringLiteral("全部"), QStringLiteral("截至"),
                                   QStringLiteral("当日"), QStringLiteral("当月")};
        for (int i = 0; i < names.size(); ++i) {
            auto* b = new QRadioButton(names.at(i), pnlDate);
            b->setObjectName(QStringLiteral("rdgDateSet%1").arg(i));
            rdgDateSet->addButton(b, i);
            choices->addWidget(b);
        }
        lay->addLayout(choices);
        auto* range = new QHBoxLayout;
        range->addWidget(new QLabel(QStringLiteral("日期范围")));
        dtpBegDate = datePicker(pnlDate, "dtpBegDate", kDateFormat);
        dtpEndDate = datePicker(pnlDate, "dtpEndDate", kDateFormat);
        range->addWidget(dtpBegDate);
        range->addWidget(new QLabel(QStringLiteral("-")));
        range->addWidget(dtpEndDate);
        lay->addLayout(range);
    }
    pnlTotalName = panel(this, v, "pnlTotalName", 32);
    {
        auto* lay = new QHBoxLayout(pnlTotalName);
        lay->setContentsMargins(4, 0, 4, 0);
        lay->addWidget(new QLabel(QStringLiteral("统计方式")));
        dbcReportTotal = new QComboBox(pnlTotalName);
        dbcReportTotal->setObjectName(QStringLiteral("dbcReportTotal"));
        lay->addWidget(dbcReportTotal);
    }
    pnlCp = panel(this, v, "pnlCp", 26);
    lblCp = new QLabel(QStringLiteral("厂  商"));
    lblCp->setObjectName(QStringLiteral("lblCp"));
    edtCp = textRow(pnlCp, lblCp, "edtCp");
    edtCp->setToolTip(QStringLiteral("双击弹出选择窗口"));
    pnlItemCode = panel(this, v, "pnlItemCode", 26);
    edtCode = textRow(pnlItemCode, new QLabel(QStringLiteral("品  号")), "edtCode");
    pnlItemName = panel(this, v, "pnlItemName", 26);
    edtName = textRow(pnlItemName, new QLabel(QStringLiteral("品  名")), "edtName");
    pnlItemSpec = panel(this, v, "pnlItemSpec", 26);
    edtSpec = textRow(pnlItemSpec, new QLabel(QStringLiteral("型  号")), "edtSpec");
    pnlOperator = panel(this, v, "pnlOperator", 26);
    lblOther = new QLabel(QStringLiteral("其  他"));
    lblOther->setObjectName(QStringLiteral("lblOther"));
    edtOther = textRow(pnlOperator, lblOther, "edtOther");

    auto* pnlOKCancel = panel(this, v, "pnlOKCancel", 38);
    {
        auto* lay = new QHBoxLayout(pnlOKCancel);
        btnClear = new QPushButton(QStringLiteral("清除条件"), pnlOKCancel);
        btnClear->setObjectName(QStringLiteral("btnClear"));
        btnOk = new QPushButton(QStringLiteral("确认"), pnlOKCancel);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        btnOk->setDefault(true);
        btnCancel = new QPushButton(QStringLiteral("取消"), pnlOKCancel);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        lay->addWidget(btnClear);
        lay->addStretch();
        lay->addWidget(btnOk);
        lay->addWidget(btnCancel);
    }
    // The clicked id is ignored; rdgDateSetClick reads the choice again through dateChoice.
    connect(rdgDateSet, &QButtonGroup::idClicked, this, [this](int) { rdgDateSetClick(); });
    connect(btnClear, &QPushButton::clicked, this, &TfrmSetRange::btnClearClick);
    // OK and Cancel both end in done, so FormClose saves the entered values whichever one is
    // pressed.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate runs last because it needs the group and the pickers built above.
    FormCreate();
}

QString TfrmSetRange::settingsPath()
{
    return GetSystemDir() + QStringLiteral("Column/setting.ini");
}

bool TfrmSetRange::rowShown(const QWidget* p)
{
    // setFixedHeight(0) sets the maximum height to 0, so such a row counts as not shown even
    // though isHidden is still false.
    return !p->isHidden() && p->maximumHeight() > 0;
}

void TfrmSetRange::setRowHeight(QWidget* p, int height)
{
    p->setFixedHeight(height);
}

int TfrmSetRange::dateChoice() const
{
    // checkedId is -1 while no button is checked, and that case counts as Given.
    return rdgDateSet->checkedId() < 0 ? Given : rdgDateSet->checkedId();
}

void TfrmSetRange::setDateChoice(int index)
{
    // An index with no button (outside 0 to 4) leaves the current check unchanged.
    if (QAbstractButton* b = rdgDateSet->button(index))
        b->setChecked(true);
}

void TfrmSetRange::FormCreate()
{
    IniFile ini;
    ini.load(settingsPath());
    // Defaults are the first day of today's month to today with the Given choice; today() may be
    // the login date set through setToday.
    QDate beg = MonthFirstDay(today());
    QDate end = today();
    int choice = Given;
    // The stored dates are read only when the 日期 key exists, so a file that has dates but no
    // choice keeps all the defaults.
    if (ini.contains(kSection, QStringLiteral("日期"))) {
        bool ok = false;
        const int c = ini.value(kSection, QStringLiteral("日期")).toInt(&ok);
        // A value that is not a number, or lies outside Given to ThisMonth, leaves the choice at
        // Given.
        if (ok && c >= Given && c <= ThisMonth)
            choice = c;
        // A date that cannot be read keeps its default rather than an empty picker.
        const QDate b = QDate::fromString(ini.value(kSection, QStringLiteral("开始日期")), kDateFormat);
        const QDate e = QDate::fromString(ini.value(kSection, QStringLiteral("结束日期")), kDateFormat);
        if (b.isValid())
            beg = b;
        if (e.isValid())
            end = e;
    }
    setDateChoice(choice);
    dtpBegDate->setDate(beg);
    dtpEndDate->setDate(end);
    // The period picker takes the begin date, so it shows the month in which the range starts.
    dtpPeriod->setDate(beg);
}

void TfrmSetRange::showEvent(QShowEvent* e)
{
    // The base handler runs first; FormShow then runs on every showing, so reopening the dialog
    // reads the file again.
    QDialog::showEvent(e);
    FormShow();
}

void TfrmSetRange::FormShow()
{
    // This runs before anything else, so under Today or ThisMonth the dates loaded from the file
    // are replaced with ones counted from today() each time the dialog is shown.
    rdgDateSetClick();
    IniFile ini;
    ini.load(settingsPath());
    // Rows that are not shown keep whatever their box already holds; FormClose still writes those
    // texts back.
    const auto fill = [&](QWidget* row, QLineEdit* box, const char* key) {
        if (rowShown(row))
            box->setText(ini.value(kSection, QString::fromUtf8(key)));
    };
    fill(pnlCp, edtCp, "厂商");
    fill(pnlItemCode, edtCode, "品号");
    fill(pnlItemName, edtName, "品名");
    fill(pnlItemSpec, edtSpec, "型号");
    fill(pnlOperator, edtOther, "其他");
}

void TfrmSetRange::rdgDateSetClick()
{
    // Given leaves both dates editable; All locks both and keeps their values; UpTo locks only the
    // begin date; Today and ThisMonth first overwrite both dates and then lock them.
    switch (dateChoice()) {
    case Given:
        dtpBegDate->setEnabled(true);
        dtpEndDate->setEnabled(true);
        break;
    case All:
        dtpBegDate->setEnabled(false);
        dtpEndDate->setEnabled(false);
        break;
    case UpTo:
        dtpBegDate->setEnabled(false);
        dtpEndDate->setEnabled(true);
        break;
    case Today:
        dtpBegDate->setDate(today());
        dtpEndDate->setDate(today());
        dtpBegDate->setEnabled(false);
        dtpEndDate->setEnabled(false);
        break;
    case ThisMonth:
        dtpBegDate->setDate(MonthFirstDay(today()));
        dtpEndDate->setDate(MonthLastDay(today()));
        dtpBegDate->setEnabled(false);
        dtpEndDate->setEnabled(false);
        break;
    }
}

void TfrmSetRange::btnClearClick()
{
    // Only the five text boxes are cleared; the date choice, the dates and the statistics combo
    // keep their values.
    for (QLineEdit* e : {edtCp, edtCode, edtName, edtSpec, edtOther})
        e->clear();
}

void TfrmSetRange::FormClose()
{
    IniFile ini;
    const QString path = settingsPath();
    // The file is loaded first so that keys outside this section survive the save; all eight keys
    // of the section are then overwritten, including the text of rows that are not shown.
    ini.load(path);
    ini.setValue(kSection, QStringLiteral("日期"), QString::number(dateChoice()));
    ini.setValue(kSection, QStringLiteral("开始日期"), dtpBegDate->date().toString(kDateFormat));
    ini.setValue(kSection, QStringLiteral("结束日期"), dtpEndDate->date().toString(kDateFormat));
    ini.setValue(kSection, QStringLiteral("厂商"), edtCp->text());
    ini.setValue(kSection, QStringLiteral("品号"), edtCode->text());
    ini.setValue(kSection, QStringLiteral("品名"), edtName->text());
    ini.setValue(kSection, QStringLiteral("型号"), edtSpec->text());
    ini.setValue(kSection, QStringLiteral("其他"), edtOther->text());
    // Creates the folder of the file, so the first save on a computer without it does not fail for
    // lack of a directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SaveIniFile(ini, path);
}

void TfrmSetRange::done(int r)
{
    // Values are saved before the base closes the dialog, on accept and on reject alike.
    FormClose();
    QDialog::done(r);
}

} // namespace sp
