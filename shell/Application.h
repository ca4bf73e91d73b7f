#pragma once
#include <QApplication>
#include <exception>

namespace sp {

// The one place where an error nobody handled ends up: every event a window
// receives (clicks, menu and tool-bar actions, timers, queued calls) is
// delivered through notify(), so a DbError or any other exception thrown in a
// handler ends that handler only. The user sees the standard error box, the
// error goes to error.txt, and the program with its open tabs goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own dialogs and widgets in Chinese: Qt's translations (file dialogs,
// standard buttons) and the Chinese locale (calendar month and day names).
// Returns whether Qt's translation file was found.
bool installChineseTranslations(QCoreApplication& app);

// Shows the standard error box ("错误", one "确定") for the exception and
// appends it to error.txt. `where` names the handler for the log line. Never
// throws.
void HandleException(std::exception_ptr error, const QString& where = {});

// The text the error box shows for an exception.
QString exceptionText(std::exception_ptr error);

} // namespace sp
