/*
 * Gathers the shell's shared helpers: single-value SQL reads, price and stock look-ups, code and
 * bill-number generators, opening windows in tabs or on their own, message boxes, logging and
 * ending the program. Most reads share the data module's one scratch query. runOnScratch finishes
 * and runs it, while the caller holds a ScratchDone that finishes it again on every way out,
 * including a throw. Windows are made by class name through the form registry. requestTerminate
 * goes to the handler given to setTerminateHandler, or ends the event loop itself.
 */
#include "shell/CommonFun.h"

#include "accountdb/Password.h"
#include "platform/Dialect.h"
#include "platform/GbkCodec.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cmath>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace sp {
namespace {

// Set by setTerminateHandler; while it is empty, requestTerminate calls QCoreApplication::exit
// instead.
std::function<void()> g_terminate;
// Stays true from requestTerminate until clearTerminationRequest, so any code can ask whether the
// program is closing.
bool g_terminating = false;

// Null or invalid values give an empty string. Doubles print in shortest form, so 2.5 shows as
// "2.5".
QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Finishes a scratch query when the helper that used it returns, however it
// returns. A half-read select keeps an SQLite read snapshot open; once another
// client commits, no later write on this connection could take the lock.
class ScratchDone {
public:
    explicit ScratchDone(QSqlQuery& q) : m_q(q) {}
    ~ScratchDone() { m_q.finish(); }
    ScratchDone(const ScratchDone&) = delete;
    ScratchDone& operator=(const ScratchDone&) = delete;

private:
    QSqlQuery& m_q;
};

// Runs the text on the shared scratch query and returns it positioned before
// the first row. The caller keeps a ScratchDone for it while reading.
QSqlQuery& runOnScratch(const QString& sql, const QVariantList& params)
{
    // Finishing first drops whatever an earlier caller left of its result, since every helper
    // shares this one query.
    QSqlQuery& q = dm().adoTemp();
    q.finish();
    dm().adoERP.execOn(q, sql, params);
    return q;
}

// The first row of a select on the scratch query, read whole; the query is
// finished before this returns. Empty when there is no row.
QVariantList scratchFirstRow(const QString& sql, const QVariantList& params)
{
    QSqlQuery& q = dm().adoTemp();
    // done is made before the run, so the query is finished even when execOn throws.
    ScratchDone done(q);
    runOnScratch(sql, params);
    QVariantList row;
    if (q.next()) {
        // Only the first row is read, with all of its columns; later rows are never fetched.
        const int n = q.record().count();
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
    }
    return row;
}

double priceOf(const QString& sql, const QVariantList& params)
{
    const QVariantList row = scratchFirstRow(sql, params);
    // No row gives 0, and so does a null price.
    return row.isEmpty() ? 0.0 : row.first().toDouble();
}

double movingAverage(qint64 itemId, bool* found)
{
    // Sums over all stock rows of the item; the average is total amount over total quantity, for
    // example 10 units worth 25 give 2.5.
    const QVariantList row =
        scratchFirstRow(QStringLiteral("select sum(fQty) as fQty, sum(fAmt) as fAmt from InvStorage "
                                       "where fItemID = ? group by fItemID"),
                        {itemId});
    *found = false;
    if (row.isEmpty())
        return 0;
    const double qty = row.value(0).toDouble();
    const double amt = row.value(1).toDouble();
    // Stock is exact to 6 decimals; anything closer to zero is what adding
    // doubles leaves of a quantity that is gone, and no divisor.
    if (std::abs(qty) <= 0.0000005)
        return 0;
    *found = true;
    return amt / qty;
}

double fixedCostPrice(qint64 itemId)
{
    return priceOf(
        QStringLiteral("select fPrice from BasItemPrice where fType = 'CostPriceFixed' and fItemID = ?"),
        {itemId});
}

} // namespace

// --- SQL ----------------------------------------------------------------------

QString GetSqlValue(const QString& sql, const QVariantList& params)
{
    // Unlike GetSqlFloat and GetSqlBool, a failing query gives an empty string here instead of an
    // exception.
    try {
        const QVariantList row = scratchFirstRow(sql, params);
        return row.isEmpty() ? QString() : valueText(row.first());
    } catch (const std::exception&) {
        // Look-ups of this kind must never disturb the user.
        return {};
    }
}

