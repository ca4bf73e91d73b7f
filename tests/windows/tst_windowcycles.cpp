// Every registered module window opened and closed many times, in the states a
// user leaves windows in, with the main window's timers running. Built with
// AddressSanitizer: a window or a tab chip freed while one of its own handlers,
// a timer, a queued call or a posted event can still reach it shows up here as
// a use after free instead of a rare crash on a user's desk.
#include "accountdb/AccountDb.h"
#include "framework/CodeTreeBase.h"
#include "framework/DBTreeView.h"
#include "framework/InfoBase.h"
#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "platform/TabControl.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace sp;

namespace {

// The module windows a user opens in tabs: every registered form but the
// shared dialogs, which the main window keeps for the whole run and shows on
// their own (pickers, the item inquiry, the search dialogs).
QStringList moduleWindows()
{
    static const QStringList shared = {"TfrmSelectItem",     "TfrmSearchItem", "TfrmSelectCustomer",
                                       "TfrmSelectProvider", "TfrmSearch",     "TfrmSearchRpt",
                                       "TfrmSetRange",       "TfrmStpParam"};
    QStringList forms = registeredFormClasses();
    forms.removeIf([](const QString& cls) { return shared.contains(cls, Qt::CaseInsensitive); });
    return forms;
}

// Closing answers "no" to every question, so pending edits are dropped and
// nothing is deleted; messages are acknowledged.
class NoHost : public DialogHost {
public:
    NoHost() { setDialogHost(this); }
    ~NoHost() override { setDialogHost(nullptr); }
    DlgButton show(const DialogRequest& r) override
    {
        shown << r.message;
        if (r.buttons.contains(DlgButton::No))
            return DlgButton::No;
        return r.buttons.value(r.defaultButton - 1, DlgButton::None);
    }
    QStringList shown;
};

enum class State { Plain, Editing, Layout, Found, Refused, TopLevelThenLayout };
enum class Closing { TabFunction, CloseButton, OwnExit };

const char* stateName(State s)
{
    switch (s) {
    case State::Plain:
        return "plain";
    case State::Editing:
        return "editing";
    case State::Layout:
        return "layout";
    case State::Found:
        return "found";
    case State::Refused:
        return "refused";
    case State::TopLevelThenLayout:
        return "top-level+layout";
    }
    return "";
}

void settle()
{
    // Queued calls, zero timers and deferred deletes, twice: one round may post more.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void typeInto(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QCoreApplication::sendEvent(e, &ev);
}

// The first and second entry of a code-tree window's tree, when it has them.
QString nodeId(TfrmCodeTreeBase* t, int n)
{
    QTreeWidgetItemIterator it(t->kvTree);
    for (int i = 0; *it; ++it, ++i)
        if (i == n)
            return TkvDBTreeView::nodeRecord(*it).ID;
    return {};
}

void applyState(QWidget* form, State state)
{
    auto* base = qobject_cast<TfrmBase*>(form);
    auto* info = qobject_cast<TfrmInfoBase*>(form);
    auto* tree = qobject_cast<TfrmCodeTreeBase*>(form);
    if (tree && !nodeId(tree, 0).isEmpty())
        tree->kvTree->selectNode(nodeId(tree, 0));
    switch (state) {
    case State::Plain:
        break;
    case State::Editing:
        if (tree)
            tree->bbtParent->click();
        else if (info && info->acNew->isEnabled())
            info->acNew->trigger();
        if (auto* edit = form->findChild<DBEdit*>())
            if (edit->isEnabled())
                typeInto(edit, QStringLiteral("改'动"));
        break;
    case State::Layout:
        if (base)
            base->startDesignMode();
        break;
    case State::Found:
        if (info) {
            info->acFind->trigger();
            // Choosing another entry after the find, as a user checking it does.
            if (tree && !nodeId(tree, 1).isEmpty())
                tree->kvTree->selectNode(nodeId(tree, 1));
            info->acNext->trigger();
        }
        break;
    case State::Refused:
        if (tree) {
            // The first entry has a child: the delete is refused.
            tree->acDelete->trigger();
            tree->bbtParent->click();
            tree->acSaveExecute(); // empty code: refused, the window stays in insert
        } else if (info && info->acNew->isEnabled()) {
            info->acNew->trigger();
            info->acSaveExecute();
        }
        break;
    case State::TopLevelThenLayout:
        if (tree && !nodeId(tree, 1).isEmpty()) {
            tree->kvTree->selectNode(nodeId(tree, 1));
            tree->bbtSelf->click(); // "设为顶级…": saved, tree rebuilt
        }
        if (base)
            base->startDesignMode();
        break;
    }
}

} // namespace

