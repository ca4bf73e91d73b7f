#pragma once
#include "platform/Dialect.h"
#include "platform/DialogHost.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class QSqlQuery;
class QWidget;

// The function library every window uses by name. The SQL functions run on
// the data module's connection with positional "?" parameters; values are
// always bound, never pasted into the text. Each function keeps its failure
// class: swallowing (returns a neutral value), propagating (throws DbError),
// or fatal (ends the program).
namespace sp {

class IniFile;

// --- SQL on the shared scratch query -------------------------------------
// Swallowing: empty text on no row and on any error.
QString GetSqlValue(const QString& sql, const QVariantList& params = {});
// Propagating.
double GetSqlFloat(const QString& sql, const QVariantList& params = {});
bool GetSqlBool(const QString& sql, const QVariantList& params = {});
bool SqlHasRows(const QString& sql, const QVariantList& params = {});
// Several statements may be given when there are no parameters.
void ExecSql(const QString& sql, const QVariantList& params = {});
// Clears the list and appends the first column of every row. Propagating.
void FillItemsFromSql(QStringList& items, const QString& sql, const QVariantList& params = {});
bool FieldDefExists(const QString& fieldName, const QSqlRecord& record);
bool FieldDefExists(const QString& fieldName, const QSqlQuery& query);

// checkedIdentifier / isIdentifier: platform/Dialect.h.

// --- stock and price look-ups (swallowing) --------------------------------
QString GetStorageText(qint64 itemId);
double GetCostPrice(qint64 itemId, int mode);
// The same, but a look-up that failed is no price at all (not 0), so a line
// keeps the price it had.
std::optional<double> TryGetCostPrice(qint64 itemId, int mode);
double GetPurLastPrice(qint64 itemId, qint64 providerId);
double GetSalLastPrice(qint64 itemId, qint64 customerId);
// Topmost ancestor of an item type; -1 when a type on the way is missing.
qint64 GetRootTypeID(qint64 typeId);
QString BatchBarCode(const QString& batchNo);

// --- generators -------------------------------------------------------------
// "yyyy-mm-dd hh:mm" on the server clock. Fatal when the server cannot be
// asked: tells "无法获取系统日期,程序将关闭!", ends the program and returns "".
QString GetServerTime();
QString NextChildCode(const QString& table, const QString& column, const QString& parentCode, int segment);
// Propagating.
qint64 NextBillID(const QString& table, const QString& prefix);

// --- windows ------------------------------------------------------------------
QWidget* ActivateTab(const QString& caption);
// mode "list" opens the bill's list form ("frmList" + name without "frm")
// in the tab caption + "列表". Throws FormClassNotFound for an unknown form.
QWidget* OpenFormInTab(const QString& formName, const QString& caption, const QString& arg,
                       const QString& mode = {});
QWidget* ShowFormOf(const QString& className, QWidget* owner = nullptr);
int ShowModalFormOf(const QString& className, QWidget* owner = nullptr);

// --- dialogs (through the replaceable dialog host) -------------------------
DlgButton MessageDlgCn(const QString& message, const QString& caption, DlgKind kind, int defaultButton,
                       const QList<DlgButton>& buttons);
bool AskYesNo(const QString& message);
void ShowTip(const QString& message);
// The same box as an information (a success, not a refusal).
void ShowInfo(const QString& message);

// Saves a settings file of the program (through IniFile::save, so the old
// file survives a failed write) and tells the user when it could not be
// written. Returns whether it was saved.
bool SaveIniFile(const IniFile& ini, const QString& path);

// Appends "yyyy-MM-dd hh:mm text" to the file in the per-installation
// directory; file errors are swallowed.
void WriteLog(const QString& text, const QString& fileName = QStringLiteral("error.txt"));
// No database launcher exists on this platform: always false.
bool NotifyDbLauncher(int command, const QString& text = {});
// The connect.ini password scrambling; one-way, two capital letters a byte.
QString EncryptText(const QString& text, quint16 key);

// --- small utilities --------------------------------------------------------
QString GetComputerNameText();
QString GetLocalIP();
QString GetSystemDir();
void RunFile(const QString& path);
QString RepeatString(const QString& text, int n);
QString ReplaceFirst(const QString& text, const QString& oldText, const QString& newText);
int DaysOfMonth(int year, int month);
QDate MonthFirstDay(const QDate& date);
QDate MonthLastDay(const QDate& date);

// --- ending the program ---------------------------------------------------
// Asks the application to end (after the current handler). Tests replace the
// handler to see that the program would end.
void requestTerminate();
void setTerminateHandler(std::function<void()> handler); // empty restores the default

} // namespace sp

namespace sp {
// True once requestTerminate() was called (start-up stops before the main loop).
bool terminationRequested();
void clearTerminationRequest();
} // namespace sp
