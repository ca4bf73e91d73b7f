#pragma once
#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace sp {

// Every message box and question of the program goes through one host, so a
// test can answer the questions and read the messages that were shown.
enum class DlgKind { Warning, Error, Information, Confirmation, Custom };
enum class DlgButton { None = 0, Yes, No, Ok, Cancel, Abort, Retry, Ignore, All };

struct DialogRequest {
    QString message;
    QString caption;
    DlgKind kind = DlgKind::Information;
    QList<DlgButton> buttons;   // in creation order
    int defaultButton = 1;      // 1-based position in buttons that gets the focus
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Shows the dialog modally and returns the button chosen (None when closed otherwise).
    virtual DlgButton show(const DialogRequest& request) = 0;
};

// The host in use. By default a QMessageBox-based host with Chinese button
// captions ("是(&Y)", "否(&N)", "确定", "取消").
DialogHost& dialogHost();
// Replaces the host; passing nullptr restores the default. Not owned.
void setDialogHost(DialogHost* host);

// Caption of a button as shown to the user.
QString buttonCaption(DlgButton b);

// For tests: answers from a queue (the default button when the queue is
// empty) and records every request.
class RecordingDialogHost : public DialogHost {
public:
    RecordingDialogHost();
    ~RecordingDialogHost() override;
    DlgButton show(const DialogRequest& request) override;

    QList<DialogRequest> shown;
    QList<DlgButton> answers;
    QString lastMessage() const { return shown.isEmpty() ? QString() : shown.last().message; }
    QStringList messages() const;
};

} // namespace sp