double GetSqlFloat(const QString& sql, const QVariantList& params)
{
    const QVariantList row = scratchFirstRow(sql, params);
    return row.isEmpty() ? 0.0 : row.first().toDouble();
}

bool GetSqlBool(const QString& sql, const QVariantList& params)
{
    const QVariantList row = scratchFirstRow(sql, params);
    if (row.isEmpty())
        return false;
    const QVariant v = row.first();
    // A string column is false when it is empty, "0" or "false", ignoring case and surrounding
    // spaces; other types use QVariant's own bool conversion.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return !(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false"));
    }
    return v.toBool();
}

bool SqlHasRows(const QString& sql, const QVariantList& params)
{
    QSqlQuery& q = dm().adoTemp();
    ScratchDone done(q);
    // Asks only whether a first row exists; that row is not read.
    return runOnScratch(sql, params).next();
}

void ExecSql(const QString& sql, const QVariantList& params)
{
    Database& db = dm().adoERP;
    // With parameters, the text runs as one statement on the scratch query. Without parameters it
    // may hold several statements, which run as a script.
    if (!params.isEmpty()) {
        QSqlQuery& q = dm().adoTemp();
        ScratchDone done(q);
        runOnScratch(sql, params);
        return;
    }
    // A batch of statements runs as a whole or not at all.
    db.transact([&] { db.execScript(sql); });
}

void FillItemsFromSql(QStringList& items, const QString& sql, const QVariantList& params)
{
    // Uses its own query, not the scratch one. items is cleared only after the query ran, so a
    // query that throws leaves the list as it was.
    QSqlQuery q = dm().adoERP.exec(sql, params);
    items.clear();
    while (q.next())
        items << valueText(q.value(0));
}

bool FieldDefExists(const QString& fieldName, const QSqlRecord& record)
{
    // Matching follows QSqlRecord::indexOf; a name absent from the record gives false.
    return record.indexOf(fieldName) >= 0;
}

bool FieldDefExists(const QString& fieldName, const QSqlQuery& query)
{
    return FieldDefExists(fieldName, query.record());
}

// --- look-ups -----------------------------------------------------------------

QString GetStorageText(qint64 itemId)
{
    const QString sql = QStringLiteral("select a.*, b.fName as fStore, c.fName as fUnit from InvStorage a "
                                       "left join BasStore b on a.fStoreID = b.fID left join BasUnit c on "
                                       "a.fUnitID = c.fID where a.fItemID = ?");
    QString out;
    try {
        // Runs on the data module's QTemp query, which is finished before the run and again
        // through done.
        QSqlQuery& q = dm().QTemp();
        q.finish();
        ScratchDone done(q);
        dm().adoERP.execOn(q, sql, {itemId});
        const QSqlRecord rec = q.record();
        // Columns are found by name because a.* decides the layout; when there is no fBatchNo
        // column, batches are simply left out.
        const int iBatch = rec.indexOf(QStringLiteral("fBatchNo"));
        const int iStore = rec.indexOf(QStringLiteral("fStore"));
        const int iQty = rec.indexOf(QStringLiteral("fQty"));
        const int iUnit = rec.indexOf(QStringLiteral("fUnit"));
        while (q.next()) {
            const QString batch = iBatch >= 0 ? valueText(q.value(iBatch)) : QString();
            const QString qty =
                QString::number(q.value(iQty).toDouble(), 'g', QLocale::FloatingPointShortest);
            const QString part = valueText(q.value(iStore)) + QLatin1Char(':') + qty + QLatin1Char(' ') +
                                 valueText(q.value(iUnit)) + QLatin1Char(';');
            // Each stock row adds, for example, "B01.Store1:12.5 box;", or "Store1:12.5 box;" when
            // it has no batch.
            out += batch.isEmpty() ? part : batch + QLatin1Char('.') + part;
        }
    } catch (const std::exception&) {
        // The failure is logged with the text and the item, and the rows read before it stay in
        // the result.
        WriteLog(QStringLiteral("getstorage ") + sql + QStringLiteral(" [fItemID=%1]").arg(itemId));
    }
    return out;
}

