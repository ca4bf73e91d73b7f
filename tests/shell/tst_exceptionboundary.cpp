/*
 * Checks that an exception thrown while the event loop runs a slot, timer, action or queued call
 * is caught at the application's event dispatch instead of ending the program. When that happens,
 * exactly one error dialog is shown, the message is written to error.txt in the install directory,
 * and later events still run. Each test first gets a fresh temporary install directory from init,
 * so the log always starts empty. A second test installs a dialog host that throws and checks that
 * this second failure is only logged.
 */
#include "platform/DataSet.h"
#include "platform/DbError.h"
#include "shell/Application.h"
#include "shell/CommonFun.h"
#include "shell/InstallDir.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;

class TestExceptionBoundary : public QObject {
    Q_OBJECT
private slots:
    void init();
    void throwingHandlerEndsOnlyItsAction_data();
    void throwingHandlerEndsOnlyItsAction();
    void errorWhileShowingTheErrorIsOnlyLogged();

private:
    // Replaced in init before every test, which also deletes the previous directory and its
    // error.txt.
    std::unique_ptr<QTemporaryDir> m_home;
};

namespace {

// Order matches the routes[] names in the data function; the value travels through the data table
// as an int and is cast back.
enum class Route { ButtonClick, Timer, Action, QueuedCall };

// Kinds 0 and 1 throw the program's own error types and any other kind throws a standard
// exception; the texts[] column in the data function is indexed by kind and must match these
// messages.
[[noreturn]] void throwKind(int kind)
{
    switch (kind) {
    case 0:
        throw DbError(QStringLiteral("关系\"BasItem\"不存在"), DbError::Other);
    case 1:
        throw DataSetError(QStringLiteral("数据集没有打开"));
    default:
        throw std::runtime_error("磁盘已满");
    }
}

QString errorLog()
{
    QFile f(installPath(QStringLiteral("error.txt")));
    // A missing log gives an empty string, so a contains() check fails instead of raising an
    // error.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

void TestExceptionBoundary::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
}

void TestExceptionBoundary::throwingHandlerEndsOnlyItsAction_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const QString texts[] = {QStringLiteral("关系\"BasItem\"不存在"), QStringLiteral("数据集没有打开"),
                             QStringLiteral("磁盘已满")};
    const char* routes[] = {"button", "timer", "action", "queued"};
    // Four routes times three kinds give 12 rows, named like "timer/2".
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(routes[r])).arg(k)))
                << r << k << texts[k];
}

void TestExceptionBoundary::throwingHandlerEndsOnlyItsAction()
{
    QFETCH(int, route);
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Collects every dialog request the error boundary makes during this test, read back through
    // host.shown.
    RecordingDialogHost host;
    // A window with work in progress next to the one whose handler fails.
    QWidget window;
    auto* pending = new QLineEdit(&window);
    pending->setText(QStringLiteral("未保存的输入"));
    auto* button = new QPushButton(QStringLiteral("保存"), &window);
    button->move(0, 40);
    auto* action = new QAction(QStringLiteral("审核"), &window);
    window.addAction(action);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool afterThrowRan = false;
    // A button click runs the throwing slot inside mouseClick itself; the other routes only queue
    // it, and it runs when QTRY_VERIFY spins the event loop.
    switch (Route(route)) {
    case Route::ButtonClick:
        connect(button, &QPushButton::clicked, &window, [kind] { throwKind(kind); });
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Route::Timer:
        QTimer::singleShot(0, &window, [kind] { throwKind(kind); });
        break;
    case Route::Action:
        connect(action, &QAction::triggered, &window, [kind] { throwKind(kind); });
        // The trigger is deferred so the throw happens inside event dispatch rather than straight
        // into the test body.
        QTimer::singleShot(0, action, &QAction::trigger);
        break;
    case Route::QueuedCall:
        QMetaObject::invokeMethod(
            &window, [kind] { throwKind(kind); }, Qt::QueuedConnection);
        break;
    }
    // Queued after the throwing event, so the flag being set proves the loop kept going past the
    // exception.
    QTimer::singleShot(5, &window, [&] { afterThrowRan = true; });
    // The program goes on: later events still run.
    QTRY_VERIFY(afterThrowRan);
    QCOMPARE(host.shown.size(), 1);
    QCOMPARE(host.shown.first().message, message);
    QCOMPARE(host.shown.first().caption, QStringLiteral("错误"));
    QVERIFY(host.shown.first().kind == DlgKind::Error);
    QVERIFY(host.shown.first().buttons == QList<DlgButton>{DlgButton::Ok});
    QVERIFY2(errorLog().contains(message), qPrintable(errorLog()));
    // Nothing else of the window was touched.
    QCOMPARE(pending->text(), QStringLiteral("未保存的输入"));
    QVERIFY(window.isVisible());
    // The same handler may run again and fail again the same way.
    if (Route(route) == Route::ButtonClick) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(host.shown.size(), 2);
    }
}

void TestExceptionBoundary::errorWhileShowingTheErrorIsOnlyLogged()
{
    // A dialog host that fails (the screen is going away) must not turn one
    // error into an endless chain of boxes or an abort.
    class FailingHost : public DialogHost {
    public:
        int calls = 0;
        DlgButton show(const DialogRequest&) override
        {
            ++calls;
            throw std::runtime_error("没有屏幕");
        }
    } failing;
    // Every error dialog now goes to a host whose show always throws.
    setDialogHost(&failing);
    QObject context;
    bool ran = false;
    QTimer::singleShot(0, &context, [] { throwKind(0); });
    QTimer::singleShot(5, &context, [&] { ran = true; });
    QTRY_VERIFY(ran);
    // Cleared before the local host goes out of scope, so no later test is left with a pointer to
    // it.
    setDialogHost(nullptr);
    // One call only: the exception thrown by the dialog host is not itself shown again.
    QCOMPARE(failing.calls, 1);
    QVERIFY(errorLog().contains(QStringLiteral("关系\"BasItem\"不存在")));
}

int main(int argc, char** argv)
{
    // The program's own application class: its event dispatch is the boundary.
    TApplication app(argc, argv);
    TestExceptionBoundary t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_exceptionboundary.moc"
