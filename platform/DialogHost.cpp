/*
 * Sends every message box through one replaceable DialogHost. dialogHost() returns the host
 * installed by setDialogHost or, when none is installed, a file-local MessageBoxHost. That host
 * builds a QMessageBox with one push button per requested DlgButton and maps the clicked button
 * back to its DlgButton. RecordingDialogHost installs itself when constructed and uninstalls
 * itself when destroyed, but only if it is still the installed host, so a test can queue answers
 * and read back every request.
 */
#include "platform/DialogHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace sp {
namespace {

bool aWindowStaysOnTop()
{
    // True when any visible top-level widget carries the stay-on-top hint. The box then takes the
    // same hint so that it is not drawn beneath that window.
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* w) {
        return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

class MessageBoxHost : public DialogHost {
public:
    DlgButton show(const DialogRequest& r) override
    {
        // The active modal dialog is preferred over the active window as parent, so the box opens
        // over the dialog the user is currently working in.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        QMessageBox box(owner);
        // A window kept on top (the start-up splash, the login above it) would
        // otherwise hide the message, and the user would wait for nothing.
        if (aWindowStaysOnTop())
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.setWindowTitle(r.caption);
        box.setText(r.message);
        switch (r.kind) {
        case DlgKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case DlgKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case DlgKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case DlgKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case DlgKind::Custom:
            break;
        }
        QList<std::pair<QPushButton*, DlgButton>> made;
        for (DlgButton b : r.buttons) {
            // No, Cancel and Abort get the reject role and every other button gets the accept
            // role; the role is what QMessageBox uses to place and treat each button.
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
            if (b == DlgButton::No || b == DlgButton::Cancel || b == DlgButton::Abort)
                role = QMessageBox::RejectRole;
            QPushButton* pb = box.addButton(buttonCaption(b), role);
            made.append({pb, b});
        }
        // defaultButton is 1-based and must lie in 1..buttons.size(), otherwise no default is set.
        // For example, defaultButton 2 with {Yes, No} gives No both the default and the focus.
        if (r.defaultButton >= 1 && r.defaultButton <= made.size()) {
            box.setDefaultButton(made.at(r.defaultButton - 1).first);
            made.at(r.defaultButton - 1).first->setFocus();
        }
        box.exec();
        // The answer is found by comparing clickedButton() with the created button pointers. When
        // it matches none of them, None is returned.
        for (const auto& [pb, b] : made)
            if (box.clickedButton() == pb)
                return b;
        return DlgButton::None;
    }
};

MessageBoxHost g_default;
DialogHost* g_host = nullptr;

} // namespace

DialogHost& dialogHost()
{
    // A null g_host selects the default QMessageBox host.
    return g_host ? *g_host : g_default;
}

void setDialogHost(DialogHost* host)
{
    g_host = host;
}

QString buttonCaption(DlgButton b)
{
    switch (b) {
    case DlgButton::Yes:
        return QStringLiteral("是(&Y)");
    case DlgButton::No:
        return QStringLiteral("否(&N)");
    case DlgButton::Ok:
        return QStringLiteral("确定");
    case DlgButton::Cancel:
        return QStringLiteral("取消");
    case DlgButton::Abort:
        return QStringLiteral("中止");
    case DlgButton::Retry:
        return QStringLiteral("重试");
    case DlgButton::Ignore:
        return QStringLiteral("忽略");
    case DlgButton::All:
        return QStringLiteral("全部");
    case DlgButton::None:
        break;
    }
    return {};
}

RecordingDialogHost::RecordingDialogHost()
{
    setDialogHost(this);
}

RecordingDialogHost::~RecordingDialogHost()
{
    // The global is cleared only while this object is still the installed host. Destroying an
    // older recorder after a newer one has taken over therefore leaves the newer one installed.
    if (g_host == this)
        setDialogHost(nullptr);
}

DlgButton RecordingDialogHost::show(const DialogRequest& request)
{
    shown.append(request);
    // Queued answers are used front first. Once the queue is empty, the request's own default
    // button answers, and a default outside the button list gives None. For example, with answers
    // {No}, two requests for {Yes, No} with default 1 get No and then Yes.
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (request.defaultButton >= 1 && request.defaultButton <= request.buttons.size())
        return request.buttons.at(request.defaultButton - 1);
    return DlgButton::None;
}

QStringList RecordingDialogHost::messages() const
{
    QStringList out;
    for (const auto& r : shown)
        out << r.message;
    return out;
}

} // namespace sp
