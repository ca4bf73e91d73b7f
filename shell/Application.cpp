/*
 * Puts the program-wide exception net in place and installs Qt's Chinese translations. notify()
 * wraps each event delivery. An exception that escapes is turned into text by exceptionText and
 * passed to HandleException, together with the receiver's class and object name. HandleException
 * logs it and shows at most one error box at a time.
 */
#include "shell/Application.h"

#include "platform/DataSet.h"
#include "platform/DbError.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace sp {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// The default locale is set even when the translation file is missing. The translator is a child
// of app and is deleted again if loading fails, so a translator is installed only when its file
// loaded.
bool installChineseTranslations(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(&app);
    const bool loaded = qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return loaded;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // where becomes, for example, "QPushButton btnSave", or only the class name when the
        // object has no name. It stays empty for a null receiver.
        QString where;
        if (receiver) {
            where = QString::fromLatin1(receiver->metaObject()->className());
            if (!receiver->objectName().isEmpty())
                where += QLatin1Char(' ') + receiver->objectName();
        }
        HandleException(std::current_exception(), where);
        // The event is taken as handled: whatever it started has ended.
        return true;
    }
}

QString exceptionText(std::exception_ptr error)
{
    // Rethrowing lets each known error type give its own message(). The specific types are caught
    // before std::exception; anything else shows 未知错误.
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        return e.message();
    } catch (const DataSetError& e) {
        return e.message();
    } catch (const FormClassNotFound& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// depth is 1 only while the box is up. The catch resets it so that a throwing box or log write
// does not silence every later error, and the text still reaches stderr.
void HandleException(std::exception_ptr error, const QString& where)
{
    // A box that throws while an earlier one is up would loop; the second
    // error is only logged.
    static int depth = 0;
    const QString text = exceptionText(error);
    try {
        WriteLog((where.isEmpty() ? QString() : where + QStringLiteral(": ")) + text);
        if (depth > 0)
            return;
        ++depth;
        MessageDlgCn(text, QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
        --depth;
    } catch (...) {
        depth = 0;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
}

} // namespace sp