std::optional<double> TryGetCostPrice(qint64 itemId, int mode)
{
    try {
        // Modes 0 and 3 use the fixed cost price and mode 1 the moving average (0 without stock).
        // Mode 2 uses the moving average and falls back to the fixed price when there is no stock;
        // any other mode gives 0.
        switch (mode) {
        case 0:
        case 3:
            return fixedCostPrice(itemId);
        case 1: {
            bool found = false;
            return movingAverage(itemId, &found);
        }
        case 2: {
            bool found = false;
            const double avg = movingAverage(itemId, &found);
            return found ? avg : fixedCostPrice(itemId);
        }
        default:
            return 0.0;
        }
    } catch (const std::exception&) {
        // Only a thrown query error gives no value; GetCostPrice turns that into 0.
        return std::nullopt;
    }
}

double GetCostPrice(qint64 itemId, int mode)
{
    return TryGetCostPrice(itemId, mode).value_or(0.0);
}

double GetPurLastPrice(qint64 itemId, qint64 providerId)
{
    try {
        const QString sql =
            QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? and fType = ?");
        double p = priceOf(sql, {itemId, providerId, QStringLiteral("PurLastPrice")});
        // The price of type Pur is tried only when PurLastPrice has no row or is 0.
        if (p == 0)
            p = priceOf(sql, {itemId, providerId, QStringLiteral("Pur")});
        return p;
    } catch (const std::exception&) {
        return 0;
    }
}

double GetSalLastPrice(qint64 itemId, qint64 customerId)
{
    try {
        return priceOf(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? and "
                                      "fType = 'SalLastPrice'"),
                       {itemId, customerId});
    } catch (const std::exception&) {
        return 0;
    }
}

qint64 GetRootTypeID(qint64 typeId)
{
    qint64 current = typeId;
    qint64 root = -1;
    // A damaged tree could loop; no real tree is anywhere near this deep.
    for (int depth = 0; depth < 1000; ++depth) {
        const QVariantList row = scratchFirstRow(
            QStringLiteral("select fParentID, fID from BasItemType where fID = ?"), {current});
        if (row.isEmpty())
            return -1;
        root = row.value(1).toLongLong();
        current = row.value(0).toLongLong();
        if (current == 0)
            return root;
    }
    return -1;
}

QString BatchBarCode(const QString& batchNo)
{
    // The last four characters, or the whole number when it is shorter.
    return batchNo.right(4);
}

// --- generators -----------------------------------------------------------------

QString GetServerTime()
{
    QString dt;
    try {
        const Backend b = dm().adoERP.backend();
        // The server's own time, formatted to the minute in the backend's dialect, not the local
        // clock.
        const QVariantList row =
            scratchFirstRow(QStringLiteral("select %1 as dt")
                                .arg(dialect::dateText(dialect::now(b), dialect::DateStyle::Minute)),
                            {});
        if (!row.isEmpty())
            dt = valueText(row.first());
    } catch (const DbError& e) {
        // A connection that went away is being opened again in the
        // background; ending the program here would lose the open windows.
        if (e.kind() == DbError::ConnectionLost) {
            WriteLog(QStringLiteral("GetServerTime: ") + e.message());
            return {};
        }
        ShowTip(QStringLiteral("无法获取系统日期,程序将关闭!"));
        requestTerminate();
        return {};
    } catch (const std::exception&) {
        ShowTip(QStringLiteral("无法获取系统日期,程序将关闭!"));
        requestTerminate();
        return {};
    }
    // A query that ran but gave nothing falls back to the local date at 00:00.
    if (dt.isEmpty())
        dt = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00");
    return dt;
}

QString NextChildCode(const QString& table, const QString& column, const QString& parentCode, int segment)
{
    checkedIdentifier(table);
    checkedIdentifier(column);
    // Finds the largest code of exactly the child length under the parent; the parent is escaped
    // for LIKE.
    const QString sql =
        QStringLiteral("select coalesce(max(%2), '0') from %1 where %2 like ?%3 and length(%2) = ?")
            .arg(table, column, QLatin1String(dialect::kLikeEscape));
    const QString answer = GetSqlValue(
        sql, {dialect::likeStartsWith(parentCode), static_cast<int>(parentCode.size() + segment)});
    // No child yet: parent "01" with segment 3 gives "01001".
    if (answer == QLatin1String("0") || answer.isEmpty())
        return parentCode + RepeatString(QStringLiteral("0"), segment - 1) + QLatin1Char('1');
    bool ok = false;
    // The child segment of the largest code is read as a number: "01007" gives 7 and so "01008". A
    // segment that does not parse counts as 0, giving "...001". right(segment) keeps the width, so
    // after "01999" comes "01000".
    int n = answer.mid(parentCode.size(), segment).toInt(&ok);
    if (!ok)
        n = 0;
    const QString digits = RepeatString(QStringLiteral("0"), segment - 1) + QString::number(n + 1);
    return parentCode + digits.right(segment);
}