class TestWindowCycles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyWindowInEveryState_data() { rows(); }
    void everyWindowInEveryState();
    void tabChipOutlivesItsOwnClick_data() { rows(); }
    void tabChipOutlivesItsOwnClick();
    void everyWindowPaintsItsBackground_data() { rows(); }
    void everyWindowPaintsItsBackground();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare();
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
};

void TestWindowCycles::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    setTerminateHandler([] {});
    // The find answers itself: every row passes.
    TfrmInfoBase::setSearchHook([](TfrmSearch& dlg) {
        dlg.FormShow();
        dlg.btnOkClick();
        return dlg.result() == QDialog::Accepted;
    });
}

void TestWindowCycles::cleanup()
{
    TfrmInfoBase::setSearchHook({});
    settle();
    dm().close();
    m_scratch.reset();
    setTerminateHandler({});
}

void TestWindowCycles::prepare()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = GetSqlValue(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    s.gIsAdmin = true;
    s.gLoginDate = GetServerTime().left(10);
    s.gComputerName = QStringLiteral("PC1");
    // A parent with a child in every classification tree.
    for (const char* kind : {"C", "P"}) {
        const int base = kind[0] == 'C' ? 0 : 10;
        ExecSql(QStringLiteral("insert into BasArea (fID, fCp, fParentID, fParentCode, fCode, fName) values "
                               "(?, ?, 0, '', '01', '华东'), (?, ?, ?, '01', '0101', '上海')"),
                {base + 1, QString::fromLatin1(kind), base + 2, QString::fromLatin1(kind), base + 1});
        ExecSql(
            QStringLiteral("insert into BasCpType (fID, fCp, fParentID, fParentCode, fCode, fName) values "
                           "(?, ?, 0, '', '01', '批发'), (?, ?, ?, '01', '0101', '零售')"),
            {base + 1, QString::fromLatin1(kind), base + 2, QString::fromLatin1(kind), base + 1});
    }
    ExecSql(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', '原料'), (2, 1, '0101', '钢材')"));
    for (const char* table : {"BasStore", "BasDept"})
        ExecSql(QStringLiteral("insert into %1 (fID, fParentID, fParentCode, fCode, fName) values "
                               "(1, 0, '', '01', '总部'), (2, 1, '01', '0101', '分部')")
                    .arg(QString::fromLatin1(table)));
}

void TestWindowCycles::everyWindowInEveryState()
{
    prepare();
    NoHost host;
    TfrmMain main;
    main.show();
    main.afterLogin();
    main.watchdog()->setInterval(5); // the watchdog fires between the steps
    const QStringList forms = moduleWindows();
    QVERIFY(forms.contains(QStringLiteral("TfrmBasAreaC")));
    const State states[] = {State::Plain, State::Editing, State::Layout,
                            State::Found, State::Refused, State::TopLevelThenLayout};
    const Closing ways[] = {Closing::TabFunction, Closing::CloseButton, Closing::OwnExit};
    constexpr int kRounds = 2;
    int cycles = 0;
    for (const QString& cls : forms) {
        for (State state : states) {
            for (Closing way : ways) {
                for (int round = 0; round < kRounds; ++round) {
                    const QString what = cls + QLatin1Char('/') + QString::fromLatin1(stateName(state)) +
                                         QLatin1Char('/') + QString::number(int(way));
                    QWidget* form = OpenFormInTab(cls.mid(1), cls, QString());
                    QVERIFY2(form, qPrintable(what));
                    QPointer<QWidget> formGuard(form);
                    QPointer<QWidget> page(form->parentWidget());
                    settle();
                    applyState(form, state);
                    QTest::qWait(8); // a watchdog round and the zero timers
                    const int index = main.tabs()->indexOf(page);
                    QVERIFY2(index > 0, qPrintable(what));
                    switch (way) {
                    case Closing::TabFunction:
                        QVERIFY2(main.closeTab(index), qPrintable(what));
                        break;
                    case Closing::CloseButton:
                        QVERIFY2(main.tabControl()->closeButton(index), qPrintable(what));
                        QTest::mouseClick(main.tabControl()->closeButton(index), Qt::LeftButton);
                        break;
                    case Closing::OwnExit:
                        // The window closes itself from its own command, then the tab goes.
                        if (auto* info = qobject_cast<TfrmInfoBase*>(form))
                            info->acExit->trigger();
                        else
                            form->close();
                        settle();
                        if (page)
                            QVERIFY2(main.closeTab(main.tabs()->indexOf(page)), qPrintable(what));
                        break;
                    }
                    settle();
                    QVERIFY2(!formGuard, qPrintable(what + QStringLiteral(": window not freed")));
                    QVERIFY2(!page, qPrintable(what + QStringLiteral(": page not freed")));
                    QCOMPARE(main.pageCount(), 1);
                    ++cycles;
                }
            }
        }
    }
    QVERIFY(cycles >= 10 * 6 * 3 * kRounds);
    QVERIFY(dm().connected());
    main.watchdog()->stop();
}

void TestWindowCycles::tabChipOutlivesItsOwnClick()
{
    prepare();
    NoHost host;
    TfrmMain main;
    main.show();
    OpenFormInTab(QStringLiteral("frmBasDept"), QStringLiteral("部门资料"), QString());
    OpenFormInTab(QStringLiteral("frmBasStore"), QStringLiteral("仓库资料"), QString());
    QCOMPARE(main.pageCount(), 3);
    // The close button's click removes its own tab: the button must still be
    // there when the click returns into it, and go only afterwards.
    QPointer<QToolButton> close = main.tabControl()->closeButton(1);
    QPointer<QToolButton> other = main.tabControl()->tabButton(2);
    QVERIFY(close && other);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(main.pageCount(), 2);
    QVERIFY2(close, "the close button was deleted inside its own click");
    QVERIFY(!close->isVisible());
    settle();
    QVERIFY(!close);
    QVERIFY(!other);
    // The rebuilt strip works as before.
    QCOMPARE(main.tabControl()->tabButton(1)->text(), QStringLiteral("仓库资料"));
    QTest::mouseClick(main.tabControl()->closeButton(1), Qt::LeftButton);
    settle();
    QCOMPARE(main.pageCount(), 1);
}

void TestWindowCycles::everyWindowPaintsItsBackground()
{
    prepare();
    NoHost host;
    TfrmMain main;
    main.resize(1000, 700);
    main.show();
    // Drawn alone over a canvas of a colour no window uses: whatever the window
    // does not paint itself keeps that colour. A part left unpainted shows
    // whatever was drawn there before, which is how captions smear into bold
    // and a greyed button leaves a ghost.
    const QColor canvas(255, 0, 255);
    for (const QString& cls : moduleWindows()) {
        QWidget* form = OpenFormInTab(cls.mid(1), cls, QString());
        settle();
        QVERIFY2(form->width() > 50 && form->height() > 50, qPrintable(cls));
        QImage img(form->size(), QImage::Format_RGB32);
        img.fill(canvas);
        form->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        int left = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                left += img.pixelColor(x, y) == canvas;
        QVERIFY2(left == 0, qPrintable(QStringLiteral("%1: %2 pixels not painted").arg(cls).arg(left)));
        QVERIFY(main.closeTab(main.tabs()->indexOf(form->parentWidget())));
        settle();
    }
}

QTEST_MAIN(TestWindowCycles)
#include "tst_windowcycles.moc"
