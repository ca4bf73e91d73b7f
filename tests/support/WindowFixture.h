#pragma once
#include "accountdb/AccountDb.h"
#include "platform/DialogHost.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace sp::test {

// What every window test needs around one test function: its own
// installation directory, a dialog host that records instead of showing, and
// an account database on the row's backend opened by the data module with
// Admin logged in. Call init() and cleanup() from the test's own slots.
// Host may be a RecordingDialogHost of the test's own that also acts.
template <class Host = RecordingDialogHost> class WindowFixture {
public:
    Host dialogs;

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        setInstallDir(m_home->path());
        session() = Session{};
        dialogs.shown.clear();
        dialogs.answers.clear();
        setDialogHost(&dialogs);
    }

    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm().close();
        m_scratch.reset();
        setDialogHost(nullptr);
    }

    // A new account database (with the demo data when asked), rows of the
    // test's own added through `fill`, then opened by the data module.
    void open(const QString& backend, bool demo, const std::function<void(Database&)>& fill = {})
    {
        {
            auto db = create(backend).connect();
            accountdb::initialize(*db, demo);
            if (fill)
                fill(*db);
        }
        dm().open(m_scratch->uri());
    }

    // Admin as the session's user; the key is read, since demo and empty
    // databases need not agree on it.
    void loginAdmin()
    {
        Session& s = session();
        s.gUserCode = QStringLiteral("Admin");
        s.gUserName = QStringLiteral("系统管理员");
        s.gUserID =
            dm().adoERP.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
        s.gIsAdmin = true;
        s.gComputerName = QStringLiteral("PC1");
    }

    // A new, empty database on the row's backend, not opened by the data module.
    ScratchDb& create(const QString& backend)
    {
        m_scratch = std::make_unique<ScratchDb>(backend);
        return *m_scratch;
    }

    ScratchDb& scratch() { return *m_scratch; }
    QString home() const { return m_home->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
};

} // namespace sp::test