qint64 NextBillID(const QString& table, const QString& prefix)
{
    checkedIdentifier(table);
    bool ok = false;
    const qint64 p = prefix.trimmed().toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("单据编号前缀不是数字: %1").arg(prefix), DbError::Refused);
    // Ids of a prefix fill the block prefix×1000000+1 to +999999. Prefix 25 with no bill yet gives
    // 25000001; with 25000041 as the largest it gives 25000042.
    const qint64 base = p * 1000000;
    const QVariantList row = scratchFirstRow(
        QStringLiteral("select max(fID) as fID from %1 where fID > ? and fID <= ?").arg(table),
        {base, base + 999999});
    qint64 c = 1;
    if (!row.isEmpty() && !row.first().isNull())
        c = row.first().toLongLong() + 1;
    return c < base ? c + base : c;
}

// --- windows ------------------------------------------------------------------

QWidget* ActivateTab(const QString& caption)
{
    TabHost* host = tabHost();
    if (!host)
        return nullptr;
    // An open page with the caption is reused, otherwise a new page is added; either way it
    // becomes the current page.
    for (int i = 0; i < host->pageCount(); ++i) {
        if (host->pageCaption(i) == caption) {
            QWidget* page = host->page(i);
            host->setCurrentPage(page);
            return page;
        }
    }
    QWidget* page = host->addPage(caption);
    host->setCurrentPage(page);
    return page;
}

QWidget* OpenFormInTab(const QString& formName, const QString& caption, const QString& arg,
                       const QString& mode)
{
    QString toCreate = formName;
    QString pageCaption = caption;
    // List mode replaces the first three letters of the form name with frmList, so frmSalOrder
    // becomes frmListSalOrder, and adds 列表 to the caption.
    if (mode == QLatin1String("list")) {
        toCreate = QStringLiteral("frmList") + formName.mid(3);
        pageCaption += QStringLiteral("列表");
    }
    if (!tabHost())
        throw std::runtime_error("主窗口尚未打开");
    TabHost* host = tabHost();
    const int pagesBefore = host->pageCount();
    QWidget* page = ActivateTab(pageCaption);
    QWidget* form = nullptr;
    try {
        // The class name is the form name with a leading T, for example TfrmSalOrder.
        form = createFormOfClass(QLatin1Char('T') + toCreate, nullptr);
    } catch (...) {
        // Leave no empty page behind for a form that could not be made.
        if (host->pageCount() > pagesBefore)
            host->removePage(page);
        throw;
    }
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    if (!grid) {
        grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
    }
    // Made a child widget so it fills its grid cell instead of opening as a window of its own.
    form->setWindowFlags(Qt::Widget);
    form->setParent(page);
    form->setToolTip({});
    page->setProperty("formName", formName);
    form->setProperty("formName", formName);
    form->setProperty("openArg", arg);
    // Every call docks a new instance on top of the earlier ones.
    grid->addWidget(form, 0, 0);
    form->raise();
    // Set before show(), so code that runs while the form shows finds this call's argument.
    session().gOpenArg = arg;
    form->show();
    // The page may still hold what the window opened before it painted there
    // (a list opened from its bill): once the new window has its size, it
    // paints itself whole.
    QTimer::singleShot(0, form, [form] { form->update(); });
    return form;
}

QWidget* ShowFormOf(const QString& className, QWidget* owner)
{
    QWidget* form = createFormOfClass(className, owner);
    // A top-level window with owner as parent, deleted when closed; the call returns at once
    // without waiting.
    form->setWindowFlags(form->windowFlags() | Qt::Window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

int ShowModalFormOf(const QString& className, QWidget* owner)
{
    QWidget* form = createFormOfClass(className, owner);
    // A QDialog runs its own loop and its result is returned. Any other widget is shown
    // application-modal and waited on until it is destroyed, and then gives 0.
    if (auto* dlg = qobject_cast<QDialog*>(form)) {
        const int result = dlg->exec();
        delete dlg;
        return result;
    }
    form->setWindowFlags(form->windowFlags() | Qt::Window);
    form->setWindowModality(Qt::ApplicationModal);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> guard(form);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // If the form is already gone after show(), the loop is not entered, since destroyed would
    // never come.
    if (guard)
        loop.exec();
    return 0;
}

// --- dialogs ------------------------------------------------------------------

DlgButton MessageDlgCn(const QString& message, const QString& caption, DlgKind kind, int defaultButton,
                       const QList<DlgButton>& buttons)
{
    DialogRequest r;
    r.message = message;
    r.caption = caption;
    r.kind = kind;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    // defaultButton is passed on as given; every wrapper below uses 1.
    return dialogHost().show(r);
}

bool AskYesNo(const QString& message)
{
    // Only Yes gives true; any other answer is false.
    return MessageDlgCn(message, QStringLiteral("提示"), DlgKind::Confirmation, 1,
                        {DlgButton::Yes, DlgButton::No}) == DlgButton::Yes;
}

void ShowTip(const QString& message)
{
    MessageDlgCn(message, QStringLiteral("提示"), DlgKind::Warning, 1, {DlgButton::Ok});
}

void ShowInfo(const QString& message)
{
    MessageDlgCn(message, QStringLiteral("提示"), DlgKind::Information, 1, {DlgButton::Ok});
}

bool SaveIniFile(const IniFile& ini, const QString& path)
{
    QString why;
    // Written as read-write for the owner and readable by group and others. A failure is logged
    // and shown with the native path and the reason, and false is returned.
    if (ini.save(path,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther,
                 &why))
        return true;
    const QString text = QStringLiteral("文件未能保存: %1\n%2").arg(QDir::toNativeSeparators(path), why);
    WriteLog(text);
    ShowTip(text);
    return false;
}

void WriteLog(const QString& text, const QString& fileName)
{
    QFile f(installPath(fileName));
    // A log file that cannot be opened is skipped without a word. Each line starts with the local
    // date and time to the minute.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm ")) + text + QLatin1Char('\n');
    f.write(line.toUtf8());
}

bool NotifyDbLauncher(int, const QString&)
{
    return false;
}

QString EncryptText(const QString& text, quint16 key)
{
    return scrambleText(text, key);
}

// --- utilities ------------------------------------------------------------------

QString GetComputerNameText()
{
    return QSysInfo::machineHostName();
}

QString GetLocalIP()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString found;
    QString loopback;
    // The first IPv4 address outside 127.x wins. A 127.x address is kept only as a fallback, and
    // an empty result means no IPv4 address was found.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf))
            continue;
        const QString ip = QString::fromLatin1(buf);
        if (ip.startsWith(QLatin1String("127."))) {
            if (loopback.isEmpty())
                loopback = ip;
            continue;
        }
        found = ip;
        break;
    }
    freeifaddrs(list);
    return found.isEmpty() ? loopback : found;
}

QString GetSystemDir()
{
    // The per-computer files ("Column") live in the per-installation
    // directory on this platform.
    return installDir() + QLatin1Char('/');
}

void RunFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString RepeatString(const QString& text, int n)
{
    // A count of zero or less gives an empty string.
    return n < 1 ? QString() : text.repeated(n);
}

QString ReplaceFirst(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    // Only the first occurrence is replaced; an empty or absent oldText returns the text
    // unchanged.
    const qsizetype at = text.indexOf(oldText);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, oldText.size(), newText);
    return out;
}

int DaysOfMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

QDate MonthFirstDay(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate MonthLastDay(const QDate& date)
{
    // Builds the date from the month's own length, so February of a leap year ends on the 29th.
    return QDate(date.year(), date.month(), date.daysInMonth());
}

// --- ending the program --------------------------------------------------------

void requestTerminate()
{
    // The flag is set before the handler runs, so the handler and anything it sets off already see
    // terminationRequested() as true.
    g_terminating = true;
    if (g_terminate) {
        g_terminate();
        return;
    }
    QCoreApplication::exit(0);
}

void setTerminateHandler(std::function<void()> handler)
{
    g_terminate = std::move(handler);
}

bool terminationRequested()
{
    return g_terminating;
}

void clearTerminationRequest()
{
    // Lets a request that was refused or handled be forgotten, so terminationRequested() is false
    // again.
    g_terminating = false;
}

} // namespace sp
